// The programs the interpreter starts, and its stop.
//
// Every program is started through the platform's one start (every signal
// at its default action, none blocked, only the standard handles), dies with
// the interpreter (parent-death signal) and has an entry in a table that the
// stop handlers read. Starting a program and entering it, collecting it and
// freeing its entry, each happen with every signal blocked, so a stop never
// misses a program nor signals one that was collected already (its id may
// belong to another process by then).
//
// A stop (SIGTERM, SIGINT or SIGHUP) kills and collects every program in the
// table, removes the files of the programs started ahead, ends whatever else
// runs in the interpreter's process group when it leads one (as the editor
// starts it), and then ends the interpreter by the same signal.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "interpreter_internal.h"
#include "platform/process.h"

namespace nesk::cmd::detail {

namespace {

enum SlotState : sig_atomic_t { kFree = 0, kRunning = 1, kCollected = 2 };

struct StopEntry {
  volatile sig_atomic_t state;
  volatile pid_t pid;
  char output[4096];  // removed by a stop; empty for a line run in its turn
};
StopEntry g_stop[kMaxChildren];

class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

int TakeSlot(pid_t pid, const std::string& output) {
  for (int i = 0; i < kMaxChildren; ++i) {
    if (g_stop[i].state != kFree) continue;
    std::memcpy(g_stop[i].output, output.c_str(), output.size() + 1);
    g_stop[i].pid = pid;
    g_stop[i].state = kRunning;
    return i;
  }
  return -1;
}

void FreeSlot(int slot, bool removeOutput) {
  if (slot < 0) return;
  if (removeOutput && g_stop[slot].output[0]) ::unlink(g_stop[slot].output);
  g_stop[slot].state = kFree;
}

void StopHandler(int sig) {
  const int saved = errno;
  for (auto& e : g_stop)
    if (e.state == kRunning) ::kill(e.pid, SIGKILL);
  for (auto& e : g_stop) {
    if (e.state == kFree) continue;
    if (e.state == kRunning) WaitForChild(e.pid, ChildWait::Block, ChildEnded::Collect);
    if (e.output[0]) ::unlink(e.output);
    e.state = kFree;
  }
  // Whatever else runs in our group gets the signal too; blocked while this
  // handler runs, it stays pending for us and ends us once the handler
  // returns, by its default action.
  if (::getpgrp() == ::getpid()) ::kill(0, sig);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = saved;
}

// A program's end as its line's status: the exit status, 1 when it was
// killed.
int LineStatus(const ProcessEnd& end) { return end.Known && !end.Signalled ? end.Code : 1; }

}  // namespace

bool StartChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& folder, const std::string& output, Child& child, std::string& error) {
  if (output.size() >= sizeof g_stop[0].output) {
    error = "path too long: " + output;
    return false;
  }
  StartOptions options;
  options.workingFolder = folder;
  options.environment = env;
  options.replaceEnvironment = true;
  options.parentDeathSignal = SIGKILL;
  SignalsBlocked blocked;
  int32_t pid = 0;
  if (!StartProcess(argv, options, pid, &error)) return false;
  const int slot = TakeSlot(pid, output);
  if (slot < 0) {
    // Not one a stop could end: end it at once.
    ::kill(pid, SIGKILL);
    WaitForChild(pid, ChildWait::Block, ChildEnded::Collect);
    if (!output.empty()) ::unlink(output.c_str());
    error = "too many programs running: " + argv[0];
    return false;
  }
  child.pid = pid;
  child.slot = slot;
  child.collected = false;
  return true;
}

bool AwaitEnd(const Child& child) {
  return WaitForChild(child.pid, ChildWait::Block, ChildEnded::Keep) == ChildState::Ended;
}

bool Collect(Child& child, bool keepOutput, int& status) {
  if (child.collected) return true;
  SignalsBlocked blocked;
  ProcessEnd end;
  const ChildState state = WaitForChild(child.pid, ChildWait::Look, ChildEnded::Collect, &end);
  if (state == ChildState::Running) return false;
  // Not ours to collect: it has ended for us, as a failure.
  status = state == ChildState::Ended ? LineStatus(end) : 1;
  child.collected = true;
  if (keepOutput && child.slot >= 0) {
    g_stop[child.slot].state = kCollected;
  } else {
    FreeSlot(child.slot, false);
    child.slot = -1;
  }
  return true;
}

void EndChild(Child& child, bool removeOutput) {
  SignalsBlocked blocked;
  if (!child.collected && child.pid > 0) {
    // Signalled only while it is still ours to collect (running, or ended
    // and kept for us): one that the system collected already (a SIGCHLD
    // ignored) may have left its id to another process.
    const ChildState state = WaitForChild(child.pid, ChildWait::Look, ChildEnded::Keep);
    if (state == ChildState::Running) ::kill(child.pid, SIGKILL);
    if (state != ChildState::NotOurs) WaitForChild(child.pid, ChildWait::Block, ChildEnded::Collect);
    child.collected = true;
  }
  FreeSlot(child.slot, removeOutput);
  child.slot = -1;
}

}  // namespace nesk::cmd::detail

namespace nesk::cmd {

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = detail::StopHandler;
  sigfillset(&sa.sa_mask);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ::sigaction(sig, &sa, nullptr);
    sigaddset(&stops, sig);
  }
  // A stop blocked by whoever started us would never reach the handler.
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

}  // namespace nesk::cmd
