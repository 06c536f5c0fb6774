#pragma once
// Levels of short stretches of a note: the RMS of every 128-sample stretch
// (one every 32 samples), in dB. A whispered note comes in pulses, so its
// loudest stretches stand well above its RMS; a sound that does not belong to
// it shows against the body's own loud stretches instead.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace stretch_test {

inline constexpr size_t kStretch = 128, kHop = 32;

// The level (dB) of the stretches starting in [from, to) and lying within x.
inline std::vector<double> stretch_levels(const std::vector<int16_t>& x, size_t from, size_t to) {
  std::vector<double> out;
  for (size_t s = from; s < to && s + kStretch <= x.size(); s += kHop) {
    double sum = 0;
    for (size_t i = s; i < s + kStretch; ++i) sum += static_cast<double>(x[i]) * x[i];
    out.push_back(10.0 * std::log10(std::max(sum / kStretch, 1e-9)));
  }
  return out;
}

inline double percentile(std::vector<double> v, double share) {
  if (v.empty()) return -90.0;
  const auto k = static_cast<size_t>(share * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

inline double loudest(const std::vector<double>& v) {
  return v.empty() ? -90.0 : *std::max_element(v.begin(), v.end());
}

// A note's edges against its body: the body runs from `body_from` (the end
// of the consonant part and 50 ms more) to 50 ms before the note's end.
struct Edges {
  double start = 0;  // loudest stretch of the first 50 ms over the body's 99th percentile (dB)
  double end = 0;    // the same for the last 50 ms
  double body = 0;   // the body's RMS (dB)
};

inline Edges edges_of(const std::vector<int16_t>& x, size_t body_from) {
  constexpr size_t kEdge = 2205;  // 50 ms
  Edges e;
  const size_t n = x.size();
  if (n < kEdge + kStretch || body_from + kStretch > n - kEdge) return e;
  const size_t body_to = n - kEdge;
  const double body99 = percentile(stretch_levels(x, body_from, body_to - kStretch + 1), 0.99);
  e.start = loudest(stretch_levels(x, 0, kEdge - kStretch + 1)) - body99;
  e.end = loudest(stretch_levels(x, n - kEdge, n)) - body99;
  double sum = 0;
  for (size_t i = body_from; i < body_to; ++i) sum += static_cast<double>(x[i]) * x[i];
  e.body = 10.0 * std::log10(std::max(sum / static_cast<double>(body_to - body_from), 1e-9));
  return e;
}

}  // namespace stretch_test
