#pragma once
// The process-wide state of a resampler job. The library runs one job at a
// time; everything else a job uses is local to it.

#include <array>
#include <cstdint>
#include <mutex>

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
  double scale_base = kDefaultScaleBase;  // kept between jobs
  PitchGrid pitch_grid;                   // rebuilt at every job start
  std::array<double, kEqGains> eq_gains{};
  EnvCurves curves;                       // released at the end of each job
  WaveFormat wave_format;                 // of the sample read last
  int32_t wave_data_bytes = 0;
};

JobState& job_state();

// Stores the reference A4 for later jobs (the grid is rebuilt at each job start).
void set_scale_base(double value);

// Held by whoever runs a job, so that two overlapping calls cannot share the state.
std::mutex& job_mutex();

}  // namespace resampler
