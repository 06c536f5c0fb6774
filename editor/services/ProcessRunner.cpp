/*
 * Starts programs from one Windows-style command line. StartCommandLine turns the line into an
 * argument list in one of three ways: a batch file goes whole to the command interpreter, a "/c"
 * call to the interpreter keeps its command as one argument, and anything else is split into
 * words. ComSpecPath names the interpreter, and RunAndWait adds the wait for the end.
 */
#include "services/ProcessRunner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"

extern char** environ;

namespace nesk {

namespace {

// The value of ComSpec in our environment, whatever the letter case of its
// name (Windows names are case-insensitive); "" when absent.
std::string ComSpecFromEnvironment() {
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    // The "=" at position 7 means the name is exactly as long as "ComSpec", so a longer name with
    // that start does not match.
    if (eq == 7 && strncasecmp(entry.data(), "ComSpec", 7) == 0) return std::string(entry.substr(eq + 1));
  }
  return {};
}

bool HasBatchExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return strncasecmp(ext.data(), ".bat", 4) == 0 || strncasecmp(ext.data(), ".cmd", 4) == 0;
}

bool IsInterpreter(const std::string& program) {
  if (program.empty()) return false;
  if (FileNamePart(program) == "nesk-cmd") return true;
  std::string interpreter = FindProgram(ComSpecPath());
  if (interpreter.empty()) return false;
  std::error_code ec;
  // The error_code form does not throw; a path that cannot be examined gives false.
  return std::filesystem::equivalent(program, interpreter, ec);
}

// "/c" (any case) followed by a blank or the end; the text after its blanks.
bool TakeRunSwitch(std::string_view rest, std::string_view& command) {
  if (rest.size() < 2 || rest[0] != '/' || (rest[1] != 'c' && rest[1] != 'C')) return false;
  // Keeps a word such as "/color" from being taken for "/c".
  if (rest.size() > 2 && rest[2] != ' ' && rest[2] != '\t') return false;
  rest.remove_prefix(2);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  command = rest;
  return true;
}

}  // namespace

std::string ComSpecPath() {
  std::string value = ComSpecFromEnvironment();
  if (!value.empty()) return value;
  return ProgramFolder() + "/nesk-cmd";
}

bool ConsoleWanted() {
  const char* value = std::getenv("NESK_CONSOLE");
  return value && *value;
}

void QuietConsoleUnlessWanted() {
  if (ConsoleWanted()) return;
  // Text still in the buffers must go to the old outputs; after the dup2 calls it would end up in
  // /dev/null.
  std::fflush(stdout);
  std::fflush(stderr);
  const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_device < 0) return;
  // The copies made by dup2 lack the close-on-exec flag, so programs started later inherit the
  // quiet outputs.
  dup2(null_device, STDOUT_FILENO);
  dup2(null_device, STDERR_FILENO);
  close(null_device);
}

int32_t StartCommandLine(std::string_view commandLine, int16_t windowStyle, std::string_view workingFolder,
                         bool nullStdHandles) {
  (void)windowStyle;
  auto [name, rest] = SplitProgramName(commandLine);
  if (name.empty()) throw ProcessStartError("no program named in the command line");

  std::vector<std::string> argv;
  std::string_view command;
  if (HasBatchExtension(name)) {
    // The whole command line goes to the interpreter, as written.
    size_t start = commandLine.find_first_not_of(" \t");
    // "tool.bat a b" becomes the interpreter, "/c" and "tool.bat a b" as one argument, so the
    // interpreter does the splitting.
    argv = {ComSpecPath(), "/c", ToProcessText(commandLine.substr(start))};
  } else if (IsInterpreter(FindProgram(name)) && TakeRunSwitch(rest, command)) {
    argv = {name, "/c", ToProcessText(command)};
  } else {
    argv = SplitCommandLine(commandLine);
    // Starts at 1: the program name itself is not converted.
    for (size_t i = 1; i < argv.size(); ++i) argv[i] = ToProcessText(argv[i]);
  }

  StartOptions options;
  options.workingFolder = std::string(workingFolder);
  options.nullStdHandles = nullStdHandles;
  // Added only when our environment has none, so a value set by the user reaches the child
  // unchanged.
  if (ComSpecFromEnvironment().empty()) options.environment.emplace_back("ComSpec", ComSpecPath());
  int32_t pid = 0;
  std::string error;
  if (!StartProcess(argv, options, pid, &error)) throw ProcessStartError(error);
  return pid;
}

void RunAndWait(std::string_view commandLine, int16_t& windowStyle) {
  int32_t pid = StartCommandLine(commandLine, windowStyle);
  ProcessHandle process = ProcessHandle::Open(pid);
  // When the process cannot be opened there is no wait and the call returns at once.
  if (process.valid()) process.Wait(-1);
}

// Gives the path back unshortened, or an empty text when nothing exists there.
std::string GetShortPath(std::string& path) { return PathExists(path) ? path : std::string(); }

}  // namespace nesk
