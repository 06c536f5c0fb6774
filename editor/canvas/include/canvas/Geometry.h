// Twips: the unit every drawn view works in. A screen pixel is 15 twips;
// pixels come from twips by floor, so a negative position lands on the pixel
// left of (or above) zero rather than on zero.
#pragma once
#include <cstdint>

namespace nesk::canvas {

constexpr int kTwipsPerPixel = 15;

// The pixel a twip position falls on (floor of twips / 15).
int32_t TwipsToPixels(double twips);
// The twip position of a pixel's left (or top) edge.
constexpr double PixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }
// A twip position moved to the nearest pixel edge: Int(x / 15 + 0.5) * 15.
double SnapToPixel(double twips);

// A rectangle in twips: left, top, width and height.
struct TwipRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  // The point lies inside, the left and top edges included, the right and
  // bottom ones not.
  bool Contains(double x, double y) const {
    return left <= x && x < left + width && top <= y && y < top + height;
  }
  bool operator==(const TwipRect&) const = default;
};

}  // namespace nesk::canvas
