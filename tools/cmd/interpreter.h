// Our command interpreter for the editor's batch files. It runs these
// constructs and nothing else:
//   @ (no echo for the line), rem, set name=value, %name%, %0-%9, %%,
//   call <batch> [parameters], if [not] exist <path> <command>, :label,
//   goto <label>, copy [/Y] [/B] <src> [/B] [+ <src> [/B]]... <dest> [/B],
//   del <path>... (wildcards "*" and "?" in the last part), mkdir <path>...,
//   and program lines: a first token in double quotes, or one that holds a
//   folder, names a program that is started with an argument vector.
// There are no pipes, redirections, "&", "^" or parentheses: those characters
// are plain text. A line that is none of the above is reported on the error
// stream and skipped. Variable values are expanded once and never read again
// as batch text. Paths keep their backslashes in the text and become native
// only where the file system is touched; "nul" is the null device.
// With SetLookAhead, the resampler lines of a render batch may run before
// their turn where that cannot change what the batch does (look_ahead.cpp).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failed_lines.h"
#include "wave_tool_builtin.h"

namespace nesk::cmd {

namespace detail {
struct Command;
}

// The interpreter's variables, which are also the environment of the programs
// it starts. Names compare without regard to letter case; an update keeps the
// name's first spelling.
class Variables {
 public:
  // Takes over an environment block ("name=value" entries, in the ANSI code
  // page or UTF-8, see FromProcessText). A variable that is never set again reaches the programs
  // with exactly its original bytes.
  void Load(char** environment);
  const std::string* Get(std::string_view name) const;
  // An empty value removes the variable.
  void Set(std::string_view name, std::string_view value);
  // The environment for a started program (ToProcessText).
  std::vector<std::pair<std::string, std::string>> ForProgram() const;

 private:
  struct Var {
    std::string name, value;        // UTF-8
    std::string rawName, rawValue;  // original bytes; used while unchanged
    bool original = false;
  };
  Var* Find(std::string_view name);
  const Var* Find(std::string_view name) const;
  std::vector<Var> vars_;
};

// Expands %%, %0-%9 (from params; missing ones are empty) and %name% (an
// undefined name gives the empty text; a "%" without a closing one is
// dropped).
std::string ExpandLine(std::string_view line, const Variables& vars, const std::vector<std::string>& params);

// The parameters of a call: blanks, tabs, ",", ";" and "=" separate outside
// double quotes; the quotes stay in the parameter.
std::vector<std::string> SplitBatchParameters(std::string_view text);

class Interpreter {
 public:
  Interpreter(std::ostream& out, std::ostream& err);
  // Ends and collects whatever it started ahead and never reached.
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Lets the interpreter start the resampler lines of a render batch before
  // their turn, on up to `processes` programs at a time, where running them
  // early is certain to give what running them in order gives (see
  // look_ahead.cpp). 0 or 1: every line runs in order, one at a time.
  void SetLookAhead(int processes);

  Variables& variables() { return vars_; }
  // The folder against which relative paths are taken and in which programs
  // run (the process's current folder at the start).
  void SetCurrentFolder(std::string folder) { folder_ = std::move(folder); }
  // Program lines naming this wave tool run in this process (see
  // wave_tool_builtin.h); none: every program line starts its program.
  void SetWaveToolBuiltin(std::optional<WaveToolBuiltin> tool) { waveTool_ = std::move(tool); }
  // Records the batch lines whose programs fail (failed_lines.h); null: none.
  void SetFailedLineRecord(std::unique_ptr<FailedLineRecord> record) { failedLines_ = std::move(record); }

  // Runs what follows "/c": a batch file named first (".bat" or ".cmd") with
  // the rest as its parameters, or else one command. Returns the status.
  int RunCommand(std::string_view text);
  // Runs a batch file; params[0] is %0, params[1] %1, ...
  int RunBatchFile(std::string_view path, std::vector<std::string> params);

  // The status of the last program or file command (0 success).
  int status() const { return status_; }

  // What a line does to the file system, as the look-ahead sees it.
  struct Touch;

