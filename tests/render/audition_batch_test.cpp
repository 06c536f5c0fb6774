/*
 * Runs the audition against a real render batch and checks how a refused write is told.
 * BatchAuditionHost forwards song, project, messages and save dialogs to the batch tests' fake
 * window, so the assertions read the state the renderer worked on. One test plays a selection
 * through a null sound device on a hand-held clock; the other renders under a file-size limit or
 * on a full disk and compares the single warning with the expected text. The world comes first in
 * both, since it supplies the project and the temporary folder.
 */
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
  // Keeps a reference, so the window must outlive the host. The play state is the host's own.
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
  // The device reads this clock through the lambda and nothing moves it, so the audition is still
  // playing when the second play command comes.
  int64_t now_us = 0;
  std::unique_ptr<SoundDevice> device = CreateNullSoundDevice([&] { return now_us; });
  SetSoundDevice(device.get());
  test::FakeHost window;
  window.project = world.Project();
  window.song = test::MakeSong({{"a", 1920, ""}, {"ka", 960, ""}, {"sa", 960, ""}, {"a", 960, ""}});
  window.song.SelStart = 1;
  // Both ends count: notes 1 and 2 of the four are rendered, hence the two resampler calls
  // expected below.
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
  // The unique_ptr above still owns the device, so the registered pointer is withdrawn before it
  // is destroyed.
  SetSoundDevice(nullptr);
}

TEST(AuditionBatchRoute, ATemporaryFolderThatRefusesTheRenderIsToldWithItsReason) {
  // The audition renders in the per-instance folder: the cache folder, the
  // batch and the audition file are all there.
  enum class Told { BatchNotWritten, NoteLost, SongNotMade };
  struct Case {
    const char* what;
    bool batch;       // else the program route
    uint64_t limit;   // a file-size limit; 0: the folder's disk is full
    Told told;
  } cases[] = {
      {"program route, size limit", false, 4096, Told::NoteLost},
      {"batch route, size limit below the batch", true, 256, Told::BatchNotWritten},
      {"batch route, size limit below the song", true, 4096, Told::SongNotMade},
      {"program route, full disk", false, 0, Told::NoteLost},
      {"batch route, full disk", true, 0, Told::BatchNotWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
    if (c.limit == 0) {
      disk.emplace(world.temp.string(), 64 * 1024);
      if (!disk->mounted()) continue;  // (a small disk needs the super-user)
      // Filled before the render starts, so that the render's writes find no room left.
      disk->Fill();
    }
    {
      std::optional<testing_limit::WriteLimit> limit;
      if (c.limit > 0) limit.emplace(c.limit);
      EXPECT_FALSE(RenderSelection(host, 0, 1));
    }
    ASSERT_EQ(window.messages.size(), 1u);
    const std::string temp = world.temp.string();
    // A full disk gives ENOSPC, a write past the size limit EFBIG; the message must carry the
    // system's own text for it.
    const std::string reason = std::strerror(c.limit == 0 ? ENOSPC : EFBIG);
    // A batch that cannot be written is told as the bare refusal. The other two wrap the refusal
    // as a failed render and differ in the folder: a lost note names temp.cache, a lost song the
    // temporary folder itself.
    const std::string told = c.told == Told::BatchNotWritten ? WriteRefusedText(temp, reason)
                             : c.told == Told::NoteLost      ? RenderFailedText(WriteRefusedText(temp + "/temp.cache", reason))
                                                             : RenderFailedText(WriteRefusedText(temp, reason));
    EXPECT_EQ(window.messages[0].text, told);
    EXPECT_EQ(window.messages[0].icon, MessageIcon::Warning);
  }
}

}  // namespace
}  // namespace nesk
