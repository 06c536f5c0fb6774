// The generate command when a render goes wrong: notes that the resampler
// could not render are named on every route, and a render that cannot write
// its output leaves the old one as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "render/Generate.h"
#include "render/Join.h"
#include "render/RenderCache.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"
#include "render/RenderSetUp.h"
#include "test_small_disk.h"
#include "test_write_limit.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::FakeHost;
using test::MakeSong;

enum class Route { Batch, Program, Library };
const Route kRoutes[] = {Route::Batch, Route::Program, Route::Library};
const char* Name(Route r) { return r == Route::Batch ? "batch" : r == Route::Program ? "program" : "library"; }

// Files a failed render must leave as they were.
struct Kept {
  std::string path, bytes;
};

class GenerateFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    songs = world.Work("songs");
    fs::create_directories(songs);
    program = world.root / "program";
    fs::create_directories(program);
    // The library route with the stand-in resampler library.
    fs::copy_file(fs::path(NESK_RENDER_FAKES) / "resamplerlib.so", program / "resamplerlib.so");
    fs::copy_file(fs::path(NESK_BIN_DIR) / "tapejoin2.so", program / "tapejoin2.so");
  }
  void TearDown() override {
    for (const char* name : {"NESK_TEST_FAIL_NOTES", "NESK_TEST_SHORT_NOTES", "NESK_TEST_LONG_DATA"}) unsetenv(name);
  }

  void UseRoute(Route route) {
    ResetEditorSettings();
    EditorSettings().CacheEnable = true;
    EditorSettings().NonBatchMode = route == Route::Program;
    EditorSettings().UseDLL = route == Route::Library;
    SetProgramFolder(route == Route::Library ? program.string() : NESK_BIN_DIR);
  }

  // A host for a project a.nks in songs rendering into out.
  FakeHost Host(const NoteSequence& song, const std::string& out) {
    FakeHost h;
    h.project = world.Project();
    h.project.ProjectPath = songs + "/a.nks";
    h.project.CacheDir = "";
    h.song = song;
    h.dialog_choice = out;
    return h;
  }

  test::BatchWorld world;
  std::string songs;
  fs::path program;
};

TEST_F(GenerateFailureTest, LostNotesAreNamedOnEveryRouteAndTheWaveIsStillWritten) {
  const NoteSequence song = MakeSong({{"a", 480, ""}, {"ka", 480, ""}, {"R", 480, ""}, {"sa", 480, ""},
                                      {"a", 480, ""}, {"ka", 480, ""}, {"sa", 480, ""}, {"a", 480, ""},
                                      {"ka", 480, ""}});
  struct Case {
    const char* way;  // how the resampler fails on the notes listed
    const char* failing;
    const char* message;  // after "<output>を作成しましたが、"
    bool batch_only;      // the direct routes' stand-ins do not fail that way (silent notes otherwise)
  } cases[] = {
      {"NESK_TEST_FAIL_NOTES", "3", "1個のノートを生成できませんでした（その部分は無音です）。\r\n4番目「sa」", false},
      {"NESK_TEST_FAIL_NOTES", "1,3,4,5,6",
       "5個のノートを生成できませんでした（その部分は無音です）。\r\n"
       "2番目「ka」、4番目「sa」、5番目「a」、6番目「ka」、7番目「sa」",
       false},
      {"NESK_TEST_FAIL_NOTES", "1,3,4,5,6,7",
       "6個のノートを生成できませんでした（その部分は無音です）。\r\n"
       "2番目「ka」、4番目「sa」、5番目「a」、6番目「ka」、7番目「sa」、ほか1個",
       false},
      // A render that is there but cut short is lost all the same.
      {"NESK_TEST_SHORT_NOTES", "4", "1個のノートを生成できませんでした（その部分は無音です）。\r\n5番目「a」", true},
  };
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    // Without failures: a success.
    UseRoute(route);
    fs::remove_all(songs + "/a.cache");
    const std::string whole = songs + "/whole.wav";
    FakeHost h = Host(song, whole);
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, whole + "を作成しました。");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.way) + " " + c.failing);
      if (c.batch_only && route != Route::Batch) continue;
      UseRoute(route);
      fs::remove_all(songs + "/a.cache");
      const std::string out = songs + "/lost.wav";
      fs::remove(out);
      setenv(c.way, c.failing, 1);
      FakeHost lost = Host(song, out);
      mnGenerateClick(lost);
      unsetenv(c.way);
      ASSERT_EQ(lost.messages.size(), 1u);
      EXPECT_EQ(lost.messages[0].text, out + "を作成しましたが、" + c.message);
      EXPECT_EQ(lost.messages[0].icon, MessageIcon::Warning);
      // The song is there at full length, silent where notes were lost.
      EXPECT_EQ(FileSize(out), FileSize(whole));
      // (A note cut short by a sample still sounds.)
      if (!c.batch_only) {
        EXPECT_NE(test::FileBytes(out), test::FileBytes(whole));
      }
    }
  }
}

