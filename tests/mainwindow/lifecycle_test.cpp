// The editor's life through the model, headless: start-up, a new project and
// the title, shut-down, and opening paths from outside.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "mainwindow/StartUp.h"
#include "model_fixture.h"
#include "two_note_project.h"
#include "render/RenderClaim.h"
#include "services/SettingsStore.h"
#include "songdata/ProjectFile.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;
using test::ModelTest;
using test::ReadBytes;
using test::WriteBytes;

// Compared as a whole with the box's text, so any change of the wording in the program must be
// made here too.
constexpr const char* kAskSave = "プロジェクトは変更されています。変更を保存しますか？";
constexpr const char* kRecover = "以前に異常終了したプロジェクトが見つかりました。回復しますか？";

// Gives the tests a project file to open and a way to start the program over within one process.
class LifeTest : public ModelTest {
 protected:
  // A project file of two notes.
  std::string WriteProject(const std::string& name, const std::string& projectName = "うた") {
    // Writes through the fixture folder and returns the same path, ready to be used as a command
    // line. Tests rely on the file's two notes and its tempo of 98.
    test::WriteTwoNoteProject(In(name), projectName);
    return In(name);
  }
  // Spelled with a backslash, as the program keeps its paths. Checks on the disk itself use
  // In("tmp/nesk1") instead.
  std::string Temp() const { return In("tmp") + "\\nesk1"; }
  // The model is started afresh (as a new instance).
  void Restart() {
    // The order matters: the old model goes first, then this process's mapping of the instance
    // counter, then the shared memory's name. The next start therefore counts from the beginning
    // and gets number 1 and the folder nesk1 again.
    rig.reset();
    CloseInstanceMap();
    shm_unlink(map_.c_str());
    rig = std::make_unique<test::ModelRig>();
  }
};

// ---- Start-up -------------------------------------------------------------------------------

TEST_F(LifeTest, AFreshInstallationStartsWithCachingAndTheEmptyProject) {
  // A bank folder with one sample, which the start is expected to register as the default voice,
  // and a read-me to be opened.
  fs::create_directories(In("mevo"));
  WriteBytes(In("mevo/a.wav"), "RIFF");
  WriteBytes(In("readme.txt"), "hello");
  ASSERT_EQ(M().InitMainWindow(""), StartResult::Run);

  EXPECT_TRUE(EditorSettings().CacheEnable);
  EXPECT_TRUE(EditorSettings().CacheDeleteOnUnload);
  EXPECT_EQ(TempDir(), Temp());
  EXPECT_TRUE(fs::is_directory(In("tmp/nesk1")));
  EXPECT_EQ(EditorSettings().OtoList, (std::vector<std::string>{"デフォルト\t" + ProgramFolder() + "\\mevo"}));
  // The project: named, never saved, at 120, with the bank just registered.
  EXPECT_EQ(View().title, "新規プロジェクト - ＮＥＳＫ");
  EXPECT_EQ(M().Project().Tempo, 120.0f);
  // Both sides go through NativePath, so the comparison doesn't depend on which kind of slash the
  // program stored.
  EXPECT_EQ(NativePath(M().Project().VoiceDir), NativePath(In("mevo")));
  EXPECT_EQ(M().Project().CacheDir, "");
  EXPECT_EQ(M().Project().Tool2, EditorSettings().Tool2Path);
  EXPECT_FALSE(M().Editor().ProjectModified());
  EXPECT_FALSE(M().Commands().Enabled("mnUndo"));
  EXPECT_EQ(M().Song().NoteCount(), 0);
  // The boxes and panels of the window.
  EXPECT_EQ(View().texts["txtTempo"], "120.00");
  // The length of one beat at the tempo checked above: 60 / 120 = 0.5 seconds.
  EXPECT_EQ(View().panels[1], "0.500000 sec");
  // The mark follows the MultiMove setting: it is on here, and the test that loads MultiMove=False
  // finds this panel empty.
  EXPECT_EQ(View().panels[4], "M");
  EXPECT_EQ(View().listIndexes["Combo1"], 2);
  EXPECT_EQ(View().listIndexes["cmbQuntize"], 2);
  EXPECT_EQ(M().DefaultLength(), 1920);
  EXPECT_EQ(M().Roll().View.Zoom, 2.0f);
  EXPECT_EQ(M().Roll().View.RowHeight, 210);
  EXPECT_TRUE(M().Commands().Checked("mnMeasure4"));
  EXPECT_TRUE(View().localized);
  EXPECT_EQ(View().menuLists["mnHistory"], std::vector<std::string>{});
  EXPECT_EQ(Ui().splashShown, 1);
  EXPECT_EQ(Ui().splashUnloaded, 1);
  // The read-me opens once per installation.
  EXPECT_EQ(Ui().shellOpened, std::vector<std::string>{ProgramFolder() + "\\readme.txt"});
  EXPECT_TRUE(Ui().messages.empty());

  // The test makes no call to CloseMainWindow before this second start, and the read-me must stay
  // closed all the same.
  Restart();
  M().InitMainWindow("");
  EXPECT_TRUE(Ui().shellOpened.empty());
}

