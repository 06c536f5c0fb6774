#include "resampler/job_state.h"

namespace resampler {

JobState& job_state() {
  static JobState state;
  return state;
}

void set_scale_base(double value) { job_state().scale_base = value; }

std::mutex& job_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace resampler
