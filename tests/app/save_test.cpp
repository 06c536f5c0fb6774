// Saving the main window's project: the short stored forms of its folders,
// the save and save-as commands by the project's kind of path, the question
// about a modified project before closing and before opening another, and
// songs changed by a plug-in or by undo that come back equal when reopened.
#include <sys/mman.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "Form1Save.h"
#include "forms/Form1.h"
#include "forms_test_util.h"
#include "media/MciEngine.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/ProjectFile.h"

namespace nesk {
namespace {

namespace fs = std::filesystem;
using test::Child;

// ---- Stored forms, without a window ---------------------------------------------

ProjectPlaces Places(const std::string& home = {}) {
  // The home folder is the only part that varies. Left empty, it takes the %HOME% form out of
  // play, so a row can reach the voice root and program folder forms.
  ProjectPlaces p;
  p.ProgramFolder = "C:\\nesk";
  p.VoiceRoot = "C:\\nesk\\voice\\";
  p.HomeFolder = home;
  // Each entry is a bank name, a tab and its folder; Solo has a further field after a second tab.
  // TwinA and TwinB share one folder, so that folder does not lead back to a single name.
  p.VoiceBanks = {"Solo\tD:\\banks\\solo\timg", "TwinA\tD:\\banks\\twin", "TwinB\tD:\\banks\\twin",
                  "Mevo\tC:\\nesk\\voice\\mevo"};
  return p;
}

// Shortens each folder and expands the result again. Where several forms fit, the rows fix the
// order: C:\nesk\voice\mevo lies below the voice root and the program folder and is also the
// registered bank Mevo, yet it becomes %VOICE%mevo. With C:\nesk as home, it becomes
// %HOME%\voice\mevo instead.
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
    // The project path shares no folder with any row, so a short form can come only from the home,
    // voice, program or bank entries.
    const StoredProjectPaths stored = ShortProjectPaths("E:\\songs\\a.nks", project, places);
    EXPECT_EQ(stored.VoiceDir, c.stored);
    // The program folder is stored empty, which opens as no bank.
    if (c.dir == "C:\\nesk") continue;
    // Compared through NativePath because the round trip may change separators: C:/nesk/voice/mevo
    // is stored as %VOICE%mevo and expands with the backslashes of the voice root.
    EXPECT_EQ(NativePath(ExpandStoredVoiceDir(stored.VoiceDir, places)), NativePath(c.dir));
  }
}

// Tools are shortened against the program folder, and the output against the project's folder. The
// cache name is the project path cut at its last dot, wherever that dot is: C:\my.dir\song gives
// C:\my.cache, which lies outside C:\my.dir and so is stored in full.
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
       "", "a.wav", "C:\\my.cache", "C:\\my.cache"},
      {"a project path without folder", "song.nks", "", "C:\\out\\a.wav",  //
       "", "C:\\out\\a.wav", "song.cache", "song.cache"},
      {"separators of this system", "/home/u/work/song.nks", "C:/nesk/tapejoin", "/home/u/work/a.wav",
       "tapejoin", "a.wav", "song.cache", "/home/u/work/song.cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState project;
    project.Tool1 = c.tool;
    // Both tools get the same folder and share one expected value, so they have to follow the same
    // rule.
    project.Tool2 = c.tool;
    project.OutFile = c.out;
    // No row expects this old cache folder, so a result that still held it would fail: the cache
    // has to come from the project path alone.
    project.CacheDir = "Z:\\old.cache";
    const StoredProjectPaths stored = ShortProjectPaths(c.path, project, Places());
    EXPECT_EQ(stored.Tool1, c.storedTool);
    EXPECT_EQ(stored.Tool2, c.storedTool);
    EXPECT_EQ(stored.OutFile, c.storedOut);
    EXPECT_EQ(stored.CacheDir, c.storedCache);
    EXPECT_EQ(stored.FullCacheDir, c.fullCache);
  }
}

