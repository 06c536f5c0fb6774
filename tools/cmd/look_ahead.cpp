// Running the resampler lines of a render batch ahead of their turn.
//
// A render batch calls its helper once per note; the helper runs the
// resampler into the note's own file and then the wave tool, which appends
// that file to the output. The notes are independent until they are joined,
// so while the batch is walked in order, the resampler lines of later notes
// can run on the other processors. A line is started early only when the
// result is certain to be what running it in order gives:
// - the walk from where the batch stands to that line is read ahead on a copy
//   of the variables: every "set", "call", "goto" and "if exist" on the way is
//   followed, and a test of a path that a line before it may change ends the
//   reading (nothing after it is started);
// - the line, after expansion, runs the program that the variable "resamp"
//   names, with the same text and environment it will have at its turn;
// - its output file does not exist now, and no line before it reads or writes
//   it (a line before it may delete it: in order the file does not exist yet,
//   so that deletes nothing);
// - no line before it changes its input.
// Only "set", "call", "goto", "if exist", "del", "mkdir", "rem" and program
// lines that run the resampler or the program that "tool" names (which writes
// only files whose paths begin with its first argument and reads its second)
// are read ahead; anything else ends the reading, and a batch that does not
// name both programs runs strictly in order.
//
// Until its line is reached, the file of a line started early is hidden from
// the batch ("if exist", "del", "copy" see what they would see in order).
// When the line comes, it is the same text with the same environment: the
// interpreter waits for the program started early and takes its exit status
// as the line's. Whatever was started and never reached is killed and its
// file removed when the batch ends. The programs started early stay in the
// interpreter's process group, die with it (parent-death signal), and are
// killed, with their files removed, when the interpreter is stopped by
// SIGTERM, SIGINT or SIGHUP.
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "interpreter.h"
#include "interpreter_internal.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"

