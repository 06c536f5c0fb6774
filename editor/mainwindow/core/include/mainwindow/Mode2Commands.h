// Mode2 commands of the main window's selection: the computed curves written
// into the pitch-bend field, the shape of a portamento segment, and the
// mode-2 dialog over the selection.
#pragma once
#include <cstdint>

namespace nesk {

class MainWindowModel;

// Recomputes the "pitches" option of note index from the portamento and
// vibrato of the note and its neighbours.
void CalcMode2Pitch(MainWindowModel& m, int32_t index);
// For notes first..last: the computed curve goes into the pitch-bend field
// (an empty field when the note gets none); "pitches" and "expression" are
// removed.
void RenderMode2Range(MainWindowModel& m, int32_t first, int32_t last);
// Shape 0-3 (S curve, straight, R, J) of the segment that ends at the
// roll's hot pitch point of note SelStart, as one step.
void SetSegmentShape(MainWindowModel& m, int16_t shape);
// The mode-2 dialog on the selection; OK is one step.
void EditMode2Range(MainWindowModel& m);

}  // namespace nesk
