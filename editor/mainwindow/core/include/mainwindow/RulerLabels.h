// The ruler over the roll: the note under the pointer, its highlight frame
// and popup menu, the in-place label box, the tempo box, and the label and
// tempo-mark commands on a note's options "label" and "tempo".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/DisplayList.h"
#include "canvas/Pointer.h"

namespace nesk {

class CommandTable;
class MainWindowModel;

// The label box inside the ruler (txtLabel). tag holds the labelled note's
// index as text while the box is open and is empty otherwise.
struct LabelEditorState {
  bool visible = false;
  double left = 0;
  double top = 30;
  double width = 900;
  std::string text;
  std::string tag;
};

// The ruler's own state besides the popup note (kept with the gestures).
struct RulerState {
  // The jump list mnJump: the labels in note order, items 1 up. When it is
  // empty the menu shows only its fixed, disabled item "（なし）".
  std::vector<std::string> jumpList;
  LabelEditorState labelEditor;
  // The highlight frame Shape3 (twips of the ruler).
  bool frameVisible = false;
  double frameLeft = 0, frameWidth = 0, frameTop = 225, frameHeight = 135;
};

// What is drawn over the ruler's picture: the highlight frame while shown.
canvas::DisplayList RulerOverlay(const RulerState& ruler);

// The mouse on the ruler (twips of Picture4).
void RulerPress(MainWindowModel& m, const canvas::PointerEvent& e);
void RulerRelease(MainWindowModel& m, const canvas::PointerEvent& e);
// Rebuilds the jump list; the number of labels found.
int32_t ShowRulerMenu(MainWindowModel& m);
// Opens the label box over a note with its current label.
void ShowLabelEditor(MainWindowModel& m, int32_t note);
// The label box lost the focus with this text: the label is committed.
void CommitLabelEditor(MainWindowModel& m, const std::string& text);
// A click on the tempo box: asks for the project tempo.
void TempoBoxClick(MainWindowModel& m);

// mnGotoLabel, mnJump(i), mnLabelAdd, mnLabelName, mnLabelDel, mnSetTempo,
// mnSetTempo2, mnTempoDel.
void RegisterLabelCommands(MainWindowModel& m, CommandTable& t);

}  // namespace nesk