namespace nesk::cmd {

using namespace detail;

namespace {

// How far ahead the batch is read, in resampler lines per process, and how
// many programs may be started ahead in all (running or ended, not yet
// reached), per process.
constexpr int kReadAheadPerProcess = 4;
constexpr int kStartedPerProcess = 2;
// Lines read ahead at most in one pass, per process: enough for the window
// of a render batch (a dozen lines a note), and a bound on the work of a pass
// where every note is already rendered and no resampler line comes.
constexpr int kReadLinesPerProcess = 64;
// Lines that change files (about two a note) before a pass that met no
// resampler line is repeated.
constexpr uint64_t kQuietChanges = 8;

// The table the stop handlers read: one entry per program started ahead.
constexpr int kStopSlots = 512;
struct StopEntry {
  volatile sig_atomic_t state;  // 0 free, 1 running, 2 ended (not reached)
  volatile pid_t pid;
  char output[4096];
};
StopEntry g_stop[kStopSlots];

int TakeStopSlot(pid_t pid, const std::string& output) {
  if (output.size() >= sizeof g_stop[0].output) return -1;
  for (int i = 0; i < kStopSlots; ++i) {
    if (g_stop[i].state != 0) continue;
    std::memcpy(g_stop[i].output, output.c_str(), output.size() + 1);
    g_stop[i].pid = pid;
    g_stop[i].state = 1;
    return i;
  }
  return -1;
}

void StopHandler(int sig) {
  const int saved = errno;
  for (auto& e : g_stop)
    if (e.state == 1) ::kill(e.pid, SIGKILL);
  for (auto& e : g_stop) {
    if (e.state == 0) continue;
    if (e.state == 1) {
      int st;
      ::waitpid(e.pid, &st, 0);
    }
    ::unlink(e.output);
    e.state = 0;
  }
  errno = saved;
  // Leading a process group of our own (as the editor starts us), the
  // program running in order goes with us.
  if (::getpgrp() == ::getpid()) ::kill(0, SIGKILL);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// True when `inner` lies inside the folder `outer`.
bool Inside(std::string_view inner, std::string_view outer) {
  return inner.size() > outer.size() && StartsWith(inner, outer) &&
         (outer.back() == '/' || inner[outer.size()] == '/');
}

std::string ParentOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Whether two wildcard patterns can match one name: their literal heads and
// tails must agree (a test that never says "no" wrongly).
bool PatternsMayMeet(std::string_view a, std::string_view b) {
  auto head = [](std::string_view p) { return p.substr(0, p.find_first_of("*?")); };
  auto tail = [](std::string_view p) {
    const size_t last = p.find_last_of("*?");
    return last == std::string_view::npos ? p : p.substr(last + 1);
  };
  const std::string_view ha = head(a), hb = head(b), ta = tail(a), tb = tail(b);
  const size_t h = std::min(ha.size(), hb.size());
  const size_t t = std::min(ta.size(), tb.size());
  return ha.substr(0, h) == hb.substr(0, h) && ta.substr(ta.size() - t) == tb.substr(tb.size() - t);
}

using Touch = Interpreter::Touch;

// May `t` change or read the file at `path`?
bool Meets(const Touch& t, const std::string& path) {
  if (!t.pattern.empty()) return ParentOf(path) == t.path && WildcardMatch(t.pattern, NameOf(path));
  if (t.prefix) return StartsWith(path, t.path) || Inside(t.path, path);
  return path == t.path || Inside(path, t.path) || Inside(t.path, path);
}

// May `t` change or read an entry of `folder` whose name matches `pattern`?
bool MeetsPattern(const Touch& t, const std::string& folder, const std::string& pattern) {
  if (!t.pattern.empty()) return t.path == folder && PatternsMayMeet(t.pattern, pattern);
  const std::string literal = folder + "/" + pattern.substr(0, pattern.find_first_of("*?"));
  if (t.prefix) return StartsWith(literal, t.path) || StartsWith(t.path, literal) || Inside(folder, t.path);
  if (t.path == folder || Inside(folder, t.path)) return true;
  if (!Inside(t.path, folder)) return false;
  // The entry of the folder that holds (or is) the touched path.
  const size_t from = folder.size() + (folder.back() == '/' ? 0 : 1);
  const size_t end = t.path.find('/', from);
  return WildcardMatch(pattern, std::string_view(t.path).substr(from, end == std::string::npos ? end : end - from));
}

// Starts a program as StartProcess does (argument vector, the environment
// given, our folder, only the standard handles), and also asks the kernel to
// kill it when the interpreter ends. Gives the process id, or -1 with errno.
// The caller blocks every signal first and gives the mask to restore in the
// child.
pid_t SpawnBound(const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& env, const std::string& folder,
                 const sigset_t& old) {
  std::vector<char*> av;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  std::vector<std::string> entries;
  entries.reserve(env.size());
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> ev;
  for (auto& e : entries) ev.push_back(e.data());
  ev.push_back(nullptr);
  const std::string dir = NativePath(folder);

  // The child shares our memory until it calls execve: it only makes system
  // calls, and reports a failure through `failure`. Signals stay blocked
  // until our handlers are reset to the default in it.
  volatile int failure = 0;
  const pid_t parent = ::getpid();
  const pid_t pid = vfork();
  if (pid == 0) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      ::sigaction(sig, &dfl, nullptr);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
      failure = errno;
      ::_exit(127);
    }
#ifdef SYS_close_range
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
#endif
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::execve(program.c_str(), av.data(), ev.data());
    failure = errno ? errno : ENOEXEC;
    ::_exit(127);
  }
  if (pid < 0) return -1;
  if (failure != 0) {
    int st;
    ::waitpid(pid, &st, 0);
    errno = failure;
    return -1;
  }
  return pid;
}

int LineStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1; }

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = StopHandler;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

// Walks the batch ahead on copies of the variables and the frames, starting
// what may be started.
class Interpreter::Simulation {
 public:
  Simulation(Interpreter& in, int window, int maxLines)
      : in_(in), vars_(in.vars_), window_(window), maxLines_(maxLines) {
    for (Frame* f : in.frames_) stack_.push_back({&f->lines, f->params, f->next, f->depth});
  }
  std::vector<Touch> touches;

  // The pass read as far as it may and met no resampler line.
  bool Quiet() const { return seen_ == 0 && read_ >= maxLines_; }

