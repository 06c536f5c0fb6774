// Ending a batch render before it is done: the user's stop, a killed
// editor, a second render into the same output. Each must end every process
// of the render, keep the old WAV and leave no parts; a slow resampler
// stand-in holds one note until the test lets it go.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "render/BatchFile.h"
#include "render/Generate.h"
#include "render/RenderClaim.h"
#include "services/EditorSettings.h"
#include "services/ProcessRunner.h"
#include "services/WaitFlags.h"
#include "test_wait.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::FakeHost;
using test::MakeSong;

using test::WaitFor;

class BatchStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    songs = world.Work("songs");
    fs::create_directories(songs);
    SetRenderIndexFolder((world.root / "claims").string());
    hold = world.Work("hold");
    setenv("NESK_TEST_HOLD_FILE", hold.c_str(), 1);
    ResetEditorSettings();
    EditorSettings().CacheEnable = true;
  }
  void TearDown() override {
    // A held resampler still running would go on after the test.
    std::ofstream(hold) << "";
    unsetenv("NESK_TEST_HOLD_FILE");
    unsetenv("NESK_TEST_HOLD_NOTES");
    SetRenderIndexFolder("");
  }

  FakeHost Host(const std::string& out) {
    FakeHost h;
    h.project = world.Project();
    h.project.ProjectPath = songs + "/a.nks";
    h.song = MakeSong({{"a", 480, ""}, {"ka", 480, ""}, {"sa", 480, ""}, {"R", 480, ""}, {"a", 480, ""}});
    h.dialog_choice = out;
    return h;
  }

  // The process ids of the held resamplers so far.
  std::vector<pid_t> HeldResamplers() const {
    std::vector<pid_t> pids;
    std::ifstream in(hold + ".pids");
    pid_t pid;
    while (in >> pid) pids.push_back(pid);
    return pids;
  }

  // Whether the held note (index 2) was rendered: a resampler let go or
  // never held writes it.
  bool ThirdNoteRendered() const { return RenderedNotes().count(2) > 0; }

  // The notes whose renders the cache holds (whole or not).
  std::set<int> RenderedNotes() const {
    std::set<int> notes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(songs + "/a.cache", ec)) {
      const std::string name = e.path().filename().string();
      const size_t cut = name.find('_');
      if (cut != std::string::npos && cut > 0 && name.find_first_not_of("0123456789") == cut)
        notes.insert(std::stoi(name.substr(0, cut)));
    }
    return notes;
  }

  // What the render left in the songs folder besides the output.
  std::set<std::string> Leftovers(const std::string& output_name) const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(songs)) {
      const std::string name = e.path().filename().string();
      if (name != output_name && name != "a.cache") names.insert(name);
    }
    return names;
  }

  // How much of the output the wave tool's data part holds, in ms (16-bit
  // mono at 44.1 kHz, as the stand-in resampler writes).
  static double JoinedMs(const std::string& out) {
    std::error_code ec;
    const auto bytes = fs::file_size(out + ".dat", ec);
    return ec ? 0.0 : static_cast<double>(bytes) * 1000.0 / (44100.0 * 2);
  }

  // How much of the output is joined once the second note is half in.
  double FirstTwoNotesJoinedAtMs(const std::string& out) {
    FakeHost h = Host(out);
    std::string output = out;
    const BatchTexts texts =
        BuildBatchTexts(h, h.song, h.project, "a", songs + "/measure.bat", 0, h.song.NoteCount() - 1, output);
    return texts.JoinedAtMs.at(1);
  }

  test::BatchWorld world;
  std::string songs, hold;
};

