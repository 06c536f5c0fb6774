// Saving the main window's project: the short stored forms of its folders,
// the save and save-as commands by the project's kind of path, the question
// about a modified project before closing and before opening another, and
// songs changed by a plug-in or by undo that come back equal when reopened.
#include <chrono>

#include "mainwindow/ProjectPaths.h"
#include "world_fixture.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;
using testing_files::ReadBytes;
using testing_files::WriteBytes;

// ---- Stored forms, without a window ---------------------------------------------

ProjectPlaces Places(const std::string& home = {}) {
  // Each bank entry is a name and a folder, with an optional third field, separated by tabs. TwinA
  // and TwinB share a folder on purpose, so that folder has no single name to be stored under.
  // Mevo is both registered and below the voice root, which shows which form wins.
  ProjectPlaces p;
  p.ProgramFolder = "C:\\nesk";
  p.VoiceRoot = "C:\\nesk\\voice\\";
  p.HomeFolder = home;
  p.VoiceBanks = {"Solo\tD:\\banks\\solo\timg", "TwinA\tD:\\banks\\twin", "TwinB\tD:\\banks\\twin",
                  "Mevo\tC:\\nesk\\voice\\mevo"};
  return p;
}

// The short forms are tried in a fixed order: the home folder, then the voice root, then the
// program folder or a registered bank's name. C:\nesk\voice\mevo fits several of them and becomes
// %VOICE%mevo, or %HOME%\voice\mevo when the home folder is C:\nesk.
TEST(StoredForms, VoiceFolderIsStoredShortAndOpensAsTheSameFolder) {
  struct Case {
    const char* name;
    std::string home, dir, stored;
  } cases[] = {
      {"below the home folder", "C:\\Users\\a", "C:\\Users\\a\\banks\\x", "%HOME%\\banks\\x"},
      {"home comes before the voice root", "C:\\nesk", "C:\\nesk\\voice\\mevo", "%HOME%\\voice\\mevo"},
      {"below the voice root", "", "C:\\nesk\\voice\\mevo", "%VOICE%mevo"},
      {"below the voice root, outside home", "C:\\Users\\a", "C:\\nesk\\voice\\mevo", "%VOICE%mevo"},
      {"either separator", "", "C:/nesk/voice/mevo", "%VOICE%mevo"},
      {"below the program folder", "", "C:\\nesk\\banks\\y", "banks\\y"},
      {"the program folder itself", "", "C:\\nesk", ""},
      {"a folder whose name only begins like the program's", "", "C:\\nesk2\\x", "C:\\nesk2\\x"},
      {"one registered bank there", "", "D:\\banks\\solo", "*Solo"},
      {"two registered banks there", "", "D:\\banks\\twin", "D:\\banks\\twin"},
      {"elsewhere", "", "D:\\other", "D:\\other"},
      {"no voice bank", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectPlaces places = Places(c.home);
    ProjectState project;
    project.VoiceDir = c.dir;
    const StoredProjectPaths stored = ShortProjectPaths("E:\\songs\\a.nks", project, places);
    EXPECT_EQ(stored.VoiceDir, c.stored);
    // An empty stored folder opens as the program folder with its separator.
    const std::string opened = c.stored.empty() ? places.ProgramFolder + "\\" : c.dir;
    // Checks the way back: expanding the stored form must reach the folder it came from.
    // NativePath evens out the separators, since some cases use forward slashes.
    EXPECT_EQ(NativePath(ExpandStoredVoiceDir(stored.VoiceDir, places)), NativePath(opened));
  }
}

// Tools are shortened against the program folder, the output file against the project's folder. A
// prefix counts only at a folder boundary, so C:\nesk2 is not inside C:\nesk. An extension counts
// only after the last separator, so the dot in C:\my.dir\song cuts nothing and the cache is
// song.cache.
TEST(StoredForms, ToolsCacheAndOutput) {
  struct Case {
    const char* name;
    std::string path, tool, out;
    std::string storedTool, storedOut, storedCache, fullCache;
  } cases[] = {
      {"in the program and project folders", "C:\\work\\song.nks", "C:\\nesk\\tapejoin", "C:\\work\\out\\a.wav",
       "tapejoin", "out\\a.wav", "song.cache", "C:\\work\\song.cache"},
      {"elsewhere", "C:\\work\\song.nks", "D:\\tools\\resampler", "C:\\out\\a.wav",  //
       "D:\\tools\\resampler", "C:\\out\\a.wav", "song.cache", "C:\\work\\song.cache"},
      {"a tool folder that only begins like the program's", "C:\\work\\song.nks", "C:\\nesk2\\resampler", "",
       "C:\\nesk2\\resampler", "", "song.cache", "C:\\work\\song.cache"},
      {"a project name without extension", "C:\\work\\song", "C:\\nesk\\tools\\resampler", "a.wav",
       "tools\\resampler", "a.wav", "song.cache", "C:\\work\\song.cache"},
      {"the last dot lies in a folder name", "C:\\my.dir\\song", "", "C:\\my.dir\\a.wav",  //
       "", "a.wav", "song.cache", "C:\\my.dir\\song.cache"},
      {"a project path without folder", "song.nks", "", "C:\\out\\a.wav",  //
       "", "C:\\out\\a.wav", "song.cache", "song.cache"},
      {"separators of this system", "/home/u/work/song.nks", "C:/nesk/tapejoin", "/home/u/work/a.wav",
       "tapejoin", "a.wav", "song.cache", "/home/u/work/song.cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState project;
    project.Tool1 = c.tool;
    project.Tool2 = c.tool;
    project.OutFile = c.out;
    // The old cache folder must have no influence: both cache results are derived from the path
    // being saved to.
    project.CacheDir = "Z:\\old.cache";
    const StoredProjectPaths stored = ShortProjectPaths(c.path, project, Places());
    EXPECT_EQ(stored.Tool1, c.storedTool);
    EXPECT_EQ(stored.Tool2, c.storedTool);
    EXPECT_EQ(stored.OutFile, c.storedOut);
    // CacheDir is the name written to the file, relative to the project's folder; FullCacheDir is
    // the same folder with the project's folder in front, or the bare name when the path has none.
    EXPECT_EQ(stored.CacheDir, c.storedCache);
    EXPECT_EQ(stored.FullCacheDir, c.fullCache);
  }
}

// The extension alone decides the route, in either letter case: .nks is saved in place, anything
// else asks for a name. The proposal is the path without its extension, or the project name when
// there is no path yet.
TEST(StoredForms, SaveRouteAndProposedName) {
  struct Case {
    std::string path;
    SaveRoute route;
    std::string proposed;
  } cases[] = {
      {"", SaveRoute::AskName, "うた"},
      {"C:\\old\\a.WSQ", SaveRoute::AskName, "C:\\old\\a"},
      {"C:\\songs\\a.NKS", SaveRoute::ProjectFile, "C:\\songs\\a"},
      {"C:\\songs\\a.bat", SaveRoute::AskName, "C:\\songs\\a"},
      {"C:\\my.dir\\song", SaveRoute::AskName, "C:\\my.dir\\song"},
      {"song", SaveRoute::AskName, "song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SaveRouteOf(c.path), c.route);
    EXPECT_EQ(ProposedSaveName(c.path, "うた"), c.proposed);
  }
}

// ---- The window ----------------------------------------------------------------------

constexpr const char* kAskSave = "プロジェクトは変更されています。変更を保存しますか？";

// Runs real saves and opens in the test world's folders, with dialogs answered from queues in Ui()
// that each test fills beforehand. The lyrics tell which state reached the disk: "a R ka" is the
// song as written, "R ka" the song after one Modify().
class SaveTest : public test::WorldTest {
 protected:
  // A project singing a, rest, ka with the world's bank.
  std::string WriteSaveSong(const std::string& name = "song.nks") {
    ProjectSettings settings;
    settings.Tempo = 98;
    settings.Flags = "g-2";
    world->MakeDefaultVoiceBank();
    settings.ProjectName = "うた";
    settings.VoiceDir = world->voice.string();
    settings.OutFile = "song.wav";
    const std::string path = (world->work / name).string();
    WriteProjectFile(path, settings, test::MakeSong({{"a", 960, ""}, {"R", 480, ""}, {"ka", 960, "PBS=-40"}}));
    return path;
  }
  // Deletes the first note through the Edit command: one undoable change.
  void Modify() {
    // Selects and deletes whatever note is first, so a second call goes from "R ka" to "ka" and
    // lets a test tell two saves apart.
    M().SetSelection(0, 0);
    M().Editor().DeleteCommand();
    ASSERT_TRUE(M().Editor().ProjectModified());
  }
  std::string Title() { return View().title; }
};

TEST_F(SaveTest, SaveWritesWhereTheProjectCameFrom) {
  // asked, written and the after fields are names relative to the work folder; in written, an
  // empty name means the save must leave the disk alone.
  struct Case {
    const char* name;
    std::string projectPath;   // relative to the work folder; "" never saved
    bool modify;
    std::string asked;         // the name the Save dialog proposes; "" not asked
    std::string written;       // the file written; "" none
    std::string afterPath;     // the project's path afterwards
    std::string afterCache;    // its cache folder afterwards
  } cases[] = {
      {"unchanged, never saved: nothing", "", false, "", "", "", ""},
      {"unchanged project file: nothing", "song.nks", false, "", "", "song.nks", "song.cache"},
      {"project file", "song.nks", true, "", "song.nks", "song.nks", "song.cache"},
      {"never saved: asks for a name", "", true, "うた", "named.nks", "named.nks", "named.cache"},
      {"old format: asks for a new name", "old.wsq", true, "old", "named.nks", "named.nks", "named.cache"},
      {"render batch: asks for a project name", "take.bat", true, "take", "named.nks", "named.nks", "named.cache"},
      {"no extension: asks for a project name", "plain", true, "plain", "named.nks", "named.nks", "named.cache"},
  };
  const std::string work = world->work.string() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty work folder, so a named.nks left by the previous case cannot
    // pass for this one's result.
    fs::remove_all(world->work);
    fs::create_directories(world->work);
    MainWindowModel& w = Start(WriteSaveSong());
    const std::string original = ReadBytes(work + "song.nks");
    // The path is swapped in the open model to imitate the other kinds of project. old.wsq and
    // plain are not created on disk; the save route looks at the name.
    w.Project().ProjectPath = c.projectPath.empty() ? "" : work + c.projectPath;
    if (c.projectPath.empty()) w.Project().CacheDir.clear();
    // Real content under the batch's name lets the test show below that saving did not overwrite
    // it.
    if (c.projectPath == "take.bat") WriteBytes(work + "take.bat", "old");
    if (c.modify) Modify();
    // An answer is queued in every case, even where no dialog is expected; the recorded requests
    // show whether it was used.
    Ui().saveAnswers = {work + "named.nks"};
    Ui().saveRequests.clear();
    Ui().messages.clear();
    M().Trigger("mnSave");

    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    if (c.asked.empty()) {
      EXPECT_TRUE(Ui().saveRequests.empty());
    } else {
      ASSERT_EQ(Ui().saveRequests.size(), 1u);
      const SaveRequest& r = Ui().saveRequests[0];
      EXPECT_EQ(r.Title, "名前を付けて保存");
      EXPECT_EQ(r.Filter, "NESKスクリプト形式(*.nks)|*.nks|すべてのファイル(*.*)|*.*");
      EXPECT_EQ(r.FilterIndex, 1);
      // A project never saved is proposed by its bare project name; the others by their full path
      // without the extension.
      EXPECT_EQ(r.FileName, c.projectPath.empty() ? c.asked : work + c.asked);
      EXPECT_TRUE(r.PromptOverwrite);
      EXPECT_TRUE(r.PathMustExist);
    }
    if (c.written.empty()) {
      // Nothing was modified, so the file must be byte for byte the same and the path unchanged.
      EXPECT_EQ(ReadBytes(work + "song.nks"), original);
      EXPECT_EQ(w.Project().ProjectPath, c.afterPath.empty() ? "" : work + c.afterPath);
      continue;
    }
    EXPECT_EQ(w.Project().ProjectPath, work + c.afterPath);
    EXPECT_EQ(NativePath(w.Project().CacheDir), NativePath(work + c.afterCache));
    EXPECT_FALSE(w.Editor().ProjectModified());
    // The title carries (*) while there are unsaved changes, so it must be gone after a successful
    // save and show the new file name instead.
    EXPECT_EQ(Title().find("(*)"), std::string::npos) << Title();
    EXPECT_NE(Title().find("(" + c.afterPath + ")"), std::string::npos) << Title();
    EXPECT_EQ(FileLyrics(work + c.written), "R ka");
    if (c.projectPath == "take.bat") {
      EXPECT_EQ(ReadBytes(work + "take.bat"), "old");  // the batch is left alone
    }
    // Save As alone makes the file a recent one.
    EXPECT_EQ(!EditorSettings().History.empty() && EditorSettings().History[0] == work + c.written,
              !c.asked.empty());
    // Emptied so that an entry made by this case cannot satisfy the recent-file check of the next.
    EditorSettings().History.clear();
  }
}

TEST_F(SaveTest, SaveAsTakesTheNameAsTypedAndChangesNothingWhenCancelledOrFailing) {
  const std::string path = WriteSaveSong();
  MainWindowModel& w = Start(path);
  Modify();
  const std::string original = ReadBytes(path);
  // A copy taken before the attempts, since w.Project() returns the live state that a faulty save
  // would change.
  const ProjectState before = w.Project();
  const std::string title = Title();

  // Cancelled, then a folder that does not exist: nothing changes.
  Ui().saveAnswers = {std::nullopt, (world->root / "missing" / "x.nks").string()};
  // The queued answers are used in order: attempt 0 gets the cancelled dialog, attempt 1 the path
  // in a missing folder.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    Ui().messages.clear();
    EXPECT_FALSE(w.SaveProjectAs());
    EXPECT_EQ(w.Project().ProjectPath, before.ProjectPath);
    EXPECT_EQ(w.Project().CacheDir, before.CacheDir);
    EXPECT_TRUE(w.Editor().ProjectModified());
    EXPECT_EQ(Title(), title);
    EXPECT_TRUE(EditorSettings().History.empty() || EditorSettings().History[0] != w.Project().ProjectPath);
    // Cancelling is silent, while a failed write must tell the user why.
    if (attempt == 0) {
      EXPECT_TRUE(Ui().messages.empty());
    } else {
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].title, "予期せぬエラー");
      EXPECT_FALSE(Ui().messages[0].text.empty());
    }
  }
  // Neither attempt may touch the file the project came from, which still holds the song from
  // before Modify().
  EXPECT_EQ(ReadBytes(path), original);

  // A name typed without extension gets the project file's, so the next
  // save writes the project file again.
  const std::string plain = (world->work / "plain").string();
  // The name is typed as plain, and plain.nks is what must appear on disk, in the project path, in
  // the history and in the title.
  Ui().saveAnswers = {plain};
  M().Trigger("mnSaveAt");
  EXPECT_EQ(FileLyrics(plain + ".nks"), "R ka");
  EXPECT_EQ(w.Project().ProjectPath, plain + ".nks");
  EXPECT_EQ(EditorSettings().History.front(), plain + ".nks");
  EXPECT_EQ(Title(), "うた (plain.nks) - ＮＥＳＫ");
  // Save As asks even without changes.
  Ui().saveAnswers = {std::nullopt};
  Ui().saveRequests.clear();
  M().Trigger("mnSaveAt");
  EXPECT_EQ(Ui().saveRequests.size(), 1u);

  // The saved song is now "R ka", so this second change leaves "ka", and finding "ka" in the file
  // proves that the save below wrote it.
  Modify();
  Ui().saveRequests.clear();
  M().Trigger("mnSave");
  EXPECT_TRUE(Ui().saveRequests.empty());
  EXPECT_FALSE(FileExists(plain + ".nks.bat"));
  EXPECT_EQ(FileLyrics(plain + ".nks"), "ka");
  EXPECT_FALSE(w.Editor().ProjectModified());
}