TEST_F(GenerateFailureTest, NotesWithoutSampleAreNamedWithCachingOffOnEveryRoute) {
  // Without the cache the batch passes every note through one shared file:
  // the interpreter's record of the lines whose programs failed names them.
  struct Case {
    NoteSequence song;
    const char* message;  // after "<output>を作成しましたが、"
  } cases[] = {
      {MakeSong({{"a", 480, ""}, {"zu", 480, ""}, {"ka", 480, ""}}),
       "1個のノートを生成できませんでした（その部分は無音です）。\r\n2番目「zu」"},
      // A resampler that fails on every note: a wholly silent song.
      {MakeSong({{"zu", 480, ""}, {"R", 480, ""}, {"zo", 480, ""}, {"zu", 480, ""}}),
       "3個のノートを生成できませんでした（その部分は無音です）。\r\n1番目「zu」、3番目「zo」、4番目「zu」"},
  };
  for (Route route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(route)) + " " + c.message);
      UseRoute(route);
      EditorSettings().CacheEnable = false;
      const std::string out = songs + "/nosample.wav";
      fs::remove(out);
      FakeHost h = Host(c.song, out);
      mnGenerateClick(h);
      ASSERT_EQ(h.messages.size(), 1u);
      EXPECT_EQ(h.messages[0].text, out + "を作成しましたが、" + c.message);
      EXPECT_TRUE(fs::exists(out));
    }
  }
}

// Raises the cancel (as the progress panel's close mark does) while a chosen
// sung note renders: the render thread records every sung note's mark.
class CancellingHost : public FakeHost {
 public:
  void SetSampleMissingMark(int32_t index, int16_t) override {
    if (index == cancel_at) AbortRequested = -1;
  }
  int32_t cancel_at = -1;
};

TEST_F(GenerateFailureTest, ACancelledRenderSaysSoAndKeepsTheOldWave) {
  NoteSequence song;
  for (int k = 0; k < 12; ++k) {
    song.Words.push_back(k % 5 == 4 ? "R" : k % 2 ? "ka" : "a");
    song.Lengs.push_back(480);
    song.Notes.push_back(36);
    song.Datas.push_back("");
  }
  struct Case {
    Route route;
    bool cache;
    bool old_wave;
  } cases[] = {
      {Route::Program, true, true},  {Route::Program, false, false}, {Route::Library, true, false},
      {Route::Library, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.route)) + (c.cache ? " cached" : " uncached") +
                 (c.old_wave ? " over an old wave" : " without one"));
    UseRoute(c.route);
    EditorSettings().CacheEnable = c.cache;
    EditorSettings().CheckVoiceFile = true;
    fs::remove_all(songs + "/a.cache");
    const std::string out = songs + "/cancelled.wav";
    fs::remove(out);
    const std::string old_bytes = "RIFF the old wave, whatever it holds";
    if (c.old_wave) std::ofstream(out, std::ios::binary) << old_bytes;
    CancellingHost h;
    static_cast<FakeHost&>(h) = Host(song, out);
    h.cancel_at = 6;  // half-way: notes before it are already joined
    mnGenerateClick(h);
    AbortRequested = 0;
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "wavファイルの生成を中断しました。");
    if (c.old_wave) {
      EXPECT_EQ(test::FileBytes(out), old_bytes);
    } else {
      EXPECT_FALSE(fs::exists(out));
    }
    // Nothing of the join or of temporary renders is left.
    for (const auto& e : fs::directory_iterator(songs)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "cancelled.wav" || name == "a.cache") << name;
    }
    if (fs::exists(songs + "/a.cache")) {
      for (const auto& e : fs::directory_iterator(songs + "/a.cache"))
        EXPECT_EQ(e.path().filename().string().find("temp$$$"), std::string::npos) << e.path();
    }
  }
}

