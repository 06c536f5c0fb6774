// nesk-cmd: the command interpreter that runs the editor's batch files.
//   nesk-cmd /c <batch file> [parameters...]
//   nesk-cmd /c <command>
// The editor passes everything after "/c" as one text (in the ANSI code page,
// or UTF-8 when the text does not fit it). The exit status is that of the last program or
// file command.
// The resampler lines of a render batch may run ahead of their turn on every
// processor (look_ahead.cpp); NESK_CMD_SEQUENTIAL set to a non-empty value
// runs every line strictly in order, for tests and diagnosis.
// Lines naming the wave tool built beside the interpreter run inside it
// (wave_tool_builtin.h); NESK_CMD_WAVE_TOOL_AS_PROGRAM set to a non-empty
// value starts the tool as a program instead, for tests and diagnosis.
// NESK_CMD_FAILED_LINES names a file that records the lines whose programs
// failed (failed_lines.h).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "interpreter.h"
#include "platform/paths.h"
#include "platform/process.h"

extern char** environ;

namespace {

bool IsBatchFile(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (ext == ".bat" || ext == ".cmd") && nesk::FileExists(path);
}

bool IsRunSwitch(const char* a) { return a[0] == '/' && (a[1] == 'c' || a[1] == 'C') && a[2] == 0; }

std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !IsRunSwitch(argv[1])) {
    std::cerr << "usage: nesk-cmd /c <batch file> [parameters...]\n"
                 "       nesk-cmd /c <command>\n";
    return 1;
  }
  // A write past the file-size limit fails like one on a full disk (and the
  // copy removes its temporary file) instead of ending the interpreter.
  std::signal(SIGXFSZ, SIG_IGN);
  // The status of every program we start is the line's status: a SIGCHLD
  // ignored by whoever started us would have the system collect them first.
  std::signal(SIGCHLD, SIG_DFL);
  // SIGTERM (the editor's stop), SIGINT and SIGHUP end every program we
  // started, and the rest of our process group when we lead one (as the
  // editor starts us), before we end by that signal.
  nesk::cmd::InstallStopHandlers();
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) args.push_back(nesk::FromProcessText(argv[i]));
  nesk::cmd::Interpreter interpreter(std::cout, std::cerr);
  interpreter.variables().Load(environ);
  const char* sequential = std::getenv("NESK_CMD_SEQUENTIAL");
  if (!sequential || !*sequential) interpreter.SetLookAhead(nesk::cmd::AvailableProcessors());
  const char* toolAsProgram = std::getenv("NESK_CMD_WAVE_TOOL_AS_PROGRAM");
  if (!toolAsProgram || !*toolAsProgram)
    interpreter.SetWaveToolBuiltin(nesk::cmd::WaveToolBuiltin::For(nesk::cmd::WaveToolBuiltin::BesideInterpreter()));
  // The editor's record of failed lines is the interpreter's own business:
  // the programs do not see the variable.
  interpreter.SetFailedLineRecord(nesk::cmd::FailedLineRecord::FromEnvironment());
  interpreter.variables().Set(nesk::cmd::FailedLineRecord::kVariable, "");
  if (args.empty()) return 0;
  int status;
  if (args.size() == 1 && IsBatchFile(args[0])) {
    // One text that is itself the path of a batch file (blanks and all).
    status = interpreter.RunBatchFile(args[0], {args[0]});
  } else {
    std::string text = args.size() == 1 ? args[0] : std::string();
    if (args.size() > 1) {
      for (size_t i = 0; i < args.size(); ++i) text += (i ? " " : "") + Quoted(args[i]);
    }
    status = interpreter.RunCommand(text);
  }
  std::cout.flush();
  return status & 0xFF;
}
