/*
 * Waits for a process in slices, letting events through after each so that a stop press can end
 * the wait. A stopped wait also returns true and does not itself end the process.
 */
#include "services/WaitProcess.h"

#include "platform/process.h"

namespace nesk {

std::string RunningNotesText(int32_t done, int32_t total) {
  return "ノート " + std::to_string(done) + " / " + std::to_string(total);
}

void PressStopWaiting() { StopWaiting = 1; }

bool WaitProcessOrStop(ProcessHandle& process, int32_t sliceMs, WaitEvents& events, ProcessEnd* end) {
  if (!process.valid()) return false;
  // Discards a stop requested before this wait.
  StopWaiting = 0;
  const int32_t slice = sliceMs < 0 ? 0 : sliceMs;
  for (;;) {
    const WaitResult r = process.AwaitEnd(slice);
    if (r == WaitResult::Ended && end) *end = process.End();
    events.LetEventsThrough();
    if (StopWaiting == 1 || r != WaitResult::TimedOut) break;
  }
  return true;
}

}  // namespace nesk
