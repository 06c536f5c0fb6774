/*
 * Checks a cubic spline over evenly spaced samples: that it meets its samples, stays smooth where
 * pieces join, reproduces a straight line and can be evaluated inside a block placed by its frame.
 * Fit runs spline_fit once on construction and keeps the samples beside the coefficients; the
 * tests then evaluate them through at, or pass the same arrays to spline_value and spline_eval.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "resampler/spline.h"

using namespace resampler;

namespace {

struct Fit {
  // Declaration order matters: y takes over the values first, and b, c and d are then sized from
  // it.
  std::vector<double> y, b, c, d;
  explicit Fit(std::vector<double> values) : y(std::move(values)), b(y.size()), c(y.size()), d(y.size()) {
    spline_fit(y.data(), static_cast<int32_t>(y.size()), b.data(), c.data(), d.data(), 1);
  }
  double at(double x) const {
    const double m = std::floor(x);
    return spline_value(static_cast<int64_t>(m), x - m, y.data(), b.data(), c.data(), d.data());
  }
  double slope(int64_t m, double t) const { return b[m] + t * (2 * c[m] + 3 * t * d[m]); }
};

TEST(Spline, PassesThroughTheSamplesWithContinuousSlopeAndCurvature) {
  std::vector<double> y(50);
  for (size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.4 * i) * 1000 + (i % 7) * 30;
  const Fit f(y);
  for (size_t m = 0; m + 1 < y.size(); ++m) {
    EXPECT_NEAR(f.at(static_cast<double>(m)), y[m], 1e-9);
    // The end of piece m meets the start of piece m + 1.
    EXPECT_NEAR(spline_value(m, 1.0, y.data(), f.b.data(), f.c.data(), f.d.data()), y[m + 1], 1e-9);
    // Piece m joins samples m and m + 1, so the last sample starts no piece to compare with.
    if (m + 2 < y.size()) {
      EXPECT_NEAR(f.slope(m, 1.0), f.slope(m + 1, 0.0), 1e-9) << m;
      EXPECT_NEAR(f.c[m] + 3 * f.d[m], f.c[m + 1], 1e-9) << m;
    }
  }
  EXPECT_EQ(f.c[0], 0.0);  // natural end: no curvature at the first sample
}

TEST(Spline, ReproducesAStraightLineAndInterpolatesASmoothCurve) {
  std::vector<double> line(20), wave(400);
  for (size_t i = 0; i < line.size(); ++i) line[i] = 3.0 * i - 7.0;
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = std::sin(2 * M_PI * i / 40.0);
  const Fit l(line), w(wave);
  for (double x : {0.25, 3.5, 10.75, 18.9}) EXPECT_NEAR(l.at(x), 3.0 * x - 7.0, 1e-9);
  for (double x = 20.0; x < 380.0; x += 0.37)
    EXPECT_NEAR(w.at(x), std::sin(2 * M_PI * x / 40.0), 2e-4) << x;
}

TEST(Spline, EvaluationInABlockCountsFromTheFrame) {
  // Element i of a block is source position base - 1408 + i.
  std::vector<double> y(kSplineBlockSize);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<double>(i);
  const Fit f(y);
  const int64_t base = 5 * 256;
  // The block starts at position 1280 - 1408 = -128, so position -27.5 falls midway between
  // elements 100 and 101.
  EXPECT_NEAR(spline_eval(base - 1408 + 100.5, base, f.y.data(), f.b.data(), f.c.data(), f.d.data()),
              100.5, 1e-9);
  EXPECT_NEAR(spline_eval(base, base, f.y.data(), f.b.data(), f.c.data(), f.d.data()), 1408.0, 1e-9);
}

TEST(Spline, TinyInputs) {
  const Fit one({5.0});
  EXPECT_EQ(one.at(0.0), 5.0);
  const Fit two({1.0, 3.0});
  EXPECT_NEAR(two.at(0.5), 2.0, 1e-12);
}

}  // namespace
