#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <dirent.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "platform/text_codec.h"

extern char** environ;

namespace nesk {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return path;
  return (cwd / path).string();
}

// How an ended child ended, from what waitid tells of it.
ProcessEnd EndOf(const siginfo_t& info) {
  ProcessEnd end;
  end.Signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  end.Known = end.Signalled || info.si_code == CLD_EXITED;
  end.Code = end.Known ? info.si_status : 0;
  return end;
}

// The exit status of an end, or -1 when it ended by a signal or is unknown.
int ExitCodeOf(const ProcessEnd& end) { return end.Known && !end.Signalled ? end.Code : -1; }

int PidfdOpen(int32_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Whether no process has this id any more.
bool Gone(int32_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Marks every descriptor from 3 up close-on-exec in a child between fork
// and exec (only system calls): the report pipe then stays open until the
// exec closes it with the rest. Kernels without that flag of close_range
// close the range around the pipe instead, and older ones close one
// descriptor at a time up to the limit.
void CloseDescriptorsAbove2(int keep, int highest) {
#ifdef SYS_close_range
  constexpr unsigned kCloseRangeCloexec = 1u << 2;
  if (syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0) return;
  if (keep >= 3 && (keep == 3 || syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) == 0) &&
      syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) == 0)
    return;
#endif
  for (int fd = 3; fd <= highest; ++fd)
    if (fd != keep) close(fd);
}

// The highest descriptor a process of ours may hold, for the slow way of
// closing them.
int HighestDescriptor() {
  struct rlimit files {};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY || files.rlim_cur > (1u << 20))
    return (1 << 20) - 1;
  return static_cast<int>(files.rlim_cur) - 1;
}

// What the child was given beside the program: native paths, made before
// the fork.
struct ChildPlaces {
  std::string folder;     // working folder; empty: ours
  std::string errorFile;  // standard error's file; empty: as nullStdHandles says
};

// A child's failure to open its standard error's file is reported as the
// negated errno, to be told apart from the failures of the program itself.
int ErrorFileFailure(int error) { return -error; }

// Points standard error at the file, appending, in a child between fork
// and exec (only system calls); 0 or the errno.
int OpenErrorFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  if (fd == STDERR_FILENO) return fcntl(fd, F_SETFD, 0) == 0 ? 0 : errno;
  const int error = dup2(fd, STDERR_FILENO) < 0 ? errno : 0;
  close(fd);
  return error;
}

[[noreturn]] void ReportAndExit(int report, int error) {
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// What the child does between vfork and exec: only system calls, no memory
// of the parent's changed (it shares it), a failure reported through the
// pipe. Every signal is set to its default action and none stays blocked,
// whatever the starting program ignores, blocks or handles; only the
// standard handles stay open.
[[noreturn]] void ExecChild(const std::string& program, char* const* argp, char* const* envp,
                            const StartOptions& options, const ChildPlaces& places, int report, pid_t parent,
                            int highest) {
  auto fail = [report](int error) { ReportAndExit(report, error); };
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);  // the C library's own signals refuse; they are not ours to set
  }
  if (options.newProcessGroup && setpgid(0, 0) != 0) fail(errno);
  if (options.parentDeathSignal != 0) {
    if (prctl(PR_SET_PDEATHSIG, options.parentDeathSignal) != 0) fail(errno);
    // The starting thread may have ended before the signal was asked for.
    if (getppid() != parent) _exit(127);
  }
  if (options.nullStdHandles) {
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) fail(errno);
    for (int fd = 0; fd < 3; ++fd)
      if (dup2(null_fd, fd) < 0) fail(errno);
    if (null_fd > 2) close(null_fd);
  }
  if (!places.errorFile.empty()) {
    if (const int error = OpenErrorFile(places.errorFile)) fail(ErrorFileFailure(error));
  }
  if (!places.folder.empty() && chdir(places.folder.c_str()) != 0) fail(errno);
  CloseDescriptorsAbove2(report, highest);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program.c_str(), argp, envp);
  ReportAndExit(report, errno);
}

// Starts a process: every child of the system is started here. vfork keeps
// a start cheap from a large program (the editor starts one resampler per
// note); every signal is blocked in the starting thread meanwhile, so no
// handler of ours runs in the child. An exec that fails reports its errno
// through a close-on-exec pipe. Gives 0, or the errno of the failure
// (ErrorFileFailure's form for the standard error's file).
int StartChild(const std::string& program, char* const* argp, char* const* envp, const StartOptions& options,
               const ChildPlaces& places, pid_t& child) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const int highest = HighestDescriptor();
  const pid_t parent = getpid();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = vfork();
  if (pid == 0) ExecChild(program, argp, envp, options, places, report[1], parent, highest);
  const int fork_error = pid < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return fork_error;
  }
  int child_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    WaitForChild(pid, ChildWait::Block, ChildEnded::Collect);
    return child_error != 0 ? child_error : ECHILD;
  }
  child = pid;
  return 0;
}