// The extension picks the route regardless of case, as .WSQ and .NKS show, and a path without one
// goes to the render batch. The proposed name is the path up to its last dot, so C:\my.dir\song
// proposes C:\my; an empty path proposes the project name.
TEST(StoredForms, SaveRouteAndProposedName) {
  struct Case {
    std::string path;
    SaveRoute route;
    std::string proposed;
  } cases[] = {
      {"", SaveRoute::AskName, "うた"},
      {"C:\\old\\a.WSQ", SaveRoute::AskName, "C:\\old\\a"},
      {"C:\\songs\\a.NKS", SaveRoute::ProjectFile, "C:\\songs\\a"},
      {"C:\\songs\\a.bat", SaveRoute::RenderBatch, "C:\\songs\\a"},
      {"C:\\my.dir\\song", SaveRoute::RenderBatch, "C:\\my"},
      {"song", SaveRoute::RenderBatch, "song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SaveRouteOf(c.path), c.route);
    EXPECT_EQ(ProposedSaveName(c.path, "うた"), c.proposed);
  }
}

// ---- The window ----------------------------------------------------------------------

// Message boxes answered in turn (the last answer repeats).
class Boxes : public MessageBoxHandler {
 public:
  // Show reads the front without checking, so a test that assigns this must give at least one
  // answer.
  std::deque<BoxAnswer> answers{BoxAnswer::Ok};
  std::vector<test::ShownBox> shown;
  BoxAnswer Show(QWidget*, std::string_view text, std::string_view title, BoxButtons buttons, BoxIcon) override {
    shown.push_back({std::string(text), std::string(title), buttons});
    const BoxAnswer a = answers.front();
    // The last answer stays in the queue, so a box the test did not plan for still gets an answer
    // and shows up in the count of shown boxes.
    if (answers.size() > 1) answers.pop_front();
    return a;
  }
};

// Scripts the Save dialog on top of the base class's open dialog. When saves runs out, the dialog
// counts as cancelled instead of repeating the last answer as Boxes does.
class Dialogs : public test::ScriptedFileDialog {
 public:
  std::deque<std::optional<std::string>> saves;
  std::vector<SaveFileRequest> saveRequests;
  std::optional<std::string> GetSaveFileName(QWidget*, const SaveFileRequest& request) override {
    // Recorded before the answer is chosen, so a cancelled dialog also counts as asked.
    saveRequests.push_back(request);
    if (saves.empty()) return std::nullopt;
    auto a = saves.front();
    saves.pop_front();
    return a;
  }
};

constexpr const char* kAskSave = "プロジェクトは変更されています。変更を保存しますか？";

// Gives each test its own folders, environment, instance map and scripted dialogs. StartWindow,
// WriteSong and Modify then build the usual start: a song "a R ka" on disk and, after the edit, "R
// ka" in memory, so the lyrics alone tell whether a save reached the file.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because TEMP and HOME are set to folders inside this world.
    world = std::make_unique<test::RenderWorld>();
    // The process id keeps test processes that run at the same time from sharing one instance map.
    map_ = "/nesk-save-test-" + std::to_string(getpid());
    SetInstanceMapName(map_);
    fs::create_directories(world->root / "tmp");
    // Stays empty when the variable was not set, so TearDown can tell that from an empty value and
    // unset it again.
    if (const char* old = getenv("TEMP")) oldTemp_ = old;
    setenv("TEMP", (world->root / "tmp").c_str(), 1);
    // The test's own home folder: the world's root.
    if (const char* old = getenv("HOME")) oldHome_ = old;
    setenv("HOME", world->root.c_str(), 1);
    // The handlers are members of this fixture, so TearDown has to take them out before the
    // fixture is destroyed.
    SetMessageBoxHandler(&boxes);
    SetFileDialogHandler(&files);
  }
  void TearDown() override {
    // The window goes first, while the handlers, folders and instance map it was started with
    // still exist.
    window.reset();
    SetMessageBoxHandler(nullptr);
    SetFileDialogHandler(nullptr);
    if (oldTemp_) {
      setenv("TEMP", oldTemp_->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    if (oldHome_) {
      setenv("HOME", oldHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    CloseInstanceMap();
    // This removes only the name of the shared memory; an existing mapping lasts until it is
    // unmapped, which is why the map is closed first.
    shm_unlink(map_.c_str());
    world.reset();
    ResetEditorSettings();
  }

  // The window started as the program starts it, with the project opened.
  Form1& StartWindow(const std::string& path = {}) {
    // The reference returned below is good only until window is reset or StartWindow runs again,
    // since either one destroys the window behind it.
    Form1Devices devices;
    // The clock given to the null device always reads 0, so no playback time passes during a test.
    devices.sound = CreateNullSoundDevice([] { return int64_t(0); });
    window = std::make_unique<Form1>(std::move(devices));
    // A copy of the settings as the test left them, put back after InitMainWindow so that whatever
    // the start changes in them does not reach the test.
    const EditorSettingsData chosen = EditorSettings();
    InitMainWindow(*window);
    EditorSettings() = chosen;
    if (!path.empty()) window->OpenByPath(path);
    return *window;
  }

  // A project singing a, rest, ka with the world's bank.
  std::string WriteSong(const std::string& name = "song.nks") {
    // The bank has to be made before its folder is written into the settings. That folder is
    // written in full here, so a short form found in the file later must come from the window's
    // own save.
    world->MakeDefaultVoiceBank();
    ProjectSettings settings;
    settings.ProjectName = "うた";
    settings.VoiceDir = world->voice.string();
    settings.OutFile = "song.wav";
    // Tempo, flags and the pitch data of ka are compared again after reopening in the plug-in
    // test.
    settings.Tempo = 98;
    settings.Flags = "g-2";
    const std::string path = (world->work / name).string();
    WriteProjectFile(path, settings, test::MakeSong({{"a", 960, ""}, {"R", 480, ""}, {"ka", 960, "PBS=-40"}}));
    return path;
  }

  // Deletes the first note through the Edit command: one undoable change.
  void Modify() {
    // Needs a window with at least one note. On the usual song, "a R ka" becomes "R ka", and a
    // second call would leave "ka".
    window->SetSelection(0, 0);
    window->Editor().DeleteCommand();
    // A failed ASSERT in a helper returns only from the helper; the calling test goes on and marks
    // the failure.
    ASSERT_TRUE(window->Editor().ProjectModified());
  }

  // The lyrics of the song in memory, or of a project file.
  std::string Lyrics() const { return Join(window->Song()); }
  // Reads the file without going through the window, so it shows what is on disk even when the
  // song in memory differs.
  static std::string FileLyrics(const std::string& path) {
    ProjectSettings settings;
    NoteSequence song;
    int32_t first = 0;
    ReadProjectFile(path, settings, first, song);
    return Join(song);
  }
  static std::string Join(const NoteSequence& song) {
    std::string out;
    for (int32_t i = 0; i < song.NoteCount(); ++i) out += (i ? " " : "") + song.Words[i];
    return out;
  }
  // findChild gives null for an unknown name and callers trigger the result directly, so the name
  // must match an existing action.
  QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
  std::string Title() const { return window->windowTitle().toStdString(); }

  std::unique_ptr<test::RenderWorld> world;
  std::unique_ptr<Form1> window;
  Boxes boxes;
  Dialogs files;
  std::string map_;
  std::optional<std::string> oldTemp_;
  std::optional<std::string> oldHome_;
};

// Each row opens song.nks and then gives the project another path, so one song goes through every
// save route. Afterwards the dialog, the files on disk, the project's paths, the title and the
// recent files are compared with the row.
TEST_F(SaveTest, SaveWritesWhereTheProjectCameFrom) {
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
      {"render batch: rewritten", "take.bat", true, "", "take.bat", "take.bat", "take.cache"},
      {"no extension: a render batch beside it", "plain", true, "", "plain.bat", "plain.bat", "plain.cache"},
  };
  const std::string work = world->work.string() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what earlier rows wrote; otherwise a leftover named.nks or plain.bat could pass for
    // this row's result.
    fs::remove_all(world->work);
    fs::create_directories(world->work);
    Form1& w = StartWindow(WriteSong());
    const std::string original = test::ReadBytes(work + "song.nks");
    // Only the path in memory changes. Nothing is read from old.wsq or plain, so those files need
    // not exist.
    w.Project.ProjectPath = c.projectPath.empty() ? "" : work + c.projectPath;
    if (c.projectPath.empty()) w.Project.CacheDir.clear();
    // Known old content, so the check below can tell a rewritten batch from one left alone.
    if (c.projectPath == "take.bat") test::WriteBytes(work + "take.bat", "old");
    if (c.modify) Modify();
    // Queued for every row, including those that must not ask; the recorded requests show whether
    // the dialog really came up.
    files.saves = {work + "named.nks"};
    files.saveRequests.clear();
    boxes.shown.clear();
    Action("mnSave")->trigger();

    // The streamed text is evaluated only when the check fails, and then shown has at least one
    // entry to index.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    if (c.asked.empty()) {
      EXPECT_TRUE(files.saveRequests.empty());
    } else {
      ASSERT_EQ(files.saveRequests.size(), 1u);
      const SaveFileRequest& r = files.saveRequests[0];
      EXPECT_EQ(r.title, "名前を付けて保存");
      EXPECT_EQ(r.filter, "NESKスクリプト形式(*.nks)|*.nks|すべてのファイル(*.*)|*.*");
      EXPECT_EQ(r.filterIndex, 1);
      // A project never saved is offered its bare project name; one with a path is offered that
      // path without its extension, so old.wsq gives the work folder plus "old".
      EXPECT_EQ(r.proposedName, c.projectPath.empty() ? c.asked : work + c.asked);
      EXPECT_TRUE(r.promptOverwrite);
      EXPECT_TRUE(r.pathMustExist);
    }
    if (c.written.empty()) {
      EXPECT_EQ(test::ReadBytes(work + "song.nks"), original);
      EXPECT_EQ(w.Project.ProjectPath, c.afterPath.empty() ? "" : work + c.afterPath);
      continue;
    }
    EXPECT_EQ(w.Project.ProjectPath, work + c.afterPath);
    EXPECT_EQ(NativePath(w.Project.CacheDir), NativePath(work + c.afterCache));
    EXPECT_FALSE(w.Editor().ProjectModified());
    // "(*)" is the title's mark for a modified project; the file name stands in parentheses of its
    // own.
    EXPECT_EQ(Title().find("(*)"), std::string::npos) << Title();
    EXPECT_NE(Title().find("(" + c.afterPath + ")"), std::string::npos) << Title();
    if (c.written.ends_with(".bat")) {
      // The whole song as a render batch, naming its notes' samples.
      const std::string batch = test::ReadBytes(work + c.written);
      EXPECT_NE(batch, "old");
      EXPECT_NE(batch.find("ka.wav"), std::string::npos);
      EXPECT_EQ(test::ReadBytes(work + "song.nks"), original);
    } else {
      EXPECT_EQ(FileLyrics(work + c.written), "R ka");
    }
    // Save As alone makes the file a recent one.
    EXPECT_EQ(!EditorSettings().History.empty() && EditorSettings().History[0] == work + c.written,
              !c.asked.empty());
    // Two rows save to the same named.nks. Without clearing, the entry from the first would
    // satisfy the check for the second.
    EditorSettings().History.clear();
  }
}

