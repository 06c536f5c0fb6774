#include "interpreter.h"
#include "interpreter_internal.h"
#include "folder_listing.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "cmd/messages.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_codec.h"

namespace nesk::cmd {

namespace detail {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// The first blank-separated word of s (quotes not special) and the rest.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view s) {
  s = TrimLeft(s);
  size_t end = 0;
  while (end < s.size() && !IsBlank(s[end])) ++end;
  return {s.substr(0, end), TrimLeft(s.substr(end))};
}

// A path token: ends at a blank outside double quotes; the quotes group and
// are removed. Returns the token and the rest after the following blanks.
std::pair<std::string, std::string_view> PathToken(std::string_view s) {
  s = TrimLeft(s);
  std::string token;
  bool quoted = false;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(s[i])) break;
    token.push_back(s[i]);
  }
  return {token, TrimLeft(s.substr(i))};
}

// Tokens of copy, del and mkdir: blanks separate outside quotes; with
// splitPlus, a "+" outside quotes is a token of its own.
std::vector<Token> Tokens(std::string_view s, bool splitPlus) {
  std::vector<Token> out;
  size_t i = 0;
  while (true) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) break;
    if (splitPlus && s[i] == '+') {
      out.push_back({"+", false, true});
      ++i;
      continue;
    }
    Token t;
    bool quoted = false;
    for (; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        quoted = !quoted;
        t.quoted = true;
        continue;
      }
      if (!quoted && (IsBlank(c) || (splitPlus && c == '+'))) break;
      t.text.push_back(c);
    }
    out.push_back(std::move(t));
  }
  return out;
}

// An unquoted "/X" or "/-X": a switch, not a path. Longer texts that begin
// with "/" are native paths.
bool IsSwitch(const Token& t) {
  if (t.quoted || t.plus || t.text.size() < 2 || t.text.size() > 3 || t.text[0] != '/') return false;
  for (size_t i = 1; i < t.text.size(); ++i) {
    char c = Lower(t.text[i]);
    if (!((c >= 'a' && c <= 'z') || (c == '-' && i == 1 && t.text.size() == 3))) return false;
  }
  return true;
}

bool HasBatchExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return SameName(ext, ".bat") || SameName(ext, ".cmd");
}

bool IsNullDevice(std::string_view pathText) { return SameName(FileNamePart(pathText), "nul"); }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// "*" any run of characters, "?" any one; letter case matters, as it does for
// the file names themselves.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Entries of a folder whose names match a pattern (without "." and "..").
// Only names that begin with the pattern's part before its first wildcard
// are looked at, from the folder's kept names.
std::vector<std::string> MatchingEntries(const std::string& folder, std::string_view pattern) {
  const std::string_view prefix = pattern.substr(0, std::min(pattern.find_first_of("*?"), pattern.size()));
  return FolderEntriesWithPrefix(folder, prefix, WildcardMatch, pattern);
}

