// The main window wired to the core: the voice bank a new project takes, the
// stored voice folders, opening a project, the generate command through the
// menu, the audition with its play highlight, plug-ins from the menu,
// archives opened by path and the MIDI toggles with step input.
#include <sys/mman.h>
#include <unistd.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "forms/Form1.h"
#include "forms_test_util.h"
#include "media/MciEngine.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "render/Audition.h"
#include "render/MidiDevices.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/MciSound.h"
#include "songdata/BankScan.h"
#include "songdata/OtoEntries.h"
#include "songdata/ProjectFile.h"

#ifdef NESK_APP_ARCHIVES
#include "test_zip.h"
#endif

namespace nesk {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::WhenModal;

// Open and Save dialogs answered from scripts.
class Dialogs : public test::ScriptedFileDialog {
 public:
  // Answers are taken from the front, one per Save dialog. A queued nullopt and an exhausted queue
  // give the same result, a cancelled dialog, so a test that forgets to script an answer behaves
  // as if the user declined.
  std::deque<std::optional<std::string>> saves;
  std::vector<SaveFileRequest> saveRequests;
  std::optional<std::string> GetSaveFileName(QWidget*, const SaveFileRequest& request) override {
    // Recorded before the answer is chosen, so even a cancelled dialog leaves its request to
    // check.
    saveRequests.push_back(request);
    if (saves.empty()) return std::nullopt;
    auto a = saves.front();
    saves.pop_front();
    return a;
  }
};

// One MIDI input and one output; input is delivered from a thread of its own,
// as a device delivers it.
class Ports : public MidiPorts {
 public:
  std::vector<std::string> InputNames() override { return {"Keys"}; }
  std::vector<std::string> OutputNames() override { return {"Synth"}; }
  int OpenInput(int, std::function<void()> notify) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callback is stored under the lock because Deliver copies it from another thread.
    notify_ = std::move(notify);
    in_open_ = true;
    return 0;
  }
  // Hands out one event per call, oldest first, and returns false once the queue is empty, so a
  // reader can loop until false to drain it.
  bool TakeInput(MidiInputEvent& event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    event = queue_.front();
    queue_.pop_front();
    return true;
  }
  bool InputOpen() const override { return in_open_; }
  void CloseInput() override {
    std::lock_guard<std::mutex> lock(mutex_);
    in_open_ = false;
    // Events not yet taken are dropped with the callback, so nothing from this connection turns up
    // after the next OpenInput.
    queue_.clear();
    notify_ = nullptr;
  }
  int OpenOutput(int) override { return 0; }
  bool OutputOpen() const override { return false; }
  int SendShort(uint32_t) override { return 0; }
  int SendLong(std::span<const uint8_t>) override { return 0; }
  void CloseOutput() override {}

  // Plays the device: queues one message and signals it from a fresh thread. The join means the
  // callback has returned when Deliver returns, but work the window has only posted to its own
  // event loop is still waiting then.
  void Deliver(uint32_t message) {
    std::thread device([this, message] {
      std::function<void()> notify;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        MidiInputEvent e;
        e.data = message;
        queue_.push_back(e);
        // The callback is copied under the lock and called after the lock is released. TakeInput
        // locks the same non-recursive mutex, so a callback that reads the event at once would
        // deadlock if the lock were still held.
        notify = notify_;
      }
      if (notify) notify();
    });
    device.join();
  }

 private:
  std::mutex mutex_;
  std::deque<MidiInputEvent> queue_;
  std::function<void()> notify_;
  bool in_open_ = false;
};

