// Pieces of the interpreter's reading of batch text, shared by the runner
// (interpreter.cpp) and the look-ahead (look_ahead.cpp).
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interpreter.h"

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

// A resampler line started before its turn.
struct Interpreter::Job {
  std::string line;  // the line as expanded, which must come again word for word
  std::vector<std::pair<std::string, std::string>> env;
  std::string output, input;  // native, lexically normal
  pid_t pid = -1;
  int slot = -1;  // its entry in the table the stop handlers read
  bool ended = false;
  bool startFailed = false;
  int status = 0;  // as the line's status: the exit status, 1 when killed
};

// What a line does to the file system, as far as the look-ahead needs it.
struct Interpreter::Touch {
  enum Kind { Read, Write, Delete };
  Kind kind = Read;
  // One path; with prefix, every path that begins with it (a program that
  // writes files named after one it is given); with a pattern, the entries of
  // folder `path` whose names match it.
  std::string path;
  std::string pattern;
  bool prefix = false;
};

}  // namespace nesk::cmd

namespace nesk::cmd::detail {

constexpr int kNotFoundStatus = 9009;  // an unknown command or a missing program
constexpr int kMaxCallDepth = 64;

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
