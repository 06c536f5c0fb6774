#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "render/DirectRender.h"
#include "render/FreqTableProgress.h"
#include "render/Join.h"
#include "render/RenderCache.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/ProjectFile.h"
#include "test_wait.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::MakeSong;
using test::RecordingHost;
using test::RenderWorld;

enum class Route { Program, Library };
const Route kRoutes[] = {Route::Program, Route::Library};
const char* Name(Route r) { return r == Route::Program ? "program" : "library"; }

// A song with a rest, a tempo change from note 2 on, and notes that overlap
// their predecessors (every sample has pre-utterance 30 and overlap 10).
NoteSequence TestSong() {
  return MakeSong({{"a", 1920, ""}, {"R", 960, ""}, {"ka", 960, "tempo=150"}, {"a", 480, ""}, {"sa", 1920, ""}});
}

struct Rendered {
  DirectRenderResult result;
  std::string output;
};

Rendered Render(RenderWorld& world, Route route, NoteSequence song, const std::string& output_name,
                RenderHost* host = nullptr, ProjectState project = {}, int32_t first = 0, int32_t last = -2) {
  EditorSettings().UseDLL = route == Route::Library;
  if (project.VoiceDir.empty()) project = world.Project();
  if (last == -2) last = song.NoteCount() - 1;
  NullRenderHost null_host;
  Rendered r;
  r.output = (world.work / output_name).string();
  r.result = RenderDirect(host ? *host : null_host, song, project, project.ProjectPath, first, last,
                          r.output);
  return r;
}

std::vector<int16_t> Samples(const std::string& path) {
  std::vector<int16_t> s;
  int32_t rate = 0;
  EXPECT_TRUE(test::ReadMonoWave(path, s, &rate)) << path;
  EXPECT_EQ(rate, 44100);
  return s;
}

bool Silent(const std::vector<int16_t>& s, size_t from, size_t to) {
  for (size_t k = from; k < to && k < s.size(); ++k)
    if (s[k] != 0) return false;
  return true;
}

TEST(DirectRenderPaths, CacheFolderAndDefaultOutput) {
  struct Case { const char* cache_dir; const char* base; const char* folder; };
  const Case cases[] = {
      {"", "songs\\a.nks", "songs\\a.cache"},
      {"cache", "songs\\a.nks", "songs\\cache"},
      {"\\\\server\\share\\c", "songs\\a.nks", "\\\\server\\share\\c"},
      {"D:\\c", "songs\\a.nks", "D:\\c"},
      {"/var/c", "/home/u/a.nks", "/var/c"},
      {"", "/home/u/a.b.nks", "/home/u/a.b.cache"},
      {"", "a.nks", "a.cache"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectCacheFolder(c.cache_dir, c.base), c.folder) << c.cache_dir;
  EXPECT_EQ(DefaultRenderOutput("songs\\a.nks"), "a.wav");
  EXPECT_EQ(DefaultRenderOutput("/tmp/x/temp.bat"), "temp.wav");
}

TEST(DirectRender, SongRendersToItsDurationAndBothRoutesGiveTheSameFile) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  NoteSequence song = TestSong();
  // Every note sounds its length at its tempo; the first note also its
  // pre-utterance before the beat. 10 ms are 441 samples exactly.
  double ms = 30;
  for (int i = 0; i < song.NoteCount(); ++i) ms += song.Lengs[i] * 31.25 / (i < 2 ? 120.0 : 150.0);
  std::string bytes[2];
  for (Route route : kRoutes) {
    Rendered r = Render(world, route, song, std::string(Name(route)) + ".wav");
    SCOPED_TRACE(Name(route));
    EXPECT_TRUE(r.result.OutputExists);
    EXPECT_EQ(r.result.UsedLibraries, route == Route::Library);
    EXPECT_TRUE(r.result.Failures.empty());
    EXPECT_EQ(r.result.JoinError, "");
    const auto s = Samples(r.output);
    EXPECT_EQ(s.size(), static_cast<size_t>(std::lround(ms * 44.1)));
    EXPECT_FALSE(Silent(s, 0, 441 * 50));  // the first note sounds
    EXPECT_TRUE(Silent(s, 441 * 56, 441 * 74));  // the rest, between the notes' overlaps
    EXPECT_FALSE(PathExists(r.output + ".whd"));
    EXPECT_FALSE(PathExists(r.output + ".dat"));
    bytes[route == Route::Library] = test::FileBytes(r.output);
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  // Caching off: the four sung notes were resampled, each into a temporary
  // render that is gone afterwards.
  auto calls = world.ResamplerCalls();
  ASSERT_EQ(calls.size(), 8u);
  for (const auto& c : calls) {
    const std::string name = fs::path(c).filename().string();
    EXPECT_TRUE(name.rfind("temp$$$", 0) == 0 && IsRenderCacheName(name)) << c;
  }
  EXPECT_TRUE(fs::is_empty(world.work / "song.cache"));
}

TEST(DirectRender, WithTheResamplerBothRoutesAgreeAndTheCacheIsReused) {
  RenderWorld world;
  if (!world.UseBuiltResampler()) GTEST_SKIP() << "the resampler is not built";
  world.MakeDefaultVoiceBank();
  EditorSettings().CacheEnable = true;
  double ms = 30;
  NoteSequence song = TestSong();
  for (int i = 0; i < song.NoteCount(); ++i) ms += song.Lengs[i] * 31.25 / (i < 2 ? 120.0 : 150.0);
  std::string bytes[2];
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    fs::remove_all(world.work / "song.cache");
    Rendered r = Render(world, route, TestSong(), std::string(Name(route)) + ".wav");
    EXPECT_TRUE(r.result.Failures.empty());
    EXPECT_EQ(Samples(r.output).size(), static_cast<size_t>(std::lround(ms * 44.1)));
    bytes[route == Route::Library] = test::FileBytes(r.output);
  }
  EXPECT_EQ(bytes[0], bytes[1]);
  // A second render reads every note from the cache: no render is rewritten.
  std::map<std::string, fs::file_time_type> stamps;
  for (const auto& e : fs::directory_iterator(world.work / "song.cache"))
    stamps[e.path().filename().string()] = e.last_write_time();
  EXPECT_EQ(stamps.size(), 4u);
  Rendered again = Render(world, Route::Library, TestSong(), "again.wav");
  EXPECT_EQ(test::FileBytes(again.output), bytes[1]);
  for (const auto& e : fs::directory_iterator(world.work / "song.cache"))
    EXPECT_EQ(stamps[e.path().filename().string()], e.last_write_time()) << e.path();
}