TEST_F(BatchStopTest, StoppingTheWaitEndsTheRenderKeepsTheOldWaveAndGivesTheMenuBack) {
  // The held resampler runs ahead of its turn (a child the interpreter
  // started early) or in order (under the helper batch's call). Ahead, the
  // stop may also come once the last note (after the held one) is rendered
  // ahead of its turn: that note is never reached, so its render goes too.
  struct Case {
    const char* name;
    bool in_order;
    bool last_note_ahead;
  } cases[] = {{"look-ahead", false, false}, {"look-ahead, a later note rendered", false, true},
               {"in order", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = songs + "/out.wav";
    std::ofstream(out, std::ios::binary) << "the old wave";
    fs::remove_all(songs + "/a.cache");
    fs::remove(hold);
    fs::remove(hold + ".pids");
    setenv("NESK_TEST_HOLD_NOTES", "2", 1);
    if (c.in_order) setenv("NESK_CMD_SEQUENTIAL", "1", 1);
    FakeHost h = Host(out);
    // The look-ahead reads past a wave-tool line only where it runs the wave
    // tool built beside the interpreter (not the logging stand-in).
    h.project.Tool1 = std::string(NESK_BIN_DIR) + "/tapejoin";
    pid_t held = 0, group = 0;
    // The stop comes once the third note's resampler runs and the window has
    // shown the first two notes joined.
    h.on_events = [&] {
      if (held != 0) return;
      const std::vector<pid_t> pids = HeldResamplers();
      if (pids.empty() || h.progress.empty() || h.progress.back().first < 2) return;
      if (c.last_note_ahead && RenderedNotes().count(4) == 0) return;
      held = pids[0];
      group = getpgid(held);
      h.events.push_back("stop pressed");
      PressStopWaiting();
    };
    mnGenerateClick(h);
    unsetenv("NESK_CMD_SEQUENTIAL");

    ASSERT_NE(held, 0);
    // Every process of the render has ended by the time the wait returns.
    EXPECT_NE(group, getpgrp());
    EXPECT_FALSE(ProcessGroupRunning(group));
    // The cache holds the notes reached, and none after them.
    EXPECT_EQ(RenderedNotes(), (std::set<int>{0, 1}));
    EXPECT_EQ(h.progress.front(), std::make_pair(0, 5));
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "wavファイルの生成を中断しました。");
    EXPECT_EQ(test::FileBytes(out), "the old wave");
    EXPECT_EQ(Leftovers("out.wav"), std::set<std::string>{});
    // The window and the render commands are back.
    const std::vector<std::string> tail(h.events.end() - 5, h.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop pressed", "running unloaded", "window enabled", "focus",
                                              "commands enabled"}));
    // Let go, the held resampler writes nothing after the stop: it is gone
    // (one left running would write the note once let go, and end).
    std::ofstream(hold) << "";
    EXPECT_TRUE(WaitFor([&] { return kill(held, 0) != 0; }));
    EXPECT_FALSE(ThirdNoteRendered());
    // A new render is whole.
    unsetenv("NESK_TEST_HOLD_NOTES");
    FakeHost again = Host(out);
    mnGenerateClick(again);
    ASSERT_EQ(again.messages.size(), 1u);
    EXPECT_EQ(again.messages[0].text, out + "を作成しました。");
  }
}

TEST_F(BatchStopTest, AStopEndsWhatAnInterpreterThatIgnoresItStarted) {
  // An interpreter that ignores the stop, with a program of its own that
  // would run on.
  const std::string child_pid = world.Work("child.pid");
  setenv("NESK_TEST_STUB_CHILD_PID", child_pid.c_str(), 1);
  setenv("ComSpec", NESK_BATCH_STUBS "/stubborn-cmd", 1);
  const std::string batch = songs + "/stubborn.bat";
  std::ofstream(batch, std::ios::binary) << "@rem the interpreter reads nothing of it\r\n";
  FakeHost h = Host(songs + "/stubborn.wav");
  pid_t child = 0, group = 0;
  h.on_events = [&] {
    if (child != 0) return;
    std::ifstream(child_pid) >> child;
    if (child == 0) return;
    group = getpgid(child);
    PressStopWaiting();
  };
  const BatchRunResult result = RunRenderBatch(h, batch, songs + "/stubborn.wav", {});
  const bool group_ran_on = group > 0 && ProcessGroupRunning(group);
  if (group > 0) kill(-group, SIGKILL);
  unsetenv("ComSpec");
  unsetenv("NESK_TEST_STUB_CHILD_PID");

  EXPECT_EQ(result, BatchRunResult::Stopped);
  ASSERT_GT(child, 0);
  EXPECT_NE(group, getpgrp());
  // Nothing of the render runs once the stop has returned.
  EXPECT_FALSE(group_ran_on);
}

