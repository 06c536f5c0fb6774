/*
 * Draws one note's texts, envelope, pitch list, pitch curve and vibrato into a display list.
 * DrawNote is the entry: it derives the twips per millisecond from tempo and zoom and passes that
 * scale to DrawMode2Curve and DrawVibrato when mode2 is on. For note SelStart, outside marker
 * drawing, those two also store handle rectangles in RollLayout, which the pointer code hit-tests
 * later. Numbers read from note text go through FiniteOr0, and coordinates are limited by Fit
 * before they reach the painter.
 */
#include "pianoroll/RollCurves.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/numfmt.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

constexpr double kStep = canvas::kTwipsPerPixel;  // one screen pixel
constexpr double kFar = 1e7;                      // coordinates are kept within this
constexpr double kMaxSteps = 65536;               // pixel steps one curve may walk
constexpr canvas::Colour kWarnFill = canvas::Rgb(255, 255, 224);
constexpr canvas::Colour kWarnRed = canvas::Rgb(255, 0, 0);
constexpr canvas::Colour kTraceGrey = canvas::Rgb(128, 128, 128);
constexpr canvas::Colour kHandleGrey = canvas::Rgb(96, 96, 96);

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double Whole(double v) { return static_cast<double>(RoundHalfEven(v)); }

// A finite coordinate within reach of the painter (NaN becomes 0).
double Fit(double v) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, -kFar, kFar);
}
double FiniteOr0(double v) { return std::isfinite(v) ? v : 0; }

// The whole pixel steps from start that fall between clipLeft and last, as
// a first step and a count: the walk counts whole steps, so it ends however
// far from the view the start lies, and it never walks more than kMaxSteps.
struct StepRange {
  double first = 0;
  int64_t count = 0;
};
// Counted in steps, a start at -10, a clipLeft of -2 and a last of 5 give first 8 and end 15, so
// count is 8 and both ends are included. A last before the start gives a count of 0.
StepRange VisibleSteps(double start, double clipLeft, double last) {
  StepRange r;
  if (!std::isfinite(start) || !std::isfinite(last)) return r;
  if (start < clipLeft) r.first = std::ceil((clipLeft - start) / kStep);
  const double end = std::floor((last - start) / kStep);
  if (!(end >= r.first)) return r;
  r.count = static_cast<int64_t>(std::min(end - r.first, kMaxSteps - 1)) + 1;
  return r;
}

void Line(canvas::DisplayList& out, double x1, double y1, double x2, double y2, canvas::Colour c) {
  out.Line(Fit(x1), Fit(y1), Fit(x2), Fit(y2), c);
}
// An outlined box between two corners given in any order.
void BoxBetween(canvas::DisplayList& out, double l, double t, double r, double b, canvas::Colour c) {
  // The corners are limited before the width and height are taken, so the box stays within reach
  // as a whole and its sizes are not negative.
  l = Fit(l), t = Fit(t), r = Fit(r), b = Fit(b);
  out.Box(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t), c);
}
void Square60(canvas::DisplayList& out, double cx, double cy, canvas::Colour c) {
  out.Box(Fit(cx - 30), Fit(cy - 30), 60, 60, c);
}

// Blank-separated items; an empty text has none.
std::vector<std::string> Items(std::string_view text, std::string_view sep = " ") {
  if (text.empty()) return {};
  return SplitText(text, sep);
}
// Only ever lengthens the list, with empty texts, so that missing trailing items can be indexed
// and read as empty.
void PadTo(std::vector<std::string>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// The limit of 1e7 lies below 2 to the power 24, so whole coordinates survive the narrowing to
// float exactly.
float F(double v) { return static_cast<float>(Fit(v)); }

}  // namespace

std::string BreathText(std::string_view flags) {
  // The first B anywhere in the flags starts the number; without one the text is empty.
  const size_t b = flags.find('B');
  if (b == std::string_view::npos) return {};
  return "bre " + DoubleText(FiniteOr0(Val(flags.substr(b + 1))));
}

