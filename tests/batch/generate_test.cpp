// The generate command: its checks and messages, the output file question,
// the choice of route and the output path of a batch project.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "render/Generate.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using test::FakeHost;
using test::MakeSong;

// The expected texts are spelled out here, not taken from the code under test, so a change of
// wording there fails these tests. The first three are compared whole, kFailed only as the start
// of a message.
const char* kSaveFirst = "このコマンドを実行する前にプロジェクトを保存してください。";
const char* kNothing = "何も作成されていません。";
const char* kNoVoice = "音声フォルダが設定されていません。プロジェクトの設定で音声ファイルの場所を設定してください。";
const char* kFailed = "wavファイルの生成に失敗しました。設定を確認してください。";

class GenerateTest : public ::testing::Test {
 protected:
  // Each test starts from a project already saved as a.nks in its own songs folder, with two sung
  // notes around a rest. Tests that need an unsaved project or an empty song build their own
  // FakeHost instead.
  void SetUp() override {
    songs = world.Work("songs");
    fs::create_directories(songs);
    host.project = world.Project();
    host.project.ProjectPath = songs + "/a.nks";
    host.song = MakeSong({{"a", 960, ""}, {"R", 480, ""}, {"ka", 960, ""}});
  }
  // temp.bat in the world's temporary folder is the trace of the ordinary batch route. The tests
  // read its absence as proof that rendering never began or went another way.
  bool BatchWritten() const { return fs::exists(world.temp / "temp.bat"); }

  test::BatchWorld world;
  std::string songs;
  FakeHost host;
};

// Each row breaks one rule: the first two have a voice folder but no path, the third a path but no
// voice folder. An edited project without a path gets its own message, asking for a save.
TEST_F(GenerateTest, AProjectMustBeSavedAndHaveAVoiceFolder) {
  struct Case {
    const char* name;
    std::string path;
    bool modified;
    std::string voice;
    const char* message;
    MessageIcon icon;
  } cases[] = {
      {"never saved", "", false, "v", kNothing, MessageIcon::None},
      {"never saved, edited", "", true, "v", kSaveFirst, MessageIcon::None},
      {"no voice folder", "x.nks", false, "", kNoVoice, MessageIcon::Warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost h;
    h.project.ProjectPath = c.path;
    h.project.ProjectModified = c.modified;
    h.project.VoiceDir = c.voice;
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, c.message);
    EXPECT_EQ(h.messages[0].icon, c.icon);
    // The refusal has to come before the output file question, so no dialog may have been opened.
    EXPECT_TRUE(h.dialogs.empty());
  }
}

TEST_F(GenerateTest, TheDialogOffersTheOutputInTheProjectFolder) {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  // Without an output name: the project's name (the file's when the name is
  // empty or holds a folder separator) as a WAV in the project's folder, or
  // in the home folder when the path names no folder.
  struct Case {
    // An empty path here means the fixture's a.nks stays in use, which is why the name "x/y" falls
    // back to a.wav.
    std::string out_file, offered;
    std::string name = {}, path = {};
  } cases[] = {
      {"out.wav", songs + "/out.wav"},
      {"", songs + "/a.wav"},
      {"", songs + "/うた.wav", "うた"},
      {"", songs + "/a.wav", "x/y"},
      {"", home + "/b.wav", "", "b.nks"},
      {"/elsewhere/o.wav", "/elsewhere/o.wav"},
      {"sub\\o.wav", "sub\\o.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out_file + " " + c.name + " " + c.path);
    FakeHost h;
    h.project = host.project;
    h.project.OutFile = c.out_file;
    h.project.ProjectName = c.name;
    if (!c.path.empty()) h.project.ProjectPath = c.path;
    // Cancelling ends the command right after the question, so a row tests just what the dialog
    // offered.
    h.dialog_outcome = DialogOutcome::Cancelled;
    mnGenerateClick(h);
    ASSERT_EQ(h.dialogs.size(), 1u);
    const SaveFileDialog& d = h.dialogs[0];
    EXPECT_EQ(d.FileName, c.offered);
    EXPECT_EQ(d.Title, "出力ファイル名");
    EXPECT_EQ(d.Filter, "wavファイル|*.wav|すべてのファイル|*.*");
    EXPECT_EQ(d.FilterIndex, 1);
    EXPECT_EQ(d.Flags, 2050);
    // A cancel renders nothing, shows nothing and keeps the output name.
    EXPECT_TRUE(h.messages.empty());
    EXPECT_FALSE(BatchWritten());
    // The offered name is only a suggestion: a project that had no output name must still have
    // none after the cancel.
    if (c.out_file.empty()) {
      EXPECT_EQ(h.project.OutFile, "");
    }
  }
}

TEST_F(GenerateTest, ADialogThatFailsIsShownWhateverDebugModeSays) {
  // Render errors behave differently: ErrorsAreShownUnlessDebugModeIsOn expects those to leave the
  // command as exceptions in debug mode.
  for (bool debug : {false, true}) {
    FakeHost h;
    h.project = host.project;
    EditorSettings().DebugMode = debug;
    h.dialog_outcome = DialogOutcome::Failed;
    h.dialog_error = "no display";
    mnGenerateClick(h);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "no display");
    EXPECT_EQ(h.messages[0].title, "予期せぬエラー");
    EXPECT_FALSE(BatchWritten());
  }
}

