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

std::vector<std::string> ListItems(const std::string& text) {
  if (text.empty()) return {};
  return SplitText(text, " ");
}

float StartOffset(const std::string& data) {
  float tempo = 0, stp = 0;
  std::string env;
  GetOptions(data, tempo, stp, env);
  return stp;
}

struct Vibrato {
  double v0 = 0, v1 = 0;  // start and end (ms on the note's axis)
  double lv = 0;          // length
  double fadeIn = 0, fadeOut = 0;
  double omega = 0, phase = 0, height = 0, depth = 0;
  double expression = 0;

  bool Covers(double t) const { return v0 <= t && t <= v1; }

  double Envelope(double t) const {
    // A fade of 0 ms leaves the depth whole, also at its own boundary point.
    if (t <= v0 + fadeIn) return fadeIn > 0 ? (t - v0) / fadeIn : 1.0;
    if (t < v1 - fadeOut) return 1.0;
    return fadeOut > 0 ? (v1 - t) / fadeOut : 1.0;
  }

  double At(double t) const {
    return (std::sin(omega * (t - v0) - phase) + height) * depth * Envelope(t);
  }
};

std::string Rounded(double v) { return std::to_string(Floor(v + 0.5)); }

std::string WithTempo(const std::string& item0, float tempo) {
  return DoubleText(Val(item0)) + "Q" + FloatText(tempo);
}

}  // namespace

void ApplyVibratoPitches(float tempo, int32_t i, NoteSequence& song, VibratoMode mode, float nextTempo) {
  if (i < 0 || i >= song.NoteCount()) return;
  if (!(tempo > 0) || !std::isfinite(tempo)) return;
  const auto n = static_cast<size_t>(i);
  if (IsRestLyric(song.Words[n])) return;
  std::string& data = song.Datas[n];

  std::vector<std::string> pitches = ListItems(GetNoteOption(data, "pitches"));
  std::vector<double> vbr;
  for (const std::string& item : ListItems(GetNoteOption(data, "VBR"))) vbr.push_back(Val(item));
  if (vbr.size() < 7) return;
  vbr.resize(std::max<size_t>(vbr.size(), 8));

  // A tempo so fast that 5 ticks round to no whole sample has no step.
  const double d = Mode2Step(tempo);
  if (!(d > 0)) return;
  float pre = 0, ovl = 0;
  GetPreOverlap(data, song.Notes[n], song.Words[n], pre, ovl);
  const double stp = StartOffset(data);
  const double len = song.Lengs[n] * 31.25 / tempo;

  Vibrato v;
  v.v0 = (1 - vbr[0] / 100) * len + stp + pre;
  v.v1 = stp + len + pre;
  v.lv = len * vbr[0] / 100;
  const double lvMs = static_cast<double>(RoundHalfEven(v.lv));
  v.fadeIn = std::clamp(static_cast<double>(RoundHalfEven(v.lv * vbr[3] / 100)), 0.0, std::max(0.0, lvMs));
  v.fadeOut = std::clamp(static_cast<double>(RoundHalfEven(v.lv * vbr[4] / 100)), 0.0, std::max(0.0, lvMs));
  const double cycle = vbr[1] == 0 ? 200 : vbr[1];
  v.omega = kTwoPi / cycle;
  v.depth = vbr[2];
  v.phase = vbr[5] * 0.0628318530717958;
  v.height = vbr[6] * 0.01;
  v.expression = std::clamp(vbr[7] * 0.02, -2.0, 2.0);

  const bool hasNext = i + 1 < song.NoteCount();
  float preN = 0, ovlN = 0;
  if (hasNext) GetPreOverlap(song.Datas[n + 1], song.Notes[n + 1], song.Words[n + 1], preN, ovlN);
  const double span = len + pre + stp - preN + ovlN;
  if (d * (static_cast<double>(pitches.size()) - 1) < span) {
    const double points = std::min(std::ceil(span / d) + 1, static_cast<double>(kMaxMode2Points));
    pitches.resize(static_cast<size_t>(std::max(1.0, points)));
  }
  if (v.lv <= 50) return;

  if (mode == VibratoMode::ThisOnly) {
    std::vector<std::string> expression(pitches.size());
    for (size_t k = 0; k < pitches.size(); ++k) {
      const double t = static_cast<double>(k) * d;
      expression[k] = "0";
      if (v.Covers(t)) {
        const double vib = v.At(t);
        pitches[k] = Rounded(Val(pitches[k]) + vib);
        expression[k] = Rounded(vib * v.expression);
      } else if (pitches[k].empty()) {
        pitches[k] = "0";
      }
    }
    if (!pitches.empty()) pitches[0] = WithTempo(pitches[0], tempo);
    SetNoteOption(data, "pitches", JoinText(pitches, " "));
    SetNoteOption(data, "expression", v.expression == 0 ? std::string() : JoinText(expression, " "));
    return;
  }

  if (!hasNext) return;
  // The next note's curve is stepped at its own tempo.
  if (!(nextTempo > 0) || !std::isfinite(nextTempo)) return;
  const double dNext = Mode2Step(nextTempo);
  if (!(dNext > 0)) return;
  std::string& nextData = song.Datas[n + 1];
  float preNext = 0, ovlNext = 0;
  GetPreOverlap(nextData, song.Notes[n + 1], song.Words[n + 1], preNext, ovlNext);
  const double stpNext = StartOffset(nextData);
  const double headNext = stpNext + preNext;
  const auto count = static_cast<int64_t>(std::min(std::ceil(headNext / dNext), static_cast<double>(kMaxMode2Points - 1)));
  if (count <= 0) return;
  std::vector<std::string> head = ListItems(GetNoteOption(nextData, "pitches"));
  if (head.size() < static_cast<size_t>(count) + 1) head.resize(static_cast<size_t>(count) + 1);
  for (int64_t k = 0; k <= count; ++k) {
    const double t = static_cast<double>(k) * dNext + v.v1 - headNext;
    std::string& item = head[static_cast<size_t>(k)];
    if (v.Covers(t)) {
      item = Rounded(Val(item) + v.At(t));
    } else if (item.empty()) {
      item = "0";
    }
  }
  head[0] = WithTempo(head[0], nextTempo);
  SetNoteOption(nextData, "pitches", JoinText(head, " "));
}

}  // namespace nesk
