#pragma once
// Fundamental-frequency analysis: an f0 and an amplitude for every frame of
// 256 samples, and a weighted average f0, in three passes (estimate, repair
// against the average, refine to a fraction of a grid step).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "resampler/fft.h"
#include "resampler/job_state.h"
#include "resampler/pitch_grid.h"

namespace resampler {

struct F0Input {
  std::span<const int16_t> samples;  // interleaved 16-bit samples (with any zero room behind)
  int32_t frame_count = 0;           // S: frames of sample data
  int32_t rate = 0;
  int32_t channels = 1;
  const PitchGrid* grid = nullptr;
  bool fft_route = false;            // flag "I": estimate pass 1 from an FFT of the frame
  std::FILE* log = stdout;           // progress lines; nullptr for none
};

struct F0Result {
  std::vector<double> freq;  // N + 1 entries (N = S / 256), Hz; unvoiced frames hold the lowest grid step
  std::vector<double> amp;   // N + 1 entries
  double average = 0.0;
};

// The analysis frame length W: the window of grid step 0, at most 3072.
int32_t analysis_frame_length(const PitchGrid& grid);

// Runs the three passes. The callback (when not null) gets PROGRESS_START with
// 3N, then PROGRESS_STEP every tenth frame of each pass; a non-zero result
// cancels and gives nothing.
std::optional<F0Result> analyse_f0(const F0Input& input, progress_callback_t callback);

// --- The pieces of the passes ---

// r(tau) = 1/n^2 * sum_{k<n} w_k x_k x_{k+tau}, tau = 0 .. lags-1, with
// w_k = cos_table[k] = (1 + cos(2 pi k / n)) / 2. x holds n + lags - 1 values.
void hann_autocorr(double* out, const double* x, int32_t n, int32_t lags, const double* cos_table);

// Reusable buffers of the autocorrelation estimate (the correlation is
// computed through an FFT; the result equals hann_autocorr).
struct AutocorrWorkspace {
  struct Correlation {
    FftObject fft;
    std::vector<double> re, im, r;
  };
  int32_t n = 0;
  std::vector<double> window;
  Correlation near;  // lags 0 .. n-1
  Correlation far;   // lags 0 .. lags-1, when those are needed
};

// Lags of the pitch estimate for a correlation of n products at `rate`: n,
// or more where the multiples of the longest voiced period need them.
int32_t autocorr_lag_count(int32_t n, int32_t rate);

// f0 in Hz (0 = no pitch) of a frame of n + lags samples; `amplitude` gets
// r(0). The candidates come from r(tau), tau < n; when the tallest is a period
// too long for those lags to hold its multiples, the lags up to `lags` judge it.
// workspace.near.r holds r(tau) for tau < n afterwards.
double estimate_f0_autocorr(const double* frame, int32_t n, int32_t lags, int32_t rate,
                            double* amplitude, AutocorrWorkspace& workspace);

// Candidate list from an autocorrelation: entry 0 is (rate, r(0)), then runs
// above 0.2 r(0) by decreasing height. Returns the list length (1 .. capacity).
int32_t find_autocorr_peaks(int32_t* freqs, double* heights, int32_t capacity, const double* r,
                            int32_t n, int32_t rate);

// The chosen candidate index, 0 for none.
int32_t choose_f0_peak(const int32_t* freqs, const double* heights, int32_t length);

// The windowed single-frequency DFT kernel of one grid step: 2L values for
// j = -L .. L-1 of the window times the cosine (re) and the sine (im).
struct BandKernel {
  int32_t l = 0;
  std::vector<double> re, im;
};

// The kernel of a step with frequency `freq`, window length `l` at `rate`.
// Kernels depend on nothing else, so every analysis in the process shares
// them: each is built on first use and kept (up to a bound, past which the
// store starts afresh; kernels in use stay alive with their holders).
// Safe to call from several threads.
std::shared_ptr<const BandKernel> shared_band_kernel(double freq, int32_t l, int32_t rate);

// The kernels one analysis has looked up, by grid step.
struct BandDftCache {
  const PitchGrid* grid = nullptr;
  int32_t rate = 0;
  std::vector<std::shared_ptr<const BandKernel>> kernels;
};

// Magnitudes of the frame at grid steps first .. end-1 into out[step];
// returns their maximum.
double band_dft(double* out, const double* frame, int32_t frame_length, const PitchGrid& grid,
                int32_t first, int32_t end, int32_t rate, BandDftCache* cache = nullptr);

// In-place W-point transform X_k = sum x_t e^{+2 pi i k t / W} (W a power of
// two), with cos_table[k] = cos(2 pi k / W) and sin_table[k] = sin(2 pi k / W).
void fft_radix2(double* re, double* im, int32_t w, const double* cos_table,
                const double* sin_table);

}  // namespace resampler