// The state letter and process group of a process, from /proc/<pid>/stat;
// false when the process is gone.
bool ReadProcessState(const std::string& pid_text, char& state, long& group) {
  std::ifstream in("/proc/" + pid_text + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // "pid (name) state ppid pgrp ...": the name may hold blanks and ")".
  const size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= line.size()) return false;
  const char* p = line.c_str() + close_paren + 2;
  state = *p;
  char* end = nullptr;
  std::strtol(p + 1, &end, 10);  // the parent
  group = std::strtol(end, &end, 10);
  return true;
}

}  // namespace

std::string FindProgram(std::string_view name, const std::string* pathList) {
  if (name.empty()) return {};
  std::string native = NativePath(name);
  if (native.find('/') != std::string::npos) {
    native = Absolute(native);
    return IsExecutableFile(native) ? native : std::string();
  }
  std::string beside = ProgramFolder() + "/" + native;
  if (IsExecutableFile(beside)) return beside;
  std::string path;
  if (pathList) {
    path = *pathList;
  } else if (const char* p = std::getenv("PATH")) {
    path = p;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // an empty entry never means "the current folder"
    std::string candidate = Absolute(dir + "/" + native);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

bool StartProcess(const std::vector<std::string>& argv, const StartOptions& options, int32_t& pid,
                  std::string* error) {
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return false;
  };
  if (argv.empty() || argv[0].empty()) return fail("no program named");
  std::string program = FindProgram(argv[0]);
  if (program.empty()) return fail("program not found: " + argv[0]);

  // The environment: ours (unless replaced) with the additions over it.
  std::vector<std::string> env;
  if (!options.replaceEnvironment) {
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      std::string_view name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [n, v] : options.environment) {
        if (n == name) replaced = true;
      }
      if (!replaced) env.emplace_back(entry);
    }
  }
  for (const auto& [n, v] : options.environment) env.push_back(n + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(argv.begin(), argv.end());
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  ChildPlaces places;
  if (!options.workingFolder.empty()) {
    places.folder = NativePath(options.workingFolder);
    if (!DirectoryExists(places.folder)) return fail("working folder not found: " + options.workingFolder);
  }
  if (!options.errorFile.empty()) places.errorFile = NativePath(options.errorFile);
  pid_t child = 0;
  const int rc = StartChild(program, argp.data(), envp.data(), options, places, child);
  if (rc < 0) return fail("cannot open " + options.errorFile + ": " + std::strerror(-rc));
  if (rc != 0) return fail(program + ": " + std::strerror(rc));
  pid = static_cast<int32_t>(child);
  return true;
}

ChildState WaitForChild(int32_t pid, ChildWait wait, ChildEnded ended, ProcessEnd* end) {
  if (pid <= 0) {
    errno = ECHILD;
    return ChildState::NotOurs;
  }
  int options = WEXITED;
  if (wait == ChildWait::Look) options |= WNOHANG;
  if (ended == ChildEnded::Keep) options |= WNOWAIT;
  siginfo_t info;
  for (;;) {
    std::memset(&info, 0, sizeof info);  // a look that finds it running leaves si_pid 0
    if (waitid(P_PID, static_cast<id_t>(pid), &info, options) == 0) break;
    if (errno != EINTR) return ChildState::NotOurs;
  }
  if (info.si_pid == 0) return ChildState::Running;
  if (end) *end = EndOf(info);
  return ChildState::Ended;
}

ProcessHandle::~ProcessHandle() { Close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept { *this = std::move(other); }

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = std::exchange(other.pid_, 0);
    fd_ = std::exchange(other.fd_, -1);
    ended_ = std::exchange(other.ended_, false);
    collected_ = std::exchange(other.collected_, false);
    end_ = std::exchange(other.end_, ProcessEnd{});
  }
  return *this;
}

ProcessHandle ProcessHandle::Open(int32_t pid) {
  ProcessHandle h;
  if (pid <= 0) return h;
  const int fd = PidfdOpen(pid);
  if (fd >= 0) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    h.pid_ = pid;
    h.fd_ = fd;
    return h;
  }
  // ESRCH: no such process. Any other failure (no descriptor left to us, no
  // memory, a kernel without pidfds) says nothing of whether it runs: it is
  // waited for by its id.
  if (errno == ESRCH || Gone(pid)) return h;
  h.pid_ = pid;
  return h;
}

WaitResult ProcessHandle::Wait(int32_t timeoutMs, int* exitCode) {
  const WaitResult r = Await(timeoutMs, ChildEnded::Collect);
  if (r == WaitResult::Ended && exitCode) *exitCode = ExitCodeOf(end_);
  return r;
}

WaitResult ProcessHandle::AwaitEnd(int32_t timeoutMs) { return Await(timeoutMs, ChildEnded::Keep); }

