/*
 * Turns the feedback records into display list commands. Each record is checked for visibility
 * first, and a hidden one leaves the list untouched. AppendFeedback adds them in a fixed order,
 * and since lists are painted from front to back, the label covers the shapes and the lines cross
 * over both.
 */
#include "canvas/Feedback.h"

namespace nesk::canvas {

void FeedbackControls::HideDragFeedback() {
  Shape1.visible = false;
  Shape2.visible = false;
  shpHandle.visible = false;
  lbNumber.visible = false;
  Line1.visible = false;
  Line2.visible = false;
}

void AppendShape(const ShapeRecord& shape, DisplayList& list) {
  if (!shape.visible) return;
  // A shape's border lies inside its rectangle: the outline's last pixel is
  // the one before right and bottom.
  const double w = shape.rect.width - kTwipsPerPixel;
  const double h = shape.rect.height - kTwipsPerPixel;
  // The 75 twip handle gives a width of 60, which covers 60 / 15 + 1 = 5 pixels. A rectangle under
  // one pixel is held at 0, as a negative size would extend the box to the other side.
  list.Box(shape.rect.left, shape.rect.top, w < 0 ? 0 : w, h < 0 ? 0 : h, shape.border,
           shape.borderPixels);
}

void AppendLabel(const LabelRecord& label, const TextMeasure& measure, float fontPoints,
                 DisplayList& list) {
  if (!label.visible) return;
  const float saved = list.FontPoints();
  list.SetFontPoints(fontPoints);
  const double w = measure.TextWidth(label.caption, fontPoints);
  const double h = measure.TextHeight(fontPoints);
  list.FillBox(label.left, label.top, w - kTwipsPerPixel, h - kTwipsPerPixel, label.back);
  list.Text(label.left, label.top, label.caption, label.fore);
  // Puts back the caller's size, so texts added later are not drawn in the label's.
  list.SetFontPoints(saved);
}

void AppendLine(const LineRecord& line, DisplayList& list) {
  if (!line.visible) return;
  list.Line(line.x1, line.y1, line.x2, line.y2, line.colour);
}

void AppendFeedback(const FeedbackControls& controls, const TextMeasure& measure,
                    float fontPoints, DisplayList& list) {
  AppendShape(controls.Shape1, list);
  AppendShape(controls.Shape2, list);
  AppendShape(controls.shpHandle, list);
  AppendLabel(controls.lbNumber, measure, fontPoints, list);
  AppendLine(controls.Line1, list);
  AppendLine(controls.Line2, list);
  AppendLine(controls.Line3, list);
}

}  // namespace nesk::canvas