// Gives each test its own folder tree, instance map, TEMP, message box recorder and file dialog
// script. All of these hang on process-wide state, so whatever SetUp installs TearDown has to take
// back.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<test::RenderWorld>();
    // The process id keeps the shared memory name apart from that of another test process running
    // at the same time.
    map_ = "/nesk-app-test-" + std::to_string(getpid());
    SetInstanceMapName(map_);
    fs::create_directories(world->root / "tmp");
    // An unset TEMP leaves oldTemp_ empty, which lets TearDown tell it from a TEMP set to an empty
    // string and unset it again.
    if (const char* old = getenv("TEMP")) oldTemp_ = old;
    setenv("TEMP", (world->root / "tmp").c_str(), 1);
    SetMessageBoxHandler(&boxes);
    SetFileDialogHandler(&files);
  }
  void TearDown() override {
    // The window goes first, while the handlers, TEMP, the instance map and the world's folders
    // that it may use during destruction are still in place. The ports pointer dangles from here
    // on.
    window.reset();
    SetMessageBoxHandler(nullptr);
    SetFileDialogHandler(nullptr);
    if (oldTemp_) {
      setenv("TEMP", oldTemp_->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    CloseInstanceMap();
    // Closing the map does not remove its name from the system; without the unlink the shared
    // memory object would outlive the process.
    shm_unlink(map_.c_str());
    world.reset();
    // The settings are global, so a DefaultVoice or NonBatchMode chosen by one test would
    // otherwise carry over into the next.
    ResetEditorSettings();
  }

  // The window with the silent sound device on the test's clock.
  Form1& MakeWindow() {
    Form1Devices devices;
    // The device asks for the time through this lambda, so playback advances only when a test
    // changes now_us, however long the test really takes.
    devices.sound = CreateNullSoundDevice([this] { return now_us; });
    auto ports = std::make_unique<Ports>();
    // The raw pointer is kept before ownership moves to the window, so that a test can still call
    // Deliver.
    this->ports = ports.get();
    devices.midi = std::move(ports);
    // On a second call the new window is built before the assignment destroys the old one, so for
    // a moment both exist.
    window = std::make_unique<Form1>(std::move(devices));
    return *window;
  }
  // Starts the window as the program does, with the settings the test chose
  // (InitMainWindow reads setting.ini, which the test folder does not have).
  Form1& StartWindow(const std::string& path = {}) {
    Form1& w = MakeWindow();
    // A copy, not a reference: InitMainWindow replaces the global settings, and the test's choices
    // are put back from here afterwards. The project is opened only after that, so it sees the
    // chosen settings.
    const EditorSettingsData chosen = EditorSettings();
    InitMainWindow(w);
    EditorSettings() = chosen;
    if (!path.empty()) w.OpenByPath(path);
    return w;
  }

  // A project in the work folder singing a, rest, ka with the world's bank.
  std::string WriteSong(const ProjectSettings& extra = {}) {
    // Only fields left empty in extra are filled in, so a test can override the name, voice folder
    // or output file and leave the rest to the defaults.
    world->MakeDefaultVoiceBank();
    ProjectSettings settings = extra;
    if (settings.ProjectName.empty()) settings.ProjectName = "うた";
    if (settings.VoiceDir.empty()) settings.VoiceDir = world->voice.string();
    if (settings.OutFile.empty()) settings.OutFile = "song.wav";
    const std::string path = (world->work / "song.nks").string();
    WriteProjectFile(path, settings, test::MakeSong({{"a", 960, ""}, {"R", 480, ""}, {"ka", 960, ""}}));
    return path;
  }
  // Writes just a profile and a one-line oto.ini, with no wave file. The alias equals the folder
  // name, so looking up the lyric "c3" can succeed only if the bank in folder c3 was loaded.
  void MakeBank(const std::string& folder, const std::string& name) {
    const fs::path dir = world->program / "voice" / folder;
    fs::create_directories(dir);
    test::WriteBytes((dir / "character.txt").string(), Utf8ToCp932("name=" + name + "\r\n"));
    test::WriteBytes((dir / "oto.ini").string(), Utf8ToCp932(folder + ".wav=" + folder + ",0,40,0,30,10\r\n"));
  }
  // Selects whole rows, first to last inclusive, through the table widget itself, so the song's
  // SelStart and SelEnd change by the same path as when a user selects.
  void Select(int32_t first, int32_t last) {
    auto* table = Child<QTableWidget>(window.get(), "lstNotes");
    table->clearSelection();
    table->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, table->columnCount() - 1), true);
  }
  // Returns the texts in the order shown. Comparing the whole list also catches a box that was not
  // expected.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.shown) texts.push_back(b.text);
    return texts;
  }
  QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
  std::string Lyrics() {
    std::string out;
    for (const std::string& w : window->Song().Words) out += (out.empty() ? "" : " ") + w;
    return out;
  }

  std::unique_ptr<test::RenderWorld> world;
  std::unique_ptr<Form1> window;
  // Owned by the window; valid only while the window made by the last MakeWindow lives.
  Ports* ports = nullptr;
  // The playback clock in microseconds: 100 ms is 100'000.
  int64_t now_us = 0;
  test::BoxRecorder boxes;
  Dialogs files;
  std::string map_;
  std::optional<std::string> oldTemp_;
};