TEST_F(GenerateFailureTest, RendersWithoutSamplesAreLostNotesAndNeverReused) {
  const NoteSequence song =
      MakeSong({{"a", 480, ""}, {"sa", 480, ""}, {"ka", 480, ""}, {"R", 480, ""}, {"sa", 480, ""}, {"a", 480, ""}});
  // A resampler that reports success but writes "sa" as a header without
  // samples; on every route the same program (or its library form).
  const std::string resampler = std::string(NESK_RENDER_FAKES) + "/resampler";
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    UseRoute(route);
    EditorSettings().Tool2Path = resampler;
    fs::remove_all(songs + "/a.cache");
    const std::string clean = songs + "/clean.wav";
    FakeHost h = Host(song, clean);
    h.project.Tool2 = resampler;
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    ASSERT_EQ(h.messages[0].text, clean + "を作成しました。");
    fs::remove_all(songs + "/a.cache");

    const std::string out = songs + "/out.wav";
    setenv("NESK_FAKE_RESAMPLER_EMPTY", "sa.wav", 1);
    h.messages.clear();
    h.dialog_choice = out;
    mnGenerateClick(h);
    unsetenv("NESK_FAKE_RESAMPLER_EMPTY");
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, out + "を作成しましたが、2個のノートを生成できませんでした（その部分は無音です）。\r\n"
                                         "2番目「sa」、5番目「sa」");
    for (const auto& e : fs::directory_iterator(songs + "/a.cache"))
      EXPECT_EQ(e.path().filename().string().find("_sa_"), std::string::npos) << e.path();
    // With the resampler mended, the notes are rendered again.
    h.messages.clear();
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
    EXPECT_TRUE(test::FileBytes(out) == test::FileBytes(clean));
  }
}

