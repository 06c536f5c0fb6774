// The roll's controls on the main window: the roll (Picture2), the keyboard
// strip (Picture3), the ruler (Picture4), the scroll bars, the view check
// boxes, the row-height buttons, the voice label and the toolbar buttons.
// They show what the roll's passes return and hand every user action to the
// callbacks; mirroring the model's scroll values never calls back.
#pragma once
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "canvas/CanvasSurface.h"
#include "pianoroll/KeyboardStrip.h"
#include "pianoroll/PianoRoll.h"

class QAbstractButton;
class QLabel;
class QScrollBar;
class QWidget;

namespace nesk {

class RollWidgets {
 public:
  // Creates the controls as children of parent.
  explicit RollWidgets(QWidget* parent);

  // Moves the controls to a window layout (twips of the parent).
  void Place(const RollWindowLayout& layout);

  // Replays the passes' lists on the surfaces.
  void ShowGrid(const GridFrame& frame);
  void ShowNotes(const NotesFrame& frame);
  // Mirrors the roll's state: feedback controls, key label, scroll bars,
  // the view check boxes.
  void Mirror(const PianoRoll& roll);

  canvas::CanvasSurface* Picture2;  // roll
  canvas::CanvasSurface* Picture3;  // keyboard strip
  canvas::CanvasSurface* Picture4;  // ruler
  QScrollBar* HScroll1;
  QScrollBar* VScroll1;
  QAbstractButton* chkView;   // "P"
  QAbstractButton* chkCurve;  // "～"
  QLabel* lblVoice;
  // Toolbar buttons by objectName (the row-height buttons included).
  std::map<std::string, QAbstractButton*> buttons;

  // The user moved a scroll bar (not called while mirroring).
  std::function<void(int)> onHScroll;
  std::function<void(int)> onVScroll;
  // A toolbar control was clicked: the control's command (ToolbarItems).
  std::function<void(const std::string& command)> onCommand;
  // A view check box was clicked by the user.
  std::function<void(bool)> onShowParams;
  std::function<void(bool)> onShowCurve;

  // Text measures in the surfaces' fonts.
  const canvas::TextMeasure& RollMeasure() const { return rollMeasure_; }
  const canvas::TextMeasure& KeyboardMeasure() const { return keyboardMeasure_; }
  const canvas::TextMeasure& RulerMeasure() const { return rulerMeasure_; }

 private:
  void RunToolbar(const ToolbarItem& item);

  canvas::QtTextMeasure rollMeasure_;
  canvas::QtTextMeasure keyboardMeasure_;
  canvas::QtTextMeasure rulerMeasure_;
  bool mirroring_ = false;
};

}  // namespace nesk

namespace nesk {

// Connects the keyboard strip's mouse events to the roll: previews go to
// preview, the key label follows the pointer. after() runs after each event
// (to mirror or repaint).
void WireKeyboardStrip(RollWidgets& widgets, PianoRoll& roll, NotePreview& preview,
                       std::function<void()> after = {});

}  // namespace nesk