std::string LexicalPath(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;  // carriage returns are dropped wherever they stand
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::optional<size_t> FindLabel(const std::vector<std::string>& lines, size_t after, std::string_view label) {
  for (size_t k = 0; k < lines.size(); ++k) {
    size_t idx = (after + k) % lines.size();
    std::string_view l = TrimLeft(lines[idx]);
    if (l.empty() || l.front() != ':') continue;
    if (SameName(FirstWord(l.substr(1)).first, label)) return idx + 1;
  }
  return std::nullopt;
}

namespace {

// Marks a command that cannot run: what is wrong and the status it leaves.
void Refuse(Command& c, std::string error, int status) {
  c.error = std::move(error);
  c.errorStatus = status;
}

void ParseSet(Command& c, std::string_view args) {
  const size_t eq = args.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return Refuse(c, "set needs name=value: set " + std::string(args), kKeepStatus);
  c.name = std::string(args.substr(0, eq));
  c.value = std::string(args.substr(eq + 1));
}

void ParseCall(Command& c, std::string_view args) {
  c.params = SplitBatchParameters(args);
  if (c.params.empty()) return Refuse(c, "call needs a batch file", kKeepStatus);
  c.target = PathToken(c.params[0]).first;
  if (!HasBatchExtension(c.target)) Refuse(c, "call runs batch files only: " + c.target, 1);
}

void ParseGoto(Command& c, std::string_view args) {
  std::string_view label = FirstWord(args).first;
  while (!label.empty() && label.front() == ':') label.remove_prefix(1);
  if (label.empty()) return Refuse(c, "goto needs a label inside a batch file: " + c.text, kKeepStatus);
  c.target = std::string(label);
}

void ParseCopy(Command& c, std::string_view args) {
  bool haveDest = false, expectSource = true, bad = false;
  for (const Token& t : Tokens(args, true)) {
    if (t.plus) {
      if (expectSource || haveDest) bad = true;
      expectSource = true;
    } else if (IsSwitch(t)) {
      std::string s = t.text;
      for (char& ch : s) ch = Lower(ch);
      if (s != "/y" && s != "/-y" && s != "/b")
        return Refuse(c, "copy: switch " + t.text + " is not supported; line skipped", 1);
    } else if (t.text.empty()) {
      bad = true;  // "" names no file
    } else if (expectSource) {
      c.paths.push_back(t.text);
      expectSource = false;
    } else if (!haveDest) {
      c.destination = t.text;
      haveDest = true;
    } else {
      bad = true;
    }
  }
  if (bad || c.paths.empty() || expectSource || !haveDest)
    Refuse(c, "copy needs sources joined by \"+\" and one destination: copy " + std::string(args), 1);
}

// The paths of del and mkdir; del takes no switch.
void ParsePaths(Command& c, std::string_view args, const char* verb) {
  const std::vector<Token> tokens = Tokens(args, false);
  if (c.kind == Command::Del) {
    for (const Token& t : tokens)
      if (IsSwitch(t)) return Refuse(c, "del: switch " + t.text + " is not supported; line skipped", 1);
  }
  if (tokens.empty()) return Refuse(c, std::string(verb) + " needs a path", 1);
  for (const Token& t : tokens) c.paths.push_back(t.text);
}

void ParseProgram(Command& c) {
  c.kind = Command::Program;
  c.argv = SplitCommandLine(c.text);
  if (c.argv.empty() || c.argv[0].empty()) return Refuse(c, "no program named: " + c.text, kNotFoundStatus);
  if (HasBatchExtension(c.argv[0])) Refuse(c, "a batch file is run with call: " + c.argv[0], 1);
}

// Takes the tests of "if [not] exist <path>" off the front of `text` into
// c.tests, one after another (never recursing, never copying the rest of the
// line). Gives the text of the command after them, or nothing when the line
// is refused: an "if" that is not a test of a path, or more tests than a line
// may nest. A refusal after some tests is told only when they hold, as the
// command after them would run.
std::optional<std::string_view> TakeTests(Command& c, std::string_view text) {
  for (;;) {
    auto [word, args] = FirstWord(text);
    if (text.empty() || text.front() == '"' || !SameName(word, "if")) return text;
    c.kind = Command::If;  // until the command after the tests is read
    if (c.tests.size() == static_cast<size_t>(kMaxIfNesting)) {
      c.tests.clear();
      Refuse(c, "if exist nested more than " + std::to_string(kMaxIfNesting) + " deep; line skipped", 1);
      return std::nullopt;
    }
    Command::Test test;
    auto [first, rest] = FirstWord(args);
    if (SameName(first, "not")) {
      test.negate = true;
      std::tie(first, rest) = FirstWord(rest);
    }
    if (!SameName(first, "exist")) {
      Refuse(c, "only \"if [not] exist\" is run; line skipped: if " + std::string(args), kNotFoundStatus);
      return std::nullopt;
    }
    auto [path, command] = PathToken(rest);
    if (path.empty() || command.empty()) {
      Refuse(c, "if exist needs a path and a command: if " + std::string(args), kKeepStatus);
      return std::nullopt;
    }
    test.path = std::move(path);
    c.tests.push_back(std::move(test));
    text = command;
  }
}

}  // namespace

Command ParseCommand(std::string_view line) {
  Command c;
  const std::optional<std::string_view> text = TakeTests(c, line);
  if (!text) return c;
  c.kind = Command::Unknown;
  c.text = std::string(*text);
  if (!text->empty() && text->front() == '"') {
    ParseProgram(c);
    return c;
  }
  auto [word, args] = FirstWord(*text);
  if (SameName(word, "rem")) c.kind = Command::Rem;
  else if (SameName(word, "set")) c.kind = Command::Set;
  else if (SameName(word, "call")) c.kind = Command::Call;
  else if (SameName(word, "goto")) c.kind = Command::Goto;
  else if (SameName(word, "copy")) c.kind = Command::Copy;
  else if (SameName(word, "del")) c.kind = Command::Del;
  else if (SameName(word, "mkdir")) c.kind = Command::Mkdir;
  else if (word.find_first_of("/\\") != std::string_view::npos) c.kind = Command::Program;
  switch (c.kind) {
    case Command::Rem: break;
    case Command::Set: ParseSet(c, args); break;
    case Command::Call: ParseCall(c, args); break;
    case Command::Goto: ParseGoto(c, args); break;
    case Command::Copy: ParseCopy(c, args); break;
    case Command::Del: ParsePaths(c, args, "del"); break;
    case Command::Mkdir: ParsePaths(c, args, "mkdir"); break;
    case Command::Program: ParseProgram(c); break;
    default:
      Refuse(c, "'" + std::string(word) + "' is not a command this interpreter runs; line skipped", kNotFoundStatus);
  }
  return c;
}

std::optional<std::string> CommandText(std::string_view raw, const Variables& vars,
                                       const std::vector<std::string>& params, bool* echo) {
  std::string_view trimmed = TrimLeft(raw);
  if (trimmed.empty() || trimmed.front() == ':') return std::nullopt;  // a label
  const std::string expanded = ExpandLine(raw, vars, params);
  std::string_view line = TrimLeft(expanded);
  if (echo) *echo = true;
  while (!line.empty() && line.front() == '@') {
    if (echo) *echo = false;
    line = TrimLeft(line.substr(1));
  }
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

}  // namespace detail

using namespace detail;

// ---- Variables ----

Variables::Var* Variables::Find(std::string_view name) {
  for (auto& v : vars_) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

const Variables::Var* Variables::Find(std::string_view name) const {
  for (const auto& v : vars_) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

void Variables::Load(char** environment) {
  vars_.clear();
  for (char** e = environment; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=', 1);
    if (eq == std::string_view::npos) continue;
    Var v;
    v.rawName = std::string(entry.substr(0, eq));
    v.rawValue = std::string(entry.substr(eq + 1));
    v.name = FromProcessText(v.rawName);
    v.value = FromProcessText(v.rawValue);
    v.original = true;
    if (!Find(v.name)) vars_.push_back(std::move(v));
  }
}

const std::string* Variables::Get(std::string_view name) const {
  const Var* v = Find(name);
  return v ? &v->value : nullptr;
}

void Variables::Set(std::string_view name, std::string_view value) {
  Var* v = Find(name);
  if (value.empty()) {
    if (v) vars_.erase(vars_.begin() + (v - vars_.data()));
    return;
  }
  if (!v) {
    vars_.push_back(Var{std::string(name), {}, {}, {}, false});
    v = &vars_.back();
  }
  v->value = std::string(value);
  v->original = false;
}

std::vector<std::pair<std::string, std::string>> Variables::ForProgram() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& v : vars_) {
    if (v.original) {
      out.emplace_back(v.rawName, v.rawValue);
    } else {
      out.emplace_back(ToProcessText(v.name), ToProcessText(v.value));
    }
  }
  return out;
}

// ---- expansion and parameters ----

std::string ExpandLine(std::string_view line, const Variables& vars, const std::vector<std::string>& params) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c != '%') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
      size_t n = static_cast<size_t>(line[i + 1] - '0');
      if (n < params.size()) out += params[n];
      i += 2;
      continue;
    }
    size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;  // a lone "%" is dropped
      continue;
    }
    if (const std::string* value = vars.Get(line.substr(i + 1, close - i - 1))) out += *value;
    i = close + 1;
  }
  return out;
}

