/*
 * Collects drawing commands in a vector and writes them out as text. The drawing methods all go
 * through Add, which appends a command with its points and colour; those that need a pen, a style
 * or a text fill it in through the reference they get back. A text takes the font size the list
 * holds at that moment, so SetFontPoints has to come before Text. The dump walks the commands in
 * drawing order and leaves out pen, style, size and alignment where they have their defaults.
 */
#include "canvas/DisplayList.h"

#include <algorithm>
#include <cstdio>

#include "platform/numfmt.h"

namespace nesk::canvas {

namespace {

// Clamps before narrowing to a byte: 0 and negative widths become 1, and 300 becomes 255 instead
// of wrapping to 44.
uint8_t PenOf(int px) { return static_cast<uint8_t>(std::clamp(px, 1, 255)); }

void AppendPen(std::string& out, const DrawCommand& c) {
  if (c.penPixels != 1) out += " pen=" + std::to_string(c.penPixels);
  if (c.style == LineStyle::Dash) out += " dash";
  if (c.style == LineStyle::Dot) out += " dot";
}

void AppendNumbers(std::string& out, std::initializer_list<double> values) {
  for (double v : values) {
    out += ' ';
    out += DoubleText(v);
  }
}

const char* KindName(DrawKind kind) {
  switch (kind) {
    case DrawKind::FillBox: return "fill";
    case DrawKind::Box: return "box";
    case DrawKind::Line: return "line";
    case DrawKind::Text: return "text";
    case DrawKind::Dot: return "dot";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "";
}

}  // namespace

// The reference points into commands_ and may dangle after the next append, so callers finish the
// command at once.
DrawCommand& DisplayList::Add(DrawKind kind, double x1, double y1, double x2, double y2,
                              Colour colour) {
  DrawCommand& c = commands_.emplace_back();
  c.kind = kind;
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.colour = colour;
  return c;
}

void DisplayList::FillBox(double left, double top, double width, double height, Colour colour) {
  Add(DrawKind::FillBox, left, top, width, height, colour);
}

void DisplayList::Box(double left, double top, double width, double height, Colour colour,
                      int penPixels, LineStyle style) {
  DrawCommand& c = Add(DrawKind::Box, left, top, width, height, colour);
  c.penPixels = PenOf(penPixels);
  c.style = style;
}

void DisplayList::Line(double x1, double y1, double x2, double y2, Colour colour, int penPixels,
                       LineStyle style) {
  DrawCommand& c = Add(DrawKind::Line, x1, y1, x2, y2, colour);
  c.penPixels = PenOf(penPixels);
  c.style = style;
}

void DisplayList::Text(double x, double y, std::string_view text, Colour colour, TextAlign align) {
  DrawCommand& c = Add(DrawKind::Text, x, y, 0, 0, colour);
  c.align = align;
  // Stored per command, so a later SetFontPoints leaves earlier texts as they are.
  c.fontPoints = fontPoints_;
  c.text.assign(text);
}

void DisplayList::Dot(double x, double y, Colour colour) { Add(DrawKind::Dot, x, y, 0, 0, colour); }

// The copied commands keep their own font sizes, and this list's current size does not change. A
// list must not be appended to itself: a vector cannot insert a range of its own elements.
void DisplayList::Append(const DisplayList& other) {
  commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
}

std::string ColourText(Colour c) {
  // Seven characters and the terminating null; each colour part is at most 255 and so fits two
  // digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

std::string DumpDisplayList(const DisplayList& list) {
  std::string out;
  for (const DrawCommand& c : list.Commands()) {
    // Boxes and lines carry two points and a pen; texts and dots one point.
    const bool twoPoints = c.kind == DrawKind::FillBox || c.kind == DrawKind::Box || c.kind == DrawKind::Line;
    out += KindName(c.kind);
    if (twoPoints) {
      AppendNumbers(out, {c.x1, c.y1, c.x2, c.y2});
    } else {
      AppendNumbers(out, {c.x1, c.y1});
    }
    out += ' ' + ColourText(c.colour);
    if (c.kind == DrawKind::Box || c.kind == DrawKind::Line) AppendPen(out, c);
    if (c.kind == DrawKind::Text) {
      if (c.fontPoints != 0) out += ' ' + DoubleText(c.fontPoints) + "pt";
      if (c.align == TextAlign::Center) out += " center";
      if (c.align == TextAlign::Right) out += " right";
      out += " \"" + c.text + '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace nesk::canvas
