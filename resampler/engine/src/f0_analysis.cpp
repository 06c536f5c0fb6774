#include "resampler/f0_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "resampler/spline.h"
#include "resampler/text_number.h"
#include "resampler/wave_io.h"

namespace resampler {
namespace {

int32_t next_power_of_two(int32_t v) {
  int32_t p = 4;
  while (p < v) p <<= 1;
  return p;
}

// Weight of a frame in the average: amplitude^2 / 32768 times six closeness
// factors against the frames before it.
double average_weight(const std::vector<double>& freq, int32_t i, double f, double amplitude) {
  double w = amplitude * amplitude / 32768.0;
  for (int32_t j = 0; j < 6; ++j) {
    if (j < i) {
      const double g = freq[i - 1 - j];
      w *= f / ((g - f) * (g - f) + f);
    } else {
      w *= 1.0 / (f + 1.0);
    }
  }
  return w;
}

bool joins_average(double f) { return f > kVoicedLowHz && f < kVoicedHighHz; }

// Grid step of the peak over [lo, hi): 0 (unvoiced) for a peak at lo or none.
int32_t search_range(std::vector<double>& mags, const double* frame, int32_t w,
                     const PitchGrid& grid, int32_t lo, int32_t hi, int32_t rate,
                     BandDftCache& cache, bool* at_low_edge) {
  const double top = band_dft(mags.data(), frame, w, grid, lo, hi, rate, &cache);
  const int32_t p = find_spectral_peak(mags, lo, hi, kPeakThreshold * top);
  if (at_low_edge) *at_low_edge = p == lo;
  return p == lo ? 0 : p;
}

class Analysis {
 public:
  Analysis(const F0Input& in, progress_callback_t callback)
      : in_(in), grid_(*in.grid), callback_(callback) {
    w_ = analysis_frame_length(grid_);
    n_ = in.frame_count > 0 ? in.frame_count / kFrameSize : 0;
    usable_ = in.rate > 0 && w_ >= 8;
    lags_ = usable_ ? autocorr_lag_count(w_ / 2, in.rate) : 0;
    frame_.assign(static_cast<size_t>(std::max(w_, w_ / 2 + lags_)), 0.0);
    mags_.assign(kGridSteps, 0.0);
    freq_.assign(static_cast<size_t>(n_) + 1, grid_.freq[0]);
    amp_.assign(static_cast<size_t>(n_) + 1, 0.0);
    step_.assign(static_cast<size_t>(n_) + 2, 0);
    cache_.grid = &grid_;
    cache_.rate = in.rate;
  }

  std::optional<F0Result> run() {
    if (callback_) callback_(PROGRESS_START, 3 * n_);
    if (!pass1() || !pass2() || !pass3()) return std::nullopt;
    F0Result result;
    result.freq = std::move(freq_);
    result.amp = std::move(amp_);
    result.average = average_;
    return result;
  }

 private:
  void fill(int32_t i, int64_t lead, int32_t count) {
    samples_to_double(frame_.data(), in_.samples, static_cast<int64_t>(i) * kFrameSize - lead, count,
                      in_.channels);
  }
  void fill(int32_t i, int64_t lead) { fill(i, lead, w_); }

  // Progress line and callback every tenth frame; false when cancelled.
  template <typename Line>
  bool progress(int32_t i, int32_t value, Line line) {
    if (i % 10 != 0) return true;
    if (in_.log) {
      line();
      std::fflush(in_.log);
    }
    return !(callback_ && callback_(PROGRESS_STEP, value) != 0);
  }

  void add_to_average(int32_t i) {
    const double f = freq_[i];
    if (!joins_average(f)) return;
    const double w = average_weight(freq_, i, f, amp_[i]);
    sum_ += w * f;
    total_ += w;
  }

