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
// Paths are compared as the files they name: whole, absolute, looked up as the
// kernel will look them up, through every link on the way (one whose end does
// not exist yet included: a line may make it). Lines read ahead never make a
// link, but they may remove one ("del") or put a file in its place (a program
// writing at a link's name), so a path whose lookup crosses a link that a
// line before it may touch is not answered: the reading ends there. A path
// that crosses a folder a line before it may make is met by that line.
// Only "set", "call", "goto", "if exist", "del", "mkdir", "rem" and program
// lines that run the resampler or the wave tool built beside the interpreter
// (which writes only files whose paths begin with its first argument and
// reads its second) are read ahead; anything else ends the reading, a program
// that "tool" names but that is not that wave tool included, and a batch that
// does not name both programs runs strictly in order.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "interpreter.h"
#include "cmd/messages.h"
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

// Links a lookup follows at most before it fails, as the kernel's.
constexpr int kMaxLinkHops = 40;

// A path as the kernel looks it up, part by part from the root.
struct Lookup {
  std::string key = "/";           // where it lands: absolute, no "." or ".." parts
  std::vector<std::string> links;  // the links it went through, each by its own name (as a key)
  std::string missing;             // the first part that does not exist, if one does not
  int hops = 0;
  bool sure = true;  // false: a link that cannot be read, or too many links
};

// Goes on from where `l` stands (a folder's key) along `path`, relative to it
// or absolute. A link is followed where it is not the last part or where
// `followLast`; past a part that does not exist the rest is taken as written,
// as it will be once that part is made as a folder.
void Walk(Lookup& l, std::string_view path, bool followLast) {
  std::vector<std::string> pending;  // the parts still to go, the next one last
  auto push = [&pending](std::string_view p) {
    std::vector<std::string> parts;
    for (size_t from = 0; from <= p.size();) {
      const size_t cut = std::min(p.find('/', from), p.size());
      parts.emplace_back(p.substr(from, cut - from));
      from = cut + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  if (!path.empty() && path.front() == '/') l.key = "/";
  push(path);
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Above a part that does not exist, where the lookup would stand once
      // that part is made is not known here.
      if (l.missing == l.key) {
        l.sure = false;
        return;
      }
      l.key = ParentOf(l.key);
      continue;
    }
    std::string next = l.key == "/" ? "/" + part : l.key + "/" + part;
    struct stat st {};
    if (l.missing.empty() && lstat(next.c_str(), &st) != 0) l.missing = next;
    if (l.missing.empty() && S_ISLNK(st.st_mode) && (!pending.empty() || followLast)) {
      std::error_code ec;
      const std::string target = std::filesystem::read_symlink(next, ec).string();
      l.links.push_back(std::move(next));
      if (ec || target.empty() || ++l.hops > kMaxLinkHops) {
        l.sure = false;
        return;
      }
      if (target.front() == '/') l.key = "/";
      push(target);
      continue;
    }
    l.key = std::move(next);
  }
}

