// The model wired to the render, audition, plug-in, installer and MIDI code:
// the voice bank a new project takes, the stored voice folders, opening a
// project, the generate command, the audition, plug-ins from the menu,
// archives opened by path and the MIDI toggles with step input.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "mainwindow/ProjectPaths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "services/WaitProcess.h"
#include "render/Audition.h"
#include "render/MidiDevices.h"
#include "songdata/BankScan.h"
#include "songdata/OtoEntries.h"
#include "world_fixture.h"

#ifdef NESK_APP_ARCHIVES
#include "test_zip.h"
#endif

namespace nesk {
namespace {

using testing_files::ReadBytes;
using testing_files::WriteBytes;
namespace fs = std::filesystem;

// One MIDI input and one output; input is delivered from a thread of its own,
// as a device delivers it.
class Ports : public MidiPorts {
 public:
  // The one name InputNames gives, "Keys", is what MidiInDevName must hold for the MIDI test to
  // get a connection.
  std::vector<std::string> InputNames() override { return {"Keys"}; }
  std::vector<std::string> OutputNames() override { return {"Synth"}; }
  // Keeps the callback that Deliver calls after each message. The index is ignored because there
  // is one device; 0 stands for success.
  int OpenInput(int, std::function<void()> notify) override {
    std::lock_guard<std::mutex> lock(mutex_);
    notify_ = std::move(notify);
    in_open_ = true;
    return 0;
  }
  // Hands out the oldest waiting event and takes it off the queue, so repeated calls drain the
  // input in arrival order. False means that nothing was waiting, and event is then left as it
  // was.
  bool TakeInput(MidiInputEvent& event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return false;
    event = queue_.front();
    queue_.pop_front();
    return true;
  }
  bool InputOpen() const override { return in_open_; }
  // Drops the events not yet taken together with the callback, so nothing from the old connection
  // turns up after the next OpenInput and no call goes to a receiver that has closed the port.
  void CloseInput() override {
    std::lock_guard<std::mutex> lock(mutex_);
    in_open_ = false;
    queue_.clear();
    notify_ = nullptr;
  }
  int OpenOutput(int) override { return 0; }
  bool OutputOpen() const override { return false; }
  int SendShort(uint32_t) override { return 0; }
  int SendLong(std::span<const uint8_t>) override { return 0; }
  void CloseOutput() override {}

  // Queues the event before notifying, so a receiver that calls TakeInput from the callback finds
  // it. The callback is copied under the lock but called after the lock is released: TakeInput
  // locks the same non-recursive mutex and would otherwise hang. Joining the thread means that the
  // notification has run to its end when Deliver returns.
  void Deliver(uint32_t message) {
    std::thread device([this, message] {
      std::function<void()> notify;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        MidiInputEvent e;
        e.data = message;
        queue_.push_back(e);
        notify = notify_;
      }
      if (notify) notify();
    });
    device.join();
  }

 private:
  // Guards queue_ and notify_, which the device's thread and the test's thread both use.
  std::mutex mutex_;
  std::deque<MidiInputEvent> queue_;
  std::function<void()> notify_;
  bool in_open_ = false;
};

// The view keeps what the window thread would run later until the test
// lets it run.
class QueuingView : public test::FakeView {
 public:
  // Calls in the order they were posted; they stay here until RunPosted takes them.
  std::vector<std::function<void()>> posted;
  std::mutex mutex;
  // Takes the lock because the call can come from the thread that Ports::Deliver starts.
  void PostToWindowThread(std::function<void()> call) override {
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(std::move(call));
  }
  // Moves the list out under the lock and runs the calls without it. A call that posts another one
  // therefore neither deadlocks nor changes the vector being walked; the new call waits for the
  // next RunPosted.
  void RunPosted() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(mutex);
      calls.swap(posted);
    }
    for (auto& c : calls) c();
  }
};

// Fixture for all the tests here: the world of WorldTest plus a way to put voice banks into its
// program folder.
class AppTest : public test::WorldTest {
 protected:
  // Makes the smallest bank these tests need, with both files in code page 932. For folder "c3"
  // the oto line is "c3.wav=c3,0,40,0,30,10": the alias equals the folder, so looking up an alias
  // also tells which bank is loaded.
  void MakeBank(const std::string& folder, const std::string& name) {
    const fs::path dir = world->program / "voice" / folder;
    fs::create_directories(dir);
    WriteBytes((dir / "character.txt").string(), Utf8ToCp932("name=" + name + "\r\n"));
    WriteBytes((dir / "oto.ini").string(), Utf8ToCp932(folder + ".wav=" + folder + ",0,40,0,30,10\r\n"));
  }
};

// ---- Start-up and projects -----------------------------------------------------

TEST_F(AppTest, ANewProjectSingsWithTheDefaultBankAndLoadsIt) {
  // Each case gives the banks on disk and the configured name, and the folder that must win. The
  // order of preference is DefaultVoice, then the bank called デフォルト, then the first one.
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
  // DefaultVoice is matched with the profile name and not with the folder: "Cello" leads to c3. A
  // name without a match, such as "Tenor", falls back to the first bank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The banks of the case before must go, or "no bank at all" would still find some.
    fs::remove_all(world->program / "voice");
    for (const auto& [folder, name] : c.banks) MakeBank(folder, name);
    // Has to be set before Start, which chooses the bank while the new project is made.
    EditorSettings().DefaultVoice = c.defaultVoice;
    MainWindowModel& m = Start();
    if (c.folder.empty()) {
      EXPECT_EQ(m.Project().VoiceDir, "");
      EXPECT_EQ(m.VoiceName, "");
      continue;
    }
    EXPECT_EQ(NativePath(m.Project().VoiceDir), NativePath(VoiceRootFolder() + c.folder));
    // Start-up loads the new project's bank: its sample answers.
    float pre = 0, ovl = 0;
    // Only the bank in c.folder has this alias, so the answer shows that the right bank was loaded
    // and not just named in the project.
    EXPECT_EQ(GetNoteOtoEntry(36, c.folder, pre, ovl)[0], c.folder + ".wav");
    // The 30 is the fourth number of the oto line that MakeBank writes.
    EXPECT_EQ(pre, 30.0f);
    EXPECT_EQ(m.Project().Tempo, 120.0f);
    EXPECT_EQ(m.Project().Tool2, EditorSettings().Tool2Path);
    // Finds the profile name that belongs to the expected folder, for example "Cello" for c3;
    // VoiceName carries that name and not the folder.
    EXPECT_EQ(m.VoiceName, c.banks.empty() ? "" : [&] {
      for (const auto& [folder, name] : c.banks)
        if (folder == c.folder) return name;
      return std::string();
    }());
  }
  EXPECT_TRUE(Ui().messages.empty());
}

