#include "resampler/job_state.h"

namespace resampler {

JobState& job_state() {
  static JobState state;
  return state;
}

std::mutex& job_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace resampler
