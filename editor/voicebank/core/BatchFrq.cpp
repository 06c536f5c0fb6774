/*
 * Prepares and runs a batch of resampler processes that make frequency tables for the samples of a
 * voice folder. BuildFrqPlan turns the sample list into one argument list per sample and only
 * records whether old tables are to go first; DeleteFrequencyTables carries out that deletion.
 * FrqRunner then works through the argument lists one process at a time, driven by repeated calls
 * of Poll, with done_ as the index of the run at hand.
 */
#include "voicebank/BatchFrq.h"

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace fs = std::filesystem;

bool BuildFrqPlan(const std::string& voiceFolder, FreqGenMode mode, const std::string& resampler,
                  FrqPlan& plan, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (error) error->clear();
  // No mode chosen is not an error: the result is false with an empty error text.
  if (mode == FreqGenMode::None) return false;
  if (voiceFolder.empty() || !DirectoryExists(voiceFolder)) return fail("音源フォルダが見つかりません。");
  std::error_code ec;
  const fs::path canonical = fs::canonical(FsPath(voiceFolder), ec);
  // The root of a drive or file system is refused with the same message as a missing folder.
  if (ec || canonical == canonical.root_path()) return fail("音源フォルダが見つかりません。");

  // The voice folder's own .wav samples, then its .aiff samples, then each
  // direct sub-folder's (ListSampleFiles already lists those in that order).
  std::vector<std::string> samples = ListSampleFiles(voiceFolder);
  // Names without a backslash belong to the voice folder itself and stand first, so the partition
  // stops at the first sub-folder name. For example b.aiff, c.wav, x\a.aiff becomes c.wav, b.aiff,
  // x\a.aiff.
  const auto rootEnd = std::find_if(samples.begin(), samples.end(),
                                    [](const std::string& s) { return s.find('\\') != std::string::npos; });
  std::stable_partition(samples.begin(), rootEnd, [](const std::string& s) { return EndsWithNoCase(s, ".wav"); });
  if (samples.empty()) return fail("音源フォルダに原音ファイルがありません。");

  plan = FrqPlan{};
  plan.voiceFolder = canonical.string();
  plan.deleteTablesFirst = mode == FreqGenMode::UpdateAfterDelete;
  const std::string flags = mode == FreqGenMode::OnlyMissing ? "N0" : "GN0";
  for (const std::string& s : samples) {
    plan.runs.push_back({resampler, voiceFolder + "\\" + s, "nul", "100", "100", flags, "50"});
  }
  return true;
}

int32_t DeleteFrequencyTables(const std::string& voiceFolder) {
  std::error_code ec;
  const fs::path root = fs::canonical(FsPath(voiceFolder), ec);
  if (ec || root == root.root_path() || !fs::is_directory(root, ec)) return 0;
  // The closing slash keeps a neighbour out: "/v/bank2/a.frq" does not begin with "/v/bank/".
  const std::string prefix = root.string() + "/";
  int32_t count = 0;
  // The iterator does not descend into linked folders; linked files are
  // skipped, so only tables that really lie inside the folder go.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    const fs::file_status st = it->symlink_status(e2);
    if (e2 || !fs::is_regular_file(st)) continue;
    const fs::path& p = it->path();
    if (!EndsWithNoCase(p.filename().string(), ".frq")) continue;
    if (p.string().rfind(prefix, 0) != 0) continue;
    if (fs::remove(p, e2)) ++count;
  }
  return count;
}

std::string ResamplerProgram() { return NativePath(EditorSettings().Tool2Path); }

FrqRunner::FrqRunner(std::vector<ProcessArgs> runs) : runs_(std::move(runs)) {}

FrqRunner::~FrqRunner() { Stop(); }

// One call deals with at most one run: it starts the run when no process is open, waits up to
// waitMs and moves on when the process has ended. A run that cannot be started is noted in
// failures_ and passed over, so the rest still go ahead. The result is true while there is more to
// do.
bool FrqRunner::Poll(int32_t waitMs) {
  if (Finished()) return false;
  if (!running_.valid()) {
    ProcessArgs argv = runs_[done_];
    for (std::string& a : argv) a = ToProcessText(a);
    StartOptions options;
    options.nullStdHandles = true;
    int32_t pid = 0;
    std::string why;
    if (!StartProcess(argv, options, pid, &why)) {
      failures_.push_back(runs_[done_].empty() ? why : runs_[done_][0] + ": " + why);
      ++done_;
      return !Finished();
    }
    running_ = ProcessHandle::Open(pid);
    if (!running_.valid()) {
      ++done_;
      return !Finished();
    }
  }
  // Any outcome other than a timeout moves on; the exit code is not looked at.
  if (running_.Wait(waitMs) != WaitResult::TimedOut) {
    running_.Close();
    ++done_;
  }
  return !Finished();
}

void FrqRunner::Stop() {
  if (running_.valid()) {
    KillProcess(running_.pid());
    // The unlimited wait after the kill means the process is gone before its handle is closed.
    running_.Wait(-1);
    running_.Close();
  }
  stopped_ = true;
}

void FrqRunner::RunToEnd(const std::function<bool()>& keepGoing, int32_t sliceMs) {
  while (Poll(sliceMs)) {
    // The callback is asked after each slice of sliceMs, and a false answer ends the running
    // process too.
    if (keepGoing && !keepGoing()) {
      Stop();
      return;
    }
  }
}

std::string FrqRunner::CurrentSample() const {
  if (Finished() || runs_[done_].size() < 2) return {};
  return runs_[done_][1];
}

}  // namespace nesk