  void Run() {
    int& read = read_;
    while (!stack_.empty() && read < maxLines_ && seen_ < window_ && !in_.Full()) {
      SimFrame& f = stack_.back();
      if (f.next >= f.lines->size()) {
        stack_.pop_back();
        continue;
      }
      ++read;
      const std::string& raw = (*f.lines)[f.next++];
      std::string_view trimmed = TrimLeft(raw);
      if (trimmed.empty() || trimmed.front() == ':') continue;
      const std::string expanded = ExpandLine(raw, vars_, f.params);
      std::string_view line = TrimLeft(expanded);
      while (!line.empty() && line.front() == '@') line = TrimLeft(line.substr(1));
      if (line.empty()) continue;
      if (!Dispatch(line)) return;
    }
  }

 private:
  struct SimFrame {
    const std::vector<std::string>* lines;
    std::vector<std::string> params;
    size_t next;
    int depth;
  };

  std::string Full(const std::string& pathText) const { return LexicalPath(in_.Resolve(pathText)); }

  // Whether a line read so far may touch the path in one of two ways.
  bool Touched(const std::string& path, Touch::Kind a, Touch::Kind b) const {
    for (const Touch& t : touches)
      if ((t.kind == a || t.kind == b) && Meets(t, path)) return true;
    return false;
  }
  bool Touched(const std::string& path) const {
    for (const Touch& t : touches)
      if (Meets(t, path)) return true;
    return false;
  }

  // False: the line cannot be followed (the reading ends).
  bool Dispatch(std::string_view text) {
    if (!text.empty() && text.front() == '"') return Program(text);
    auto [word, args] = FirstWord(text);
    if (SameName(word, "rem")) return true;
    if (SameName(word, "set")) {
      const size_t eq = args.find('=');
      if (eq != std::string_view::npos && eq != 0) vars_.Set(args.substr(0, eq), args.substr(eq + 1));
      return true;
    }
    if (SameName(word, "call")) return Call(args);
    if (SameName(word, "if")) return If(args);
    if (SameName(word, "goto")) {
      auto [label, ignored] = FirstWord(args);
      while (!label.empty() && label.front() == ':') label.remove_prefix(1);
      if (label.empty()) return true;
      SimFrame& f = stack_.back();
      const std::optional<size_t> target = FindLabel(*f.lines, f.next, label);
      if (!target) {
        stack_.pop_back();
      } else {
        f.next = *target;
      }
      return true;
    }
    if (SameName(word, "del")) return Del(args);
    if (SameName(word, "mkdir")) {
      for (const Token& t : Tokens(args, false)) touches.push_back({Touch::Write, Full(t.text), {}, false});
      return true;
    }
    if (word.find_first_of("/\\") != std::string_view::npos) return Program(text);
    return false;
  }

  bool Call(std::string_view args) {
    std::vector<std::string> params = SplitBatchParameters(args);
    if (params.empty()) return false;
    const std::string target = PathToken(params[0]).first;
    const int depth = stack_.back().depth + 1;
    if (!HasBatchExtension(target) || depth > kMaxCallDepth) return false;
    const std::string path = Full(target);
    if (Touched(path)) return false;
    auto it = loaded_.find(path);
    if (it == loaded_.end()) {
      std::string bytes;
      if (!ReadWholeFile(in_.Resolve(target), bytes)) return false;
      it = loaded_.emplace(path, SplitLines(FromProcessLines(bytes))).first;
    }
    stack_.push_back({&it->second, std::move(params), 0, depth});
    return true;
  }

  // Whether a path exists when its line comes; nothing when a line before it
  // may change that.
  std::optional<bool> ExistsThen(const std::string& pathText) const {
    if (IsNullDevice(pathText)) {
      const std::string folder = FolderPart(pathText);
      if (!folder.empty() && Touched(Full(folder))) return std::nullopt;
      return in_.Exists(pathText);
    }
    const std::string name = FileNamePart(pathText);
    if (HasWildcard(name)) {
      const std::string folderText = FolderPart(pathText);
      if (HasWildcard(folderText)) return false;
      const std::string folder = Full(folderText.empty() ? "." : folderText);
      for (const Touch& t : touches)
        if (MeetsPattern(t, folder, name)) return std::nullopt;
      return in_.Exists(pathText);
    }
    if (Touched(Full(pathText))) return std::nullopt;
    return in_.Exists(pathText);
  }

