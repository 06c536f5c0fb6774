// Paths given relative to the current folder (a command line typed in a
// terminal, a dropped file, a dialog's answer, a recent-files entry) are made
// absolute as they enter the window, so that a project's cache and output lie
// beside its file wherever the renders run from.
#include <algorithm>
#include <optional>

#include "mainwindow/Form1Names.h"
#include "world_fixture.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;

// Accepts the name a save dialog proposes unless an answer is scripted.
class AcceptingUi : public test::FakeUi {
 public:
  std::optional<std::string> SaveFileDialog(const SaveRequest& r) override {
    if (!saveAnswers.empty()) return FakeUi::SaveFileDialog(r);
    saveRequests.push_back(r);
    return r.FileName;
  }
};

class RelativePathTest : public test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    old_ = fs::current_path();
    fs::current_path(world->root);
  }
  void TearDown() override {
    fs::current_path(old_);
    WorldTest::TearDown();
  }
  fs::path old_;
};

TEST_F(RelativePathTest, AProjectOpenedByARelativePathRendersBesideItsFile) {
  enum class Entry { CommandLine, Drop, OpenDialog, RecentFile, SaveAs };
  enum class Route { Programs, Library, Batch };
  struct Case {
    const char* name;
    Entry entry;
    Route route;
    std::string relative;  // the project file as given
  } cases[] = {
      {"the command line, tool programs", Entry::CommandLine, Route::Programs, "work/song.nks"},
      {"a dropped file, the libraries", Entry::Drop, Route::Library, "./work/song.nks"},
      {"the open dialog, the render batch", Entry::OpenDialog, Route::Batch, "work\\song.nks"},
      {"a recent file, tool programs", Entry::RecentFile, Route::Programs, "work/song.nks"},
      {"saved as a relative name, the libraries", Entry::SaveAs, Route::Library, "work/named.nks"},
  };
  fs::copy_file(fs::path(NESK_BIN_DIR) / "nesk-cmd", world->program / "nesk-cmd");
  for (const Case& c : cases) {
    const std::string& relative = c.relative;
    SCOPED_TRACE(c.name);
    fs::remove_all(world->work);
    fs::create_directories(world->work);
    const std::string absolute = WriteSong();
    EditorSettings().NonBatchMode = c.route == Route::Programs;
    EditorSettings().UseDLL = c.route == Route::Library;
    EditorSettings().CacheEnable = true;
    EditorSettings().History.clear();
    if (c.entry == Entry::RecentFile) EditorSettings().History = {relative};
    SaveSettings();

    test::FakeView view;
    AcceptingUi ui;
    test::FakeClipboard clipboard;
    MainWindowModel m(view, ui, clipboard);
    m.InitMainWindow(c.entry == Entry::CommandLine ? relative : "");
    std::string project = absolute;
    switch (c.entry) {
      case Entry::CommandLine:
        break;
      case Entry::Drop:
        m.OpenDroppedFiles({relative});
        break;
      case Entry::OpenDialog:
        ui.openAnswers = {relative};
        m.Trigger(kOpenCommand);
        break;
      case Entry::RecentFile:
        m.Trigger(kRecentFileItems, 1);
        // The entry is kept in its absolute form alone.
        EXPECT_EQ(EditorSettings().History, std::vector<std::string>{absolute});
        break;
      case Entry::SaveAs:
        m.OpenByPath(absolute);
        ui.saveAnswers = {relative};
        m.Trigger(kSaveAsCommand);
        project = (world->work / "named.nks").string();
        EXPECT_TRUE(fs::exists(project));
        EXPECT_EQ(EditorSettings().History.front(), project);
        break;
    }
    ASSERT_EQ(Join(m.Song()), "a R ka");
    EXPECT_EQ(m.Project().ProjectPath, project);
    EXPECT_EQ(NativePath(m.Project().CacheDir),
              NativePath(FolderWithSeparator(project) + BaseNameWithoutExtension(project) + ".cache"));

    ui.messages.clear();
    m.Trigger("mnGenerate");
    // The output proposed, made and named lies beside the project file.
    const std::string output = (world->work / "song.wav").string();
    ASSERT_FALSE(ui.saveRequests.empty());
    EXPECT_EQ(NativePath(ui.saveRequests.back().FileName), output);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{output + "を作成しました。"});
    std::vector<int16_t> samples;
    ASSERT_TRUE(test::ReadMonoWave(output, samples));
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](int16_t s) { return s != 0; }));
    // Every note was rendered into the project's own cache folder.
    const fs::path cache = NativePath(m.Project().CacheDir);
    ASSERT_TRUE(fs::is_directory(cache));
    int waves = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(cache)) waves += e.path().extension() == ".wav";
    EXPECT_EQ(waves, 2);
    EXPECT_FALSE(fs::exists(world->work / "work"));

    m.Editor().SetModified(false);
    m.CloseMainWindow();
  }
}

TEST_F(RelativePathTest, ADroppedRelativeVoiceFolderIsKeptAbsolute) {
  world->MakeDefaultVoiceBank();
  MainWindowModel& m = Start();
  ASSERT_NE(m.Project().VoiceDir, world->voice.string());
  Ui().answers = {UiAnswer::Ok};
  EXPECT_EQ(m.OpenByPath("voice"), "VOICEDIR");
  EXPECT_EQ(m.Project().VoiceDir, world->voice.string());
}

}  // namespace
}  // namespace nesk
