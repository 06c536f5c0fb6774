// Starting programs, command-line splitting, the waits, and the interpreter
// started the way the editor starts it.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "probe_records.h"
#include "services/ProcessRunner.h"
#include "services/WaitProcess.h"
#include "test_wait.h"

namespace nesk {
namespace {

using testing_processes::ReadFileBytes;
using testing_processes::ReadRecords;
using testing_processes::ScratchTest;
using testing_processes::WriteFileBytes;

// Sets environment variables for the duration of a test.
class EnvGuard {
 public:
  void Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    unsetenv(name);
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second.first) {
        setenv(it->first.c_str(), it->second.second.c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void Save(const char* name) {
    const char* v = getenv(name);
    saved_.push_back({name, {v != nullptr, v ? v : ""}});
  }
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

TEST(CommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"\"C:\\Program Files\\x.exe\" \"a b\" c", {"C:\\Program Files\\x.exe", "a b", "c"}},
      {"\"C:\\dir\\\"x y", {"C:\\dir\\x", "y"}},  // the program name takes backslashes literally
      {"p a\\b\\c \"d\\e\\\\\" f", {"p", "a\\b\\c", "d\\e\\", "f"}},
      {"p \"a\\\"b\" a\\\\\\\"b", {"p", "a\"b", "a\\\"b"}},
      {"p \"a\"\"b\" \"\" x\"y z\"", {"p", "a\"b", "", "xy z"}},
      {"p a&b c|d e>f ^g %h% (i)", {"p", "a&b", "c|d", "e>f", "^g", "%h%", "(i)"}},
      {"  p   ", {"p"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.argv) << c.line;
}

class Processes : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    env_.Set("ARGV_PROBE_OUT", records_);
  }
  EnvGuard env_;
};

TEST_F(Processes, StartPassesArgumentsFolderEnvironmentAndOnlyTheStandardHandles) {
  // Both ways of starting: the plain one, and the one for a process that is
  // to die with us.
  for (int death_signal : {0, SIGKILL}) {
    SCOPED_TRACE(death_signal);
    WriteFileBytes(records_, "");
    int leaked = open("/dev/null", O_RDONLY);  // inheritable: not close-on-exec
    ASSERT_GE(leaked, 3);
    StartOptions options;
    options.parentDeathSignal = death_signal;
    options.workingFolder = dir_;
    options.environment = {{"ARGV_PROBE_ENV", "EXTRA,HOME"}, {"ARGV_PROBE_CWD", "1"}, {"ARGV_PROBE_FDS", "1"},
                           {"EXTRA", "v a&l"}};
    int code = RunProcess({ARGV_PROBE, "a b", "", "x;y"}, options);
    close(leaked);
    EXPECT_EQ(code, 0);
    auto records = ReadRecords(records_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"a b", "", "x;y"}));
    EXPECT_EQ(records[0].env["EXTRA"], "v a&l");
    EXPECT_EQ(records[0].env["HOME"], getenv("HOME") ? getenv("HOME") : "unset");  // ours is inherited
    EXPECT_EQ(records[0].cwd, dir_);
    EXPECT_TRUE(records[0].fds.empty());

    options = {};
    options.parentDeathSignal = death_signal;
    options.environment = {{"ARGV_PROBE_EXIT", "7"}};
    EXPECT_EQ(RunProcess({ARGV_PROBE}, options), 7);

    std::string error;
    EXPECT_EQ(RunProcess({Path("missing")}, options, &error), -1);
    EXPECT_NE(error.find("missing"), std::string::npos);
    // A file that is found but cannot be run.
    WriteFileBytes(Path("not-a-program"), "plain text\n");
    chmod(Path("not-a-program").c_str(), 0700);
    error.clear();
    EXPECT_EQ(RunProcess({Path("not-a-program")}, options, &error), -1);
    EXPECT_NE(error.find("not-a-program"), std::string::npos);
    options.workingFolder = Path("no folder");
    EXPECT_EQ(RunProcess({ARGV_PROBE}, options, &error), -1);
    EXPECT_NE(error.find("no folder"), std::string::npos);
  }
  EXPECT_THROW(StartCommandLine("\"" + Path("missing") + "\" x", 1), ProcessStartError);
}

