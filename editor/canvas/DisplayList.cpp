#include "canvas/DisplayList.h"

#include <algorithm>
#include <cstdio>

#include "platform/numfmt.h"

namespace nesk::canvas {

namespace {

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

}  // namespace

void DisplayList::FillBox(double left, double top, double width, double height, Colour colour) {
  DrawCommand& c = commands_.emplace_back();
  c.kind = DrawKind::FillBox;
  c.x1 = left;
  c.y1 = top;
  c.x2 = width;
  c.y2 = height;
  c.colour = colour;
}

void DisplayList::Box(double left, double top, double width, double height, Colour colour,
                      int penPixels, LineStyle style) {
  DrawCommand& c = commands_.emplace_back();
  c.kind = DrawKind::Box;
  c.x1 = left;
  c.y1 = top;
  c.x2 = width;
  c.y2 = height;
  c.colour = colour;
  c.penPixels = PenOf(penPixels);
  c.style = style;
}

void DisplayList::Line(double x1, double y1, double x2, double y2, Colour colour, int penPixels,
                       LineStyle style) {
  DrawCommand& c = commands_.emplace_back();
  c.kind = DrawKind::Line;
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.colour = colour;
  c.penPixels = PenOf(penPixels);
  c.style = style;
}

void DisplayList::Text(double x, double y, std::string_view text, Colour colour, TextAlign align) {
  DrawCommand& c = commands_.emplace_back();
  c.kind = DrawKind::Text;
  c.x1 = x;
  c.y1 = y;
  c.colour = colour;
  c.align = align;
  c.fontPoints = fontPoints_;
  c.text.assign(text);
}

void DisplayList::Dot(double x, double y, Colour colour) {
  DrawCommand& c = commands_.emplace_back();
  c.kind = DrawKind::Dot;
  c.x1 = x;
  c.y1 = y;
  c.colour = colour;
}

void DisplayList::Append(const DisplayList& other) {
  commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
}

std::string ColourText(Colour c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

std::string DumpDisplayList(const DisplayList& list) {
  std::string out;
  for (const DrawCommand& c : list.Commands()) {
    switch (c.kind) {
      case DrawKind::FillBox:
        out += "fill";
        AppendNumbers(out, {c.x1, c.y1, c.x2, c.y2});
        out += ' ' + ColourText(c.colour);
        break;
      case DrawKind::Box:
        out += "box";
        AppendNumbers(out, {c.x1, c.y1, c.x2, c.y2});
        out += ' ' + ColourText(c.colour);
        AppendPen(out, c);
        break;
      case DrawKind::Line:
        out += "line";
        AppendNumbers(out, {c.x1, c.y1, c.x2, c.y2});
        out += ' ' + ColourText(c.colour);
        AppendPen(out, c);
        break;
      case DrawKind::Text:
        out += "text";
        AppendNumbers(out, {c.x1, c.y1});
        out += ' ' + ColourText(c.colour);
        if (c.fontPoints != 0) out += ' ' + DoubleText(c.fontPoints) + "pt";
        if (c.align == TextAlign::Center) out += " center";
        if (c.align == TextAlign::Right) out += " right";
        out += " \"" + c.text + '"';
        break;
      case DrawKind::Dot:
        out += "dot";
        AppendNumbers(out, {c.x1, c.y1});
        out += ' ' + ColourText(c.colour);
        break;
    }
    out += '\n';
  }
  return out;
}

}  // namespace nesk::canvas