std::string FlagsWithoutBreath(std::string_view flags) {
  const size_t b = flags.find('B');
  if (b == std::string_view::npos) return std::string(flags);
  // Only plain digits are skipped after the B, so "g-5B20Y0" becomes "g-5Y0"; a sign or a decimal
  // point ends the run.
  size_t e = b + 1;
  while (e < flags.size() && flags[e] >= '0' && flags[e] <= '9') ++e;
  return std::string(flags.substr(0, b)) + std::string(flags.substr(e));
}

void DrawCurveSegment(canvas::DisplayList& out, double x0, double y0, double x1, double y1,
                      canvas::Colour colour, std::string_view shape, double clipLeft,
                      double clipRight) {
  const double d = x1 - x0;
  if (d == 0 || !std::isfinite(d) || !std::isfinite(y0) || !std::isfinite(y1)) return;
  auto yAt = [&](double X) {
    const double t = (X - x0) / d;
    if (shape == "r") {
      const double s = std::sin(t * std::numbers::pi / 2);
      return (1 - s) * y0 + s * y1;
    }
    if (shape == "j") {
      const double c = std::cos(t * std::numbers::pi / 2);
      return (1 - c) * y1 + c * y0;
    }
    const double e = 0.5 + 0.5 * std::cos(t * std::numbers::pi);
    return (1 - e) * y1 + e * y0;
  };
  // Only the steps that can be seen are walked; the first one shown starts
  // from the step before it, as the whole walk would have drawn it.
  const StepRange r = VisibleSteps(x0, clipLeft, std::min(x1, clipRight + kStep));
  double px = r.first == 0 ? x0 : x0 + (r.first - 1) * kStep;
  // With the first step at 0 there is no step before it, so the walk starts at the point itself.
  double py = r.first == 0 ? y0 : yAt(px);
  for (int64_t k = 0; k < r.count; ++k) {
    const double X = x0 + (r.first + static_cast<double>(k)) * kStep;
    const double Y = yAt(X);
    Line(out, px, py, X, Y, colour);
    px = X, py = Y;
  }
}