TEST_F(GenerateFailureTest, AFolderNameTheToolsCannotTakeRefusesTheRenderAndWritesNothing) {
  const NoteSequence song = MakeSong({{"a", 480, ""}, {"ka", 480, ""}});
  struct Case {
    std::string folder;   // made inside the work folder, byte for byte
    std::string display;  // as the message shows it
    bool batch_refused, direct_refused;
  } cases[] = {
      // CP932 bytes from another system: not UTF-8, and the tools would
      // take them for the UTF-8 name "あ".
      {"\x82\xA0", "\xEF\xBF\xBD\xEF\xBF\xBD", true, true},
      // Latin-1 bytes that no decoding changes reach the tools as they are,
      // in a batch file too: E9 before "/" pairs with nothing.
      {"caf\xE9", "caf\xEF\xBF\xBD", false, false},
      // UTF-8 that CP932 cannot hold: a tool that reads CP932 would take its
      // bytes for other characters.
      {"\xE6\xAD\x8C\xF0\x9F\x8E\xB5", "\xE6\xAD\x8C\xF0\x9F\x8E\xB5", true, true},
  };
  for (const Case& c : cases) {
    for (Route route : kRoutes) {
      SCOPED_TRACE(Name(route) + std::string(" ") + c.display);
      UseRoute(route);
      const std::string folder = world.Work(c.folder);
      fs::create_directories(folder);
      const std::string out = folder + "/out.wav";
      std::ofstream(out, std::ios::binary) << "the old wave";
      std::set<std::string> names_before;
      for (const auto& e : fs::directory_iterator(world.work)) names_before.insert(e.path().filename().string());
      FakeHost h = Host(song, out);
      h.project.ProjectPath = folder + "/a.nks";
      mnGenerateClick(h);
      ASSERT_EQ(h.messages.size(), 1u);
      const bool refused = route == Route::Batch ? c.batch_refused : c.direct_refused;
      if (refused) {
        EXPECT_EQ(h.messages[0].text, world.Work(c.display) + "/out.wav には合成ツールに渡せない文字が含まれているため、"
                                      "合成できません。フォルダ名やファイル名を変えてからやり直してください。");
        EXPECT_EQ(h.messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(test::FileBytes(out), "the old wave");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
      } else {
        EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
        EXPECT_TRUE(fs::exists(folder + "/a.cache"));
      }
      // Nothing went to a folder of another name.
      std::set<std::string> names_after;
      for (const auto& e : fs::directory_iterator(world.work)) names_after.insert(e.path().filename().string());
      EXPECT_EQ(names_after, names_before);
      fs::remove_all(folder);
    }
  }
}

// A song of eight notes of a quarter second each: a wave tool stopped by a
// limit after about half of them still leaves a whole, shorter song.
NoteSequence EightNotes() {
  NoteSequence song;
  for (int k = 0; k < 8; ++k) {
    song.Words.push_back(k % 2 ? "ka" : "a");
    song.Lengs.push_back(480);
    song.Notes.push_back(36);
    song.Datas.push_back("");
  }
  return song;
}

using testing_disk::SmallDisk;
using testing_limit::WriteLimit;

TEST_F(GenerateFailureTest, ARenderThatCannotWriteKeepsTheOldWaveAndLeavesNoParts) {
  NoteSequence song = EightNotes();
  const std::string project_bytes = "project file\r\n";
  // Ways the wave cannot be written whole: it does not fit on the disk, or
  // (on the batch route) the wave tool leaves a data part longer than its
  // header says, which the batch's plain copy joins into a broken file.
  enum class Break { WriteLimit, LongDataPart };
  struct Case {
    Route route;
    Break way;
  } cases[] = {{Route::Batch, Break::WriteLimit},   {Route::Program, Break::WriteLimit},
               {Route::Library, Break::WriteLimit}, {Route::Batch, Break::LongDataPart}};
  for (const Case& c : cases) {
    const Route route = c.route;
    SCOPED_TRACE(Name(route) + std::string(c.way == Break::WriteLimit ? " write limit" : " long data part"));
    UseRoute(route);
    fs::remove_all(songs + "/a.cache");
    // A first render fills the cache and gives the wave's size.
    const std::string out = songs + "/old.wav";
    FakeHost h = Host(song, out);
    mnGenerateClick(h);
    const std::string rendered = test::FileBytes(out);
    ASSERT_GT(rendered.size(), 1000u);
    std::ofstream(out, std::ios::binary) << "the old wave";
    std::ofstream(songs + "/a.nks", std::ios::binary) << project_bytes;
    // The wave tool can write every note, but the wave itself does not fit.
    h.messages.clear();
    if (c.way == Break::WriteLimit) {
      WriteLimit limit(rendered.size() - 20);
      mnGenerateClick(h);
    } else {
      setenv("NESK_TEST_LONG_DATA", "1", 1);
      mnGenerateClick(h);
      unsetenv("NESK_TEST_LONG_DATA");
    }
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text.rfind("wavファイルの生成に失敗しました。設定を確認してください。", 0), 0u)
        << h.messages[0].text;
    EXPECT_EQ(test::FileBytes(out), "the old wave");
    EXPECT_EQ(test::FileBytes(songs + "/a.nks"), project_bytes);
    // Nothing but the old wave, the project and the cache is left beside it.
    for (const auto& entry : fs::directory_iterator(songs)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "old.wav" || name == "a.nks" || name == "a.cache") << name;
    }
    // Rendered again without the limit, the new wave replaces the old.
    h.messages.clear();
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
    EXPECT_EQ(test::FileBytes(out), rendered);
  }
}