// The wave tool built beside the interpreter, when there is one.
const std::optional<WaveToolBuiltin>& BuiltWaveTool() {
  static const std::optional<WaveToolBuiltin> tool = WaveToolBuiltin::For(WaveToolBuiltin::BesideInterpreter());
  return tool;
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

  // How the kernel will look the path up when its line runs (see Walk);
  // nothing when a line read so far may change that, by removing a link on
  // the way or putting a file in its place, or when the lookup fails on a
  // link.
  const Lookup* Find(const std::string& pathText, bool followLast = true) {
    return FindNative(in_.Resolve(pathText), followLast);
  }

  const Lookup* FindNative(const std::string& native, bool followLast) {
    const Lookup& l = LookUpNow(native, followLast);
    if (!l.sure) return nullptr;
    for (const std::string& link : l.links)
      if (Touched(link)) return nullptr;
    return &l;
  }

  // The lookup as the file system stands, once a pass for each path (the
  // lines read ahead have not run, and a program started ahead makes no
  // folder or link).
  const Lookup& LookUpNow(const std::string& native, bool followLast) {
    std::string id = native;
    id += followLast ? '\1' : '\0';
    auto known = lookups_.find(id);
    if (known != lookups_.end()) return known->second;
    const size_t cut = native.find_last_of('/');
    const std::string last = cut == std::string::npos ? native : native.substr(cut + 1);
    Lookup l;
    if (cut == std::string::npos || cut == 0 || last.empty() || last == "." || last == "..") {
      Walk(l, native, followLast);
    } else {
      l = LookUpNow(native.substr(0, cut), true);
      if (l.sure) Walk(l, last, followLast);
    }
    return lookups_.emplace(std::move(id), std::move(l)).first->second;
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
        return Mkdir(c);
      case Command::Program:
        return Program(c);
      default:
        return true;
    }
  }

  bool Call(const Command& c) {
    const int depth = stack_.back().depth + 1;
    if (depth > kMaxCallDepth) return false;
    const Lookup* batch = Find(c.target);
    if (!batch || Touched(batch->key)) return false;
    auto it = loaded_.find(batch->key);
    if (it == loaded_.end()) {
      std::string bytes;
      if (!ReadWholeFile(in_.Resolve(c.target), bytes)) return false;
      it = loaded_.emplace(batch->key, SplitLines(FromProcessLines(bytes))).first;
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
      const std::string folderText = FolderPart(pathText);
      if (folderText.empty()) return in_.Exists(pathText);
      const Lookup* folder = Find(folderText);
      if (!folder || Touched(folder->key)) return std::nullopt;
      return in_.Exists(pathText);
    }
    const std::string name = FileNamePart(pathText);
    if (HasWildcard(name)) {
      const std::string folderText = FolderPart(pathText);
      if (HasWildcard(folderText)) return false;
      const Lookup* folder = Find(folderText.empty() ? "." : folderText);
      if (!folder) return std::nullopt;
      for (const Touch& t : touches)
        if (t.kind != Touch::Test && MeetsPattern(t, folder->key, name)) return std::nullopt;
      if (!ReadLinksAmong(folder->key, name)) return std::nullopt;
      touches.push_back({Touch::Test, folder->key, name, false});
      return in_.Exists(pathText);
    }
    const Lookup* path = Find(pathText);
    if (!path || Touched(path->key)) return std::nullopt;
    touches.push_back({Touch::Test, path->key, {}, false});
    return in_.Exists(pathText);
  }

  // A pattern names the entries themselves, links among them included;
  // "if exist" and "del" tell a link from what it names only as it stands
  // in order (a file a program started ahead makes would hide the link), so
  // what each link names is kept as read: nothing that makes it runs ahead
  // of the line. False when where a link leads is not certain.
  bool ReadLinksAmong(const std::string& folder, const std::string& pattern) {
    for (const std::string& entry : MatchingEntries(folder, pattern)) {
      const std::string native = folder + (folder == "/" ? "" : "/") + entry;
      struct stat st {};
      if (lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) continue;
      const Lookup* end = FindNative(native, true);
      if (!end) return false;
      touches.push_back({Touch::Read, end->key, {}, false});
    }
    return true;
  }

  // del removes the entries it names: a link, not what it names (which is
  // kept as read, as in ReadLinksAmong).
  bool Del(const Command& c) {
    for (const std::string& p : c.paths) {
      if (IsNullDevice(p)) continue;
      const std::string folderText = FolderPart(p);
      if (HasWildcard(folderText)) continue;
      const std::string name = FileNamePart(p);
      if (HasWildcard(name)) {
        const Lookup* folder = Find(folderText.empty() ? "." : folderText);
        if (!folder || !ReadLinksAmong(folder->key, name)) return false;
        touches.push_back({Touch::Delete, folder->key, name, false});
        continue;
      }
      const Lookup *entry = Find(p, false), *end = Find(p);
      if (!entry || !end) return false;
      touches.push_back({Touch::Delete, entry->key, {}, false});
      if (end->key != entry->key) touches.push_back({Touch::Read, end->key, {}, false});
    }
    return true;
  }

  // mkdir makes every folder on the way that does not exist: the first of
  // them holds all it makes.
  bool Mkdir(const Command& c) {
    for (const std::string& p : c.paths) {
      const Lookup* folder = Find(p);
      if (!folder) return false;
      touches.push_back({Touch::Write, folder->missing.empty() ? folder->key : folder->missing, {}, false});
    }
    return true;
  }

  // A program file a line names, as it will be found when the line runs.
  struct KnownProgram {
    std::string file;               // "" when there is none
    std::vector<std::string> keys;  // the file's key and the links on the way to it
    size_t checked = 0;             // the touches looked at so far
    bool sure = true;               // no line read so far may change the file
    bool waveTool = false;          // the wave tool built beside the interpreter
  };

  // The program file a line names; null when a line before it may change
  // that file.
  const KnownProgram* ProgramThen(const std::string& name) {
    const std::string* pathList = vars_.Get("PATH");
    auto [it, fresh] = programs_.try_emplace(name + '\n' + (pathList ? *pathList : std::string()));
    KnownProgram& p = it->second;
    if (fresh) {
      p.file = in_.ProgramFile(name, vars_);
      if (!p.file.empty()) {
        const Lookup& l = LookUpNow(p.file, true);
        p.sure = l.sure;
        p.keys = l.links;
        p.keys.push_back(l.key);
        p.waveTool = BuiltWaveTool() && BuiltWaveTool()->IsFile(p.file);
      }
    }
    for (; p.sure && p.checked < touches.size(); ++p.checked) {
      const Touch& t = touches[p.checked];
      for (const std::string& key : p.keys)
        if (t.kind != Touch::Test && Meets(t, key)) p.sure = false;
    }
    return p.sure ? &p : nullptr;
  }

  // A wave-tool line writes files whose names begin with its output's (its
  // parts beside it; where a part is a link, also where it leads) and reads
  // its input. Only the wave tool built beside the interpreter is known to do
  // so: any other program ends the reading.
  bool WaveTool(const std::vector<std::string>& argv) {
    const KnownProgram* program = ProgramThen(argv[0]);
    if (!program || !program->waveTool) return false;
    const Lookup *out = Find(argv[1], false), *in = Find(argv[2]);
    if (!out || !in) return false;
    touches.push_back({Touch::Write, out->key, {}, true});
    for (const char* part : {".whd", ".dat"}) {
      const Lookup* at = Find(argv[1] + part);
      if (!at) return false;
      if (!StartsWith(at->key, out->key)) touches.push_back({Touch::Write, at->key, {}, false});
    }
    touches.push_back({Touch::Read, in->key, {}, false});
    return true;
  }

  // What a resampler line does: writes its output (first), reads its input
  // and its sample's tables, and writes the tables where it may (its flags,
  // its fifth argument, ask for it, or no table is stored now: a line before
  // it that may store or remove one keeps it from starting in any case).
  // It writes a file at a name that is a link now either through the link or
  // in its place: both are written, and a line whose output's name is a link
  // is not started ahead (`startable`). Nothing when a lookup is not certain.
  std::optional<std::vector<Touch>> ResamplerTouches(const std::vector<std::string>& argv, bool& startable) {
    const std::string sample = in_.Resolve(argv[1]);
    const std::string frqName = resampler::frq_file_name(sample), frtName = resampler::frt_file_name(sample);
    const Lookup *out = Find(argv[2]), *outEntry = Find(argv[2], false), *in = Find(argv[1]);
    const Lookup *frq = FindNative(frqName, true), *frqEntry = FindNative(frqName, false);
    const Lookup *frt = FindNative(frtName, true), *frtEntry = FindNative(frtName, false);
    if (!out || !outEntry || !in || !frq || !frqEntry || !frt || !frtEntry) return std::nullopt;
    const bool writes = resampler::may_write_tables(argv.size() > 5 ? argv[5] : "", PathExists(frq->key));
    const Touch::Kind tables = writes ? Touch::Write : Touch::Read;
    std::vector<Touch> line{{Touch::Write, out->key, {}, false},
                            {Touch::Read, in->key, {}, false},
                            {tables, frq->key, {}, false},
                            {tables, frt->key, {}, false}};
    startable = outEntry->key == out->key;
    if (!startable) line.push_back({Touch::Write, outEntry->key, {}, false});
    if (writes) {
      if (frqEntry->key != frq->key) line.push_back({Touch::Write, frqEntry->key, {}, false});
      if (frtEntry->key != frt->key) line.push_back({Touch::Write, frtEntry->key, {}, false});
    }
    return line;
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
    const std::string* resamp = vars_.Get(kResamplerVariable);
    const std::string* tool = vars_.Get("tool");
    if (!resamp || !tool) return false;
    if (argv[0] == *tool) return WaveTool(argv);
    if (argv[0] != *resamp) return false;
    ++seen_;
    bool startable = true;
    const std::optional<std::vector<Touch>> line = ResamplerTouches(argv, startable);
    if (!line || !ProgramThen(argv[0])) return false;
    if (startable && MayStart(*line))
      in_.StartAhead(c.text, vars_, argv, LexicalPath(in_.Resolve(argv[2])), *line);
    touches.insert(touches.end(), line->begin(), line->end());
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
  std::map<std::string, Lookup> lookups_;  // by path, and whether its last part is followed
  std::map<std::string, KnownProgram> programs_;  // by name and PATH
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
  // The file is hidden from the lines before it by the key the runner gives
  // its name.
  if (NoRoomAhead() || PathExists(file) || PathKey(argv[2]) != output) return;
  const std::string program = ProgramFile(argv[0], vars);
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

std::string Interpreter::ProgramFile(const std::string& name, const Variables& vars) const {
  const std::string* pathList = vars.Get("PATH");
  const std::string empty;
  return FindProgram(name.find_first_of("/\\") != std::string::npos ? Resolve(name) : name,
                     pathList ? pathList : &empty);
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
