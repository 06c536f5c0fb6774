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
// - no line before it changes or deletes its input or its sample's frequency
//   tables (`<sample>_wav.frq`, `.frt`), which every resampler line reads;
// - when it may write those tables (by its flags, or because none is stored:
//   the resampler's own rule, resampler/flags.h), no line before it touches
//   them at all, not even "if exist": the notes before it on that sample
//   read the tables it would replace, the tests before it would see tables
//   that in order do not exist yet, and the notes after it wait for it.
// Paths are compared as the files they name (PathKey): whole, absolute, with
// links followed.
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
// file removed when the batch ends. The programs started early are started
// and stopped as every program of the interpreter is (children.cpp).
#include <errno.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "interpreter.h"
#include "interpreter_internal.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "resampler/flags.h"
#include "resampler/frequency_table.h"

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
// Processes used ahead at most: their programs, with the one running in
// order, fit the stop handlers' table.
constexpr int kMaxProcesses = (kMaxChildren - 1) / kStartedPerProcess;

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

// May `t` change, read or test the file at `path`? (A test of a path is
// answered alike whatever is written inside it or above it.)
bool Meets(const Touch& t, const std::string& path) {
  if (!t.pattern.empty()) return ParentOf(path) == t.path && WildcardMatch(t.pattern, NameOf(path));
  if (t.kind == Touch::Test) return path == t.path;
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

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void Interpreter::SetLookAhead(int processes) { lookAheadProcesses_ = std::min(processes, kMaxProcesses); }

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
    while (!stack_.empty() && read_ < maxLines_ && seen_ < window_ && !in_.NoRoomAhead()) {
      SimFrame& f = stack_.back();
      if (f.next >= f.lines->size()) {
        stack_.pop_back();
        continue;
      }
      ++read_;
      const std::optional<std::string> text = CommandText((*f.lines)[f.next++], vars_, f.params);
      if (text && !Follow(ParseCommand(*text))) return;
    }
  }

 private:
  struct SimFrame {
    const std::vector<std::string>* lines;
    std::vector<std::string> params;
    size_t next;
    int depth;
  };

  std::string Key(const std::string& pathText, bool followLast = true) const {
    return in_.PathKey(pathText, followLast);
  }

  // Whether a line read so far may change (or read) the path; a test of a
  // path changes nothing.
  bool Touched(const std::string& path) const {
    for (const Touch& t : touches)
      if (t.kind != Touch::Test && Meets(t, path)) return true;
    return false;
  }

  // False: the line cannot be followed (the reading ends).
  bool Follow(const Command& c) {
    for (const Command::Test& test : c.tests) {
      const std::optional<bool> exists = ExistsThen(test.path);
      if (!exists) return false;
      if (*exists == test.negate) return true;  // the command does not run
    }
    if (c.kind == Command::Unknown || c.kind == Command::Copy) return false;
    if (!c.error.empty()) return true;  // refused whole: it changes nothing
    switch (c.kind) {
      case Command::Set:
        vars_.Set(c.name, c.value);
        return true;
      case Command::Call:
        return Call(c);
      case Command::Goto: {
        SimFrame& f = stack_.back();
        const std::optional<size_t> target = FindLabel(*f.lines, f.next, c.target);
        if (!target) {
          stack_.pop_back();
        } else {
          f.next = *target;
        }
        return true;
      }
      case Command::Del:
        return Del(c);
      case Command::Mkdir:
        for (const std::string& p : c.paths) touches.push_back({Touch::Write, Key(p), {}, false});
        return true;
      case Command::Program:
        return Program(c);
      default:
        return true;
    }
  }

  bool Call(const Command& c) {
    const int depth = stack_.back().depth + 1;
    if (depth > kMaxCallDepth) return false;
    const std::string path = Key(c.target);
    if (Touched(path)) return false;
    auto it = loaded_.find(path);
    if (it == loaded_.end()) {
      std::string bytes;
      if (!ReadWholeFile(in_.Resolve(c.target), bytes)) return false;
      it = loaded_.emplace(path, SplitLines(FromProcessLines(bytes))).first;
    }
    stack_.push_back({&it->second, c.params, 0, depth});
    return true;
  }

  // Whether a path exists when its line comes; nothing when a line before it
  // may change that. The test is kept among the touches: a line after it
  // that may make or remove what it tests (beside its own output, hidden
  // until its turn) must not run before it.
  std::optional<bool> ExistsThen(const std::string& pathText) {
    if (IsNullDevice(pathText)) {
      // A folder's existence, which no program started ahead changes: the
      // test need not be kept.
      const std::string folder = FolderPart(pathText);
      if (!folder.empty() && Touched(Key(folder))) return std::nullopt;
      return in_.Exists(pathText);
    }
    const std::string name = FileNamePart(pathText);
    if (HasWildcard(name)) {
      const std::string folderText = FolderPart(pathText);
      if (HasWildcard(folderText)) return false;
      const std::string folder = Key(folderText.empty() ? "." : folderText);
      for (const Touch& t : touches)
        if (t.kind != Touch::Test && MeetsPattern(t, folder, name)) return std::nullopt;
      touches.push_back({Touch::Test, folder, name, false});
      return in_.Exists(pathText);
    }
    const std::string path = Key(pathText);
    if (Touched(path)) return std::nullopt;
    touches.push_back({Touch::Test, path, {}, false});
    return in_.Exists(pathText);
  }

  bool Del(const Command& c) {
    for (const std::string& p : c.paths) {
      if (IsNullDevice(p)) continue;
      const std::string folderText = FolderPart(p);
      if (HasWildcard(folderText)) continue;
      const std::string name = FileNamePart(p);
      if (HasWildcard(name)) {
        touches.push_back({Touch::Delete, Key(folderText.empty() ? "." : folderText), name, false});
      } else {
        touches.push_back({Touch::Delete, Key(p), {}, false});
      }
    }
    return true;
  }

  // What a resampler line does: writes its output (first), reads its input
  // and its sample's tables, and writes the tables where it may (its flags,
  // its fifth argument, ask for it, or no table is stored now: a line before
  // it that may store or remove one keeps it from starting in any case).
  std::vector<Touch> ResamplerTouches(const std::vector<std::string>& argv) const {
    const std::string sample = in_.Resolve(argv[1]);
    const std::string frq = in_.KeyOf(resampler::frq_file_name(sample), true);
    const bool writes = resampler::may_write_tables(argv.size() > 5 ? argv[5] : "", PathExists(frq));
    const Touch::Kind tables = writes ? Touch::Write : Touch::Read;
    return {{Touch::Write, Key(argv[2]), {}, false},
            {Touch::Read, Key(argv[1]), {}, false},
            {tables, frq, {}, false},
            {tables, in_.KeyOf(resampler::frt_file_name(sample), true), {}, false}};
  }

  // Whether no line read so far changes what the resampler line reads, nor
  // touches what it writes: only reads and tests meet reads, and its output
  // may be deleted or tested before it (it does not exist yet, and it is
  // hidden until its turn).
  bool MayStart(const std::vector<Touch>& line) const {
    if (line[0].path == line[1].path) return false;
    for (const Touch& t : line) {
      for (const Touch& before : touches) {
        if (!Meets(before, t.path)) continue;
        if (t.kind == Touch::Read && (before.kind == Touch::Read || before.kind == Touch::Test)) continue;
        if (&t == &line[0] && (before.kind == Touch::Delete || before.kind == Touch::Test)) continue;
        return false;
      }
    }
    return true;
  }

  bool Program(const Command& c) {
    const std::vector<std::string>& argv = c.argv;
    if (argv.size() < 3) return false;
    const std::string* resamp = vars_.Get("resamp");
    const std::string* tool = vars_.Get("tool");
    if (!resamp || !tool) return false;
    if (argv[0] == *tool) {
      // Writes files named after its output, reads its input.
      touches.push_back({Touch::Write, Key(argv[1], false), {}, true});
      touches.push_back({Touch::Read, Key(argv[2]), {}, false});
      return true;
    }
    if (argv[0] != *resamp) return false;
    ++seen_;
    std::vector<Touch> line = ResamplerTouches(argv);
    if (MayStart(line)) in_.StartAhead(c.text, vars_, argv, LexicalPath(in_.Resolve(argv[2])), line);
    touches.insert(touches.end(), line.begin(), line.end());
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

bool Interpreter::NoRoomAhead() const {
  int running = 0;
  for (const auto& j : jobs_) running += !j->ended;
  return running >= lookAheadProcesses_ ||
         static_cast<int>(jobs_.size()) >= kStartedPerProcess * lookAheadProcesses_;
}

void Interpreter::LookAhead(const std::vector<Touch>* running) {
  CollectEndedJobs();
  // Reading ahead again finds more only after a program ended or a line
  // changed files.
  if (changes_ < nextRead_ || NoRoomAhead()) return;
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
                             const std::string& file, std::vector<Touch> touches) {
  const std::string& output = touches[0].path;
  for (const auto& j : jobs_)
    if (j->output == output || j->line == line) return;  // started already
  if (NoRoomAhead() || PathExists(file)) return;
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
  job->touches = std::move(touches);
  out_.flush();
  err_.flush();
  std::string error;
  if (!StartChild(argv, job->env, folder_, file, job->child, error)) {
    // In order, the line runs and reports what went wrong.
    job->startFailed = true;
    job->ended = true;
  }
  jobs_.push_back(std::move(job));
}

void Interpreter::CollectEndedJobs() {
  for (auto& j : jobs_) {
    if (j->ended) continue;
    if (Collect(j->child, true, j->status)) {
      j->ended = true;
      ++changes_;
    }
  }
}

void Interpreter::DropJob(size_t index, bool removeFile) {
  Job& j = *jobs_[index];
  EndChild(j.child, removeFile && !j.startFailed);
  jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool Interpreter::TakeStartedLine(const std::string& text, const std::vector<std::pair<std::string, std::string>>& env,
                                  int& status) {
  auto find = [&] {
    size_t index = 0;
    while (index < jobs_.size() && jobs_[index]->line != text) ++index;
    return index;
  };
  size_t index = find();
  if (index == jobs_.size()) return false;
  if (jobs_[index]->env != env || jobs_[index]->startFailed) {
    // Not the run this line makes: undo it and run the line in order.
    DropJob(index, true);
    return false;
  }
  const std::vector<Touch> running = jobs_[index]->touches;
  while (!jobs_[index]->ended) {
    // Block until some child ends (without collecting it), collect the ended
    // ones, and start more while waiting for this one.
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      // Never a success while the program may still run: it is ended.
      err_ << "waiting for a program failed: " << std::strerror(errno) << "\n";
      DropJob(index, true);
      status = 1;
      return true;
    }
    bool ours = false;
    for (const auto& j : jobs_) ours |= !j->ended && j->child.pid == info.si_pid;
    if (!ours && !AwaitEnd(jobs_[index]->child)) {
      // Some other child ended: this line's program alone is waited for.
      err_ << "waiting for a program failed: " << std::strerror(errno) << "\n";
      DropJob(index, true);
      status = 1;
      return true;
    }
    LookAhead(&running);
    index = find();  // the list may have grown
  }
  status = jobs_[index]->status;
  DropJob(index, false);
  return true;
}

void Interpreter::DropJobsNamedBy(const std::vector<std::string>& argv) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string path = PathKey(FromProcessText(argv[i]));
    for (size_t k = jobs_.size(); k-- > 0;)
      if (jobs_[k]->output == path) DropJob(k, true);
  }
}

void Interpreter::EndJobs() {
  while (!jobs_.empty()) DropJob(jobs_.size() - 1, true);
}

bool Interpreter::HiddenAhead(const std::string& key) const {
  for (const auto& j : jobs_)
    if (!j->startFailed && j->output == key) return true;
  return false;
}

}  // namespace nesk::cmd