  bool If(std::string_view args) {
    auto [first, rest] = FirstWord(args);
    bool negate = false;
    if (SameName(first, "not")) {
      negate = true;
      std::tie(first, rest) = FirstWord(rest);
    }
    if (!SameName(first, "exist")) return false;
    auto [path, command] = PathToken(rest);
    if (path.empty() || command.empty()) return true;
    const std::optional<bool> exists = ExistsThen(path);
    if (!exists) return false;
    return *exists != negate ? Dispatch(command) : true;
  }

  bool Del(std::string_view args) {
    const std::vector<Token> tokens = Tokens(args, false);
    for (const Token& t : tokens)
      if (IsSwitch(t)) return true;  // the line is refused whole
    for (const Token& t : tokens) {
      if (IsNullDevice(t.text)) continue;
      const std::string folderText = FolderPart(t.text);
      if (HasWildcard(folderText)) continue;
      const std::string name = FileNamePart(t.text);
      if (HasWildcard(name)) {
        touches.push_back({Touch::Delete, Full(folderText.empty() ? "." : folderText), name, false});
      } else {
        touches.push_back({Touch::Delete, Full(t.text), {}, false});
      }
    }
    return true;
  }

  bool Program(std::string_view text) {
    std::vector<std::string> argv = SplitCommandLine(text);
    if (argv.empty() || argv[0].empty() || argv.size() < 3) return false;
    const std::string* resamp = vars_.Get("resamp");
    const std::string* tool = vars_.Get("tool");
    if (!resamp || !tool) return false;
    const std::string first = Full(argv[1]);
    const std::string second = Full(argv[2]);
    if (argv[0] == *tool) {
      // Writes files named after its output, reads its input.
      touches.push_back({Touch::Write, first, {}, true});
      touches.push_back({Touch::Read, second, {}, false});
      return true;
    }
    if (argv[0] != *resamp) return false;
    ++seen_;
    const std::string& input = first;
    const std::string& output = second;
    // Its output neither read nor written before it, its input not changed.
    if (input != output && !Touched(output, Touch::Read, Touch::Write) &&
        !Touched(input, Touch::Write, Touch::Delete))
      in_.StartAhead(std::string(text), vars_, std::move(argv), output, input);
    touches.push_back({Touch::Write, output, {}, true});
    touches.push_back({Touch::Read, input, {}, false});
    return true;
  }

  Interpreter& in_;
  Variables vars_;
  int window_;
  int maxLines_;
  int read_ = 0;
  int seen_ = 0;
  std::vector<SimFrame> stack_;
  std::map<std::string, std::vector<std::string>> loaded_;
};

bool Interpreter::Full() const {
  int running = 0;
  for (const auto& j : jobs_) running += !j->ended;
  return running >= lookAheadProcesses_ ||
         static_cast<int>(jobs_.size()) >= kStartedPerProcess * lookAheadProcesses_;
}

void Interpreter::LookAhead(const std::vector<Touch>* running) {
  CollectEndedJobs();
  // Reading ahead again finds more only after a program ended or a line
  // changed files.
  if (changes_ < nextRead_ || Full()) return;
  const int maxLines = kReadLinesPerProcess * lookAheadProcesses_;
  Simulation walk(*this, kReadAheadPerProcess * lookAheadProcesses_, maxLines);
  if (running) walk.touches = *running;
  walk.Run();
  // A pass that read its whole length without meeting a resampler line (the
  // notes ahead are rendered already) is not repeated for a few notes: what
  // the next passes would add lies far ahead still.
  nextRead_ = changes_ + (walk.Quiet() ? kQuietChanges : 1);
}

