// A display list: what one pass draws on one surface, as plain commands in
// twips. A surface widget replays it; tests compare its text dump with a
// stored fixture.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk::canvas {

// A colour as the settings hold it: red + 256 * green + 65536 * blue.
using Colour = uint32_t;
constexpr Colour Rgb(int r, int g, int b) {
  return static_cast<Colour>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return c & 0xFF; }
constexpr int GreenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(Colour c) { return (c >> 16) & 0xFF; }

enum class LineStyle : uint8_t { Solid, Dash, Dot };
// Where a text stands relative to its x: its left edge, its centre or its
// right edge. Its y is always the top of the text line.
enum class TextAlign : uint8_t { Left, Center, Right };

enum class DrawKind : uint8_t {
  FillBox,  // a filled rectangle
  Box,      // a rectangle outline
  Line,     // a straight line
  Text,     // one line of text
  Dot,      // one pixel
};

// One command. Boxes run from (x1, y1) to (x1 + x2, y1 + y2), both corners
// included, so a box w twips wide covers floor(w / 15) + 1 pixels when its
// left is on a pixel edge. Lines run from (x1, y1) to (x2, y2), both ends
// included. Text and Dot use (x1, y1) only.
struct DrawCommand {
  DrawKind kind = DrawKind::Line;
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;  // width for boxes, end x for lines
  double y2 = 0;  // height for boxes, end y for lines
  Colour colour = 0;
  uint8_t penPixels = 1;  // line and outline width in pixels
  LineStyle style = LineStyle::Solid;
  TextAlign align = TextAlign::Left;
  float fontPoints = 0;  // text size; 0 = the surface's default
  std::string text;
};

class DisplayList {
 public:
  // The surface's text size for the following texts (points; 0 = default).
  void SetFontPoints(float points) { fontPoints_ = points; }
  float FontPoints() const { return fontPoints_; }

  void FillBox(double left, double top, double width, double height, Colour colour);
  void Box(double left, double top, double width, double height, Colour colour,
           int penPixels = 1, LineStyle style = LineStyle::Solid);
  void Line(double x1, double y1, double x2, double y2, Colour colour, int penPixels = 1,
            LineStyle style = LineStyle::Solid);
  void Text(double x, double y, std::string_view text, Colour colour,
            TextAlign align = TextAlign::Left);
  void Dot(double x, double y, Colour colour);

  // Appends every command of another list.
  void Append(const DisplayList& other);
  void Clear() { commands_.clear(); }
  void Reserve(size_t n) { commands_.reserve(n); }

  const std::vector<DrawCommand>& Commands() const { return commands_; }
  size_t size() const { return commands_.size(); }
  bool empty() const { return commands_.empty(); }

 private:
  // Appends a command of the given kind at the given points and colour; the
  // caller sets the rest.
  DrawCommand& Add(DrawKind kind, double x1, double y1, double x2, double y2, Colour colour);

  std::vector<DrawCommand> commands_;
  float fontPoints_ = 0;
};

// A stable text form of a list, one line per command:
//   fill <left> <top> <width> <height> #RRGGBB
//   box <left> <top> <width> <height> #RRGGBB [pen=<px>] [dash|dot]
//   line <x1> <y1> <x2> <y2> #RRGGBB [pen=<px>] [dash|dot]
//   text <x> <y> #RRGGBB [<pt>pt] [center|right] "<text>"
//   dot <x> <y> #RRGGBB
// Numbers are written in their shortest form with "." as the decimal point.
std::string DumpDisplayList(const DisplayList& list);
std::string ColourText(Colour c);  // "#RRGGBB"

}  // namespace nesk::canvas