TEST_F(GenerateFailureTest, ABatchRenderThatCannotWriteNamesTheSystemsReason) {
  NoteSequence song;
  for (int k = 0; k < 8; ++k) {
    song.Words.push_back(k % 2 ? "ka" : "a");
    song.Lengs.push_back(480);
    song.Notes.push_back(36);
    song.Datas.push_back("");
  }
  UseRoute(Route::Batch);
  const std::string out = songs + "/full.wav";
  FakeHost h = Host(song, out);
  mnGenerateClick(h);
  ASSERT_EQ(h.messages.size(), 1u);
  ASSERT_EQ(h.messages[0].text, out + "を作成しました。");
  const size_t size = test::FileBytes(out).size();
  fs::remove(out);
  h.messages.clear();
  {
    // The notes fit, the joined wave does not: the batch's copy fails.
    WriteLimit limit(size - 20);
    mnGenerateClick(h);
  }
  ASSERT_EQ(h.messages.size(), 1u);
  const std::string& text = h.messages[0].text;
  const std::string failed = "wavファイルの生成に失敗しました。設定を確認してください。\r\n";
  EXPECT_EQ(text.rfind(failed, 0), 0u) << text;
  // The folder and the system's words, once: the old wave's name is not
  // said of the broken one.
  EXPECT_EQ(text, failed + WriteRefusedText(songs, std::strerror(EFBIG)));
  // The log went with the run.
  for (const auto& entry : fs::directory_iterator(world.temp))
    EXPECT_NE(entry.path().extension(), ".log") << entry.path();
}

// What a failed render leaves beside its output: names other than the
// project's cache and the outputs the test keeps there.
std::set<std::string> LeftBeside(const std::string& folder, const std::set<std::string>& kept) {
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name != "a.cache" && !kept.contains(name)) left.insert(name);
  }
  return left;
}

