#pragma once
// The pitch grid: 901 frequencies ten cents apart from scale_base / 8, with an
// analysis window length per step; note names both ways; the peak search that
// the analysis runs over grid steps and spectrum bins.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "resampler/constants.h"

namespace resampler {

struct PitchGrid {
  double scale_base = kDefaultScaleBase;
  std::array<double, kGridSteps> freq{};      // Hz of each step
  std::array<int32_t, kGridSteps> window{};   // analysis window length of each step (at least 1)
};

// Fills the grid from `scale_base` (A4 in Hz). The rate cancels out of the
// window lengths; it is kept for their exact rounding.
void build_pitch_grid(PitchGrid& grid, double scale_base, int32_t rate, int32_t largest_window);

// The nearest step, climbing from step 0 while the distance does not grow.
int32_t nearest_grid_step(const PitchGrid& grid, double frequency);

// Peak search over values[first .. end-1]: a rise starts at the first index
// above 0 whose value exceeds the threshold and the value before it (the value
// before `first` counts as 0), and climbs while values keep exceeding the
// threshold and the top. Returns the top's index (0 when no rise starts).
int32_t find_spectral_peak(std::span<const double> values, int32_t first, int32_t end,
                           double threshold, double* top_value = nullptr);

// "A4", "C#3", "Bb2" (+ tenths of a semitone) in Hz; 0 when the text is not a
// note name or lies above the grid. Names below the grid count from 55 Hz.
double note_name_to_freq(const PitchGrid& grid, std::string_view text, int32_t tenths);

// The name of the nearest grid step: "A4", "G#4 +0.5", "A4 -0.4".
std::string freq_to_note_name(const PitchGrid& grid, double frequency);

}  // namespace resampler