// A stored voice folder can have several forms: "*" with a bank's profile name, a leading %HOME%
// or %VOICE%, a path relative to the program folder, or a full path that stays as it is. An empty
// string ends up as the program folder itself.
TEST_F(AppTest, StoredVoiceFoldersBecomeFolders) {
  MakeBank("b2", "Bass");
  // The "*Bass" case needs the list of banks, so the scan comes after MakeBank and before the
  // first expansion.
  ScanVoiceBanks();
  // Gives %HOME% a known value, whatever the account running the tests has.
  setenv("HOME", "/home/me", 1);
  const std::string program = ProgramFolder();
  // "*Bass" becomes folder b2 because that bank's profile name is Bass. "*Nobody" has no match and
  // only loses its star. Paths starting with "/", "\\" or a drive letter are not joined to the
  // program folder.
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
      {"", program + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Both sides pass through NativePath, so what counts is the path reached and not how its
    // separators are written.
    EXPECT_EQ(NativePath(ExpandStoredVoiceDir(c.stored, CurrentProjectPlaces())), NativePath(c.expected));
  }
}

// Relative paths in a project have two bases: the output file is resolved against the project's
// folder, the tools against the program folder. Full paths are kept. The second half opens another
// project by dropping it on the running window.
TEST_F(AppTest, OpeningAProjectResolvesItsPathsAndLoadsItsBank) {
  ProjectSettings settings;
  settings.OutFile = "out\\song.wav";
  settings.CacheDir = "/elsewhere/kept";
  settings.Tool1 = "tools\\tapejoin";
  settings.Tool2 = "/opt/resampler";
  settings.Tempo = 98;
  const std::string path = WriteSong(settings);
  // The path is in quotes, as a command line passes it, and they must be stripped before the file
  // is opened.
  MainWindowModel& m = Start("\"" + path + "\"");

  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  const std::string folder = world->work.string();
  EXPECT_EQ(NativePath(m.Project().OutFile), NativePath(folder + "\\out\\song.wav"));
  // The cache follows the file's name, whatever the file stores.
  EXPECT_EQ(NativePath(m.Project().CacheDir), NativePath(folder + "\\song.cache"));
  EXPECT_EQ(NativePath(m.Project().Tool1), NativePath(ProgramFolder() + "\\tools\\tapejoin"));
  EXPECT_EQ(m.Project().Tool2, "/opt/resampler");
  EXPECT_EQ(m.Project().Tempo, 98.0f);
  EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ");
  EXPECT_EQ(View().texts["txtTempo"], "98.00");
  float pre = 0, ovl = 0;
  EXPECT_EQ(GetNoteOtoEntry(36, "ka", pre, ovl)[0], "ka.wav");
  // Nothing is selected and nothing can be undone.
  EXPECT_EQ(m.Song().SelStart, 3);
  EXPECT_FALSE(m.Commands().Enabled("mnUndo"));

  // A project dropped on the window is opened the same way; a second file
  // dropped with it is ignored.
  ProjectSettings other;
  // Only the name is set; Tool2 stays empty, which the last check of this test relies on.
  other.ProjectName = "べつ";
  const std::string dropped = (world->work / "other.nks").string();
  WriteProjectFile(dropped, other, test::MakeSong({{"sa", 960, ""}}));
  // Two paths are passed, the new project first. If the second one were opened too, the title
  // would go back to that of song.nks.
  m.OpenDroppedFiles({dropped, path});
  EXPECT_EQ(View().title, "べつ (other.nks) - ＮＥＳＫ");
  EXPECT_EQ(Lyrics(), "sa");
  EXPECT_EQ(m.Project().Tool2, EditorSettings().Tool2Path);  // its empty tool line keeps the configured tool
}

// ---- Generating ---------------------------------------------------------------------

// Looks at the model while a render batch's stop window is up.
class WatchingUi : public test::FakeUi {
 public:
  // Runs inside ShowRunning, so a test can look at the model at the moment the stop window
  // appears.
  std::function<void()> onRunning;
  bool runningShown = false;
  void ShowRunning() override {
    runningShown = true;
    if (onRunning) onRunning();
  }
};