bool ProcessHandle::LookForEnd(ChildEnded then, bool surely) {
  ProcessEnd end;
  switch (WaitForChild(pid_, ChildWait::Look, then, &end)) {
    case ChildState::Running:
      return false;
    case ChildState::Ended:
      if (!ended_) end_ = end;
      collected_ = then == ChildEnded::Collect;
      break;
    case ChildState::NotOurs:
      // Not our child, or collected elsewhere: it has ended when it is gone.
      if (!ended_ && !surely && !Gone(pid_)) return false;
      if (!ended_) end_ = ProcessEnd{};
      collected_ = true;
      break;
  }
  ended_ = true;
  return true;
}

WaitResult ProcessHandle::Await(int32_t timeoutMs, ChildEnded then) {
  if (!valid()) return WaitResult::Failed;
  const int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  while (!ended_) {
    if (fd_ >= 0) {
      int left = deadline < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
      pollfd p{fd_, POLLIN, 0};
      int r = poll(&p, 1, left);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return WaitResult::Failed;
      if (r == 0) return WaitResult::TimedOut;
      // Readable: the process has ended.
      LookForEnd(then, true);
      break;
    }
    // Without a pidfd: a child of ours is waited for in one call when there
    // is no limit; anything else is looked at in short steps.
    if (timeoutMs < 0) WaitForChild(pid_, ChildWait::Block, ChildEnded::Keep);
    if (LookForEnd(then, false)) break;
    if (deadline >= 0 && NowMs() >= deadline) return WaitResult::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Kept by an earlier wait: collected now.
  if (then == ChildEnded::Collect && !collected_) LookForEnd(then, true);
  return WaitResult::Ended;
}

void ProcessHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pid_ = 0;
  ended_ = false;
  collected_ = false;
  end_ = ProcessEnd{};
}

int RunProcess(const std::vector<std::string>& argv, const StartOptions& options, std::string* error) {
  int32_t pid = 0;
  if (!StartProcess(argv, options, pid, error)) return -1;
  ProcessHandle h = ProcessHandle::Open(pid);
  int code = -1;
  if (h.valid()) h.Wait(-1, &code);
  return code;
}

bool KillProcess(int32_t pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

bool ProcessGroupRunning(int32_t pgid) {
  if (pgid <= 0) return false;
  if (kill(-pgid, 0) != 0 && errno == ESRCH) return false;
  // The group still has members: running ones, or zombies that nobody has
  // collected yet (which write nothing any more).
  DIR* proc = opendir("/proc");
  if (!proc) return true;
  bool running = false;
  while (const dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    if (*name < '1' || *name > '9') continue;
    char state = 0;
    long group = 0;
    if (ReadProcessState(name, state, group) && group == pgid && state != 'Z' && state != 'X') {
      running = true;
      break;
    }
  }
  closedir(proc);
  return running;
}

namespace {

// Waits up to ms milliseconds for the group to end, calling `between` about
// every sliceMs; true when it has ended. With killing, each look kills again
// what of the group runs.
bool AwaitGroupEnd(int32_t pgid, int32_t ms, bool killing, const GroupStop& stop,
                   const std::function<void()>& between) {
  const int64_t deadline = NowMs() + std::max<int32_t>(ms, 0);
  int64_t next_between = NowMs();
  while (ProcessGroupRunning(pgid)) {
    const int64_t now = NowMs();
    if (now >= deadline) return false;
    if (killing) kill(-pgid, SIGKILL);
    if (between && now >= next_between) {
      between();
      next_between = NowMs() + std::max<int32_t>(stop.sliceMs, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

bool StopProcessGroup(int32_t pgid, const GroupStop& stop, const std::function<void()>& between) {
  if (pgid <= 0) return false;
  if (stop.askLeader && kill(pgid, SIGTERM) == 0 && AwaitGroupEnd(pgid, stop.graceMs, false, stop, between))
    return true;
  if (!ProcessGroupRunning(pgid)) return true;
  kill(-pgid, SIGKILL);
  return AwaitGroupEnd(pgid, stop.goneMs, true, stop, between);
}

std::pair<std::string, std::string_view> SplitProgramName(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::string name;
  bool quoted = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t')) break;
    name.push_back(c);
  }
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return {name, s.substr(i)};
}

std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return out;
  auto [program, rest] = SplitProgramName(s);
  out.push_back(std::move(program));
  s = rest;
  i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    for (;;) {
      size_t slashes = 0;
      while (i < s.size() && s[i] == '\\') {
        ++slashes;
        ++i;
      }
      bool copy = true;
      if (i < s.size() && s[i] == '"') {
        if (slashes % 2 == 0) {
          if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
            ++i;  // "" inside quotes: one literal quote
          } else {
            copy = false;
            quoted = !quoted;
          }
        }
        slashes /= 2;
      }
      arg.append(slashes, '\\');
      if (i >= s.size() || (!quoted && (s[i] == ' ' || s[i] == '\t'))) break;
      if (copy) arg.push_back(s[i]);
      ++i;
    }
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace nesk