TEST_F(SaveTest, ClosingAModifiedProjectAsksFirst) {
  // closes is what CloseMainWindow returns. Answering Yes is not enough to close: if the save is
  // cancelled or fails, the window has to stay open so the changes are not lost.
  struct Case {
    const char* name;
    UiAnswer answer;
    std::string projectPath;  // "" the opened song.nks; "-" never saved; else a path
    bool closes;
    bool saved;
    bool errorShown;
  } cases[] = {
      {"Yes saves, then closes", UiAnswer::Yes, "", true, true, false},
      {"No closes without saving", UiAnswer::No, "", true, false, false},
      {"Cancel keeps the window", UiAnswer::Cancel, "", false, false, false},
      {"Yes on a never-saved project whose dialog is cancelled", UiAnswer::Yes, "-", false, false, false},
      {"Yes and the file cannot be written", UiAnswer::Yes, "missing/x.nks", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteSaveSong();
    MainWindowModel& w = Start(path);
    const std::string original = ReadBytes(path);
    // Without a path, saving has to ask for a name, and the emptied answer queue below stands for
    // cancelling that dialog.
    if (c.projectPath == "-") w.Project().ProjectPath.clear();
    // The folder named missing is never created, so the save fails when it writes.
    if (!c.projectPath.empty() && c.projectPath != "-") w.Project().ProjectPath = (world->work / c.projectPath).string();
    Modify();
    const ProjectState before = w.Project();
    // Read before closing, because a close that goes through removes this folder.
    const std::string temp = TempDir();
    const std::string settingsFile = ProgramFolder() + "/setting.ini";
    // Removed first, so finding the file afterwards proves that closing wrote the settings, and
    // not finding it proves that a refused close did not.
    fs::remove(settingsFile);
    Ui().saveAnswers.clear();
    // The first answer is for the save question; Ok is there for the error message that follows
    // when the write fails.
    Ui().answers = {c.answer, UiAnswer::Ok};
    Ui().messages.clear();

    EXPECT_EQ(w.CloseMainWindow(), c.closes);
    ASSERT_FALSE(Ui().messages.empty());
    EXPECT_EQ(Ui().messages[0].text, kAskSave);
    EXPECT_EQ(Ui().messages[0].buttons, UiButtons::YesNoCancel);
    // The size test comes first, so the second message is looked at only when there is one.
    EXPECT_EQ(Ui().messages.size() > 1 && Ui().messages[1].title == "予期せぬエラー", c.errorShown);
    EXPECT_EQ(FileLyrics(path), c.saved ? "R ka" : "a R ka");
    if (c.closes) {
      EXPECT_FALSE(DirectoryExists(temp));
      EXPECT_TRUE(FileExists(settingsFile));
    } else {
      // Everything as it was: the window, the song, its mark, its files.
      EXPECT_TRUE(DirectoryExists(temp));
      EXPECT_FALSE(FileExists(settingsFile));
      EXPECT_EQ(Lyrics(), "R ka");
      EXPECT_TRUE(w.Editor().ProjectModified());
      EXPECT_EQ(w.Project().ProjectPath, before.ProjectPath);
      EXPECT_EQ(ReadBytes(path), original);
      w.Editor().SetModified(false);  // lets the window go without asking
    }
  }

  // An unchanged project closes without a question.
  Start(WriteSaveSong());
  // The window just started has no changes, so any message recorded from here on would be a
  // needless question.
  Ui().messages.clear();
  EXPECT_TRUE(M().CloseMainWindow());
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(SaveTest, OpeningAnotherProjectAsksToSaveFirst) {
  // Both ways of opening must ask the same question once, and Cancel must keep the current song
  // whichever way was used.
  struct Case {
    const char* name;
    bool byMenu;  // the File menu's open command, else opening by path
    UiAnswer answer;
    bool opened;
    bool saved;
  } cases[] = {
      {"menu, Yes", true, UiAnswer::Yes, true, true},
      {"menu, No", true, UiAnswer::No, true, false},
      {"menu, Cancel", true, UiAnswer::Cancel, false, false},
      {"by path, Yes", false, UiAnswer::Yes, true, true},
      {"by path, No", false, UiAnswer::No, true, false},
      {"by path, Cancel", false, UiAnswer::Cancel, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteSaveSong();
    const std::string other = (world->work / "other.nks").string();
    ProjectSettings settings;
    settings.ProjectName = "べつ";
    WriteProjectFile(other, settings, test::MakeSong({{"sa", 960, ""}}));
    // Started on song.nks and then modified, so opening the other project would lose a change if
    // no question were asked.
    MainWindowModel& w = Start(path);
    Modify();
    Ui().answers = {c.answer};
    Ui().messages.clear();
    Ui().openAnswers = {other};
    Ui().openRequests.clear();
    if (c.byMenu) {
      M().Trigger("mnOpen");
      // Cancel ends the command before the open dialog.
      EXPECT_EQ(Ui().openRequests.size(), c.answer == UiAnswer::Cancel ? 0u : 1u);
    } else {
      // The path is passed in double quotes, which OpenByPath has to strip before opening the
      // file.
      w.OpenByPath("\"" + other + "\"");
    }
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, kAskSave);
    EXPECT_EQ(Ui().messages[0].title, "NESK");
    EXPECT_EQ(Ui().messages[0].buttons, UiButtons::YesNoCancel);
    EXPECT_EQ(Lyrics(), c.opened ? "sa" : "R ka");
    // The newly opened project starts unmodified; after Cancel the old one is still open and still
    // changed.
    EXPECT_EQ(w.Editor().ProjectModified(), !c.opened);
    // Yes has to save to the old project's own file before the new one replaces it in the window.
    EXPECT_EQ(FileLyrics(path), c.saved ? "R ka" : "a R ka");
    // After Cancel the project is still modified; clearing the mark lets the next case replace the
    // window without a question.
    w.Editor().SetModified(false);
  }
}

// The question depends on the file's content, not on its time or size: a rewrite with the same
// bytes and a later time is not asked about, while a single letter changed at the same size and
// time is. A deleted file has nothing to lose and is simply written again.
TEST_F(SaveTest, ASaveOverAFileChangedSinceItWasReadOrWrittenAsksFirst) {
  enum class Change {
    None,
    Rewritten,       // another song written there
    SameSizeAndTime, // one letter changed, the time put back
    SameBytes,       // written again unchanged, at a later time
    Deleted,
  };
  // SaveAsSelf picks the project's own path in the dialog, which must ask like a plain save;
  // SaveAsOther picks a different one, where this question does not apply.
  enum class How { Save, SaveAsOther, SaveAsSelf, Close };
  // Where no question is expected the queued answer is No, so a question asked by mistake would
  // also show up as a file that was not written.
  struct Case {
    const char* name;
    Change change;
    bool savedBefore;  // the editor saved the file once before the change
    How how;
    UiAnswer answer;   // to the question, when asked
    bool asked;
    bool written;
    bool otherExists = false;  // Save As's other file is there already
  } cases[] = {
      {"unchanged since opened", Change::None, false, How::Save, UiAnswer::No, false, true},
      {"the editor's own save, unchanged since", Change::None, true, How::Save, UiAnswer::No, false, true},
      {"rewritten, No keeps the file", Change::Rewritten, false, How::Save, UiAnswer::No, true, false},
      {"rewritten, Yes replaces it", Change::Rewritten, false, How::Save, UiAnswer::Yes, true, true},
      {"rewritten after the editor's own save", Change::Rewritten, true, How::Save, UiAnswer::No, true, false},
      {"one letter changed at the same size and time", Change::SameSizeAndTime, false, How::Save, UiAnswer::No, true,
       false},
      {"written again unchanged", Change::SameBytes, false, How::Save, UiAnswer::No, false, true},
      {"deleted since", Change::Deleted, false, How::Save, UiAnswer::No, false, true},
      {"Save As to another file", Change::Rewritten, false, How::SaveAsOther, UiAnswer::No, false, true},
      {"Save As over another existing file", Change::None, false, How::SaveAsOther, UiAnswer::No, false, true, true},
      {"Save As onto the changed file itself", Change::Rewritten, false, How::SaveAsSelf, UiAnswer::No, true, false},
      {"closing, saving, No keeps the file and the window", Change::Rewritten, false, How::Close, UiAnswer::No, true,
       false},
  };
  const std::string work = world->work.string() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(world->work);
    fs::create_directories(world->work);
    const std::string path = WriteSaveSong();
    MainWindowModel& w = Start(path);
    Modify();
    // Saving once first makes the editor's own write the state to compare with, instead of the
    // file as it was opened. The second Modify() leaves "ka" to save.
    if (c.savedBefore) {
      M().Trigger("mnSave");
      ASSERT_EQ(FileLyrics(path), "R ka");
      Modify();
    }

    std::string bytes = ReadBytes(path);
    // Taken before the change, so it can be put back afterwards or moved on by a known amount.
    const fs::file_time_type time = fs::last_write_time(path);
    switch (c.change) {
      case Change::None:
        break;
      case Change::Rewritten: {
        ProjectSettings settings;
        settings.ProjectName = "べつ";
        WriteProjectFile(path, settings, test::MakeSong({{"sa", 960, ""}}));
        break;
      }
      case Change::SameSizeAndTime: {
        const size_t at = bytes.find("Lyric=ka\r\n");
        ASSERT_NE(at, std::string::npos);
        // Lyric= is 6 characters long, so at + 6 is the k of ka. It becomes sa, and the file keeps
        // its length.
        bytes[at + 6] = 's';
        WriteBytes(path, bytes);
        fs::last_write_time(path, time);
        break;
      }
      case Change::SameBytes:
        WriteBytes(path, bytes);
        // Moves the time clearly forward while the bytes stay the same, so a check on time alone
        // would ask here and fail the case.
        fs::last_write_time(path, time + std::chrono::seconds(5));
        break;
      case Change::Deleted:
        fs::remove(path);
        break;
    }
    // The file as the other program left it, read after the change; a refused save must leave
    // exactly these bytes.
    const std::string onDisk = fs::exists(path) ? ReadBytes(path) : "";
    const std::string other = work + "other.nks";
    if (c.otherExists) {
      ProjectSettings settings;
      settings.ProjectName = "べつ";
      WriteProjectFile(other, settings, test::MakeSong({{"sa", 960, ""}}));
    }
    Ui().messages.clear();
    Ui().answers.clear();
    Ui().saveAnswers.clear();
    bool closed = false;
    switch (c.how) {
      case How::Save:
        Ui().answers = {c.answer};
        M().Trigger("mnSave");
        break;
      case How::SaveAsOther:
      case How::SaveAsSelf:
        Ui().answers = {c.answer};
        Ui().saveAnswers = {c.how == How::SaveAsOther ? other : path};
        M().Trigger("mnSaveAt");
        break;
      case How::Close:
        // Closing asks twice: Yes to saving the changes, then the case's answer to replacing the
        // file.
        Ui().answers = {UiAnswer::Yes, c.answer};
        closed = w.CloseMainWindow();
        break;
    }

    // Leaves out the question about unsaved changes. Every other message is kept, so an unexpected
    // error would also make the comparison below fail.
    std::vector<std::string> questions;
    for (const test::ShownMessage& m : Ui().messages) {
      if (m.text == kAskSave) continue;
      questions.push_back(m.text);
      EXPECT_EQ(m.title, "NESK");
      EXPECT_EQ(m.buttons, UiButtons::YesNo);
      EXPECT_EQ(m.icon, UiIcon::Warning);
    }
    const std::string question = path + " は、開いた後か最後に保存した後に、ほかで書き換えられています。上書きして保存しますか？";
    EXPECT_EQ(questions, c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
    // With an earlier save Modify() ran twice and "ka" remains; otherwise it ran once and "R ka"
    // remains.
    const std::string lyrics = c.savedBefore ? "ka" : "R ka";
    const std::string target = c.how == How::SaveAsOther ? other : path;
    if (c.written) {
      EXPECT_EQ(FileLyrics(target), lyrics);
      EXPECT_FALSE(w.Editor().ProjectModified());
      EXPECT_EQ(w.Project().ProjectPath, target);
    } else {
      // After No the other program's file stays as it was, and the project stays modified so the
      // user can still save it elsewhere.
      EXPECT_EQ(ReadBytes(path), onDisk);
      EXPECT_TRUE(w.Editor().ProjectModified());
      EXPECT_EQ(w.Project().ProjectPath, path);
      EXPECT_FALSE(closed);
    }
    // A file only read by the editor is never touched by a save elsewhere.
    if (c.how == How::SaveAsOther) {
      EXPECT_EQ(ReadBytes(path), onDisk);
    }
    if (c.how == How::Close && !closed) {
      // The window stayed open with unsaved changes; the mark is cleared so that it can go before
      // the next case.
      w.Editor().SetModified(false);
      continue;
    }
    // The file as the editor wrote it is known: the next save asks nothing.
    if (c.written) {
      // Needs a new change, since saving an unmodified project writes nothing and would prove
      // nothing.
      Modify();
      Ui().messages.clear();
      M().Trigger("mnSave");
      EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
      EXPECT_FALSE(w.Editor().ProjectModified());
    }
  }
}

// A round trip: the song and settings in memory after the save must equal those read back from the
// file, both after a plug-in's change and after that change was saved and then undone.
TEST_F(SaveTest, ASongChangedByAPlugInOrUndoneIsSavedAndReopenedEqual) {
  const fs::path dir = world->program / "plugins" / "answer";
  // Creates just the parent folder; the recursive copy makes the plug-in's own folder.
  fs::create_directories(dir.parent_path());
  fs::copy(fs::path(NESK_TEST_DATA) / "plugins/answer", dir, fs::copy_options::recursive);
  // Replaces the copied description and answer with this test's own, in the Japanese code page
  // instead of UTF-8. The answer changes note 2, counted from 0, from ka to さ and inserts an a
  // after it, giving "a R さ a".
  WriteBytes((dir / "plugin.txt").string(), Utf8ToCp932("name=Answer\r\nexecute=run.sh\r\n"));
  WriteBytes((dir / "answer.txt").string(),
                   Utf8ToCp932("[#0002]\r\nLyric=さ\r\nIntensity=80\r\nFlags=B3\r\n"
                               "[#INSERT]\r\nLyric=a\r\nLength=480\r\nPreUtterance=20\r\nVoiceOverlap=5\r\n"));
  struct Case {
    const char* name;
    bool undo;  // saved once with the plug-in's change, then undone and saved again
    std::string lyrics;
  } cases[] = {
      {"the plug-in's change", false, "a R さ a"},
      {"undone after a save", true, "a R ka"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteSaveSong();
    MainWindowModel& w = Start(path);
    // Selects ka alone, the note that [#0002] in the answer refers to.
    w.SetSelection(2, 2);
    RunPlugin("Answer");
    ASSERT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    ASSERT_TRUE(w.Editor().ProjectModified());
    // Saving in between makes the plug-in's result the saved state, so the undo moves away from it
    // and the second save has something to write.
    if (c.undo) {
      M().Trigger("mnSave");
      ASSERT_FALSE(w.Editor().ProjectModified());
      M().Trigger("mnUndo");
      // Undoing leaves the saved state: the project is changed again.
      ASSERT_TRUE(w.Editor().ProjectModified());
    }
    M().Trigger("mnSave");
    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    EXPECT_FALSE(w.Editor().ProjectModified());
    EXPECT_EQ(Lyrics(), c.lyrics);

    // The file keeps the folders short: the bank below the home folder, the
    // tools in the program folder, the cache and output beside the file.
    ProjectSettings stored;
    NoteSequence ignored;
    int32_t first = 0;
    // Reads the file directly instead of opening it in the window, so the folders are seen in the
    // short forms in which they are stored.
    ReadProjectFile(path, stored, first, ignored);
    EXPECT_EQ(stored.VoiceDir, "%HOME%/voice");
    EXPECT_EQ(stored.Tool1, "tapejoin");
    EXPECT_EQ(stored.Tool2, "resampler");
    EXPECT_EQ(stored.CacheDir, "song.cache");
    EXPECT_EQ(stored.OutFile, "song.wav");

    // Song and project are copied, because opening the file below replaces what w.Song() and
    // w.Project() return.
    const NoteSequence saved = w.Song();
    const ProjectState project = w.Project();
    // The project was just saved, so opening its own file again must not ask about changes.
    w.OpenByPath(path);
    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    const NoteSequence& reopened = w.Song();
    // Stops here when the counts differ, because the loop indexes both songs by the saved song's
    // count.
    ASSERT_EQ(reopened.NoteCount(), saved.NoteCount());
    for (int32_t i = 0; i < saved.NoteCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(reopened.Words[i], saved.Words[i]);
      EXPECT_EQ(reopened.Notes[i], saved.Notes[i]);
      EXPECT_EQ(reopened.Lengs[i], saved.Lengs[i]);
      // The option strings must match exactly, so the plug-in's intensity, flags and timing values
      // survive being written and read.
      EXPECT_EQ(reopened.Datas[i], saved.Datas[i]);
    }
    EXPECT_EQ(w.Project().ProjectName, project.ProjectName);
    EXPECT_EQ(w.Project().Tempo, project.Tempo);
    EXPECT_EQ(w.Project().Flags, project.Flags);
    for (auto [now, then] : {std::pair{w.Project().VoiceDir, project.VoiceDir}, {w.Project().OutFile, project.OutFile},
                             {w.Project().CacheDir, project.CacheDir}, {w.Project().Tool1, project.Tool1},
                             {w.Project().Tool2, project.Tool2}}) {
      // Compared through NativePath, since a folder expanded from its short form may come back
      // with other separators and still be the same folder.
      EXPECT_EQ(NativePath(now), NativePath(then));
    }
  }
}

}  // namespace
}  // namespace nesk