// Runs the same command over the three render routes. They must agree in everything the user sees,
// the dialog, the message, the wave and the usable window afterwards, and differ only in the stop
// window of the batch.
TEST_F(AppTest, GenerateAsksForTheOutputAndRendersByTheChosenRoute) {
  struct Case {
    const char* name;
    // nonBatch picks the tool programs and useDll the libraries; with both off the render batch is
    // used.
    bool nonBatch, useDll;
  } cases[] = {
      {"tool programs", true, false},
      {"libraries", false, true},
      {"render batch", false, false},
  };
  // The render batch runs this program from the program folder. Tests that render only with
  // NonBatchMode on do without the copy.
  fs::copy_file(fs::path(NESK_BIN_DIR) / "nesk-cmd", world->program / "nesk-cmd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string song = WriteSong();
    WatchingUi ui;
    test::FakeView view;
    test::FakeClipboard clipboard;
    // Built by hand and not by Start, because the model has to talk to the WatchingUi of this
    // case.
    MainWindowModel m(view, ui, clipboard);
    m.InitMainWindow("");
    // The reset comes before the tool paths and the route are set, since it would wipe them.
    ResetEditorSettings();
    EditorSettings().Tool1Path = (world->program / "tapejoin").string();
    EditorSettings().Tool2Path = (world->program / "resampler").string();
    m.OpenByPath(song);
    // While a batch runs its stop window is up and the render commands are off.
    bool commandsOff = false;
    // The three commands are combined into one flag, which is true only if all of them were off
    // while the batch ran. On the direct routes the hook is not called and the flag stays false.
    ui.onRunning = [&] {
      commandsOff = !m.Commands().Enabled("mnGenerate") && !m.Commands().Enabled("mnPlayTemp") &&
                    !m.Commands().Enabled("btnPlay");
    };
    EditorSettings().NonBatchMode = c.nonBatch;
    EditorSettings().UseDLL = c.useDll;
    const std::string made = (world->work / "made.wav").string();
    // The answer the Save dialog will give; it has to be in place before the command is triggered.
    ui.saveAnswers = {made};
    m.Trigger("mnGenerate");

    ASSERT_EQ(ui.saveRequests.size(), 1u);
    const SaveRequest& asked = ui.saveRequests[0];
    EXPECT_EQ(asked.Title, "出力ファイル名");
    EXPECT_EQ(asked.Filter, "wavファイル|*.wav|すべてのファイル|*.*");
    // The name offered is the project's own with a new extension, in the project's folder:
    // song.nks gives song.wav.
    EXPECT_EQ(NativePath(asked.FileName), NativePath(world->work.string() + "\\song.wav"));
    EXPECT_TRUE(asked.PromptOverwrite);
    EXPECT_TRUE(asked.PathMustExist);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{made + "を作成しました。"});
    std::vector<int16_t> samples;
    EXPECT_TRUE(test::ReadMonoWave(made, samples));
    EXPECT_FALSE(samples.empty());
    // The project remembers the file chosen in the dialog.
    EXPECT_EQ(m.Project().OutFile, made);
    // The panel is gone and the window usable again.
    EXPECT_TRUE(view.enabled);
    EXPECT_FALSE(m.ProgressShown());
    const bool batch = !c.nonBatch && !c.useDll;
    EXPECT_EQ(ui.runningShown, batch);
    EXPECT_EQ(commandsOff, batch);
    EXPECT_TRUE(m.Commands().Enabled("mnGenerate"));
    // Without this the next case could pass its checks on the wave made by this one.
    fs::remove(made);
    // An unmodified song closes without the save question, for which no answer is prepared here.
    m.Editor().SetModified(false);
    m.CloseMainWindow();
  }
}

// Stops a batch whose last resampler hangs. The whole process group must be gone afterwards, the
// earlier output untouched, and the window ready for the next command.
TEST_F(AppTest, StoppingTheBatchWaitEndsTheRenderKeepsTheOldWaveAndGivesTheMenuBack) {
  fs::copy_file(fs::path(NESK_BIN_DIR) / "nesk-cmd", world->program / "nesk-cmd");
  MainWindowModel& m = Start(WriteSong());
  EditorSettings().NonBatchMode = false;
  EditorSettings().UseDLL = false;
  // Cached notes are files in the project's cache folder, and that folder is where the check below
  // looks for the note that must be missing.
  EditorSettings().CacheEnable = true;
  const std::string out = (world->work / "made.wav").string();
  WriteBytes(out, "the old wave");
  // The resampler of the last note runs for a minute; the user stops
  // waiting once it has started.
  setenv("NESK_FAKE_RESAMPLER_HANG", "ka.wav", 1);
  pid_t hung = 0, group = 0;
  // Called again and again while the model waits. It does nothing until the hanging resampler has
  // written its process id, then presses stop once; the nonzero id keeps later calls from pressing
  // again.
  View().onLetEventsThrough = [&] {
    if (hung != 0) return;
    std::ifstream in(world->log + ".hang");
    if (in >> hung) {
      // The group has to be read while the process is alive, since getpgid fails once it is gone.
      group = getpgid(hung);
      PressStopWaiting();
    } else {
      // A failed read can leave a value in hung, and any value but 0 would make the next call
      // believe that stop was already pressed.
      hung = 0;
    }
  };
  Ui().saveAnswers = {out};
  m.Trigger("mnGenerate");
  // The environment belongs to the whole test process, so the setting would otherwise reach the
  // renders of later tests.
  unsetenv("NESK_FAKE_RESAMPLER_HANG");
  View().onLetEventsThrough = nullptr;

  // If the resampler was never seen hanging, stop was never pressed and the checks below would
  // prove nothing.
  ASSERT_NE(hung, 0);
  EXPECT_GT(group, 0);
  EXPECT_FALSE(ProcessGroupRunning(group));
  // Killed, the hanging resampler never wrote the last note.
  for (const auto& e : fs::directory_iterator(NativePath(m.Project().CacheDir)))
    EXPECT_NE(e.path().filename().string().rfind("2_", 0), 0u) << e.path();
  EXPECT_EQ(Ui().Texts(), std::vector<std::string>{"wavファイルの生成を中断しました。"});
  EXPECT_EQ(testing_files::ReadBytes(out), "the old wave");
  EXPECT_TRUE(View().enabled);
  EXPECT_TRUE(m.Commands().Enabled("mnGenerate"));
  EXPECT_TRUE(m.Commands().Enabled("mnPlayTemp"));
}

