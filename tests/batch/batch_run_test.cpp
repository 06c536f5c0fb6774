// Running render batches under our command interpreter: the same WAV as the
// direct program route, the cache, the clean-up before a render, hostile song
// text, and the wait with its stop button.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "render/BatchFile.h"
#include "render/DirectRender.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::FakeHost;
using test::MakeSong;

// Rests, tempo changes, overlaps, velocity, start point, an expression and
// "@" options.
NoteSequence RichSong() {
  return MakeSong({
      {"R", 480, ""},
      {"a", 1920, "\t\t\t\tg-5\t@myopt=1"},
      {"ka", 960, "\t80\t\t\t\ttempo=140.00"},
      {"sa", 960, "100:40\t\t\t\t\texpression=0 10 20\\nenv=0 5 35 0 100 100 0 %"},
      {"R", 480, "\t\t\t\t\ttempo=100"},
      {"a", 1920, "::150\t\t\t\t\tstp=20"},
      {"ka", 480, ""},
  });
}

// The resampler calls in note order: they are logged as they start, and the
// interpreter may start a later note's resampler first. A cached render's
// name begins with its note index; calls into one shared file keep their
// order.
std::vector<std::vector<std::string>> InNoteOrder(std::vector<std::vector<std::string>> calls) {
  auto note = [](const std::vector<std::string>& call) -> long {
    if (call.size() < 3) return -1;
    const std::string name = call[2].substr(call[2].find_last_of("\\/") + 1);
    return !name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) ? std::stol(name) : -1;
  };
  std::stable_sort(calls.begin(), calls.end(), [&](const auto& a, const auto& b) { return note(a) < note(b); });
  return calls;
}

class BatchRunTest : public ::testing::Test {
 protected:
  test::BatchWorld world;
};

TEST_F(BatchRunTest, SameWaveAsTheDirectProgramRoute) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache" : "no cache");
    EditorSettings().CacheEnable = cache;
    ProjectState project = world.Project();
    project.Flags = "B40";
    project.CacheDir = world.Work(cache ? "cache-on" : "cache-off");
    const std::string direct = world.RunDirectRoute(RichSong(), "direct", project);
    ASSERT_FALSE(direct.empty());
    world.ClearCalls();
    project.CacheDir = world.Work(cache ? "cache-on-batch" : "cache-off-batch");
    const std::string batch = world.RunBatchRoute(RichSong(), "batch", project);
    EXPECT_EQ(batch.size(), direct.size());
    EXPECT_TRUE(batch == direct);
    // One resampler call per sung note, with the note's "@" option and
    // expression as variables of that call only.
    const auto calls = InNoteOrder(world.Calls("resampler"));
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].back(), "ENV:Path=<unset>");
    auto env = [&](size_t call, const std::string& name) {
      for (const std::string& f : calls[call])
        if (f.rfind("ENV:" + name + "=", 0) == 0) return f.substr(5 + name.size());
      return std::string("?");
    };
    EXPECT_EQ(env(0, "myopt"), "1");
    EXPECT_EQ(env(1, "myopt"), "<unset>");
    EXPECT_EQ(env(2, "expression"), "AAAKAU");
    EXPECT_EQ(env(3, "expression"), "<unset>");
    EXPECT_EQ(world.Calls("tool").size(), 7u);
  }
}

TEST_F(BatchRunTest, ASecondRunWithTheCacheStartsNoResampler) {
  EditorSettings().CacheEnable = true;
  ProjectState project = world.Project();
  project.CacheDir = world.Work("song.cache");
  const std::string first = world.RunBatchRoute(RichSong(), "song", project);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(world.Calls("resampler").size(), 5u);
  world.ClearCalls();
  const std::string second = world.RunBatchRoute(RichSong(), "song", project);
  EXPECT_TRUE(world.Calls("resampler").empty());
  EXPECT_EQ(world.Calls("tool").size(), 7u);
  EXPECT_TRUE(first == second);
  // A changed note is resampled again; its old render is replaced.
  NoteSequence changed = RichSong();
  changed.Lengs[1] = 960;
  world.ClearCalls();
  world.RunBatchRoute(changed, "song", project);
  EXPECT_EQ(world.Calls("resampler").size(), 1u);
  int renders_of_note_1 = 0;
  for (const auto& entry : fs::directory_iterator(world.work / "song.cache"))
    renders_of_note_1 += entry.path().filename().string().rfind("1_", 0) == 0;
  EXPECT_EQ(renders_of_note_1, 1);
}

