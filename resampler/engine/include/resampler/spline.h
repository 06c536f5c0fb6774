#pragma once
// Natural cubic spline with unit spacing.

#include <cstdint>

namespace resampler {

// Index of element 0 of a resampling block relative to the frame's first
// sample: element i of the block is source position base - 1408 + i.
inline constexpr int32_t kSplineBlockLead = 1408;
inline constexpr int32_t kSplineBlockSize = 3072;

// Coefficients of the natural cubic spline through y[0 .. n-1] into b, c and d
// (n values each). `start` is 1 in every use (the first curvature is 0);
// start 0 gives the other end condition of the sweep.
void spline_fit(const double* y, int32_t n, double* b, double* c, double* d, int32_t start);

// Value of the spline piece m at offset t (0 <= t < 1).
inline double spline_value(int64_t m, double t, const double* y, const double* b,
                           const double* c, const double* d) {
  return ((d[m] * t + c[m]) * t + b[m]) * t + y[m];
}

// Value at source position x of the block whose element i is source position
// base - 1408 + i. The caller keeps floor(x) inside the block.
double spline_eval(double x, int64_t base, const double* y, const double* b, const double* c,
                   const double* d);

}  // namespace resampler
