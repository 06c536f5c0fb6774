// The claim on a render's output and the clean-up after a killed render: the
// record beside the output whatever the temporary folder, an output that is
// a link, a record that cannot be kept or written, and what the start-up may
// remove.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "render/Generate.h"
#include "render/RenderCache.h"
#include "render/RenderClaim.h"
#include "services/EditorSettings.h"
#include "test_small_disk.h"
#include "test_wait.h"
#include "test_wav.h"
#include "test_small_disk.h"
#include "test_write_limit.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::FakeHost;
using test::WaitFor;

enum class Route { Batch, Program, Library };
const char* Name(Route r) { return r == Route::Batch ? "batch" : r == Route::Program ? "program" : "library"; }

void UseRoute(Route r) {
  EditorSettings().NonBatchMode = r == Route::Program;
  EditorSettings().UseDLL = r == Route::Library;
}

class OutputClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    songs = world.Work("songs");
    data = world.Work("data");
    fs::create_directories(songs);
    fs::create_directories(data);
    // The start-up list where the editor keeps it: in the user's state folder.
    state = (world.root / "state").string();
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    SetRenderIndexFolder("");
    ResetEditorSettings();
    EditorSettings().CacheEnable = true;
    hold = world.Work("hold");
    setenv("NESK_TEST_HOLD_FILE", hold.c_str(), 1);
  }
  void TearDown() override {
    // A held resampler still running would go on after the test.
    std::ofstream(hold) << "";
    unsetenv("NESK_TEST_HOLD_FILE");
    unsetenv("NESK_TEST_HOLD_NOTES");
    unsetenv("XDG_STATE_HOME");
    UseRoute(Route::Batch);
  }

  FakeHost Host(const std::string& out) const {
    FakeHost h;
    h.project = world.Project();
    h.project.ProjectPath = songs + "/a.nks";
    h.song = test::MakeSong({{"a", 480, ""}, {"ka", 480, ""}, {"sa", 480, ""}, {"R", 480, ""}, {"a", 480, ""}});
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

  // Renders in a child editor, with TEMP set to temp, that is killed
  // (SIGKILL) once the wave tool has begun the parts beside `target` and a
  // resampler holds the third note (the library route, which has no
  // resampler process, kills itself once the parts are begun); returns once
  // every held resampler has ended.
  void RenderAndKill(const std::string& out, const std::string& target, const std::string& temp) {
    fs::remove(hold);
    fs::remove(hold + ".pids");
    const bool library = EditorSettings().UseDLL;
    setenv("NESK_TEST_HOLD_NOTES", "2", 1);
    const pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      setenv("TEMP", temp.c_str(), 1);
      FakeHost h = Host(out);
      h.on_events = [&] {
        if (library && fs::exists(target + ".whd")) raise(SIGKILL);
      };
      mnGenerateClick(h);
      _exit(3);  // the render ended before it could be killed
    }
    if (!library) {
      EXPECT_TRUE(WaitFor([&] { return !HeldResamplers().empty() && fs::exists(target + ".whd"); }));
      kill(editor, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(editor, &status, 0), editor);
    unsetenv("NESK_TEST_HOLD_NOTES");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // A resampler the killed editor left running goes on and ends.
    std::ofstream(hold) << "";
    EXPECT_TRUE(WaitFor([&] {
      for (pid_t pid : HeldResamplers())
        if (kill(pid, 0) == 0) return false;
      return true;
    }));
  }

  // The names in the folder of path besides the cache folder.
  static std::set<std::string> Names(const std::string& path) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
      const std::string name = e.path().filename().string();
      if (name != "a.cache") names.insert(name);
    }
    return names;
  }

  test::BatchWorld world;
  std::string songs, data, state, hold;
};

// A host whose message boxes look at the output's claim while they are open:
// free unless another render holds it.
class ClaimProbingHost : public FakeHost {
 public:
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override {
    OutputClaim probe(probed);
    free_while_told.push_back(probe.state() != OutputClaim::State::Busy);
    FakeHost::ShowMessage(text, icon, title);
  }
  std::string probed;
  std::vector<bool> free_while_told;
};