 private:
  struct Frame;
  struct Job;
  class Simulation;
  int RunBatch(std::string_view path, std::vector<std::string> params, int depth);
  void ExecuteLine(std::string_view raw, Frame& frame);
  // Runs the command when its tests hold.
  void Run(const detail::Command& command, Frame* frame);
  void Dispatch(const detail::Command& command, Frame* frame);
  void DoCall(const detail::Command& command, Frame* frame);
  void DoCopy(const detail::Command& command);
  void DoDel(const detail::Command& command);
  void DoMkdir(const detail::Command& command);
  void DoProgram(const detail::Command& command);
  // Adds the line to the failed-line record when its program failed.
  void RecordProgramLine(const detail::Command& command);
  // Runs a program in its turn and waits for it; gives the line's status.
  int RunInOrder(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env);
  bool Exists(const std::string& pathText) const;
  std::string Resolve(const std::string& pathText) const;
  // The file a path text names, for comparing paths: absolute, with the
  // links among its folders followed and "." and ".." resolved as the file
  // system resolves them (a ".." after a link goes up from where the link
  // leads), and a link in its last part followed too unless `followLast` is
  // false (the files a program names after one it is given lie beside the
  // link, not beside what it names).
  std::string PathKey(const std::string& pathText, bool followLast = true) const;
  std::string KeyOf(const std::string& native, bool followLast) const;
  // A folder's path with its links followed and "." and ".." resolved.
  const std::string& FolderKey(const std::string& folder) const;
  // Entries of a folder that match a pattern, without the files of programs
  // started ahead whose line has not been reached.
  std::vector<std::string> VisibleEntries(const std::string& folder, std::string_view pattern) const;

  // ---- running ahead (look_ahead.cpp) ----
  // Starts what can be started ahead from where the batch now stands.
  // `running` says what the line running now does to the file system.
  void LookAhead(const std::vector<Touch>* running = nullptr);
  // Where the line `text` (with this environment) was started ahead: waits
  // for it and gives its status; false when it was not.
  bool TakeStartedLine(const std::string& text, const std::vector<std::pair<std::string, std::string>>& env,
                       int& status);
  void StartAhead(std::string line, const Variables& vars, std::vector<std::string> argv, const std::string& file,
                  std::vector<Touch> touches);
  // The program file a line naming `name` runs with these variables (its
  // PATH); "" when there is none.
  std::string ProgramFile(const std::string& name, const Variables& vars) const;
  // No more programs may be started ahead now.
  bool NoRoomAhead() const;
  void CollectEndedJobs();
  // Kills (when running) and forgets a program started ahead, removing its
  // file when asked.
  void DropJob(size_t index, bool removeFile);
  void EndJobs();
  void DropJobsNamedBy(const std::vector<std::string>& argv);
  // True for a path (as PathKey gives it) made by a program started ahead
  // whose line has not been reached: in order, that file would not exist yet.
  bool HiddenAhead(const std::string& key) const;

  std::ostream& out_;
  std::ostream& err_;
  Variables vars_;
  std::string folder_;
  std::optional<WaveToolBuiltin> waveTool_;
  std::unique_ptr<FailedLineRecord> failedLines_;
  int status_ = 0;
  int lookAheadProcesses_ = 0;
  std::vector<Frame*> frames_;  // the batches being run, outermost first
  std::vector<std::unique_ptr<Job>> jobs_;
  // Counts the lines that changed files and the programs that ended; the
  // count at which the batch is read ahead again.
  uint64_t changes_ = 0;
  uint64_t nextRead_ = 0;
  // PathKey's folders with their links followed; forgotten after every line
  // that may change the file system (a program may make or replace a folder
  // or a link as well as copy, del or mkdir).
  mutable std::map<std::string, std::string> folderKeys_;
};

// The number of processors this process may run on.
int AvailableProcessors();
// Makes SIGTERM, SIGINT and SIGHUP end every program the interpreter started
// (removing what the ones started ahead made before their turn) and, when the
// interpreter leads its process group, the rest of the group; the
// interpreter then ends by that signal (children.cpp).
void InstallStopHandlers();

}  // namespace nesk::cmd
