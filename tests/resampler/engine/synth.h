#pragma once
// Synthetic test signals: sines, voice-like pulse trains through formant
// resonators, vibrato, noise.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace resampler_test {

// A vowel formant: a two-pole resonator at `f` Hz with bandwidth `bw` Hz,
// mixed in at `gain`.
struct Formant { double f, bw, gain; };

// The source `x` through the formant resonators side by side, scaled so its
// largest sample is `peak`.
template <size_t N>
std::vector<int16_t> through_formants(int32_t rate, const std::vector<double>& x,
                                      const Formant (&formants)[N], double peak) {
  const auto frames = static_cast<int32_t>(x.size());
  std::vector<double> y(frames, 0.0);
  for (const Formant& fm : formants) {
    const double r = std::exp(-std::numbers::pi * fm.bw / rate);
    const double a1 = 2 * r * std::cos(2 * std::numbers::pi * fm.f / rate), a2 = -r * r;
    double y1 = 0, y2 = 0;
    for (int32_t i = 0; i < frames; ++i) {
      const double v = (1 - r) * x[i] + a1 * y1 + a2 * y2;
      y2 = y1;
      y1 = v;
      y[i] += fm.gain * v;
    }
  }
  double top = 1e-9;
  for (double v : y) top = std::max(top, std::fabs(v));
  std::vector<int16_t> out(frames);
  for (int32_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(std::lround(y[i] / top * peak));
  return out;
}

// `freq` gives the instantaneous frequency (Hz) at time t (s).
template <typename Freq>
std::vector<int16_t> sine(int32_t rate, int32_t frames, Freq freq, double amplitude = 12000.0) {
  std::vector<int16_t> out(frames);
  double phase = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * phase)));
    phase += freq(static_cast<double>(i) / rate) / rate;
    phase -= std::floor(phase);
  }
  return out;
}

// A glottal-like source (harmonics falling 6 dB per octave, up to 0.45 of the
// rate) through three vowel formant resonators, scaled to the given peak.
template <typename Freq>
std::vector<int16_t> voice(int32_t rate, int32_t frames, Freq freq, double peak = 12000.0) {
  const Formant formants[] = {{700, 90, 1.0}, {1200, 110, 0.6}, {2600, 160, 0.3}};
  std::vector<double> x(frames);
  double phase = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    const double f0 = freq(static_cast<double>(i) / rate);
    const int harmonics = static_cast<int>(0.45 * rate / f0);
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h) v += std::cos(2 * std::numbers::pi * h * phase) / h;
    x[i] = v;
    phase += f0 / rate;
    phase -= std::floor(phase);
  }
  return through_formants(rate, x, formants, peak);
}

// A recorded-style voice: glottal cycles around `f0` whose period drifts by
// `drift` (a share, e.g. 0.03) at 0.7 Hz and jitters by `jitter` from cycle to
// cycle, whose amplitude varies by `shimmer` from cycle to cycle, through
// formant resonators (500, 1500, 2500 Hz), with a little breath noise.
// `cycles`, when given, receives the start of every glottal cycle (samples).
inline std::vector<int16_t> recorded_voice(int32_t rate, int32_t frames, double f0, double drift,
                                           double jitter, double shimmer, double peak = 12000.0,
                                           uint32_t seed = 2024, std::vector<double>* cycles = nullptr) {
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1;
  };
  std::vector<double> x(frames, 0.0);
  double start = 0.0;
  while (start < frames) {
    if (cycles) cycles->push_back(start);
    const double t = start / rate;
    const double period = rate / f0 * (1 + drift * std::sin(2 * std::numbers::pi * 0.7 * t)) *
                          (1 + jitter * uniform());
    const double amplitude = 1 + shimmer * uniform();
    const int harmonics = static_cast<int>(0.45 * period);
    for (auto i = static_cast<int32_t>(std::ceil(start)); i < std::min<double>(start + period, frames); ++i) {
      const double phase = (i - start) / period;
      double v = 0.0;
      for (int h = 1; h <= harmonics; ++h) v += std::cos(2 * std::numbers::pi * h * phase) / h;
      x[i] = amplitude * v;
    }
    start += period;
  }
  for (double& v : x) v += 0.02 * uniform();
  const Formant formants[] = {{500, 80, 1.0}, {1500, 120, 0.5}, {2500, 160, 0.3}};
  return through_formants(rate, x, formants, peak);
}

inline std::vector<int16_t> noise(int32_t frames, double amplitude = 8000.0, uint32_t seed = 12345) {
  std::vector<int16_t> out(frames);
  for (int32_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    out[i] = static_cast<int16_t>((static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1) * amplitude);
  }
  return out;
}

inline auto constant(double f) {
  return [f](double) { return f; };
}

inline auto vibrato(double f, double depth_cents, double rate_hz) {
  return [=](double t) {
    return f * std::pow(2.0, depth_cents / 1200 * std::sin(2 * std::numbers::pi * rate_hz * t));
  };
}

inline double cents(double measured, double expected) {
  return 1200.0 * std::log2(measured / expected);
}

}  // namespace resampler_test