void Interpreter::StartAhead(std::string line, const Variables& vars, std::vector<std::string> argv,
                             const std::string& output, const std::string& input) {
  for (const auto& j : jobs_)
    if (j->output == output || j->line == line) return;  // started already
  if (Full() || PathExists(output)) return;
  std::string name = argv[0];
  if (name.find_first_of("/\\") != std::string::npos) name = Resolve(name);
  const std::string* pathList = vars.Get("PATH");
  const std::string empty;
  const std::string program = FindProgram(name, pathList ? pathList : &empty);
  if (program.empty()) return;  // in order, the line reports it
  argv[0] = program;
  for (size_t i = 1; i < argv.size(); ++i) argv[i] = ToProcessText(argv[i]);
  auto job = std::make_unique<Job>();
  job->line = std::move(line);
  job->env = vars.ForProgram();
  job->output = output;
  job->input = input;
  out_.flush();
  err_.flush();
  // A stop signal waits until the new program is in the stop handlers' table.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  job->pid = SpawnBound(program, argv, job->env, folder_, old);
  if (job->pid < 0) {
    job->startFailed = true;
    job->ended = true;
  } else {
    job->slot = TakeStopSlot(job->pid, output);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (job->pid >= 0 && job->slot < 0) {
    // Not one the stop handlers could clean up after: end it at once.
    ::kill(job->pid, SIGKILL);
    int st;
    ::waitpid(job->pid, &st, 0);
    ::unlink(output.c_str());
    return;
  }
  jobs_.push_back(std::move(job));
}

void Interpreter::CollectEndedJobs() {
  for (auto& j : jobs_) {
    if (j->ended) continue;
    int st = 0;
    const pid_t r = ::waitpid(j->pid, &st, WNOHANG);
    if (r == j->pid || (r < 0 && errno == ECHILD)) {
      j->ended = true;
      ++changes_;
      j->status = r == j->pid ? LineStatus(st) : 1;
      if (j->slot >= 0) g_stop[j->slot].state = 2;
    }
  }
}

void Interpreter::DropJob(size_t index, bool removeFile) {
  Job& j = *jobs_[index];
  if (!j.ended) {
    ::kill(j.pid, SIGKILL);
    int st;
    ::waitpid(j.pid, &st, 0);
    j.ended = true;
  }
  if (removeFile && !j.startFailed) ::unlink(j.output.c_str());
  if (j.slot >= 0) g_stop[j.slot].state = 0;
  jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool Interpreter::TakeStartedLine(const std::string& text, const std::vector<std::pair<std::string, std::string>>& env,
                                  int& status) {
  size_t index = 0;
  while (index < jobs_.size() && jobs_[index]->line != text) ++index;
  if (index == jobs_.size()) return false;
  if (jobs_[index]->env != env || jobs_[index]->startFailed) {
    // Not the run this line makes: undo it and run the line in order.
    Job& j = *jobs_[index];
    if (!j.ended) {
      int st;
      ::waitpid(j.pid, &st, 0);
      j.ended = true;
    }
    DropJob(index, true);
    return false;
  }
  const std::vector<Touch> running{{Touch::Write, jobs_[index]->output, {}, true},
                                   {Touch::Read, jobs_[index]->input, {}, false}};
  while (!jobs_[index]->ended) {
    // Block until some child ends (without collecting it), collect the ended
    // ones, and start more while waiting for this one.
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      break;
    }
    bool ours = false;
    for (const auto& j : jobs_) ours |= !j->ended && j->pid == info.si_pid;
    if (!ours) {
      // Some other child: wait for this line's program alone.
      int st = 0;
      while (::waitpid(jobs_[index]->pid, &st, 0) < 0 && errno == EINTR) {
      }
      jobs_[index]->ended = true;
      jobs_[index]->status = LineStatus(st);
      break;
    }
    const std::string wanted = jobs_[index]->line;
    LookAhead(&running);
    // The list may have grown; find the line again.
    index = 0;
    while (jobs_[index]->line != wanted) ++index;
  }
  status = jobs_[index]->status;
  DropJob(index, false);
  return true;
}

void Interpreter::DropJobsNamedBy(const std::vector<std::string>& argv) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string path = LexicalPath(Resolve(FromProcessText(argv[i])));
    for (size_t k = jobs_.size(); k-- > 0;)
      if (jobs_[k]->output == path) DropJob(k, true);
  }
}

void Interpreter::EndJobs() {
  while (!jobs_.empty()) DropJob(jobs_.size() - 1, true);
}

bool Interpreter::HiddenAhead(const std::string& resolved) const {
  for (const auto& j : jobs_)
    if (!j->startFailed && StartsWith(resolved, j->output)) return true;
  return false;
}

}  // namespace nesk::cmd
