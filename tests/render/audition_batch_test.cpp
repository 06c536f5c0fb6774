#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "batch_fixture.h"
#include "media/MciEngine.h"
#include "platform/paths.h"
#include "render/Audition.h"
#include "services/EditorSettings.h"
#include "services/MciSound.h"
#include "render/Join.h"
#include "render/RenderSetUp.h"
#include "test_small_disk.h"
#include "test_write_limit.h"

namespace nesk {
namespace {

// The audition as the main window would offer it, over the batch tests' host.
class BatchAuditionHost : public AuditionHost {
 public:
  explicit BatchAuditionHost(test::FakeHost& window) : window_(window) {}
  NoteSequence& Song() override { return window_.song; }
  ProjectState& Project() override { return window_.project; }
  PlayState& Play() override { return play; }
  BatchHost& Renderer() override { return window_; }
  SaveDialogHost& SaveDialogs() override { return window_; }
  void ScrollToNote(int32_t, int16_t) override {}
  void DrawRollGrid() override {}
  void RedrawNotes() override {}
  void HidePlayLine() override {}
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override {
    window_.ShowMessage(text, icon, title);
  }
  PlayState play;

 private:
  test::FakeHost& window_;
};

// The selection rendered by a real render batch under the command
// interpreter, into temp.wav beside temp.bat in the per-instance folder.
TEST(AuditionBatchRoute, SelectionRenderedByTheBatchAndPlayed) {
  test::BatchWorld world;
  int64_t now_us = 0;
  std::unique_ptr<SoundDevice> device = CreateNullSoundDevice([&] { return now_us; });
  SetSoundDevice(device.get());
  test::FakeHost window;
  window.project = world.Project();
  window.song = test::MakeSong({{"a", 1920, ""}, {"ka", 960, ""}, {"sa", 960, ""}, {"a", 960, ""}});
  window.song.SelStart = 1;
  window.song.SelEnd = 2;
  BatchAuditionHost host(window);

  mnPlayTempClick(host);
  for (const auto& m : window.messages) ADD_FAILURE() << m.text;
  EXPECT_EQ(AuditionBatch(), world.temp.string() + "\\temp.bat");
  EXPECT_TRUE(FileExists(AuditionBatch()));
  EXPECT_TRUE(FileExists(world.temp.string() + "/temp.wav"));
  EXPECT_EQ(world.Calls("resampler").size(), 2u);
  EXPECT_EQ(MciMode(AuditionFile()), "playing");
  EXPECT_EQ(host.play.PlayStartNote, 1);

  // A second play while it plays renders nothing.
  world.ClearCalls();
  mnPlayTempClick(host);
  EXPECT_TRUE(world.Calls("resampler").empty());
  SetSoundDevice(nullptr);
}

TEST(AuditionBatchRoute, ATemporaryFolderThatRefusesTheRenderIsToldWithItsReason) {
  // The audition renders in the per-instance folder: the cache folder, the
  // batch and the audition file are all there.
  enum class Way { FullDisk, SizeLimit };
  struct Case {
    bool batch;  // else the program route
    Way way;
  } cases[] = {{false, Way::SizeLimit}, {true, Way::SizeLimit}, {false, Way::FullDisk}, {true, Way::FullDisk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.batch ? "batch" : "program") + (c.way == Way::FullDisk ? " full disk" : " size limit"));
    test::BatchWorld world;
    EditorSettings().NonBatchMode = !c.batch;
    EditorSettings().CacheEnable = true;
    test::FakeHost window;
    window.project = world.Project();
    window.song = test::MakeSong({{"a", 960, ""}, {"ka", 960, ""}});
    window.song.SelStart = 0;
    window.song.SelEnd = 1;
    BatchAuditionHost host(window);
    std::optional<testing_disk::SmallDisk> disk;
    if (c.way == Way::FullDisk) {
      disk.emplace(world.temp.string(), 64 * 1024);
      if (!disk->mounted()) continue;  // (a small disk needs the super-user)
      disk->Fill();
    }
    {
      // Below a note's render and the batch's text.
      std::optional<testing_limit::WriteLimit> limit;
      if (c.way == Way::SizeLimit) limit.emplace(256);
      EXPECT_FALSE(RenderSelection(host, 0, 1));
    }
    ASSERT_EQ(window.messages.size(), 1u);
    const std::string reason = std::strerror(c.way == Way::FullDisk ? ENOSPC : EFBIG);
    // The batch cannot be written; the program route loses its first note.
    const std::string told = c.batch ? WriteRefusedText(world.temp.string(), reason)
                                     : RenderFailedText(WriteRefusedText(world.temp.string() + "/temp.cache", reason));
    EXPECT_EQ(window.messages[0].text, told);
    EXPECT_EQ(window.messages[0].icon, MessageIcon::Warning);
  }
}

}  // namespace
}  // namespace nesk