TEST(DirectRender, SecondRenderWithCachingOnMakesNoResamplerCalls) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = true;
    Rendered first = Render(world, route, TestSong(), "first.wav");
    EXPECT_EQ(world.ResamplerCalls().size(), 4u);
    Rendered second = Render(world, route, TestSong(), "second.wav");
    EXPECT_EQ(world.ResamplerCalls().size(), 4u);
    EXPECT_TRUE(second.result.OutputExists);
    EXPECT_EQ(test::FileBytes(first.output), test::FileBytes(second.output));
    // The renders are kept under their cache names.
    EXPECT_TRUE(FileExists((world.work / "song.cache" / "0_a_C4_600.wav").string()));
  }
}

// A second editor on the same project, in a process of its own: it shuts
// down while the first renders, with delete-on-unload on. Gives the number
// of cached renders left.
int SecondEditorCleansUp(const std::string& cache) {
  const pid_t pid = fork();
  if (pid == 0) {
    EditorSettingsData settings;
    settings.CacheDeleteOnUnload = true;
    ApplyCacheCleanupRule(cache, settings, std::time(nullptr));
    int left = 0;
    for (const auto& e : fs::directory_iterator(cache)) left += IsRenderCacheName(e.path().filename().string());
    _exit(left);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CleanupDuringRenderHost : public RecordingHost {
 public:
  void LetEventsThrough() override {
    RecordingHost::LetEventsThrough();
    if (events == 3) during = SecondEditorCleansUp(cache);
  }
  std::string cache;
  int during = -1;
};

TEST(DirectRender, AnotherEditorsCleanUpLeavesTheCacheAloneWhileTheRenderReadsIt) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  EditorSettings().CacheEnable = true;
  const std::string cache = (world.work / "song.cache").string();
  const std::string clean = test::FileBytes(Render(world, Route::Library, TestSong(), "clean.wav").output);
  // Rendered again from the cache while the other editor shuts down.
  CleanupDuringRenderHost host;
  host.cache = cache;
  Rendered r = Render(world, Route::Library, TestSong(), "again.wav", &host);
  EXPECT_EQ(host.during, 4) << "every cached render stays while the render runs";
  EXPECT_EQ(world.ResamplerCalls().size(), 4u) << "nothing was rendered twice";
  EXPECT_TRUE(r.result.Failures.empty());
  EXPECT_EQ(test::FileBytes(r.output), clean);
  // Once the render is over, the clean-up goes ahead.
  EXPECT_EQ(SecondEditorCleansUp(cache), 0);
}

// A second editor on the same project renders it from the same cache while
// the first renders: this test program started again, in a process of its
// own, running only SecondEditor.RendersTheSongOfTheWorldItIsGiven. Gives 0
// when it made its output without failures, 1 when it did not, -1 when it did
// not finish while the first render waited for it.
int SecondEditorRenders(const RenderWorld& world) {
  StartOptions options;
  options.nullStdHandles = true;
  options.environment = {{"NESK_SECOND_EDITOR_WORLD", world.root.string()}};
  int32_t pid = 0;
  if (!StartProcess({"/proc/self/exe", "--gtest_filter=SecondEditor.*"}, options, pid)) return 1;
  ProcessHandle editor = ProcessHandle::Open(pid);
  int code = 1;
  if (editor.Wait(60000, &code) != WaitResult::Ended) {
    KillProcess(pid);
    editor.Wait(-1);
    return -1;
  }
  return code == 0 ? 0 : 1;
}

TEST(SecondEditor, RendersTheSongOfTheWorldItIsGiven) {
  const char* root = std::getenv("NESK_SECOND_EDITOR_WORLD");
  if (!root) GTEST_SKIP() << "not a test of its own: the second editor that "
                             "DirectRender.AnotherEditorRendersTheSameProjectAlongside starts";
  const ProjectState project = test::WorldProject(root);
  SetProgramFolder((fs::path(root) / "program").string());
  EditorSettings().CacheEnable = true;
  EditorSettings().UseDLL = true;
  LoadOtoIni(project.VoiceDir);
  NullRenderHost host;
  NoteSequence song = TestSong();
  std::string output = (fs::path(root) / "work" / "second.wav").string();
  const DirectRenderResult r =
      RenderDirect(host, song, project, project.ProjectPath, 0, song.NoteCount() - 1, output);
  EXPECT_TRUE(r.OutputExists);
  EXPECT_TRUE(r.Failures.empty());
}

TEST(DirectRender, AnotherEditorRendersTheSameProjectAlongside) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  EditorSettings().CacheEnable = true;
  const std::string clean = test::FileBytes(Render(world, Route::Library, TestSong(), "clean.wav").output);
  // Rendered again from the cache; meanwhile the other editor renders too.
  struct SecondEditorHost : RecordingHost {
    void LetEventsThrough() override {
      RecordingHost::LetEventsThrough();
      if (events == 3) second = SecondEditorRenders(*world);
    }
    RenderWorld* world = nullptr;
    int second = -2;
  } host;
  host.world = &world;
  Rendered r = Render(world, Route::Library, TestSong(), "again.wav", &host);
  EXPECT_EQ(host.second, 0);
  EXPECT_TRUE(test::FileBytes((world.work / "second.wav").string()) == clean);
  EXPECT_TRUE(test::FileBytes(r.output) == clean);
}

