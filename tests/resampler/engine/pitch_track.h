#pragma once
// A pitch tracker for the tests, independent of the engine's own analysis:
// per frame the normalised cross-correlation r(lag) between the frame and the
// signal `lag` samples later (computed through a small FFT of its own), and
// the lag of the best peak, where a longer lag must beat a shorter one by
// 0.04 per octave (so that a steady voice is not read an octave low).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace pitch_test {

// In-place radix-2 transform of re + i im (size a power of two), with the
// twiddles of its size precomputed (cos, sin of 2 pi k / n for k < n / 2).
class Fft {
 public:
  explicit Fft(size_t n) : n_(n), cos_(n / 2), sin_(n / 2) {
    for (size_t k = 0; k < n / 2; ++k) {
      cos_[k] = std::cos(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
      sin_[k] = std::sin(2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
    }
  }
  void run(double* re, double* im, bool inverse) const {
    for (size_t i = 1, j = 0; i < n_; ++i) {
      size_t bit = n_ >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(re[i], re[j]), std::swap(im[i], im[j]);
    }
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t len = 2; len <= n_; len <<= 1) {
      const size_t stride = n_ / len;
      for (size_t i = 0; i < n_; i += len)
        for (size_t k = 0; k < len / 2; ++k) {
          const double wr = cos_[k * stride], wi = sign * sin_[k * stride];
          double* ar = re + i + k;
          double* ai = im + i + k;
          const double vr = ar[len / 2] * wr - ai[len / 2] * wi;
          const double vi = ar[len / 2] * wi + ai[len / 2] * wr;
          ar[len / 2] = *ar - vr;
          ai[len / 2] = *ai - vi;
          *ar += vr;
          *ai += vi;
        }
    }
  }

 private:
  size_t n_;
  std::vector<double> cos_, sin_;
};

struct Frame {
  size_t start = 0;
  double rms = 0.0;
  double f0 = 0.0;        // 0: no clear period
  double strength = 0.0;  // r at the chosen lag
  std::vector<double> r;  // r(lag) for lags 0 .. max lag
};

struct Tracker {
  int32_t rate = 44100;
  double low = 50.0, high = 1200.0;  // search range, Hz
  size_t window = 1024, hop = 441;
  double octave_cost = 0.04;
  double voicing = 0.5;  // least r of a period

