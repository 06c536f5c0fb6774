/*
 * Holds the process-wide atomic flags that stop a running render.
 */
#include "services/WaitFlags.h"

namespace nesk {

std::atomic<int16_t> StopWaiting{0};
std::atomic<int16_t> AbortRequested{0};

void StopRunningRender() {
  StopWaiting = 1;
  AbortRequested = -1;
}

}  // namespace nesk