TEST_F(GenerateFailureTest, AWaveToolStoppedPartWayByTheSizeLimitIsAFailureWithItsReasonOnEveryRoute) {
  const NoteSequence song = EightNotes();
  struct Case {
    Route route;
    bool cache;
    bool old_wave;  // else a new output
  } cases[] = {{Route::Batch, true, true},    {Route::Batch, false, false},  {Route::Program, true, false},
               {Route::Program, false, true}, {Route::Library, true, true}, {Route::Library, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.route)) + (c.cache ? " cached" : " uncached") +
                 (c.old_wave ? " over an old wave" : " into a new file"));
    UseRoute(c.route);
    EditorSettings().CacheEnable = c.cache;
    fs::remove_all(songs + "/a.cache");
    world.ClearCalls();  // the stand-ins' log stays well below the limit
    const std::string whole = songs + "/whole.wav";
    FakeHost h = Host(song, whole);
    // The wave tool itself, which the interpreter runs in its own process:
    // a write past the limit fails there and the tool undoes the note.
    h.project.Tool1 = std::string(NESK_BIN_DIR) + "/tapejoin";
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    ASSERT_EQ(h.messages[0].text, whole + "を作成しました。");
    const auto size = fs::file_size(whole);

    const std::string out = songs + "/part.wav";
    fs::remove(out);
    if (c.old_wave) std::ofstream(out, std::ios::binary) << "the old wave";
    h.messages.clear();
    h.dialog_choice = out;
    {
      // The notes' data stops growing a little past half the song, where the
      // next note does not fit; the shorter song itself would.
      WriteLimit limit(size * 11 / 20);
      mnGenerateClick(h);
    }
    ASSERT_EQ(h.messages.size(), 1u);
    const std::string& text = h.messages[0].text;
    EXPECT_EQ(text.rfind("wavファイルの生成に失敗しました。設定を確認してください。\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
    if (c.old_wave) {
      EXPECT_EQ(test::FileBytes(out), "the old wave");
    } else {
      EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(LeftBeside(songs, {"whole.wav", "part.wav"}), std::set<std::string>{});
  }
}

TEST_F(GenerateFailureTest, AFailedBatchLeavesNothingAtANewOutputsName) {
  // The wave tool leaves a data part longer than its header says: the
  // batch's copy joins the two into a file that is no whole WAV.
  UseRoute(Route::Batch);
  const std::string out = songs + "/new.wav";
  FakeHost h = Host(EightNotes(), out);
  setenv("NESK_TEST_LONG_DATA", "1", 1);
  mnGenerateClick(h);
  unsetenv("NESK_TEST_LONG_DATA");
  ASSERT_EQ(h.messages.size(), 1u);
  EXPECT_EQ(h.messages[0].text.rfind("wavファイルの生成に失敗しました。設定を確認してください。", 0), 0u)
      << h.messages[0].text;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(LeftBeside(songs, {}), std::set<std::string>{});
}

TEST_F(GenerateFailureTest, TheLibraryRouteUnderTheSizeLimitFailsAndTheEditorLives) {
  UseRoute(Route::Library);
  const std::string out = songs + "/lib.wav";
  FakeHost h = Host(EightNotes(), out);
  mnGenerateClick(h);
  ASSERT_EQ(h.messages.size(), 1u);
  const auto size = fs::file_size(out);
  std::ofstream(out, std::ios::binary) << "the old wave";
  const std::string said = songs + "/said.txt";
  // The editor: a child with the system's default for SIGXFSZ, which ends a
  // process that writes past its limit, as it starts up.
  const pid_t editor = fork();
  ASSERT_GE(editor, 0);
  if (editor == 0) {
    signal(SIGXFSZ, SIG_DFL);
    LetWritesPastTheSizeLimitFail();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = size * 11 / 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    FakeHost child = Host(EightNotes(), out);
    mnGenerateClick(child);
    std::ofstream(said, std::ios::binary) << (child.messages.empty() ? "" : child.messages[0].text);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(editor, &status, 0), editor);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = test::FileBytes(said);
  EXPECT_EQ(text.rfind("wavファイルの生成に失敗しました。設定を確認してください。", 0), 0u) << text;
  EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
  EXPECT_EQ(test::FileBytes(out), "the old wave");
}

TEST_F(GenerateFailureTest, AWriteTheSystemRefusesWhereTheNotesGoFailsTheRenderWithItsReasonOnEveryRoute) {
  const NoteSequence song = EightNotes();
  // Where the notes' renders go: the cache folder with caching on, the
  // temporary folder with it off (the batch route writes its batch there).
  enum class Way { FullDisk, ReadOnly, SizeLimit };
  struct Case {
    Route route;
    bool cache;
    Way way;
  } cases[] = {
      {Route::Batch, true, Way::ReadOnly},    {Route::Library, true, Way::ReadOnly},
      {Route::Batch, true, Way::FullDisk},    {Route::Program, true, Way::FullDisk},
      {Route::Library, true, Way::FullDisk},  {Route::Batch, false, Way::FullDisk},
      {Route::Program, false, Way::FullDisk}, {Route::Library, false, Way::FullDisk},
      {Route::Program, true, Way::SizeLimit}, {Route::Batch, false, Way::SizeLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.route)) + (c.cache ? " cached" : " uncached") +
                 (c.way == Way::FullDisk ? " full disk" : c.way == Way::ReadOnly ? " read-only" : " size limit"));
    UseRoute(c.route);
    EditorSettings().CacheEnable = c.cache;
    fs::remove_all(songs + "/a.cache");
    const std::string out = songs + "/out.wav";
    std::ofstream(out, std::ios::binary) << "the old wave";
    const std::string folder = c.cache ? songs + "/a.cache" : world.temp.string();
    std::optional<SmallDisk> disk;
    std::optional<WriteLimit> limit;
    if (c.way != Way::SizeLimit) {
      disk.emplace(folder, 64 * 1024);
      if (!disk->mounted()) continue;  // (a small disk needs the super-user)
      if (c.way == Way::FullDisk) disk->Fill();
      if (c.way == Way::ReadOnly) {
        ASSERT_TRUE(disk->MakeReadOnly());
      }
    }
    FakeHost h = Host(song, out);
    {
      // Below a note's render, above the record beside the output.
      if (c.way == Way::SizeLimit) limit.emplace(c.cache ? 8192 : 256);
      mnGenerateClick(h);
      limit.reset();
    }
    ASSERT_EQ(h.messages.size(), 1u);
    const std::string reason =
        std::strerror(c.way == Way::FullDisk ? ENOSPC : c.way == Way::ReadOnly ? EROFS : EFBIG);
    // A batch not even written is refused before the render; a render that
    // lost notes to the disk fails.
    const bool before = c.route == Route::Batch && !c.cache;
    EXPECT_EQ(h.messages[0].text, (before ? "" : RenderFailedText("") + "\r\n") + WriteRefusedText(folder, reason));
    EXPECT_NE(h.messages[0].icon, MessageIcon::Critical);
    EXPECT_EQ(test::FileBytes(out), "the old wave");
    EXPECT_EQ(LeftBeside(songs, {"out.wav"}), std::set<std::string>{});
  }
  if (geteuid() != 0) GTEST_SKIP() << "only the size limit: a full disk is mounted by the super-user";
}