// Reads the curve from the note's options: PBS holds the start time and height, PBW the widths of
// the segments, PBY their end heights and PBM their shapes. PBW decides how many segments there
// are, and the other lists are padded to match, so an empty PBW means no curve and no handles.
// Times are milliseconds relative to the note's start, and a is the running sum.
void DrawMode2Curve(canvas::DisplayList& out, RollLayout& layout, const CurveContext& c, int32_t i,
                    double x, double y, double twipsPerMs, canvas::Colour colour) {
  const NoteSequence& song = c.song;
  const size_t ui = static_cast<size_t>(i);
  const std::string data = ui < song.Datas.size() ? song.Datas[ui] : std::string();
  const std::vector<std::string> pbw = Items(GetNoteOption(data, "PBW"));
  if (pbw.empty()) return;
  std::vector<std::string> pbs = Items(GetNoteOption(data, "PBS"), ";");
  PadTo(pbs, 2);
  std::vector<std::string> pby = Items(GetNoteOption(data, "PBY"));
  std::vector<std::string> pbm = Items(GetNoteOption(data, "PBM"));
  PadTo(pby, pbw.size());
  PadTo(pbm, pbw.size());
  double a = FiniteOr0(Val(pbs[0]));
  const double cPitch = FiniteOr0(Val(pbs[1]));
  const double rh = c.view.RowHeight;
  // Heights are tenths of a row, counted upwards from the middle of the note's row: p = 10 lies
  // one row higher, at a smaller y.
  auto heightOf = [&](double p) { return y + rh * 0.5 - p * 0.1 * rh; };

  const bool hasPrev = i > 0 && ui - 1 < song.Words.size();
  const bool prevRest = hasPrev && IsRestLyric(song.Words[ui - 1]);
  double e = 0;
  // Rows the previous note lies above this one. After 64, a note of 60 gets e = 4, and the curve
  // comes from four rows higher. For the first note, or after a rest, e stays 0 and prevHeight is
  // the note's own middle.
  if (hasPrev && !prevRest && ui < song.Notes.size())
    e = static_cast<double>(song.Notes[ui - 1]) - song.Notes[ui];
  const double prevHeight = y + rh * 0.5 - e * rh;

  double x0 = a * twipsPerMs + x;
  // The height in PBS counts only after a rest; after a sung note the curve has to start at that
  // note's pitch.
  double y0 = hasPrev && prevRest ? heightOf(cPitch) : prevHeight;
  const bool handles = !c.marker && i == song.SelStart;
  if (handles) {
    Square60(out, x0, y0, colour);
    // The list restarts with the curve's start point, so entry k + 1 is the end of segment k. An
    // entry keeps just the point in left and top; right and bottom stay 0.
    layout.PitchPointRects.assign(1, RollRect{F(x0), F(y0), 0, 0});
    layout.PitchPointsShown = true;
  }
  const double clipLeft = -2 * kStep, clipRight = c.view.RollWidth + 2 * kStep;
  for (size_t k = 0; k < pbw.size(); ++k) {
    a += FiniteOr0(Val(pbw[k]));
    const double x1 = a * twipsPerMs + x;
    double y1;
    // A written PBY height wins. Otherwise an inner point still before the note's start stays at
    // the previous height, and the remaining ones go to the note's middle. With a start of -40 and
    // widths 30 and 40, the points fall at -10 (previous height) and 30 (middle).
    if (!pby[k].empty())
      y1 = heightOf(FiniteOr0(Val(pby[k])));
    else if (k + 1 < pbw.size() && a < 0)
      y1 = prevHeight;
    else
      y1 = y + rh * 0.5;
    // A straight segment needs no walk, and unlike the curved shapes it is also drawn when it has
    // no width or runs backwards.
    if (pbm[k] == "s")
      Line(out, x0, y0, x1, y1, colour);
    else
      DrawCurveSegment(out, x0, y0, x1, y1, colour, pbm[k], clipLeft, clipRight);
    if (handles) {
      Square60(out, x1, y1, colour);
      layout.PitchPointRects.resize(k + 2);
      layout.PitchPointRects[k + 1] = RollRect{F(x1), F(y1), 0, 0};
    }
    x0 = x1, y0 = y1;
  }
}

// Turns the VBR items into coordinates, in the order length, period, depth, fade in, fade out,
// phase and offset. The length is a percentage of the note, measured back from its end; the fades
// are percentages of the vibrato's span. With W = 1000 and x = 0, a length of 50 runs from 500 to
// 1000, and a fade in of 20 takes 100 of it. On an early return drawn is not set, and the caller
// must not use the other fields.
VibratoShape VibratoGeometry(std::string_view vbr, double W, double x, double twipsPerMs,
                             double rowHeight) {
  VibratoShape v;
  std::vector<std::string> it = Items(vbr);
  // The condition is negated so that a width that is no number also fails. Five items are
  // required; the later ones may be missing and are padded.
  if (!(W > 50) || it.size() < 5) return v;
  PadTo(it, 8);
  const double length = FiniteOr0(Val(it[0]));
  if (!(length > 0 && length <= 100)) return v;
  v.xEnd = x + W;
  v.xStart = v.xEnd - length * 0.01 * W;
  // A depth that is no number reads as 0, so one bad note does not stop
  // the redraw of the whole roll.
  v.depth = Fit(FiniteOr0(Val(it[2])) * rowHeight * 0.01);
  v.period = FiniteOr0(Val(it[1])) * twipsPerMs;
  // The wave divides by the period, so zero, negative and infinite ones stop here.
  if (!(v.period > 0) || !std::isfinite(v.period)) return v;
  const double span = v.xEnd - v.xStart;
  v.fadeIn = std::abs(FiniteOr0(Val(it[3]) * 0.01 * span));
  v.fadeOut = std::abs(FiniteOr0(Val(it[4]) * 0.01 * span));
  v.A = v.xStart + v.fadeIn;
  v.B = v.xEnd - v.fadeOut;
  // Fades that cross would turn the level part inside out, so A and B fall back to the middle
  // third: a span from 0 to 300 gives 100 and 200. fadeIn and fadeOut keep their values.
  if (v.A > v.B) {
    v.A = (v.xEnd + 2 * v.xStart) / 3;
    v.B = (v.xStart + 2 * v.xEnd) / 3;
  }
  v.phasePercent = FiniteOr0(Val(it[5]));
  v.phase = v.phasePercent * 2 * std::numbers::pi / 100;
  v.offset = FiniteOr0(Val(it[6])) * 0.01;
  v.lift = Fit(v.offset * v.depth);
  v.drawn = true;
  return v;
}

