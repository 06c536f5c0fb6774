#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/numfmt.h"
#include "songdata/Mode2Pitch.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Calls f with each blank-separated item of a list option; an empty text has
// no items.
template <typename F>
void ForEachItem(std::string_view text, F f) {
  if (text.empty()) return;
  for (size_t start = 0;;) {
    const size_t at = text.find(' ', start);
    f(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return;
    start = at + 1;
  }
}

enum class Shape : uint8_t { S, Straight, R, J };

Shape ShapeOf(std::string_view letter) {
  if (letter == "s") return Shape::Straight;
  if (letter == "r") return Shape::R;
  if (letter == "j") return Shape::J;
  return Shape::S;
}

// One portamento curve: segments of given widths ending at given heights
// (cents), each with a shape.
struct Curve {
  double start = 0;               // start of the current segment (ms)
  size_t k = 0;                   // the current segment
  std::vector<double> widths;     // as written
  std::vector<double> heights;    // cents
  std::vector<Shape> shapes;
  double first = 0;               // height the first segment starts from

  // Reads PBS, PBW, PBY and PBM of a note. heightOffset is added to every
  // segment's end height.
  void Read(std::string_view data, double heightOffset, double& x, double& y) {
    const std::string_view pbs = NoteOptionView(data, "PBS");
    const size_t semi = pbs.find(';');
    x = Val(pbs);
    y = semi == std::string_view::npos ? 0.0 : Val(pbs.substr(semi + 1));
    ForEachItem(NoteOptionView(data, "PBW"), [&](std::string_view w) { widths.push_back(Val(w)); });
    const size_t n = widths.size();
    heights.reserve(n);
    ForEachItem(NoteOptionView(data, "PBY"), [&](std::string_view h) {
      if (heights.size() < n) heights.push_back(Val(h) * 10 + heightOffset);
    });
    heights.resize(n, 0.0 + heightOffset);  // a missing height reads 0
    shapes.reserve(n);
    ForEachItem(NoteOptionView(data, "PBM"), [&](std::string_view m) {
      if (shapes.size() < n) shapes.push_back(ShapeOf(m));
    });
    shapes.resize(n, Shape::S);
  }

  // Skips the leading segments that end before t = 0.
  void SkipBeforeZero() {
    while (k < widths.size() && start + widths[k] < 0) start += widths[k++];
  }

  double Width(size_t seg) const { return static_cast<double>(RoundHalfEven(widths[seg])); }

  // Moves at most one segment forward when the current one ended before t.
  void Advance(double t) {
    if (k < widths.size() && start + Width(k) < t && k + 1 < widths.size()) {
      start += Width(k);
      ++k;
    }
  }

  // The curve's value at t >= start: nullopt after the last segment. A
  // segment passed but not yet left (shorter than the step) gives its end
  // height.
  std::optional<double> ValueAt(double t) const {
    if (k >= widths.size()) return std::nullopt;
    const double w = Width(k);
    const bool last = k + 1 == widths.size();
    if (t > start + w && last) return std::nullopt;
    const double y1 = heights[k];
    const double y0 = k == 0 ? first : heights[k - 1];
    const double u = (w <= 0 || t > start + w) ? 1.0 : (t - start) / w;
    double c;
    switch (shapes[k]) {
      case Shape::Straight:
        c = 1 - u;
        break;
      case Shape::R:
        c = 1 - std::sin(u * kPi / 2);
        break;
      case Shape::J:
        c = std::cos(u * kPi / 2);
        break;
      default:
        c = (std::cos(u * kPi) + 1) / 2;
    }
    return static_cast<double>(Floor((1 - c) * y1 + c * y0));
  }
};

double LengthMs(const NoteSequence& song, int32_t i, float tempo) {
  return LengthToMs(song.Lengs[static_cast<size_t>(i)], tempo);
}

bool IsSung(const NoteSequence& song, int32_t i) {
  return i >= 0 && i < song.NoteCount() && !IsRestLyric(song.Words[static_cast<size_t>(i)]);
}

}  // namespace

double Mode2Step(float tempo) {
  return static_cast<double>(Floor(0.625 / tempo * 44100 + 0.5)) / 44100 * 1000;
}

void GetLimitedPreOverlap(float tempoPrev, const NoteSequence& song, int32_t i, float& pre,
                          float& ovl, float& stp) {
  const auto n = static_cast<size_t>(i);
  GetPreOverlap(song.Datas[n], song.Notes[n], song.Words[n], pre, ovl);
  stp = static_cast<float>(Val(NoteOptionView(song.Datas[n], "stp")));
  if (pre > ovl && i > 0) {
    const auto p = static_cast<float>(LengthMs(song, i - 1, tempoPrev));
    const float limit = IsRestLyric(song.Words[n - 1]) ? p : p / 2;
    if (pre - ovl > limit) {
      const float f = limit / (pre - ovl);
      stp = stp + pre - pre * f;
      pre = pre * f;
      ovl = ovl * f;
    }
  }
}