using testing_disk::SmallDisk;

TEST_F(OutputClaimTest, ALinkedOutputRendersTheFileItNamesAndKeepsTheLinkOnEveryRoute) {
  const std::string out = songs + "/out.wav";
  const std::string real = data + "/real.wav";
  for (Route route : {Route::Batch, Route::Program, Route::Library}) {
    for (const char* way : {"killed", "whole", "whole, into a WAV not made yet"}) {
      SCOPED_TRACE(std::string(Name(route)) + ", " + way);
      const bool killed = way == std::string("killed");
      UseRoute(route);
      fs::remove_all(songs);
      fs::create_directories(songs);
      fs::remove(real);
      if (way != std::string("whole, into a WAV not made yet"))
        std::ofstream(real, std::ios::binary | std::ios::trunc) << "the old wave";
      fs::create_symlink("../data/real.wav", out);
      if (killed) {
        RenderAndKill(out, real, world.temp.string());
        EXPECT_EQ(RecoverKilledRenders(), 1);
        EXPECT_TRUE(test::FileBytes(real) == "the old wave");
      } else {
        FakeHost h = Host(out);
        mnGenerateClick(h);
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
        EXPECT_TRUE(IsWholeSong(real));
      }
      ASSERT_TRUE(fs::is_symlink(out));
      EXPECT_EQ(fs::read_symlink(out), "../data/real.wav");
      EXPECT_EQ(Names(out), std::set<std::string>{"out.wav"});
      EXPECT_EQ(Names(real), std::set<std::string>{"real.wav"});
    }
  }
}