TEST_F(BatchRunTest, ABrokenCachedRenderIsRenderedAgain) {
  EditorSettings().CacheEnable = true;
  ProjectState project = world.Project();
  project.CacheDir = world.Work("song.cache");
  const std::string first = world.RunBatchRoute(RichSong(), "song", project);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(world.Calls("resampler").size(), 5u);
  // A render cut short, as a crash during its write could leave it.
  fs::path cut;
  for (const auto& entry : fs::directory_iterator(world.work / "song.cache"))
    if (entry.path().filename().string().rfind("1_", 0) == 0) cut = entry.path();
  ASSERT_FALSE(cut.empty());
  fs::resize_file(cut, 44);
  world.ClearCalls();
  const std::string second = world.RunBatchRoute(RichSong(), "song", project);
  EXPECT_EQ(world.Calls("resampler").size(), 1u);
  EXPECT_TRUE(first == second);
}

TEST_F(BatchRunTest, ABatchWhoseNameHoldsBlanksFindsItsHelper) {
  const std::string wave = world.RunBatchRoute(MakeSong({{"a", 960, ""}}), "my song, take=2", world.Project());
  EXPECT_FALSE(wave.empty());
  EXPECT_TRUE(fs::exists(world.work / "my_song__take_2_helper.bat"));
  EXPECT_EQ(world.Calls("resampler").size(), 1u);
}

TEST_F(BatchRunTest, LeftoversOfAnEarlierRenderNeverReachTheOutput) {
  // Wave parts of a render that never reached its join, and the temporary
  // render of an earlier note: a note whose sample is missing must not sing
  // what is left.
  NoteSequence song = MakeSong({{"a", 960, ""}, {"missing", 960, ""}, {"ka", 960, ""}});
  ProjectState project = world.Project();
  project.CacheDir = world.Work("direct.cache");
  const std::string direct = world.RunDirectRoute(song, "direct", project);
  ASSERT_FALSE(direct.empty());

  project.CacheDir = "";
  const std::string clean = world.RunBatchRoute(song, "clean", project);
  EXPECT_TRUE(clean == direct);

  fs::copy_file(world.voice / "sa.wav", world.work / "temp$$$.wav");
  fs::copy_file(world.voice / "sa.wav", world.work / "stale.wav.dat");
  {
    std::ofstream whd(world.Work("stale.wav.whd"), std::ios::binary);
    whd << test::FileBytes((world.voice / "sa.wav").string()).substr(0, 44);
  }
  const std::string stale = world.RunBatchRoute(song, "stale", project);
  EXPECT_TRUE(stale == direct);
  EXPECT_FALSE(fs::exists(world.work / "temp$$$.wav"));
  EXPECT_FALSE(fs::exists(world.work / "stale.wav.whd"));
  EXPECT_FALSE(fs::exists(world.work / "stale.wav.dat"));
}

// Options naming what the C library reads (the time zone file, the locale)
// in any letter case, and a plain option of the user's own.
constexpr const char* kSystemNameOptions =
    "\t\t\t\t\t@TZ=:EVIL\\n@tz=:EVIL\\n@LC_ALL=EVIL\\n@LANG=EVIL\\n@LANGUAGE=EVIL\\n@LC_NUMERIC=EVIL\\n@myopt=1";

NoteSequence HostileSong(const std::string& evil) {
  return MakeSong({
      {"a\" & \"" + evil + "\" & \"", 960, "\t\t\t\tg\"5 %PATH% | & \"x\"\t@LD_PRELOAD=/tmp/evil.so"},
      {"ka%PATH%&|", 960, "\t100 \"x\t0\t\t\t@resamp=" + evil + "\\n@ComSpec=" + evil + "\\n@myopt=v\"a%l|&ue"},
      {"sa\r\n\"" + evil + "\"\r\n", 960, "\t\t\t\tB\x01\t@tool=" + evil + "\\n@path=/nowhere"},
      {"a", 960, "\t\t\t\t\"\t@Path=/x"},
      {"../../../tmp/x", 960, ""},
      {"R", 480, ""},
      {"ka", 960, kSystemNameOptions},
  });
}

