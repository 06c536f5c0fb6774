/*
 * Keeps one process-wide scale base that threads can read and replace without a lock; relaxed
 * order publishes no other data.
 */
#include "resampler/job_state.h"

#include <atomic>

namespace resampler {
namespace {

std::atomic<double> scale_base{kDefaultScaleBase};

}  // namespace

double stored_scale_base() { return scale_base.load(std::memory_order_relaxed); }

void set_scale_base(double value) { scale_base.store(value, std::memory_order_relaxed); }

}  // namespace resampler
