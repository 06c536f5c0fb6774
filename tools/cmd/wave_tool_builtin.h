#pragma once
// The wave tool run inside the interpreter. A render batch starts the wave
// tool once per note, in note order, and those starts set the pace of the
// render. Where a program line names the very wave tool built beside the
// interpreter (the same file, whatever the path or name it is reached by),
// the interpreter runs its join code itself, as a shell runs a builtin: with
// the same arguments, files, messages and exit status as the program. Any
// other program is started as one.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nesk::cmd {

class WaveToolBuiltin {
 public:
  // The wave tool at `path`; nothing when there is no such file.
  static std::optional<WaveToolBuiltin> For(const std::string& path);
  // "tapejoin" in the folder of the running interpreter.
  static std::string BesideInterpreter();

  // True when `program` is the wave tool's file (by whatever path).
  bool IsFile(const std::string& program) const;
  // True when `program` is the wave tool's file and `folder` is this
  // process's current folder (where the program would run).
  bool Runs(const std::string& program, const std::string& folder) const;
  // Runs the line: argv[0] the program, the rest its arguments in the
  // process code page, as the program receives them. Its messages go to
  // standard error; returns the program's exit status.
  int Run(const std::vector<std::string>& argv) const;

 private:
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace nesk::cmd