// Whether the test process has no child left, running or uncollected.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Closing in the middle of a render has two steps. CloseMainWindow first returns false and asks
// the render to stop; once the render has ended, the close goes on by itself with the save
// question and the clean-up. Each route is tried with the generate command and with the audition.
TEST_F(AppTest, ClosingTheWindowDuringARenderStopsItFirstThenClosesAsUsual) {
  enum class Route { Batch, Programs, Library };
  struct Case {
    const char* name;
    Route route;
    const char* command;  // mnGenerate, or the audition's mnPlayTemp
  } cases[] = {
      {"render batch", Route::Batch, "mnGenerate"},
      {"tool programs", Route::Programs, "mnGenerate"},
      {"libraries", Route::Library, "mnGenerate"},
      {"audition by batch", Route::Batch, "mnPlayTemp"},
      {"audition by programs", Route::Programs, "mnPlayTemp"},
      {"audition by libraries", Route::Library, "mnPlayTemp"},
  };
  fs::copy_file(fs::path(NESK_BIN_DIR) / "nesk-cmd", world->program / "nesk-cmd");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowModel& m = Start(WriteSong());
    // At most one of the two flags is on; for Route::Batch both are off.
    EditorSettings().NonBatchMode = c.route == Route::Programs;
    EditorSettings().UseDLL = c.route == Route::Library;
    EditorSettings().CacheEnable = true;
    const bool audition = std::string(c.command) == "mnPlayTemp";
    // The audition writes to a file of its own and not to one the user chose, so it has no old
    // wave to keep.
    const std::string out = audition ? NativePath(AuditionFile()) : (world->work / "made.wav").string();
    if (!audition) WriteBytes(out, "the old wave");
    // The audition needs a selection, or it would only warn. Notes 0 to 2 are the whole song.
    m.SetSelection(0, 2);
    // Makes the close ask whether to save; the moment of that question is what the test looks at.
    m.Editor().SetModified(true);
    // With the cache emptied the notes have to be rendered again, which gives the close a running
    // render to interrupt.
    fs::remove_all(NativePath(m.Project().CacheDir));
    // The batch's last resampler runs for a minute; the direct routes' last
    // note takes a little longer than the others.
    setenv("NESK_FAKE_RESAMPLER_HANG", c.route == Route::Batch ? "ka.wav" : "", 1);
    setenv("NESK_FAKE_RESAMPLER_SLOW", "ka.wav", 1);
    // A process id left by an earlier batch case would be taken for the resampler of this one.
    fs::remove(world->log + ".hang");
    // The window manager asks the window to close once a note is joined
    // (and, for the batch, the last resampler runs).
    int closes = 0;
    // Both start with the value that must not come out, so a hook that never ran cannot make the
    // checks pass.
    bool closedAtOnce = true, enabledAtClose = true;
    pid_t group = 0;
    // Waits until the joined wave's first part, the .whd file, exists and then closes the window
    // once. For the batch it also waits for the hanging resampler's process id, so that there is a
    // process group to check.
    View().onLetEventsThrough = [&] {
      if (closes > 0 || !fs::exists(out + ".whd")) return;
      if (c.route == Route::Batch) {
        pid_t hung = 0;
        if (!(std::ifstream(world->log + ".hang") >> hung)) return;
        group = getpgid(hung);
      }
      ++closes;
      // Read before the close, so it shows what the running render had done to the window.
      enabledAtClose = View().enabled;
      closedAtOnce = m.CloseMainWindow();
    };
    // The save question comes once the render has stopped.
    std::string atQuestion;
    // Records the state of the output while the save question is on the screen. Other messages are
    // passed over, because the one saying that the render stopped comes earlier.
    Ui().whileMessageShown = [&] {
      if (Ui().messages.back().text.find("変更を保存しますか") == std::string::npos) return;
      atQuestion = FileExists(out) ? ReadBytes(out) : "(none)";
      atQuestion += fs::exists(out + ".whd") || fs::exists(out + ".dat") ? " with parts" : "";
    };
    // The generate command first says that it stopped.
    Ui().answers = audition ? std::deque<UiAnswer>{UiAnswer::No} : std::deque<UiAnswer>{UiAnswer::Ok, UiAnswer::No};
    if (!audition) Ui().saveAnswers = {out};
    // Returns only after the render has stopped and the delayed close has been carried through.
    m.Trigger(c.command);
    View().onLetEventsThrough = nullptr;
    Ui().whileMessageShown = nullptr;
    unsetenv("NESK_FAKE_RESAMPLER_HANG");
    unsetenv("NESK_FAKE_RESAMPLER_SLOW");

    ASSERT_EQ(closes, 1);
    EXPECT_FALSE(closedAtOnce);
    EXPECT_FALSE(enabledAtClose);
    const std::string old = audition ? "(none)" : "the old wave";
    // The text would end in " with parts" if a .whd or .dat file were still there, so this also
    // shows that the parts were removed before the question came.
    EXPECT_EQ(atQuestion, old);
    EXPECT_TRUE((FileExists(out) ? ReadBytes(out) : "(none)") == old);
    EXPECT_FALSE(fs::exists(out + ".whd"));
    EXPECT_FALSE(fs::exists(out + ".dat"));
    // Only the batch has a hanging resampler, so group stays 0 on the direct routes.
    if (c.route == Route::Batch) {
      EXPECT_FALSE(ProcessGroupRunning(group));
    }
    // waitpid gives 0 for a child still running and its id for one not yet collected; only without
    // any child does it fail with ECHILD.
    EXPECT_TRUE(NoChildLeft());
    // Closed as usual: the question asked, the per-instance folder gone,
    // the program ended.
    // The generate command says that it stopped; the audition says nothing.
    std::vector<std::string> said{"プロジェクトは変更されています。変更を保存しますか？"};
    if (!audition) said.insert(said.begin(), "wavファイルの生成を中断しました。");
    EXPECT_EQ(Ui().Texts(), said);
    EXPECT_FALSE(m.UnloadCancelled());
    EXPECT_FALSE(fs::exists(NativePath(TempDir())));
    EXPECT_TRUE(View().ended);
  }
}

