// The envelope editor's model: a note's envelope read into twelve fields and
// written back, the graph's handles placed in client twips, the handle drag
// with the limits that keep the points in order, and the graph's drawing.

#include "notedialogs/EnvelopeEditor.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/text_util.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"

namespace nesk {

namespace {

std::string DecimalText(double v) { return DoubleText(v); }

// Rounds halves up (Int(x + 0.5)).
double RoundUp(double x) { return std::floor(x + 0.5); }

// Reads a field as a whole number held within 32 bits; Redraw and NormalizePressed both read the
// pre field through it, so they agree on the span.
int32_t Whole(const std::string& text) { return ClampTo<int32_t>(RoundHalfEven(Val(text))); }

}  // namespace

// Resets the whole model first, so a false return leaves an empty editor. p0 and o0 are the note's
// own pre and ovl values, used while its fields are empty; p1 and o1 belong to the next note.
bool EnvelopeModel::Open(float tempo, int32_t length, const std::string& env, const std::string& pre,
                         const std::string& ovl, float p0, float o0, float p1, float o1) {
  *this = EnvelopeModel();
  // Written as a negation so that a NaN tempo is refused too.
  if (length == 0 || !(tempo > 0)) return false;
  lengthMs = LengthToMsF(length, tempo);
  pre0 = ClampTo<int32_t>(RoundHalfEven(p0));
  ovl0 = ClampTo<int32_t>(RoundHalfEven(o0));
  pre1 = ClampTo<int32_t>(RoundHalfEven(p1));
  ovl1 = ClampTo<int32_t>(RoundHalfEven(o1));
  std::string text = env.empty() ? std::string(kDefaultEnvelope) : env;
  std::replace(text.begin(), text.end(), ',', ' ');
  // Items 0-6 are p1 p2 p3 v1 v2 v3 v4, item 7 the "%" mark, 8-10 p4 p5 v5.
  std::vector<std::string> items = SplitText(text, " ");
  items.resize(kEnvSlotCount);
  // A short envelope is padded with empty items, so the fixed indexes below exist.
  items.resize(11);
  for (int i = 0; i < 7; ++i) params[i] = items[i];
  params[kEnvP4] = items[8];
  params[kEnvP5] = items[9];
  params[kEnvV5] = items[10];
  params[kEnvPre] = pre;
  params[kEnvOvl] = ovl;
  Redraw();
  return true;
}

// Writes the fields back in the item order Open reads. pre and ovl go out as they stand, so an
// empty field stays empty.
void EnvelopeModel::Finish(std::string& env, std::string& pre, std::string& ovl) const {
  std::array<std::string, 11> items;
  for (int i = 0; i < 7; ++i) items[i] = DecimalText(Val(params[i]));
  pre = params[kEnvPre];
  ovl = params[kEnvOvl];
  items[8] = params[kEnvP4];
  items[9] = params[kEnvP5];
  items[10] = params[kEnvV5];
  // One filled field of the three brings in the mark and a number for p4. With all three empty,
  // the joined text ends in bare separators, which the trim removes.
  if (!items[8].empty() || !items[9].empty() || !items[10].empty()) {
    items[7] = '%';  // a character: the text form trips a false -Wrestrict in GCC 12
    items[8] = DecimalText(Val(items[8]));
  }
  std::string joined;
  for (int i = 0; i < 11; ++i) joined += (i ? " " : "") + items[i];
  joined = TrimBlanks(joined);
  // The default envelope is kept as no envelope at all.
  env = joined == kDefaultEnvelope ? std::string() : joined;
}

// Empty text is kept empty instead of becoming a number, because empty has a meaning: pre and ovl
// then fall back to the note's values, and v5 to the height of v2.
void EnvelopeModel::FieldChanged(int slot, const std::string& text) {
  if (slot < 0 || slot >= kEnvSlotCount) return;
  params[slot] = text.empty() ? text : DecimalText(Val(text));
  Redraw();
}

void EnvelopeModel::SetField(int slot, double value) { FieldChanged(slot, DecimalText(value)); }

// Writes the fallback values out as text. Fields that were empty keep their place in the graph,
// but Finish now returns numbers for them.
void EnvelopeModel::GenPressed() {
  FieldChanged(kEnvPre, std::to_string(pre0));
  FieldChanged(kEnvOvl, std::to_string(ovl0));
}

void EnvelopeModel::FifthPointPressed() {
  FieldChanged(kEnvP5, "10");
  FieldChanged(kEnvV5, "100");
}

// The order is that of slots 0 to 6: p1 p2 p3, then v1 to v4. The optional fields are emptied,
// which restores their fallbacks.
void EnvelopeModel::ResetPressed() {
  const char* base[7] = {"0", "5", "35", "0", "100", "100", "0"};
  for (int i = 0; i < 7; ++i) FieldChanged(i, base[i]);
  for (int s : {kEnvPre, kEnvOvl, kEnvP4, kEnvP5, kEnvV5}) FieldChanged(s, "");
}

double EnvelopeModel::Number(int slot) const { return Val(params[slot]); }

// Shrinks the five widths in proportion when their sum exceeds the room. With a sum of 200 and
// room for 100, a width of 35 becomes 17, since halves are floored to keep the total within the
// room.
void EnvelopeModel::NormalizePressed() {
  int32_t a = params[kEnvPre].empty() ? pre0 : Whole(params[kEnvPre]);
  const int widths[5] = {kEnvP1, kEnvP2, kEnvP5, kEnvP3, kEnvP4};
  float sum = 0;
  for (int s : widths) sum += static_cast<float>(Number(s));
  // The widths may fill the sounding span: the note's length from its own
  // pre-utterance to the next note's start, plus the next note's overlap.
  float room = lengthMs + static_cast<float>(a) - static_cast<float>(pre1) + static_cast<float>(ovl1);
  float m = room < 0 ? 0.f : room;
  if (sum <= m) return;  // also keeps sum > 0 below
  for (int s : widths) SetField(s, std::floor(Number(s) * m / sum));
}

// ---- graph ----

void EnvelopeModel::Resize(double width, double height) {
  clientWidth = width;
  clientHeight = height;
  Redraw();
}

// Rebuilds the graph from the fields. Each change to a field or the window size must end here,
// because hit testing, dragging and drawing read graph_ and not the fields.
void EnvelopeModel::Redraw() {
  EnvelopeGraph g;
  double a = params[kEnvPre].empty() ? pre0 : Whole(params[kEnvPre]);
  double b = params[kEnvOvl].empty() ? ovl0 : Whole(params[kEnvOvl]);
  double height5 = params[kEnvV5].empty() ? Number(kEnvV2) : Number(kEnvV5);
  g.baseY = clientHeight - 420;
  g.rightX = clientWidth - 120;
  double span = double(lengthMs) + a - pre1 + ovl1;
  // A span of zero or less, or a window too small for the scales, gives no
  // graph to draw or drag.
  g.usable = span > 0 && g.rightX > 60 && g.baseY > 360;
  if (g.usable) {
    // Scales are twips per millisecond and per volume unit. With baseY 2360, yScale is 10, so
    // volume 100 puts a handle at 1360; its centre at 1390 equals hundredY, 2360 / 2 + 210.
    g.xScale = (g.rightX - 60) / span;
    g.yScale = (g.baseY - 360) / 200;
    g.hundredY = g.baseY / 2 + 210;
    g.preX = 90 + a * g.xScale;
    g.ovlX = 90 + b * g.xScale;
    auto& h = g.handle;
    // Handles 0, 1 and 4 are chained from the left edge by p1, p2 and p5; handles 3 and 2 are
    // chained from the right edge by p4 and p3. Changing a width therefore moves the later handles
    // of its chain.
    h[0] = {60 + g.xScale * Number(kEnvP1), g.baseY - g.yScale * Number(kEnvV1)};
    h[1] = {h[0].x + g.xScale * Number(kEnvP2), g.baseY - g.yScale * Number(kEnvV2)};
    h[4] = {h[1].x + g.xScale * Number(kEnvP5), g.baseY - g.yScale * height5};
    h[3] = {g.rightX - g.xScale * Number(kEnvP4), g.baseY - g.yScale * Number(kEnvV4)};
    h[2] = {h[3].x - g.xScale * Number(kEnvP3), g.baseY - g.yScale * Number(kEnvV3)};
    // The dragged handle stays under the pointer rather than jumping to the place of its rounded
    // field values.
    if (override_ && drag_ >= 0) h[drag_] = overridePos_;
    auto centre = [](TwipPoint p) { return TwipPoint{p.x + 30, p.y + 30}; };
    // Points go in time order, so handle 4 comes between 1 and 2.
    g.line = {TwipPoint{90, g.baseY + 30}, centre(h[0]), centre(h[1]), centre(h[4]),
              centre(h[2]),             centre(h[3]), TwipPoint{g.rightX + 30, g.baseY + 30}};
  }
  graph_ = g;
}

int EnvelopeModel::HitHandle(double x, double y) const {
  if (!graph_.usable) return -1;
  // Searched from the highest index, so where handles 1 and 4 overlap, 4 is grabbed.
  for (int i = 4; i >= 0; --i) {
    const TwipPoint& p = graph_.handle[i];
    if (x >= p.x && x < p.x + kHandleSize && y >= p.y && y < p.y + kHandleSize) return i;
  }
  return -1;
}

void EnvelopeModel::Press(double x, double y) {
  int h = HitHandle(x, y);
  if (h < 0) return;
  // Kept for Abort.
  before_ = params;
  drag_ = h;
  // The offset within the handle keeps it from jumping to the pointer on the first move.
  grabX_ = x - graph_.handle[h].x;
  grabY_ = y - graph_.handle[h].y;
}

void EnvelopeModel::Move(double x, double y) {
  if (drag_ < 0 || !graph_.usable) return;
  // A copy is needed: each SetField below redraws graph_, while the limits and neighbour positions
  // must stay those from before this move.
  const EnvelopeGraph g = graph_;
  auto L = [&g](int h) { return g.handle[h].x; };
  double top = std::clamp(y - grabY_, 360.0, std::max(360.0, g.baseY));
  double left = x - grabX_;
  double lo = 0, hi = 0;
  double p2 = Number(kEnvP2), p5 = Number(kEnvP5), p3 = Number(kEnvP3);
  // Handles: 0 p1, 1 p2, 2 p3, 3 p4, 4 p5.
  if (related) {
    switch (drag_) {
      case 0: lo = 60; hi = L(2) - (p2 + p5) * g.xScale; break;
      case 1: lo = L(0); hi = L(2) - p5 * g.xScale; break;
      case 2: lo = L(4); hi = L(3); break;
      case 3: lo = L(4) + p3 * g.xScale; hi = g.rightX; break;
      case 4: lo = L(1); hi = L(2); break;
    }
  } else {
    switch (drag_) {
      case 0: lo = 60; hi = L(1); break;
      case 1: lo = L(0); hi = L(4); break;
      case 2: lo = L(4); hi = L(3); break;
      case 3: lo = L(2); hi = g.rightX; break;
      case 4: lo = L(1); hi = L(2); break;
    }
  }
  if (left < lo) left = lo;
  // Applied second, so the upper limit wins if the two cross.
  if (left > hi) left = hi;

  const int volumeSlot[5] = {kEnvV1, kEnvV2, kEnvV3, kEnvV4, kEnvV5};
  double volume = RoundUp((g.baseY - top) / g.yScale);
  double width = 0;
  int widthSlot = 0;
  switch (drag_) {
    case 0: widthSlot = kEnvP1; width = RoundUp((left - 60) / g.xScale); break;
    case 1: widthSlot = kEnvP2; width = RoundUp((left - L(0)) / g.xScale); break;
    case 4: widthSlot = kEnvP5; width = RoundUp((left - L(1)) / g.xScale); break;
    case 3: widthSlot = kEnvP4; width = RoundUp((g.rightX - left) / g.xScale); break;
    case 2: widthSlot = kEnvP3; width = RoundUp((L(3) - left) / g.xScale); break;
  }
  SetField(volumeSlot[drag_], volume);
  SetField(widthSlot, width);
  // The neighbour's width takes up the difference, which keeps the next handle in place: moving
  // handle 0 right by 5 ms takes 5 ms from p2. Handles 2 and 4 end their chains, so nothing
  // follows them.
  if (!related) {
    if (drag_ == 0) SetField(kEnvP2, RoundUp((L(1) - left) / g.xScale));
    if (drag_ == 1) SetField(kEnvP5, RoundUp((L(4) - left) / g.xScale));
    if (drag_ == 3) SetField(kEnvP3, RoundUp((left - L(2)) / g.xScale));
  }
  override_ = true;
  overridePos_ = {left, top};
  Redraw();
}

// Redrawing without the override settles the handle on its rounded values.
void EnvelopeModel::Release() {
  drag_ = -1;
  override_ = false;
  Redraw();
}

void EnvelopeModel::Abort() {
  if (drag_ < 0) return;
  // Restored before Release, whose redraw then shows the old fields.
  params = before_;
  Release();
}

}  // namespace nesk