  int32_t estimate_fft_route(double* amplitude) {
    // The route's bins 2 .. 44 are those of a 2048-point transform (21.5 Hz
    // apart at 44.1 kHz, up to about 950 Hz). A frame of another length (a
    // reference other than 440 Hz) is cut to its middle 2048 samples or
    // padded with zeros around it, so the bins keep their meaning.
    const int32_t size = kFftRouteSize;
    if (fft_size_ != size) {
      fft_size_ = size;
      fft_cos_.resize(size);
      fft_sin_.resize(size);
      for (int32_t k = 0; k < size; ++k) {
        fft_cos_[k] = std::cos(kAnalysisTwoPi * k / size);
        fft_sin_[k] = std::sin(kAnalysisTwoPi * k / size);
      }
      fft_re_.resize(size);
      fft_im_.resize(size);
      fft_mag_.resize(size / 2);
    }
    std::fill(fft_re_.begin(), fft_re_.end(), 0.0);
    if (w_ >= size) {
      const int32_t skip = (w_ - size) / 2;
      std::copy(frame_.begin() + skip, frame_.begin() + skip + size, fft_re_.begin());
    } else {
      std::copy(frame_.begin(), frame_.begin() + w_, fft_re_.begin() + (size - w_) / 2);
    }
    std::fill(fft_im_.begin(), fft_im_.end(), 0.0);
    fft_radix2(fft_re_.data(), fft_im_.data(), size, fft_cos_.data(), fft_sin_.data());
    double sum = 0.0, top = 0.0;
    for (int32_t k = 0; k < size / 2; ++k) {
      const double m = std::sqrt(fft_re_[k] * fft_re_[k] + fft_im_[k] * fft_im_[k]);
      fft_mag_[k] = m;
      sum += 2.0 * m / size;
      top = std::max(top, m);
    }
    *amplitude = sum;
    const int32_t b = find_spectral_peak(fft_mag_, kFftRouteLowBin, kFftRouteHighBin + 1,
                                         kPeakThreshold * top);
    if (b < kFftRouteLowBin + 1) return 0;
    return nearest_grid_step(grid_, static_cast<double>(b) * in_.rate / size);
  }

  bool pass1() {
    for (int32_t i = 0; i <= n_; ++i) {
      int32_t step = 0;
      double amplitude = 0.0;
      if (usable_) {
        if (in_.fft_route) {
          fill(i, (w_ - kFrameSize) / 2);
          step = estimate_fft_route(&amplitude);
        } else {
          // The frame and the stretch after it that the longest lags reach.
          fill(i, (w_ - kFrameSize) / 2, static_cast<int32_t>(frame_.size()));
          const double f =
              estimate_f0_autocorr(frame_.data(), w_ / 2, lags_, in_.rate, &amplitude, ac_);
          if (f > 0.0) {
            const int32_t s0 = nearest_grid_step(grid_, f);
            const int32_t lo = s0 < 9 ? 1 : s0 - kPass1Range;
            const int32_t hi = s0 > 893 ? kGridSteps : s0 + kPass1Range;
            step = search_range(mags_, frame_.data(), w_, grid_, lo, hi, in_.rate, cache_, nullptr);
          }
        }
      }
      step_[i] = step;
      freq_[i] = grid_.freq[step];
      amp_[i] = amplitude;
      add_to_average(i);
      if (!progress(i, i, [&] { std::fprintf(in_.log, "(1)%d/%d \r", i, n_); })) return false;
    }
    const double a1 = total_ != 0.0 ? sum_ / total_ : 0.0;
    if (total_ != 0.0) {
      const int32_t sa = nearest_grid_step(grid_, a1);
      lo2_ = sa <= kPass2Range ? 1 : sa - kPass2Range;
      hi2_ = sa > 851 ? kGridSteps : sa + kPass2Range;
    } else {
      lo2_ = 1;
      hi2_ = kPass2Range;
    }
    if (in_.log) std::fprintf(in_.log, "avg=%s\n", format_fixed(a1, 6).c_str());
    sum_ = total_ = 0.0;
    return true;
  }

  void set_step(int32_t i, int32_t step) {
    step_[i] = step;
    freq_[i] = grid_.freq[step];
  }