// A killed batch render over an old WAV; what happens before the next start;
// the next start (or, with the start-up list gone, the next render into the
// output) puts the old WAV back.
TEST_F(OutputClaimTest, TheOldWaveIsFoundAfterAKillWhateverTheTemporaryFolder) {
  const std::string out = songs + "/out.wav";
  const std::string temp = world.Work("temp");
  const std::string old_place = temp + "/nesk-renders." + std::to_string(geteuid());
  struct Case {
    const char* what;
    std::function<void()> before_render, after_kill;
    bool next_render_recovers;
  } cases[] = {
      {"a folder open to all at the old record place",
       [&] {
         fs::create_directories(old_place);
         fs::permissions(old_place, fs::perms::all);
       },
       [] {}, false},
      {"a link at the old record place",
       [&] {
         fs::create_directories(world.Work("elsewhere"));
         fs::create_directory_symlink(world.Work("elsewhere"), old_place);
       },
       [] {}, false},
      {"the temporary folder emptied after the kill", [] {},
       [&] {
         fs::remove_all(temp);
         fs::create_directories(temp);
       },
       false},
      {"the next editor with another temporary folder", [] {}, [&] { setenv("TEMP", world.Work("t2").c_str(), 1); },
       false},
      {"the start-up list lost", [] {}, [&] { fs::remove_all(state); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(temp);
    fs::create_directories(temp);
    fs::remove_all(songs);
    fs::create_directories(songs);
    std::ofstream(out, std::ios::binary) << "the old wave";
    c.before_render();
    RenderAndKill(out, out, temp);
    EXPECT_NE(Names(out), std::set<std::string>{"out.wav"});  // set aside, parts
    c.after_kill();
    if (c.next_render_recovers) {
      EXPECT_EQ(RecoverKilledRenders(), 0);
      FakeHost h = Host(out);
      h.allow_tools = false;  // claims the output, then renders nothing
      mnGenerateClick(h);
      EXPECT_TRUE(h.messages.empty());
    } else {
      EXPECT_EQ(RecoverKilledRenders(), 1);
    }
    unsetenv("TEMP");
    EXPECT_EQ(test::FileBytes(out), "the old wave");
    EXPECT_EQ(Names(out), std::set<std::string>{"out.wav"});
  }
}

TEST_F(OutputClaimTest, ASecondEditorWithAnotherTemporaryFolderIsRefused) {
  const std::string out = songs + "/shared.wav";
  setenv("NESK_TEST_HOLD_NOTES", "1", 1);
  FakeHost first = Host(out);
  int second_status = -1;
  first.on_events = [&] {
    if (second_status != -1 || !fs::exists(hold + ".pids")) return;
    const pid_t second = fork();
    if (second == 0) {
      setenv("TEMP", world.Work("other-temp").c_str(), 1);
      FakeHost h = Host(out);
      mnGenerateClick(h);
      const bool told = h.messages.size() == 1 && h.messages[0].text.find("には別の合成が書き込んでいます。") !=
                                                       std::string::npos;
      _exit(told ? 0 : 1);
    }
    waitpid(second, &second_status, 0);
    std::ofstream(hold) << "";
  };
  mnGenerateClick(first);
  unsetenv("NESK_TEST_HOLD_NOTES");
  ASSERT_TRUE(WIFEXITED(second_status)) << second_status;
  EXPECT_EQ(WEXITSTATUS(second_status), 0);
  ASSERT_EQ(first.messages.size(), 1u);
  EXPECT_EQ(first.messages[0].text, out + "を作成しました。");
  EXPECT_TRUE(IsWholeSong(out));
}

TEST_F(OutputClaimTest, ARecordThatCannotBeKeptSafelyIsToldAndNothingIsRendered) {
  const std::string out = songs + "/out.wav";
  const std::string record = out + ".claim";
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link", [&] { fs::create_symlink(world.Work("planted"), record); }},
      {"a folder", [&] { fs::create_directories(record); }},
      {"a file of other contents", [&] { std::ofstream(record) << "someone's notes"; }},
      {"a file with another name too", [&] {
         std::ofstream(world.Work("planted")) << "";
         fs::create_hard_link(world.Work("planted"), record);
       }},
  };
  for (Route route : {Route::Batch, Route::Program}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(route)) + ", " + c.what);
      UseRoute(route);
      fs::remove_all(songs);
      fs::remove(world.Work("planted"));
      fs::create_directories(songs);
      std::ofstream(out, std::ios::binary) << "the old wave";
      c.make();
      world.ClearCalls();
      FakeHost h = Host(out);
      mnGenerateClick(h);
      ASSERT_EQ(h.messages.size(), 1u);
      EXPECT_EQ(h.messages[0].text.rfind(out + " の合成を記録するファイル " + record + " を安全に作成できない", 0), 0u)
          << h.messages[0].text;
      EXPECT_EQ(h.messages[0].icon, MessageIcon::Warning);
      EXPECT_TRUE(world.Calls("resampler").empty());
      EXPECT_EQ(test::FileBytes(out), "the old wave");
      EXPECT_FALSE(fs::exists(world.Work("planted")) && fs::file_size(world.Work("planted")) != 0);
    }
  }
}

// A render into a new output killed after it wrote a file at the output's
// name: the start-up removes that file only when it is the very file the
// render recorded and not a whole WAV.
TEST_F(OutputClaimTest, TheStartUpRemovesOnlyABrokenFileTheRenderWrote) {
  const std::string out = songs + "/new.wav";
  struct Case {
    const char* what;
    bool whole, recorded, replaced_by_user;
    bool removed;
  } cases[] = {
      {"a broken file it wrote", false, true, false, true},
      {"a whole WAV it wrote", true, true, false, false},
      {"the user's file put in place of the one it wrote", false, true, true, false},
      {"the user's file where it recorded nothing written", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(out);
    const pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      // The batch route's steps, left as a kill leaves them: _exit runs no
      // destructor.
      auto* claim = new OutputClaim(out);
      if (!claim->Held() || !(new OutputSetAside(*claim))->Recorded()) _exit(1);
      if (c.whole) {
        testing_wav::WritePcmWav(out, std::vector<int16_t>(441, 100));
      } else {
        std::ofstream(out, std::ios::binary) << "RIFF and half a render";
      }
      if (c.recorded && !claim->RecordWritten()) _exit(1);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(editor, &status, 0), editor);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (c.replaced_by_user) {
      fs::remove(out);
      std::ofstream(out, std::ios::binary) << "the user's own notes";
    }
    const std::string before = test::FileBytes(out);
    EXPECT_EQ(RecoverKilledRenders(), 1);
    EXPECT_EQ(fs::exists(out), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(test::FileBytes(out), before);
    }
    EXPECT_FALSE(fs::exists(out + ".claim"));
  }
}


