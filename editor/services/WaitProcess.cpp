#include "services/WaitProcess.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

namespace nesk {

std::string RunningNotesText(int32_t done, int32_t total) {
  return "ノート " + std::to_string(done) + " / " + std::to_string(total);
}

void PressStopWaiting() { StopWaiting = 1; }

namespace {

// Waits up to ms for the process to end without collecting it (its end can
// still be read then); false when the kernel offers no such wait.
bool EndsWithin(int pidfd, int32_t ms, bool& ended) {
  if (pidfd < 0) return false;
  pollfd p{pidfd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, ms);
  } while (n < 0 && errno == EINTR);
  ended = n > 0;
  return n >= 0;
}

// How an ended child ended, read without collecting it.
ProcessEnd PeekEnd(int32_t pid) {
  ProcessEnd end;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid) return end;
  end.Known = true;
  end.Signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  end.Code = info.si_status;
  return end;
}

}  // namespace

bool WaitProcessOrStop(int32_t pid, int32_t sliceMs, WaitEvents& events, ProcessEnd* end) {
  ProcessHandle process = ProcessHandle::Open(pid);
  if (!process.valid()) return false;
#ifdef SYS_pidfd_open
  const int pidfd = end ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
#else
  const int pidfd = -1;
#endif
  StopWaiting = 0;
  const int32_t slice = sliceMs < 0 ? 0 : sliceMs;
  for (;;) {
    bool ended = false;
    WaitResult r = WaitResult::TimedOut;
    if (EndsWithin(pidfd, slice, ended)) {
      if (ended) {
        *end = PeekEnd(pid);
        r = process.Wait(-1);
      }
    } else {
      r = process.Wait(slice);
    }
    events.LetEventsThrough();
    if (StopWaiting == 1 || r != WaitResult::TimedOut) break;
  }
  if (pidfd >= 0) close(pidfd);
  return true;
}

}  // namespace nesk
