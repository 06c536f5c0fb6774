// The two process-wide flags with which the user ends a wait.
#pragma once
#include <atomic>
#include <cstdint>

namespace nesk {

// 1 when the user pressed the stop button of the running-batch window.
// WaitProcessOrStop sets it to 0 when it begins and ends its wait on 1.
extern std::atomic<int16_t> StopWaiting;

// 0 = false, -1 = true. Set when the user abandons a plug-in run, closes the
// progress panel or stops a voice-bank job; any non-zero value ends the wait
// of a plug-in run.
extern std::atomic<int16_t> AbortRequested;

// Sets both: what stopping the running render does (the batch's stop button,
// the direct render's and the audition's cancel), whichever wait it is in.
void StopRunningRender();

}  // namespace nesk
