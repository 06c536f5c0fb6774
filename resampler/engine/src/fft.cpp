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
    fft.pass_cos.assign(static_cast<size_t>(n), 0.0);
    fft.pass_sin.assign(static_cast<size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    fft_free(fft);
    return 2;
  }
  fft_make_sin_table(fft);
  fft_make_bitrev_table(fft);
  const int32_t n4 = n / 4;
  for (int32_t b = 4; b < n; b <<= 1) {
    const int32_t stride = n / (2 * b);
    for (int32_t i = 0; i < b; ++i) {
      fft.pass_cos[b + i] = fft.sin_table[i * stride + n4];
      fft.pass_sin[b + i] = fft.sin_table[i * stride];
    }
  }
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

namespace {

// The passes of span 4 and more. Each pass runs over blocks of 2b values
// with the block's twiddles in a row, so the inner loop reads both arrays
// and the twiddles in order. The operations are those of the plain radix-2
// butterfly, so the results are the same to the bit.
template <bool Inverse>
void later_passes_body(const FftObject& fft, double* re, double* im) {
  const int32_t n = fft.n;
  for (int32_t b = 4; b < n; b <<= 1) {
    const double* cs = fft.pass_cos.data() + b;
    const double* sn = fft.pass_sin.data() + b;
    for (int32_t block = 0; block < n; block += 2 * b) {
      // The four quarters never overlap.
      double* __restrict r0 = re + block;
      double* __restrict i0 = im + block;
      double* __restrict r1 = r0 + b;
      double* __restrict i1 = i0 + b;
      for (int32_t i = 0; i < b; ++i) {
        const double c = cs[i], s = sn[i];
        const double wr = Inverse ? c * r1[i] - s * i1[i] : c * r1[i] + s * i1[i];
        const double wi = Inverse ? c * i1[i] + s * r1[i] : c * i1[i] - s * r1[i];
        r1[i] = r0[i] - wr;
        i1[i] = i0[i] - wi;
        r0[i] += wr;
        i0[i] += wi;
      }
    }
  }
}

void later_passes(const FftObject& fft, bool inverse, double* re, double* im) {
  if (inverse)
    later_passes_body<true>(fft, re, im);
  else
    later_passes_body<false>(fft, re, im);
}

}  // namespace

void fft_transform(const FftObject& fft, bool inverse, double* re, double* im) {
  const int32_t n = fft.n;
  if (n < 4) return;
  const int32_t* rev = fft.bitrev_table.data();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = rev[i];
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  // The passes of span 1 and 2 together: their twiddles are 1 and -i (+i for
  // the inverse), so they need no multiplications.
  for (int32_t p = 0; p < n; p += 4) {
    const double a0r = re[p] + re[p + 1], a0i = im[p] + im[p + 1];
    const double a1r = re[p] - re[p + 1], a1i = im[p] - im[p + 1];
    const double a2r = re[p + 2] + re[p + 3], a2i = im[p + 2] + im[p + 3];
    const double a3r = re[p + 2] - re[p + 3], a3i = im[p + 2] - im[p + 3];
    // Forward: w = -i a3 = (a3i, -a3r); inverse: w = +i a3 = (-a3i, a3r).
    const double wr = inverse ? -a3i : a3i;
    const double wi = inverse ? a3r : -a3r;
    re[p] = a0r + a2r;
    im[p] = a0i + a2i;
    re[p + 2] = a0r - a2r;
    im[p + 2] = a0i - a2i;
    re[p + 1] = a1r + wr;
    im[p + 1] = a1i + wi;
    re[p + 3] = a1r - wr;
    im[p + 3] = a1i - wi;
  }
  later_passes(fft, inverse, re, im);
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
  std::vector<double>().swap(fft.pass_cos);
  std::vector<double>().swap(fft.pass_sin);
}

}  // namespace resampler
