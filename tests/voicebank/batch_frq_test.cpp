/*
 * Checks how a voice folder becomes a list of resampler runs and how those runs are carried out,
 * using real files in scratch folders. BuildFrqPlan fills a FrqPlan from a folder and a mode; its
 * runs are compared with expected argument lists or handed to FrqRunner, which starts the programs
 * one after another. The first tests only plan or delete, so their program name "res" is not
 * started. The later ones start real processes: the argument recorder, /bin/sleep, and the built
 * resampler when the default bank is present.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/paths.h"
#include "test_files.h"
#include "voicebank/BatchFrq.h"
#include "voicebank/FrqEditor.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::WriteBytes;

// The sample stands at index 1 and the flags at index 5, which is why the tests below read run[1]
// and run[5].
std::vector<std::string> Args(const std::string& sample, const char* flags) {
  return {"res", sample, "nul", "100", "100", flags, "50"};
}

TEST(BatchFrq, PlansOneRunPerSampleOfTheFolderAndItsSubFolders) {
  ScratchFolder dir;
  const std::string v = dir / "voice";
  for (const char* d : {"voice", "voice/a", "voice/b", "voice/a/deep"}) fs::create_directory(dir / d);
  for (const char* f : {"voice/y.aiff", "voice/x.wav", "voice/a/a2.aiff", "voice/a/a1.wav", "voice/b/b1.WAV",
                        "voice/b/b2.aiff", "voice/b/readme.txt", "voice/a/deep/z.wav", "voice/oto.ini"}) {
    WriteBytes(dir / f, "x");
  }
  FrqPlan plan;
  std::string error;
  ASSERT_TRUE(BuildFrqPlan(v, FreqGenMode::UpdateAll, "res", plan, &error)) << error;
  const std::vector<ProcessArgs> expected = {
      Args(v + "\\x.wav", "GN0"),     Args(v + "\\y.aiff", "GN0"), Args(v + "\\a\\a1.wav", "GN0"),
      Args(v + "\\a\\a2.aiff", "GN0"), Args(v + "\\b\\b1.WAV", "GN0"), Args(v + "\\b\\b2.aiff", "GN0")};
  EXPECT_EQ(plan.runs, expected);
  EXPECT_FALSE(plan.deleteTablesFirst);

  // The plan object is reused, so a size of 6 also shows that the old runs are replaced; appending
  // would give 12. No tables exist yet, so this mode still plans every sample, but without the G
  // flag.
  ASSERT_TRUE(BuildFrqPlan(v, FreqGenMode::OnlyMissing, "res", plan, &error));
  ASSERT_EQ(plan.runs.size(), 6u);
  for (const auto& run : plan.runs) EXPECT_EQ(run[5], "N0");
  ASSERT_TRUE(BuildFrqPlan(v, FreqGenMode::UpdateAfterDelete, "res", plan, &error));
  EXPECT_TRUE(plan.deleteTablesFirst);
  EXPECT_EQ(plan.runs[5][5], "GN0");
  EXPECT_EQ(plan.voiceFolder, fs::canonical(v).string());
}

TEST(BatchFrq, RefusesAnEmptyOrMissingFolder) {
  ScratchFolder dir;
  fs::create_directory(dir / "empty");
  FrqPlan plan;
  std::string error;
  for (const std::string& folder : {std::string(), dir / "empty", dir / "missing", std::string("/")}) {
    EXPECT_FALSE(BuildFrqPlan(folder, FreqGenMode::UpdateAfterDelete, "res", plan, &error)) << folder;
    EXPECT_FALSE(error.empty()) << folder;
  }
  WriteBytes(dir / "empty/a.wav", "x");
  // With a sample present, mode None still yields no plan, but this is no error: the call must
  // clear the text left in error by the loop above.
  EXPECT_FALSE(BuildFrqPlan(dir / "empty", FreqGenMode::None, "res", plan, &error));
  EXPECT_TRUE(error.empty());
  // An empty path must mean no folder at all, not the current directory or the root.
  EXPECT_EQ(DeleteFrequencyTables(""), 0);
}

TEST(BatchFrq, DeletesTablesOnlyInsideTheVoiceFolder) {
  ScratchFolder dir;
  for (const char* d : {"voice", "voice/a", "voice/a/deep", "outside"}) fs::create_directory(dir / d);
  for (const char* f : {"voice/x_wav.frq", "voice/a/deep/z_wav.FRQ", "voice/x.wav", "voice/keep.frt",
                        "outside/o_wav.frq"}) {
    WriteBytes(dir / f, "x");
  }
  // Two links lead out of the voice folder, one to a folder and one to a table. The count of 2
  // covers x_wav.frq and the deeper z_wav.FRQ only, so links are neither followed nor removed,
  // while depth and letter case do not matter.
  fs::create_directory_symlink(dir / "outside", dir / "voice/linked");
  fs::create_symlink(dir / "outside/o_wav.frq", dir / "voice/l_wav.frq");
  EXPECT_EQ(DeleteFrequencyTables(dir / "voice"), 2);
  EXPECT_FALSE(fs::exists(dir / "voice/x_wav.frq"));
  EXPECT_FALSE(fs::exists(dir / "voice/a/deep/z_wav.FRQ"));
  EXPECT_TRUE(fs::exists(dir / "voice/x.wav"));
  EXPECT_TRUE(fs::exists(dir / "voice/keep.frt"));
  EXPECT_TRUE(fs::exists(dir / "outside/o_wav.frq"));
  EXPECT_TRUE(fs::is_symlink(dir / "voice/l_wav.frq"));
}

// The runs a recording stand-in received, each its argument list.
std::vector<std::vector<std::string>> ReadRecorderLog(const std::string& path) {
  // Arguments are cut out by their byte length, not by line, because a sample name may hold a
  // newline or a colon. In "1\n3:a:b\n" the count is 1, the first colon ends the length 3, and the
  // next three bytes "a:b" are the argument.
  const std::string log = ReadBytes(path);
  std::vector<std::vector<std::string>> runs;
  size_t at = 0;
  while (at < log.size()) {
    const size_t nl = log.find('\n', at);
    const int count = std::stoi(log.substr(at, nl - at));
    at = nl + 1;
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) {
      const size_t colon = log.find(':', at);
      const size_t len = std::stoul(log.substr(at, colon - at));
      args.push_back(log.substr(colon + 1, len));
      // The last 1 steps over the newline written after each argument, so the position lands on
      // the next length or the next count.
      at = colon + 1 + len + 1;
    }
    runs.push_back(args);
  }
  return runs;
}

TEST(BatchFrq, AHostileSampleNameRunsAsOneArgument) {
  ScratchFolder dir;
  const std::string voice = dir / "my voice";
  fs::create_directory(voice);
  const std::string name = "q\"u%PATH%o & touch pwned &te\nx.wav";
  WriteBytes(voice + "/" + name, "x");
  const std::string log = dir / "argv.log";
  // Set before the run because the recorder, as a child process, finds its log through the
  // inherited environment.
  setenv("NESK_ARGV_LOG", log.c_str(), 1);
  FrqPlan plan;
  std::string error;
  ASSERT_TRUE(BuildFrqPlan(voice, FreqGenMode::UpdateAll, NESK_ARGV_RECORDER, plan, &error)) << error;
  FrqRunner runner(plan.runs);
  runner.RunToEnd();
  unsetenv("NESK_ARGV_LOG");
  EXPECT_TRUE(runner.Failures().empty());
  const auto runs = ReadRecorderLog(log);
  ASSERT_EQ(runs.size(), 1u);
  // The recorder skips its own program name, so seven planned entries arrive as six. A shell in
  // between would have split or expanded the name.
  EXPECT_EQ(runs[0], (std::vector<std::string>{voice + "\\" + name, "nul", "100", "100", "GN0", "50"}));
  // Nothing but the sample and the log lies in the folders.
  EXPECT_EQ(std::distance(fs::directory_iterator(voice), fs::directory_iterator{}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

TEST(BatchFrq, TheRunnerStops) {
  // Each program would sleep for 30 seconds, so the test ends soon only if Stop does not wait for
  // it. CurrentSample gives "30" because it reads the second entry of the run.
  FrqRunner runner(std::vector<ProcessArgs>{{"/bin/sleep", "30"}, {"/bin/sleep", "30"}});
  EXPECT_TRUE(runner.Poll(0));
  EXPECT_EQ(runner.CurrentSample(), "30");
  runner.Stop();
  EXPECT_TRUE(runner.Stopped());
  EXPECT_TRUE(runner.Finished());
  EXPECT_FALSE(runner.Poll(0));
  EXPECT_EQ(runner.Done(), 0);

  int asked = 0;
  FrqRunner second(std::vector<ProcessArgs>{{"/bin/sleep", "30"}});
  // The callback answers true the first time (1 < 2) and false the second (2 < 2 fails), and that
  // false stops the runner.
  second.RunToEnd([&] { return ++asked < 2; }, 10);
  EXPECT_TRUE(second.Stopped());

  // A program that cannot be started counts as a failed run, and RunToEnd still returns.
  FrqRunner missing(std::vector<ProcessArgs>{{"/no/such/program", "x"}});
  missing.RunToEnd();
  EXPECT_EQ(missing.Failures().size(), 1u);
}

TEST(BatchFrq, TheDefaultBankGetsATableForEverySample) {
  const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
  const std::string resampler = std::string(NESK_BIN_DIR) + "/resampler";
  if (!fs::exists(bank / "oto.ini") || !fs::exists(resampler)) GTEST_SKIP() << "the default bank is not built";
  ScratchFolder dir;
  const std::string voice = dir / "mevo";
  fs::create_directory(voice);
  int samples = 0;
  for (const auto& e : fs::directory_iterator(bank)) {
    // Only the samples are copied, so the scratch bank starts without tables and any table loaded
    // below was made by these runs.
    if (e.path().extension() == ".wav") {
      fs::copy_file(e.path(), fs::path(voice) / e.path().filename());
      ++samples;
    }
  }
  ASSERT_GT(samples, 0);
  FrqPlan plan;
  std::string error;
  ASSERT_TRUE(BuildFrqPlan(voice, FreqGenMode::UpdateAfterDelete, resampler, plan, &error)) << error;
  ASSERT_EQ(static_cast<int>(plan.runs.size()), samples);
  FrqRunner runner(plan.runs);
  runner.RunToEnd();
  EXPECT_EQ(runner.Done(), samples);
  for (const auto& run : plan.runs) {
    FrqEditorModel editor;
    EXPECT_TRUE(editor.Load(run[1])) << run[1];
    EXPECT_GT(editor.Frames(), 0);
  }
}

}  // namespace
}  // namespace nesk