  bool pass2() {
    auto inside = [](int32_t s, int32_t lo, int32_t hi) { return lo <= s && s <= hi; };
    for (int32_t i = 0; i <= n_; ++i) {
      const int32_t s = step_[i];
      const int32_t next = step_[i + 1];  // the frame after the last stays 0
      if (inside(s, lo2_, hi2_)) {
        // the frame stays
      } else if ((i == 0 && next == 0) ||
                 (i > 0 && !inside(step_[i - 1], lo2_, hi2_) && !inside(next, lo2_, hi2_))) {
        step_[i] = 0;
        freq_[i] = kLowestNoteHz;
      } else if (usable_ && inside(next, lo2_, hi2_)) {
        // Walk backwards, each frame searched around the pitch of the one after it.
        int32_t test_lo = lo2_, test_hi = hi2_, centre = next;
        for (int32_t j = i; j >= 0; --j) {
          if (inside(step_[j], test_lo, test_hi)) break;
          const int32_t lo = centre <= kRepairRange ? 1 : centre - kRepairRange;
          const int32_t hi = centre > 871 ? kGridSteps : centre + kRepairRange;
          fill(j, (w_ - kFrameSize) / 2);
          bool at_edge = false;
          const int32_t p = search_range(mags_, frame_.data(), w_, grid_, lo, hi, in_.rate, cache_,
                                         &at_edge);
          set_step(j, p);
          if (at_edge) break;
          test_lo = lo;
          test_hi = hi;
          centre = step_[j];
        }
      } else if (usable_) {
        fill(i, (w_ - kFrameSize) / 2);
        set_step(i, search_range(mags_, frame_.data(), w_, grid_, lo2_, hi2_, in_.rate, cache_,
                                 nullptr));
      } else {
        set_step(i, 0);
      }
      add_to_average(i);
      if (!progress(i, n_ + i, [&] { std::fprintf(in_.log, "(2)%d/%d \r", i, n_); })) return false;
    }
    average_ = (total_ == 0.0 || sum_ == 0.0) ? kLowestNoteHz : sum_ / total_;
    return true;
  }

  // Score of candidate period t: similarity of the two 1024-value segments
  // centred half a period either side of the frame's middle.
  double score(double t) {
    const double s = (w_ - t) / 2.0 - kCompareLength / 2;
    const double e = (w_ + t) / 2.0 - kCompareLength / 2;
    const double fs = std::floor(s), fe = std::floor(e);
    const double ts = s - fs, te = e - fe;
    const auto ms = static_cast<int64_t>(fs), me = static_cast<int64_t>(fe);
    const double *y = frame_.data(), *b = sb_.data(), *c = sc_.data(), *d = sd_.data();
    double* a = seg_a_.data();
    double* v = seg_b_.data();
    for (int32_t m = 0; m < kCompareLength; ++m) {
      a[m] = ((d[ms + m] * ts + c[ms + m]) * ts + b[ms + m]) * ts + y[ms + m];
      v[m] = ((d[me + m] * te + c[me + m]) * te + b[me + m]) * te + y[me + m];
    }
    // Four running sums of each kind over m modulo 4, added pairwise.
    double p0 = 0, p1 = 0, p2 = 0, p3 = 0, q0 = 0, q1 = 0, q2 = 0, q3 = 0;
    for (int32_t m = 0; m < kCompareLength; m += 4) {
      p0 += a[m] * v[m];
      p1 += a[m + 1] * v[m + 1];
      p2 += a[m + 2] * v[m + 2];
      p3 += a[m + 3] * v[m + 3];
      q0 += std::fabs(a[m] - v[m]);
      q1 += std::fabs(a[m + 1] - v[m + 1]);
      q2 += std::fabs(a[m + 2] - v[m + 2]);
      q3 += std::fabs(a[m + 3] - v[m + 3]);
    }
    const double p = (p0 + p1) + (p2 + p3);
    const double q = (q0 + q1) + (q2 + q3);
    return (p / kCompareLength) / (q + 0.01);
  }