// ---- Start-up and projects -----------------------------------------------------

TEST_F(AppTest, ANewProjectSingsWithTheDefaultBankAndLoadsIt) {
  // DefaultVoice is matched against the profile name, not the folder: "Cello" leads to c3 even
  // though a bank called デフォルト exists. With no match the choice falls to that bank, and failing
  // that to the first one, as "Tenor" ends at a1.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> banks;  // folder, profile name
    std::string defaultVoice;
    std::string folder;  // "" for none
  } cases[] = {
      {"named by DefaultVoice", {{"a1", "Alto"}, {"b2", "デフォルト"}, {"c3", "Cello"}}, "Cello", "c3"},
      {"the bank called デフォルト", {{"a1", "Alto"}, {"b2", "デフォルト"}}, "", "b2"},
      {"else the first bank", {{"a1", "Alto"}, {"b2", "Bass"}}, "", "a1"},
      {"a DefaultVoice that names no bank", {{"a1", "Alto"}, {"b2", "Bass"}}, "Tenor", "a1"},
      {"no bank at all", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The banks of the case before would otherwise still be found by the scan and could change
    // which one is first.
    fs::remove_all(world->program / "voice");
    for (const auto& [folder, name] : c.banks) MakeBank(folder, name);
    EditorSettings().DefaultVoice = c.defaultVoice;
    Form1& w = MakeWindow();
    // The scan has to come before NewProject, which picks from the banks it found.
    w.ScanVoiceBanks();
    w.NewProject();
    if (c.folder.empty()) {
      EXPECT_EQ(w.Project.VoiceDir, "");
      // With no bank there are no entries to look up, so the checks below do not apply.
      continue;
    }
    EXPECT_EQ(NativePath(w.Project.VoiceDir), NativePath(VoiceRootFolder() + c.folder));
    // The bank's entries and prefix map are loaded: its sample answers.
    float pre = 0, ovl = 0;
    EXPECT_EQ(GetNoteOtoEntry(36, c.folder, pre, ovl)[0], c.folder + ".wav");
    EXPECT_EQ(pre, 30.0f);
    EXPECT_EQ(w.Project.Tempo, 120.0f);
    EXPECT_EQ(w.Project.Tool2, EditorSettings().Tool2Path);
  }
  // Checked once for all the cases: neither an unknown DefaultVoice nor a missing bank brings up a
  // message.
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(AppTest, StoredVoiceFoldersBecomeFolders) {
  MakeBank("b2", "Bass");
  ScanVoiceBanks();
  // Copied into a string at once, because the pointer getenv returns may be invalid after setenv
  // changes the same variable.
  const std::optional<std::string> oldHome = getenv("HOME") ? std::optional<std::string>(getenv("HOME")) : std::nullopt;
  setenv("HOME", "/home/me", 1);
  const std::string program = ProgramFolder();
  // A leading * names a bank by its profile name and gives its folder, or the bare name when there
  // is no such bank. Relative paths are taken from the program folder, while rooted, network and
  // drive paths stay as they are.
  struct Case {
    std::string stored, expected;
  } cases[] = {
      {"*Bass", VoiceRootFolder() + "b2"},
      {"*Nobody", "Nobody"},
      {"%HOME%\\banks\\x", "/home/me\\banks\\x"},
      {"%home%\\x", "%home%\\x"},  // passes the test, but only capitals are replaced
      {"%VOICE%\\b2", VoiceRootFolder() + "b2"},
      {"voice\\mevo", program + "\\voice\\mevo"},
      {"/srv/banks/x", "/srv/banks/x"},
      {"\\\\server\\banks", "\\\\server\\banks"},
      {"D:\\banks", "D:\\banks"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Both sides go through NativePath, so the cases can be written with backslashes and still
    // match on this platform.
    EXPECT_EQ(NativePath(Form1::ExpandVoiceDir(c.stored)), NativePath(c.expected));
  }
  if (oldHome) {
    setenv("HOME", oldHome->c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST_F(AppTest, OpeningAProjectResolvesItsPathsAndLoadsItsBank) {
  ProjectSettings settings;
  // The two kinds of relative path have different bases: the output file and cache are resolved
  // against the project's folder, the tools against the program folder. An absolute tool path is
  // kept unchanged.
  settings.OutFile = "out\\song.wav";
  settings.CacheDir = "song.cache";
  settings.Tool1 = "tools\\tapejoin";
  settings.Tool2 = "/opt/resampler";
  settings.Tempo = 98;
  const std::string path = WriteSong(settings);
  // The path is passed in quotes, so this also checks that OpenByPath strips them.
  Form1& w = StartWindow("\"" + path + "\"");

  // The message after << is evaluated only when the check fails, so shown[0] is not read from an
  // empty list.
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  const std::string folder = world->work.string();
  EXPECT_EQ(NativePath(w.Project.OutFile), NativePath(folder + "\\out\\song.wav"));
  EXPECT_EQ(NativePath(w.Project.CacheDir), NativePath(folder + "\\song.cache"));
  EXPECT_EQ(NativePath(w.Project.Tool1), NativePath(ProgramFolder() + "\\tools\\tapejoin"));
  EXPECT_EQ(w.Project.Tool2, "/opt/resampler");
  EXPECT_EQ(w.Project.Tempo, 98.0f);
  EXPECT_EQ(w.windowTitle().toStdString(), "うた (song.nks) - NESK");
  EXPECT_EQ(Child<QTableWidget>(&w, "lstNotes")->rowCount(), 3);
  float pre = 0, ovl = 0;
  EXPECT_EQ(GetNoteOtoEntry(36, "ka", pre, ovl)[0], "ka.wav");
  // Nothing is selected and nothing can be undone.
  EXPECT_EQ(w.Song().SelStart, 3);
  EXPECT_FALSE(Action("mnUndo")->isEnabled());

  // A project dropped on the window is opened the same way.
  ProjectSettings other;
  other.ProjectName = "べつ";
  const std::string dropped = (world->work / "other.nks").string();
  WriteProjectFile(dropped, other, test::MakeSong({{"sa", 960, ""}}));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers at once and returns after the handler, so the results can be checked on the
  // next line without running the event loop.
  QCoreApplication::sendEvent(&w, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &drop);
  EXPECT_EQ(w.windowTitle().toStdString(), "べつ (other.nks) - NESK");
  EXPECT_EQ(Child<QTableWidget>(&w, "lstNotes")->rowCount(), 1);
  EXPECT_EQ(w.Project.Tool2, EditorSettings().Tool2Path);  // its empty tool line keeps the configured tool
}

// ---- Generating ---------------------------------------------------------------------

TEST_F(AppTest, GenerateAsksForTheOutputAndRendersByTheChosenRoute) {
  struct Case {
    const char* name;
    bool nonBatch, useDll;
  } cases[] = {
      {"tool programs", true, false},
      {"libraries", false, true},
      {"render batch", false, false},
  };
  // Done once before the loop, since copy_file without an overwrite option fails when the target
  // already exists.
  fs::copy_file(fs::path(NESK_BIN_DIR) / "nesk-cmd", world->program / "nesk-cmd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The song file is written anew for each case. Generating changes the project's OutFile to
    // made.wav, and the dialog must propose song.wav again.
    Form1& w = StartWindow(WriteSong());
    // While a batch runs its stop window is up and the render commands are
    // off; a timer looks while the wait lets events through.
    bool runningSeen = false, commandsOff = false;
    // Local to the loop body, so the timer is gone before the flags it captures by reference.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        runningSeen |= top->objectName() == "frmShowRunning" && top->isVisible();
      // All three actions must be off at the same moment; one disabled on its own does not count.
      if (!Action("mnGenerate")->isEnabled() && !Action("mnPlayTemp")->isEnabled() && !Action("btnPlay")->isEnabled())
        commandsOff = true;
    });
    look.start(5);
    // The route is read from the two flags: NonBatchMode runs the tool programs, UseDLL the
    // libraries, and with both false the render goes through a batch.
    EditorSettings().NonBatchMode = c.nonBatch;
    EditorSettings().UseDLL = c.useDll;
    const std::string made = (world->work / "made.wav").string();
    files.saves = {made};
    files.saveRequests.clear();
    boxes.shown.clear();
    // The trigger returns only when the render has finished, so the file and the message can be
    // checked straight after it.
    Action("mnGenerate")->trigger();

    ASSERT_EQ(files.saveRequests.size(), 1u);
    const SaveFileRequest& asked = files.saveRequests[0];
    EXPECT_EQ(asked.title, "出力ファイル名");
    EXPECT_EQ(asked.filter, "wavファイル|*.wav|すべてのファイル|*.*");
    EXPECT_EQ(NativePath(asked.proposedName), NativePath(world->work.string() + "\\song.wav"));
    EXPECT_TRUE(asked.promptOverwrite);
    EXPECT_TRUE(asked.pathMustExist);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{made + "を作成しました。"});
    std::vector<int16_t> samples;
    EXPECT_TRUE(test::ReadMonoWave(made, samples));
    EXPECT_FALSE(samples.empty());
    EXPECT_EQ(w.Project.OutFile, made);
    // The panel is gone and the window usable again; every note had its sample.
    EXPECT_TRUE(w.isEnabled());
    // The panel passes whether it was destroyed or merely hidden.
    EXPECT_FALSE(w.findChild<QWidget*>("frmProgress") && w.findChild<QWidget*>("frmProgress")->isVisible());
    const bool batch = !c.nonBatch && !c.useDll;
    EXPECT_EQ(runningSeen, batch);
    EXPECT_EQ(commandsOff, batch);
    EXPECT_TRUE(Action("mnGenerate")->isEnabled());
    // Without this the next case could find the old file and pass without having rendered
    // anything.
    fs::remove(made);
  }
}

TEST_F(AppTest, GenerateMakesNothingWhenTheUserDeclines) {
  struct Case {
    const char* name;
    bool ownTool;  // the project names its own resampler
  } cases[] = {
      {"the Save dialog cancelled", false},
      {"the project's own tool refused", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSettings settings;
    if (c.ownTool) {
      fs::copy_file(world->program / "resampler", world->work / "own-resampler", fs::copy_options::overwrite_existing);
      // The tool is a copy of the world's own resampler at another path, so it is the project
      // naming it that brings up the confirmation.
      settings.Tool2 = (world->work / "own-resampler").string();
    }
    Form1& w = StartWindow(WriteSong(settings));
    EditorSettings().NonBatchMode = true;
    // The refused tool case needs a real file name here, or the command would end at the Save
    // dialog and never reach the confirmation.
    files.saves = {c.ownTool ? std::optional<std::string>((world->work / "made.wav").string()) : std::nullopt};
    std::string confirmed;
    if (c.ownTool) {
      // Has to be set up before the trigger, which does not return while the dialog is open.
      WhenModal([&](QWidget* d) {
        confirmed = d->objectName().toStdString();
        Child<QPushButton>(d, "CancelButton")->click();
      });
    }
    boxes.shown.clear();
    Action("mnGenerate")->trigger();
    // An empty name for the first case shows that cancelling the Save dialog ends the command
    // before any confirmation.
    EXPECT_EQ(confirmed, c.ownTool ? "frmConfirmTools" : "");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(fs::exists(world->work / "made.wav"));
    EXPECT_TRUE(world->ResamplerCalls().empty());
    EXPECT_TRUE(w.isEnabled());
  }
}

// ---- The audition --------------------------------------------------------------------

TEST_F(AppTest, PlayingTheSelectionFollowsItInTheTable) {
  Form1& w = StartWindow(WriteSong());
  EditorSettings().NonBatchMode = true;
  auto* table = Child<QTableWidget>(&w, "lstNotes");
  auto* timer = Child<QTimer>(&w, "tmrPlaying");
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 32);
  // Collects every row painted yellow rather than testing one, so a highlight left behind on an
  // earlier row fails the check too.
  auto playing = [&] {
    std::vector<int> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      if (table->item(r, 1)->background().color() == QColor(255, 255, 0)) rows.push_back(r);
    }
    return rows;
  };

  // Nothing selected: a warning and no render.
  Action("mnPlayTemp")->trigger();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"選択部分がありません。再生する範囲を選択してください。"});
  EXPECT_FALSE(FileExists(AuditionFile()));

  // The whole song from the play button: 250 ms, 125 ms and 250 ms at 120.
  boxes.shown.clear();
  Select(0, 2);
  EXPECT_EQ(w.Song().SelStart, 0);
  EXPECT_EQ(w.Song().SelEnd, 2);
  Action("btnPlay")->trigger();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  ASSERT_TRUE(FileExists(AuditionFile()));
  EXPECT_EQ(MciMode(AuditionFile()), "playing");
  // The notes cover 0 to 250, 250 to 375 and 375 to 625 ms, so 100, 300 and 600 ms fall inside
  // rows 0, 1 and 2, well away from the borders.
  for (auto [ms, row] : {std::pair{100, 0}, {300, 1}, {600, 2}}) {
    SCOPED_TRACE(ms);
    now_us = int64_t(ms) * 1000;
    // The highlight moves on the 32 ms timer, which runs in real time: 80 ms leaves room for two
    // ticks after the clock has been changed.
    QTest::qWait(80);
    EXPECT_EQ(w.PlayingRow(), row);
    EXPECT_EQ(playing(), std::vector<int>{row});
  }
  // Played to its end: the highlight goes and the device is closed.
  now_us = 60'000'000;
  QTest::qWait(80);
  EXPECT_EQ(w.PlayingRow(), -1);
  EXPECT_TRUE(playing().empty());
  EXPECT_EQ(MciMode(AuditionFile()).substr(0, 3), "NG:");

  // Shutting down deletes the audition file with the per-instance folder.
  const std::string temp = TempDir();
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(FileExists(AuditionFile()));
  EXPECT_FALSE(DirectoryExists(temp));
}

