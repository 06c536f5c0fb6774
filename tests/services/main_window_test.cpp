/*
 * Runs InitMainWindow and CloseMainWindow against a fake window that logs its hooks as strings,
 * then compares the whole log, so a missing, extra or reordered call fails the test. Settings,
 * messages, the program folder, the temp folder and the instance counter are state outside the
 * window object; the fixture points them at per-test places before a start and releases them
 * afterwards. The tests then check what a start or a close leaves in that state and on disk. The
 * title table at the end needs no window and only resets the settings around itself.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/text_codec.h"
#include "services/Instance.h"
#include "services/MainWindowServices.h"
#include "services_test_util.h"

namespace nesk {
namespace {

using test::ReadBytes;
using test::WriteBytes;

using Calls = std::vector<std::string>;

// Writes into the window's log, so captions appear in sequence with the other hooks. It reports no
// controls, which leaves SetFormCaption as its only trace of a caption file.
class CaptionRecorder : public LocalizableForm {
 public:
  explicit CaptionRecorder(Calls& calls) : calls_(calls) {}
  std::string FormName() const override { return "Form1"; }
  std::string FormCaption() const override { return "NESK"; }
  void SetFormCaption(std::string_view c) override { calls_.push_back("Caption " + std::string(c)); }
  std::vector<LocalizableControl> Controls() const override { return {}; }
  void SetControlText(const CaptionText&) override {}

 private:
  // Refers to the log of the window that holds this object, so it must not outlive that window.
  Calls& calls_;
};

// A main window that records the hooks it is asked to run.
class FakeMainWindow : public MainWindowServices {
 public:
  Calls calls;
  // The last member is the window state. With 0 here the close writes a MainWindow line, as
  // ShutDown checks.
  WindowPlacement placement{100, 50, 1024, 768, 0};
  bool agree_to_close = true;
  CaptionRecorder form{calls};

  WindowPlacement GetWindowPlacement() const override { return placement; }
  void PlaceWindow(double l, double t, double w, double h) override {
    // The width alone is logged, which is enough to tell a saved placement apart:
    // MainWindow=1,2,640,480 gives "PlaceWindow 640".
    calls.push_back("PlaceWindow " + std::to_string(static_cast<int>(w)));
  }
  void ShowSplash() override { calls.push_back("ShowSplash"); }
  void ShowReadme() override { calls.push_back("ShowReadme"); }
  void ScanVoiceBanks() override {
    // Settings and messages are in place by now.
    calls.push_back("ScanVoiceBanks cache=" + std::to_string(EditorSettings().CacheEnable));
  }
  void NewProject() override { calls.push_back("NewProject"); }
  void InitPlugins() override { calls.push_back("InitPlugins"); }
  LocalizableForm* LocalizationForm() override { return &form; }
  void ApplyIconAndColours() override { calls.push_back("ApplyIconAndColours"); }
  void OfferAutosaveRecovery() override { calls.push_back("OfferAutosaveRecovery"); }
  void OpenByPath(std::string_view p) override { calls.push_back("OpenByPath " + std::string(p)); }
  void UnloadSplash() override { calls.push_back("UnloadSplash"); }
  // A false answer makes CloseMainWindow stop after this hook and return false.
  bool AskSaveModified() override {
    calls.push_back("AskSaveModified");
    return agree_to_close;
  }
  void CloseAudition() override { calls.push_back("CloseAudition"); }
  void DeleteWorkFiles() override { calls.push_back("DeleteWorkFiles"); }
  void CleanRenderCache() override { calls.push_back("CleanRenderCache"); }
  void CloseMidi() override { calls.push_back("CloseMidi"); }
};

class MainWindowTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    test::ProgramFolderTest::SetUp();
    // The process id keeps test processes that run at the same time from sharing one instance
    // counter.
    map_name_ = "/nesk-mw-test-" + std::to_string(getpid());
    SetInstanceMapName(map_name_);
    std::filesystem::create_directory(In("tmp"));
    // InitMainWindow builds its temp folder below TEMP, so this keeps the folder inside the
    // scratch folder. It must be set before a test starts the window.
    setenv("TEMP", In("tmp").c_str(), 1);
  }
  void TearDown() override {
    // Let go of the mapping first, then remove its name; a shared memory object that is never
    // unlinked stays after the process ends and would carry its count along.
    CloseInstanceMap();
    shm_unlink(map_name_.c_str());
    unsetenv("TEMP");
    SetTempDir("");
    MessageMap().Clear();
    test::ProgramFolderTest::TearDown();
  }
  std::string map_name_;
};

// With no setting.ini and no readme marker, the readme is shown, no placement is restored, and
// both cache flags come on.
TEST_F(MainWindowTest, FirstStartOfAFreshInstallation) {
  std::filesystem::create_directories(In("mevo"));
  WriteBytes(In("mevo/a.WAV"), "RIFF");
  std::filesystem::create_directories(In("res"));
  // FF FE is the byte order mark of UTF-16LE. This message translates デフォルト, which is why the
  // voice bank below is labelled "Default".
  WriteBytes(In("res/message.txt"), "\xFF\xFE" + Utf8ToUtf16le("デフォルト\tDefault\r\n"));
  // Two caption files for the same form, each with its own caption, show that both are applied and
  // that the menu file comes first.
  WriteBytes(NativePath(CaptionFilePath("Form1", "menu")), "\xFF\xFE" + Utf8ToUtf16le("Caption=\"Menu\"\r\n"));
  WriteBytes(NativePath(CaptionFilePath("Form1", "labelbutton")),
             "\xFF\xFE" + Utf8ToUtf16le("Caption=\"Labels\"\r\n"));

  FakeMainWindow w;
  // The counter name is new, so this is instance 1, and the temp folder is called nesk1 after it.
  EXPECT_EQ(InitMainWindow(w, "/songs/a.nks"), 1);
  EXPECT_EQ(w.calls, (Calls{"ShowSplash", "ShowReadme", "ScanVoiceBanks cache=1", "NewProject", "InitPlugins",
                            "Caption Menu", "Caption Labels", "ApplyIconAndColours", "OfferAutosaveRecovery",
                            "OpenByPath /songs/a.nks", "UnloadSplash"}));
  // TempDir() is a text path joined with a backslash, while the folder on disk is tmp/nesk1.
  EXPECT_EQ(TempDir(), In("tmp") + "\\nesk1");
  EXPECT_TRUE(std::filesystem::is_directory(In("tmp/nesk1")));
  const EditorSettingsData& s = EditorSettings();
  EXPECT_TRUE(s.CacheEnable);
  EXPECT_TRUE(s.CacheDeleteOnUnload);
  // An OtoList entry is a label, a tab and a path. This one comes from the mevo folder, where the
  // .WAV counts in upper case too.
  EXPECT_EQ(s.OtoList, (std::vector<std::string>{"Default\t" + ProgramFolder() + "\\mevo"}));
  EXPECT_EQ(s.Tool2Path, ProgramFolder() + "\\resampler");
}

TEST_F(MainWindowTest, LaterStartKeepsTheSavedSettings) {
  std::filesystem::create_directories(In("mevo"));
  WriteBytes(In("mevo/a.wav"), "RIFF");
  // Calling this beforehand leaves the marker, so the start below does not show the readme again.
  CheckReadmeMarker(ProgramFolder());
  // The file names no cache keys, so the cache stays off. Its own OtoList is kept as it is,
  // although mevo holds a wave file here as well.
  WriteBytes(In("setting.ini"), Utf8ToCp932("OtoList0=桃,/banks/momo\r\nMainWindow=1,2,640,480\r\n"));
  FakeMainWindow w;
  InitMainWindow(w);
  EXPECT_EQ(w.calls, (Calls{"ShowSplash", "PlaceWindow 640", "ScanVoiceBanks cache=0", "NewProject", "InitPlugins",
                            "ApplyIconAndColours", "OfferAutosaveRecovery", "UnloadSplash"}));
  EXPECT_FALSE(EditorSettings().CacheDeleteOnUnload);
  EXPECT_EQ(EditorSettings().OtoList, (std::vector<std::string>{"桃\t/banks/momo"}));
}

// "loud" is not a number, so the load reports failure and the cache is turned on as if there were
// no file. UseDLL comes after the bad line and is still read.
TEST_F(MainWindowTest, UnreadableSettingTurnsTheCacheOnButKeepsTheRest) {
  WriteBytes(In("setting.ini"), "DefaultVolume=loud\r\nUseDLL=1\r\n");
  FakeMainWindow w;
  InitMainWindow(w);
  EXPECT_TRUE(EditorSettings().CacheEnable);
  EXPECT_TRUE(EditorSettings().CacheDeleteOnUnload);
  EXPECT_TRUE(EditorSettings().UseDLL);
}

TEST_F(MainWindowTest, ShutDown) {
  FakeMainWindow w;
  InitMainWindow(w);
  // A file in a subfolder means that removing the temp folder has to go through its contents.
  std::filesystem::create_directory(In("tmp/nesk1/temp.cache"));
  WriteBytes(In("tmp/nesk1/temp.cache/0001_a.wav"), "x");

  w.calls.clear();
  w.agree_to_close = false;
  EXPECT_FALSE(CloseMainWindow(w));
  // After a refusal nothing may have happened yet: no settings saved, no work files deleted.
  EXPECT_EQ(w.calls, (Calls{"AskSaveModified"}));
  EXPECT_FALSE(std::filesystem::exists(In("setting.ini")));
  EXPECT_TRUE(std::filesystem::exists(In("tmp/nesk1/temp.cache/0001_a.wav")));

  w.calls.clear();
  w.agree_to_close = true;
  EXPECT_TRUE(CloseMainWindow(w));
  EXPECT_EQ(w.calls, (Calls{"AskSaveModified", "CloseAudition", "DeleteWorkFiles", "CleanRenderCache", "CloseMidi"}));
  const std::string saved = ReadBytes(In("setting.ini"));
  // The cache flags that the first start turned on are saved, so the next start finds them in the
  // file.
  EXPECT_NE(saved.find("CacheEnable=1\r\nCacheDeleteOnUnload=1\r\n"), std::string::npos);
  EXPECT_NE(saved.find("MainWindow=100,50,1024,768\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(In("tmp/nesk1")));
  EXPECT_EQ(GetInstanceNumber(), 1);  // this editor let go of the counter
}

TEST_F(MainWindowTest, FailedSettingsSaveStillCleansUp) {
  FakeMainWindow w;
  InitMainWindow(w);
  w.calls.clear();
  // This folder does not exist, so setting.ini cannot be written. The exception may leave
  // CloseMainWindow only after the remaining hooks have run and the temp folder is gone.
  SetProgramFolder(In("gone"));
  EXPECT_THROW(CloseMainWindow(w), std::runtime_error);
  EXPECT_EQ(w.calls, (Calls{"AskSaveModified", "CloseAudition", "DeleteWorkFiles", "CleanRenderCache", "CloseMidi"}));
  EXPECT_FALSE(std::filesystem::exists(In("tmp/nesk1")));
}

TEST(MainWindowTitle, Table) {
  ResetEditorSettings();
  struct Case { const char* name; const char* path; bool modified; const char* transform; const char* title; };
  // The file name follows in brackets when there is a path, cut after either kind of separator.
  // TransformTitle replaces NESK when it is not empty, and a modified project adds (*).
  for (auto c : {Case{"song", "", false, "", "song - NESK"},
                 Case{"song", "C:\\music\\song.nks", false, "", "song (song.nks) - NESK"},
                 Case{"song", "/music/曲.nks", true, "", "song (曲.nks) - NESK (*)"},
                 Case{"", "", true, "MyEditor", " - MyEditor (*)"}}) {
    ProjectState p;
    p.ProjectName = c.name;
    p.ProjectPath = c.path;
    p.ProjectModified = c.modified;
    EditorSettings().TransformTitle = c.transform;
    EXPECT_EQ(MainWindowTitle(p), c.title);
  }
  ResetEditorSettings();
}

}  // namespace
}  // namespace nesk