TEST_F(LifeTest, TheReadMeAndThePlugInFolderOpenOrSayWhatIsMissing) {
  M().InitMainWindow("");
  struct Case {
    const char* command;
    std::string path;
    bool folder;
  } cases[] = {
      {"mnShowReadme", ProgramFolder() + "\\readme.txt", false},
      {"mnPluginFolder", ProgramFolder() + "\\plugins", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each case first runs with its target missing. remove_all accepts a path that doesn't exist,
    // so it makes no difference whether the start had created it.
    fs::remove_all(NativePath(c.path));
    Ui().messages.clear();
    Ui().shellOpened.clear();
    M().Trigger(c.command);
    EXPECT_TRUE(Ui().shellOpened.empty());
    ASSERT_EQ(Ui().messages.size(), 1u);
    // The box must give the path in its native form, while the path handed to the shell further
    // down keeps its backslashes.
    EXPECT_NE(Ui().messages[0].text.find(NativePath(c.path)), std::string::npos) << Ui().messages[0].text;
    EXPECT_EQ(Ui().messages[0].icon, UiIcon::Warning);

    // With the target in place the same command must open it and show no box, which proves that
    // the path is looked up at each call.
    if (c.folder) fs::create_directories(NativePath(c.path));
    else WriteBytes(NativePath(c.path), "read me\r\n");
    Ui().messages.clear();
    M().Trigger(c.command);
    EXPECT_EQ(Ui().shellOpened, std::vector<std::string>{c.path});
    EXPECT_TRUE(Ui().messages.empty());
  }
}

TEST_F(LifeTest, ATemporaryFolderThatCannotBeMadeIsReportedOnceAtStartUp) {
  // TEMP names a place under a file, where no folder can be made; the
  // program folder is not used instead.
  WriteBytes(In("not-a-folder"), "x");
  // Making nesk1 below a regular file fails with ENOTDIR, and this holds even for a superuser,
  // unlike a folder without write permission.
  setenv("TEMP", In("not-a-folder").c_str(), 1);
  ASSERT_EQ(M().InitMainWindow(""), StartResult::Run);
  ASSERT_EQ(Ui().messages.size(), 1u);
  // The system's own words for the error end the message. They are taken from strerror here as
  // well, so the test doesn't depend on how the platform phrases them.
  EXPECT_EQ(Ui().messages[0].text, "一時フォルダ " + In("not-a-folder") + "/nesk1 を作成できません。自動保存、"
                                   "バッチでの合成、試聴は使えません。\r\n" + std::strerror(ENOTDIR));
  EXPECT_EQ(Ui().messages[0].icon, UiIcon::Warning);
  EXPECT_FALSE(fs::exists(In("temp1")));
  // The editor goes on with its project.
  EXPECT_EQ(View().title, "新規プロジェクト - ＮＥＳＫ");
}

TEST_F(LifeTest, StartUpRemovesTheRunFilesOfKilledRendersAndLetsOversizedWritesFail) {
  // What renders of an editor killed with this instance's number left in its
  // temporary folder; one file is still held by a live render.
  const std::string temp = In("tmp/nesk1");
  // The folder is made before the start, so the editor, which gets number 1, finds these files
  // already in its own temporary folder.
  fs::create_directories(temp);
  // temp.bat.tmpQ1w2E3: the render batch of a render killed while it was
  // being written.
  for (const char* name : {"render-a1B2c3.log", "render-d4E5f6.lines", "render-held00.log", "render.log",
                           "other-a1B2c3.log", "render-a1B2c3.txt", "temp.bat.tmpQ1w2E3", "temp.bat.tmp",
                           "temp.bat.tmp-1w2E3"})
    WriteBytes(temp + "/" + name, "fixed:1.000 2.000\n");
  // An flock lock belongs to the open file and not to the process. A second open of the same file
  // in this process is refused the lock too, so the test can play the live render itself.
  const int held = open((temp + "/render-held00.log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // The system's default ends a process that writes past its file-size limit.
  const auto old_handler = signal(SIGXFSZ, SIG_DFL);

  ASSERT_EQ(M().InitMainWindow(""), StartResult::Run);
  struct sigaction now {};
  // With a null new action sigaction only reads the current handler. It has to be read before the
  // next line puts the old one back.
  sigaction(SIGXFSZ, nullptr, &now);
  signal(SIGXFSZ, old_handler);
  // Closing gives up the lock, so this waits until the start has done its cleaning.
  close(held);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(temp)) left.insert(e.path().filename().string());
  // The files removed have a known prefix and ending and six letters or digits, as in
  // render-a1B2c3.log and temp.bat.tmpQ1w2E3. The rest stay for one reason each: a lock, no
  // suffix, another prefix, another ending, or a hyphen among the six characters.
  EXPECT_EQ(left, (std::set<std::string>{"render-held00.log", "render.log", "other-a1B2c3.log", "render-a1B2c3.txt",
                                         "temp.bat.tmp", "temp.bat.tmp-1w2E3"}));
}

// A batch render over an old WAV was killed and a file put at its output
// afterwards: the start-up keeps that file, keeps the old WAV beside it, and
// says so in one box, once.
TEST_F(LifeTest, AnOldWaveKeptBesideANewerFileIsToldOnceAtStartUp) {
  // Puts the records of running renders inside the fixture's folder. The setting outlives the
  // model, so the end of the test sets it back to empty.
  SetRenderIndexFolder(In("state"));
  // The message is compared letter by letter, so both paths are resolved the way the message shows
  // them. The weak form is needed because neither file exists yet.
  const std::string out = fs::weakly_canonical(In("song.wav")).string();
  const std::string kept = fs::weakly_canonical(In("song.old.wav")).string();
  WriteBytes(out, "the old wave");
  // A child process plays the render that is killed, so the claim it leaves behind belongs to a
  // process that is really gone.
  const pid_t editor = fork();
  ASSERT_GE(editor, 0);
  if (editor == 0) {
    // Left as a kill leaves it: _exit runs no destructor.
    auto* claim = new OutputClaim(out);
    // The old file is set aside only if the claim was obtained, and the exit status is 0 only when
    // the move was also recorded. The parent checks this before it goes on.
    _exit(claim->Held() && (new OutputSetAside(*claim))->Recorded() ? 0 : 1);
  }
  int status = 0;
  // Waiting makes sure the child has ended before the editor starts; otherwise its claim could
  // still look alive.
  ASSERT_EQ(waitpid(editor, &status, 0), editor);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Written after the old wave was moved away, so the output path now holds a file that the render
  // didn't make and that must not be overwritten.
  WriteBytes(out, "the user's new file");

  ASSERT_EQ(M().InitMainWindow(""), StartResult::Run);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, out + " への合成が途中で終了していました。" + out +
                                       " にはその後に置かれたファイルがあるため上書きせず、合成前のファイルを " + kept +
                                       " として残しました。");
  EXPECT_EQ(Ui().messages[0].icon, UiIcon::Warning);
  EXPECT_EQ(ReadBytes(out), "the user's new file");
  EXPECT_EQ(ReadBytes(kept), "the old wave");
  // The first start has settled the leftover record, so a second one must have nothing to tell.
  Restart();
  ASSERT_EQ(M().InitMainWindow(""), StartResult::Run);
  EXPECT_TRUE(Ui().messages.empty());
  SetRenderIndexFolder("");
}

TEST_F(LifeTest, ALaterStartKeepsTheSettingsAndTakesTheIcon) {
  // Written in code page 932, the encoding used for the settings file here. MultiMove, the icon
  // and one recent file are set; the cache rules are left out.
  WriteBytes(In("setting.ini"), Utf8ToCp932("MultiMove=False\r\nFormIcon=pic\\me.png\r\nHistory1=/a.nks\r\n"));
  fs::create_directories(In("pic"));
  WriteBytes(In("pic/me.png"), "png");
  M().InitMainWindow("");
  // A settings file that doesn't mention the rule leaves it off, whereas a fresh installation,
  // with no file at all, turns it on.
  EXPECT_FALSE(EditorSettings().CacheDeleteOnUnload);
  EXPECT_EQ(View().panels[4], "");
  // The icon is given relative to the program folder and must come out as a full path.
  EXPECT_EQ(View().icon, ProgramFolder() + "\\pic\\me.png");
  EXPECT_EQ(View().menuLists["mnHistory"], std::vector<std::string>{"/a.nks"});
  // No bank anywhere: no voice.
  EXPECT_EQ(M().Project().VoiceDir, "");
  EXPECT_EQ(M().VoiceName, "");
}

// The demo's notes lie below the rows a new project shows; opened at start,
// they are in the roll's rows, as designed and in the first window (a roll
// 430 pixels high).
TEST_F(LifeTest, TheSongOpenedAtStartIsInTheRowsShown) {
  fs::copy_file(NESK_DEMO_SONG, In("demo.nks"));
  ASSERT_EQ(M().InitMainWindow(In("demo.nks")), StartResult::Run);
  const NoteSequence& song = M().Song();
  // With no notes the loop in inView would pass without checking anything.
  ASSERT_GT(song.NoteCount(), 0);
  // A reference, so after ResizeRoll it shows the new height and scroll position.
  const RollView& v = M().Roll().View;
  EXPECT_EQ(View().scrollValues["VScroll1"], v.VScroll1.Value);
  // True when the row of every note lies wholly inside the roll: its top not above 0 and its
  // bottom not below the height. With the row height of 210 that a fresh start has, a roll of 430
  // * 15 = 6450 holds 30 whole rows.
  auto inView = [&](double rollHeight) {
    for (int32_t i = 0; i < song.NoteCount(); ++i) {
      const double top = v.NoteRowTop(song.Notes[static_cast<size_t>(i)]);
      if (top < 0 || top + v.RowHeight > rollHeight) return false;
    }
    return true;
  };
  EXPECT_TRUE(inView(InitialRollWindowLayout().Picture2.height));
  // The window's height is 1200 + 6450 + 255 = 7905, and the check below expects 6450 of it to be
  // left for the roll.
  M().ResizeRoll(960 * 15, (1200 + 430 * 15 + 255));
  EXPECT_EQ(v.RollHeight, 430 * 15);
  EXPECT_TRUE(inView(v.RollHeight));
}

TEST_F(LifeTest, TheCommandLineOpensItsPathOrEndsTheProgram) {
  const std::string song = WriteProject("song.nks");
  // The path arrives in quotation marks, which must be taken off before the file is looked up and
  // entered in the history.
  M().InitMainWindow("\"" + song + "\"");
  EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ");
  EXPECT_EQ(M().Project().Tempo, 98.0f);
  EXPECT_EQ(View().texts["txtTempo"], "98.00");
  EXPECT_EQ(EditorSettings().History.front(), song);

  // The installer's switches, exactly as written: no instance, no folder.
  fs::create_directories(In("voice/mevo/sub"));
  for (const char* f : {"voice/mevo/a.wav", "voice/mevo/B.WAV", "voice/mevo/oto.ini", "voice/mevo/sub/c.wav"})
    WriteBytes(In(f), "x");
  Restart();
  // Emptied first, so that the checks after the two switches show that neither of them chose a
  // temporary folder.
  SetTempDir("");
  EXPECT_EQ(M().InitMainWindow("/Commit"), StartResult::End);
  EXPECT_EQ(TempDir(), "");
  EXPECT_EQ(M().InitMainWindow("/Uninstall"), StartResult::End);
  EXPECT_EQ(TempDir(), "");
  // Uninstalling removes the samples lying directly in the default bank, whatever the letter case
  // of their ending. The oto.ini and the sample in the subfolder must survive.
  EXPECT_FALSE(fs::exists(In("voice/mevo/a.wav")));
  EXPECT_FALSE(fs::exists(In("voice/mevo/B.WAV")));
  EXPECT_TRUE(fs::exists(In("voice/mevo/oto.ini")));
  EXPECT_TRUE(fs::exists(In("voice/mevo/sub/c.wav")));
  // In another letter case it is a path, which does not exist.
  EXPECT_EQ(M().InitMainWindow("/commit"), StartResult::Run);
  // A command line naming a missing file is passed over in silence, and the empty project is
  // shown.
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_EQ(View().title, "新規プロジェクト - ＮＥＳＫ");
}

TEST_F(LifeTest, AnAutosaveLeftBehindIsOfferedFirst) {
  for (UiAnswer answer : {UiAnswer::Yes, UiAnswer::No}) {
    SCOPED_TRACE(answer == UiAnswer::Yes ? "Yes" : "No");
    Restart();
    fs::create_directories(In("tmp/nesk1"));
    // The autosave is placed in the folder of instance 1 after the restart, where the coming start
    // will look for it.
    WriteProject("tmp/nesk1/temp$$$.nks", "あと");
    const std::string song = WriteProject("song.nks");
    Ui().answers = {answer};
    M().InitMainWindow(song);
    ASSERT_FALSE(Ui().messages.empty());
    EXPECT_EQ(Ui().messages[0].text, kRecover);
    EXPECT_EQ(Ui().messages[0].buttons, UiButtons::YesNo);
    if (answer == UiAnswer::Yes) {
      // Restored: never saved, modified, the command line left alone.
      EXPECT_EQ(View().title, "あと - ＮＥＳＫ (*)");
      EXPECT_EQ(M().Project().ProjectPath, "");
      EXPECT_EQ(M().Project().CacheDir, Temp() + "\\temp$$$.cache");
      // The file dialog is scripted to be cancelled. That it is asked for at all shows that the
      // restored project has no path, so saving can't write over the autosave.
      Ui().saveAnswers = {std::nullopt};
      EXPECT_FALSE(M().SaveProject());
      EXPECT_EQ(Ui().saveRequests.size(), 1u);
    } else {
      EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ");
      // Declining doesn't delete the autosave at once; the file is still there while the editor
      // runs.
      EXPECT_TRUE(fs::exists(In("tmp/nesk1/temp$$$.nks")));
    }
    // Clears the mark so that closing doesn't ask about saving, then closes to end this round
    // before the next answer is tried.
    M().Editor().SetModified(false);
    M().CloseMainWindow();
  }
}

TEST_F(LifeTest, AnErrorEndsStartUpWithTheCommandLineInTheTitle) {
  // A folder named like a project opens as one and cannot be read.
  fs::create_directory(In("broken.nks"));
  M().InitMainWindow(In("broken.nks"));
  ASSERT_EQ(Ui().messages.size(), 1u);
  // The command line is joined to the title without a separator, so the box tells which file the
  // start failed on.
  EXPECT_EQ(Ui().messages[0].title, "予期せぬエラー" + In("broken.nks"));
  // The splash window must be taken down even though the start was broken off, or it would stay on
  // the screen.
  EXPECT_EQ(Ui().splashUnloaded, 1);

  // With DebugMode the error is passed on.
  Restart();
  // The setting is read from the file during the start, so it has to be on the disk before
  // InitMainWindow is called.
  WriteBytes(In("setting.ini"), "DebugMode=True\r\n");
  EXPECT_ANY_THROW(M().InitMainWindow(In("broken.nks")));
}

TEST_F(LifeTest, TheDefaultVoiceGeneratorRunsOnlyWhenItIsTheInstalledOne) {
  // Only the path is named here. The folder is not created by the test, which leaves that to the
  // first case.
  const std::string bank = In("voice/mevo");
  // The generator lies beside the programs, not in the bank it writes.
  const std::string generator = In("voxmake");
  // The generator leaves a mark in the folder it runs in: the bank's, made
  // for it when missing.
  WriteBytes(generator, "#!/bin/sh\necho ran >> ran.txt\n");
  // Without the execute permission the script couldn't be started, and the first case would fail
  // for the wrong reason.
  chmod(generator.c_str(), 0755);
  struct Case {
    const char* name;
    std::string digest;  // the installation's record; "" none
    bool sampleThere;
    bool runs;
  } cases[] = {
      {"the installed generator, no samples yet", FileMD5(generator), false, true},
      {"the installed generator, samples there", FileMD5(generator), true, false},
      {"a generator of another digest", std::string(32, '0'), false, false},
      {"no recorded digest", "", false, false},
  };
  // The order of the cases matters: the second one writes a sample into the bank folder, which the
  // generator's run in the first has made by then.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bank + "/ran.txt");
    fs::remove(bank + "/a.wav");
    fs::remove(In(std::string(kGeneratorDigestFile)));
    // The record ends with a line break, so the comparison has to ignore it.
    if (!c.digest.empty()) WriteBytes(In(std::string(kGeneratorDigestFile)), c.digest + "\r\n");
    if (c.sampleThere) WriteBytes(bank + "/a.wav", "RIFF");
    // This check weighs the digest alone. With samples already there it is still true, and the
    // generator is held back by the samples instead.
    EXPECT_EQ(CheckVoiceGenerator(ProgramFolder()), !c.digest.empty() && c.digest == FileMD5(generator));
    Restart();
    // The installer's switch is what triggers the generator, and the program ends straight after
    // it.
    EXPECT_EQ(M().InitMainWindow("/Commit"), StartResult::End);
    EXPECT_EQ(fs::exists(bank + "/ran.txt"), c.runs);
  }
}

