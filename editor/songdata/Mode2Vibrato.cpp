/*
 * Adds a note's vibrato, sampled point by point, to pitch curves held as numbers. ReadVibrato
 * turns the VBR option, the note's length and its timing into a Vibrato measured in ms from point
 * 0 of the note's curve. AddOwnVibrato adds that wave to the note's own curve and builds the
 * matching expression list; AddVibratoHead adds the end of the same wave to the start of the next
 * note's curve. Both first make the curve long enough, then change its points, and tag it last.
 * ApplyVibratoPitches wraps them for curves stored as option text.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/numfmt.h"
#include "songdata/Mode2Pitch.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// The stp option as GetOptions reads it.
float StartOffset(std::string_view data) {
  // Data with too few fields counts as having no offset, even if the text "stp=" occurs in it.
  if (!HasAllNoteDataFields(data)) return 0;
  const std::string_view options = NoteDataFieldView(data, kNoteOptions);
  const size_t at = options.find("stp=");
  return at == std::string_view::npos ? 0.0f : static_cast<float>(Val(options.substr(at + 4)));
}

// ReadVibrato fills this. At is meant for times that Covers accepts: outside v0 to v1 a fade runs
// on below 0 and would turn the wave over.
struct Vibrato {
  double v0 = 0, v1 = 0;  // start and end (ms on the note's axis)
  double lv = 0;          // length
  double fadeIn = 0, fadeOut = 0;
  double omega = 0, phase = 0, height = 0, depth = 0;
  double expression = 0;
  double d = 0;           // the step of the note's curve (ms)
  double span = 0;        // how far the note's curve reaches (ms)
  bool hasNext = false;
  float preNext = 0, ovlNext = 0;

  bool Covers(double t) const { return v0 <= t && t <= v1; }

  // The fade-in is tested first, so it wins where the two fades overlap. With fadeIn 60, a point
  // 15 ms after v0 gets 15 / 60 = 0.25 of the depth.
  double Envelope(double t) const {
    // A fade of 0 ms leaves the depth whole, also at its own boundary point.
    if (t <= v0 + fadeIn) return fadeIn > 0 ? (t - v0) / fadeIn : 1.0;
    if (t < v1 - fadeOut) return 1.0;
    return fadeOut > 0 ? (v1 - t) / fadeOut : 1.0;
  }

  // The height shifts the sine before the depth scales it: height 0.5 and depth 30 swing between
  // -15 and 45.
  double At(double t) const {
    return (std::sin(omega * (t - v0) - phase) + height) * depth * Envelope(t);
  }
};

// The vibrato of sung note i at tempo; false when the note has none (fewer
// than 7 VBR items, no usable tempo or step).
bool ReadVibrato(float tempo, int32_t i, const NoteSequence& song, Vibrato& v) {
  if (i < 0 || i >= song.NoteCount()) return false;
  if (!(tempo > 0) || !std::isfinite(tempo)) return false;
  const auto n = static_cast<size_t>(i);
  if (IsRestLyric(song.Words[n])) return false;
  const std::string& data = song.Datas[n];

  // Items beyond the eighth are counted but not kept. A missing eighth stays 0, which later means
  // no expression list.
  double vbr[8] = {};
  size_t count = 0;
  const std::string_view text = NoteOptionView(data, "VBR");
  if (!text.empty()) {
    for (size_t start = 0;; ++count) {
      const size_t at = text.find(' ', start);
      if (count < 8) vbr[count] = Val(text.substr(start, at == std::string_view::npos ? at : at - start));
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
    // The break skips the loop's own ++count, so the last item is counted here: seven items have
    // six blanks, and 6 + 1 = 7.
    ++count;
  }
  if (count < 7) return false;

  // A tempo so fast that 5 ticks round to no whole sample has no step.
  v.d = Mode2Step(tempo);
  if (!(v.d > 0)) return false;
  float pre = 0, ovl = 0;
  GetPreOverlap(data, song.Notes[n], song.Words[n], pre, ovl);
  const double stp = StartOffset(data);
  const double len = LengthToMs(song.Lengs[n], tempo);

  // The vibrato fills the last vbr[0] percent of the note. With len 500, vbr[0] 60, stp 0 and pre
  // 50, it runs from 200 + 50 = 250 to 550, so lv is 300.
  v.v0 = (1 - vbr[0] / 100) * len + stp + pre;
  v.v1 = stp + len + pre;
  v.lv = len * vbr[0] / 100;
  const double lvMs = static_cast<double>(RoundHalfEven(v.lv));
  // Fades are percentages of the vibrato's length: 20 of 300 ms gives 60. The upper bound is kept
  // at 0 or more because std::clamp needs its low bound not above its high one.
  v.fadeIn = std::clamp(static_cast<double>(RoundHalfEven(v.lv * vbr[3] / 100)), 0.0, std::max(0.0, lvMs));
  v.fadeOut = std::clamp(static_cast<double>(RoundHalfEven(v.lv * vbr[4] / 100)), 0.0, std::max(0.0, lvMs));
  // A cycle of 0 would divide by zero below, so it reads as 200 ms.
  const double cycle = vbr[1] == 0 ? 200 : vbr[1];
  v.omega = kTwoPi / cycle;
  v.depth = vbr[2];
  // The factor is a hundredth of a full turn, so 25 delays the wave by a quarter turn.
  v.phase = vbr[5] * 0.0628318530717958;
  v.height = vbr[6] * 0.01;
  v.expression = std::clamp(vbr[7] * 0.02, -2.0, 2.0);

  v.hasNext = i + 1 < song.NoteCount();
  if (v.hasNext) GetPreOverlap(song.Datas[n + 1], song.Notes[n + 1], song.Words[n + 1], v.preNext, v.ovlNext);
  // Without a next note both its values stay 0. With len 500, pre 50, stp 0, preNext 60 and
  // ovlNext 20 the span is 510.
  v.span = len + pre + stp - v.preNext + v.ovlNext;
  return true;
}

// An item that reads as nothing: an empty one, not the tagged first.
bool Blank(const PitchCurve& c, size_t k) {
  return c.items[k].kind == PitchCurve::Item::kEmpty && !(k == 0 && c.tagged);
}

// Halves go up, not to even: 2.5 gives 3 and -2.5 gives -2.
int64_t RoundedSum(double a, double b) { return Floor(a + b + 0.5); }

}  // namespace

// False does not mean the curve is unchanged: it is lengthened before the test for a short
// vibrato. The expression is left alone on false.
bool AddOwnVibrato(float tempo, int32_t i, const NoteSequence& song, PitchCurve& curve,
                   std::string& expression) {
  Vibrato v;
  if (!ReadVibrato(tempo, i, song, v)) return false;
  // The curve reaches over the note's whole sound.
  if (v.d * (static_cast<double>(curve.items.size()) - 1) < v.span) {
    // One point more than the steps, so that the last one reaches the span: 510 ms at a step of 5
    // gives 102 + 1 = 103 points.
    const double points = std::min(std::ceil(v.span / v.d) + 1, static_cast<double>(kMaxMode2Points));
    curve.items.resize(static_cast<size_t>(std::max(1.0, points)));
  }
  if (v.lv <= 50) return false;

  // With no expression wanted the text stays empty, and storing it then removes the option from
  // the note.
  expression.clear();
  const bool withExpression = v.expression != 0;
  const size_t count = curve.items.size();
  if (withExpression) expression.reserve(count * 2);
  for (size_t k = 0; k < count; ++k) {
    const double t = static_cast<double>(k) * v.d;
    if (withExpression && k > 0) expression += ' ';
    if (v.Covers(t)) {
      const double vib = v.At(t);
      curve.SetWhole(k, RoundedSum(curve.Read(k), vib));
      if (withExpression) PitchCurve::AppendWhole(expression, Floor(vib * v.expression + 0.5));
    } else {
      // An empty item would be written as no text, so it becomes a written 0. Items with a value
      // keep their exact text outside the vibrato.
      if (Blank(curve, k)) curve.SetWhole(k, 0);
      if (withExpression) expression += '0';
    }
  }
  // Tag replaces item 0 with the number it reads there, so it must follow the loop to keep the
  // sum.
  if (count > 0) curve.Tag(tempo);
  return true;
}

bool AddVibratoHead(float tempo, int32_t i, const NoteSequence& song, float nextTempo, PitchCurve& next) {
  Vibrato v;
  if (!ReadVibrato(tempo, i, song, v)) return false;
  if (v.lv <= 50 || !v.hasNext) return false;
  // The next note's curve is stepped at its own tempo.
  if (!(nextTempo > 0) || !std::isfinite(nextTempo)) return false;
  const double dNext = Mode2Step(nextTempo);
  if (!(dNext > 0)) return false;
  const auto n = static_cast<size_t>(i) + 1;
  const std::string& nextData = song.Datas[n];
  const double headNext = static_cast<double>(StartOffset(nextData)) + v.preNext;
  // The loop below includes count itself, so the cap leaves room for one more point.
  const auto count = static_cast<int64_t>(std::min(std::ceil(headNext / dNext), static_cast<double>(kMaxMode2Points - 1)));
  if (count <= 0) return false;
  if (next.items.size() < static_cast<size_t>(count) + 1) next.items.resize(static_cast<size_t>(count) + 1);
  for (int64_t k = 0; k <= count; ++k) {
    // Moves the point onto note i's axis, where the next note starts at v1. With v1 550, headNext
    // 60 and dNext 5, k = 0 falls on 490 and k = 12 on 550.
    const double t = static_cast<double>(k) * dNext + v.v1 - headNext;
    const auto uk = static_cast<size_t>(k);
    if (v.Covers(t)) {
      next.SetWhole(uk, RoundedSum(next.Read(uk), v.At(t)));
    } else if (Blank(next, uk)) {
      next.SetWhole(uk, 0);
    }
  }
  next.Tag(nextTempo);
  return true;
}

// The vibrato is read from note i, but NextOnly changes note i + 1. The curve is a separate copy,
// so when an adder returns false the song stays as it was.
void ApplyVibratoPitches(float tempo, int32_t i, NoteSequence& song, VibratoMode mode, float nextTempo) {
  if (i < 0 || i >= song.NoteCount()) return;
  const auto target = static_cast<size_t>(i) + (mode == VibratoMode::NextOnly ? 1 : 0);
  if (target >= song.Datas.size()) return;
  PitchCurve curve = PitchCurve::FromText(GetNoteOption(song.Datas[target], "pitches"));
  if (mode == VibratoMode::ThisOnly) {
    std::string expression;
    if (!AddOwnVibrato(tempo, i, song, curve, expression)) return;
    SetNoteOption(song.Datas[target], "pitches", curve.Text());
    SetNoteOption(song.Datas[target], "expression", expression);
  } else if (AddVibratoHead(tempo, i, song, nextTempo, curve)) {
    SetNoteOption(song.Datas[target], "pitches", curve.Text());
  }
}

}  // namespace nesk