bool PortamentoCurve(float tempo, float tempoPrev, int32_t i, const NoteSequence& song, PitchCurve& out) {
  if (i < 0 || i >= song.NoteCount() || !IsSung(song, i)) return false;
  // Without a positive tempo there is no time axis to sample, and at a tempo
  // so fast that 5 ticks round to no whole sample the step is 0.
  if (!(tempo > 0) || !std::isfinite(tempo)) return false;
  const auto n = static_cast<size_t>(i);
  const double d = Mode2Step(tempo);
  if (!(d > 0)) return false;

  Curve own;
  double x = 0, y = 0;
  own.Read(song.Datas[n], 0, x, y);
  const double len = LengthMs(song, i, tempo);
  float pre = 0, ovl = 0, stp = 0;
  GetLimitedPreOverlap(tempoPrev, song, i, pre, ovl, stp);
  const double head = static_cast<double>(pre) + stp;

  const bool prevSung = IsSung(song, i - 1);
  const bool nextSung = IsSung(song, i + 1);
  Curve prev;
  Curve next;
  float preN = 0, ovlN = 0, stpN = 0;
  double yNext = 0;
  if (i + 1 < song.NoteCount()) yNext = (song.Notes[n + 1] - song.Notes[n]) * 100.0;

  // Heights the curves start from.
  double yStart = 0;
  if (i > 0) {
    if (prevSung) {
      yStart = (song.Notes[n - 1] - song.Notes[n]) * 100.0;
    } else {
      yStart = x >= pre ? 0.0 : y * 10;
    }
  }
  own.first = yStart;
  own.start = head + x;
  own.SkipBeforeZero();

  if (prevSung) {
    double px = 0, py = 0;
    prev.Read(song.Datas[n - 1], 0, px, py);
    const double lenPrev = LengthMs(song, i - 1, tempoPrev);
    prev.first = IsSung(song, i - 2) ? (song.Notes[n - 2] - song.Notes[n - 1]) * 100.0 : 0.0;
    prev.start = head - lenPrev + px;
    prev.SkipBeforeZero();
  }
  // The previous note's own timing does not enter its curve here: its
  // start on this note's axis is fixed by this note's start and its length.
  if (nextSung) {
    double nx = 0, ny = 0;
    next.Read(song.Datas[n + 1], yNext, nx, ny);
    GetLimitedPreOverlap(tempo, song, i + 1, preN, ovlN, stpN);
    next.first = 0;
    next.start = head + len + nx;
    next.SkipBeforeZero();
  }

  const double span = len + stp + pre - preN + ovlN;
  out.items.clear();
  out.texts.clear();
  const double expected = span / d;
  if (expected < static_cast<double>(kMaxMode2Points)) out.items.reserve(static_cast<size_t>(std::max(0.0, expected)) + 2);
  for (int64_t k = 0; k < kMaxMode2Points && (k == 0 || d * static_cast<double>(k - 1) <= span); ++k) {
    const double t = static_cast<double>(k) * d;
    std::optional<double> item;
    if (t < own.start) {
      item = yStart;
    } else {
      own.Advance(t);
      item = own.ValueAt(t);
    }
    if (prevSung) {
      std::optional<double> add;
      if (t < prev.start) {
        add = prev.first;
      } else {
        prev.Advance(t);
        add = prev.ValueAt(t);
      }
      if (add) item = item.value_or(0) + *add;
    }
    if (nextSung && t >= next.start) {
      std::optional<double> add;
      if (next.widths.empty()) {
        if (t > next.start) add = yNext;
      } else {
        next.Advance(t);
        // After its last segment (or with every segment skipped) the next
        // note's own pitch remains.
        add = next.ValueAt(t);
        if (!add) add = yNext;
      }
      if (add) item = item.value_or(0) + *add;
    }
    if (item) {
      out.items.push_back({PitchCurve::Item::kNumber, *item, 0});
    } else {
      out.items.push_back({});
    }
  }
  out.tagged = true;
  out.tempo = tempo;
  return true;
}

void CalcPortamentoPitches(float tempo, float tempoPrev, float tempoPrev2, int32_t i,
                           NoteSequence& song) {
  // The previous note's own limited timing does not enter the curve, so the
  // tempo before it is not needed.
  (void)tempoPrev2;
  PitchCurve curve;
  if (PortamentoCurve(tempo, tempoPrev, i, song, curve))
    SetNoteOption(song.Datas[static_cast<size_t>(i)], "pitches", curve.Text());
}

}  // namespace nesk
