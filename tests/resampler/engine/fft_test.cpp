/*
 * Checks the FFT in two stages: the tables that fft_init builds for a size, then the spectra that
 * fft_transform computes with them, compared with a sum written out from the definition. The
 * transform overwrites its input, so copies are taken first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "resampler/fft.h"

using namespace resampler;

namespace {

TEST(Fft, InitAcceptsPowersOfTwoFromFour) {
  const struct { int32_t n, result; } cases[] = {{1024, 0}, {4, 0}, {1000, 1}, {2, 1}, {0, 1}, {-8, 1}};
  for (const auto& c : cases) {
    FftObject fft;
    EXPECT_EQ(fft_init(fft, c.n), c.result) << c.n;
    EXPECT_EQ(fft.n, c.result == 0 ? c.n : 0) << c.n;
  }
  FftObject fft;
  ASSERT_EQ(fft_init(fft, 16), 0);
  // Twelve entries are three quarters of a period of 16. In the next table, index 1 is 0001 in
  // four bits, reversed 1000, hence 8.
  EXPECT_EQ(fft.sin_table.size(), 12u);
  EXPECT_EQ(fft.bitrev_table, (std::vector<int32_t>{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}));
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(fft.sin_table[k], std::sin(2 * std::numbers::pi * k / 16), 1e-15);
  fft_free(fft);
  EXPECT_EQ(fft.n, 0);
  EXPECT_TRUE(fft.sin_table.empty());
}

TEST(Fft, MatchesTheDirectTransformAndInvertsIt) {
  for (int32_t n : {4, 8, 64, 1024}) {
    SCOPED_TRACE(n);
    FftObject fft;
    ASSERT_EQ(fft_init(fft, n), 0);
    std::vector<double> re(n), im(n);
    for (int32_t k = 0; k < n; ++k) {
      re[k] = std::sin(0.37 * k) * 100 + (k % 3);
      im[k] = std::cos(1.3 * k) * 20;
    }
    const std::vector<double> x = re, y = im;
    fft_transform(fft, false, re.data(), im.data());
    for (int32_t k = 0; k < n; k += (n > 64 ? 37 : 1)) {
      std::complex<double> sum = 0.0;
      for (int32_t t = 0; t < n; ++t)
        sum += std::complex<double>(x[t], y[t]) * std::polar(1.0, -2 * std::numbers::pi * k * t / n);
      EXPECT_NEAR(re[k], sum.real(), 1e-8) << k;
      EXPECT_NEAR(im[k], sum.imag(), 1e-8) << k;
    }
    // The test itself divides by nothing, so the inverse has to apply the 1/n.
    fft_transform(fft, true, re.data(), im.data());
    for (int32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(re[k], x[k], 1e-9);
      ASSERT_NEAR(im[k], y[k], 1e-9);
    }
  }
}

}  // namespace