// Runs two attempts that must leave everything as it was, then a successful Save As to a name
// without extension, and finally a plain save of that project. The steps build on one another in a
// single window.
TEST_F(SaveTest, SaveAsTakesTheNameAsTypedAndChangesNothingWhenCancelledOrFailing) {
  const std::string path = WriteSong();
  Form1& w = StartWindow(path);
  Modify();
  const std::string original = test::ReadBytes(path);
  // A copy, not a reference, so that a change made by a failed attempt would show against it.
  const ProjectState before = w.Project;
  const std::string title = Title();

  // Cancelled, then a folder that does not exist: nothing changes.
  files.saves = {std::nullopt, (world->root / "missing" / "x.nks").string()};
  // The first pass takes the cancelled answer and the second the path in the missing folder; both
  // must return false and keep the modified mark.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    boxes.shown.clear();
    EXPECT_FALSE(w.SaveProjectAs());
    EXPECT_EQ(w.Project.ProjectPath, before.ProjectPath);
    EXPECT_EQ(w.Project.CacheDir, before.CacheDir);
    EXPECT_TRUE(w.Editor().ProjectModified());
    EXPECT_EQ(Title(), title);
    EXPECT_TRUE(EditorSettings().History.empty() || EditorSettings().History[0] != w.Project.ProjectPath);
    // Cancelling is the user's choice and stays silent, while a failed write must show exactly one
    // error box.
    if (attempt == 0) {
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].title, "予期せぬエラー");
      EXPECT_FALSE(boxes.shown[0].text.empty());
    }
  }
  EXPECT_EQ(test::ReadBytes(path), original);

  // A name typed without extension holds a project file; the next save of
  // that project writes a render batch beside it, which becomes its path.
  const std::string plain = (world->work / "plain").string();
  files.saves = {plain};
  Action("mnSaveAt")->trigger();
  EXPECT_EQ(FileLyrics(plain), "R ka");
  EXPECT_EQ(w.Project.ProjectPath, plain);
  EXPECT_EQ(EditorSettings().History.front(), plain);
  EXPECT_EQ(Title(), "うた (plain) - NESK");
  // Save As asks even without changes.
  files.saves = {std::nullopt};
  files.saveRequests.clear();
  Action("mnSaveAt")->trigger();
  EXPECT_EQ(files.saveRequests.size(), 1u);

  // This time the rest is deleted and the song in memory becomes "ka". The file plain still
  // reading "R ka" therefore proves that the save went to plain.bat and not into it.
  Modify();
  Action("mnSave")->trigger();
  EXPECT_EQ(w.Project.ProjectPath, plain + ".bat");
  EXPECT_TRUE(FileExists(plain + ".bat"));
  EXPECT_EQ(FileLyrics(plain), "R ka");  // the project file stays as it was
  EXPECT_FALSE(w.Editor().ProjectModified());
}