// Cancelling the save question calls off the close but not the stop: the render that was
// interrupted stays unfinished, and a new one must run to its end.
TEST_F(AppTest, AClosingCancelledAtTheSaveQuestionKeepsTheWindowAndTheNextRenderRuns) {
  MainWindowModel& m = Start(WriteSong());
  EditorSettings().NonBatchMode = true;
  const std::string out = (world->work / "made.wav").string();
  WriteBytes(out, "the old wave");
  m.Editor().SetModified(true);
  int closes = 0;
  View().onLetEventsThrough = [&] {
    // Only the first call closes the window; the counter goes on rising so that later ones do
    // nothing.
    if (closes++ == 0) m.CloseMainWindow();
  };
  // Ok is for the message that the render stopped, Cancel for the save question after it. The
  // order must match the order of the messages.
  Ui().answers = {UiAnswer::Ok, UiAnswer::Cancel};
  Ui().saveAnswers = {out};
  m.Trigger("mnGenerate");
  View().onLetEventsThrough = nullptr;
  EXPECT_EQ(ReadBytes(out), "the old wave");
  EXPECT_TRUE(m.UnloadCancelled());
  EXPECT_FALSE(View().ended);
  EXPECT_TRUE(View().enabled);
  // The stop asked for the close is not left behind for the next render.
  Ui().messages.clear();
  Ui().saveAnswers = {out};
  m.Trigger("mnGenerate");
  EXPECT_EQ(Ui().Texts(), std::vector<std::string>{out + "を作成しました。"});
  m.Editor().SetModified(false);
}

// A close that waits for the render must be forgotten when the render ends by an exception.
// Otherwise the next render would stop at once or the window would close after it.
TEST_F(AppTest, ARenderThatFailsWhileACloseWaitsLeavesNoStopForTheNextRender) {
  MainWindowModel& m = Start(WriteSong());
  EditorSettings().NonBatchMode = true;
  const std::string out = (world->work / "made.wav").string();
  // The close comes while a note renders, and the render then fails with an
  // error that DebugMode passes on.
  EditorSettings().DebugMode = true;
  bool closed = false;
  // Asks for the close first and then throws from inside the render, once. The flag lets the
  // second render pass undisturbed if the hook is still set.
  View().onLetEventsThrough = [&] {
    if (closed) return;
    closed = true;
    m.CloseMainWindow();
    throw std::runtime_error("a render that fails");
  };
  Ui().saveAnswers = {out};
  EXPECT_THROW(m.Trigger("mnGenerate"), std::runtime_error);
  View().onLetEventsThrough = nullptr;
  // Back to normal before the second render, which has to report its result by message.
  EditorSettings().DebugMode = false;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(m.Rendering());
  EXPECT_FALSE(View().ended);
  // The next render runs whole, and the window stays.
  Ui().messages.clear();
  Ui().saveAnswers = {out};
  m.Trigger("mnGenerate");
  EXPECT_EQ(Ui().Texts(), std::vector<std::string>{out + "を作成しました。"});
  EXPECT_FALSE(View().ended);
}

// A forked child plays the other editor and holds a lock on the cache folder. The deletion has to
// wait for it while the window's events are still handled, and afterwards remove only the note it
// was asked for.
TEST_F(AppTest, ACacheDeletionWaitingForAnotherEditorsRenderKeepsTheWindowResponsive) {
  MainWindowModel& m = Start(WriteSong());
  const std::string cache = NativePath(m.Project().CacheDir);
  fs::create_directories(cache);
  // The number in front is the note's index, so deleting note 0 concerns this file and leaves the
  // one starting with "2_".
  WriteBytes(cache + "/0_a_C4_100.wav", "render");
  WriteBytes(cache + "/2_ka_C4_100.wav", "render");
  // Another editor renders from the folder until it is let go.
  int ready[2], release[2];
  // The child writes one byte to the first pipe when it holds the lock. The parent lets it go by
  // closing the second one.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // Ends the child after 30 seconds should the parent never let it go.
    alarm(30);
    const int fd = open(cache.c_str(), O_RDONLY | O_DIRECTORY);
    // A shared lock on the folder itself; anyone who wants it exclusively has to wait until this
    // process ends.
    flock(fd, LOCK_SH);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(1);
    // The child has its own copy of the write end. While that is open, read would never report the
    // end of the pipe, even after the parent closed its copy.
    close(release[1]);
    // Blocks until the parent closes its end, which makes read return 0. A negative result, as
    // after an interrupting signal, only starts it again.
    while (read(release[0], &c, 1) < 0) {
    }
    // Leaves without running the destructors and exit handlers copied from the test process. The
    // lock goes with the descriptor.
    _exit(0);
  }
  close(release[0]);
  char c;
  // Waits until the child holds the lock; without this the deletion could get there first and have
  // nothing to wait for.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Meanwhile the window handles its events, takes no commands and says
  // what it waits for.
  std::string said;
  bool enabled_meanwhile = true;
  // Counts from here, so that the release at the third call does not depend on events handled
  // earlier.
  View().eventsLetThrough = 0;
  View().onLetEventsThrough = [&] {
    said = View().panels[3];
    enabled_meanwhile = View().enabled;
    // Lets the other editor go after three rounds. The counter has this value once, so the
    // descriptor is closed once.
    if (View().eventsLetThrough == 3) close(release[1]);
  };
  m.DeleteNoteCache(0);
  View().onLetEventsThrough = nullptr;
  // Collects the child, which would otherwise remain as an ended process and be found by
  // NoChildLeft in a later test.
  waitpid(other, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  EXPECT_GE(View().eventsLetThrough, 3);
  EXPECT_NE(said.find(cache), std::string::npos) << said;
  EXPECT_FALSE(enabled_meanwhile);
  EXPECT_TRUE(View().enabled);
  // The waiting message is taken away again when the deletion is done.
  EXPECT_EQ(View().panels[3], "");
  EXPECT_FALSE(fs::exists(cache + "/0_a_C4_100.wav"));
  EXPECT_TRUE(fs::exists(cache + "/2_ka_C4_100.wav"));
}