// ---- New project, title and recent files ------------------------------------------------

TEST_F(LifeTest, TheTitleShowsNameFileProductAndMark) {
  M().InitMainWindow("");
  struct Case {
    const char* path;
    bool modified;
    const char* transform;
    const char* title;
  } cases[] = {
      {"C:\\songs\\a.nks", false, "", "Song (a.nks) - ＮＥＳＫ"},
      {"C:\\songs\\a.nks", true, "", "Song (a.nks) - ＮＥＳＫ (*)"},
      {"C:\\songs\\a.nks", false, "X", "Song (a.nks) - X"},
      {"", false, "", "Song - ＮＥＳＫ"},
      {"", true, "X", "Song - X (*)"},
      {"/music/曲.nks", false, "", "Song (曲.nks) - ＮＥＳＫ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Name, path and product are set first, because the title is rebuilt from them only by the
    // SetModified call below.
    M().Project().ProjectName = "Song";
    M().Project().ProjectPath = c.path;
    EditorSettings().TransformTitle = c.transform;
    M().Editor().SetModified(c.modified);  // rewrites the title
    EXPECT_EQ(View().title, c.title);
  }
}

TEST_F(LifeTest, TheNewProjectCommandAsksForTheSettingsFirst) {
  // The only bank in the fixture, so the settings dialog is expected to offer its folder.
  fs::create_directories(In("voice/alto"));
  WriteBytes(In("voice/alto/oto.ini"), "a.wav=a,0,40,0,30,10\r\n");
  M().InitMainWindow(WriteProject("song.nks"));
  M().Project().OutFile = "kept.wav";
  // A copy, to compare with after the cancelled dialog.
  const ProjectState before = M().Project();
  M().Editor().SetModified(true);

  // Modified, and the question cancelled: no dialog, nothing changes.
  Ui().answers = {UiAnswer::Cancel};
  // The question about saving comes before the settings dialog, so cancelling it must keep the
  // dialog from opening.
  M().Trigger("mnNew");
  EXPECT_TRUE(Ui().projectSettingsShown.empty());
  EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ (*)");

  // Not saved, then the dialog cancelled: nothing changes either.
  Ui().answers = {UiAnswer::No};
  M().Trigger("mnNew");
  ASSERT_EQ(Ui().projectSettingsShown.size(), 1u);
  // A reference into the list of shown dialogs. It is used only up to the next mnNew, since adding
  // another entry may move the list's contents.
  const ProjectSettingsArgs& offered = Ui().projectSettingsShown[0];
  EXPECT_EQ(offered.ProjectName, "新規プロジェクト");
  EXPECT_EQ(offered.OutFileName, "newfile.wav");
  EXPECT_EQ(NativePath(offered.OtoFolder), NativePath(In("voice/alto")));
  EXPECT_EQ(offered.OtoName, "");
  EXPECT_EQ(offered.Tool2Path, EditorSettings().Tool2Path);
  EXPECT_EQ(offered.CacheDir, before.CacheDir);
  EXPECT_EQ(offered.Flags, "");
  // The two notes, the path and the mark are all still there: answering No to saving doesn't
  // discard the project until the dialog is accepted too.
  EXPECT_EQ(M().Song().NoteCount(), 2);
  EXPECT_EQ(M().Project().ProjectPath, before.ProjectPath);
  EXPECT_TRUE(M().Editor().ProjectModified());

  // OK: the dialog's answers make the new project.
  Ui().answers = {UiAnswer::No};
  // The scripted dialog returns -1 for OK. Its three changed fields must reach the new project,
  // and the rest keep what was offered.
  Ui().projectSettings = [](ProjectSettingsArgs& a) {
    a.ProjectName = "つぎ";
    a.OutFileName = "next.wav";
    a.Flags = "g-3";
    return -1;
  };
  M().Trigger("mnNew");
  EXPECT_EQ(M().Song().NoteCount(), 0);
  EXPECT_EQ(M().Project().ProjectName, "つぎ");
  EXPECT_EQ(M().Project().OutFile, "next.wav");
  EXPECT_EQ(M().Project().Flags, "g-3");
  EXPECT_EQ(M().Project().ProjectPath, "");
  // The offered folder belonged to the old project, so the new one starts without a cache folder.
  EXPECT_EQ(M().Project().CacheDir, "");
  EXPECT_EQ(M().Project().Tempo, 120.0f);
  EXPECT_FALSE(M().Editor().ProjectModified());
  EXPECT_EQ(View().title, "つぎ - ＮＥＳＫ");
  // A never-saved project offers the instance's cache.
  M().Trigger("mnNew");
  EXPECT_EQ(Ui().projectSettingsShown.back().CacheDir, Temp() + "\\temp.cache");
}

TEST_F(LifeTest, NewProjectKeepsTheOutputFileAndTheMark) {
  M().InitMainWindow("");
  M().Project().OutFile = "kept.wav";
  M().Editor().SetModified(true);
  // Called directly and not through mnNew: it clears the song but leaves the output file and the
  // mark alone. In the command's test the output file comes from the dialog and the mark ends up
  // cleared.
  M().NewProject();
  EXPECT_EQ(M().Project().OutFile, "kept.wav");
  EXPECT_TRUE(M().Editor().ProjectModified());
  EXPECT_EQ(M().Song().NoteCount(), 0);
  EXPECT_EQ(View().scrollValues["VScroll1"], 28);
}

TEST_F(LifeTest, TheRecentFilesMenuFollowsTheHistory) {
  M().InitMainWindow("");
  EditorSettings().History = {"/b.nks", "/a.nks"};
  // The menu is compared after an explicit rebuild, both when the list is set directly and when
  // RemoveHistory shortens it.
  M().RebuildRecentMenu();
  EXPECT_EQ(View().menuLists["mnHistory"], (std::vector<std::string>{"/b.nks", "/a.nks"}));
  RemoveHistory("/b.nks");
  M().RebuildRecentMenu();
  EXPECT_EQ(View().menuLists["mnHistory"], std::vector<std::string>{"/a.nks"});
}

// ---- Shut-down ---------------------------------------------------------------------------

TEST_F(LifeTest, ShutDownRemovesTheInstancesFilesAndOnlyRenderCaches) {
  M().InitMainWindow("");
  const std::string t = In("tmp/nesk1");
  // Files the editor itself leaves in its temporary folder. Once they and the caches are gone the
  // folder is empty and can be removed as well.
  for (const char* f : {"temp.bat", "temp_helper.bat", "regen.bat", "temp$$$.nks", "temp.wav"}) WriteBytes(t + "/" + f, "x");
  for (const char* dir : {"temp.cache", "temp$$$.cache"}) {
    fs::create_directories(t + "/" + dir);
    // The name has the form of a render, which is what allows the file to be deleted from a cache.
    WriteBytes(t + "/" + dir + "/0001_a_C4_100.wav", "x");
  }
  // Pretends that the voice set manager was opened, so that closing must unload it exactly once.
  Ui().voicesetManagerLoaded = true;
  ASSERT_TRUE(M().CloseMainWindow());
  EXPECT_FALSE(M().UnloadCancelled());
  EXPECT_FALSE(fs::exists(t));
  EXPECT_TRUE(fs::exists(In("setting.ini")));
  EXPECT_EQ(Ui().voicesetManagerUnloads, 1);
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_EQ(GetInstanceNumber(), 1);  // this editor let go of the counter

  // A foreign file keeps its folder (and the folder above), without a message.
  Restart();
  M().InitMainWindow("");
  fs::create_directories(t + "/temp.cache");
  // Neither name is one the editor writes, so the two files must stay, and with them the folders
  // that hold them.
  WriteBytes(t + "/temp.cache/notes.txt", "mine");
  WriteBytes(t + "/mine.txt", "mine");
  ASSERT_TRUE(M().CloseMainWindow());
  EXPECT_TRUE(fs::exists(t + "/temp.cache/notes.txt"));
  EXPECT_TRUE(fs::exists(t + "/mine.txt"));
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(LifeTest, AModifiedProjectIsAskedAboutAndCancelKeepsEverything) {
  M().InitMainWindow(WriteProject("song.nks"));
  M().Editor().SetModified(true);
  const std::string t = In("tmp/nesk1");
  WriteBytes(t + "/temp.bat", "x");
  Ui().answers = {UiAnswer::Cancel};
  // Cancelling has to stop the whole shut-down: the program isn't ended, the temporary files stay
  // and the settings are not written.
  M().Trigger("mnQuit");
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, kAskSave);
  EXPECT_EQ(Ui().messages[0].buttons, UiButtons::YesNoCancel);
  EXPECT_TRUE(M().UnloadCancelled());
  EXPECT_FALSE(View().ended);
  EXPECT_TRUE(fs::exists(t + "/temp.bat"));
  EXPECT_FALSE(fs::exists(In("setting.ini")));

  // No: closes without saving, and the quit command ends the program.
  Ui().answers = {UiAnswer::No};
  M().Trigger("mnQuit");
  EXPECT_FALSE(M().UnloadCancelled());
  EXPECT_TRUE(View().ended);
  // The temporary folder goes even though the project was not saved.
  EXPECT_FALSE(fs::exists(t));
}

TEST_F(LifeTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheRestIsCleaned) {
  M().InitMainWindow("");
  // setting.ini is a folder: the save fails.
  fs::create_directory(In("setting.ini"));
  EXPECT_TRUE(M().CloseMainWindow());
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].title, "予期せぬエラー");
  // The failed save must not end the shut-down early: after the message the temporary folder is
  // still cleaned up.
  EXPECT_FALSE(fs::exists(In("tmp/nesk1")));
}

