// What a wait needs of the window system. The editor runs in one thread; the
// waits that the user may end let the pending window events through between
// their slices, so that the stop button, repainting and timers work. The main
// window implements these; tests use fakes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/process.h"
#include "services/WaitFlags.h"

namespace nesk {

class WaitEvents {
 public:
  virtual ~WaitEvents() = default;
  // Processes every pending window event and returns.
  virtual void LetEventsThrough() = 0;
};

// The small modeless window shown over the disabled main window while a
// render batch runs (frmShowRunning). Its texts are fixed, never localised;
// pressing its button calls PressStopWaiting, which ends the render. It does
// not close itself: the caller shows it before the wait and unloads it
// afterwards, and tells it how far the render is.
class ShowRunningWindow {
 public:
  static constexpr const char* kCaption = "wavファイルの作成";
  static constexpr const char* kLabel = "外部プロセス実行中です...";
  static constexpr const char* kStopButton = "待機をやめる";

  virtual ~ShowRunningWindow() = default;
  virtual void Show() = 0;
  virtual void Unload() = 0;
  // done of total notes are joined into the output.
  virtual void ShowProgress(int32_t done, int32_t total) {
    (void)done;
    (void)total;
  }
};

// The running window's count line: "ノート <done> / <total>".
std::string RunningNotesText(int32_t done, int32_t total);

// The stop button's action: StopWaiting = 1.
void PressStopWaiting();

// Waits for a running process while the user may stop waiting: sets
// StopWaiting to 0, then waits in slices of sliceMs, letting events through
// after each, until the process ends or StopWaiting is 1. A stop does not end
// the process. False, without waiting and with StopWaiting untouched, when the
// handle is not valid (the process no longer exists); true otherwise (the
// caller tells a stop by StopWaiting == 1).
// A child of ours that ends is left uncollected, with its id, until the
// caller collects it (process.Wait); when end is given, *end tells how it
// ended.
bool WaitProcessOrStop(ProcessHandle& process, int32_t sliceMs, WaitEvents& events, ProcessEnd* end = nullptr);

}  // namespace nesk