TEST_F(BatchStopTest, TheWindowsEventsPassWhileTheStopWaitsForTheBatchToEnd) {
  const std::string out = songs + "/out.wav";
  std::ofstream(out, std::ios::binary) << "the old wave";
  setenv("NESK_TEST_HOLD_NOTES", "2", 1);
  FakeHost h = Host(out);
  pid_t interpreter = 0;
  bool passed_during_stop = false;
  h.on_events = [&] {
    if (interpreter == 0) {
      const std::vector<pid_t> pids = HeldResamplers();
      if (pids.empty()) return;
      // The interpreter is held still when the stop is pressed: it cannot
      // end at once, and the stop waits for it.
      interpreter = getpgid(pids[0]);
      kill(interpreter, SIGSTOP);
      PressStopWaiting();
      return;
    }
    // The window's events pass while the stop waits: this one lets the
    // interpreter go on, so that it ends as asked.
    if (!passed_during_stop && ProcessGroupRunning(interpreter)) {
      passed_during_stop = true;
      kill(interpreter, SIGCONT);
    }
  };
  mnGenerateClick(h);
  ASSERT_NE(interpreter, 0);
  EXPECT_TRUE(passed_during_stop);
  EXPECT_FALSE(ProcessGroupRunning(interpreter));
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].text, "wavファイルの生成を中断しました。");
  EXPECT_EQ(test::FileBytes(out), "the old wave");
  EXPECT_EQ(Leftovers("out.wav"), std::set<std::string>{});
}