// Two ways of saying no: leaving the Save dialog, and refusing a resampler that the project brings
// along. Neither may start a tool, leave a file or show a message.
TEST_F(AppTest, GenerateMakesNothingWhenTheUserDeclines) {
  struct Case {
    const char* name;
    bool ownTool;  // the project names its own resampler
  } cases[] = {
      {"the Save dialog cancelled", false},
      {"the project's own tool refused", true},
  };
  class RefusingUi : public test::FakeUi {
   public:
    int asked = 0;
    // Refuses and counts, so the test also sees whether the question was asked at all.
    bool ConfirmProjectTools(const std::vector<RenderToolPath>&) override {
      ++asked;
      return false;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectSettings settings;
    if (c.ownTool) {
      // A copy under another path, so that the project's tool is not the configured one. The loop
      // may overwrite it freely.
      fs::copy_file(world->program / "resampler", world->work / "own-resampler", fs::copy_options::overwrite_existing);
      settings.Tool2 = (world->work / "own-resampler").string();
    }
    const std::string song = WriteSong(settings);
    RefusingUi ui;
    test::FakeView view;
    test::FakeClipboard clipboard;
    MainWindowModel m(view, ui, clipboard);
    m.OpenByPath(song);
    EditorSettings().NonBatchMode = true;
    // An empty optional is a cancelled dialog. The second case gives a file name, so that only the
    // refused tool can be what stops it.
    ui.saveAnswers = {c.ownTool ? std::optional<std::string>((world->work / "made.wav").string()) : std::nullopt};
    m.Trigger("mnGenerate");
    EXPECT_EQ(ui.asked, c.ownTool ? 1 : 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(fs::exists(world->work / "made.wav"));
    // The fake resampler logs its calls; an empty log shows that no note was rendered.
    EXPECT_TRUE(world->ResamplerCalls().empty());
    EXPECT_TRUE(view.enabled);
  }
}

// ---- The audition --------------------------------------------------------------------

TEST_F(AppTest, PlayingTheSelectionFollowsThePlayPosition) {
  MainWindowModel& m = Start(WriteSong());
  EditorSettings().NonBatchMode = true;

  // Nothing selected: a warning and no render.
  m.Trigger("mnPlayTemp");
  EXPECT_EQ(Ui().Texts(), std::vector<std::string>{"選択部分がありません。再生する範囲を選択してください。"});
  EXPECT_FALSE(FileExists(AuditionFile()));

  // The whole song from the play button: 250 ms, 125 ms and 250 ms at 120.
  Ui().messages.clear();
  // The play button gets the selection too; notes 0 to 2 cover the song.
  m.SetSelection(0, 2);
  m.Trigger("btnPlay");
  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  EXPECT_EQ(View().lastFocus, "Picture2");
  ASSERT_TRUE(FileExists(AuditionFile()));
  EXPECT_EQ(MciMode(AuditionFile()), "playing");
  // The notes start at 0, 250 and 375 ms and the last ends at 625. So 100 ms lies in note 0, 300
  // in note 1 and 600 in note 2.
  for (auto [ms, note] : {std::pair{100, 0}, {300, 1}, {600, 2}}) {
    SCOPED_TRACE(ms);
    // The test's clock counts microseconds, so 300 ms is 300000.
    now_us = int64_t(ms) * 1000;
    m.OnPlayTimer();
    EXPECT_EQ(m.Play().PlayPosMs, ms);
    EXPECT_EQ(LocatePlayLine(m.Song(), m.Project().Tempo, m.Play().PlayStartNote, m.Play().PlayPosMs).Note, note);
  }
  // Played to its end: the device is closed.
  now_us = 60'000'000;
  m.OnPlayTimer();
  m.OnPlayTimer();
  EXPECT_EQ(m.Play().PlayPosMs, 0);
  // With the device closed, asking for its mode gives an error text that starts with "NG:".
  EXPECT_EQ(MciMode(AuditionFile()).substr(0, 3), "NG:");

  // Shutting down deletes the audition file with the per-instance folder.
  const std::string temp = TempDir();
  // Nothing is rendering and the song is unmodified, so the close goes through at once and returns
  // true.
  EXPECT_TRUE(m.CloseMainWindow());
  EXPECT_FALSE(FileExists(AuditionFile()));
  EXPECT_FALSE(DirectoryExists(temp));
}

// A new project has no notes, and the message for that differs from the one for a missing
// selection.
TEST_F(AppTest, ThePlayButtonWithoutNotesSaysSo) {
  Start();
  M().Trigger("btnPlay");
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "音符が入力されていません");
  EXPECT_EQ(Ui().messages[0].title, "NESK");
}

// ---- Plug-ins ----------------------------------------------------------------------

TEST_F(AppTest, APlugInRunsOnTheSelectedNotesAsOneUndoableStep) {
  // No plug-in folder: only the placeholder.
  MainWindowModel& m = Start(WriteSong());
  EXPECT_TRUE(View().menuLists["mnPlugin"].empty());

  // The plug-in's answer changes note 2 to "sa" and adds a note "a" after it. The ampersand in the
  // name must reach the menu list unchanged.
  MakePlugin("R&B", "[#0002]\r\nLyric=sa\r\n[#INSERT]\r\nLyric=a\r\nLength=480\r\n");
  // The plug-in was added after start-up, so the menu has to be built again.
  m.InitPlugins();
  EXPECT_EQ(View().menuLists["mnPlugin"], std::vector<std::string>{"R&B"});

  m.SetSelection(2, 2);
  RunPlugin("R&B");
  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  EXPECT_EQ(Lyrics(), "a R sa a");
  // The notes the plug-in gave back are selected.
  EXPECT_EQ(m.Song().SelStart, 2);
  EXPECT_EQ(m.Song().SelEnd, 3);
  EXPECT_TRUE(m.Project().ProjectModified);
  EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ (*)");
  ASSERT_TRUE(m.Commands().Enabled("mnUndo"));
  EXPECT_NE(m.Commands().Caption("mnUndo").find("プラグインの実行"), std::string::npos);

  // One undo takes back the changed lyric and the inserted note together, and the mark for a
  // modified project disappears from the title.
  m.Trigger("mnUndo");
  EXPECT_EQ(Lyrics(), "a R ka");
  EXPECT_EQ(View().title, "うた (song.nks) - ＮＥＳＫ");
  m.Trigger("mnRedo");
  EXPECT_EQ(Lyrics(), "a R sa a");
}

// ---- Archives ----------------------------------------------------------------------

#ifdef NESK_APP_ARCHIVES
void MakeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<testing_zip::ZipEntry> entries;
  // The texts are stored in code page 932; the entry names are passed on as they are.
  for (const auto& [name, text] : files) entries.emplace_back(name, Utf8ToCp932(text));
  ASSERT_TRUE(testing_zip::WriteZip(path.string(), entries));
}

