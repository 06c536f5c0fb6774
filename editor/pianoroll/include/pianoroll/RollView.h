// The roll's view state and geometry: zoom, row height, scroll bars, the
// sizes of the three surfaces (roll, keyboard, ruler), the per-note screen
// layout, and the window layout as a function of the window's size.
//
// Coordinates (twips): row r shows note 84 - r; its top is
// (r - VScroll1.Value) * RowHeight. A note starting at length position s is at
// x = whole((s - 1920 * HScroll1.Value) / Zoom) and is whole(length / Zoom)
// wide. Length units are 1/1920 of a quarter note.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas/Geometry.h"

namespace nesk {

constexpr int kRollRows = 85;        // rows 0 (note 84) to 84 (note 0)
constexpr int32_t kTopRowNote = kRollRows - 1;
constexpr int32_t kQuarterNote = 1920;

// A scroll bar's range and value; a value is always kept within the range.
struct ScrollRange {
  int32_t Value = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  // Sets the maximum and pulls the value into the range; true when the
  // value changed.
  bool SetMax(int32_t max);
  // Sets the value, limited to the range; true when it changed.
  bool SetValue(int32_t value);
};

struct RollView {
  float Zoom = 2.0f;            // length units per twip
  int16_t RowHeight = 210;      // twips per key row, 150..360 in steps of 30
  float RollTopEdge = 0;        // y of the roll's top edge for the layout
  int16_t BeatsPerMeasure = 4;  // 4 or 3
  int16_t ShowNoteParams = 0;   // "P" box: print each note's parameters in the curve view
  bool ShowCurve = false;       // the curve view (menu mnShowCurve)
  bool DrawMode = false;        // optMode(1): the pointer draws notes
  int16_t KeyLabelRow = -1;     // note whose name lblTone shows; others hide it
  int32_t TotalTicks = 0;       // sum of all lengths, as of the last note pass
  int32_t PlayFollowNote = -1;  // note the view follows while an audition plays

  ScrollRange HScroll1{0, 0, 32};  // first quarter note shown
  ScrollRange VScroll1{1, 1, 60};  // key row shown at the top

  // Inner sizes of the surfaces, twips.
  double RollWidth = 0;       // Picture2
  double RollHeight = 0;
  double KeyboardWidth = 1320;  // Picture3
  double KeyboardHeight = 0;
  double RulerWidth = 0;      // Picture4
  double RulerHeight = 420;

  // The roll's text size in points: RowHeight / 30 + 2.
  float RollFontPoints() const { return static_cast<float>(RowHeight / 30 + 2); }
  // Top y of the row of note n.
  double NoteRowTop(int32_t note) const {
    return static_cast<double>(kTopRowNote - note - VScroll1.Value) * RowHeight;
  }
  // The y of the middle of the row of note n.
  double NoteRowCentre(int32_t note) const {
    return (kTopRowNote - note - VScroll1.Value + 0.5) * static_cast<double>(RowHeight);
  }
  // The note number under y (not limited to the roll's range).
  int32_t NoteAtY(double y) const;
  // The note whose row top is nearest to y (a box dragged by whole rows).
  int32_t NoteAtRowTop(double y) const;
  // Twips per quarter note.
  int32_t BeatWidth() const;
  // The length position under x.
  double LengthAtX(double x) const;
};

// A rectangle by its edges (the Mode2 handles; pitch points keep their centre
// in left and top).
struct RollRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  bool operator==(const RollRect&) const = default;
};

// One note's place on the roll, written by the note pass.
struct NoteLayoutRec {
  float left = 0;        // x of the box; negative for a note laid out off the view
  float top = 0;         // y of its row top
  float width = 0;       // hit-box width (drawn width rounded to 15, plus 15; at least 20)
  float height = 0;      // RowHeight + 15
  float noteTempo = 0;   // tempo in force at the note
  bool sampleMissing = false;  // set by the render routes
  float preutterance = 0;      // effective timings (ms), curve view only
  float overlap = 0;
  std::array<int16_t, 11> envValues{};
  bool operator==(const NoteLayoutRec&) const = default;
};

struct RollLayout {
  std::vector<NoteLayoutRec> NoteLayout = std::vector<NoteLayoutRec>(1);
  std::vector<RollRect> PitchPointRects = std::vector<RollRect>(1);
  std::vector<RollRect> VibratoHandleRects = std::vector<RollRect>(1);
  // Whether the last note pass drew the points and the handles; while it did
  // not, the single zeroed entry of each list stands for no point or handle.
  bool PitchPointsShown = false;
  bool VibratoHandlesShown = false;
  // Back to one empty entry each (a new project).
  void Reset();
};

// The window's controls that move when it is resized, in twips of the
// window's client area.
struct RollWindowLayout {
  canvas::TwipRect Picture2;  // roll
  canvas::TwipRect Picture3;  // keyboard
  canvas::TwipRect Picture4;  // ruler
  canvas::TwipRect HScroll1;
  canvas::TwipRect VScroll1;
  canvas::TwipRect chkView;
  canvas::TwipRect chkCurve;
  canvas::TwipRect cmdHeightSmall;
  canvas::TwipRect cmdHeightLarge;
  double line3Y2 = 0;  // the play line spans the roll's height
  bool operator==(const RollWindowLayout&) const = default;
};

// The layout the form starts with (its design).
RollWindowLayout InitialRollWindowLayout();
// The layout for a client area of width x height twips with the status bar
// statusBarHeight high, from the previous layout: every size that would come
// out negative keeps its previous value, as do positions not derived here.
RollWindowLayout ResizeRollWindow(const RollWindowLayout& previous, double width, double height,
                                  double statusBarHeight);

}  // namespace nesk