// A save that is cancelled or fails after Yes has to stop the close just as Cancel does; otherwise
// the changes would be lost. The rows check this through the window's temp folder and setting.ini,
// which tell a finished close from a refused one.
TEST_F(SaveTest, ClosingAModifiedProjectAsksFirst) {
  struct Case {
    const char* name;
    BoxAnswer answer;
    std::string projectPath;  // "" the opened song.nks; "-" never saved; else a path
    bool closes;
    bool saved;
    bool errorShown;
  } cases[] = {
      {"Yes saves, then closes", BoxAnswer::Yes, "", true, true, false},
      {"No closes without saving", BoxAnswer::No, "", true, false, false},
      {"Cancel keeps the window", BoxAnswer::Cancel, "", false, false, false},
      {"Yes on a never-saved project whose dialog is cancelled", BoxAnswer::Yes, "-", false, false, false},
      {"Yes and the file cannot be written", BoxAnswer::Yes, "missing/x.nks", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteSong();
    Form1& w = StartWindow(path);
    const std::string original = test::ReadBytes(path);
    // Without a path, Yes leads to the Save dialog, and with saves emptied below that dialog
    // counts as cancelled.
    if (c.projectPath == "-") w.Project.ProjectPath.clear();
    // The folder "missing" is never created, so writing the project there fails.
    if (!c.projectPath.empty() && c.projectPath != "-") w.Project.ProjectPath = (world->work / c.projectPath).string();
    Modify();
    const ProjectState before = w.Project;
    // Read while the window is open, because closing removes this folder and the check needs to
    // know which one it was.
    const std::string temp = TempDir();
    const std::string settingsFile = ProgramFolder() + "/setting.ini";
    // Removed first, so finding it afterwards proves that this close wrote it.
    fs::remove(settingsFile);
    files.saves.clear();
    // The first answer is for the question; Ok is for the error box that follows when the save
    // fails.
    boxes.answers = {c.answer, BoxAnswer::Ok};
    boxes.shown.clear();

    // close() returns whether the window accepted the close. The object itself lives on in window,
    // so w can still be used below.
    EXPECT_EQ(w.close(), c.closes);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0].text, kAskSave);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(boxes.shown.size() > 1 && boxes.shown[1].title == "予期せぬエラー", c.errorShown);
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
      EXPECT_EQ(w.Project.ProjectPath, before.ProjectPath);
      EXPECT_EQ(test::ReadBytes(path), original);
      w.Editor().SetModified(false);  // lets the window go without asking
    }
    window.reset();
    // Repeats TearDown's steps for each row, in the same order, so the next window starts with a
    // fresh instance map.
    CloseInstanceMap();
    shm_unlink(map_.c_str());
  }

  // An unchanged project closes without a question.
  StartWindow(WriteSong());
  boxes.shown.clear();
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(boxes.shown.empty());
}