TEST_F(LifeTest, TheCacheRuleAppliesOnlyToTheProjectsOwnCacheFolder) {
  struct Case {
    const char* name;
    bool onUnload, bySize, byDate;
    int32_t interval;
    // Tells whether the folder is song.cache beside song.nks or one merely entered in the project.
    // The latter must not be cleaned even with deletion at exit turned on.
    bool ownFolder;  // the cache folder the project's file gives
    bool rendersGone;
  } cases[] = {
      {"delete at exit", true, false, false, 0, true, true},
      {"delete at exit and by size: all go", true, true, false, 0, true, true},
      {"by size, under the limit", false, true, false, 0, true, false},
      {"by date with interval 0", false, false, true, 0, true, false},
      {"no rule", false, false, false, 0, true, false},
      {"a folder the project did not derive", true, false, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    M().InitMainWindow(WriteProject("song.nks"));
    const std::string cache = c.ownFolder ? In("song.cache") : In("elsewhere.cache");
    fs::create_directories(cache);
    WriteBytes(cache + "/0001_a_C4_100.wav", "x");
    // Its name doesn't have the form of a render, so it must survive in every case, even when the
    // renders beside it go.
    WriteBytes(cache + "/keep.wav", "mine");
    M().Project().CacheDir = cache;
    EditorSettings().CacheDeleteOnUnload = c.onUnload;
    EditorSettings().CacheDeleteBySize = c.bySize;
    // The two files hold 5 bytes together, so the case that deletes only by size stays under the
    // limit and keeps them.
    EditorSettings().CacheDeleteSize = 100;
    EditorSettings().CacheDeleteByDate = c.byDate;
    // An interval of 0 must delete nothing, rather than treat every file as too old.
    EditorSettings().CacheDeleteInterval = c.interval;
    ASSERT_TRUE(M().CloseMainWindow());
    EXPECT_EQ(fs::exists(cache + "/0001_a_C4_100.wav"), !c.rendersGone);
    EXPECT_TRUE(fs::exists(cache + "/keep.wav"));
    // Most cases share song.cache, so it is emptied to keep one case's files out of the next.
    fs::remove_all(cache);
  }
}

// ---- Opening by path ------------------------------------------------------------------------

TEST_F(LifeTest, OpeningByPathDecidesByTheEnding) {
  M().InitMainWindow("");
  // The ending is in capitals, so the check for a project file must not depend on letter case.
  const std::string upper = WriteProject("SONG.NKS", "おおもじ");
  fs::create_directories(In("bare"));
  fs::create_directories(In("bank"));
  WriteBytes(In("bank/oto.ini"), "a.wav=a,0,40,0,30,10\r\n");
  // The name in character.txt is what the question shows for this bank. The plain bank has no such
  // file and is asked about by its folder's name.
  WriteBytes(In("bank/character.txt"), Utf8ToCp932("name=くも\r\n"));
  fs::create_directories(In("plain bank"));
  WriteBytes(In("plain bank/あ.wav"), "RIFF");
  WriteBytes(In("notes.txt"), "text");
  // The cases build on each other. Accepting the bank makes it the current voice, so the next
  // case, with the same path and no answer queued, isn't asked again and gets the plain folder
  // message. Two paths in one string, like a missing file, give an empty result and no box.
  struct Case {
    std::string path;
    std::vector<UiAnswer> answers;
    std::string result;
    std::string message;  // the first box's text, "" none
    UiIcon icon;
  } cases[] = {
      {"\"" + upper + "\"", {}, "LOADPROJ", "", UiIcon::None},
      {upper + " " + upper, {}, "", "", UiIcon::None},
      {In("nothing.nks"), {}, "", "", UiIcon::None},
      {In("notes.txt"), {}, "NOP", In("notes.txt") + " はNESKのプロジェクトファイルではありません", UiIcon::Warning},
      {In("bare"), {}, "NOP", In("bare") + " はフォルダです", UiIcon::Critical},
      {In("bank"), {UiAnswer::Cancel}, "NOP", "音源を'くも'にしますか？（その場所のまま利用します。インストールはされません）",
       UiIcon::Question},
      {In("bank"), {UiAnswer::Ok}, "VOICEDIR", "音源を'くも'にしますか？（その場所のまま利用します。インストールはされません）",
       UiIcon::Question},
      {In("bank"), {}, "NOP", In("bank") + " はフォルダです", UiIcon::Critical},
      {In("plain bank"), {UiAnswer::Ok}, "VOICEDIR", "音源を'plain bank'にしますか？（その場所のまま利用します。インストールはされません）",
       UiIcon::Question},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.result);
    Ui().messages.clear();
    Ui().answers = {c.answers.begin(), c.answers.end()};
    // Kept so that cancelled and refused paths can be shown to leave the voice as the previous
    // case set it.
    const std::string voiceBefore = M().Project().VoiceDir;
    EXPECT_EQ(M().OpenByPath(c.path), c.result);
    if (c.message.empty()) {
      // The text after << is evaluated only when the check fails, so entry 0 exists whenever it is
      // read.
      EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    } else {
      ASSERT_FALSE(Ui().messages.empty());
      EXPECT_EQ(Ui().messages[0].text, c.message);
      EXPECT_EQ(Ui().messages[0].icon, c.icon);
    }
    if (c.result == "LOADPROJ") {
      EXPECT_EQ(View().title, "おおもじ (SONG.NKS) - ＮＥＳＫ");
      EXPECT_EQ(EditorSettings().History.front(), upper);
      EXPECT_EQ(View().menuLists["mnHistory"].front(), upper);
    }
    if (c.result == "VOICEDIR") {
      EXPECT_EQ(M().Project().VoiceDir, c.path);
      EXPECT_TRUE(M().Editor().ProjectModified());
      // The last four characters are the mark. They are plain ASCII, so cutting by bytes can't
      // split a Japanese character.
      EXPECT_EQ(View().title.substr(View().title.size() - 4), " (*)");
    } else if (c.result == "LOADPROJ") {
      // The project stores an empty voice folder: the program folder.
      EXPECT_EQ(M().Project().VoiceDir, ProgramFolder() + "\\");
    } else {
      EXPECT_EQ(M().Project().VoiceDir, voiceBefore);
    }
    // Whatever the outcome, the window must accept input again afterwards.
    EXPECT_TRUE(View().enabled);
  }
}

