/*
 * Drives the audition and output-file commands with a fake host and a null sound device whose
 * clock moves when a test advances it. A play command picks a render route, the route leaves a WAV
 * in a temporary folder and the device opens it, so results are read back as files, device mode
 * and position, and the host's recorded calls, messages and drawing log. Sound device, editor
 * settings and temporary folder are shared by the whole process, so they are set before a command
 * runs and the device is withdrawn before it is destroyed. The last test repeats the path with the
 * real direct route.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/MciEngine.h"
#include "platform/paths.h"
#include "render/Audition.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/MciSound.h"
#include "batch_host.h"
#include "render_fixture.h"
#include "test_wav.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

// A silent 16-bit mono WAV of the given length at 8000 Hz.
void WriteSilence(const std::string& path, int ms) {
  // At 8000 Hz a millisecond is 8 samples, so 1000 ms asks for 8000. An existing file is
  // truncated, which lets a test plant a new audition over an old one.
  std::ofstream(NativePath(path), std::ios::binary)
      << testing_wav::SilentPcmWavBytes(static_cast<size_t>(ms) * 8, 8000);
}

std::string Bytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

// A render call as the fake routes saw it.
struct RenderCall {
  std::string route;  // "direct", "write", "run"
  // For the direct route path holds the base path it was given, for the other two the batch path.
  // A "run" call leaves projectName empty and the range at 0.
  std::string projectName, path, output;
  int32_t first = 0, last = 0;
};

// Serves as its own save dialog host, so dialogs, messages and drawing are recorded in one object.
// Tests set the public switches before a command and clear the records between steps.
class FakeHost : public AuditionHost, public SaveDialogHost {
 public:
  NoteSequence& Song() override { return song; }
  ProjectState& Project() override { return project; }
  PlayState& Play() override { return play; }
  BatchHost& Renderer() override { return batch_host; }
  SaveDialogHost& SaveDialogs() override { return *this; }

  // The routes write an audition of render_ms (nothing when 0) where the real
  // ones would.
  AuditionRenderRoutes RenderRoutes() override {
    AuditionRenderRoutes routes;
    // Returned with no route filled in, which is how the last test gets the real renderer instead
    // of the fakes.
    if (real_routes) return routes;
    routes.Direct = [this](RenderHost&, NoteSequence&, const ProjectState& state, const std::string& base,
                           int32_t first, int32_t last, std::string& output) {
      // Recorded before the throw, so a render that fails still counts as attempted.
      calls.push_back({"direct", state.ProjectName, base, output, first, last});
      if (render_throws) throw std::runtime_error("resampler gone");
      if (render_ms > 0) WriteSilence(output, render_ms);
      // The same default result comes back whether or not a file was written, so a missing file is
      // the sole sign of failure the caller gets here.
      return DirectRenderResult{};
    };
    routes.WriteBatch = [this](BatchHost&, NoteSequence&, const ProjectState&, const std::string& name,
                               const std::string& batch, int32_t first, int32_t last, std::string& output) {
      calls.push_back({"write", name, batch, output, first, last});
      // With write_batch off the call returns normally but leaves no batch on disk.
      if (write_batch) std::ofstream(NativePath(batch)) << "@rem\r\n";
      return BatchTexts{};
    };
    routes.RunBatch = [this](BatchHost&, const std::string& batch, const std::string& output, const BatchTexts&,
                             BatchRunReport&) {
      calls.push_back({"run", "", batch, output, 0, 0});
      // The output is a bare name here and is joined to the batch's folder: a batch at
      // dir\temp.bat with temp.wav gives dir\temp.wav.
      const std::string wave = FolderPart(batch) + "\\" + output;
      if (render_ms > 0) WriteSilence(wave, render_ms);
      // Judged by the file alone, so a WAV left from an earlier render would count as made. The
      // failure test relies on this to show that leftovers are removed before the run.
      return FileExists(wave) ? BatchRunResult::Made : BatchRunResult::NotMade;
    };
    return routes;
  }

  void ScrollToNote(int32_t note, int16_t margin) override {
    log.push_back("scroll " + std::to_string(note) + " " + std::to_string(margin));
  }
  void DrawRollGrid() override { log.push_back("grid"); }
  void RedrawNotes() override {
    // Thrown before the log entry, so a failed redraw leaves no trace in the log.
    if (redraw_throws) throw std::runtime_error("no roll");
    // Logs the position as it stood when the redraw was asked for, which lets a test check that
    // the timer updates it first.
    log.push_back("notes " + std::to_string(play.PlayPosMs));
    // Written on every redraw, so a follow request lasts until the next redraw overwrites it; -1
    // asks for no scrolling.
    play.PlayFollowNote = follow_after_redraw;
  }
  void HidePlayLine() override { log.push_back("hide"); }
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override {
    messages.push_back({std::string(text), icon, std::string(title)});
  }

  DialogOutcome ShowSaveDialog(SaveFileDialog& dialog, std::string& error) override {
    // Copied before FileName is changed, so tests see what the command proposed and not what the
    // user chose.
    asked = dialog;
    ++dialogs;
    if (dialog_outcome == DialogOutcome::Ok) dialog.FileName = chosen;
    if (dialog_outcome == DialogOutcome::Failed) error = "no dialog";
    return dialog_outcome;
  }

  NoteSequence song;
  ProjectState project;
  PlayState play;
  test::FakeHost batch_host;

  bool real_routes = false;
  // Length of the WAV the fake routes write; 0 makes them write none.
  int render_ms = 1000;
  bool write_batch = true;
  bool render_throws = false;
  bool redraw_throws = false;
  int32_t follow_after_redraw = -1;
  std::vector<RenderCall> calls;
  std::vector<std::string> log;
  std::vector<test::ShownMessage> messages;

  DialogOutcome dialog_outcome = DialogOutcome::Ok;
  std::string chosen;
  SaveFileDialog asked;
  int dialogs = 0;
};

class AuditionTest : public ::testing::Test {
 protected:
  // The settings are reset first so that no earlier test decides the route, and the temporary
  // folder is set before any command asks for the audition's path.
  void SetUp() override {
    ResetEditorSettings();
    std::string pattern = (fs::temp_directory_path() / "nesk_audition_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer, and pattern
    // holds the real folder name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    SetTempDir(dir_.string());
    device_ = CreateNullSoundDevice([this] { return now_us_; });
    SetSoundDevice(device_.get());
    host_.song.Words = {"a", "i", "u", "e", "o"};
    host_.song.Notes = {36, 36, 36, 36, 36};
    host_.song.Lengs = {1920, 1920, 1920, 1920, 1920};
    // Five tabs make six empty fields for each note. All the parallel vectors hold five entries,
    // one per note.
    host_.song.Datas = std::vector<std::string>(5, "\t\t\t\t\t");
    host_.project.ProjectName = "song";
    Select(1, 2);
  }
  void TearDown() override {
    // device_ is destroyed with the fixture after this, so the registered pointer must be gone by
    // then.
    SetSoundDevice(nullptr);
    ResetEditorSettings();
    fs::remove_all(dir_);
  }

  void Select(int32_t start, int32_t end) {
    host_.song.SelStart = start;
    host_.song.SelEnd = end;
  }
  // The device clock counts microseconds: Advance(300) adds 300,000. The product is taken in 64
  // bits.
  void Advance(int ms) { now_us_ += int64_t{ms} * 1000; }
  std::string Mode() { return MciMode(AuditionFile()); }
  std::string Position() { return MciStatus(AuditionFile(), "position"); }
  // Joined with a backslash because the results are compared as text with the paths the audition
  // code builds.
  std::string Path(const std::string& name) { return dir_.string() + "\\" + name; }

  fs::path dir_;
  // Starts at one second and not at zero, so a position of 0 right after play shows that it is
  // counted from the start of playback.
  int64_t now_us_ = 1'000'000;
  std::unique_ptr<SoundDevice> device_;
  FakeHost host_;
};

TEST_F(AuditionTest, PlayCommandRendersTheSelection) {
  struct Case {
    int32_t start, end;
    int32_t first, last;  // -1: nothing rendered
  };
  // With five notes the valid indexes are 0 to 4 and 5 is the note count. The ends are put in
  // order and then cut to the last note: 5,3 becomes 3 to 5, then 3 to 4. Equal ends on a real
  // note select that one note, while 5,5 covers none.
  const Case cases[] = {
      {1, 2, 1, 2},
      {3, 0, 0, 3},   // in either order
      {2, 5, 2, 4},   // ending on the note count: up to the last note
      {5, 3, 3, 4},
      {4, 4, 4, 4},
      {5, 5, -1, -1},  // no selection
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.end));
    // The previous case left the audition playing, and a play command would then render nothing.
    mnStopTempClick(host_);
    host_.calls.clear();
    host_.messages.clear();
    // A marker no case produces, so the no-selection case can show that the start note was left
    // alone.
    host_.play.PlayStartNote = -7;
    Select(c.start, c.end);
    mnPlayTempClick(host_);
    if (c.first < 0) {
      EXPECT_TRUE(host_.calls.empty());
      ASSERT_EQ(host_.messages.size(), 1u);
      EXPECT_EQ(host_.messages[0].text, "選択部分がありません。再生する範囲を選択してください。");
      EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
      // A mode beginning with NG: is the reply for a device that is not open.
      EXPECT_TRUE(Mode().starts_with("NG:"));
      EXPECT_EQ(host_.play.PlayStartNote, -7);
      continue;
    }
    ASSERT_FALSE(host_.calls.empty());
    EXPECT_EQ(host_.calls[0].first, c.first);
    EXPECT_EQ(host_.calls[0].last, c.last);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_EQ(Mode(), "playing");
    EXPECT_EQ(host_.play.PlayStartNote, c.first);
  }
}

TEST_F(AuditionTest, RouteFollowsTheSettings) {
  struct Case {
    bool nonBatch, useDll;
    std::vector<std::string> routes;
  };
  // The batch is used when both settings are off; either one alone is enough for the direct route.
  const Case cases[] = {
      {false, false, {"write", "run"}},
      {true, false, {"direct"}},
      {false, true, {"direct"}},
      {true, true, {"direct"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nonBatch) + std::to_string(c.useDll));
    EditorSettings().NonBatchMode = c.nonBatch;
    EditorSettings().UseDLL = c.useDll;
    host_.calls.clear();
    // Called directly and not through the play command, so no audition has to be stopped between
    // the cases.
    EXPECT_TRUE(RenderSelection(host_, 1, 3));
    std::vector<std::string> routes;
    for (const RenderCall& call : host_.calls) {
      routes.push_back(call.route);
      EXPECT_EQ(call.path, Path("temp.bat"));
      // A run call carries no project name or range, so the checks below do not apply to it.
      if (call.route == "run") continue;
      EXPECT_EQ(call.projectName, "song");
      EXPECT_EQ(call.first, 1);
      EXPECT_EQ(call.last, 3);
      // The direct route writes the audition file itself; the batch is given
      // its bare name and writes it in its own folder.
      EXPECT_EQ(call.output, call.route == "direct" ? Path("temp.wav") : "temp.wav");
    }
    EXPECT_EQ(routes, c.routes);
    EXPECT_TRUE(FileExists(AuditionFile()));
  }
}

TEST_F(AuditionTest, FailedRendersWarnAndPlayNothing) {
  struct Case {
    const char* name;
    bool nonBatch;
    bool writeBatch;
    const char* warning;
    std::vector<std::string> routes;
  };
  const Case cases[] = {
      {"direct route makes no file", true, true, "wavファイルの生成に失敗しました。設定を確認してください。",
       {"direct"}},
      {"batch not written", false, false, "プロジェクトの仮作成に失敗しました。設定を確認してください。",
       {"write"}},
      {"batch makes no file", false, true, "wavファイルの生成に失敗しました。設定を確認してください。",
       {"write", "run"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSettings().NonBatchMode = c.nonBatch;
    host_.write_batch = c.writeBatch;
    // Neither route writes a WAV in any of the cases; they differ in how far the render gets
    // before that shows.
    host_.render_ms = 0;
    host_.calls.clear();
    host_.messages.clear();
    // What an earlier render left behind is neither taken for this render's
    // result nor played.
    WriteSilence(AuditionFile(), 500);
    // The old batch matters to the middle case: its route list must end at "write", so this file
    // must not pass for the batch that was never written.
    std::ofstream(NativePath(AuditionBatch())) << "@rem old\r\n";
    mnPlayTempClick(host_);
    std::vector<std::string> routes;
    for (const RenderCall& call : host_.calls) routes.push_back(call.route);
    EXPECT_EQ(routes, c.routes);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0].text, c.warning);
    EXPECT_EQ(host_.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(Mode().starts_with("NG:")) << Mode();
  }
}

TEST_F(AuditionTest, RenderErrorsReachTheErrorBoxOrTheCallerInDebugMode) {
  EditorSettings().NonBatchMode = true;
  host_.render_throws = true;
  // Outside debug mode the exception is caught, its text goes to a message box and the caller just
  // gets false.
  EXPECT_FALSE(RenderSelection(host_, 0, 1));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "resampler gone");
  EXPECT_EQ(host_.messages[0].title, "予期せぬエラー");
  EditorSettings().DebugMode = true;
  // In debug mode the same exception passes through the play command. The device was never opened,
  // so it still answers NG: afterwards.
  EXPECT_THROW(mnPlayTempClick(host_), std::runtime_error);
  EXPECT_TRUE(Mode().starts_with("NG:"));
}

TEST_F(AuditionTest, PlayWhilePausedResumesAndWhilePlayingDoesNothing) {
  mnPlayTempClick(host_);
  ASSERT_EQ(Mode(), "playing");
  Advance(300);
  mnPauseTempClick(host_);
  EXPECT_EQ(Mode(), "paused");
  // Time spent paused must not count: the position is 300 before and after these five seconds, and
  // 400 once another 100 ms have been played.
  Advance(5000);
  host_.calls.clear();
  mnPlayTempClick(host_);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(Mode(), "playing");
  EXPECT_EQ(Position(), "300");
  Advance(100);
  mnPlayTempClick(host_);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(Position(), "400");
  // Played to its end without the timer closing it: the next play renders
  // again.
  Advance(1000);
  // The position was 400 and the WAV lasts 1000 ms, so the extra second runs past its end. The
  // device is still open but stopped, and unlike playing or paused this state leads to a new
  // render of the current selection.
  ASSERT_EQ(Mode(), "stopped");
  Select(3, 4);
  mnPlayTempClick(host_);
  ASSERT_FALSE(host_.calls.empty());
  EXPECT_EQ(host_.calls[0].first, 3);
  EXPECT_EQ(Mode(), "playing");
  EXPECT_EQ(Position(), "0");
  EXPECT_EQ(host_.play.PlayStartNote, 3);
}

TEST_F(AuditionTest, PauseStopAndPlayAgain) {
  // Before anything was rendered, play again opens what temp.wav there is,
  // or does nothing.
  mnPlayAgainClick(host_);
  EXPECT_TRUE(Mode().starts_with("NG:"));
  // Planted by hand, which shows that play again needs a file and not a render made in this
  // session.
  WriteSilence(AuditionFile(), 1000);
  mnPlayAgainClick(host_);
  EXPECT_EQ(Mode(), "playing");
  mnStopTempClick(host_);
  EXPECT_TRUE(Mode().starts_with("NG:"));

  mnPlayTempClick(host_);
  Advance(600);
  mnPauseTempClick(host_);
  host_.calls.clear();
  mnPlayAgainClick(host_);  // from the start, without rendering
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(Mode(), "playing");
  EXPECT_EQ(Position(), "0");
  Advance(200);
  // Play again during playback restarts too, unlike the play command, which leaves a running
  // audition alone.
  mnPlayAgainClick(host_);
  EXPECT_EQ(Position(), "0");
  // Commands on a closed device do nothing and report nothing.
  mnStopTempClick(host_);
  // The second stop and the pause meet a device that is already closed.
  mnStopTempClick(host_);
  mnPauseTempClick(host_);
  EXPECT_TRUE(Mode().starts_with("NG:"));
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(AuditionTest, TimerFollowsThePlayPositionAndTheRoll) {
  // A stale position, to show that a tick with nothing open sets it back to zero and hides the
  // line.
  host_.play.PlayPosMs = 55;
  tmrPlayingTimer(host_);  // nothing open
  EXPECT_EQ(host_.play.PlayPosMs, 0);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"hide"}));

  mnPlayTempClick(host_);
  host_.log.clear();
  Advance(250);
  tmrPlayingTimer(host_);
  EXPECT_EQ(host_.play.PlayPosMs, 250);
  // The redraw found the play line beyond the visible width: the next tick
  // scrolls that note to the left edge and redraws the grid first.
  host_.follow_after_redraw = 2;
  Advance(32);
  tmrPlayingTimer(host_);
  // Cleared before the tick because the redraw inside that tick stores this value. The tick at 314
  // ms still scrolls, acting on the 2 stored by the redraw at 282 ms, and the one at 346 ms does
  // not.
  host_.follow_after_redraw = -1;
  Advance(32);
  tmrPlayingTimer(host_);
  Advance(32);
  tmrPlayingTimer(host_);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"notes 250", "notes 282", "scroll 2 0", "grid",
                                                 "notes 314", "notes 346"}));

  // Paused: the line is hidden, the device stays open.
  host_.log.clear();
  // Paused at 346 ms; the play command further down resumes from there and does not render again.
  mnPauseTempClick(host_);
  tmrPlayingTimer(host_);
  EXPECT_EQ(host_.play.PlayPosMs, 0);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"hide"}));
  EXPECT_EQ(Mode(), "paused");

  // Played to the end: hidden, the notes redrawn once, the device closed.
  mnPlayTempClick(host_);
  // Well past the end of the 1000 ms audition, whatever position it resumed from.
  Advance(2000);
  host_.log.clear();
  tmrPlayingTimer(host_);
  tmrPlayingTimer(host_);
  // The first tick hides the line, redraws with the position already at 0 and closes the device.
  // The second finds nothing open and only hides.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"hide", "notes 0", "hide"}));
  EXPECT_TRUE(Mode().starts_with("NG:"));
}

TEST_F(AuditionTest, TimerIgnoresItsErrors) {
  mnPlayTempClick(host_);
  host_.redraw_throws = true;
  // Debug mode lets render errors through to the caller, but a timer tick must swallow its errors
  // even then.
  EditorSettings().DebugMode = true;
  EXPECT_NO_THROW(tmrPlayingTimer(host_));
  // With no device at all the tick still has to end quietly and bring the position back to 0.
  SetSoundDevice(nullptr);
  EXPECT_NO_THROW(tmrPlayingTimer(host_));
  EXPECT_EQ(host_.play.PlayPosMs, 0);
}

TEST_F(AuditionTest, SaveWhatWasHeard) {
  WriteSilence(AuditionFile(), 100);
  const std::string heard = Bytes(AuditionFile());
  const std::string target = Path("kept.wav");

  // Cancelling comes first, so the dialog's proposed name, filter and flags can be checked while
  // nothing is copied.
  host_.dialog_outcome = DialogOutcome::Cancelled;
  mnTempSaveAtClick(host_);
  EXPECT_EQ(host_.asked.FileName, "temp.wav");
  EXPECT_EQ(host_.asked.Filter, "wavファイル(*.wav)|*.wav|すべてのファイル(*.*)|*.*");
  EXPECT_EQ(host_.asked.FilterIndex, 1);
  EXPECT_EQ(host_.asked.Flags, 2 + 2048);
  EXPECT_FALSE(FileExists(target));

  host_.dialog_outcome = DialogOutcome::Ok;
  host_.chosen = AuditionFile();  // onto itself: nothing happens
  mnTempSaveAtClick(host_);
  EXPECT_EQ(Bytes(AuditionFile()), heard);

  // An existing target is replaced as a whole: its contents must afterwards equal the audition
  // byte for byte.
  std::ofstream(NativePath(target)) << "older";
  host_.chosen = target;
  mnTempSaveAtClick(host_);
  EXPECT_EQ(Bytes(target), heard);

  // Nothing heard yet: nothing copied, nothing reported.
  DeleteFile(AuditionFile());
  mnTempSaveAtClick(host_);
  // With no audition to copy, the file saved earlier must stay as it was and not be emptied.
  EXPECT_EQ(Bytes(target), heard);
  EXPECT_TRUE(host_.messages.empty());

  host_.dialog_outcome = DialogOutcome::Failed;
  mnTempSaveAtClick(host_);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "no dialog");
  EXPECT_EQ(host_.messages[0].title, "予期せぬエラー");
}

TEST(GeneratedOutput, PathBesideTheProjectUnlessAbsolute) {
  struct Case {
    const char* project;
    const char* out;
    const char* path;
  };
  // A relative name goes after the project's folder, whose own separator is kept, so both path
  // styles work. A drive letter, two leading backslashes or a leading slash make the name
  // absolute, and the project's folder is then ignored.
  const Case cases[] = {
      {"C:\\songs\\a.nks", "a.wav", "C:\\songs\\a.wav"},
      {"C:\\songs\\a.nks", "mix\\a.wav", "C:\\songs\\mix\\a.wav"},
      {"C:\\songs\\a.nks", "D:\\out\\a.wav", "D:\\out\\a.wav"},
      {"C:\\songs\\a.nks", "\\\\server\\a.wav", "\\\\server\\a.wav"},
      {"/home/u/songs/a.nks", "a.wav", "/home/u/songs/a.wav"},
      {"/home/u/songs/a.nks", "/srv/a.wav", "/srv/a.wav"},
  };
  for (const Case& c : cases) {
    ProjectState project;
    project.ProjectPath = c.project;
    project.OutFile = c.out;
    EXPECT_EQ(GeneratedOutputPath(project), c.path) << c.project << " " << c.out;
  }
}

TEST_F(AuditionTest, OutputFileCommands) {
  // Unsaved project: play asks to save, pause and stop say nothing.
  host_.project.OutFile = "out.wav";
  mnMCIPlayClick(host_);
  mnMCIPauseClick(host_);
  mnMCIStopClick(host_);
  // Three commands but one message: it comes from play, since pause and stop have nothing open and
  // stay silent.
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "このコマンドを実行する前にプロジェクトを保存してください。");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::None);

  // Saved, nothing generated yet.
  host_.messages.clear();
  // The project file itself is never created; its path alone decides where the output is looked
  // for.
  host_.project.ProjectPath = Path("song.nks");
  mnMCIPlayClick(host_);
  mnMCIPauseClick(host_);
  mnMCIStopClick(host_);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "wavファイルが生成されていません。");
  EXPECT_EQ(host_.messages[0].icon, MessageIcon::None);

  // The relative output file is found beside the project file.
  host_.messages.clear();
  const std::string out = Path("out.wav");
  WriteSilence(out, 1000);
  mnMCIPlayClick(host_);
  EXPECT_EQ(MciMode(out), "playing");
  Advance(400);
  mnMCIPauseClick(host_);
  EXPECT_EQ(MciMode(out), "paused");
  EXPECT_EQ(MciStatus(out, "position"), "400");
  // Play again starts over, whether paused, playing or played out.
  for (int played : {0, 300, 2000}) {
    // 0 leaves the pause from above in place, 300 falls in the middle of playback and 2000 passes
    // the end of the 1000 ms file.
    Advance(played);
    mnMCIPlayClick(host_);
    EXPECT_EQ(MciMode(out), "playing") << played;
    EXPECT_EQ(MciStatus(out, "position"), "0") << played;
  }
  mnMCIStopClick(host_);
  EXPECT_TRUE(MciMode(out).starts_with("NG:"));
  EXPECT_TRUE(host_.messages.empty());
  // The output file and the audition are separate devices.
  EXPECT_TRUE(Mode().starts_with("NG:"));
}

TEST(PlayLine, NoteUnderThePlayPosition) {
  NoteSequence song;
  song.Words = {"a", "i", "u", "e"};
  song.Notes = {36, 36, 36, 36};
  // At tempo 120 a quarter note (1920) lasts 500 ms; note 2 sets tempo 60.
  song.Lengs = {1920, 960, 1920, 1920};
  // The lengths become 500, 250, 1000 and 1000 ms, since the tempo of 60 doubles the duration from
  // note 2 on. Counted from note 0, the notes start at 0, 500, 750 and 1750 ms and the song ends
  // at 2750.
  song.Datas = {"\t\t\t\t\t", "\t\t\t\t\t", "\t\t\t\t\ttempo=60", "\t\t\t\t\t"};
  struct Case {
    int32_t start, pos;
    int32_t note;
    double startMs, lengthMs;
  };
  // A note owns its start but not its end: 499 is still note 0 and 500 is already note 1. A
  // position of 0 means not playing, so it finds no note. Start notes 4 and -1 lie outside the
  // four notes and find none either.
  const Case cases[] = {
      {0, 0, -1, 0, 0},          // not playing: no note
      {0, 1, 0, 0, 500},         {0, 499, 0, 0, 500},
      {0, 500, 1, 500, 250},     {0, 750, 2, 750, 1000},
      {0, 1749, 2, 750, 1000},   {0, 1750, 3, 1750, 1000},  // tempo 60 goes on
      {0, 2750, -1, 0, 0},       // past the last note
      {1, 100, 1, 0, 250},       // counted from the start note
      {3, 999, 3, 0, 1000},      // the tempo in force at the start note
      {4, 10, -1, 0, 0},         {-1, 10, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " @ " + std::to_string(c.pos));
    const PlayLineSpot spot = LocatePlayLine(song, 120, c.start, c.pos);
    EXPECT_EQ(spot.Note, c.note);
    // Without a note, start and length are not part of the result being checked.
    if (c.note < 0) continue;
    EXPECT_DOUBLE_EQ(spot.StartMs, c.startMs);
    EXPECT_DOUBLE_EQ(spot.LengthMs, c.lengthMs);
  }
}

// Records what is asked of the sound device.
class RecordingSound : public SoundDevice {
 public:
  // Every command succeeds with an empty reply, so callers see no device errors.
  uint32_t SendCommand(const MciCommand& command, std::string& reply) override {
    commands.push_back(FormatMciCommand(command));
    reply.clear();
    return MCI_OK;
  }
  bool GetErrorText(uint32_t, std::string&) override { return false; }
  bool PlaySound(std::string_view path) override {
    // The view may not outlive the call, so the path is stored as a string of its own.
    sounds.emplace_back(path);
    return true;
  }
  std::vector<std::string> commands;
  std::vector<std::string> sounds;
};

TEST_F(AuditionTest, ToneSamplesAreNamedByTheNoteName) {
  RecordingSound sound;
  SetSoundDevice(&sound);
  const std::string voice = dir_.string() + "\\voice";
  fs::create_directories(dir_ / "voice" / "system" / "tones");
  struct Case {
    const char* sharpFlat;
    int32_t note;
    const char* file;  // "": no such tone, nothing plays
  };
  // Twelve notes make an octave, with note 0 as C1 and 36 as C4. The sharp or flat sign from the
  // settings is used in the file name as it is, so note 37 asks for three different files. Note 38
  // has no file under any earlier case's name, so it must stay silent.
  const Case cases[] = {
      {"#", 36, "C4.wav"},    {"#", 37, "C#4.wav"}, {"♯", 37, "C♯4.wav"},
      {"♭", 37, "D♭4.wav"},  {"#", 0, "C1.wav"},   {"#", 38, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EditorSettings().SharpFlat = c.sharpFlat;
    // The file is made before the call, because a tone whose file is missing is not played.
    if (*c.file) WriteSilence(voice + "\\system\\tones\\" + c.file, 10);
    sound.sounds.clear();
    SpeakScale(voice, c.note);
    if (*c.file) {
      EXPECT_EQ(sound.sounds, std::vector<std::string>{voice + "\\system\\tones\\" + c.file});
    } else {
      EXPECT_TRUE(sound.sounds.empty());
    }
  }
  // sound is a local and ends with this test body, before TearDown runs, so the fixture's device
  // is put back here.
  SetSoundDevice(device_.get());
}

TEST_F(AuditionTest, ShutDownClosesAndDeletesTheAudition) {
  mnPlayTempClick(host_);
  ASSERT_EQ(Mode(), "playing");
  // Closing has to both release the device and remove temp.wav, and a second call must cope with
  // neither being there.
  CloseAuditionFile();
  EXPECT_TRUE(Mode().starts_with("NG:"));
  EXPECT_FALSE(FileExists(AuditionFile()));
  CloseAuditionFile();  // nothing left to close
}

// The selection rendered by the real direct route (the wave tool and the
// resampler stand-ins, as programs and as libraries) and played.
TEST(AuditionRender, SelectionRenderedAndPlayedThroughTheDirectRoute) {
  for (bool library : {true, false}) {
    SCOPED_TRACE(library ? "libraries" : "programs");
    test::RenderWorld world;
    world.MakeDefaultVoiceBank();
    EditorSettings().UseDLL = library;
    // One of the two settings is on in each pass, so both passes take the direct route, first
    // through libraries and then through programs.
    EditorSettings().NonBatchMode = !library;
    EditorSettings().CacheEnable = true;
    // The audition, its batch path and its cache folder all follow this setting, so they land in
    // the world's work folder.
    SetTempDir(world.work.string());
    int64_t now_us = 0;
    std::unique_ptr<SoundDevice> device = CreateNullSoundDevice([&] { return now_us; });
    SetSoundDevice(device.get());

    FakeHost host;
    host.real_routes = true;
    host.project = world.Project();
    // Notes 1 and 2 last 500 + 250 ms at tempo 120.
    host.song = test::MakeSong({{"a", 1920, ""}, {"ka", 1920, ""}, {"sa", 960, ""}, {"a", 1920, ""}});
    // Given in reverse order; playback must still start at note 1, the lower end.
    host.song.SelStart = 2;
    host.song.SelEnd = 1;
    mnPlayTempClick(host);
    // messages[0] is evaluated only if the expectation fails, when there is a message to index.
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
    ASSERT_EQ(MciMode(AuditionFile()), "playing");
    EXPECT_EQ(host.play.PlayStartNote, 1);
    std::vector<int16_t> samples;
    ASSERT_TRUE(test::ReadMonoWave(world.work.string() + "/temp.wav", samples));
    // 750 ms at 44100 Hz is 33,075 samples, the least the two notes need. The upper bound of 900
    // ms, 39,690 samples, leaves room for a tail but not for a third note.
    EXPECT_GE(samples.size(), 750u * 44100 / 1000);
    EXPECT_LT(samples.size(), 900u * 44100 / 1000);
    // Only the selection went through the resampler, its renders kept in the
    // per-instance cache beside the audition's batch path.
    EXPECT_EQ(world.ResamplerCalls().size(), 2u);
    int cached = 0;
    for (const auto& entry : fs::directory_iterator(world.work / "temp.cache")) {
      const std::string name = entry.path().filename().string();
      // The names start with the note's index in the whole song, not in the selection, followed by
      // its word and note name.
      EXPECT_TRUE(name.starts_with("1_ka_C4_") || name.starts_with("2_sa_C4_")) << name;
      ++cached;
    }
    // The prefix check alone would pass on an empty folder, so the count is needed too.
    EXPECT_EQ(cached, 2);

    now_us = 400'000;
    tmrPlayingTimer(host);
    EXPECT_EQ(host.play.PlayPosMs, 400);
    // Two seconds is past the longest audition allowed above, so this tick must reset the position
    // and close the device.
    now_us = 2'000'000;
    tmrPlayingTimer(host);
    EXPECT_EQ(host.play.PlayPosMs, 0);
    EXPECT_TRUE(MciMode(AuditionFile()).starts_with("NG:"));
    // Both the device and the clock it reads end with this pass of the loop, so the pointer is
    // withdrawn first.
    SetSoundDevice(nullptr);
  }
  // There is no fixture to do this here, and the settings would otherwise carry over into later
  // tests.
  ResetEditorSettings();
}

}  // namespace
}  // namespace nesk
