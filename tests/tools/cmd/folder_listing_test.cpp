// The interpreter's kept folder names against a fresh reading of the folder:
// after each change (made by this process or another, files and folders,
// renames in and out, the folder itself removed, renamed away or replaced)
// a match over the kept names gives what reading the folder gives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "folder_listing.h"
#include "interpreter_internal.h"
#include "platform/process.h"

namespace nesk::cmd::detail {
namespace {
namespace fs = std::filesystem;
using nesk::RunProcess;
using nesk::StartOptions;

// The temporary stream closes at the end of the statement, so the file is complete before the next
// check; a file already there is cut back to one byte.
void Touch(const fs::path& path) { std::ofstream(path, std::ios::binary) << "x"; }

// A file made by another program, as a resampler started by the batch makes
// its note.
void TouchByProgram(const fs::path& path) {
  ASSERT_EQ(0, RunProcess({"/usr/bin/touch", path.string()}, StartOptions{}));
}

struct Step {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& beside)> change;
};

// Order matters: steps build on what earlier ones left, and fs::rename throws when its source is
// gone. 3_b.wav becomes 5_b.wav and then replaces 4_a.wav; 3_c.wav goes out to the folder beside
// and returns as 3_x.wav.
const Step kSteps[] = {
    {"files made here", [](auto& f, auto&) { for (auto n : {"3_a.wav", "3_b.wav", "30_a.wav", "4_a.wav"}) Touch(f / n); }},
    {"a file made by another program", [](auto& f, auto&) { TouchByProgram(f / "3_c.wav"); }},
    {"a file deleted", [](auto& f, auto&) { fs::remove(f / "3_a.wav"); }},
    {"a file renamed inside", [](auto& f, auto&) { fs::rename(f / "3_b.wav", f / "5_b.wav"); }},
    {"a file renamed over another", [](auto& f, auto&) { fs::rename(f / "5_b.wav", f / "4_a.wav"); }},
    {"a file moved out", [](auto& f, auto& b) { fs::rename(f / "3_c.wav", b / "3_c.wav"); }},
    {"a file moved in", [](auto& f, auto& b) { fs::rename(b / "3_c.wav", f / "3_x.wav"); }},
    {"a sub-folder made", [](auto& f, auto&) { fs::create_directory(f / "3_dir.wav"); }},
    {"a file inside a sub-folder", [](auto& f, auto&) { Touch(f / "3_dir.wav" / "3_inner.wav"); }},
    {"a sub-folder removed", [](auto& f, auto&) { fs::remove_all(f / "3_dir.wav"); }},
    {"the folder removed", [](auto& f, auto&) { fs::remove_all(f); }},
    {"the folder made again", [](auto& f, auto&) { fs::create_directory(f); Touch(f / "3_new.wav"); }},
    {"the folder renamed away, another put in its place",
     [](auto& f, auto& b) {
       // An inotify watch belongs to the folder itself, not to its path, so after this rename a
       // watch on the old folder says nothing about the new one at f.
       fs::rename(f, b / "old");
       fs::create_directory(f);
       Touch(f / "3_other.wav");
     }},
    {"the renamed folder changed, then put back",
     [](auto& f, auto& b) {
       Touch(b / "old" / "3_back.wav");
       fs::remove_all(f);
       fs::rename(b / "old", f);
     }},
    {"many files at once", [](auto& f, auto&) { for (int i = 0; i < 300; ++i) Touch(f / (std::to_string(i) + "_m.wav")); }},
    {"many files deleted", [](auto& f, auto&) { for (int i = 0; i < 300; i += 2) fs::remove(f / (std::to_string(i) + "_m.wav")); }},
    {"more files at once than the kernel keeps events for", [](auto& f, auto&) {
       // Stays in use when the file below cannot be opened, since the failed read leaves the
       // variable as it is.
       int queued = 16384;
       std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
       // With 16384 this makes 16885 files, and each creation queues at least one event on a
       // watched folder. If nothing reads the queue meanwhile, the kernel drops the events past
       // the limit and reports an overflow, so the names cannot be followed one by one.
       for (int i = 0; i <= queued + 500; ++i) Touch(f / ("3_q" + std::to_string(i)));
     }},
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderListing, MatchesGiveWhatAFreshReadingGivesAfterEveryChange) {
  std::string pattern = (fs::temp_directory_path() / "nesk-listing-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  const fs::path folder = root / "cache", beside = root / "beside";
  fs::create_directory(folder);
  fs::create_directory(beside);
  if (!ChangesAreReported(folder.string())) {
    // GTEST_SKIP returns from the test, so the folder has to go first.
    fs::remove_all(root);
    GTEST_SKIP() << "the file system of " << root << " does not report its changes: its folders are always read afresh";
  }
  const std::vector<std::string> patterns = {"3_*.wav", "3?*", "*_a.wav", "*", "4_a.wav", "30_*", "none_*"};
  auto check = [&](const char* after) {
    for (const std::string& p : patterns) {
      // The literal text before the first wildcard: "3_*.wav" gives "3_", "*" gives nothing, and
      // "4_a.wav" has no wildcard, so min turns npos into its full length.
      const std::string_view prefix = std::string_view(p).substr(0, std::min(p.find_first_of("*?"), p.size()));
      const auto kept = Sorted(FolderEntriesWithPrefix(folder.string(), prefix, WildcardMatch, p));
      // The empty prefix leaves the filtering to WildcardMatch, so a mistake in narrowing by
      // prefix shows up as a difference.
      const auto fresh = Sorted(ReadFolderEntries(folder.string(), "", WildcardMatch, p));
      EXPECT_EQ(fresh, kept) << "pattern " << p << " after " << after;
      EXPECT_EQ(fresh, Sorted(MatchingEntries(folder.string(), p))) << "pattern " << p << " after " << after;
    }
  };
  // Asks once while the folder is empty, so that names kept from here have to be brought up to
  // date after the first step.
  check("nothing");
  for (const Step& step : kSteps) {
    step.change(folder, beside);
    check(step.what);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace nesk::cmd::detail