// No started tool sees a value the song gave to a variable the C library
// reads; the value of "myopt" for the last note's resampler call.
std::string CheckNoSystemVariableFromTheSong(const std::vector<std::vector<std::string>>& calls) {
  std::string last_myopt;
  for (const auto& call : calls) {
    for (const std::string& f : call) {
      if (f.rfind("ENV:", 0) != 0) continue;
      for (const char* name : {"TZ=", "tz=", "LC_ALL=", "LANG=", "LANGUAGE=", "LC_NUMERIC="})
        if (f.rfind(std::string("ENV:") + name, 0) == 0) {
          EXPECT_EQ(f.find("EVIL"), std::string::npos) << f;
        }
      if (f.rfind("ENV:myopt=", 0) == 0) last_myopt = f.substr(10);
    }
  }
  return last_myopt;
}

TEST_F(BatchRunTest, HostileSongTextRunsOnlyTheTwoToolsAtTheirPaths) {
  const std::string canary = world.Work("pwned");
  const std::string evil = world.Work("evil.sh");
  std::ofstream(evil) << "#!/bin/sh\ntouch " << canary << "\n";
  fs::permissions(evil, fs::perms::owner_all);
  const NoteSequence song = HostileSong(evil);
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache" : "no cache");
    EditorSettings().CacheEnable = cache;
    world.ClearCalls();
    ProjectState project = world.Project();
    project.CacheDir = cache ? world.Work("hostile.cache") : "";
    const std::string wave = world.RunBatchRoute(song, "hostile", project);
    EXPECT_FALSE(wave.empty());
    EXPECT_FALSE(fs::exists(canary));
    const auto resampled = InNoteOrder(world.Calls("resampler"));
    const auto joined = world.Calls("tool");
    EXPECT_EQ(resampled.size(), 6u);
    EXPECT_EQ(joined.size(), 7u);
    const std::string cache_folder = cache ? project.CacheDir : "";
    for (const auto& call : resampled) {
      ASSERT_GE(call.size(), 13u);
      // Input inside the voice folder, output the note's render, the other
      // positions where the resampler reads them.
      EXPECT_EQ(call[1].rfind(world.voice.string() + "\\", 0), 0u) << call[1];
      EXPECT_TRUE(IsContainedRelativePath(call[1].substr(world.voice.string().size() + 1))) << call[1];
      if (cache) {
        EXPECT_EQ(call[2].rfind(cache_folder + "\\", 0), 0u) << call[2];
        EXPECT_EQ(call[2].find('/', cache_folder.size()), std::string::npos) << call[2];
      } else {
        EXPECT_EQ(call[2], "temp$$$.wav");
      }
      EXPECT_EQ(call[3], "C4");
      EXPECT_EQ(call[4], "100");
      for (const std::string& f : call) {
        if (f.rfind("ENV:", 0) != 0) continue;
        if (f.rfind("ENV:resamp=", 0) == 0) {
          EXPECT_EQ(f, "ENV:resamp=" + project.Tool2);
        }
        if (f.rfind("ENV:LD_PRELOAD=", 0) == 0) {
          EXPECT_EQ(f, "ENV:LD_PRELOAD=<unset>");
        }
        if (f.rfind("ENV:PATH=", 0) == 0) {
          EXPECT_NE(f, "ENV:PATH=/nowhere");
        }
      }
    }
    for (const auto& call : joined) {
      ASSERT_GE(call.size(), 5u);
      EXPECT_EQ(call[1], world.Work("hostile.wav"));
      EXPECT_NE(std::find(call.begin(), call.end(), "ENV:LD_PRELOAD=<unset>"), call.end());
    }
    // The flags with their quotes and "%" reach the resampler as one
    // argument, without the quotes and with the "%" as written.
    EXPECT_EQ(resampled[0][5], "g5%PATH%|&x");
    // The user's own option still reaches the last note's tools.
    EXPECT_EQ(CheckNoSystemVariableFromTheSong(resampled), "1");
    CheckNoSystemVariableFromTheSong(joined);
  }

  // The direct routes start the tools with the editor's own environment,
  // which the song never changes.
  auto environment = [] {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::sort(vars.begin(), vars.end());
    return vars;
  };
  const std::vector<std::string> before = environment();
  for (bool library : {false, true}) {
    SCOPED_TRACE(library ? "library route" : "program route");
    EditorSettings().CacheEnable = false;
    EditorSettings().UseDLL = library;
    if (library && !FileExists(ProgramFolder() + "/resamplerlib.so")) continue;
    world.ClearCalls();
    FakeHost host;
    int checked = 0;
    host.on_events = [&] {
      ++checked;
      EXPECT_EQ(environment(), before);
    };
    NoteSequence copy = song;
    std::string output = world.Work(library ? "library.wav" : "program.wav");
    RenderDirect(host, copy, world.Project(), world.Work("hostile.nks"), 0, copy.NoteCount() - 1, output);
    EXPECT_TRUE(FileExists(output));
    EXPECT_FALSE(fs::exists(canary));
    EXPECT_EQ(environment(), before);
    if (library) {
      EXPECT_GT(checked, 0);
    } else {
      EXPECT_FALSE(world.Calls("resampler").empty());
      EXPECT_EQ(CheckNoSystemVariableFromTheSong(world.Calls("resampler")), "<unset>");
      CheckNoSystemVariableFromTheSong(world.Calls("tool"));
    }
  }
}