TEST(DirectRender, ScratchFilesOfKilledResamplersLeaveTheCache) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = true;
    const fs::path cache = world.work / "song.cache";
    fs::create_directories(cache);
    const fs::path stale = cache / "0_a_C4_600.wav.tmp999_0";
    const fs::path fresh = cache / "3_a_C4_600.wav.tmp998_2";
    std::ofstream(stale) << "half a note";
    std::ofstream(fresh) << "another editor's note in the making";
    const timespec old[2] = {{ProcessStartTime() - 60, 0}, {ProcessStartTime() - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
    Render(world, route, TestSong(), "out.wav");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
  }
}

TEST(DirectRender, BrokenCachedRendersAreRenderedAgain) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = true;
    Rendered first = Render(world, route, TestSong(), "first.wav");
    ASSERT_EQ(world.ResamplerCalls().size(), 4u);
    // One render cut short, one left empty, as a crash during their writes
    // could leave them.
    std::vector<fs::path> renders;
    for (const auto& e : fs::directory_iterator(world.work / "song.cache")) renders.push_back(e.path());
    ASSERT_EQ(renders.size(), 4u);
    std::sort(renders.begin(), renders.end());
    fs::resize_file(renders[0], fs::file_size(renders[0]) - 100);
    fs::resize_file(renders[1], 0);
    Rendered second = Render(world, route, TestSong(), "second.wav");
    EXPECT_EQ(world.ResamplerCalls().size(), 6u);
    EXPECT_TRUE(second.result.Failures.empty());
    EXPECT_EQ(test::FileBytes(first.output), test::FileBytes(second.output));
    for (const auto& r : renders) EXPECT_TRUE(IsWholeCachedRender(r.string())) << r;
  }
}

TEST(DirectRender, FailedNoteIsSilentAndReportedWithCachingOff) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CheckVoiceFile = true;
    // A loud temporary render left behind by an earlier render.
    fs::create_directories(world.work / "song.cache");
    fs::copy_file(world.voice / "a.wav", world.work / "song.cache" / "temp$$$.wav");
    RecordingHost host;
    // "zz" has no sample: its resampler call fails.
    Rendered r = Render(world, route, MakeSong({{"a", 1920, ""}, {"zz", 1920, ""}, {"R", 960, ""}}), "out.wav",
                        &host);
    EXPECT_TRUE(r.result.OutputExists);
    ASSERT_EQ(r.result.Failures.size(), 1u);
    EXPECT_EQ(r.result.Failures[0].Index, 1);
    EXPECT_EQ(r.result.Failures[0].Step, RenderStep::Resample);
    const auto s = Samples(r.output);
    // "a" sounds 500 ms plus its pre-utterance; then nothing but silence.
    EXPECT_EQ(s.size(), static_cast<size_t>(441 * (53 + 50 + 25)));
    EXPECT_FALSE(Silent(s, 0, 441 * 53));
    EXPECT_TRUE(Silent(s, 441 * 53, s.size()));
    EXPECT_EQ(host.marks, (std::vector<std::pair<int32_t, int16_t>>{{0, 0}, {1, -1}}));
    // Rendered as a range, the note keeps its index in the song.
    Rendered range = Render(world, route, MakeSong({{"a", 1920, ""}, {"zz", 1920, ""}, {"R", 960, ""}}),
                            "range.wav", nullptr, {}, 1, 2);
    ASSERT_EQ(range.result.Failures.size(), 1u);
    EXPECT_EQ(range.result.Failures[0].Index, 1);
  }
}

TEST(DirectRender, LyricsThatNamePathsStayInsideTheirFolders) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    fs::create_directories(world.voice / "sub");
    fs::copy_file(world.voice / "ka.wav", world.voice / "sub" / "ka.wav");
    EditorSettings().CacheEnable = true;
    EditorSettings().CheckVoiceFile = true;
    RecordingHost host;
    // "../voice/a" reaches a real sample, but from outside the voice folder.
    Rendered r = Render(world, route, MakeSong({{"sub/ka", 1920, ""}, {"../voice/a", 1920, ""}}), "out.wav",
                        &host);
    EXPECT_EQ(host.marks, (std::vector<std::pair<int32_t, int16_t>>{{0, 0}, {1, -1}}));
    EXPECT_TRUE(r.result.OutputExists);
    ASSERT_EQ(r.result.Failures.size(), 1u);
    EXPECT_EQ(r.result.Failures[0].Index, 1);
    EXPECT_EQ(world.ResamplerCalls().size(), 1u);
    const auto s = Samples(r.output);
    EXPECT_FALSE(Silent(s, 0, 441 * 50));
    EXPECT_TRUE(Silent(s, 441 * 50, s.size()));
    // The sub-folder's separator becomes "_" in the cache name, so the render
    // lands in the cache folder, where the sample's clean-up finds it.
    const fs::path cache = world.work / "song.cache";
    EXPECT_TRUE(fs::exists(cache / "0_sub_ka_C4_550.wav"));
    DeleteSampleCache(cache.string(), "sub/ka");
    EXPECT_FALSE(fs::exists(cache / "0_sub_ka_C4_550.wav"));
  }
}

