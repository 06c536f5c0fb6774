#include "resampler/fft.h"

#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace resampler {

int32_t fft_init(FftObject& fft, int32_t n) {
  if (n < 4 || (n & (n - 1)) != 0) return 1;
  try {
    fft.n = n;
    fft.sin_table.assign(static_cast<size_t>(n) * 3 / 4, 0.0);
    fft.bitrev_table.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    fft_free(fft);
    return 2;
  }
  fft_make_sin_table(fft);
  fft_make_bitrev_table(fft);
  return 0;
}

void fft_make_sin_table(FftObject& fft) {
  const int32_t n = fft.n;
  const int32_t n2 = n / 2, n4 = n / 4, n8 = n / 8;
  std::vector<double>& t = fft.sin_table;
  const double step = 2.0 * std::numbers::pi / n;
  for (int32_t k = 0; k <= n8; ++k) {
    t[k] = std::sin(step * k);
    t[n4 - k] = std::cos(step * k);
  }
  for (int32_t k = 0; k < n4; ++k) {
    t[n2 - k] = t[k];
    t[n2 + k] = -t[k];
  }
}

void fft_make_bitrev_table(FftObject& fft) {
  const int32_t n = fft.n;
  std::vector<int32_t>& rev = fft.bitrev_table;
  rev[0] = 0;
  int32_t j = 0;
  for (int32_t i = 1; i < n; ++i) {
    int32_t bit = n / 2;
    while (bit > 0 && (j & bit)) {
      j &= ~bit;
      bit >>= 1;
    }
    j |= bit;
    rev[i] = j;
  }
}

void fft_transform(const FftObject& fft, bool inverse, double* re, double* im) {
  const int32_t n = fft.n;
  if (n < 4) return;
  const int32_t n4 = n / 4;
  const double* t = fft.sin_table.data();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = fft.bitrev_table[i];
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (int32_t b = 1; b < n; b <<= 1) {
    const int32_t stride = n / (2 * b);
    for (int32_t i = 0; i < b; ++i) {
      const double c = t[i * stride + n4];
      const double s = inverse ? -t[i * stride] : t[i * stride];
      for (int32_t p = i; p < n; p += 2 * b) {
        const int32_t q = p + b;
        const double wr = c * re[q] + s * im[q];
        const double wi = c * im[q] - s * re[q];
        re[q] = re[p] - wr;
        im[q] = im[p] - wi;
        re[p] += wr;
        im[p] += wi;
      }
    }
  }
  if (inverse) {
    const double scale = 1.0 / n;
    for (int32_t i = 0; i < n; ++i) {
      re[i] *= scale;
      im[i] *= scale;
    }
  }
}

void fft_free(FftObject& fft) {
  fft.n = 0;
  std::vector<double>().swap(fft.sin_table);
  std::vector<int32_t>().swap(fft.bitrev_table);
}

}  // namespace resampler