// Draws the handles of note selStart one row below the note and the wave on the note's own row,
// both from one VibratoGeometry result. The order of VibratoHandleRects matters: Hover picks the
// pointer shape by the same index.
void DrawVibrato(canvas::DisplayList& out, RollLayout& layout, const CurveContext& c, int32_t i,
                 int32_t selStart, double x, double y, double twipsPerMs, canvas::Colour colour) {
  const size_t ui = static_cast<size_t>(i);
  const double W = ui < c.song.Lengs.size() ? c.song.Lengs[ui] / c.view.Zoom : 0;
  const std::string data = ui < c.song.Datas.size() ? c.song.Datas[ui] : std::string();
  const double rh = c.view.RowHeight;
  const VibratoShape v = VibratoGeometry(GetNoteOption(data, "VBR"), W, x, twipsPerMs, rh);
  if (!v.drawn) return;
  const double depth = v.depth, lift = v.lift, period = v.period;
  const double xs = v.xStart, xe = v.xEnd, fi = v.fadeIn, fo = v.fadeOut;

  if (!c.marker && i == selStart) {
    const double hc = y + 1.5 * rh;
    std::vector<RollRect>& r = layout.VibratoHandleRects;
    r.assign(8, RollRect{});
    layout.VibratoHandlesShown = true;
    // By index: 0 is the start edge, 1 the period, 2 and 3 the top and bottom edges, 4 and 5 the
    // ends of the fades, 6 the phase and 7 the body between A and B. Lift moves 2 to 5 and 7 with
    // the wave's offset, but not 0, 1 and 6.
    r[0] = {F(xs - 15), F(hc - depth - 15), F(xs + 15), F(hc + depth + 15)};
    r[1] = {F(xs + period - 30), F(hc - 30), F(xs + period + 30), F(hc + 30)};
    r[2] = {F(v.A), F(hc - depth - 30 - lift), F(v.B), F(hc - depth - 30 - lift + 45)};
    r[3] = {F(v.A), F(hc + depth - lift), F(v.B), F(hc + depth - lift + 45)};
    r[4] = {F(xs + fi - 15), F(hc - depth - 15 - lift), F(xs + fi + 15), F(hc + depth + 15 - lift)};
    r[5] = {F(xe - fo - 15), F(hc - depth - 15 - lift), F(xe - fo + 15), F(hc + depth + 15 - lift)};
    const double px = xs + period * v.phasePercent * 0.01;
    r[6] = {F(px - 30), F(hc + depth), F(px + 30), F(hc + depth + 60)};
    r[7] = {F(v.A), F(hc - depth - lift), F(v.B), F(hc + depth - lift)};
    Line(out, xs, hc - depth - 15, xs, hc + depth + 15, kHandleGrey);
    BoxBetween(out, r[1].left, r[1].top, r[1].right, r[1].bottom, kHandleGrey);
    BoxBetween(out, r[6].left, r[6].top, r[6].right, r[6].bottom, kHandleGrey);
    const double bl = xs + fi, br = xe - fo;
    const double bt = hc - depth - 15 - lift, bb = hc + depth + 15 - lift;
    BoxBetween(out, bl, bt, br, bb, kHandleGrey);
    Line(out, xs, hc - 15, bl, bt, kHandleGrey);
    Line(out, xs, hc + 15, bl, bb, kHandleGrey);
    Line(out, xe, hc - 15, br, bt, kHandleGrey);
    Line(out, xe, hc + 15, br, bb, kHandleGrey);
  }

  // The wave on the note's own row, walked over the visible steps only.
  const double yc = y + 0.5 * rh;
  const double X0 = Whole(xs), X1 = Whole(xe);
  auto yAt = [&](double X) {
    // The factor k rises from 0 to 1 over the fade in and falls back over the fade out; where the
    // fades overlap both apply. The tests for a fade above 0 also keep the divisions valid.
    double k = 1;
    if (fi > 0 && X < xs + fi) k = (X - xs) / fi;
    if (fo > 0 && X > xe - fo) k = k * (xe - X) / fo;
    // y grows downwards, so the sine and the offset are subtracted: a positive offset raises the
    // whole wave, in proportion to depth and fade.
    return yc + (-std::sin((X - xs) * 2 * std::numbers::pi / period - v.phase) - v.offset) * depth * k;
  };
  const double clipLeft = -2 * kStep, clipRight = c.view.RollWidth + 2 * kStep;
  const StepRange r = VisibleSteps(X0, clipLeft, std::min(X1, clipRight + kStep));
  double px = X0, py = Whole(yc);
  if (r.first > 0) px = X0 + (r.first - 1) * kStep, py = Whole(yAt(px));
  for (int64_t k = 0; k < r.count; ++k) {
    const double X = X0 + (r.first + static_cast<double>(k)) * kStep;
    const double Y = yAt(X);
    Line(out, px, py, X, Y, colour);
    px = X, py = Whole(Y);
  }
}