namespace nesk {

canvas::DisplayList EnvelopeModel::Draw() const {
  using canvas::Rgb;
  canvas::DisplayList d;
  const EnvelopeGraph& g = graph_;
  // Taken from the window size, so the white ground is drawn even when there is no usable graph.
  double baseY = clientHeight - 420;
  if (clientWidth - 180 > 0 && baseY + 30 > 390)
    d.FillBox(90, 390, clientWidth - 180, baseY + 30 - 390, Rgb(255, 255, 255));
  if (!g.usable) return d;
  d.Line(90, g.hundredY, clientWidth - 75, g.hundredY, Rgb(255, 192, 255));
  d.Line(g.preX, 390, g.preX, g.baseY + 30, Rgb(128, 128, 128));
  d.Line(g.ovlX, 390, g.ovlX, g.baseY + 30, Rgb(0, 128, 255));
  for (size_t i = 0; i + 1 < g.line.size(); ++i)
    d.Line(g.line[i].x, g.line[i].y, g.line[i + 1].x, g.line[i + 1].y, Rgb(255, 0, 0));
  // Drawn last, over the lines, and 15 twips smaller than the square that HitHandle accepts.
  for (const TwipPoint& h : g.handle) d.FillBox(h.x, h.y, kHandleSize - 15, kHandleSize - 15, Rgb(255, 0, 0));
  return d;
}

}  // namespace nesk