TEST_F(OutputClaimTest, AStartDuringARenderLeavesItAloneAndTheClaimIsFreeOnceItEnds) {
  const std::string out = songs + "/out.wav";
  for (Route route : {Route::Batch, Route::Program}) {
    SCOPED_TRACE(Name(route));
    UseRoute(route);
    fs::remove_all(songs);
    fs::create_directories(songs);
    std::ofstream(out, std::ios::binary) << "the old wave";
    fs::remove(hold);
    fs::remove(hold + ".pids");
    setenv("NESK_TEST_HOLD_NOTES", "2", 1);
    ClaimProbingHost h;
    static_cast<FakeHost&>(h) = Host(out);
    h.probed = out;
    int recovered = -1;
    // Another editor starts while a resampler holds the third note.
    std::thread other([&] {
      if (WaitFor([&] { return !HeldResamplers().empty(); })) recovered = RecoverKilledRenders();
      std::ofstream(hold) << "";
    });
    mnGenerateClick(h);
    other.join();
    unsetenv("NESK_TEST_HOLD_NOTES");
    EXPECT_EQ(recovered, 0);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
    EXPECT_TRUE(IsWholeSong(out));
    EXPECT_EQ(h.free_while_told, std::vector<bool>{true});
    EXPECT_EQ(Names(out), std::set<std::string>{"out.wav"});
  }
}

// An output reached through a link in a folder other users write into (as
// /tmp) is followed only where the kernel would follow it for this user;
// otherwise the link is named and the file it names is left as it is.
TEST_F(OutputClaimTest, ALinkIsFollowedOnlyWhereTheKernelWouldFollowItOnEveryRoute) {
  if (geteuid() != 0) GTEST_SKIP() << "other users' links are made by the super-user";
  const uid_t me = geteuid(), other = 12345, third = 23456;
  const std::string shared = world.Work("shared");
  const std::string planted = shared + "/song.wav";
  const std::string precious = data + "/precious.wav";
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner, link_owner;
    bool through_own_link;  // the output is the user's own link to the planted one
    bool followed;
  } cases[] = {
      {"another user's link in a sticky folder open to all", 01777, me, other, false, false},
      {"another user's link in a sticky folder of a third user's", 01777, third, other, false, false},
      {"the user's own link to another user's link there", 01777, me, other, true, false},
      {"the user's own link there", 01777, third, me, false, true},
      {"the folder owner's link", 01777, other, other, false, true},
      {"a link in a folder open to all but not sticky", 0777, third, other, false, true},
      {"a link in a sticky folder only its owner writes", 01755, third, other, false, true},
  };
  for (Route route : {Route::Batch, Route::Program, Route::Library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(route)) + ", " + c.what);
      UseRoute(route);
      fs::remove_all(shared);
      fs::create_directories(shared);
      ASSERT_EQ(chown(shared.c_str(), c.folder_owner, 0), 0);
      ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
      std::ofstream(precious, std::ios::binary | std::ios::trunc) << "the precious wave";
      fs::create_symlink(precious, planted);
      ASSERT_EQ(lchown(planted.c_str(), c.link_owner, 0), 0);
      const std::string out = c.through_own_link ? songs + "/out.wav" : planted;
      fs::remove(songs + "/out.wav");
      if (c.through_own_link) fs::create_symlink(planted, out);
      world.ClearCalls();
      FakeHost h = Host(out);
      mnGenerateClick(h);
      ASSERT_EQ(h.messages.size(), 1u);
      if (c.followed) {
        EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
        EXPECT_TRUE(IsWholeSong(precious));
      } else {
        EXPECT_EQ(h.messages[0].text,
                  planted + " は共有フォルダにある他のユーザーのリンクです。リンク先に書き込まないため、合成しません。");
        EXPECT_EQ(test::FileBytes(precious), "the precious wave");
        EXPECT_TRUE(world.Calls("resampler").empty());
      }
      EXPECT_TRUE(fs::is_symlink(planted));
      EXPECT_EQ(Names(planted), std::set<std::string>{"song.wav"});
      EXPECT_EQ(Names(precious), std::set<std::string>{"precious.wav"});
    }
  }
}