TEST(DirectRender, LeftoversOfAnEarlierRenderAreNotAppendedTo) {
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    const std::string clean = test::FileBytes(Render(world, route, TestSong(), "clean.wav").output);
    const std::string out = (world.work / "out.wav").string();
    // An old output, and two parts that an earlier render left behind.
    std::ofstream(out) << "old";
    fs::copy_file(world.voice / "ka.wav", out + ".dat");
    fs::copy_file(world.voice / "sa.wav", out + ".whd");
    // Old helper batches of the batch route go; other files stay.
    for (const char* f : {"song_helper.bat", "song_helper2.bat", "song_helper.txt", "other.bat"})
      std::ofstream(world.work / f) << "x";
    Render(world, route, TestSong(), "out.wav");
    EXPECT_EQ(test::FileBytes(out), clean);
    EXPECT_FALSE(PathExists((world.work / "song_helper.bat").string()));
    EXPECT_FALSE(PathExists((world.work / "song_helper2.bat").string()));
    EXPECT_TRUE(PathExists((world.work / "song_helper.txt").string()));
    EXPECT_TRUE(PathExists((world.work / "other.bat").string()));
  }
}

TEST(DirectRender, InterruptedRenderRunAgainGivesTheSameOutput) {
  struct Case { Route route; bool cache; };
  for (Case c : {Case{Route::Library, true}, Case{Route::Library, false}, Case{Route::Program, true},
                 Case{Route::Program, false}}) {
    SCOPED_TRACE(std::string(Name(c.route)) + (c.cache ? " cached" : " uncached"));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = c.cache;
    EditorSettings().CheckVoiceFile = true;
    // The editor fails part-way: the library route lets events through at
    // every note, the program route records every sung note's mark.
    struct FailingHost : RecordingHost {
      int marks_left = 3;
      void SetSampleMissingMark(int32_t i, int16_t m) override {
        if (--marks_left == 0) throw std::runtime_error("the editor went away");
        RecordingHost::SetSampleMissingMark(i, m);
      }
    } failing;
    // The library route fails at the first pass after the second note's
    // progress, which comes once the first note is joined.
    if (c.route == Route::Library) failing.throw_after_update = 2;
    failing.marks_left = c.route == Route::Program ? 3 : 1000;
    EXPECT_THROW(Render(world, c.route, TestSong(), "out.wav", &failing), std::runtime_error);
    const std::string out = (world.work / "out.wav").string();
    EXPECT_FALSE(PathExists(out));
    EXPECT_TRUE(FileExists(out + ".dat"));
    EXPECT_TRUE(failing.window_enabled);
    EXPECT_EQ(failing.ended, c.route == Route::Library);

    Rendered again = Render(world, c.route, TestSong(), "out.wav");
    EXPECT_TRUE(again.result.OutputExists);
    fs::remove_all(world.work / "song.cache");
    Rendered whole = Render(world, c.route, TestSong(), "whole.wav");
    EXPECT_EQ(test::FileBytes(again.output), test::FileBytes(whole.output));
  }
}

TEST(DirectRender, ProgramRouteKilledPartWayRunAgainGivesTheSameOutput) {
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "cached" : "uncached");
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = cache;
    // The notes before the last, joined.
    Render(world, Route::Program, TestSong(), "part.wav", nullptr, {}, 0, 3);
    fs::remove_all(world.work / "song.cache");
    // The editor is killed while it waits for the resampler to finish "sa",
    // the last note.
    setenv("NESK_FAKE_RESAMPLER_HANG", "sa.wav", 1);
    const pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      try {
        Render(world, Route::Program, TestSong(), "out.wav");
      } catch (...) {
      }
      _exit(0);
    }
    const std::string marker = world.log + ".hang";
    // A busy machine (or a sanitizer build) can take many seconds to reach the
    // last note. Notes are resampled ahead of their joins, so the last one
    // hangs before the others are joined: the kill waits until they are (the
    // header part counts their samples).
    const std::string whd = (world.work / "out.wav.whd").string();
    auto waiting_for_last = [&] {
      const std::string header = test::FileBytes(whd);
      return fs::exists(marker) && header.size() == 44 &&
             header.substr(40) == test::FileBytes((world.work / "part.wav").string()).substr(40, 4);
    };
    const bool reached = test::WaitFor(waiting_for_last, std::chrono::minutes(1));
    kill(editor, SIGKILL);
    waitpid(editor, nullptr, 0);
    unsetenv("NESK_FAKE_RESAMPLER_HANG");
    pid_t resampler = 0;
    std::ifstream(marker) >> resampler;
    if (resampler > 0) kill(resampler, SIGKILL);
    ASSERT_TRUE(reached);
    const std::string out = (world.work / "out.wav").string();
    ASSERT_TRUE(FileExists(out + ".dat"));
    EXPECT_FALSE(PathExists(out));

    Rendered again = Render(world, Route::Program, TestSong(), "out.wav");
    EXPECT_TRUE(again.result.Failures.empty());
    fs::remove_all(world.work / "song.cache");
    Rendered whole = Render(world, Route::Program, TestSong(), "whole.wav");
    EXPECT_EQ(test::FileBytes(again.output), test::FileBytes(whole.output));
  }
}

