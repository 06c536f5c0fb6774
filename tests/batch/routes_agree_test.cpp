// The three render routes (the wave tool and the resampler as libraries, as
// programs, and through the batch file) sing every song alike: each value a
// note passes reaches the tools as the same number on every route, so the
// WAVs are byte for byte the same, in both length modes, with caching on and
// off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

struct RouteSong {
  const char* what;
  std::vector<std::tuple<std::string, int32_t, std::string>> notes;
  bool mode2 = false;
};

// Short notes (the tones are half a second), each song exercising a few of
// the values a render passes.
std::vector<RouteSong> Songs() {
  return {
      {"envelopes: empty items, spans beyond the note, a list read as numbers",
       {{"a", 960, "\t\t\t\t\tenv=0 5  0 100 100 0"},
        {"ka", 960, "\t\t\t\t\tenv= 5 35 0 100 100 0 % 10  50"},
        {"sa", 480, "30:20\t\t\t\t\tenv=80 90 100 20 100 60 0 % 40 40 30"},
        {"a", 720, "\t\t\t\t\tenv=0 5 35 0 100 100 0;1e5"}}},
      {"an opening rest, tempo changes, start points, timing and velocity",
       {{"R", 480, ""},
        {"a", 960, "50:20:150.55\t\t\t\t\tstp=15"},
        {"ka", 720, "::60\t\t\t\t\ttempo=150"},
        {"R", 240, ""},
        {"sa", 480, "30.5:12.25\t\t\t\t\ttempo=97.5\\nstp=7.5"},
        {"a", 600, ":-8:"}}},
      {"intensity, modulation, flags and pitch bends",
       {{"a", 960, "\t80\t50\t0Q 10 20 30 -20 -40\tg-5GB40"},
        {"ka", 960, "\t120\t-30\t5Q150 10 15 10\tIT"},
        {"sa", 480, "\t\t\t\tY20\"e g\"3"}}},
      {"mode-2 pitch curves",
       {{"a", 960, "\t\t\t\t\tpitches=0Q 10 30 60 30 0 -20"}, {"ka", 720, "\t\t\t\t\tpitches=-50Q 0 40"}},
       true},
      {"a short last note: lengths in ms that need more than four decimals", {{"a", 700, ""}, {"ka", 77, ""}}},
      {"a sample whose entry has fractions of a millisecond", {{"a", 480, ""}, {"ta", 960, ""}, {"ta", 480, ""}}},
  };
}

class RoutesAgreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"resampler", "tapejoin", "resamplerlib.so", "tapejoin2.so"})
      if (!FileExists(std::string(NESK_BIN_DIR) + "/" + tool)) GTEST_SKIP() << tool << " is not built";
  }
  // Every route starts from a voice folder without frequency tables, as the
  // first render of a bank does.
  void DropTables() const {
    for (const auto& e : fs::directory_iterator(world.voice))
      if (e.path().extension() == ".frq" || e.path().extension() == ".frt") fs::remove(e.path());
  }

  test::BatchWorld world;
};

TEST_F(RoutesAgreeTest, EveryRouteGivesTheSameWave) {
  ProjectState project = world.Project();
  project.Tool1 = std::string(NESK_BIN_DIR) + "/tapejoin";
  project.Tool2 = std::string(NESK_BIN_DIR) + "/resampler";
  int rendered = 0;
  for (const RouteSong& song : Songs()) {
    for (bool old_time : {false, true}) {
      for (bool cache : {false, true}) {
        SCOPED_TRACE(std::string(song.what) + (old_time ? ", length in ms" : ", length in ticks") +
                     (cache ? ", caching on" : ", caching off"));
        const std::string name = std::to_string(rendered++);
        EditorSettings().OldTime = old_time;
        EditorSettings().CacheEnable = cache;
        EditorSettings().Mode2 = song.mode2;
        const NoteSequence notes = test::MakeSong(song.notes);
        std::string waves[3];
        const char* route[3] = {"library", "program", "batch"};
        for (int r = 0; r < 3; ++r) {
          DropTables();
          project.CacheDir = world.Work(name + route[r] + ".cache");
          EditorSettings().UseDLL = r == 0;
          waves[r] = r == 2 ? world.RunBatchRoute(notes, name + route[r], project)
                            : world.RunDirectRoute(notes, name + route[r], project);
          ASSERT_GT(waves[r].size(), 44u) << route[r];
        }
        EXPECT_TRUE(waves[1] == waves[0]) << "the program route differs from the library route";
        EXPECT_TRUE(waves[2] == waves[0]) << "the batch route differs from the library route";
      }
    }
  }
}

}  // namespace
}  // namespace nesk