// Works from the layout record of note i, which must exist because NoteLayout is indexed without a
// test; the song's own lists are checked. A rest gets no texts or envelope, yet its pitch list and
// mode2 curves are still drawn when its data holds them.
void DrawNote(canvas::DisplayList& out, RollLayout& layout, const CurveContext& c, float tempo,
              int32_t i, double x, double y, bool selected) {
  const NoteSequence& song = c.song;
  const EditorSettingsData& col = c.colours;
  const size_t ui = static_cast<size_t>(i);
  const double zoom = c.view.Zoom;
  const double rh = c.view.RowHeight;
  // Twips per millisecond: a tempo of 125 at zoom 2 gives 125 * 0.032 / 2 = 2.
  const double tpm = static_cast<double>(tempo) * 0.032 / zoom;
  const double width = ui < song.Lengs.size() ? song.Lengs[ui] / zoom : 0;
  const std::string data = ui < song.Datas.size() ? song.Datas[ui] : std::string();
  const NoteDataFields fields = SplitNoteData(data);
  // The intensity as a factor, 80 being 0.8; an empty field counts as 100, as in GetIntensity.
  const double k = fields[kIntensity].empty() ? 1 : FiniteOr0(Val(fields[kIntensity])) / 100;
  const NoteLayoutRec& rec = layout.NoteLayout[ui];
  const double pre = FiniteOr0(rec.preutterance * tpm);
  double next = 0;
  if (i + 1 < song.NoteCount() && ui + 1 < layout.NoteLayout.size()) {
    const NoteLayoutRec& nr = layout.NoteLayout[ui + 1];
    // The envelope ends where the next note's overlap ends. With an overlap of 20 and a
    // preutterance of 60 that is 40 ms before this note's own end, so next is negative.
    next = FiniteOr0((static_cast<double>(nr.overlap) - nr.preutterance) * tpm);
  }
  float tempoOpt = 0, stp = 0;
  std::string env;
  GetOptions(data, tempoOpt, stp, env);
  const double x0 = Whole(x - pre);
  const double bottom = y + rh;
  const double extent = pre + width + next;
  const canvas::Colour envColour = selected ? col.COLOR_NOTE_SEL : col.COLOR_NOTE_NOR;
  const canvas::Colour parColour = selected ? col.COLOR_PTCH_SEL : col.COLOR_PTCH_NOR;
  // The pitch list turns grey when it is only a background for the mode2 curve.
  const canvas::Colour listColour = c.mode2 && c.trace ? kTraceGrey : parColour;

  if (ui < song.Words.size() && !IsRestLyric(song.Words[ui])) {
    out.Text(Fit(x), Fit(y - 180), DoubleText(FiniteOr0(k * 100)), envColour);
    if (c.view.ShowNoteParams == 1) {
      const std::string& mod = fields[kModulation];
      out.Text(Fit(x), Fit(y + 240), "mod " + (mod.empty() ? std::string("-") : mod), parColour);
      out.Text(Fit(x), Fit(y + 480), BreathText(fields[kFlags]), parColour);
      out.Text(Fit(x), Fit(y + 720), FlagsWithoutBreath(fields[kFlags]), parColour);
    }
    const auto& ev = rec.envValues;
    const double p1 = ev[0], p2 = ev[1], p3 = ev[2], v1 = ev[3], v2 = ev[4], v3 = ev[5], v4 = ev[6];
    const double p4 = ev[8], p5 = ev[9], v5 = ev[10];
    // Height of an envelope value: 100 at full intensity reaches the top of the row, and at
    // intensity 50 the middle.
    auto h = [&](double v) { return bottom - rh * v * 0.01 * k; };
    // The first three points are added up from the envelope's start and the last ones are measured
    // back from its end, so on a short note the two groups can pass each other.
    const double P1x = x0 + p1 * tpm, P2x = P1x + p2 * tpm, P3x = P2x + p5 * tpm;
    const double P4x = x0 + extent - (p3 + p4) * tpm, P5x = x0 + extent - p4 * tpm;
    const double P6x = x0 + extent;
    Line(out, x0, bottom, P1x, h(v1), envColour);
    Line(out, P1x, h(v1), P2x, h(v2), envColour);
    Line(out, P2x, h(v2), P3x, h(v5), envColour);
    if (P3x > P4x) {
      // The head and the tail of the envelope overlap.
      const double bl = Fit(x0 + pre), bt = Fit(bottom - 2 * rh - 90);
      out.FillBox(bl, bt, 135, rh, kWarnFill);
      out.Box(bl, bt, 135, rh, kWarnRed);
      out.Text(bl + 60, bt + 30, "!", kWarnRed);
    }
    Line(out, P3x, h(v5), P4x, h(v3), envColour);
    Line(out, P4x, h(v3), P5x, h(v4), envColour);
    Line(out, P5x, h(v4), P6x, h(1), envColour);
  }

  if (!c.mode2 || c.trace) {
    std::vector<std::string> items = Items(fields[kPitchList]);
    // The list starts before the note by the preutterance plus stp. Its items lie 20 length units
    // apart, and a value of 100 is one row up from the middle of the note's row.
    const double x1 = Whole(x - pre - stp * tpm);
    double prevX = 0, prevY = 0;
    for (size_t j = 0; j < items.size(); ++j) {
      double v = FiniteOr0(Val(items[j]));
      if (j > 0) v = std::clamp(v, -8192.0, 8192.0);
      const double px = x1 + 20.0 * static_cast<double>(j) / zoom;
      const double py = y + (0.5 - v * 0.01) * rh;
      if (j > 0) Line(out, prevX, prevY, px, py, listColour);
      prevX = px, prevY = py;
      if (px > c.view.RollWidth + 2 * kStep) break;  // the rest lies off the roll
    }
  }

  if (c.mode2) {
    DrawMode2Curve(out, layout, c, i, x, y, tpm, parColour);
    DrawVibrato(out, layout, c, i, song.SelStart, x, y, tpm, parColour);
  }
}

}  // namespace nesk