TEST(DirectRender, LibraryRouteProgressAndCancel) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  NoteSequence song = TestSong();
  RecordingHost host;
  // The close mark, pressed while note 1 renders (events pass as often as
  // the notes take, so the press is placed by the note shown).
  host.abort_at_update = 2;
  const std::string old_wave = (world.work / "cut.wav").string();
  std::ofstream(old_wave, std::ios::binary) << "the old wave";
  Rendered cut = Render(world, Route::Library, song, "cut.wav", &host);
  EXPECT_TRUE(cut.result.Cancelled);
  EXPECT_FALSE(cut.result.OutputExists);
  EXPECT_TRUE(host.started && host.started_shown && host.ended && host.window_enabled);
  EXPECT_EQ(host.progress_max, 5);
  EXPECT_EQ(host.updates, (std::vector<int32_t>{1, 2}));
  // The notes joined before the cancel are thrown away with the parts.
  EXPECT_EQ(test::FileBytes(old_wave), "the old wave");
  EXPECT_FALSE(PathExists(old_wave + ".whd"));
  EXPECT_FALSE(PathExists(old_wave + ".dat"));
}

TEST(DirectRender, FrequencyTableBuildShowsThePanelAndCanBeCancelled) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  setenv("NESK_FAKE_RESAMPLER_TABLE", "1", 1);
  RecordingHost host;
  Rendered r = Render(world, Route::Library, MakeSong({{"a", 1920, ""}}), "one.wav", &host);
  // One note: no panel until the table build starts, then the callback shows it.
  EXPECT_FALSE(host.started_shown);
  EXPECT_EQ(host.panel_shows, 1);
  EXPECT_EQ(host.labels, (std::vector<std::string>{"周波数表(0%)", "周波数表(33%)", "周波数表(67%)",
                                                   "周波数表(100%)"}));
  EXPECT_TRUE(r.result.Failures.empty());
  EXPECT_TRUE(host.window_enabled);

  // The close mark pressed during the build of the only note: the note
  // fails and the render counts as cancelled, without an output.
  fs::remove(world.voice / "a.wav.frq");
  RecordingHost cancelling;
  cancelling.abort_at_label = "周波数表(33%)";  // once the build has taken its first step
  r = Render(world, Route::Library, MakeSong({{"a", 1920, ""}}), "cancelled.wav", &cancelling);
  ASSERT_EQ(r.result.Failures.size(), 1u);
  EXPECT_EQ(r.result.Failures[0].Step, RenderStep::Resample);
  EXPECT_TRUE(r.result.Cancelled);
  EXPECT_FALSE(r.result.OutputExists);
  EXPECT_FALSE(PathExists(r.output));
  EXPECT_FALSE(PathExists(r.output + ".whd"));
  EXPECT_FALSE(PathExists(r.output + ".dat"));
}

TEST(DirectRender, FreqTableLabels) {
  struct Case { int32_t value, total; const char* label; };
  for (auto c : {Case{0, 300, "周波数表(0%)"}, Case{111, 300, "周波数表(37%)"}, Case{300, 300, "周波数表(100%)"},
                 Case{5, 0, ""}})
    EXPECT_EQ(FreqTableLabel(c.value, c.total), c.label);
  // Without a host the callback only answers the cancel flag.
  SetFreqTableProgressHost(nullptr);
  AbortRequested = 0;
  EXPECT_EQ(FreqTableProgress(kProgressStart, 10), 0);
  AbortRequested = -1;
  EXPECT_NE(FreqTableProgress(kProgressStep, 5), 0);
  AbortRequested = 0;
}

TEST(DirectRender, UseDllWithoutResamplerLibraryRendersAsPrograms) {
  RenderWorld world(/*with_library=*/false);
  world.MakeDefaultVoiceBank();
  Rendered r = Render(world, Route::Library, TestSong(), "out.wav");
  EXPECT_FALSE(r.result.UsedLibraries);
  EXPECT_FALSE(EditorSettings().UseDLL);
  EXPECT_TRUE(r.result.OutputExists);
}

TEST(DirectRender, ProjectToolsRunOnlyAfterConsent) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  ProjectState project = world.Project();
  project.Tool1 = "tapejoin";  // relative to the program folder: the configured tool
  project.Tool2 = (world.work / "own-resampler").string();
  fs::copy_file(world.program / "resampler", project.Tool2);
  const std::string out = (world.work / "out.wav").string();
  std::ofstream(out) << "kept";

  RecordingHost refusing;
  refusing.allow_tools = false;
  Rendered r = Render(world, Route::Program, TestSong(), "out.wav", &refusing, project);
  EXPECT_TRUE(r.result.ToolsRefused);
  EXPECT_FALSE(r.result.OutputExists);
  ASSERT_EQ(refusing.asked.size(), 1u);
  EXPECT_EQ(refusing.asked[0].Label, "Tool2");
  EXPECT_EQ(refusing.asked[0].ProjectPath, project.Tool2);
  EXPECT_EQ(test::FileBytes(out), "kept");
  EXPECT_TRUE(world.ResamplerCalls().empty());

  RecordingHost allowing;
  r = Render(world, Route::Program, TestSong(), "out.wav", &allowing, project);
  EXPECT_EQ(allowing.asked.size(), 1u);
  EXPECT_TRUE(r.result.OutputExists);
  EXPECT_EQ(world.ResamplerCalls().size(), 4u);

  // The libraries are the program folder's own: nothing to ask.
  RecordingHost library_host;
  Render(world, Route::Library, TestSong(), "lib.wav", &library_host, project);
  EXPECT_TRUE(library_host.asked.empty());
}