TEST_F(Processes, BareNamesAreFoundBesideTheProgramFirstThenOnPath) {
  std::string probeDir = FolderPart(ARGV_PROBE);
  std::string name = FileNamePart(ARGV_PROBE);
  // A program of the same name on PATH loses against the one beside us.
  WriteFileBytes(Path("bin/" + name), "#!/nonexistent\n");
  chmod(Path("bin/" + name).c_str(), 0755);
  std::string path = Path("bin") + ":" + probeDir;
  std::string saved = ProgramFolder();
  SetProgramFolder(probeDir);
  EXPECT_EQ(FindProgram(name, &path), std::string(ARGV_PROBE));
  SetProgramFolder(dir_);
  EXPECT_EQ(FindProgram(name, &path), Path("bin/" + name));
  std::string onlyProbe = ":" + probeDir;  // empty entries are not the current folder
  EXPECT_EQ(FindProgram(name, &onlyProbe), std::string(ARGV_PROBE));
  std::string none = "";
  EXPECT_EQ(FindProgram(name, &none), "");
  SetProgramFolder(saved);
  EXPECT_EQ(FindProgram(ARGV_PROBE), std::string(ARGV_PROBE));
  WriteFileBytes(Path("plain.txt"), "");
  EXPECT_EQ(FindProgram(Path("plain.txt")), "");  // not executable
}

TEST(ProcessText, AnsiCodePageWhereItFitsUtf8Otherwise) {
  struct Case {
    std::string utf8, bytes;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"あ", "\x82\xa0"},
      {"é", "é"},      // no place in CP932: kept as UTF-8, not turned into "?"
      {"あé", "あé"},  // the whole text stays UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToProcessText(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(FromProcessText(c.bytes), c.utf8) << c.utf8;
  }
}

TEST_F(Processes, CommandLinesReachTheProgramAsArgumentsInTheAnsiCodePage) {
  int16_t style = 2;
  RunAndWait("\"" + std::string(ARGV_PROBE) + "\" \"a b\" あ c&d /home/josé", style);
  auto records = ReadRecords(records_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, (std::vector<std::string>{"a b", "\x82\xa0", "c&d", "/home/josé"}));
}

TEST_F(Processes, ComSpecNamesTheInterpreterWhenUnset) {
  env_.Unset("ComSpec");
  env_.Unset("COMSPEC");
  EXPECT_EQ(ComSpecPath(), ProgramFolder() + "/nesk-cmd");
  env_.Set("ARGV_PROBE_ENV", "ComSpec");
  int16_t style = 1;
  RunAndWait("\"" + std::string(ARGV_PROBE) + "\"", style);
  env_.Set("COMSPEC", "/somewhere/else");
  EXPECT_EQ(ComSpecPath(), "/somewhere/else");
  RunAndWait("\"" + std::string(ARGV_PROBE) + "\"", style);
  auto records = ReadRecords(records_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].env["ComSpec"], ProgramFolder() + "/nesk-cmd");
  EXPECT_EQ(records[1].env["ComSpec"], "unset");  // the one set (as COMSPEC) is left alone
}

TEST_F(Processes, BatchFilesAndTheJoinRunUnderTheInterpreter) {
  env_.Set("ComSpec", NESK_CMD);
  env_.Set("probe", ARGV_PROBE);
  WriteFileBytes(Path("my dir/run it.bat"), "@\"%probe%\" %1 %2 [%3]\r\n");
  int16_t style = 1;
  RunAndWait("\"" + Path("my dir/run it.bat") + "\" \"a b\" c&d", style);
  auto records = ReadRecords(records_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].args, (std::vector<std::string>{"a b", "c&d", "[]"}));

  // The final join of the direct render: the interpreter followed by /C.
  WriteFileBytes(Path("o u t.wav.whd"), "HEAD");
  WriteFileBytes(Path("o u t.wav.dat"), "DATA");
  std::string out = Path("o u t.wav");
  RunAndWait("\"" + std::string(NESK_CMD) + "\" /C copy /Y /B \"" + out + ".whd\" + /B \"" + out + ".dat\" \"" +
                 out + "\"",
             style);
  EXPECT_EQ(ReadFileBytes(out), "HEADDATA");
}

