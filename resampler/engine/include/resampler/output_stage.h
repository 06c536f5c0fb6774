#pragma once
// Output stage: smoothing of the voiced signal, the breath mixes, the formant
// filter, later smoothing, normalisation and volume, down to 16-bit samples.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "resampler/flags.h"

namespace resampler {

struct OutputStageInput {
  std::vector<double>* voiced = nullptr;  // becomes the mixed signal
  std::vector<double>* noise = nullptr;
  std::string_view flags;
  double volume = 100.0;                  // percent
  const EnvCurve* breath = nullptr;
  // Filters the mixed signal and the noise in place (the formant filter);
  // empty when flag N switches it off. `mixed_noise` is the noise as the
  // first mix added it to the mixed signal.
  std::function<void(std::vector<double>& mixed, std::span<const double> mixed_noise,
                     std::vector<double>& noise)>
      filter;
  std::FILE* log = nullptr;
};

// One-pole smoothing y[i] = (1 - a) x[i] + a y[i - 1].
void one_pole_smooth(std::vector<double>& x, double a);
// x[i] becomes (1 - k) x[i] + k (x[i - d] / 4 + x[i] / 2 + x[i + d] / 4) of the
// values before the pass; values outside the signal are 0. Skipped for k <= 0.
void three_tap_smooth(std::vector<double>& x, int32_t distance, double k);

// The note's 16-bit samples, into `out` (whatever it held is replaced).
void output_stage(const OutputStageInput& in, std::vector<int16_t>& out);
std::vector<int16_t> output_stage(const OutputStageInput& in);

}  // namespace resampler
