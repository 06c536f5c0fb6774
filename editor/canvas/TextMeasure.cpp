#include "canvas/TextMeasure.h"

namespace nesk::canvas {

double FixedTextMeasure::TextWidth(std::string_view text, float) const {
  size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;  // count lead bytes only
  return static_cast<double>(chars) * charWidth_;
}

}  // namespace nesk::canvas