std::vector<std::string> SplitBatchParameters(std::string_view text) {
  auto separates = [](char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; };
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    while (i < text.size() && separates(text[i])) ++i;
    if (i >= text.size()) break;
    std::string p;
    bool quoted = false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') quoted = !quoted;
      if (!quoted && separates(c)) break;
      p.push_back(c);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// ---- the interpreter ----

Interpreter::Interpreter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {
  std::error_code ec;
  folder_ = std::filesystem::current_path(ec).string();
}

Interpreter::~Interpreter() { EndJobs(); }

std::vector<std::string> Interpreter::VisibleEntries(const std::string& folder, std::string_view pattern) const {
  std::vector<std::string> names = MatchingEntries(folder, pattern);
  if (jobs_.empty()) return names;
  std::erase_if(names, [&](const std::string& name) { return HiddenAhead(KeyOf(folder + "/" + name, true)); });
  return names;
}

std::string Interpreter::Resolve(const std::string& pathText) const {
  std::string p = NativePath(pathText);
  if (!p.empty() && p[0] == '/') return p;
  return folder_.empty() ? p : folder_ + "/" + p;
}

bool Interpreter::Exists(const std::string& pathText) const {
  if (IsNullDevice(pathText)) {
    // "folder\nul" exists when the folder does.
    std::string folder = FolderPart(pathText);
    return folder.empty() || DirectoryExists(Resolve(folder));
  }
  std::string name = FileNamePart(pathText);
  if (HasWildcard(name)) {
    std::string folder = FolderPart(pathText);
    if (HasWildcard(folder)) return false;
    return !VisibleEntries(Resolve(folder.empty() ? "." : folder), name).empty();
  }
  return PathExists(Resolve(pathText)) && !HiddenAhead(PathKey(pathText));
}

int Interpreter::RunCommand(std::string_view text) {
  auto [name, rest] = SplitProgramName(text);
  if (HasBatchExtension(name)) {
    std::vector<std::string> params = SplitBatchParameters(rest);
    size_t start = text.find_first_not_of(" \t");
    std::string zero(text.substr(start, text.size() - start - rest.size()));
    while (!zero.empty() && IsBlank(zero.back())) zero.pop_back();
    params.insert(params.begin(), std::move(zero));
    return RunBatch(name, std::move(params), 0);
  }
  std::string_view line = TrimLeft(text);
  while (!line.empty() && line.front() == '@') line = TrimLeft(line.substr(1));
  if (!line.empty()) Run(ParseCommand(line), nullptr);
  return status_;
}

int Interpreter::RunBatchFile(std::string_view path, std::vector<std::string> params) {
  if (params.empty()) params.emplace_back(path);
  return RunBatch(path, std::move(params), 0);
}

int Interpreter::RunBatch(std::string_view path, std::vector<std::string> params, int depth) {
  std::string bytes;
  if (!ReadWholeFile(Resolve(std::string(path)), bytes)) {
    err_ << "The batch file cannot be found: " << path << "\n";
    status_ = 1;
    return status_;
  }
  Frame frame;
  frame.params = std::move(params);
  frame.depth = depth;
  frame.lines = SplitLines(FromProcessLines(bytes));

  frames_.push_back(&frame);
  while (frame.next < frame.lines.size()) {
    if (depth == 0 && lookAheadProcesses_ > 1) LookAhead();
    size_t current = frame.next++;
    ExecuteLine(frame.lines[current], frame);
    if (!frame.jump) continue;
    frame.jump = false;
    // The label is looked for after the goto line first, then from the top.
    std::optional<size_t> target = FindLabel(frame.lines, current + 1, frame.gotoLabel);
    if (!target) {
      err_ << "The batch label cannot be found: " << frame.gotoLabel << "\n";
      break;
    }
    frame.next = *target;
  }
  frames_.pop_back();
  if (depth == 0) EndJobs();
  return status_;
}

void Interpreter::ExecuteLine(std::string_view raw, Frame& frame) {
  bool echo = true;
  const std::optional<std::string> text = CommandText(raw, vars_, frame.params, &echo);
  if (!text) return;
  if (echo) out_ << *text << "\n";
  Run(ParseCommand(*text), &frame);
}

void Interpreter::Run(const Command& c, Frame* frame) {
  for (const Command::Test& test : c.tests)
    if (Exists(test.path) == test.negate) return;
  const bool changesFiles =
      c.kind == Command::Copy || c.kind == Command::Del || c.kind == Command::Mkdir || c.kind == Command::Program;
  if (changesFiles) ++changes_;
  Dispatch(c, frame);
  // A folder or a link on the way to one may have been made, removed or
  // replaced: the paths' keys are found again.
  if (changesFiles) folderKeys_.clear();
}

void Interpreter::Dispatch(const Command& c, Frame* frame) {
  if (!c.error.empty()) {
    err_ << c.error << "\n";
    if (c.errorStatus != kKeepStatus) status_ = c.errorStatus;
    // A program line refused unrun failed as one whose program fails.
    if (c.kind == Command::Program) RecordProgramLine(c);
    return;
  }
  switch (c.kind) {
    case Command::Set:
      vars_.Set(c.name, c.value);
      return;
    case Command::Call:
      return DoCall(c, frame);
    case Command::Goto:
      if (!frame) {
        err_ << "goto needs a label inside a batch file: " << c.text << "\n";
        return;
      }
      frame->gotoLabel = c.target;
      frame->jump = true;
      return;
    case Command::Copy:
      return DoCopy(c);
    case Command::Del:
      return DoDel(c);
    case Command::Mkdir:
      return DoMkdir(c);
    case Command::Program:
      DoProgram(c);
      return RecordProgramLine(c);
    default:
      return;
  }
}

void Interpreter::DoCall(const Command& c, Frame* frame) {
  int depth = frame ? frame->depth + 1 : 1;
  if (depth > kMaxCallDepth) {
    err_ << "calls nested too deeply: " << c.target << "\n";
    status_ = 1;
    return;
  }
  RunBatch(c.target, c.params, depth);
}

namespace {

// A new file beside `target`, with the mode a new file gets; null (errno
// set) when it cannot be made. It is held (flock) until `held` is closed:
// whoever cleans up after a render killed part-way removes only copies
// nobody holds.
std::FILE* TemporaryBeside(const std::string& target, std::string& temp, int& held) {
  const std::string folder = FolderPart(target);
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    temp = (folder.empty() ? std::string(".") : folder) + "/.copy-XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return nullptr;
    // Taken away before it was held: another.
    struct stat mine {}, named {};
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &mine) != 0 || lstat(temp.c_str(), &named) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return nullptr;
  held = dup(fd);
  std::FILE* file = held < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    close(fd);
    if (held >= 0) close(held);
    unlink(temp.c_str());
    errno = error;
    return nullptr;
  }
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return file;
}

}  // namespace