  std::vector<Frame> track(const std::vector<int16_t>& x) const {
    const auto max_lag = static_cast<size_t>(std::ceil(rate / low)) + 1;
    const auto min_lag = static_cast<size_t>(std::floor(rate / high));
    size_t size = 1;
    while (size < window + max_lag + 1) size <<= 1;
    const Fft fft(size);
    std::vector<double> re(size), im(size);
    std::vector<double> energy(window + max_lag + 1, 0.0);  // prefix sums of squares
    std::vector<Frame> frames;
    for (size_t s = 0; s + window <= x.size(); s += hop) {
      Frame f;
      f.start = s;
      // The frame as the real part, the frame and what follows it as the
      // imaginary part: one transform gives both spectra.
      std::fill(re.begin(), re.end(), 0.0);
      std::fill(im.begin(), im.end(), 0.0);
      for (size_t i = 0; i < window + max_lag; ++i) {
        const double v = s + i < x.size() ? x[s + i] : 0.0;
        if (i < window) re[i] = v;
        im[i] = v;
        energy[i + 1] = energy[i] + v * v;
      }
      f.rms = std::sqrt(energy[window] / static_cast<double>(window));
      fft.run(re.data(), im.data(), false);
      // A = spectrum of the frame, B = of the longer stretch; conj(A) B.
      for (size_t k = 0; k <= size / 2; ++k) {
        const size_t m = (size - k) & (size - 1);
        const double ar = 0.5 * (re[k] + re[m]), ai = 0.5 * (im[k] - im[m]);
        const double br = 0.5 * (im[k] + im[m]), bi = -0.5 * (re[k] - re[m]);
        const double pr = ar * br + ai * bi, pi = ar * bi - ai * br;
        re[k] = pr, im[k] = pi;
        re[m] = pr, im[m] = -pi;
      }
      fft.run(re.data(), im.data(), true);
      f.r.assign(max_lag + 1, 0.0);
      const double e0 = energy[window];
      for (size_t lag = 0; lag <= max_lag; ++lag) {
        const double e = energy[lag + window] - energy[lag];
        f.r[lag] = (e0 > 0 && e > 0) ? re[lag] / static_cast<double>(size) / std::sqrt(e0 * e) : 0.0;
      }
      size_t best = 0;
      double best_score = -1e9;
      for (size_t lag = std::max<size_t>(min_lag, 2); lag < max_lag; ++lag) {
        if (f.r[lag] < f.r[lag - 1] || f.r[lag] < f.r[lag + 1]) continue;
        const double score = f.r[lag] - octave_cost * std::log2(static_cast<double>(lag));
        if (score > best_score) best_score = score, best = lag;
      }
      if (best > 0 && f.r[best] >= voicing) {
        const double p = f.r[best - 1], q = f.r[best], n = f.r[best + 1];
        const double d = p - 2 * q + n;
        const double shift = d != 0 ? 0.5 * (p - n) / d : 0.0;
        f.f0 = rate / (static_cast<double>(best) + shift);
        f.strength = q;
      }
      frames.push_back(std::move(f));
    }
    return frames;
  }
};

inline double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// The frames of a note's body: loud frames (at least a quarter of the
// loudest frame's level), leaving out the first three (the onset).
inline std::vector<const Frame*> body(const std::vector<Frame>& frames) {
  double loudest = 0;
  for (const Frame& f : frames) loudest = std::max(loudest, f.rms);
  std::vector<const Frame*> out;
  for (size_t i = 3; i < frames.size(); ++i)
    if (frames[i].rms >= 0.25 * loudest) out.push_back(&frames[i]);
  return out;
}

// Whether the correlation of frame i at a lag of `period` samples compares
// the note's body with its body: the frames it reaches (the window and one
// period after it) are all at least a quarter of the loudest frame's level.
// Where the note fades out, long lags compare the frame with the fade, and
// the best r may then lie at a shorter period than the note's.
inline bool spans_body(const std::vector<Frame>& frames, size_t i, double period, size_t hop) {
  double loudest = 0;
  for (const Frame& f : frames) loudest = std::max(loudest, f.rms);
  const size_t last = i + static_cast<size_t>(std::ceil(period / static_cast<double>(hop)));
  for (size_t j = i; j <= last; ++j)
    if (j >= frames.size() || frames[j].rms < 0.25 * loudest) return false;
  return true;
}

// The best r within 3 % of a period of `period` samples.
inline double strength_near(const Frame& f, double period) {
  const auto lo = static_cast<size_t>(std::floor(period * 0.97));
  const auto hi = static_cast<size_t>(std::ceil(period * 1.03));
  double best = -1;
  for (size_t lag = lo; lag <= hi && lag < f.r.size(); ++lag) best = std::max(best, f.r[lag]);
  return best;
}

// A tracker for a note of `f0` Hz whose pitch floor lies below half the
// note, so that a periodicity an octave low can show; its frames are long
// enough to hold such a period.
inline Tracker tracker_for(double f0, int32_t rate = 44100) {
  Tracker t;
  t.rate = rate;
  t.low = f0 / 2.2;
  t.high = f0 * 3.0;
  t.window = std::max<size_t>(1024, static_cast<size_t>(1.2 * rate / t.low));
  return t;
}

// The energy at the odd half-harmonics (k - 1/2) f0 against that at the
// harmonics k f0, below 4 kHz, in dB: one Hann-windowed transform of 32768
// samples from 0.1 s on (1.35 Hz per bin), each component summed over the
// five bins around it. A note that alternates between two shapes from period
// to period shows components half-way between its harmonics.
inline double half_harmonic_level(const std::vector<int16_t>& x, double f0, int32_t rate = 44100) {
  const size_t n = 32768;
  const size_t from = std::min<size_t>(static_cast<size_t>(rate / 10), x.size());
  const size_t length = std::min(n, x.size() - from);
  std::vector<double> re(n, 0.0), im(n, 0.0);
  for (size_t i = 0; i < length; ++i)
    re[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / length));
  Fft(n).run(re.data(), im.data(), false);
  auto power = [&](double f) {
    const long centre = std::lround(f * n / rate);
    double sum = 0;
    for (long k = centre - 2; k <= centre + 2; ++k)
      if (k > 0 && k < static_cast<long>(n / 2)) sum += re[k] * re[k] + im[k] * im[k];
    return sum;
  };
  double harmonics = 0, halves = 0;
  for (int k = 1; k * f0 < 4000.0; ++k) {
    harmonics += power(k * f0);
    halves += power((k - 0.5) * f0);
  }
  return 10.0 * std::log10(halves / harmonics);
}

// The harmonics-to-noise ratio (dB) of a normalised correlation r at the period.
inline double hnr_of(double r) {
  r = std::clamp(r, 1e-6, 1.0 - 1e-6);
  return 10.0 * std::log10(r / (1.0 - r));
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

}  // namespace pitch_test
