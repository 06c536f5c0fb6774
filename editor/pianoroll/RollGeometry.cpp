/*
 * Converts between roll coordinates and notes or lengths, keeps scroll values in range and places
 * the window's controls. The conversions depend on RowHeight, Zoom and the scroll values, where a
 * vertical step is one row and a horizontal one a quarter note. A resize starts from the previous
 * layout, because a size that would be negative keeps its old value.
 */
#include <algorithm>

#include "pianoroll/RollView.h"
#include "platform/numfmt.h"

namespace nesk {

bool ScrollRange::SetMax(int32_t max) {
  Max = max;
  const int32_t before = Value;
  // The inner max keeps the upper bound from falling below Min, which std::clamp does not allow; a
  // Max below Min leaves Value at Min.
  Value = std::clamp(Value, Min, std::max(Min, Max));
  return Value != before;
}

bool ScrollRange::SetValue(int32_t value) {
  const int32_t before = Value;
  Value = std::clamp(value, Min, std::max(Min, Max));
  return Value != before;
}

int32_t RollView::NoteAtY(double y) const {
  // With RowHeight 200 and a scroll of 3, y = 450 gives Floor(5.25), so the note is 5 below the
  // top one.
  return ClampTo<int32_t>(kTopRowNote - Floor(y / RowHeight + VScroll1.Value));
}

// Meant for the top edge of a box, so it rounds to the nearest row: at RowHeight 200 and no
// scroll, 390 counts as row 2, where NoteAtY gives row 1.
int32_t RollView::NoteAtRowTop(double y) const {
  return ClampTo<int32_t>(RoundHalfEven(kTopRowNote - y / RowHeight - VScroll1.Value));
}

int32_t RollView::BeatWidth() const {
  return static_cast<int32_t>(RoundHalfEven(kQuarterNote / static_cast<double>(Zoom)));
}

double RollView::LengthAtX(double x) const {
  return x * Zoom + static_cast<double>(kQuarterNote) * HScroll1.Value;
}

void RollLayout::Reset() {
  // The lists keep one blank record each rather than becoming empty, so their sizes say nothing
  // about how many notes there are.
  NoteLayout.assign(1, NoteLayoutRec{});
  PitchPointRects.assign(1, RollRect{});
  VibratoHandleRects.assign(1, RollRect{});
  PitchPointsShown = VibratoHandlesShown = false;
}

RollWindowLayout InitialRollWindowLayout() {
  RollWindowLayout l;
  l.Picture3 = {0, 1200, 1320, 4095};
  l.Picture2 = {1320, 1200, 8640, 4095};
  l.Picture4 = {1320, 780, 8895, 420};
  l.HScroll1 = {1440, 5295, 8640, 255};
  l.VScroll1 = {9960, 1200, 255, 4320};
  l.chkView = {840, 5295, 255, 255};
  l.chkCurve = {1140, 5295, 255, 255};
  l.cmdHeightSmall = {9960, 5520, 255, 255};
  l.cmdHeightLarge = {9960, 5820, 255, 255};
  l.line3Y2 = 4095;
  return l;
}

namespace {
// A size that cannot be set (below 0) leaves the control as it was.
void SetSize(double& field, double value) {
  if (value >= 0) field = value;
}
}  // namespace

RollWindowLayout ResizeRollWindow(const RollWindowLayout& previous, double width, double height,
                                  double statusBarHeight) {
  RollWindowLayout l = previous;
  // Picture2 is sized first, since the scroll bars, check boxes and height buttons below are
  // placed from its new edges.
  SetSize(l.Picture2.width, width - l.Picture2.left - l.VScroll1.width);
  SetSize(l.Picture4.width, width - l.Picture4.left);
  SetSize(l.Picture2.height, height - l.HScroll1.height - statusBarHeight - l.Picture2.top);
  l.Picture3.height = l.Picture2.height;
  l.line3Y2 = l.Picture3.height;
  const double below = l.Picture2.top + l.Picture2.height;
  l.HScroll1.top = below;
  l.HScroll1.width = l.Picture2.width;
  l.chkView.top = below;
  l.chkCurve.top = below;
  const double right = l.Picture2.left + l.Picture2.width;
  l.VScroll1.left = right;
  l.cmdHeightSmall.left = right;
  l.cmdHeightLarge.left = right;
  l.VScroll1.top = l.Picture2.top;
  SetSize(l.VScroll1.height, l.Picture2.height - l.cmdHeightLarge.height - l.cmdHeightSmall.height);
  l.cmdHeightSmall.top = l.VScroll1.top + l.VScroll1.height;
  l.cmdHeightLarge.top = l.cmdHeightSmall.top + l.cmdHeightSmall.height;
  return l;
}

}  // namespace nesk
