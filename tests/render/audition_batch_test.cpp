#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "batch_fixture.h"
#include "media/MciEngine.h"
#include "platform/paths.h"
#include "render/Audition.h"
#include "services/EditorSettings.h"
#include "services/MciSound.h"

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

}  // namespace
}  // namespace nesk
