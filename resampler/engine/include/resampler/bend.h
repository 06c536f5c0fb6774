#pragma once
// The target pitch of a job and its bend table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "resampler/pitch_grid.h"

namespace resampler {

struct TargetPitch {
  double frequency = 0.0;   // Hz
  double percent = 100.0;   // of the source's average pitch
  bool from_note_name = false;  // the job then prints "%0.3lfHz→%0.3lfHz\n"
};

// `pitch_percent` as "n" and a grid step, a note name (with `tenths` of flag
// t added) or a percentage of `average` (the source's average pitch).
TargetPitch resolve_target_pitch(const PitchGrid& grid, std::string_view pitch_percent,
                                 int32_t tenths, double average);

enum class BendMode { legacy, p, q, encoded };

struct BendPlan {
  BendMode mode = BendMode::legacy;
  int32_t step = 256;   // output samples per entry (source samples in legacy mode)
  int32_t split = 1;    // the table has split + 1 entries
  std::string message;  // the line the job prints ("" for none)
};

// Chooses the bend mode from the argument vector (bend_head is argv[12]).
// `used_end` is the end of the used part counted from the file's start.
BendPlan choose_bend_mode(int argc, const char* const* argv, int32_t out_len, int64_t used_end);

// split + 1 target frequencies in Hz: from the CurveCode text of argv[13] in
// the encoded mode, else from the cents values at argv[12], argv[13], ...
std::vector<double> build_bend_table(const BendPlan& plan, int argc, const char* const* argv,
                                     double target);

}  // namespace resampler