  bool pass3() {
    sb_.assign(w_, 0.0);
    sc_.assign(w_, 0.0);
    sd_.assign(w_, 0.0);
    int32_t latest = 0;
    std::vector<double> scores(kRefineCandidates);
    std::vector<char> known(kRefineCandidates);
    for (int32_t i = 0; i <= n_; ++i) {
      const double f = freq_[i];
      if (usable_ && f > kVoicedLowHz) {
        const double period = in_.rate / f;
        const double low = period * kRefineLow;
        const double span = (period * kRefineHigh - low) / 256.0;
        auto candidate = [&](int32_t k) { return low + k * span; };
        // Both compared segments must lie inside the frame for every candidate;
        // frames whose periods are too long for the frame are left as they are.
        const double longest = candidate(kRefineCandidates - 1);
        const bool fits = std::floor((w_ - longest) / 2.0 - kCompareLength / 2) >= 0 &&
                          std::floor((w_ + longest) / 2.0 - kCompareLength / 2) + kCompareLength <= w_ &&
                          candidate(0) > 0.0;
        if (fits) {
          fill(i, w_ / 2);
          spline_fit(frame_.data(), w_, sb_.data(), sc_.data(), sd_.data(), 1);
          std::fill(known.begin(), known.end(), 0);
          auto at = [&](int32_t k) {
            if (!known[k]) {
              scores[k] = score(candidate(k));
              known[k] = 1;
            }
            return scores[k];
          };
          int32_t peak = -1;
          double best = -32768.0;
          for (int32_t k = kRefineCentre; k < kRefineCandidates; ++k) {
            const double v = at(k);
            if (v < best) {
              peak = k - 1;
              break;
            }
            best = v;
          }
          if (!(at(kRefineCentre) < best)) {
            for (int32_t k = kRefineCentre - 1; k >= 0; --k) {
              const double v = at(k);
              if (v < best) {
                peak = k + 1;
                break;
              }
              best = v;
            }
          }
          if (peak >= 0) {
            latest = peak;
            freq_[i] = in_.rate / candidate(peak);
          }
        }
      }
      if (!progress(i, 2 * n_ + i, [&] {
            std::fprintf(in_.log, "(3)%d\t%d\ttone=%sHz\r", i, latest,
                         format_fixed(freq_[i], 3).c_str());
          }))
        return false;
    }
    return true;
  }

  const F0Input& in_;
  const PitchGrid& grid_;
  progress_callback_t callback_;
  int32_t w_ = 0, n_ = 0, lags_ = 0;
  bool usable_ = false;
  std::vector<double> frame_, mags_, freq_, amp_;
  std::vector<int32_t> step_;
  double sum_ = 0.0, total_ = 0.0, average_ = kLowestNoteHz;
  int32_t lo2_ = 1, hi2_ = kPass2Range;
  AutocorrWorkspace ac_;
  BandDftCache cache_;
  std::vector<double> sb_, sc_, sd_;
  std::vector<double> seg_a_ = std::vector<double>(kCompareLength),
                      seg_b_ = std::vector<double>(kCompareLength);
  int32_t fft_size_ = 0;
  std::vector<double> fft_cos_, fft_sin_, fft_re_, fft_im_, fft_mag_;
};

}  // namespace

int32_t analysis_frame_length(const PitchGrid& grid) {
  return std::min(grid.window[0], kLargestWindow);
}

std::optional<F0Result> analyse_f0(const F0Input& input, progress_callback_t callback) {
  if (input.grid == nullptr) return std::nullopt;
  Analysis analysis(input, callback);
  return analysis.run();
}

void hann_autocorr(double* out, const double* x, int32_t n, int32_t lags, const double* cos_table) {
  const double scale = 1.0 / (static_cast<double>(n) * n);
  for (int32_t tau = 0; tau < lags; ++tau) {
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k) sum += cos_table[k] * x[k] * x[k + tau];
    out[tau] = sum * scale;
  }
}

