#pragma once
// The resampler job: one voice sample becomes one sung note written as a WAV
// file. Shared by the library export exec and the program resampler.

#include <cstdint>

#include "resampler/job_state.h"

namespace resampler {

// The library reads the environment curves and the equaliser and has its own
// banner; the program reads only `tune`.
enum class JobHost { library, program };

// Runs one job over the argument vector (position 0 is not read; positions 1
// to 13 are the note's arguments). Returns 0 when the note was written, -1
// otherwise. Each call owns its state, so jobs may run at the same time in
// several threads; a job started from inside a running one in the same thread
// (from its progress callback) fails with -1.
int32_t resampler_main(int argc, const char* const* argv, JobHost host = JobHost::program,
                       progress_callback_t callback = nullptr);

// Sets scale_base for jobs started later; running jobs keep theirs.
void set_job_scale_base(double value);

// The usage text of the host's banner.
const char* usage_text(JobHost host);

}  // namespace resampler
