// The hidden feedback controls that float over a drawing surface while the
// mouse drags: outline shapes, a square handle, a number label and straight
// lines. They are records the editing code sets; the surface draws them over
// its picture without touching the picture itself.
#pragma once
#include <string>

#include "canvas/DisplayList.h"
#include "canvas/Geometry.h"
#include "canvas/TextMeasure.h"

namespace nesk::canvas {

// A rectangle outline (a shape control).
struct ShapeRecord {
  bool visible = false;
  TwipRect rect;
  Colour border = 0;
  int borderPixels = 1;
  bool operator==(const ShapeRecord&) const = default;
};

// A label that sizes itself to its caption, at its top-left corner.
struct LabelRecord {
  bool visible = false;
  double left = 0;
  double top = 0;
  std::string caption;
  Colour fore = 0;
  Colour back = Rgb(255, 255, 255);
  bool operator==(const LabelRecord&) const = default;
};

// A straight line from (x1, y1) to (x2, y2).
struct LineRecord {
  bool visible = false;
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  Colour colour = 0;
  bool operator==(const LineRecord&) const = default;
};

// The feedback controls of the roll, with their fixed designs:
//   Shape1     grey outline, 2 px: the dragged note or the note being drawn;
//   Shape2     light blue outline, 2 px: the selection during a group move;
//   shpHandle  red 75 x 75 square: the pitch point being dragged;
//   lbNumber   the intensity during an intensity drag;
//   Line1/2    red vertical lines of a range sweep;
//   Line3      the play line.
struct FeedbackControls {
  ShapeRecord Shape1{false, {}, Rgb(128, 128, 128), 2};
  ShapeRecord Shape2{false, {}, Rgb(128, 128, 255), 2};
  ShapeRecord shpHandle{false, {0, 0, 75, 75}, Rgb(255, 0, 0), 1};
  LabelRecord lbNumber;
  LineRecord Line1{false, 0, 0, 0, 0, Rgb(255, 0, 0)};
  LineRecord Line2{false, 0, 0, 0, 0, Rgb(255, 0, 0)};
  LineRecord Line3{false, 0, 0, 0, 0, Rgb(0, 0, 0)};

  // Hides the drag feedback (everything but the play line).
  void HideDragFeedback();
  bool operator==(const FeedbackControls&) const = default;
};

// Appends the visible controls to a list, in the order above; the label is
// a filled box as wide as its caption (measured at fontPoints) under its text.
void AppendFeedback(const FeedbackControls& controls, const TextMeasure& measure,
                    float fontPoints, DisplayList& list);

// One shape, label or line, for other views that carry controls of their own.
void AppendShape(const ShapeRecord& shape, DisplayList& list);
void AppendLabel(const LabelRecord& label, const TextMeasure& measure, float fontPoints,
                 DisplayList& list);
void AppendLine(const LineRecord& line, DisplayList& list);

}  // namespace nesk::canvas