TEST_F(GenerateTest, RendersByTheBatchAndReportsTheFile) {
  const std::string out = songs + "/x.wav";
  host.dialog_choice = out;
  mnGenerateClick(host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, out + "を作成しました。");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(host.project.OutFile, out);
  // The cache folder takes the project file's path with its extension replaced: a.nks gives
  // a.cache beside it.
  EXPECT_EQ(host.project.CacheDir, songs + "/a.cache");
  EXPECT_EQ(host.project.ProjectName, "a.nks");
  EXPECT_TRUE(BatchWritten());
  // Three notes, of which "R" is a rest and needs no resampling, leave two calls.
  EXPECT_EQ(world.Calls("resampler").size(), 2u);
}

TEST_F(GenerateTest, ABatchProjectKeepsItsOutputRelativeToItsFolder) {
  host.project.ProjectPath = songs + "/b.bat";
  host.dialog_choice = songs + "/x.wav";
  mnGenerateClick(host);
  // The chosen songs/x.wav lies in the folder of b.bat, so the name is stored without the folder,
  // and the message and the batch line carry that short form too.
  EXPECT_EQ(host.project.OutFile, "x.wav");
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "x.wavを作成しました。");
  EXPECT_TRUE(fs::exists(songs + "/x.wav"));
  // The file is searched as raw bytes, so the CRLF line end is checked as well.
  EXPECT_NE(test::FileBytes(songs + "/b.bat").find("@set output=x.wav\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(songs + "/b_helper.bat"));
  // The project file is itself the batch that runs, so no temp.bat is made.
  EXPECT_FALSE(BatchWritten());
}

TEST_F(GenerateTest, TheDirectRouteWhenTheSettingsAskForIt) {
  EditorSettings().NonBatchMode = true;
  const std::string out = songs + "/d.wav";
  host.dialog_choice = out;
  mnGenerateClick(host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, out + "を作成しました。");
  EXPECT_TRUE(fs::exists(out));
  // The success message is the same on both routes, so the missing temp.bat is what shows that the
  // direct one ran.
  EXPECT_FALSE(BatchWritten());
}

TEST_F(GenerateTest, ARenderWithoutOutputIsReportedAsAFailure) {
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "batch");
    EditorSettings().NonBatchMode = direct;
    FakeHost h;
    h.project = host.project;
    h.dialog_choice = songs + "/empty.wav";
    mnGenerateClick(h);  // a song without notes makes no output
    ASSERT_EQ(h.messages.size(), 1u);
    // The direct route says why after the message.
    EXPECT_EQ(h.messages[0].text.rfind(kFailed, 0), 0u) << h.messages[0].text;
    EXPECT_FALSE(fs::exists(songs + "/empty.wav"));
  }
}

TEST_F(GenerateTest, RefusedProjectToolsRunNothingAndShowNothing) {
  host.allow_tools = false;
  host.dialog_choice = songs + "/x.wav";
  mnGenerateClick(host);
  ASSERT_EQ(host.tool_questions.size(), 1u);
  // Both entries come in one question, so the user is asked once per render, not once per entry.
  EXPECT_EQ(host.tool_questions[0].size(), 2u);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(BatchWritten());
  EXPECT_TRUE(world.Calls("resampler").empty());
}

TEST_F(GenerateTest, ErrorsAreShownUnlessDebugModeIsOn) {
  // A double quote is legal in a Linux folder name but cannot be written into the batch file, so
  // the render fails after the dialog with an error of its own.
  host.project.VoiceDir = world.voice.string() + "\"";
  host.dialog_choice = songs + "/x.wav";
  mnGenerateClick(host);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "音声フォルダ（" + world.voice.string() +
                                       "\"）には二重引用符か制御文字が含まれているため、バッチファイルに書けません。");
  EXPECT_EQ(host.messages[0].title, "予期せぬエラー");
  EXPECT_EQ(host.messages[0].icon, MessageIcon::Critical);
  EditorSettings().DebugMode = true;
  // With debug mode on, the same failure passes through the command to its caller instead of
  // becoming a message.
  EXPECT_THROW(mnGenerateClick(host), BatchFileError);
}

}  // namespace
}  // namespace nesk