TEST_F(AppTest, ThePlayButtonWithoutNotesSaysSo) {
  StartWindow();
  Action("btnPlay")->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "音符が入力されていません");
  EXPECT_EQ(boxes.shown[0].title, "NESK");
}

// ---- Plug-ins ----------------------------------------------------------------------

TEST_F(AppTest, APlugInRunsOnTheSelectedRowsAsOneUndoableStep) {
  // No plug-in folder: only the placeholder.
  Form1& w = StartWindow(WriteSong());
  auto items = [&] {
    std::vector<std::string> shown;
    // Hidden actions are passed over, since the menu may hold entries that the user does not see.
    for (QAction* a : Child<QMenu>(&w, "mnPluginParent")->actions()) {
      if (a->isVisible()) shown.push_back(a->text().toStdString());
    }
    return shown;
  };
  EXPECT_EQ(items(), std::vector<std::string>{"(なし)"});

  const fs::path dir = world->program / "plugins" / "answer";
  // Only the parent is made here; the recursive copy creates the plug-in's own folder.
  fs::create_directories(dir.parent_path());
  fs::copy(fs::path(NESK_TEST_DATA) / "plugins/answer", dir, fs::copy_options::recursive);
  // The & in the name is deliberate: Qt takes a single & in a menu text as a shortcut mark, so the
  // menu must hold R&&B for R&B to be displayed.
  test::WriteBytes((dir / "plugin.txt").string(), Utf8ToCp932("name=R&B\r\nexecute=run.sh\r\n"));
  // The answer changes note 2 from ka to sa and adds a new note a behind it, which turns "a R ka"
  // into "a R sa a".
  test::WriteBytes((dir / "answer.txt").string(), Utf8ToCp932("[#0002]\r\nLyric=sa\r\n[#INSERT]\r\nLyric=a\r\nLength=480\r\n"));
  // The window looked for plug-ins before this folder existed, so the menu has to be filled again.
  w.InitPlugins();
  EXPECT_EQ(items(), std::vector<std::string>{"R&&B"});

  Select(2, 2);
  QAction* run = nullptr;
  for (QAction* a : Child<QMenu>(&w, "mnPluginParent")->actions()) {
    // Keeps the last visible action, which is the plug-in, as the list checked above has just one
    // entry.
    if (a->isVisible()) run = a;
  }
  run->trigger();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text;
  EXPECT_EQ(Lyrics(), "a R sa a");
  EXPECT_EQ(Child<QTableWidget>(&w, "lstNotes")->rowCount(), 4);
  // The notes the plug-in gave back are selected.
  EXPECT_EQ(w.Song().SelStart, 2);
  EXPECT_EQ(w.Song().SelEnd, 3);
  // One range over both rows, not a separate range for each.
  EXPECT_EQ(Child<QTableWidget>(&w, "lstNotes")->selectedRanges().size(), 1);
  EXPECT_TRUE(w.Project.ProjectModified);
  EXPECT_EQ(w.windowTitle().toStdString(), "うた (song.nks) - NESK (*)");
  ASSERT_TRUE(Action("mnUndo")->isEnabled());
  EXPECT_NE(Action("mnUndo")->text().toStdString().find("プラグインの実行"), std::string::npos);

  Action("mnUndo")->trigger();
  // A single undo takes back both the changed lyric and the inserted note.
  EXPECT_EQ(Lyrics(), "a R ka");
  EXPECT_EQ(Child<QTableWidget>(&w, "lstNotes")->rowCount(), 3);
  // The title loses its (*) as well: undoing back to the state that was opened counts as
  // unmodified.
  EXPECT_EQ(w.windowTitle().toStdString(), "うた (song.nks) - NESK");
  Action("mnRedo")->trigger();
  EXPECT_EQ(Lyrics(), "a R sa a");
}