TEST(DirectRender, ErrorsEndTheRenderAndGiveTheWindowBack) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  RecordingHost host;
  // Nothing to do.
  std::string output;
  NoteSequence song = TestSong();
  EXPECT_FALSE(RenderDirect(host, song, world.Project(), "", -1, -1, output).OutputExists);
  EXPECT_EQ(output, "");
  // A range outside the song.
  EXPECT_THROW(Render(world, Route::Program, TestSong(), "out.wav", &host, {}, 3, 5), RenderError);
  // A tool program that is not there: the wave tool, or the resampler,
  // which a worker starts. The render stops with an error and the old output
  // stays.
  const std::string out = (world.work / "out.wav").string();
  for (const bool resampler : {false, true}) {
    SCOPED_TRACE(resampler ? "resampler" : "wave tool");
    ProjectState project = world.Project();
    std::string& tool = resampler ? project.Tool2 : project.Tool1;
    tool = (world.work / "missing-tool").string();
    EditorSettings().Tool1Path = project.Tool1;
    EditorSettings().Tool2Path = project.Tool2;
    std::ofstream(out, std::ios::binary) << "kept";
    EXPECT_THROW(Render(world, Route::Program, TestSong(), "out.wav", &host, project), RenderError);
    EXPECT_TRUE(host.window_enabled);
    EXPECT_EQ(test::FileBytes(out), "kept");
  }
  // A wave-tool library that is not there.
  fs::remove(world.program / "tapejoin2.so");
  RecordingHost library_host;
  EXPECT_THROW(Render(world, Route::Library, TestSong(), "out.wav", &library_host), RenderError);
  EXPECT_TRUE(library_host.ended);
  EXPECT_TRUE(library_host.window_enabled);
}

// Sets the number of render workers for one scope.
struct Workers {
  explicit Workers(int32_t count) { SetRenderWorkers(count); }
  ~Workers() { SetRenderWorkers(0); }
};

// Twenty notes: three samples of different pitch, rests, a sample that does
// not exist, tempo changes and expression options (which a render uses up).
NoteSequence LongSong() {
  std::vector<std::tuple<std::string, int32_t, std::string>> notes;
  const char* lyrics[] = {"a", "ka", "R", "sa", "zz", "a", "sa", "ka"};
  for (int i = 0; i < 20; ++i) {
    const std::string options = i % 7 == 3 ? "tempo=" + std::to_string(100 + 5 * i) : "expression=100 80";
    notes.emplace_back(lyrics[i % 8], 480 + 240 * (i % 3), options);
  }
  return MakeSong(notes);
}

struct SongRender {
  DirectRenderResult result;
  std::string bytes;
  NoteSequence song;
  RecordingHost host;
};

void RenderSong(RenderWorld& world, Route route, const std::string& name, SongRender& out,
                int32_t first = 0, int32_t last = -2) {
  EditorSettings().UseDLL = route == Route::Library;
  const ProjectState project = world.Project();
  if (last == -2) last = out.song.NoteCount() - 1;
  std::string output = (world.work / name).string();
  out.result = RenderDirect(out.host, out.song, project, project.ProjectPath, first, last, output);
  out.bytes = test::FileBytes(output);
}

std::vector<std::string> TemporaryRenders(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("temp$$$", 0) == 0) names.push_back(e.path().filename().string());
  return names;
}

TEST(DirectRenderWorkers, ManyWorkersGiveTheBytesOfOne) {
  struct Case { Route route; bool cache; };
  for (Case c : {Case{Route::Library, false}, Case{Route::Library, true}, Case{Route::Program, false},
                 Case{Route::Program, true}}) {
    SCOPED_TRACE(std::string(Name(c.route)) + (c.cache ? " cached" : " uncached"));
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = c.cache;
    EditorSettings().CheckVoiceFile = true;
    // The notes of "a" take longer, so later notes end before them.
    setenv("NESK_FAKE_RESAMPLER_SLOW", "/a.wav", 1);
    SongRender one, many;
    one.song = many.song = LongSong();
    {
      Workers w(1);
      RenderSong(world, c.route, "one.wav", one);
    }
    const size_t calls_of_one = world.ResamplerCalls().size();
    fs::remove_all(world.work / "song.cache");
    {
      Workers w(6);
      RenderSong(world, c.route, "many.wav", many);
    }
    ASSERT_FALSE(one.bytes.empty());
    EXPECT_TRUE(one.bytes == many.bytes);
    // Every sung note is resampled once, also with many workers.
    EXPECT_EQ(calls_of_one, 17u);
    EXPECT_EQ(world.ResamplerCalls().size(), 2 * calls_of_one);
    // The missing samples fail under their own indices, in note order.
    ASSERT_EQ(one.result.Failures.size(), 2u);
    ASSERT_EQ(many.result.Failures.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(many.result.Failures[k].Index, one.result.Failures[k].Index);
      EXPECT_EQ(many.result.Failures[k].Step, RenderStep::Resample);
    }
    EXPECT_EQ(many.result.Failures[0].Index, 4);
    EXPECT_EQ(many.result.Failures[1].Index, 12);
    // The song is used up the same way; the window hears of the notes in order,
    // from the render's own thread.
    EXPECT_EQ(many.song.Datas, one.song.Datas);
    EXPECT_EQ(many.host.marks, one.host.marks);
    EXPECT_EQ(many.host.updates, one.host.updates);
    for (const auto& id : many.host.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(TemporaryRenders(world.work / "song.cache").empty());
  }
}

TEST(DirectRenderWorkers, CancelHandsOutNoFurtherNoteAndLeavesNoPartialRender) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cached" : "uncached");
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = cache;
    // "ka" (note 1) takes long, so the workers are free for further notes
    // while the walk waits for it; renders of "sa" come back without samples.
    setenv("NESK_FAKE_RESAMPLER_SLOW", "/ka.wav", 1);
    setenv("NESK_FAKE_RESAMPLER_EMPTY", "/sa.wav", 1);
    Workers w(3);
    const std::string old_wave = (world.work / "cut.wav").string();
    std::ofstream(old_wave, std::ios::binary) << "the old wave";
    SongRender cut;
    cut.song = LongSong();
    // Pressed while note 1 is shown, after the walk looked for a cancel there.
    cut.host.abort_at_update = 2;
    RenderSong(world, Route::Library, "cut.wav", cut);
    EXPECT_TRUE(cut.result.Cancelled);
    EXPECT_FALSE(cut.result.OutputExists);
    EXPECT_EQ(cut.host.updates, (std::vector<int32_t>{1, 2}));
    // Notes 0 to 5 were handed out with note 0 (five sung notes); note 1
    // hands out none.
    EXPECT_LE(world.ResamplerCalls().size(), 5u);
    // Only the notes walked used their expression options up.
    for (int32_t i = 0; i < cut.song.NoteCount(); ++i) {
      const bool has = GetNoteOption(cut.song.Datas[i], "expression") != "";
      EXPECT_EQ(has, i >= 2 && i % 7 != 3) << i;
    }
    EXPECT_EQ(test::FileBytes(old_wave), "the old wave");
    EXPECT_FALSE(PathExists(old_wave + ".whd"));
    EXPECT_FALSE(PathExists(old_wave + ".dat"));
    // Renders of notes handed out but not joined are gone, or whole when
    // cached.
    EXPECT_TRUE(TemporaryRenders(world.work / "song.cache").empty());
    for (const auto& e : fs::directory_iterator(world.work / "song.cache"))
      EXPECT_TRUE(IsWholeCachedRender(e.path().string())) << e.path();
  }
}