TEST_F(GenerateFailureTest, APartlyFullDiskIsToldByTheOutputsFolderAndTheReasonOnce) {
  // The notes' renders fit on the disk, the song does not.
  if (geteuid() != 0) GTEST_SKIP() << "a full disk is mounted by the super-user";
  const NoteSequence song = EightNotes();
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    UseRoute(route);
    fs::remove_all(songs + "/a.cache");
    FakeHost first = Host(song, songs + "/whole.wav");
    mnGenerateClick(first);
    ASSERT_EQ(first.messages.size(), 1u);
    const uint64_t wave = fs::file_size(songs + "/whole.wav");
    auto pages = [](uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; };
    // The cached notes, the old wave, the record beside the output, and half the song.
    uint64_t room = 4 * 4096 + pages(wave / 2);
    for (const auto& e : fs::directory_iterator(songs + "/a.cache")) room += pages(e.file_size());
    const std::string full = world.Work("full");
    SmallDisk disk(full, room);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk here";
    fs::copy(songs + "/a.cache", full + "/a.cache");
    const std::string out = full + "/song.wav";
    std::ofstream(out, std::ios::binary) << "the old wave";
    FakeHost h = Host(song, out);
    h.project.ProjectPath = full + "/a.nks";
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, RenderFailedText(WriteRefusedText(full, std::strerror(ENOSPC))));
    EXPECT_EQ(test::FileBytes(out), "the old wave");
    EXPECT_EQ(LeftBeside(full, {"song.wav"}), std::set<std::string>{});
  }
}

TEST_F(GenerateFailureTest, ACacheFolderThatIsAnotherUsersLinkIsRefusedOnEveryRoute) {
  if (geteuid() != 0) GTEST_SKIP() << "other users' links are made by the super-user";
  // A project in a sticky folder open to all, such as /tmp.
  const std::string shared = world.Work("shared");
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string elsewhere = world.Work("elsewhere");
  const std::string cache = shared + "/a.cache";
  struct Case {
    const char* what;
    uid_t owner;
    bool followed;
  } cases[] = {{"another user's link", 12345, false}, {"the user's own link", geteuid(), true}};
  for (const Case& c : cases) {
    for (Route route : kRoutes) {
      SCOPED_TRACE(std::string(c.what) + ", " + Name(route));
      UseRoute(route);
      fs::remove_all(elsewhere);
      fs::create_directories(elsewhere);
      fs::remove(cache);
      fs::create_directory_symlink(elsewhere, cache);
      ASSERT_EQ(lchown(cache.c_str(), c.owner, 0), 0);
      const std::string out = shared + "/out.wav";
      std::ofstream(out, std::ios::binary) << "the old wave";
      FakeHost h = Host(EightNotes(), out);
      h.project.ProjectPath = shared + "/a.nks";
      mnGenerateClick(h);
      ASSERT_EQ(h.messages.size(), 1u);
      if (c.followed) {
        EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
        EXPECT_FALSE(fs::is_empty(elsewhere));
      } else {
        EXPECT_EQ(h.messages[0].text, ForeignLinkText(cache));
        EXPECT_EQ(h.messages[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_EQ(test::FileBytes(out), "the old wave");
      }
      EXPECT_TRUE(fs::is_symlink(cache));
    }
  }
}

TEST_F(GenerateFailureTest, NoCacheFolderIsMadeWithCachingOff) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    UseRoute(route);
    EditorSettings().CacheEnable = false;
    fs::remove_all(songs + "/a.cache");
    const std::string out = songs + "/out.wav";
    FakeHost h = Host(EightNotes(), out);
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, out + "を作成しました。");
    EXPECT_FALSE(fs::exists(songs + "/a.cache"));
    // Nor is a temporary render left in the temporary folder.
    for (const auto& e : fs::directory_iterator(world.temp))
      EXPECT_EQ(e.path().filename().string().find("temp$$$"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace nesk