namespace {

// r(tau) = 1/n^2 sum_{k<n} w_k x_k x_{k+tau}, tapered, for tau < lags, into
// corr.r. The sum is a correlation of u = w x with x that never wraps in a
// transform of at least n + lags points, so one complex transform of u + i x
// and one inverse give every lag at once.
void tapered_autocorr(const double* frame, int32_t n, int32_t lags, const std::vector<double>& window,
                      AutocorrWorkspace::Correlation& corr) {
  const int32_t size = next_power_of_two(n + lags);
  if (corr.fft.n != size) {
    fft_init(corr.fft, size);
    corr.re.resize(size);
    corr.im.resize(size);
  }
  corr.r.resize(lags);
  std::fill(corr.re.begin(), corr.re.end(), 0.0);
  std::fill(corr.im.begin(), corr.im.end(), 0.0);
  for (int32_t k = 0; k < n; ++k) corr.re[k] = window[k] * frame[k];
  for (int32_t k = 0; k < n + lags; ++k) corr.im[k] = frame[k];
  fft_transform(corr.fft, false, corr.re.data(), corr.im.data());
  // Z = U + iX with U, X the transforms of the two real signals:
  // U_k = (Z_k + conj Z_-k) / 2, X_k = (Z_k - conj Z_-k) / 2i; the product
  // conj(U_k) X_k for k and -k is formed together.
  for (int32_t k = 0; k <= size / 2; ++k) {
    const int32_t m = (size - k) & (size - 1);
    const double zr = corr.re[k], zi = corr.im[k], wr = corr.re[m], wi = corr.im[m];
    const double ur = (zr + wr) / 2, ui = (zi - wi) / 2;  // U_k
    const double xr = (zi + wi) / 2, xi = (wr - zr) / 2;  // X_k
    const double pr = ur * xr + ui * xi, pi = ur * xi - ui * xr;  // conj(U_k) X_k
    // U_-k = conj U_k, X_-k = conj X_k, so the product at -k is the conjugate.
    corr.re[k] = pr;
    corr.im[k] = pi;
    corr.re[m] = pr;
    corr.im[m] = -pi;
  }
  fft_transform(corr.fft, true, corr.re.data(), corr.im.data());
  // The full-overlap correlation does not fall with the lag, so every
  // multiple of a steady period would stand equally high and the candidates'
  // order (and with it the choice) would be left to rounding; a strictly
  // periodic voice would come out at a third or a quarter of its pitch. A
  // gentle taper of 1 - 0.1 tau / 2n keeps the shortest period ahead of its
  // multiples, as the natural decorrelation of a sung voice does.
  const double scale = 1.0 / (static_cast<double>(n) * n);
  for (int32_t tau = 0; tau < lags; ++tau)
    corr.r[tau] = corr.re[tau] * scale * (1.0 - kLagTaper * static_cast<double>(tau) / (2.0 * n));
}

// The candidates of a correlation and the chosen one's frequency (0 for none).
struct Choice {
  int32_t freqs[kAutocorrMaxPeaks];
  double heights[kAutocorrMaxPeaks];
  int32_t length = 0;
  double f0 = 0.0;
};

Choice choose_from(const std::vector<double>& r, int32_t lags, int32_t rate) {
  Choice c;
  c.length = find_autocorr_peaks(c.freqs, c.heights, kAutocorrMaxPeaks, r.data(), lags, rate);
  const int32_t chosen = choose_f0_peak(c.freqs, c.heights, c.length);
  // A chosen period that repeats the frame at less than 0.4 of its power is
  // chance agreement in noise, not a pitch.
  if (chosen > 0 && !(c.heights[chosen] < kVoicingFloor * c.heights[0]))
    c.f0 = static_cast<double>(c.freqs[chosen]);
  return c;
}

// Whether a period of rate / f fits about a whole number of times into the
// period of rate / leading.
bool divides_period(double f, double leading) {
  const double k = f / leading;
  return k > 0.5 && std::fabs(k / std::round(k) - 1.0) < kPeriodMultipleTolerance;
}

}  // namespace

int32_t autocorr_lag_count(int32_t n, int32_t rate) {
  const auto reach = static_cast<int32_t>(std::ceil(kAutocorrReach * rate / kVoicedLowHz));
  return std::max(n, reach);
}

double estimate_f0_autocorr(const double* frame, int32_t n, int32_t lags, int32_t rate,
                            double* amplitude, AutocorrWorkspace& ws) {
  *amplitude = 0.0;
  if (n < 2 || rate <= 0) return 0.0;
  if (ws.n != n) {
    ws.n = n;
    ws.window.resize(n);
    for (int32_t k = 0; k < n; ++k) ws.window[k] = (1.0 + std::cos(kAnalysisTwoPi * k / n)) / 2.0;
  }
  tapered_autocorr(frame, n, n, ws.window, ws.near);
  *amplitude = ws.near.r[0];
  const Choice near = choose_from(ws.near.r, n, rate);
  // A period is judged by the candidates at twice and three times it, which
  // the first n lags hold only above about 3 rate / n (129 Hz at 44.1 kHz with
  // n = 1024). When the tallest candidate is a longer period and the choice
  // does not explain it as a multiple of its own period, the choice is made
  // again over lags reaching the multiples of the longest voiced period, and
  // the tallest candidate is taken when that choice confirms it.
  if (lags > n && near.length >= 2) {
    const double leading = near.freqs[1];
    if (!(3.0 * rate / leading < n) && !divides_period(near.f0, leading)) {
      tapered_autocorr(frame, n, lags, ws.window, ws.far);
      if (choose_from(ws.far.r, lags, rate).f0 == leading) return leading;
    }
  }
  return near.f0;
}