void Interpreter::DoCopy(const Command& c) {
  const std::vector<std::string>& sources = c.paths;
  const std::string& dest = c.destination;
  for (const auto& src : sources) {
    if (!IsNullDevice(src) && (!FileExists(Resolve(src)) || HiddenAhead(PathKey(src)))) {
      err_ << "The system cannot find the file specified: " << src << "\n";
      status_ = 1;
      return;
    }
  }
  // The sources are joined into a temporary file beside the destination,
  // which then replaces it, so a failed copy never leaves half a file (and a
  // destination that is also a source is read whole first).
  const std::string target = Resolve(dest);
  std::string temp;
  int held = -1;
  std::FILE* outFile = nullptr;
  if (!IsNullDevice(dest) && !(outFile = TemporaryBeside(target, temp, held))) {
    err_ << "copy cannot write " << dest << ": " << std::strerror(errno) << "\n";
    status_ = 1;
    return;
  }
  // The system's reason for the first failure (a full disk, say) is told.
  int error = 0;
  auto failed = [&error](bool ok) {
    if (!ok && error == 0) error = errno != 0 ? errno : EIO;
    return !ok;
  };
  std::vector<char> buf(1 << 16);
  for (const auto& src : sources) {
    if (IsNullDevice(src)) continue;
    errno = 0;
    std::FILE* in = std::fopen(Resolve(src).c_str(), "rb");
    if (failed(in != nullptr)) break;
    for (size_t n; errno = 0, (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;) {
      errno = 0;
      if (outFile && failed(std::fwrite(buf.data(), 1, n, outFile) == n)) break;
    }
    if (error == 0) failed(!std::ferror(in));  // errno is the failed read's
    std::fclose(in);
    if (error != 0) break;
  }
  if (outFile) {
    errno = 0;
    failed(std::fclose(outFile) == 0);
    if (error == 0) failed(std::rename(temp.c_str(), target.c_str()) == 0);
    if (error != 0) unlink(temp.c_str());
    close(held);
  }
  if (error != 0) {
    err_ << "copy failed: " << dest << ": " << std::strerror(error) << "\n";
    status_ = 1;
    return;
  }
  out_ << "        1 file(s) copied.\n";
  status_ = 0;
}

void Interpreter::DoDel(const Command& c) {
  bool ok = true;
  for (const std::string& p : c.paths) {
    std::string name = FileNamePart(p);
    std::string folderText = FolderPart(p);
    if (IsNullDevice(p)) continue;
    if (HasWildcard(folderText)) {
      err_ << "del: wildcards only in the last part of a path: " << p << "\n";
      ok = false;
      continue;
    }
    if (HasWildcard(name)) {
      std::string folder = Resolve(folderText.empty() ? "." : folderText);
      bool any = false;
      for (const auto& entry : VisibleEntries(folder, name)) {
        std::string full = folder + "/" + entry;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;  // files only
        any = true;
        if (unlink(full.c_str()) != 0) ok = false;
      }
      if (!any) {
        err_ << kCouldNotFind << p << "\n";
        ok = false;
      }
      continue;
    }
    std::string full = Resolve(p);
    struct stat st;
    if (lstat(full.c_str(), &st) != 0 || HiddenAhead(PathKey(p))) {
      err_ << kCouldNotFind << p << "\n";
      ok = false;
    } else if (S_ISDIR(st.st_mode)) {
      err_ << "del: " << p << " is a folder; nothing deleted\n";
      ok = false;
    } else if (unlink(full.c_str()) != 0) {
      err_ << "del cannot delete " << p << ": " << std::strerror(errno) << "\n";
      ok = false;
    }
  }
  status_ = ok ? 0 : 1;
}

void Interpreter::DoMkdir(const Command& c) {
  bool ok = true;
  for (const std::string& p : c.paths) {
    std::string full = Resolve(p);
    std::error_code ec;
    if (IsNullDevice(p) || PathExists(full)) {
      err_ << kAlreadyExistsHead << p << kAlreadyExistsTail << "\n";
      ok = false;
    } else {
      std::filesystem::create_directories(full, ec);
      if (ec) {
        err_ << "mkdir cannot create " << p << ": " << ec.message() << "\n";
        ok = false;
      }
    }
  }
  status_ = ok ? 0 : 1;
}

void Interpreter::DoProgram(const Command& c) {
  std::vector<std::string> argv = c.argv;
  std::string name = argv[0];
  if (name.find_first_of("/\\") != std::string::npos) name = Resolve(name);
  const std::string* pathList = vars_.Get("PATH");
  std::string empty;
  std::string program = FindProgram(name, pathList ? pathList : &empty);
  if (program.empty()) {
    err_ << "'" << argv[0] << "' cannot be found; line skipped\n";
    status_ = kNotFoundStatus;
    return;
  }
  argv[0] = program;
  for (size_t i = 1; i < argv.size(); ++i) argv[i] = ToProcessText(argv[i]);
  const std::vector<std::pair<std::string, std::string>> env = vars_.ForProgram();
  out_.flush();  // the echo comes before the program's own output
  int started = 0;
  if (!jobs_.empty()) {
    if (TakeStartedLine(c.text, env, started)) {
      status_ = started;
      return;
    }
    // A file that a program started ahead is making and this line names was
    // not foreseen: that program is undone, and the line runs in order.
    DropJobsNamedBy(argv);
  }
  if (waveTool_ && waveTool_->Runs(program, folder_)) {
    status_ = waveTool_->Run(argv);
    return;
  }
  status_ = RunInOrder(argv, env);
}

int Interpreter::RunInOrder(const std::vector<std::string>& argv,
                            const std::vector<std::pair<std::string, std::string>>& env) {
  Child child;
  std::string error;
  if (!StartChild(argv, env, folder_, "", child, error)) {
    err_ << error << "\n";
    return kNotFoundStatus;
  }
  if (!AwaitEnd(child)) {
    // Never a success while the program may still run: it is ended.
    err_ << "waiting for " << argv[0] << " failed: " << std::strerror(errno) << "\n";
    EndChild(child, false);
    return 1;
  }
  int status = 1;
  Collect(child, false, status);
  return status;
}

std::string Interpreter::PathKey(const std::string& pathText, bool followLast) const {
  return KeyOf(Resolve(pathText), followLast);
}

std::string Interpreter::KeyOf(const std::string& native, bool followLast) const {
  namespace fs = std::filesystem;
  // The folder is taken as written: a ".." in it goes up from where the links
  // before it lead, as the file system goes.
  std::string path = native;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return LexicalPath(path);
  const std::string last = path.substr(cut + 1);
  if (last == "." || last == "..") return FolderKey(path);
  const std::string& folder = FolderKey(cut == 0 ? "/" : path.substr(0, cut));
  std::string key = folder + (folder == "/" ? "" : "/") + last;
  struct stat st;
  if (followLast && lstat(key.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    std::string target = fs::weakly_canonical(key, ec).string();
    if (!ec) key = std::move(target);
  }
  return key;
}

const std::string& Interpreter::FolderKey(const std::string& folder) const {
  auto known = folderKeys_.find(folder);
  if (known == folderKeys_.end()) {
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(folder, ec).string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    known = folderKeys_.emplace(folder, ec ? LexicalPath(folder) : std::move(key)).first;
  }
  return known->second;
}

}  // namespace nesk::cmd
