// What comes before what in direct renders: a cancel belongs to the render it
// stopped, and notes that may write their sample's frequency table take
// their turn with the notes that read it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "render/DirectRender.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::MakeSong;
using test::RecordingHost;
using test::RenderWorld;

DirectRenderResult RenderInto(RenderWorld& world, bool library, NoteSequence song, const std::string& name,
                              RenderHost& host) {
  EditorSettings().UseDLL = library;
  const ProjectState project = world.Project();
  std::string output = (world.work / name).string();
  return RenderDirect(host, song, project, project.ProjectPath, 0, song.NoteCount() - 1, output);
}

NoteSequence ThreeNotes() { return MakeSong({{"a", 960, ""}, {"ka", 960, ""}, {"sa", 960, ""}}); }

TEST(DirectRenderCancel, StopsOnlyTheRenderItCameIn) {
  for (bool library : {false, true}) {
    SCOPED_TRACE(library ? "library" : "program");
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    RecordingHost cancelling;
    cancelling.abort_at = 1;  // the close mark, pressed as the render starts
    const DirectRenderResult cut = RenderInto(world, library, ThreeNotes(), "cut.wav", cancelling);
    ASSERT_TRUE(cut.Cancelled);

    // The next render, with nobody pressing anything, is whole.
    RecordingHost quiet;
    const DirectRenderResult next = RenderInto(world, library, ThreeNotes(), "next.wav", quiet);
    EXPECT_FALSE(next.Cancelled);
    EXPECT_TRUE(next.OutputExists);
    EXPECT_TRUE(next.Failures.empty());
    EXPECT_TRUE(PathExists((world.work / "next.wav").string()));
  }
}

// Three workers, three notes: notes 0 and 1 on the same sample, note 2 on
// another. Note 0's resampler is held until note 2's has started (and note
// 1's, when it need not wait): note 2 is taken after note 1, so a note 1
// that waits for note 0 has not started by then.
struct TableCase {
  const char* name;
  const char* flags0;
  const char* flags1;
  bool waits;  // note 1 waits for note 0
  bool stored = true;  // sample a has its table before the render
};

class HoldingHost : public RecordingHost {
 public:
  HoldingHost(RenderWorld& world, std::string release, bool second_free)
      : world_(world), release_(std::move(release)), second_free_(second_free) {}
  void LetEventsThrough() override {
    RecordingHost::LetEventsThrough();
    if (released) return;
    const std::vector<std::string> calls = world_.ResamplerCalls();
    auto started = [&](const char* name) {
      return std::any_of(calls.begin(), calls.end(),
                         [&](const std::string& c) { return c.find(name) != std::string::npos; });
    };
    if (!started("/0_") || !started("/2_") || (second_free_ && !started("/1_"))) return;
    second_started_while_first_held = started("/1_");
    std::ofstream(release_) << "";
    released = true;
  }
  bool released = false;
  bool second_started_while_first_held = false;

 private:
  RenderWorld& world_;
  std::string release_;
  bool second_free_;
};

TEST(DirectRenderTables, ANoteThatMayWriteATableWaitsForTheNotesOnItsSample) {
  const TableCase cases[] = {
      {"two readers", "", "", false},
      {"G after a reader", "", "G", true},
      {"I after a reader", "", "I", true},
      {"T after a reader", "", "T", true},
      {"a reader after G", "G", "", true},
      {"G after G", "G", "G", true},
      {"two readers of a sample without its table", "", "", true, false},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    RenderWorld world;
    world.MakeDefaultVoiceBank();
    // With its table stored, a note on sample a without G, I or T only
    // reads it; without, the first note on it writes it.
    if (c.stored) std::ofstream(world.voice / "a_wav.frq") << "a stored table";
    EditorSettings().CacheEnable = true;
    SetRenderWorkers(3);
    const std::string release = (world.root / "release").string();
    setenv("NESK_FAKE_RESAMPLER_HOLD", "/0_", 1);
    setenv("NESK_FAKE_RESAMPLER_HOLD_UNTIL", release.c_str(), 1);
    NoteSequence song = MakeSong({{"a", 960, ""}, {"a", 960, ""}, {"ka", 960, ""}});
    song.Datas[0] = std::string("\t\t\t\t") + c.flags0 + "\t";
    song.Datas[1] = std::string("\t\t\t\t") + c.flags1 + "\t";
    HoldingHost host(world, release, !c.waits);
    const DirectRenderResult r = RenderInto(world, true, song, "tables.wav", host);
    SetRenderWorkers(0);
    EXPECT_TRUE(host.released);
    EXPECT_TRUE(r.OutputExists);
    EXPECT_TRUE(r.Failures.empty());
    EXPECT_EQ(host.second_started_while_first_held, !c.waits);
  }
}

}  // namespace
}  // namespace nesk