// Opening an archive by path installs it, and OpenByPath's return value tells the kind. The type
// in install.txt decides where it goes: an editplugin under plugins, a voiceset under voice, each
// in the folder named there.
TEST_F(AppTest, ArchivesOpenedByPathAreInstalled) {
  class ProfileUi : public test::FakeUi {
   public:
    std::vector<std::string> profiles;
    // Notes the folder and adds " with buttons" if the dialog would have them, so one string holds
    // both facts.
    bool ShowVoiceProperty(std::string& folder, std::string& name, bool showButtons) override {
      profiles.push_back(folder + (showButtons ? " with buttons" : ""));
      return false;
    }
  };
  fs::copy_file(fs::path(NESK_BIN_DIR) / "arcutil.so", world->program / "arcutil.so");
  ProfileUi ui;
  test::FakeView view;
  test::FakeClipboard clipboard;
  MainWindowModel m(view, ui, clipboard);
  m.InitMainWindow("");
  const fs::path plugin = world->work / "tool.nka";
  MakeZip(plugin, {{"install.txt", "type=editplugin\r\nfolder=tool\r\ndescription=a tool\r\n"},
                   {"plugin.txt", "name=Tool\r\nexecute=run.sh\r\n"},
                   {"run.sh", "#!/bin/sh\n"}});
  EXPECT_EQ(m.OpenByPath("\"" + plugin.string() + "\""), "INSTNKA");
  // Asked first, then installed and offered in the plug-in menu.
  ASSERT_FALSE(ui.messages.empty());
  EXPECT_EQ(ui.messages[0].buttons, UiButtons::OkCancel);
  EXPECT_TRUE(FileExists((world->program / "plugins/tool/plugin.txt").string()));
  // The menu shows the name from plugin.txt and not the folder or the description in install.txt.
  EXPECT_EQ(view.menuLists["mnPlugin"], std::vector<std::string>{"Tool"});
  EXPECT_NE(view.panels[3].find("Tool"), std::string::npos);

  // A voice bank shows its profile once installed.
  const fs::path bank = world->work / "bank.zip";
  MakeZip(bank, {{"install.txt", "type=voiceset\r\nfolder=kumo\r\n"},
                 {"character.txt", "name=くも\r\n"},
                 {"readme.txt", "よろしく"},
                 {"a.wav", "RIFF"}});
  EXPECT_EQ(m.OpenByPath(bank.string()), "INSTZIP");
  ASSERT_EQ(ui.profiles.size(), 1u);
  // Comparing the whole last part also shows that the profile came without buttons, since their
  // mark would follow the folder name.
  EXPECT_EQ(FileNamePart(ui.profiles[0]), "kumo");
  EXPECT_TRUE(FileExists((world->program / "voice/kumo/a.wav").string()));
  EXPECT_TRUE(view.enabled);
  m.CloseMainWindow();
}