TEST_F(BatchRunTest, TheRealResamplerGivesTheSameWaveByBothRoutes) {
  const std::string real = std::string(NESK_BIN_DIR) + "/resampler";
  if (!FileExists(real)) GTEST_SKIP() << "the resampler program is not built";
  ProjectState project = world.Project();
  project.Tool2 = real;
  project.CacheDir = world.Work("direct.cache");
  const std::string direct = world.RunDirectRoute(RichSong(), "direct", project);
  ASSERT_FALSE(direct.empty());
  project.CacheDir = world.Work("batch.cache");
  EXPECT_TRUE(world.RunBatchRoute(RichSong(), "batch", project) == direct);
}

// A frequency table for the half-second tone a.wav that is far from its
// own: every frame at 330 Hz.
void WriteEditedTable(const std::string& path) {
  std::string bytes = "FREQ0003";
  auto put = [&](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
  const int32_t step = 256, frames = 22050 / 256 + 1;
  const double average = 330, amplitude = 1;
  put(&step, 4);
  put(&average, 8);
  bytes.append(16, '\0');
  put(&frames, 4);
  for (int32_t k = 0; k < frames; ++k) {
    put(&average, 8);
    put(&amplitude, 8);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(BatchRunTest, NotesThatWriteTheirSamplesTableRenderAsInOrderOnEveryCore) {
  const std::string real = std::string(NESK_BIN_DIR) + "/resampler";
  if (!FileExists(real)) GTEST_SKIP() << "the resampler program is not built";
  // Eight notes on one sample, the first with the flag; the table before
  // the render: none, or an edited one.
  struct Case {
    const char* name;
    const char* flag;
    bool edited_table;
  } cases[] = {{"G over an edited table", "G", true},
               {"I without a table", "I", false},
               {"T over an edited table", "T", true},
               {"T without a table", "T", false}};
  const std::string frq = (world.voice / "a_wav.frq").string();
  const std::string frt = (world.voice / "a_wav.frt").string();
  ProjectState project = world.Project();
  project.Tool2 = real;
  for (const Case& c : cases) {
    std::vector<std::tuple<std::string, int32_t, std::string>> notes(8, {"a", 480, ""});
    std::get<2>(notes[0]) = std::string("\t\t\t\t") + c.flag;
    const NoteSequence song = MakeSong(notes);
    for (bool library : {false, true}) {
      for (bool cache : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (library ? ", library" : ", programs") + (cache ? ", cache" : ""));
        EditorSettings().UseDLL = library;
        EditorSettings().CacheEnable = cache;
        std::string wave[2], tables[2];
        for (int k = 0; k < 2; ++k) {
          fs::remove(frq);
          fs::remove(frt);
          if (c.edited_table) WriteEditedTable(frq);
          SetRenderWorkers(k == 0 ? 1 : 8);
          project.CacheDir = world.Work("flags" + std::to_string(k) + ".cache");
          fs::remove_all(project.CacheDir);
          wave[k] = world.RunDirectRoute(song, "flags" + std::to_string(k), project);
          tables[k] = test::FileBytes(frq) + "|" + (FileExists(frt) ? test::FileBytes(frt) : "");
        }
        SetRenderWorkers(0);
        ASSERT_FALSE(wave[0].empty());
        EXPECT_TRUE(wave[1] == wave[0]);
        EXPECT_TRUE(tables[1] == tables[0]);
      }
    }
  }
  EditorSettings().UseDLL = false;
  fs::remove(frq);
  fs::remove(frt);
}

// ---- The wait ----

class RunBatchTest : public ::testing::Test {
 protected:
  void WriteBatch(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  test::BatchWorld world;
};

TEST_F(RunBatchTest, AStopEndsTheBatchAndGivesBackTheWindow) {
  // The batch would make its output after half a minute; the stop comes
  // first.
  const std::string batch = world.Work("slow.bat");
  WriteBatch(batch,
             "@\"/bin/sleep\" 30\r\n"
             "@copy /Y \"" + (world.voice / "a.wav").string() + "\" out.wav\r\n");
  FakeHost host;
  host.on_events = [&] {
    if (host.events_let_through == 2) {
      host.events.push_back("stop pressed");
      PressStopWaiting();
    }
  };
  EXPECT_EQ(RunRenderBatch(host, batch, "out.wav"), BatchRunResult::Stopped);
  EXPECT_EQ(host.events, (std::vector<std::string>{"commands disabled", "window disabled", "running shown",
                                                   "stop pressed", "running unloaded", "window enabled", "focus",
                                                   "commands enabled"}));
  // The wait ends with the stop; the window's events pass on only while the
  // stopped batch is still ending.
  EXPECT_GE(host.events_let_through, 2);
  EXPECT_EQ(StopWaiting.load(), 0);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(fs::exists(world.work / "out.wav"));
}

TEST_F(RunBatchTest, ResultIsWhetherTheOutputExistsInTheBatchFolder) {
  const std::string batch = world.Work("b.bat");
  WriteBatch(batch, "@copy /Y \"" + (world.voice / "a.wav").string() + "\" made.wav\r\n");
  struct Case {
    std::string output;
    bool made;
  } cases[] = {
      {"made.wav", true},
      {world.Work("made.wav"), true},
      {"other.wav", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    FakeHost host;
    EXPECT_EQ(RunBatch(host, batch, c.output), c.made);
    EXPECT_TRUE(host.messages.empty());
  }
}

TEST_F(RunBatchTest, PathsWithoutAFolder) {
  FakeHost host;
  EXPECT_FALSE(RunBatch(host, "temp.bat", "out.wav"));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(RunBatch(host, "\\temp.bat", "out.wav"));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "プロジェクトのファイルパスが不正です。");
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(host.events.empty());
}

TEST_F(RunBatchTest, AnInterpreterThatCannotStartIsShownAsAnError) {
  const std::string batch = world.Work("b.bat");
  WriteBatch(batch, "@rem nothing\r\n");
  setenv("ComSpec", world.Work("no-such-interpreter").c_str(), 1);
  FakeHost host;
  EXPECT_FALSE(RunBatch(host, batch, "out.wav"));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].title, "予期せぬエラー");
  EXPECT_EQ(host.events.back(), "commands enabled");
  EditorSettings().DebugMode = true;
  EXPECT_ANY_THROW(RunBatch(host, batch, "out.wav"));
  unsetenv("ComSpec");
}

}  // namespace
}  // namespace nesk