TEST(DirectRenderWorkers, ANoteChangedAfterItWasHandedOutIsRenderedAsItIsNow) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cached" : "uncached");
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().CacheEnable = cache;
    Workers w(3);
    // While note 1 is walked, note 3 ("a"), already handed out, becomes "sa".
    struct ChangingHost : RecordingHost {
      void LetEventsThrough() override {
        RecordingHost::LetEventsThrough();
        if (events == 2) song->Words[3] = "sa";
      }
      NoteSequence* song = nullptr;
    } host;
    NoteSequence song = TestSong();
    host.song = &song;
    EditorSettings().UseDLL = true;
    const ProjectState project = world.Project();
    std::string output = (world.work / "changed.wav").string();
    const DirectRenderResult r =
        RenderDirect(host, song, project, project.ProjectPath, 0, song.NoteCount() - 1, output);
    EXPECT_TRUE(r.Failures.empty());
    NoteSequence changed = TestSong();
    changed.Words[3] = "sa";
    fs::remove_all(world.work / "song.cache");
    const Rendered expected = Render(world, Route::Library, changed, "expected.wav");
    EXPECT_TRUE(test::FileBytes(output) == test::FileBytes(expected.output));
  }
}

TEST(DirectRenderWorkers, TableBuildsOfWorkersReportThroughTheRendersThread) {
  RenderWorld world;
  world.MakeDefaultVoiceBank();
  setenv("NESK_FAKE_RESAMPLER_TABLE", "1", 1);
  Workers w(4);
  SongRender r;
  r.song = MakeSong({{"a", 960, ""}, {"ka", 960, ""}, {"sa", 960, ""}, {"a", 960, ""}});
  RenderSong(world, Route::Library, "tables.wav", r);
  EXPECT_TRUE(r.result.Failures.empty());
  // At least one build per sample, each a start and three steps.
  EXPECT_GE(r.host.labels.size(), 12u);
  EXPECT_EQ(r.host.labels.size() % 4, 0u);
  for (const auto& id : r.host.threads) EXPECT_EQ(id, std::this_thread::get_id());

  // A cancel during the builds: the notes whose builds hear of it fail; the
  // render stops at the next note.
  for (const char* s : {"a", "ka", "sa"}) fs::remove(world.voice / (std::string(s) + ".wav.frq"));
  SongRender cut;
  cut.song = r.song;
  cut.host.abort_at_label = "周波数表(67%)";  // the first note's build, two steps in
  RenderSong(world, Route::Library, "cut.wav", cut);
  EXPECT_TRUE(cut.result.Cancelled);
  EXPECT_EQ(cut.host.updates, (std::vector<int32_t>{1}));
  EXPECT_FALSE(cut.result.OutputExists);
  EXPECT_TRUE(cut.bytes.empty());
  for (const auto& id : cut.host.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(TemporaryRenders(world.work / "song.cache").empty());
}

TEST(JoinWaveParts, ChecksTheHeaderBeforeWriting) {
  RenderWorld world;
  const std::string out = (world.work / "j.wav").string();
  auto header = [](uint32_t data, uint32_t riff_extra = 0) {
    std::string h = "RIFF";
    auto put = [&h](uint32_t v) {
      for (int k = 0; k < 4; ++k) h.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
    };
    put(36 + data + riff_extra);
    h += "WAVEfmt ";
    put(16);
    h += std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16);
    h += "data";
    put(data);
    return h;
  };
  // A song's worth of samples, each byte telling its place.
  std::string long_data(1000001, '\0');
  for (size_t k = 0; k < long_data.size(); ++k) long_data[k] = static_cast<char>(k * 7 + k / 251);
  struct Case { std::string whd, dat; bool joined; size_t size; };
  const Case cases[] = {
      {header(4), "abcd", true, 48},
      {header(4), "abcdef", true, 48},  // an append that never finished: left out
      {header(1000000), long_data, true, 1000044},
      {header(6), "abcd", false, 0},    // fewer samples than counted
      {header(4, 2), "abcd", false, 0},  // RIFF size disagrees
      {header(4, 2) + "xy", "abcd", false, 0},  // bytes after the data chunk's head, counted by RIFF
      {"RIFX" + header(4).substr(4), "abcd", false, 0},
      {header(4).substr(0, 36), "abcd", false, 0},  // no data chunk
  };
  for (const auto& c : cases) {
    std::ofstream(out, std::ios::binary) << "old";
    std::ofstream(out + ".whd", std::ios::binary) << c.whd;
    std::ofstream(out + ".dat", std::ios::binary) << c.dat;
    std::string error;
    EXPECT_EQ(JoinWaveParts(out, &error), c.joined) << error;
    if (c.joined) {
      EXPECT_EQ(FileSize(out), static_cast<int64_t>(c.size));
      EXPECT_TRUE(test::FileBytes(out) == c.whd + c.dat.substr(0, c.size - c.whd.size()));
      EXPECT_FALSE(PathExists(out + ".whd"));
      EXPECT_FALSE(PathExists(out + ".dat"));
    } else {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(test::FileBytes(out), "old");
    }
    // The parts are scratch: a failed join deletes them too.
    EXPECT_FALSE(PathExists(out + ".whd"));
    EXPECT_FALSE(PathExists(out + ".dat"));
  }
  // Only a header part: it is deleted and nothing is joined.
  DeleteWaveParts(out);
  std::ofstream(out + ".whd", std::ios::binary) << header(0);
  EXPECT_FALSE(JoinWaveParts(out));
  EXPECT_FALSE(PathExists(out + ".whd"));
}

