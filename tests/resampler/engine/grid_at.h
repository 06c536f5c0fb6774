#pragma once
// The pitch grid of a reference pitch and sample rate, at the largest window,
// as the engine's pitch tests build it.

#include <cstdint>

#include "resampler/pitch_grid.h"

namespace resampler_test {

inline resampler::PitchGrid grid_at(double scale_base = 440.0, int32_t rate = 44100) {
  resampler::PitchGrid g;
  resampler::build_pitch_grid(g, scale_base, rate, resampler::kLargestWindow);
  return g;
}

}  // namespace resampler_test
