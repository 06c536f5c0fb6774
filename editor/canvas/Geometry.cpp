/*
 * Converts twips to whole pixels and snaps twip positions to the pixel grid.
 */
#include "canvas/Geometry.h"

#include "platform/numfmt.h"

namespace nesk::canvas {

int32_t TwipsToPixels(double twips) {
  return ClampTo<int32_t>(Floor(twips / kTwipsPerPixel));
}

// Rounds to the nearest pixel, halves upwards: 22 twips become 15, 23 become 30.
double SnapToPixel(double twips) {
  return static_cast<double>(Floor(twips / kTwipsPerPixel + 0.5)) * kTwipsPerPixel;
}

}  // namespace nesk::canvas
