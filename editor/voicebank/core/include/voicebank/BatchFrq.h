// Making the frequency tables of a whole voice bank: a plan of resampler runs
// (one argument vector per sample, found here in the voice folder and its
// direct sub-folders), the optional deletion of the old tables, and a runner
// that starts the runs one after another without a shell and can be stopped.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace nesk {

enum class FreqGenMode {
  None,                // no option chosen
  UpdateAll,           // make every table anew ("GN")
  UpdateAfterDelete,   // delete every table first, then make them ("GN")
  OnlyMissing,         // make only the missing tables ("N")
};

// One resampler run: the program, then its arguments, each one argument as it
// stands (blanks, quotes and the like included).
using ProcessArgs = std::vector<std::string>;

struct FrqPlan {
  std::string voiceFolder;  // the canonical voice folder (native)
  bool deleteTablesFirst = false;
  std::vector<ProcessArgs> runs;
};

// The plan for a voice folder. False, with a message in *error, when the
// folder text is empty, names no folder, is the file-system root, or holds no
// samples; or when no option is chosen (*error empty then).
bool BuildFrqPlan(const std::string& voiceFolder, FreqGenMode mode, const std::string& resampler,
                  FrqPlan& plan, std::string* error);

// Deletes every ".frq" file under a folder (any depth), without following
// links and only inside the folder's canonical path. The count deleted.
int32_t DeleteFrequencyTables(const std::string& voiceFolder);

// The resampler the voice-bank editors start: the setting Tool2Path, made
// native.
std::string ResamplerProgram();

// Runs a list of argument vectors one after another. Poll never blocks for
// longer than asked; Stop ends the running process and drops the rest.
class FrqRunner {
 public:
  explicit FrqRunner(std::vector<ProcessArgs> runs);
  ~FrqRunner();
  FrqRunner(const FrqRunner&) = delete;
  FrqRunner& operator=(const FrqRunner&) = delete;

  // Starts the next run when none is running, or waits up to waitMs for the
  // running one. False once every run has ended (or the runner was stopped).
  bool Poll(int32_t waitMs = 0);
  void Stop();
  // Polls until the end, asking keepGoing between slices (false stops).
  void RunToEnd(const std::function<bool()>& keepGoing = {}, int32_t sliceMs = 100);

  int32_t Total() const { return static_cast<int32_t>(runs_.size()); }
  int32_t Done() const { return done_; }
  bool Stopped() const { return stopped_; }
  bool Finished() const { return stopped_ || done_ >= Total(); }
  // The sample of the run in progress (its second argument), "" when idle.
  std::string CurrentSample() const;
  // Runs that could not be started, with the reason.
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  std::vector<ProcessArgs> runs_;
  int32_t done_ = 0;
  bool stopped_ = false;
  ProcessHandle running_;
  std::vector<std::string> failures_;
};

}  // namespace nesk
