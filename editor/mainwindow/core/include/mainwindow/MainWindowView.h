// What the main window model asks of the window that shows it. The window
// only shows: it repaints a surface from what the model holds, sets its
// caption, status panels, command states, scroll bars and text boxes, and
// hands keyboard focus around. Every method has a do-nothing default, so a
// view (or a test fake) overrides only what it shows.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/RollKeys.h"
#include "mainwindow/RulerLabels.h"
#include "pianoroll/RollGestures.h"
#include "services/SettingsStore.h"

namespace nesk {

// Surfaces the window repaints on request.
namespace surface {
inline constexpr std::string_view kRollGrid = "RollGrid";    // grid, keyboard and ruler
inline constexpr std::string_view kRollNotes = "RollNotes";  // the notes and the play line
inline constexpr std::string_view kRollFeedback = "RollFeedback";  // feedback controls, play line, key label
inline constexpr std::string_view kRollPaint = "RollPaint";  // LastRollPaint() over the roll (a sweep's colouring)
inline constexpr std::string_view kVoiceInfo = "VoiceInfo";  // the voice bank's name and picture
}  // namespace surface

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;

  // Repaints a surface (see surface::) from the model's state.
  virtual void Repaint(std::string_view surfaceName) {}
  // The window's caption.
  virtual void SetTitle(const std::string& title) {}
  // Status-bar panel 1..4.
  virtual void SetStatusPanel(int32_t panel, const std::string& text) {}

  // A command of the menus or the toolbar, by control name ("mnUndo").
  virtual void SetCommandEnabled(std::string_view name, bool enabled) {}
  virtual void SetCommandChecked(std::string_view name, bool checked) {}
  virtual void SetCommandCaption(std::string_view name, const std::string& caption) {}
  virtual void SetCommandVisible(std::string_view name, bool visible) {}
  // A grown menu-item array ("mnHistory", "mnPlugin"): items 1..n get these
  // captions and are shown, items above n are hidden; item 0 (the design-time
  // placeholder) is shown only when the list is empty.
  virtual void SetMenuList(std::string_view name, const std::vector<std::string>& captions) {}

  // A text box ("Text2", "txtTempo") shows this text.
  virtual void SetControlText(std::string_view name, const std::string& text) {}
  // A combo box ("Combo1", "cmbQuntize") selects this entry; for an array of
  // option buttons ("optMode") the button of this index is on.
  virtual void SetListIndex(std::string_view name, int32_t index) {}
  // A scroll bar ("VScroll1", "HScroll1").
  virtual void SetScrollRange(std::string_view name, int32_t min, int32_t max) {}
  // Moves the roll's controls to a new window layout.
  virtual void PlaceRoll(const RollWindowLayout& layout) {}
  // The pointer shape over the roll.
  virtual void SetRollCursor(RollCursor cursor) {}
  // Opens a popup menu at the pointer (popup(), no nested loop) after
  // showing, hiding and captioning its items.
  virtual void PopupMenu(const PopupRequest& request) {}
  // Shows, places or hides the label box in the ruler (txtLabel).
  virtual void ShowLabelEditor(const LabelEditorState& box) {}
  // Shows the lyric box over the roll (placed, its text selected, with the
  // focus) or hides it (Text1).
  virtual void ShowLyricBox(const LyricBoxState& box) {}
  // A timer's interval in milliseconds.
  virtual void SetTimerInterval(std::string_view name, int32_t ms) {}
  virtual void SetScrollValue(std::string_view name, int32_t value) {}
  // Height of a surface in twips (the roll's "Picture2"); 0 when unknown.
  virtual int32_t SurfaceHeightTwips(std::string_view name) { return 0; }

  // Keyboard focus: gives it to a control ("" = the window itself), and the
  // name of the control holding it ("" when none of the named ones).
  virtual void SetFocus(std::string_view name) {}
  virtual std::string FocusedControl() { return {}; }
  // Sends Ctrl+letter ('C', 'X', 'V', 'A') to a text box.
  virtual void SendEditKey(std::string_view name, char letter) {}

  // Whether the Shift key is held down now (a click that empties the cache).
  virtual bool ShiftHeld() { return false; }

  // The whole window. EndProgram ends the program at once, after a
  // completed shut-down (the window does not run it again).
  virtual void EndProgram() {}
  virtual void EnableWindow(bool enabled) {}
  virtual WindowPlacement Placement() const { return {}; }
  virtual void Place(double left, double top, double width, double height) {}
  // Window icon from a picture file; false when it could not be loaded.
  virtual bool SetIconFile(const std::string& path) { return false; }
  // Applies the caption files to the window's menus and controls.
  virtual void Localize() {}
  // Fore and back colour of the roll (RGB as the settings hold them).
  virtual void SetRollColours(int32_t fore, int32_t back) {}
  // A timer of the window ("tmrMidiNote") on or off.
  virtual void SetTimerEnabled(std::string_view name, bool enabled) {}
  // Lets the pending window events run once.
  virtual void LetEventsThrough() {}
  // Runs a call on the window's thread later; callable from any thread.
  virtual void PostToWindowThread(std::function<void()> call) { call(); }
};

}  // namespace nesk