// The demo song with the default voice bank of the build.
class DemoSong : public ::testing::Test {
 protected:
  void SetUp() override {
    bank_ = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
    demo_ = fs::path(NESK_BIN_DIR) / "demo" / "demo.nks";
    if (!fs::exists(bank_ / "oto.ini") || !fs::exists(demo_)) GTEST_SKIP() << "no default voice bank built";
  }
  // The bank goes into the world (the resampler writes tables beside the
  // samples).
  void CopyBank(RenderWorld& world) {
    for (const auto& e : fs::directory_iterator(bank_))
      if (e.path().extension() == ".wav" || e.path().filename() == "oto.ini")
        fs::copy_file(e.path(), world.voice / e.path().filename());
    LoadOtoIni(world.voice.string());
  }
  ProjectState ReadDemo(RenderWorld& world, NoteSequence& song) {
    ProjectSettings settings;
    int32_t index = 0;
    ReadProjectFile(demo_.string(), settings, index, song);
    ProjectState project = world.Project();
    project.Tempo = settings.Tempo;
    project.Flags = settings.Flags;
    return project;
  }
  fs::path bank_, demo_;
};

TEST_F(DemoSong, RendersWithTheDefaultBank) {
  RenderWorld world;
  CopyBank(world);
  NoteSequence song;
  ProjectState project = ReadDemo(world, song);
  ASSERT_GT(song.NoteCount(), 0);
  Rendered r = Render(world, Route::Program, song, "demo.wav", nullptr, project);
  EXPECT_TRUE(r.result.OutputExists);
  EXPECT_TRUE(r.result.Failures.empty());
  const auto s = Samples(r.output);
  EXPECT_FALSE(Silent(s, 0, s.size()));
}

TEST_F(DemoSong, RendersWithTheResamplerThroughBothRoutes) {
  const fs::path bin = NESK_BIN_DIR;
  if (!fs::exists(bin / "resampler") || !fs::exists(bin / "resamplerlib.so"))
    GTEST_SKIP() << "the resampler is not built";
  RenderWorld world;
  world.UseBuiltResampler();
  CopyBank(world);
  std::string bytes[2];
  for (Route route : kRoutes) {
    SCOPED_TRACE(Name(route));
    NoteSequence song;
    ProjectState project = ReadDemo(world, song);
    Rendered r = Render(world, route, song, std::string(Name(route)) + ".wav", nullptr, project);
    EXPECT_TRUE(r.result.OutputExists);
    EXPECT_TRUE(r.result.Failures.empty());
    bytes[route == Route::Library] = test::FileBytes(r.output);
  }
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_EQ(bytes[0], bytes[1]);
}

TEST_F(DemoSong, TheResamplerLibraryOnManyWorkersGivesTheBytesOfOne) {
  const fs::path bin = NESK_BIN_DIR;
  if (!fs::exists(bin / "resamplerlib.so")) GTEST_SKIP() << "the resampler is not built";
  RenderWorld world;
  world.UseBuiltResampler();
  CopyBank(world);
  std::string bytes[2];
  for (int32_t workers : {1, 8}) {
    SCOPED_TRACE(workers);
    Workers w(workers);
    // Each render builds the frequency tables afresh, also at the same time.
    for (const auto& e : fs::directory_iterator(world.voice))
      if (e.path().extension() == ".frq") fs::remove(e.path());
    NoteSequence song;
    ProjectState project = ReadDemo(world, song);
    Rendered r = Render(world, Route::Library, song, "demo" + std::to_string(workers) + ".wav", nullptr, project);
    EXPECT_TRUE(r.result.Failures.empty());
    bytes[workers > 1] = test::FileBytes(r.output);
  }
  EXPECT_FALSE(bytes[0].empty());
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

}  // namespace
}  // namespace nesk