// The Open dialog can return an archive as well as a project. A good one is installed, one without
// install.txt or one that does not exist is refused with a message, and the open project stays in
// every case.
TEST_F(AppTest, AnArchiveChosenInTheOpenDialogIsInstalledOrRefusedNeverOpened) {
  class ProfileUi : public test::FakeUi {
   public:
    std::vector<std::string> profiles;
    bool ShowVoiceProperty(std::string& folder, std::string&, bool) override {
      profiles.push_back(folder);
      return false;
    }
  };
  fs::copy_file(fs::path(NESK_BIN_DIR) / "arcutil.so", world->program / "arcutil.so");
  ProfileUi ui;
  test::FakeView view;
  test::FakeClipboard clipboard;
  MainWindowModel m(view, ui, clipboard);
  m.InitMainWindow("");
  const std::string before = m.Project().ProjectName;
  const fs::path bank = world->work / "桜声.zip";
  MakeZip(bank, {{"install.txt", "type=voiceset\r\nfolder=sakura\r\n"},
                 {"character.txt", "name=桜声\r\n"},
                 {"a.wav", "RIFF"}});
  // Has no install.txt, and its extension is in capitals, so it must still be recognised as an
  // archive to get the message expected below.
  MakeZip(world->work / "plain.ZIP", {{"a.wav", "RIFF"}});
  struct Case {
    std::string chosen;
    std::string message;  // the first words of the box shown ("" none)
    bool installed;
  } cases[] = {
      {bank.string(), "", true},
      {(world->work / "plain.ZIP").string(), "インストール情報が見つかりません。", false},
      {(world->work / "missing.nka").string(), "ファイルが見つかりません", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Removes what the first case installed, so that the later ones can show that they installed
    // nothing.
    fs::remove_all(world->program / "voice" / "sakura");
    ui.messages.clear();
    ui.profiles.clear();
    ui.openAnswers.push_back(c.chosen);
    m.Trigger("mnOpen");
    EXPECT_EQ(fs::exists(world->program / "voice/sakura/a.wav"), c.installed);
    EXPECT_EQ(ui.profiles.size(), c.installed ? 1u : 0u);
    if (c.message.empty()) {
      // The confirmation only.
      ASSERT_EQ(ui.messages.size(), 1u);
      EXPECT_EQ(ui.messages[0].buttons, UiButtons::OkCancel);
    } else {
      ASSERT_EQ(ui.messages.size(), 1u);
      // rfind with position 0 looks only at the start, so the message may go on after the expected
      // words.
      EXPECT_EQ(ui.messages[0].text.rfind(c.message, 0), 0u) << ui.messages[0].text;
    }
    // The window's project is not replaced by the archive.
    EXPECT_EQ(m.Project().ProjectName, before);
    EXPECT_EQ(m.Project().ProjectPath, "");
  }
  m.CloseMainWindow();
}

TEST_F(AppTest, AnArchiveOnTheCommandLineShowsItsProfileAfterTheSplashHasGone) {
  class ProfileUi : public test::FakeUi {
   public:
    std::vector<int> splashUpAtProfile;
    bool ShowVoiceProperty(std::string&, std::string&, bool) override {
      // 1 while the splash is up, 0 once it has been unloaded.
      splashUpAtProfile.push_back(splashShown - splashUnloaded);
      return false;
    }
  };
  fs::copy_file(fs::path(NESK_BIN_DIR) / "arcutil.so", world->program / "arcutil.so");
  const fs::path bank = world->work / "kumo.zip";
  MakeZip(bank, {{"install.txt", "type=voiceset\r\nfolder=kumo\r\n"}, {"character.txt", "name=くも\r\n"},
                 {"a.wav", "RIFF"}});
  ProfileUi ui;
  test::FakeView view;
  test::FakeClipboard clipboard;
  MainWindowModel m(view, ui, clipboard);
  m.InitMainWindow(bank.string());
  // One element with the value 0: the profile was shown exactly once, and the splash was gone by
  // then.
  EXPECT_EQ(ui.splashUpAtProfile, std::vector<int>{0});
  EXPECT_EQ(ui.splashShown, 1);
  EXPECT_EQ(ui.splashUnloaded, 1);
  m.CloseMainWindow();
}
#endif

// ---- MIDI ----------------------------------------------------------------------------

TEST_F(AppTest, MidiStepInputInsertsTheEntryLinesLyrics) {
  // Declared before the model, which keeps a pointer to it, and therefore destroyed after it.
  Ports ports;
  QueuingView view;
  test::FakeUi ui;
  test::FakeClipboard clipboard;
  MainWindowModel m(view, ui, clipboard, &ports);
  m.InitMainWindow("");
  // Step input depends on a connection, so its toggle stays off until chkMidiCnn has succeeded.
  EXPECT_FALSE(m.Commands().Enabled("chkMidiIn"));

  // No input device chosen: a warning, and the toggle springs back.
  m.Trigger("chkMidiCnn");
  EXPECT_EQ(ui.Texts(), std::vector<std::string>{"MIDI入力が設定されていません。"});
  EXPECT_FALSE(m.Commands().Checked("chkMidiCnn"));

  // The name that Ports::InputNames reports.
  EditorSettings().MidiInDevName = "Keys";
  m.Trigger("chkMidiCnn");
  EXPECT_TRUE(m.Commands().Checked("chkMidiCnn"));
  ASSERT_TRUE(m.Commands().Enabled("chkMidiIn"));
  m.Trigger("chkMidiIn");
  m.EntryLineEdited("らりゅ");
  // Note-ons from the device's thread reach the model through the window's queue.
  ports.Deliver(MidiShortMessage(0x90, 60, 100));
  ports.Deliver(MidiShortMessage(0x90, 62, 100));
  // The notifications have come, but nothing is inserted yet: the song may change only on the
  // window's thread, which RunPosted stands for.
  EXPECT_EQ(Join(m.Song()), "");
  view.RunPosted();
  // Each note-on takes one syllable from the entry line. The small ゅ belongs to the り before it,
  // so three characters fill two notes.
  EXPECT_EQ(Join(m.Song()), "ら りゅ");
  EXPECT_EQ(m.EntryLine(), "");
  EXPECT_EQ(view.texts["Text2"], "");
  // Song notes are numbered 24 below MIDI keys: 60 gives 36 and 62 gives 38.
  EXPECT_EQ(m.Song().Notes, (std::vector<int32_t>{36, 38}));
  EXPECT_EQ(m.Song().Lengs, (std::vector<int32_t>{1920, 1920}));
  // Still only the warning from the first attempt to connect.
  EXPECT_EQ(ui.messages.size(), 1u);
  m.CloseMainWindow();
}

}  // namespace
}  // namespace nesk
