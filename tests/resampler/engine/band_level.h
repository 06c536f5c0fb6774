#pragma once
// Levels of a stretch of a note in five bands (0-0.5, 0.5-1, 1-2, 2-4 and
// 4-8 kHz): the mean power of 1024-sample Hann-windowed spectra, one every
// 256 samples (a stretch shorter than 1024 samples is one spectrum), in dB.
// The power is per sample, so stretches of any length compare.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "resampler/fft.h"

namespace band_test {

inline constexpr int kBands = 5;
inline constexpr double kBandEdges[kBands + 1] = {0, 500, 1000, 2000, 4000, 8000};
using Bands = std::array<double, kBands>;

inline Bands band_levels(const std::vector<int16_t>& x, size_t from, size_t to) {
  constexpr int32_t kSize = 1024;
  constexpr size_t kStep = 256;
  Bands level{};
  to = std::min(to, x.size());
  if (from >= to) return level;
  static const resampler::FftObject fft = [] {
    resampler::FftObject f;
    resampler::fft_init(f, kSize);
    return f;
  }();
  const size_t span = std::min<size_t>(kSize, to - from);
  std::vector<double> window(span);
  double window_power = 0;
  for (size_t i = 0; i < span; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / span);
    window_power += window[i] * window[i];
  }
  std::array<double, kBands> power{};
  int spectra = 0;
  std::vector<double> re(kSize), im(kSize);
  for (size_t start = from; start + span <= to; start += kStep) {
    std::fill(re.begin(), re.end(), 0.0);
    std::fill(im.begin(), im.end(), 0.0);
    for (size_t i = 0; i < span; ++i) re[i] = x[start + i] * window[i];
    resampler::fft_transform(fft, false, re.data(), im.data());
    for (int32_t k = 0; k <= kSize / 2; ++k) {
      const double hz = 44100.0 * k / kSize;
      for (int b = 0; b < kBands; ++b)
        if (hz >= kBandEdges[b] && hz < kBandEdges[b + 1]) power[b] += re[k] * re[k] + im[k] * im[k];
    }
    ++spectra;
  }
  for (int b = 0; b < kBands; ++b)
    level[b] = 10.0 * std::log10(std::max(power[b] / (spectra * window_power * span), 1e-12));
  return level;
}

}  // namespace band_test