int32_t find_autocorr_peaks(int32_t* freqs, double* heights, int32_t capacity, const double* r,
                            int32_t n, int32_t rate) {
  if (capacity < 1 || n < 1) return 0;
  freqs[0] = rate;
  heights[0] = r[0];
  int32_t length = 1;
  int32_t runs = 0;
  const double threshold = kPeakThreshold * r[0];
  const int32_t min_lag = std::max(rate / kMinLagDivisor, 1);
  bool open = false;
  double best = 0.0;
  int32_t best_lag = 0;
  for (int32_t lag = min_lag; lag < n; ++lag) {
    if (r[lag] > threshold) {
      if (!open || r[lag] > best) {
        best = r[lag];
        best_lag = lag;
      }
      open = true;
      continue;
    }
    if (!open) continue;
    open = false;
    if (runs >= capacity - 1) continue;  // only the first runs in order of lag are kept
    ++runs;
    int32_t at = 1;
    while (at < length && heights[at] >= best) ++at;
    for (int32_t k = length; k > at; --k) {
      freqs[k] = freqs[k - 1];
      heights[k] = heights[k - 1];
    }
    freqs[at] = rate / best_lag;
    heights[at] = best;
    ++length;
  }
  return length;
}

int32_t choose_f0_peak(const int32_t* freqs, const double* heights, int32_t length) {
  if (length <= 1) return 0;
  if (length == 2) return 1;
  auto distance = [](double ratio) {
    const double l = std::log(ratio);
    return l * l * 10000.0;
  };
  const double f1 = freqs[1], f2 = freqs[2];
  if (f1 <= 0.0 || f2 <= 0.0) return 0;
  const int32_t x = f1 > f2 ? 1 : 2;
  const double hi = std::max(f1, f2), lo = std::min(f1, f2);
  const double d = distance(hi / (2.0 * lo));
  if (length == 3) {
    if (d <= kOctaveMatchLimit) return x;
    return heights[1] > heights[2] ? 1 : 2;
  }
  int32_t chosen = 0;
  double chosen_score = 0.0;
  if (d <= kOctaveMatchLimit) {
    chosen = x;
    chosen_score = heights[x] / (d + 0.01);
  } else {
    const int32_t last = std::min(length - 1, 4);
    for (int32_t i = 1; i <= last; ++i) {
      double h = 99999.0, g = 0.0, e3 = 99999.0, e = 0.0;
      for (int32_t j = 1; j <= last; ++j) {
        if (j == i || freqs[j] <= 0) continue;
        const double dh = distance(freqs[i] / (2.0 * freqs[j]));
        if (dh < h) h = dh, g = heights[j];
        const double de = distance(freqs[i] / (3.0 * freqs[j]));
        if (de < e3) e3 = de, e = heights[j];
      }
      const double score = (e + g) / (e3 + h + 0.01);
      if (chosen == 0 || score > chosen_score) {
        chosen = i;
        chosen_score = score;
      }
    }
  }
  return chosen_score > kPeakChoiceLimit ? chosen : 0;
}

namespace {

// Kernels of band_dft for every analysis of the process, by step frequency,
// window length and rate.
struct KernelStore {
  static constexpr size_t kBound = 4 * kGridSteps;
  std::mutex mutex;
  std::map<std::tuple<double, int32_t, int32_t>, std::shared_ptr<const BandKernel>> kernels;
};

// sum x[j] k[j] over jlo <= j < jhi, in four running sums over j modulo 4
// from jlo (the tail going to the first), added pairwise at the end.
double dot4(const double* x, const double* k, int32_t jlo, int32_t jhi) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int32_t j = jlo;
  for (; j + 4 <= jhi; j += 4) {
    s0 += x[j] * k[j];
    s1 += x[j + 1] * k[j + 1];
    s2 += x[j + 2] * k[j + 2];
    s3 += x[j + 3] * k[j + 3];
  }
  for (; j < jhi; ++j) s0 += x[j] * k[j];
  return (s0 + s1) + (s2 + s3);
}

