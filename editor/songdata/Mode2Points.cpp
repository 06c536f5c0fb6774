#include "songdata/Mode2Points.h"

#include <cmath>
#include <vector>

#include "platform/numfmt.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"

namespace nesk {

namespace {

// A number of the curve as a float; one that does not fit reads 0.
float Num(const std::string& text) {
  const float v = static_cast<float>(Val(text));
  return std::isfinite(v) ? v : 0.f;
}

// A point position in whole ms, kept in 16 bits.
int16_t Point(float ms) { return ClampTo<int16_t>(RoundHalfEven(ms)); }

}  // namespace

void NormalizePBW(int32_t& leng, std::string& data, float tempo) {
  std::vector<std::string> pbs = SplitText(GetNoteOption(data, "PBS"), ";");
  if (pbs.size() == 1 && pbs[0].empty()) return;
  std::vector<std::string> pbw = SplitText(GetNoteOption(data, "PBW"), " ");
  std::vector<std::string> pby = SplitText(GetNoteOption(data, "PBY"), " ");
  const size_t n = pbw.size() - 1;
  pby.resize(n + 1);

  float c = Num(pbs[0]);
  std::vector<int16_t> pos(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    c += Num(pbw[i]);
    pos[i] = Point(c);
  }
  const float d = c;
  if (leng <= 0 || !(tempo > 0) || !std::isfinite(d)) return;
  const float e = LengthToMsF(leng, tempo);
  if (d <= e) return;

  const float g = e / d;  // 0 < g < 1: d > e > 0
  const int64_t start = Floor(static_cast<double>(Num(pbs[0])) * g);
  pbs[0] = DoubleText(static_cast<double>(start));
  for (int16_t& p : pos) p = Point(g * p);

  std::vector<std::string> h(n + 1);
  pbw[0] = DoubleText(static_cast<double>(pos[0]) - static_cast<double>(start));
  h[0] = DoubleText(Val(pby[0]));
  size_t k = 0;
  for (size_t j = 1; j <= n; ++j) {
    if (pos[j - 1] < pos[j]) {
      ++k;
      pbw[k] = DoubleText(static_cast<double>(pos[j]) - pos[j - 1]);
      h[k] = DoubleText(Val(pby[j]));
    } else {
      // The two points fell on the same millisecond: one point with the
      // mean of their heights.
      h[k] = DoubleText((Val(pby[j - 1]) + Val(pby[j])) / 2);
    }
  }
  pbw.resize(k + 1);
  h.resize(k + 1);
  SetNoteOption(data, "PBS", JoinText(pbs, ";"));
  SetNoteOption(data, "PBW", JoinText(pbw, " "));
  SetNoteOption(data, "PBY", JoinText(h, " "));
}

}  // namespace nesk
