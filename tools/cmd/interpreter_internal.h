// Pieces of the interpreter's reading of batch text, shared by the runner
// (interpreter.cpp) and the look-ahead (look_ahead.cpp).
#pragma once
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter.h"

namespace nesk::cmd::detail {

// A program the interpreter started (children.cpp).
struct Child {
  pid_t pid = -1;
  int slot = -1;  // its entry in the table the stop handlers read
  bool collected = true;
};

}  // namespace nesk::cmd::detail

namespace nesk::cmd {

// A batch file being run.
struct Interpreter::Frame {
  std::vector<std::string> lines;
  std::vector<std::string> params;
  size_t next = 0;  // the line to run next
  std::string gotoLabel;
  bool jump = false;
  int depth = 0;
};

// What a line does to the file system, as far as the look-ahead needs it.
// Paths are as PathKey gives them.
struct Interpreter::Touch {
  // Test: "if exist" asks whether the path (or an entry matching the
  // pattern) exists.
  enum Kind { Read, Write, Delete, Test };
  Kind kind = Read;
  // One path; with prefix, every path that begins with it (a program that
  // writes files named after one it is given); with a pattern, the entries of
  // folder `path` whose names match it.
  std::string path;
  std::string pattern;
  bool prefix = false;
};

// A resampler line started before its turn.
struct Interpreter::Job {
  std::string line;  // the line as expanded, which must come again word for word
  std::vector<std::pair<std::string, std::string>> env;
  std::string output;               // the file it makes, as PathKey gives it
  std::vector<Touch> touches;       // what the line does to the file system
  detail::Child child;
  bool ended = false;
  bool startFailed = false;
  int status = 0;  // as the line's status: the exit status, 1 when killed
};

}  // namespace nesk::cmd

namespace nesk::cmd::detail {

constexpr int kNotFoundStatus = 9009;  // an unknown command or a missing program
constexpr int kMaxCallDepth = 64;
// Tests of "if [not] exist" one line may nest; a line with more is refused.
constexpr int kMaxIfNesting = 64;
constexpr int kKeepStatus = -1;
// Programs running or ended ahead at once, with the one running in order.
constexpr int kMaxChildren = 512;

// One command, read from a line's text after expansion: the one reading of
// the batch language, which the runner and the look-ahead share. The tests
// of "if [not] exist" before it come first; the command runs when each
// holds, in turn.
struct Command {
  // If: a line of tests whose last "if" cannot be read (see error).
  enum Kind { Rem, Set, Call, If, Goto, Del, Mkdir, Copy, Program, Unknown };
  Kind kind = Unknown;
  struct Test {
    std::string path;
    bool negate = false;  // if not exist
  };
  std::vector<Test> tests;
  std::string text;  // the command after the tests, "@" and leading blanks taken off
  // A command that cannot run: what is wrong and the status it leaves
  // (kKeepStatus: unchanged), told when the tests before it hold. Always
  // set for Unknown and If.
  std::string error;
  int errorStatus = kKeepStatus;
  std::string name, value;          // set
  std::vector<std::string> params;  // call: the batch as %0 (quotes kept) and its parameters
  std::string target;               // call: the batch file; goto: the label
  std::vector<std::string> paths;   // del, mkdir: the paths; copy: the sources
  std::string destination;          // copy
  std::vector<std::string> argv;    // a program line, split
};
Command ParseCommand(std::string_view line);
// The command text of a batch line: variables expanded, "@" taken off;
// nothing for a label or an empty line. *echo: whether the line is shown.
std::optional<std::string> CommandText(std::string_view raw, const Variables& vars,
                                       const std::vector<std::string>& params, bool* echo = nullptr);

// ---- the children (children.cpp) ----
// Starts a program that dies with the interpreter and enters it in the stop
// handlers' table; `output`, when not empty, is a file a stop removes.
bool StartChild(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& folder, const std::string& output, Child& child, std::string& error);
// Waits until the program has ended, without collecting it; false (errno
// set) when the wait failed.
bool AwaitEnd(const Child& child);
// Collects the program if it has ended and, in the same step, frees its
// entry, or with keepOutput keeps the entry only for a stop to remove its
// file. False while it runs.
bool Collect(Child& child, bool keepOutput, int& status);
// Kills (when running) and collects the program and frees its entry,
// removing its file when asked.
void EndChild(Child& child, bool removeOutput);

bool IsBlank(char c);
char Lower(char c);
bool SameName(std::string_view a, std::string_view b);
std::string_view TrimLeft(std::string_view s);
// The first blank-separated word of s (quotes not special) and the rest.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view s);
// A path token: ends at a blank outside double quotes; the quotes group and
// are removed. Returns the token and the rest after the following blanks.
std::pair<std::string, std::string_view> PathToken(std::string_view s);

struct Token {
  std::string text;
  bool quoted = false;
  bool plus = false;  // the concatenation mark of copy
};
// Tokens of copy, del and mkdir: blanks separate outside quotes; with
// splitPlus, a "+" outside quotes is a token of its own.
std::vector<Token> Tokens(std::string_view s, bool splitPlus);
// An unquoted "/X" or "/-X": a switch, not a path.
bool IsSwitch(const Token& t);
bool HasBatchExtension(std::string_view name);
bool IsNullDevice(std::string_view pathText);
bool HasWildcard(std::string_view s);
// "*" any run of characters, "?" any one; letter case matters.
bool WildcardMatch(std::string_view pattern, std::string_view name);
// Entries of a folder whose names match a pattern (without "." and "..").
std::vector<std::string> MatchingEntries(const std::string& folder, std::string_view pattern);
// A native path with "." and ".." parts and doubled separators taken out.
std::string LexicalPath(const std::string& path);
// The lines of a batch text; carriage returns are dropped wherever they stand.
std::vector<std::string> SplitLines(const std::string& text);
// The line after the label `label`, looked for from line `after` on, then
// from the top; nothing when there is no such label.
std::optional<size_t> FindLabel(const std::vector<std::string>& lines, size_t after, std::string_view label);

}  // namespace nesk::cmd::detail