TEST_F(BatchStopTest, AKilledEditorsBatchDiesWithItAndTheNextStartPutsBackTheOldWave) {
  struct Case {
    const char* name;
    bool old_wave;
  } cases[] = {{"over an old wave", true}, {"into a new file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = songs + "/killed.wav";
    fs::remove(out);
    fs::remove(hold);
    fs::remove(hold + ".pids");
    if (c.old_wave) std::ofstream(out, std::ios::binary) << "the old wave";
    const double twoNotes = FirstTwoNotesJoinedAtMs(out);
    setenv("NESK_TEST_HOLD_NOTES", "2", 1);
    // The editor: a child of the test that renders until it is killed.
    const pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      FakeHost h = Host(out);
      mnGenerateClick(h);
      _exit(0);
    }
    // Killed once the held note is reached and the notes before it are
    // joined (resampler lines may start ahead of the joins): the wave tool's
    // data part holds the first two notes, measured as the editor measures
    // its progress.
    ASSERT_TRUE(WaitFor([&] { return !HeldResamplers().empty() && JoinedMs(out) >= twoNotes; }));
    const pid_t held = HeldResamplers()[0];
    const pid_t group = getpgid(held);
    ASSERT_GT(group, 0);
    EXPECT_NE(group, getpgrp());
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
    // The batch ends with its editor, the held note never let go.
    EXPECT_TRUE(WaitFor([&] { return !ProcessGroupRunning(group); }));
    EXPECT_FALSE(ThirdNoteRendered());
    std::set<std::string> left = Leftovers("killed.wav");
    EXPECT_FALSE(left.empty());  // the wave tool's parts, the old wave set aside
    EXPECT_FALSE(fs::exists(out));

    // The next start cleans up.
    EXPECT_EQ(RecoverKilledRenders(), 1);
    EXPECT_EQ(Leftovers("killed.wav"), std::set<std::string>{});
    if (c.old_wave) {
      EXPECT_EQ(test::FileBytes(out), "the old wave");
    } else {
      EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(RecoverKilledRenders(), 0);
    std::ofstream(hold) << "";
  }
}

TEST_F(BatchStopTest, ASecondRenderIntoTheSameOutputIsToldAndNeverInterleaves) {
  const std::string out = songs + "/shared.wav";
  // What one render alone makes.
  {
    FakeHost alone = Host(out);
    mnGenerateClick(alone);
    ASSERT_EQ(alone.messages.size(), 1u);
  }
  const std::string whole = test::FileBytes(out);
  fs::remove_all(songs + "/a.cache");
  std::ofstream(out, std::ios::binary) << "the old wave";

  struct Second {
    const char* name;
    bool non_batch, dll;
  } seconds[] = {{"batch", false, false}, {"program", true, false}, {"library", false, true}};
  setenv("NESK_TEST_HOLD_NOTES", "1", 1);
  FakeHost first = Host(out);
  std::vector<FakeHost> told;
  first.on_events = [&] {
    if (!told.empty() || HeldResamplers().empty()) return;
    // Meanwhile another editor renders the same project into the same file
    // (any route, by any spelling of its path).
    for (const Second& s : seconds) {
      EditorSettings().NonBatchMode = s.non_batch;
      EditorSettings().UseDLL = s.dll;
      told.push_back(Host(s.non_batch ? songs + "/../songs/shared.wav" : out));
      mnGenerateClick(told.back());
    }
    EditorSettings().NonBatchMode = false;
    EditorSettings().UseDLL = false;
    std::ofstream(hold) << "";
  };
  mnGenerateClick(first);

  ASSERT_EQ(told.size(), std::size(seconds));
  for (size_t k = 0; k < told.size(); ++k) {
    SCOPED_TRACE(seconds[k].name);
    ASSERT_EQ(told[k].messages.size(), 1u);
    EXPECT_NE(told[k].messages[0].text.find("には別の合成が書き込んでいます。"), std::string::npos)
        << told[k].messages[0].text;
    EXPECT_EQ(told[k].messages[0].icon, MessageIcon::Warning);
  }
  ASSERT_EQ(first.messages.size(), 1u);
  EXPECT_EQ(first.messages[0].text, out + "を作成しました。");
  EXPECT_TRUE(test::FileBytes(out) == whole);
  // Once the first has ended the file is free again.
  unsetenv("NESK_TEST_HOLD_NOTES");
  FakeHost later = Host(out);
  mnGenerateClick(later);
  ASSERT_EQ(later.messages.size(), 1u);
  EXPECT_EQ(later.messages[0].text, out + "を作成しました。");
}

TEST_F(BatchStopTest, AnInterpreterKilledFromOutsideIsToldWithItsSignal) {
  const std::string out = songs + "/killed.wav";
  std::ofstream(out, std::ios::binary) << "the old wave";
  setenv("NESK_TEST_HOLD_NOTES", "2", 1);
  FakeHost h = Host(out);
  pid_t held = 0;
  // Someone kills the interpreter (its group's leader) once the held note runs.
  h.on_events = [&] {
    if (held != 0 || HeldResamplers().empty()) return;
    held = HeldResamplers()[0];
    kill(getpgid(held), SIGKILL);
  };
  mnGenerateClick(h);
  std::ofstream(hold) << "";
  ASSERT_NE(held, 0);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].text, "wavファイルの生成に失敗しました。設定を確認してください。\r\nコマンドインタープリタ " +
                                    ComSpecPath() + " がシグナル 9（" + strsignal(SIGKILL) + "）で終了しました。");
  EXPECT_EQ(test::FileBytes(out), "the old wave");
  EXPECT_TRUE(WaitFor([&] { return kill(held, 0) != 0; }));
}

TEST_F(BatchStopTest, ACacheFolderThatCannotBeMadeIsToldWithItsReasonAndNothingIsRendered) {
  struct Case {
    const char* name;
    bool non_batch, dll;
  } cases[] = {{"batch", false, false}, {"program", true, false}, {"library", false, true}};
  // A file stands where the cache folder would be made.
  std::ofstream(songs + "/blocked", std::ios::binary) << "a file";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSettings().NonBatchMode = c.non_batch;
    EditorSettings().UseDLL = c.dll;
    world.ClearCalls();
    const std::string out = songs + "/nocache.wav";
    std::ofstream(out, std::ios::binary) << "the old wave";
    FakeHost h = Host(out);
    h.project.ProjectPath = songs + "/blocked/b.nks";
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "キャッシュフォルダ " + songs + "/blocked/b.cache を作成できません。\r\n" +
                                      std::strerror(ENOTDIR));
    EXPECT_EQ(h.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(world.Calls("resampler").empty());
    EXPECT_EQ(test::FileBytes(out), "the old wave");
  }
  EditorSettings().NonBatchMode = false;
  EditorSettings().UseDLL = false;
}

}  // namespace
}  // namespace nesk
