#pragma once
// The state of one resampler job. Each call of the job owns its own; the only
// value shared between jobs is the reference A4 (scale_base), which the
// library keeps from one job to the next.

#include <array>
#include <cstdint>

#include "resampler/constants.h"
#include "resampler/flags.h"
#include "resampler/pitch_grid.h"
#include "resampler/wave_io.h"

namespace resampler {

// The host's progress callback: kind PROGRESS_START (value = total steps) or
// PROGRESS_STEP (value = steps done); a non-zero result of a step cancels.
using progress_callback_t = int32_t (*)(int32_t kind, int32_t value);

struct JobState {
  progress_callback_t progress_callback = nullptr;
  int32_t input_rate = 0;
  double consonant_factor = 1.0;
  double scale_base = kDefaultScaleBase;  // the job's copy of the stored one
  PitchGrid pitch_grid;                   // built at the job start
  std::array<double, kEqGains> eq_gains{};
  EnvCurves curves;                       // released at the end of the job
  WaveFormat wave_format;                 // of the sample read
  int32_t wave_data_bytes = 0;
};

// The reference A4 that later jobs start from. Safe to read and store while
// jobs run in other threads; a running job keeps the value it started with.
double stored_scale_base();
void set_scale_base(double value);

}  // namespace resampler
