// Text sizes in twips for a text size in points. The program measures with
// the font the surfaces draw with; tests use a fixed width per character.
#pragma once
#include <string_view>

namespace nesk::canvas {

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Width of one line of text, in twips.
  virtual double TextWidth(std::string_view text, float points) const = 0;
  // Height of one line of text, in twips.
  virtual double TextHeight(float points) const = 0;
};

// Every character (UTF-8 code point) is charWidth twips wide and a line is
// lineHeight twips high, whatever the size.
class FixedTextMeasure : public TextMeasure {
 public:
  explicit FixedTextMeasure(double charWidth = 120, double lineHeight = 180)
      : charWidth_(charWidth), lineHeight_(lineHeight) {}
  double TextWidth(std::string_view text, float points) const override;
  double TextHeight(float points) const override { return lineHeight_; }

 private:
  double charWidth_;
  double lineHeight_;
};

}  // namespace nesk::canvas
