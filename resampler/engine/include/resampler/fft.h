#pragma once
// Complex radix-2 FFT with precomputed sine and bit-reversal tables.

#include <cstdint>
#include <vector>

namespace resampler {

struct FftObject {
  int32_t n = 0;
  std::vector<double> sin_table;       // 3n/4 entries, sin(2 pi k / n)
  std::vector<int32_t> bitrev_table;   // n entries
  // The twiddles of each pass laid out in the order the pass reads them: for
  // the pass of span b (4, 8 .. n/2), entries b .. 2b - 1 hold the cosine and
  // sine of 2 pi i / 2b, i = 0 .. b - 1, copied from the sine table.
  std::vector<double> pass_cos, pass_sin;
};

// 0 ready; 1 when n is not a power of two of at least 4; 2 when a table
// cannot be allocated (nothing is kept).
int32_t fft_init(FftObject& fft, int32_t n);
void fft_make_sin_table(FftObject& fft);
void fft_make_bitrev_table(FftObject& fft);
// In place. Forward: X_k = sum x_t e^{-2 pi i k t / n}; inverse: the sum with
// e^{+2 pi i k t / n}, divided by n.
void fft_transform(const FftObject& fft, bool inverse, double* re, double* im);
void fft_free(FftObject& fft);

}  // namespace resampler
