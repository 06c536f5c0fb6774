// Starting programs and waiting for them. Every program the system starts is
// started by StartProcess, with an argument vector, never through a shell.
// The new process gets every signal at its default action and none blocked,
// whatever the starting program ignores, blocks or handles, and only the
// standard input, output and error (every other descriptor is closed in it).
// Texts are passed as the bytes given: callers that speak to a program in the
// ANSI code page convert first (ToProcessText).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text_codec.h"

namespace nesk {

struct StartOptions {
  // Working folder of the new process (a path text, made native); empty: ours.
  std::string workingFolder;
  // Variables added to (or replacing) the environment, "name" and "value".
  std::vector<std::pair<std::string, std::string>> environment;
  // When set, the new process gets only `environment`, not ours as well.
  bool replaceEnvironment = false;
  // Standard input, output and error on the null device instead of ours.
  bool nullStdHandles = false;
  // When not empty, the new process's standard error is appended to this
  // file (a path text, made native; created with mode 0600 when absent)
  // instead, whatever nullStdHandles says. A symbolic link there is not
  // followed: the start fails, as it does when the file cannot be opened.
  std::string errorFile;
  // The new process leads a process group of its own (the group's id is the
  // process id). What it starts stays in that group unless it moves out, so
  // StopProcessGroup ends the process and everything it started together.
  bool newProcessGroup = false;
  // A signal the new process receives when the thread that started it ends
  // (which a kill of our program does); 0 for none. A process that is to die
  // with us must be started from a thread that lives as long as it runs
  // (the window thread, or a thread that waits for the process).
  int parentDeathSignal = 0;
};

// Finds a program file. A name that holds a folder ("/" or "\") is used as
// it stands (relative names against the current folder); a bare name is
// looked up beside the running program (ProgramFolder()) first, then in each
// folder of pathList (":"-separated; the PATH of our environment when
// pathList is null). Gives the native path, or "" when no executable file is
// found.
std::string FindProgram(std::string_view name, const std::string* pathList = nullptr);

// Starts argv[0] (found with FindProgram; the found path is what is executed,
// argv[0] itself is passed on as given) with argv. On success stores the
// process id and returns true; otherwise returns false with a description in
// *error.
bool StartProcess(const std::vector<std::string>& argv, const StartOptions& options, int32_t& pid,
                  std::string* error = nullptr);

enum class WaitResult { Ended, TimedOut, Failed };

// How a waited process ended, when that could be read: by exiting with a
// status, or by a signal.
struct ProcessEnd {
  bool Known = false;
  bool Signalled = false;
  int Code = 0;  // the exit status, or the signal's number
};

// Waiting for a child of ours: until it ends (Block), or only a look whether
// it has (Look); an ended child is collected (Collect: its id may then be
// given to another process) or kept (Keep: it stays to be collected later,
// and its id, and that of a group it leads, stay its own meanwhile).
enum class ChildWait { Look, Block };
enum class ChildEnded { Collect, Keep };
enum class ChildState { Ended, Running, NotOurs };
// Waits for a child of ours as asked. Ended, with how it ended in *end;
// Running (a look only); NotOurs, with errno set (ECHILD), when the id is
// not a child of ours or the child was collected already. Makes only system
// calls, so a signal handler may call it.
ChildState WaitForChild(int32_t pid, ChildWait wait, ChildEnded ended, ProcessEnd* end = nullptr);

// A handle on a running (or ended but not yet collected) process. A child of
// ours keeps its id until it is collected, which only Wait does; another
// process may lose its id to a new one once it has ended.
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  // Opens the process with this id; invalid when no such process exists any
  // more (it ended and was collected). Where the system cannot give a
  // descriptor for it (none left to this process, no memory, a kernel
  // without them), the process is still waited for, by its id.
  static ProcessHandle Open(int32_t pid);

  bool valid() const { return pid_ > 0; }
  int32_t pid() const { return pid_; }
  // Waits up to timeoutMs milliseconds (negative: no limit). Ended when the
  // process has ended; a child of ours is collected then and its exit status
  // stored in *exitCode (-1 when it was killed by a signal or collected
  // elsewhere).
  WaitResult Wait(int32_t timeoutMs, int* exitCode = nullptr);
  // Waits as Wait does but leaves a child of ours that has ended uncollected,
  // for a later Wait: End() tells how it ended meanwhile.
  WaitResult AwaitEnd(int32_t timeoutMs);
  // How the process ended, once a wait has said Ended: known for a child of
  // ours, unknown otherwise.
  const ProcessEnd& End() const { return end_; }
  void Close();

 private:
  WaitResult Await(int32_t timeoutMs, ChildEnded then);
  // Looks whether the process has ended (or, with surely, takes that it
  // has), reading how and collecting a child of ours as `then` says; false
  // while it runs.
  bool LookForEnd(ChildEnded then, bool surely);

  int32_t pid_ = 0;
  int fd_ = -1;            // pidfd, or -1 where there is none
  bool ended_ = false;     // the end was seen; end_ tells how
  bool collected_ = false; // nothing is left to collect
  ProcessEnd end_;
};

// Starts and waits without a limit; the exit status, or -1 when the process
// could not be started (with *error set) or did not exit normally.
int RunProcess(const std::vector<std::string>& argv, const StartOptions& options,
               std::string* error = nullptr);

// Ends a process at once (SIGKILL). False when there is no such process.
bool KillProcess(int32_t pid);

// Whether a process of the group is still running (zombies, which run no
// more, do not count).
bool ProcessGroupRunning(int32_t pgid);

// How a process group is ended.
struct GroupStop {
  // The leader is first asked to stop (SIGTERM) and given graceMs to end
  // the group itself; otherwise, and for what still runs after that, every
  // member is killed (SIGKILL), again at each look in case one was still
  // being started, and waited for up to goneMs.
  bool askLeader = false;
  int32_t graceMs = 0;
  int32_t goneMs = 0;
  // While it waits, `between` (when given) is called about every sliceMs.
  int32_t sliceMs = 50;
};
// Ends every process of a process group as `stop` says. True when none runs
// any more. Call it while the group's leader, a child of ours, is not yet
// collected, so that the group's id cannot have been given to another group.
bool StopProcessGroup(int32_t pgid, const GroupStop& stop, const std::function<void()>& between = {});

// Splits a command-line text into arguments by the Windows rules: blanks and
// tabs separate; double quotes group and are removed; in the arguments after
// the first, 2n backslashes before a double quote give n backslashes and a
// quote that groups, 2n+1 give n backslashes and a literal quote, and two
// double quotes inside a quoted part give one literal quote; other
// backslashes are kept. The first argument (the program) ends at the first
// blank outside quotes and takes backslashes literally.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// The first argument as SplitCommandLine reads it, and the raw text after
// the blanks that follow it.
std::pair<std::string, std::string_view> SplitProgramName(std::string_view commandLine);

}  // namespace nesk
