// The roll's state as the main window holds it: the view, the note layout,
// the feedback controls, the key label and the shared button-held flag, with
// the drawing passes that update them and return what the surfaces replay.
#pragma once
#include <vector>

#include "canvas/Feedback.h"
#include "canvas/TextMeasure.h"
#include "pianoroll/RollDrawing.h"
#include "pianoroll/RollView.h"

namespace nesk {

class PianoRoll {
 public:
  RollView View;
  RollLayout Layout;
  canvas::FeedbackControls Feedback;
  KeyLabelRec lblTone;
  bool MouseIsDown = false;  // a press on the keyboard strip (or an Alt+right press) sounds a key

  // Takes the surfaces' sizes from the window layout.
  void ApplyWindowLayout(const RollWindowLayout& layout);
  // The grid pass; hides the key label.
  GridFrame DrawRollGrid(const EditorSettingsData& colours);
  // The note pass; shows the play line where a playing note puts it.
  NotesFrame RedrawNotes(const RollSong& song, const EditorSettingsData& colours,
                         const canvas::TextMeasure& rulerMeasure);
  // Places the key label for KeyLabelRow.
  void ShowKeyLabel(const canvas::TextMeasure& keyboardMeasure);
};

// Every toolbar control with the command it runs and whether the roll takes
// the keyboard focus afterwards.
struct ToolbarItem {
  const char* Control;   // objectName
  const char* Command;   // the command it runs (a menu item, or the control's own routine)
  const char* Tip;       // tool tip, or the caption of a captioned button
  bool FocusRoll;
};
const std::vector<ToolbarItem>& ToolbarItems();

}  // namespace nesk