// A link is a way to name a song already made: through one naming anything
// else, or nothing yet, nothing is rendered and nothing is made.
TEST_F(OutputClaimTest, ALinkToAnythingButAWaveIsRefusedOnEveryRoute) {
  const std::string out = songs + "/out.wav";
  struct Case {
    const char* what;
    std::string target;
    std::function<void()> make;
  } cases[] = {
      {"a text file", data + "/notes.txt", [&] { std::ofstream(data + "/notes.txt") << "the user's notes"; }},
      {"a new file of another kind", data + "/new.txt", [] {}},
      {"a folder", data + "/folder.wav", [&] { fs::create_directories(data + "/folder.wav"); }},
  };
  for (Route route : {Route::Batch, Route::Program, Route::Library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(route)) + ", " + c.what);
      UseRoute(route);
      fs::remove_all(songs);
      fs::remove_all(data);
      fs::create_directories(songs);
      fs::create_directories(data);
      c.make();
      fs::create_symlink(c.target, out);
      world.ClearCalls();
      FakeHost h = Host(out);
      mnGenerateClick(h);
      ASSERT_EQ(h.messages.size(), 1u);
      const std::string target = (fs::canonical(data) / fs::path(c.target).filename()).string();
      EXPECT_EQ(h.messages[0].text, out + " のリンク先 " + target + " はwavファイルではないため、作成できません。");
      EXPECT_TRUE(world.Calls("resampler").empty());
      EXPECT_TRUE(fs::is_symlink(out));
      if (fs::is_regular_file(c.target)) {
        EXPECT_EQ(test::FileBytes(c.target), "the user's notes");
      }
      if (fs::is_directory(c.target)) {
        EXPECT_TRUE(fs::is_empty(c.target));
      }
      EXPECT_EQ(fs::exists(c.target), c.what != std::string("a new file of another kind"));
    }
  }
}