// ---- Archives ----------------------------------------------------------------------

#ifdef NESK_APP_ARCHIVES
void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<testing_zip::ZipEntry> entries;
  for (const auto& [name, text] : files) entries.emplace_back(name, Utf8ToCp932(text));
  // A fatal assertion returns only from this function, so the calling test goes on after a failed
  // write. It also requires the function to return void.
  ASSERT_TRUE(testing_zip::WriteZip(path.string(), entries));
}

TEST_F(AppTest, ArchivesOpenedByPathAreInstalled) {
  // The archive library is placed in the program folder before the window starts.
  fs::copy_file(fs::path(NESK_BIN_DIR) / "arcutil.so", world->program / "arcutil.so");
  Form1& w = StartWindow();
  const fs::path plugin = world->work / "tool.nka";
  MakeZip(plugin, {{"install.txt", "type=editplugin\r\nfolder=tool\r\ndescription=a tool\r\n"},
                   {"plugin.txt", "name=Tool\r\nexecute=run.sh\r\n"},
                   {"run.sh", "#!/bin/sh\n"}});
  w.OpenByPath("\"" + plugin.string() + "\"");
  // Asked first, then installed and offered in the plug-in menu.
  ASSERT_FALSE(boxes.shown.empty());
  // The prompt offers OK and Cancel, and the install went ahead on the answer the recorder gave.
  EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::OkCancel);
  EXPECT_TRUE(FileExists((world->program / "plugins/tool/plugin.txt").string()));
  bool offered = false;
  for (QAction* a : Child<QMenu>(&w, "mnPluginParent")->actions()) offered |= a->isVisible() && a->text() == "Tool";
  EXPECT_TRUE(offered);
  EXPECT_NE(Child<QLabel>(&w, "lblStatus")->text().toStdString().find("Tool"), std::string::npos);

  // A voice bank shows its profile once installed.
  const fs::path bank = world->work / "bank.zip";
  MakeZip(bank, {{"install.txt", "type=voiceset\r\nfolder=kumo\r\n"},
                 {"character.txt", "name=くも\r\nimage=..\\..\\..\\work\\secret.png\r\n"},
                 {"readme.txt", "よろしく"},
                 {"a.wav", "RIFF"}});
  // Its profile names a picture outside the bank, which is not read.
  QImage secret(4, 4, QImage::Format_RGB32);
  secret.fill(Qt::red);
  // The picture really exists where the profile points: from voice/kumo, three steps up leave the
  // program folder. A missing Image1 therefore cannot be explained by a missing file.
  ASSERT_TRUE(secret.save(QString::fromStdString((world->work / "secret.png").string())));
  std::string title, readme;
  // Starts as true so that the test fails if the dialog never appears.
  bool pictureShown = true;
  // Everything is read before OK is clicked, while the dialog's widgets are sure to exist.
  WhenModal([&](QWidget* d) {
    title = d->windowTitle().toStdString();
    pictureShown = d->findChild<QLabel*>("Image1") != nullptr;
    readme = Child<QPlainTextEdit>(d, "txtReadme")->toPlainText().toStdString();
    Child<QPushButton>(d, "OKButton")->click();
  });
  w.OpenByPath(bank.string());
  EXPECT_EQ(title, "くも");
  EXPECT_FALSE(pictureShown);
  EXPECT_EQ(readme, "よろしく");
  EXPECT_TRUE(FileExists((world->program / "voice/kumo/a.wav").string()));
  EXPECT_TRUE(w.isEnabled());
}
#endif