std::shared_ptr<BandKernel> build_band_kernel(double freq, int32_t l, int32_t rate) {
  auto kernel = std::make_shared<BandKernel>();
  kernel->l = l;
  std::vector<double>& kr = kernel->re;
  std::vector<double>& ki = kernel->im;
  kr.resize(2 * static_cast<size_t>(l));
  ki.resize(2 * static_cast<size_t>(l));
  const double omega = kAnalysisTwoPi * freq / rate;
  // Both the window and the cosine are even in j and the sine is odd, so
  // each value is computed once for j and -j. The two angles advance by
  // rotation, started afresh from the exact value every 32 steps.
  const std::complex<double> window_turn = std::polar(1.0, kAnalysisPi / l);
  const std::complex<double> phase_turn = std::polar(1.0, omega);
  std::complex<double> window_angle = 1.0, phase = 1.0;
  for (int32_t j = 0; j <= l; ++j) {
    if (j % 32 == 0) {
      window_angle = std::polar(1.0, kAnalysisPi * j / l);
      phase = std::polar(1.0, omega * j);
    }
    const double window = (1.0 + window_angle.real()) / 2.0;
    const double c = window * phase.real(), s = window * phase.imag();
    window_angle *= window_turn;
    phase *= phase_turn;
    if (j < l) {
      kr[l + j] = c;
      ki[l + j] = -s;
    }
    kr[l - j] = c;
    ki[l - j] = s;
  }
  return kernel;
}

}  // namespace

std::shared_ptr<const BandKernel> shared_band_kernel(double freq, int32_t l, int32_t rate) {
  static KernelStore store;
  const auto key = std::make_tuple(freq, l, rate);
  std::lock_guard<std::mutex> lock(store.mutex);
  if (auto found = store.kernels.find(key); found != store.kernels.end()) return found->second;
  if (store.kernels.size() >= KernelStore::kBound) store.kernels.clear();
  std::shared_ptr<const BandKernel> kernel = build_band_kernel(freq, l, rate);
  store.kernels.emplace(key, kernel);
  return kernel;
}

double band_dft(double* out, const double* frame, int32_t frame_length, const PitchGrid& grid,
                int32_t first, int32_t end, int32_t rate, BandDftCache* cache) {
  first = std::max(first, 0);
  end = std::min(end, kGridSteps);
  double top = 0.0;
  if (rate <= 0) {
    for (int32_t s = first; s < end; ++s) out[s] = 0.0;
    return 0.0;
  }
  BandDftCache local;
  if (cache == nullptr) cache = &local;
  if (cache->grid != &grid || cache->rate != rate || cache->kernels.size() != kGridSteps) {
    cache->grid = &grid;
    cache->rate = rate;
    cache->kernels.assign(kGridSteps, nullptr);
  }
  const int32_t half = frame_length / 2;
  for (int32_t s = first; s < end; ++s) {
    const int32_t l = grid.window[s];
    std::shared_ptr<const BandKernel>& kernel = cache->kernels[s];
    if (!kernel || kernel->l != l) kernel = shared_band_kernel(grid.freq[s], l, rate);
    const std::vector<double>& kr = kernel->re;
    const std::vector<double>& ki = kernel->im;
    const int32_t jlo = std::max(-l, -half);
    const int32_t jhi = std::min(l, frame_length - half);  // exclusive
    const double* x = frame + half;
    const double* pr = kr.data() + l;
    const double* pi = ki.data() + l;
    const double re = dot4(x, pr, jlo, jhi);
    const double im = dot4(x, pi, jlo, jhi);
    out[s] = std::sqrt((re * re + im * im) / l);
    top = std::max(top, out[s]);
  }
  return top;
}

void fft_radix2(double* re, double* im, int32_t w, const double* cos_table,
                const double* sin_table) {
  if (w < 2) return;
  for (int32_t i = 1, j = 0; i < w; ++i) {
    int32_t bit = w >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int32_t b = 1; b < w; b <<= 1) {
    const int32_t stride = w / (2 * b);
    for (int32_t i = 0; i < b; ++i) {
      const double c = cos_table[i * stride], s = sin_table[i * stride];
      for (int32_t p = i; p < w; p += 2 * b) {
        const int32_t q = p + b;
        const double tr = c * re[q] - s * im[q];
        const double ti = c * im[q] + s * re[q];
        re[q] = re[p] - tr;
        im[q] = im[p] - ti;
        re[p] += tr;
        im[p] += ti;
      }
    }
  }
}

}  // namespace resampler