// Both ways of opening must ask exactly once and treat the answers alike: Yes saves the old file
// and opens the other, No only opens, and Cancel leaves the changed song in place.
TEST_F(SaveTest, OpeningAnotherProjectAsksToSaveFirst) {
  struct Case {
    const char* name;
    bool byMenu;  // the File menu's open command, else opening by path
    BoxAnswer answer;
    bool opened;
    bool saved;
  } cases[] = {
      {"menu, Yes", true, BoxAnswer::Yes, true, true},
      {"menu, No", true, BoxAnswer::No, true, false},
      {"menu, Cancel", true, BoxAnswer::Cancel, false, false},
      {"by path, Yes", false, BoxAnswer::Yes, true, true},
      {"by path, No", false, BoxAnswer::No, true, false},
      {"by path, Cancel", false, BoxAnswer::Cancel, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteSong();
    const std::string other = (world->work / "other.nks").string();
    ProjectSettings settings;
    settings.ProjectName = "べつ";
    // A single note "sa" that the first song lacks, so the lyrics in memory show which project is
    // open.
    WriteProjectFile(other, settings, test::MakeSong({{"sa", 960, ""}}));
    Form1& w = StartWindow(path);
    Modify();
    boxes.answers = {c.answer};
    boxes.shown.clear();
    // These answers feed the open dialog; the Save dialog has its own queue in saves.
    files.answers = {other};
    files.requests.clear();
    if (c.byMenu) {
      Action("mnOpen")->trigger();
      // Cancel ends the command before the open dialog.
      EXPECT_EQ(files.requests.size(), c.answer == BoxAnswer::Cancel ? 0u : 1u);
    } else {
      // The path is passed with quotation marks around it; the file opens only if they are taken
      // off first.
      w.OpenByPath("\"" + other + "\"");
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kAskSave);
    EXPECT_EQ(boxes.shown[0].title, "NESK");
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(Lyrics(), c.opened ? "sa" : "R ka");
    // A newly opened project starts unmodified, while after Cancel the deleted note still counts
    // as a change.
    EXPECT_EQ(w.Editor().ProjectModified(), !c.opened);
    EXPECT_EQ(FileLyrics(path), c.saved ? "R ka" : "a R ka");
    w.Editor().SetModified(false);
    window.reset();
    CloseInstanceMap();
    shm_unlink(map_.c_str());
  }
}

// Lets a plug-in change one note and insert another, saves, and compares the reopened song note by
// note. The second row saves the change, undoes it and saves again, so the file must follow the
// song back to "a R ka".
TEST_F(SaveTest, ASongChangedByAPlugInOrUndoneIsSavedAndReopenedEqual) {
  const fs::path dir = world->program / "plugins" / "answer";
  // Only the parent is created here; the recursive copy makes the last folder itself but not the
  // ones above it.
  fs::create_directories(dir.parent_path());
  fs::copy(fs::path(NESK_TEST_DATA) / "plugins/answer", dir, fs::copy_options::recursive);
  test::WriteBytes((dir / "plugin.txt").string(), Utf8ToCp932("name=Answer\r\nexecute=run.sh\r\n"));
  // Sections count notes from zero, so [#0002] turns ka into さ, and [#INSERT] adds a new note
  // after it: "a R ka" becomes "a R さ a".
  test::WriteBytes((dir / "answer.txt").string(),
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
    const std::string path = WriteSong();
    Form1& w = StartWindow(path);
    // Selects ka, the note with the number that the answer's first section carries.
    w.SetSelection(2, 2);
    QAction* run = nullptr;
    // The plug-in is found by its visible menu text, which is the name given in plugin.txt.
    for (QAction* a : Child<QMenu>(&w, "mnPluginParent")->actions()) {
      if (a->isVisible() && a->text() == "Answer") run = a;
    }
    ASSERT_NE(run, nullptr);
    run->trigger();
    ASSERT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    ASSERT_TRUE(w.Editor().ProjectModified());
    if (c.undo) {
      Action("mnSave")->trigger();
      ASSERT_FALSE(w.Editor().ProjectModified());
      Action("mnUndo")->trigger();
      // Undoing leaves the saved state: the project is changed again.
      ASSERT_TRUE(w.Editor().ProjectModified());
    }
    Action("mnSave")->trigger();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    EXPECT_FALSE(w.Editor().ProjectModified());
    EXPECT_EQ(Lyrics(), c.lyrics);

    // The file keeps the folders short: the bank below the home folder, the
    // tools in the program folder, the cache and output beside the file.
    ProjectSettings stored;
    NoteSequence ignored;
    int32_t first = 0;
    // Reads the paths just as they stand in the file, not expanded, which is what the next checks
    // need.
    ReadProjectFile(path, stored, first, ignored);
    EXPECT_EQ(stored.VoiceDir, "%HOME%/voice");
    EXPECT_EQ(stored.Tool1, "tapejoin");
    EXPECT_EQ(stored.Tool2, "resampler");
    EXPECT_EQ(stored.CacheDir, "song.cache");
    EXPECT_EQ(stored.OutFile, "song.wav");

    // Copies, because reopening replaces the contents that Song() and Project refer to.
    const NoteSequence saved = w.Song();
    const ProjectState project = w.Project;
    w.OpenByPath(path);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
    const NoteSequence& reopened = w.Song();
    // Must stop here on a mismatch, since the loop indexes both songs by the saved count.
    ASSERT_EQ(reopened.NoteCount(), saved.NoteCount());
    for (int32_t i = 0; i < saved.NoteCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(reopened.Words[i], saved.Words[i]);
      EXPECT_EQ(reopened.Notes[i], saved.Notes[i]);
      EXPECT_EQ(reopened.Lengs[i], saved.Lengs[i]);
      EXPECT_EQ(reopened.Datas[i], saved.Datas[i]);
    }
    EXPECT_EQ(w.Project.ProjectName, project.ProjectName);
    EXPECT_EQ(w.Project.Tempo, project.Tempo);
    EXPECT_EQ(w.Project.Flags, project.Flags);
    // Folders are compared in native form, since storing and expanding them may change only their
    // separators.
    for (auto [now, then] : {std::pair{w.Project.VoiceDir, project.VoiceDir}, {w.Project.OutFile, project.OutFile},
                             {w.Project.CacheDir, project.CacheDir}, {w.Project.Tool1, project.Tool1},
                             {w.Project.Tool2, project.Tool2}}) {
      EXPECT_EQ(NativePath(now), NativePath(then));
    }
    window.reset();
    CloseInstanceMap();
    shm_unlink(map_.c_str());
  }
}

}  // namespace
}  // namespace nesk
