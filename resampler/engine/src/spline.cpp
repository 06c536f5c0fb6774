/*
 * Fits a cubic to each unit-spaced interval of y, then evaluates it at real positions. spline_fit
 * solves a tridiagonal system for c, forwards then backwards, and derives b and d from it;
 * spline_eval picks the interval and hands the fraction to spline_value.
 */
#include "resampler/spline.h"

#include <cmath>
#include <vector>

namespace resampler {

void spline_fit(const double* y, int32_t n, double* b, double* c, double* d, int32_t start) {
  if (n <= 0) return;
  if (n == 1) {
    b[0] = c[0] = d[0] = 0.0;
    return;
  }
  std::vector<double> alpha(n, 0.0), l(n, 0.0), mu(n, 0.0), z(n, 0.0);
  // With start above 1 the entries below it stay 0, as if y were straight there.
  for (int32_t i = start < 1 ? 1 : start; i <= n - 2; ++i)
    alpha[i] = 3.0 * (y[i + 1] - 2.0 * y[i] + y[i - 1]);
  if (n >= 2) {
    alpha[0] = alpha[1];
    alpha[n - 1] = alpha[n - 2];
  }
  if (start != 0) {
    l[0] = 1.0;
    mu[0] = 0.0;
    z[0] = 0.0;
  } else {
    // This first row means 4 c[0] + c[1] = alpha[1], whereas a nonzero start forces c[0] to 0.
    l[0] = 4.0;
    mu[0] = 0.25;
    z[0] = alpha[0] / 4.0;
  }
  for (int32_t i = 1; i <= n - 2; ++i) {
    l[i] = 4.0 - mu[i - 1];
    mu[i] = 1.0 / l[i];
    z[i] = (alpha[i] - z[i - 1]) / l[i];
  }
  c[n - 1] = 0.0;
  b[n - 1] = 0.0;
  d[n - 1] = 0.0;
  for (int32_t j = n - 2; j >= 0; --j) {
    c[j] = z[j] - mu[j] * c[j + 1];
    // Chosen so that y[j] + b + c + d gives exactly y[j + 1].
    b[j] = (y[j + 1] - y[j]) - (2.0 * c[j] + c[j + 1]) / 3.0;
    d[j] = (c[j + 1] - c[j]) / 3.0;
  }
}

double spline_eval(double x, int64_t base, const double* y, const double* b, const double* c,
                   const double* d) {
  const double fl = std::floor(x);
  const auto i = static_cast<int64_t>(fl) - base + kSplineBlockLead;
  return spline_value(i, x - fl, y, b, c, d);
}

}  // namespace resampler