TEST_F(LifeTest, AProjectDroppedOnAModifiedOneAsksFirst) {
  const std::string song = WriteProject("song.nks");
  const std::string other = WriteProject("other.nks", "べつ");
  M().InitMainWindow(song);
  // Opening the song at the start entered it in the history. Clearing the list makes the check
  // after the cancel meaningful.
  EditorSettings().History.clear();
  M().Editor().SetModified(true);
  Ui().answers = {UiAnswer::Cancel};
  // Two files are dropped at once. After the answer No below, only the first is opened and entered
  // in the history.
  M().OpenDroppedFiles({other, song});
  EXPECT_EQ(Ui().Texts(), std::vector<std::string>{kAskSave});
  EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ (*)");
  EXPECT_TRUE(EditorSettings().History.empty());

  Ui().answers = {UiAnswer::No};
  M().OpenDroppedFiles({other, song});
  EXPECT_EQ(View().title, "べつ (other.nks) - ＮＥＳＫ");
  EXPECT_EQ(EditorSettings().History, std::vector<std::string>{other});
  // An error while opening a dropped file is not shown.
  fs::create_directory(In("broken.nks"));
  Ui().messages.clear();
  // The same kind of folder produces an error box at start-up, but here the failure must stay
  // silent. No question about saving appears either, since the project just opened is unmodified.
  M().OpenDroppedFiles({In("broken.nks")});
  EXPECT_TRUE(Ui().messages.empty());
}

}  // namespace
}  // namespace nesk