// The record cannot be written when the render claims the output, or when
// it is about to set the old WAV aside: the render stops there with the
// system's reason and the output's folder named, told once the claim is
// free, and the old WAV never leaves its name.
TEST_F(OutputClaimTest, ARecordThatCannotBeWrittenStopsTheRenderWithTheReason) {
  enum class Way { FullDisk, ReadOnlyDisk, ReadOnlyFolder, LimitBelowFirstLines, LimitBelowSetAside };
  struct Case {
    const char* what;
    Way way;
    int error;
  } cases[] = {
      {"a full file system", Way::FullDisk, ENOSPC},
      {"a read-only file system", Way::ReadOnlyDisk, EROFS},
      {"a folder the user may not write", Way::ReadOnlyFolder, EACCES},
      {"a file-size limit below the record's first lines", Way::LimitBelowFirstLines, EFBIG},
      {"a file-size limit below the line that sets the old WAV aside", Way::LimitBelowSetAside, EFBIG},
  };
  // A folder whose name is long enough that a line naming the set-aside file
  // is longer than the batch the route writes first.
  std::string deep = world.Work("deep");
  for (int k = 0; k < 12; ++k) deep += "/" + std::string(240, 'd');
  for (Route route : {Route::Batch, Route::Program, Route::Library}) {
    for (const Case& c : cases) {
      if (c.way == Way::LimitBelowSetAside && route != Route::Batch) continue;  // the one route that sets aside
      SCOPED_TRACE(std::string(Name(route)) + ", " + c.what);
      UseRoute(route);
      const bool disk = c.way == Way::FullDisk || c.way == Way::ReadOnlyDisk;
      const std::string folder = disk ? world.Work("disk") : c.way == Way::LimitBelowSetAside ? deep : songs;
      const std::string out = folder + "/out.wav";
      fs::remove_all(folder);
      fs::create_directories(folder);
      std::optional<SmallDisk> small;
      if (disk && !small.emplace(folder).mounted()) {
        std::printf("(%s: no file system can be mounted here)\n", c.what);
        continue;
      }
      if (c.way == Way::ReadOnlyFolder && geteuid() == 0) {
        std::printf("(%s: the super-user writes into any folder)\n", c.what);
        continue;
      }
      std::ofstream(out, std::ios::binary) << "the old wave";
      if (c.way == Way::ReadOnlyFolder) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
      if (c.way == Way::FullDisk) small->Fill();
      if (c.way == Way::ReadOnlyDisk) {
        ASSERT_TRUE(small->MakeReadOnly());
      }
      rlim_t limit = RLIM_INFINITY;
      if (c.way == Way::LimitBelowFirstLines) limit = 8;
      if (c.way == Way::LimitBelowSetAside) {
        OutputClaim measure(out);
        ASSERT_TRUE(measure.Held());
        limit = 2 * fs::file_size(measure.RecordPath()) - 200;
      }
      world.ClearCalls();
      ClaimProbingHost h;
      static_cast<FakeHost&>(h) = Host(out);
      h.probed = out;
      {
        testing_limit::WriteLimit write_limit(limit);
        mnGenerateClick(h);
      }
      ASSERT_EQ(h.messages.size(), 1u);
      EXPECT_EQ(h.messages[0].text, out + " のフォルダ " + fs::canonical(folder).string() +
                                        " に書き込めないため、合成しません。\r\n" + strerror(c.error));
      EXPECT_EQ(h.free_while_told, std::vector<bool>{true});
      EXPECT_TRUE(world.Calls("resampler").empty());
      EXPECT_EQ(test::FileBytes(out), "the old wave");
      std::set<std::string> names = Names(out);
      names.erase("filler");
      EXPECT_EQ(names, std::set<std::string>{"out.wav"});
      if (c.way == Way::ReadOnlyFolder) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
  }
}

// The batch made a whole WAV, but the record cannot name it (the editor's
// file-size limit lowered while the batch runs): a kill before the old WAV
// is back could not tell the new file from the user's, so it is not kept;
// the render fails with the reason and the old WAV is back.
TEST_F(OutputClaimTest, AMadeWaveTheRecordCannotNameIsNotKept) {
  const std::string out = songs + "/out.wav";
  std::ofstream(out, std::ios::binary) << "the old wave";
  setenv("NESK_TEST_HOLD_NOTES", "1", 1);
  FakeHost h = Host(out);
  std::optional<testing_limit::WriteLimit> limit;
  h.on_events = [&] {
    if (limit || !fs::exists(hold + ".pids")) return;
    limit.emplace(fs::file_size(out + ".claim"));
    std::ofstream(hold) << "";
  };
  mnGenerateClick(h);
  limit.reset();
  unsetenv("NESK_TEST_HOLD_NOTES");
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].text, std::string("wavファイルの生成に失敗しました。設定を確認してください。\r\n") + strerror(EFBIG));
  EXPECT_EQ(test::FileBytes(out), "the old wave");
  EXPECT_EQ(Names(out), std::set<std::string>{"out.wav"});
}

// A failure told while the render still held its output would turn another
// editor's render away for as long as the box is open.
TEST_F(OutputClaimTest, AFailureIsToldWithTheClaimFree) {
  const std::string out = songs + "/out.wav";
  std::ofstream(out, std::ios::binary) << "the old wave";
  std::ofstream(songs + "/a.cache") << "";  // where the cache folder cannot be made
  ClaimProbingHost h;
  static_cast<FakeHost&>(h) = Host(out);
  h.probed = out;
  mnGenerateClick(h);
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].text.rfind("キャッシュフォルダ " + songs + "/a.cache を作成できません。", 0), 0u)
      << h.messages[0].text;
  EXPECT_EQ(h.free_while_told, std::vector<bool>{true});
  EXPECT_EQ(test::FileBytes(out), "the old wave");
}

}  // namespace
}  // namespace nesk