// ---- MIDI ----------------------------------------------------------------------------

TEST_F(AppTest, MidiStepInputInsertsTheEntryLinesLyrics) {
  Form1& w = StartWindow();
  QAction* connect = Action("chkMidiCnn");
  QAction* stepInput = Action("chkMidiIn");
  EXPECT_FALSE(stepInput->isEnabled());

  // No input device chosen: a warning, and the toggle springs back.
  connect->trigger();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"MIDI入力が設定されていません。"});
  EXPECT_FALSE(connect->isChecked());

  // The name that Ports::InputNames reports, so the connection now finds its device.
  EditorSettings().MidiInDevName = "Keys";
  connect->trigger();
  EXPECT_TRUE(connect->isChecked());
  ASSERT_TRUE(stepInput->isEnabled());
  stepInput->trigger();
  // Three characters but two lyrics: the small ゅ belongs to the り before it, and each note-on
  // takes one lyric from the front.
  Child<QLineEdit>(&w, "Text2")->setText(QString::fromUtf8("らりゅ"));
  // Note-ons from the device's thread reach the window through its queue.
  ports->Deliver(MidiShortMessage(0x90, 60, 100));
  ports->Deliver(MidiShortMessage(0x90, 62, 100));
  // Runs the event loop, without which the notes announced by the device's thread would still be
  // waiting.
  QTest::qWait(50);
  EXPECT_EQ(Lyrics(), "ら りゅ");
  EXPECT_EQ(Child<QTableWidget>(&w, "lstNotes")->rowCount(), 2);
  EXPECT_EQ(Child<QLineEdit>(&w, "Text2")->text(), "");
  // The song stores keys 24 below the MIDI number: 60 becomes 36 and 62 becomes 38.
  EXPECT_EQ(w.Song().Notes, (std::vector<int32_t>{36, 38}));
  EXPECT_EQ(w.Song().Lengs, (std::vector<int32_t>{1920, 1920}));
  // Still just the warning from the first attempt; connecting and step input added no message.
  EXPECT_EQ(boxes.shown.size(), 1u);
}

}  // namespace
}  // namespace nesk
