/*
 * Converts between frequencies, note names and steps of a pitch grid with 120 steps to the octave,
 * ten to the semitone. The grid has to be built first, as both name conversions read its
 * frequencies. The peak search stands apart and works on any row of values.
 */
#include "resampler/pitch_grid.h"

#include <cmath>

#include "resampler/text_number.h"

namespace resampler {

void build_pitch_grid(PitchGrid& grid, double scale_base, int32_t rate, int32_t largest_window) {
  grid.scale_base = scale_base;
  const double r = static_cast<double>(rate);
  for (int32_t i = 0; i < kGridSteps; ++i) {
    // With a scale_base of 440, step 0 is 55 Hz and step 120 is 110 Hz.
    const double f = scale_base / 8.0 * std::pow(2.0, i / 120.0);
    grid.freq[i] = f;
    // The rate cancels out of the first form, so either way the window shrinks with the square
    // root of the frequency and halves every two octaves.
    double w = rate > 0 ? kWindowAtLowest / std::sqrt(r * kInvFiftyFive) * std::sqrt(r / f)
                        : kWindowAtLowest * std::sqrt(kLowestNoteHz / f);
    if (!(w < largest_window)) w = largest_window;  // also catches NaN
    const auto length = static_cast<int32_t>(std::trunc(w));
    grid.window[i] = length < 1 ? 1 : length;
  }
}

// Climbs while the next step is at least as near, which relies on rising frequencies. Ties go to
// the higher step, values outside the grid to its nearer end, and NaN to step 0.
int32_t nearest_grid_step(const PitchGrid& grid, double frequency) {
  int32_t step = 0;
  while (step < kLastGridStep &&
         std::fabs(frequency - grid.freq[step + 1]) <= std::fabs(frequency - grid.freq[step]))
    ++step;
  return step;
}

// Returns the index of the first local top above the threshold, or 0 for none; index 0 is
// therefore never a candidate.
int32_t find_spectral_peak(std::span<const double> values, int32_t first, int32_t end,
                           double threshold, double* top_value) {
  if (top_value) *top_value = 0.0;
  if (first < 0) first = 0;
  if (end > static_cast<int32_t>(values.size())) end = static_cast<int32_t>(values.size());
  for (int32_t i = first; i < end; ++i) {
    if (i == 0) continue;
    // Values below first are ignored, so a slope already falling there can report first itself as
    // the top.
    const double before = i > first ? values[i - 1] : 0.0;
    if (values[i] > threshold && values[i] > before) {
      int32_t top = i;
      while (top + 1 < end && values[top + 1] > threshold && values[top + 1] > values[top]) ++top;
      if (top_value) *top_value = values[top];
      return top;
    }
  }
  return 0;
}

double note_name_to_freq(const PitchGrid& grid, std::string_view text, int32_t tenths) {
  static constexpr int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (text.empty() || text[0] < 'A' || text[0] > 'G') return 0.0;
  int64_t semitone = semitones[text[0] - 'A'];
  size_t pos = 1;
  if (pos < text.size() && text[pos] == '#') {
    ++semitone;
    ++pos;
  } else if (pos < text.size() && text[pos] == 'b') {
    // No wrap is needed: Cb2 counts as -1 + 24 - 21 = 2, the same semitone as B1.
    --semitone;
    ++pos;
  }
  std::string_view rest = text.substr(pos);
  if (rest.empty()) return 0.0;
  auto octave = scan_integer(rest);
  if (!octave) return 0.0;
  // Subtracting 21 puts A1 (9 + 12) on step 0; C4 gives 10 * (48 - 21) = 270.
  const int64_t e = tenths + 10 * (semitone + 12 * static_cast<int64_t>(*octave) - 21);
  if (e < 0) return kLowestNoteHz * std::pow(2.0, static_cast<double>(e) / 120.0);
  if (e <= kLastGridStep) return grid.freq[e];
  return 0.0;
}

std::string freq_to_note_name(const PitchGrid& grid, double frequency) {
  static constexpr char names[] = "C C#D D#E F F#G G#A A#B ";
  const int32_t s = nearest_grid_step(grid, frequency);
  // The offset is 90 steps from C up to A, plus 4 so that tenths run from -4 to 5. Step 5 gives
  // "A1 +0.5", step 6 "A#1 -0.4".
  const int32_t note = ((s + 94) / 10) % 12;
  const int32_t tenths = (s + 94) % 10 - 4;
  // The octave is counted from the same offset as the name, so that a C
  // sung a little flat keeps the octave of its C (64.66 Hz is "C2 -0.2").
  const int32_t octave = (s + 94) / 120 + 1;
  std::string text(names + 2 * note, 2);
  if (text[1] == ' ') text.pop_back();
  text += std::to_string(octave);
  if (tenths != 0) {
    text += tenths > 0 ? " +" : " -";
    text += format_fixed(std::abs(tenths) * 0.1, 1);
  }
  return text;
}

}  // namespace resampler
