#pragma once
// The note's timing (used part of the source, consonant part, stretch, output
// length) and the pitch-synchronous resampling loop that turns the used part
// into a voiced and a noise signal at 44100 Hz.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "resampler/bend.h"
#include "resampler/flags.h"
#include "resampler/frequency_table.h"

namespace resampler {

// Longest note a job renders (ten minutes at 44100 Hz); a longer one fails.
inline constexpr int64_t kMaxOutputSamples = int64_t{44100} * 600;

// The arguments the timing reads. `argc` counts position 0, as in the job:
// offset and length_require need 8, fixed_length 9, end_blank 10.
struct TimingInput {
  int argc = 14;
  int32_t rate = 44100;            // R
  int64_t sample_count = 0;        // frames of the source
  double velocity = 100.0;
  double offset = 0.0;             // ms
  double length_require = 0.0;     // ms
  double fixed_length = 0.0;       // ms
  double end_blank = 0.0;          // ms
  double consonant_flag = 1.0;     // factor of flag a (consonant_factor_flag), 1 when absent
};

struct NoteTiming {
  double ratio = 1.0;          // r = R / 44100
  int64_t offset = 0;          // o, source samples
  int64_t used = 0;            // n, source samples
  int64_t used_end = 0;        // E = o + n, counted from the file's start
  double fixed = 0.0;          // X, source samples (0 or at least 128)
  double fixed_out = 0.0;      // X44 = X / r, output samples at natural speed
  double consonant = 1.0;      // f
  double time_percent = 100.0;
  double stretch = 1.0;        // T
  int64_t out_len = 0;
};

// Steps of the timing, split where the job prints other lines in between.
// Each prints its own lines to `out` (standard output) and `err` (standard
// error); either may be null.
// Fixed part and end of the used part.
void plan_used_part(const TimingInput& in, NoteTiming& timing, std::FILE* out, std::FILE* err);
// Offset, used count, consonant factor and time percentage.
void plan_length(const TimingInput& in, NoteTiming& timing, std::FILE* err);
// Stretch and output length for the pitch percentage of the target. False
// when the note would be longer than kMaxOutputSamples (or is not a number).
bool finish_timing(NoteTiming& timing, double pitch_percent, std::FILE* out, std::FILE* err);

// The three steps without messages; nothing when the note is too long.
std::optional<NoteTiming> compute_timing(const TimingInput& in, double pitch_percent);

struct LoopInput {
  const NoteTiming* timing = nullptr;
  std::span<const double> source;        // the source's first channel, data only
  // Or, when `source` is empty, the source's 16-bit frames (data only) with
  // their channel count; the first channel is read.
  std::span<const int16_t> pcm;
  int32_t channels = 1;
  int32_t rate = 44100;                  // R
  const FreqTable* table = nullptr;      // N + 2 entries
  const BendPlan* plan = nullptr;
  const std::vector<double>* bend = nullptr;  // plan->split + 1 frequencies
  double modulation = 100.0;             // percent
  bool saw = false;                      // flag W
  double noise_mix = 1.0;                // flag Y
  double gender = 1.0;                   // loop gender factor of flag g
  const EnvCurve* expressions = nullptr;
  const EnvCurve* gfactors = nullptr;
  std::FILE* log = nullptr;              // progress lines "%d -> %d  \r"
};

// Fills `voiced` and `noise` with out_len samples each; samples after the
// read position passes the used end stay 0.
void resample_note(const LoopInput& in, std::vector<double>& voiced, std::vector<double>& noise);

}  // namespace resampler