TEST_F(Processes, InterpreterProgramUsageAndExitStatus) {
  env_.Set("probe", ARGV_PROBE);
  WriteFileBytes(Path("exit.bat"), "@set ARGV_PROBE_EXIT=3\r\n@\"%probe%\" x\r\n");
  StartOptions options;
  options.workingFolder = dir_;
  EXPECT_EQ(RunProcess({NESK_CMD, "/c", "exit.bat"}, options), 3);
  EXPECT_EQ(RunProcess({NESK_CMD, "/c", Path("exit.bat")}, options), 3);
  EXPECT_EQ(RunProcess({NESK_CMD, "/c", "nosuchcommand"}, options), 9009 & 0xFF);
  EXPECT_EQ(RunProcess({NESK_CMD, "exit.bat"}, options), 1);  // no /c: usage
  EXPECT_EQ(ReadRecords(records_).size(), 2u);
  // A program named alone is started, never read as a batch file.
  EXPECT_EQ(RunProcess({NESK_CMD, "/c", ARGV_PROBE}, options), 0);
  EXPECT_EQ(ReadRecords(records_).size(), 3u);
}

TEST_F(Processes, StandardErrorCanGoToAFileOfItsOwn) {
  // The interpreter echoes the line on its output and complains on its error.
  WriteFileBytes(Path("quiet.bat"), "del \"missing.txt\"\r\n");
  struct Case {
    const char* what;
    bool null_handles;
  } cases[] = {{"the rest on the null device", true}, {"the rest ours", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path("errors.log"), "before\n");
    StartOptions options;
    options.workingFolder = dir_;
    options.nullStdHandles = c.null_handles;
    options.errorFile = Path("errors.log");
    EXPECT_EQ(RunProcess({NESK_CMD, "/c", "quiet.bat"}, options), 1);  // the del found nothing
    // Appended to, and only the complaint: the echo went elsewhere.
    EXPECT_EQ(ReadFileBytes(Path("errors.log")), "before\nCould Not Find missing.txt\n");
  }
  // A file that is made, only for us.
  StartOptions options;
  options.workingFolder = dir_;
  options.nullStdHandles = true;
  options.errorFile = Path("new.log");
  EXPECT_EQ(RunProcess({NESK_CMD, "/c", "quiet.bat"}, options), 1);
  EXPECT_EQ(ReadFileBytes(Path("new.log")), "Could Not Find missing.txt\n");
  struct stat st {};
  ASSERT_EQ(stat(Path("new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A link put there is not followed: nothing starts, and the file it names
  // stays as it was.
  WriteFileBytes(Path("elsewhere"), "kept");
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("linked.log").c_str()), 0);
  options.errorFile = Path("linked.log");
  std::string error;
  EXPECT_EQ(RunProcess({NESK_CMD, "/c", "quiet.bat"}, options, &error), -1);
  EXPECT_NE(error.find("linked.log"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(Path("elsewhere")), "kept");
}

class FakeEvents : public WaitEvents {
 public:
  std::function<void(int)> onCall;
  int calls = 0;
  void LetEventsThrough() override {
    ++calls;
    if (onCall) onCall(calls);
  }
};

TEST_F(Processes, WaitProcessOrStopReturnsOnAStopWhileTheProcessGoesOn) {
  env_.Set("ARGV_PROBE_WAIT_FOR", Path("release"));
  const int32_t pid = StartCommandLine("\"" + std::string(ARGV_PROBE) + "\"", 1);
  ProcessHandle process = ProcessHandle::Open(pid);
  ASSERT_TRUE(process.valid());

  FakeEvents stop;  // the user presses the stop button during the third slice
  stop.onCall = [](int n) {
    if (n == 3) PressStopWaiting();
  };
  StopWaiting = 1;
  EXPECT_TRUE(WaitProcessOrStop(process, 20, stop));
  EXPECT_EQ(stop.calls, 3);
  EXPECT_EQ(StopWaiting, 1);
  EXPECT_EQ(process.AwaitEnd(0), WaitResult::TimedOut);

  // A second wait clears the flag and lasts until the process ends.
  FakeEvents release;
  release.onCall = [&](int n) {
    if (n == 2) WriteFileBytes(Path("release"), "");
  };
  EXPECT_TRUE(WaitProcessOrStop(process, 20, release));
  EXPECT_EQ(StopWaiting, 0);
  EXPECT_GE(release.calls, 2);
  // Ended but not collected: its id stays its own until the caller
  // collects it.
  EXPECT_TRUE(ProcessHandle::Open(pid).valid());
  EXPECT_EQ(process.Wait(0), WaitResult::Ended);
  EXPECT_FALSE(ProcessHandle::Open(pid).valid());

  // A process that is gone: false at once, the flag left as it was.
  StopWaiting = 1;
  FakeEvents none;
  ProcessHandle gone = ProcessHandle::Open(pid);
  EXPECT_FALSE(WaitProcessOrStop(gone, 20, none));
  EXPECT_EQ(StopWaiting, 1);
  EXPECT_EQ(none.calls, 0);
  StopWaiting = 0;
}

TEST_F(Processes, WaitProcessOrStopTellsHowTheProcessEnded) {
  FakeEvents events;
  // An exit with a status.
  env_.Set("ARGV_PROBE_EXIT", "3");
  ProcessEnd end;
  ProcessHandle exiting = ProcessHandle::Open(StartCommandLine("\"" + std::string(ARGV_PROBE) + "\"", 1));
  ASSERT_TRUE(WaitProcessOrStop(exiting, 20, events, &end));
  EXPECT_TRUE(end.Known);
  EXPECT_FALSE(end.Signalled);
  EXPECT_EQ(end.Code, 3);
  int code = 0;
  EXPECT_EQ(exiting.Wait(0, &code), WaitResult::Ended);
  EXPECT_EQ(code, 3);
  // A signal from outside, while it waits.
  env_.Set("ARGV_PROBE_EXIT", "0");
  env_.Set("ARGV_PROBE_WAIT_FOR", Path("never"));
  const int32_t pid = StartCommandLine("\"" + std::string(ARGV_PROBE) + "\"", 1);
  ProcessHandle killed = ProcessHandle::Open(pid);
  // Events of its own: the first wait's calls must not count towards this one.
  FakeEvents killing;
  killing.onCall = [pid](int n) {
    if (n == 2) kill(pid, SIGTERM);
  };
  end = ProcessEnd{};
  ASSERT_TRUE(WaitProcessOrStop(killed, 20, killing, &end));
  EXPECT_TRUE(end.Known);
  EXPECT_TRUE(end.Signalled);
  EXPECT_EQ(end.Code, SIGTERM);
  // Collected: nothing of it is left.
  EXPECT_EQ(killed.Wait(0), WaitResult::Ended);
  EXPECT_EQ(killed.End().Code, SIGTERM);
  EXPECT_FALSE(ProcessHandle::Open(pid).valid());
}

// Runs `body` in a child of a fork and gives what it returns (the checks
// that failed there, one a line).
std::string InForkedChild(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(result[0]);
    const std::string failed = body();
    (void)!write(result[1], failed.data(), failed.size());
    _exit(0);
  }
  close(result[1]);
  std::string failed;
  char buf[512];
  for (ssize_t n; (n = read(result[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    failed.append(buf, static_cast<size_t>(n));
  }
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed += "the forked child did not end well\n";
  return failed;
}

// With no descriptor left (so no pidfd to be had), a process is still
// waited for until it has ended, by both kinds of wait: the plain one and the
// batch's, which lets events through between its slices.
TEST_F(Processes, AWaitWithoutADescriptorLastsUntilTheProcessEnds) {
  env_.Set("ARGV_PROBE_EXIT", "5");
  const std::string failed = InForkedChild([this] {
    std::string failed;
    auto check = [&failed](bool ok, const char* what) {
      if (!ok) failed += std::string(what) + "\n";
    };
    int32_t batch = 0, tool = 0;
    setenv("ARGV_PROBE_WAIT_FOR", Path("release batch").c_str(), 1);
    if (!StartProcess({ARGV_PROBE}, {}, batch)) return std::string("cannot start\n");
    setenv("ARGV_PROBE_WAIT_FOR", Path("release tool").c_str(), 1);
    if (!StartProcess({ARGV_PROBE}, {}, tool)) return std::string("cannot start\n");
    // Every descriptor this process may have is taken.
    struct rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 256);
    setrlimit(RLIMIT_NOFILE, &files);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    check(errno == EMFILE, "descriptors left");
    ProcessHandle batch_process = ProcessHandle::Open(batch);
    ProcessHandle tool_process = ProcessHandle::Open(tool);
    check(batch_process.valid() && tool_process.valid(), "a running process taken for gone");
    check(tool_process.Wait(0) == WaitResult::TimedOut, "a look says a running process ended");
    // The handles were made without a descriptor and stay so; the waits
    // below run with descriptors to spare (the sanitizers need some of their
    // own).
    for (int fd : taken) close(fd);
    taken.clear();

    FakeEvents release;
    release.onCall = [&](int n) {
      if (n == 2) WriteFileBytes(Path("release batch"), "");
    };
    ProcessEnd end;
    check(WaitProcessOrStop(batch_process, 20, release, &end), "the batch wait ended at once");
    check(release.calls >= 2, "the batch wait ended before the batch");
    check(end.Known && !end.Signalled && end.Code == 5, "the batch's end not told");
    check(batch_process.Wait(0) == WaitResult::Ended && !ProcessHandle::Open(batch).valid(),
          "the batch not collected");

    WriteFileBytes(Path("release tool"), "");
    int code = 0;
    check(tool_process.Wait(-1, &code) == WaitResult::Ended && code == 5, "the wait did not see the tool end");
    check(!ProcessHandle::Open(tool).valid(), "the tool not collected");
    return failed;
  });
  EXPECT_EQ(failed, "");
}

TEST_F(Processes, KillEndsAProcess) {
  env_.Set("ARGV_PROBE_WAIT_FOR", Path("never"));
  int32_t pid = 0;
  ASSERT_TRUE(StartProcess({ARGV_PROBE}, {}, pid));
  ProcessHandle h = ProcessHandle::Open(pid);
  EXPECT_EQ(h.Wait(0), WaitResult::TimedOut);
  EXPECT_TRUE(KillProcess(pid));
  int code = 0;
  EXPECT_EQ(h.Wait(-1, &code), WaitResult::Ended);
  EXPECT_EQ(code, -1);
}

TEST_F(Processes, AHandleTellsHowItsProcessEnded) {
  enum class Ending { Exit3, Killed, CollectedElsewhere };
  struct Case {
    const char* name;
    Ending ending;
    ProcessEnd end;
    int exitCode;
  } cases[] = {
      {"an exit with a status", Ending::Exit3, {true, false, 3}, 3},
      {"a signal", Ending::Killed, {true, true, SIGKILL}, -1},
      // Someone else took its end: there is none left to tell.
      {"collected elsewhere", Ending::CollectedElsewhere, {false, false, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.Set("ARGV_PROBE_EXIT", c.ending == Ending::Exit3 ? "3" : "0");
    env_.Set("ARGV_PROBE_WAIT_FOR", c.ending == Ending::Killed ? Path("never") : Path("go"));
    WriteFileBytes(Path("go"), "");
    int32_t pid = 0;
    ASSERT_TRUE(StartProcess({ARGV_PROBE}, {}, pid));
    ProcessHandle h = ProcessHandle::Open(pid);
    ASSERT_TRUE(h.valid());
    if (c.ending == Ending::Killed) kill(pid, SIGKILL);
    if (c.ending == Ending::CollectedElsewhere) {
      ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    }
    int code = 1234;
    EXPECT_EQ(h.Wait(-1, &code), WaitResult::Ended);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(h.End().Known, c.end.Known);
    EXPECT_EQ(h.End().Signalled, c.end.Signalled);
    EXPECT_EQ(h.End().Code, c.end.Code);
    // Asked again, the same.
    EXPECT_EQ(h.Wait(0), WaitResult::Ended);
    EXPECT_EQ(h.End().Code, c.end.Code);
  }
}

using test::WaitFor;

TEST_F(Processes, AnInterpreterInAGroupOfItsOwnEndsWithEverythingItStarted) {
  // The interpreter runs a program that waits (for a minute at most) for a
  // file that never comes.
  env_.Set("ARGV_PROBE_WAIT_FOR", Path("never"));
  WriteFileBytes(Path("wait.bat"), "@\"" + std::string(ARGV_PROBE) + "\"\r\n");
  // Killed at once, or asked first: the interpreter then ends what it
  // started and itself by the signal it was asked with.
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "the interpreter asked to stop" : "the group killed");
    WriteFileBytes(records_, "");
    StartOptions options;
    options.workingFolder = dir_;
    options.newProcessGroup = true;
    int32_t pid = 0;
    ASSERT_TRUE(StartProcess({NESK_CMD, "/c", "wait.bat"}, options, pid));
    ProcessHandle interpreter = ProcessHandle::Open(pid);
    EXPECT_EQ(getpgid(pid), pid);
    ASSERT_TRUE(WaitFor([&] { return ReadRecords(records_).size() == 1; }));
    EXPECT_TRUE(ProcessGroupRunning(pid));
    GroupStop stop;
    stop.askLeader = ask;
    stop.graceMs = 20000;
    stop.goneMs = 20000;
    EXPECT_TRUE(StopProcessGroup(pid, stop));
    EXPECT_FALSE(ProcessGroupRunning(pid));
    EXPECT_EQ(interpreter.Wait(-1), WaitResult::Ended);
    EXPECT_TRUE(interpreter.End().Signalled);
    EXPECT_EQ(interpreter.End().Code, ask ? SIGTERM : SIGKILL);
  }
}

TEST_F(Processes, AProcessStartedToDieWithUsEndsWithTheThreadThatStartedIt) {
  env_.Set("ARGV_PROBE_WAIT_FOR", Path("never"));
  for (int death_signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(death_signal);
    int32_t pid = 0;
    ProcessHandle probe;
    std::thread starter([&] {
      StartOptions options;
      options.parentDeathSignal = death_signal;
      ASSERT_TRUE(StartProcess({ARGV_PROBE}, options, pid));
      probe = ProcessHandle::Open(pid);
    });
    starter.join();
    ASSERT_TRUE(probe.valid());
    // Killed, not ended by itself a minute later with status 0.
    int code = 0;
    EXPECT_EQ(probe.Wait(-1, &code), WaitResult::Ended);
    EXPECT_EQ(code, -1);
  }
}

TEST_F(Processes, ShortPathIsThePathWhenItExists) {
  std::string existing = Path("here.wav");
  WriteFileBytes(existing, "");
  EXPECT_EQ(GetShortPath(existing), existing);
  std::string missing = Path("missing.wav");
  EXPECT_EQ(GetShortPath(missing), "");
}

}  // namespace
}  // namespace nesk
