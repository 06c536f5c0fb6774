/*
 * Renders the selected notes to a temporary wave and plays it, and also plays the project's own
 * generated output file. PlaySelection asks the player for its mode first, because that mode
 * decides between resuming, leaving alone and rendering afresh; RenderSelection then makes the
 * wave by the direct route or through a batch. The menu commands share no open handle, only the
 * fixed path from AuditionFile and the player's state for it. While a wave plays, tmrPlayingTimer
 * copies the player's position into PlayState, and LocatePlayLine turns such a position into a
 * note and its time span.
 */
#include "render/Audition.h"

#include <algorithm>
#include <exception>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/MciSound.h"
#include "services/Messages.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

// Only the seek names the audition by this alias; the other player calls here pass the path from
// AuditionFile.
constexpr std::string_view kAuditionAlias = "temp";

void Warn(AuditionHost& host, std::string_view key) {
  host.ShowMessage(GetMessageText(key), MessageIcon::Warning);
}

void ShowUnexpected(AuditionHost& host, std::string_view description) {
  host.ShowMessage(description, MessageIcon::Critical, GetMessageText("予期せぬエラー"));
}

// Runs body; an error shows its description in the unexpected-error box, or,
// with DebugMode on, goes on to the caller.
template <typename Body>
void WithErrorBox(AuditionHost& host, Body body) {
  ShowingErrors(body, [&](const char* what) { ShowUnexpected(host, what); });
}

// Runs body and drops its errors, unless DebugMode is on.
template <typename Body>
void IgnoringErrors(Body body) {
  try {
    body();
  } catch (...) {
    if (EditorSettings().DebugMode) throw;
  }
}

void SeekAuditionToStart() { MciSend(MciCommand{"Seek", std::string(kAuditionAlias), {"to", "start"}}); }

// Another answer, such as one beginning with "NG:", counts as not open, so there is nothing to
// close before opening.
bool IsOpenMode(const std::string& mode) {
  return mode == "playing" || mode == "paused" || mode == "stopped";
}

}  // namespace

// The name is fixed, so each render replaces the one before, and replay and save work on the
// latest.
std::string AuditionFile() { return TempDir() + "\\temp.wav"; }
std::string AuditionBatch() { return TempDir() + "\\temp.bat"; }

// True only when a wave was made. The flag lives outside the lambda, so a cancel, a stop or a
// refusal that returns early leaves it false, and PlaySelection then plays nothing.
bool RenderSelection(AuditionHost& host, int32_t first, int32_t last) {
  bool made = false;
  WithErrorBox(host, [&] {
    const std::string wave = AuditionFile();
    const std::string batch = AuditionBatch();
    // Whatever an earlier render left must not pass for this one's result.
    if (FileExists(wave)) DeleteFile(wave);
    const AuditionRenderRoutes routes = host.RenderRoutes();
    const ProjectState& project = host.Project();
    const EditorSettingsData& settings = EditorSettings();
    // Why nothing was made, when it is known.
    std::string reason;
    try {
      if (settings.NonBatchMode || settings.UseDLL) {
        std::string output = wave;
        const DirectRenderResult result = routes.Direct(host.Renderer(), host.Song(), project, batch, first, last, output);
        // The user's own cancel needs no warning: nothing is played.
        if (result.Cancelled) return;
        made = FileExists(wave);
        reason = result.JoinError;
      } else {
        if (FileExists(batch)) DeleteFile(batch);
        // A bare name is enough: RunRenderBatch joins a relative output to the batch's folder,
        // here TempDir(), which gives the same file as AuditionFile.
        std::string output = "temp.wav";
        const BatchTexts texts = routes.WriteBatch(host.Renderer(), host.Song(), project, project.ProjectName,
                                                   batch, first, last, output);
        // The old batch was deleted above, so a missing file here means that none was written this
        // time, as when there was nothing to render.
        if (!FileExists(batch)) {
          Warn(host, "プロジェクトの仮作成に失敗しました。設定を確認してください。");
          return;
        }
        BatchRunReport report;
        const BatchRunResult run = routes.RunBatch(host.Renderer(), batch, output, texts, report);
        // Boxes raised during the run were held in the report and are shown now, even when the run
        // was stopped.
        for (const RenderNotice& n : report.Notices) host.ShowMessage(n.Text, n.Icon, n.Title);
        // A stopped batch, like a cancelled render, needs no warning.
        if (run == BatchRunResult::Stopped) return;
        made = run == BatchRunResult::Made;
        reason = report.Cause;
      }
    } catch (const RenderPathError& e) {
      // Refused before a note ran, for a reason the user can mend.
      host.ShowMessage(e.what(), MessageIcon::Warning);
      return;
    }
    if (!made) host.ShowMessage(RenderFailedText(reason), MessageIcon::Warning);
  });
  return made;
}

// A paused audition resumes the wave it already has, without looking at first and last; one that
// is playing is left alone. Otherwise the range is rendered anew.
void PlaySelection(AuditionHost& host, int32_t first, int32_t last) {
  const std::string wave = AuditionFile();
  const std::string mode = MciMode(wave);
  if (mode == "paused") {
    MciPlay(wave);
    return;
  }
  if (mode == "playing") return;
  // Closed before rendering, because RenderSelection deletes this file and makes it again.
  if (mode == "stopped") MciClose(wave);
  if (!RenderSelection(host, first, last)) return;
  MciOpen(wave);
  SeekAuditionToStart();
  MciPlay(wave);
  // Reached only after a successful render, so a cancelled or failed one keeps the earlier start
  // note.
  host.Play().PlayStartNote = first;
}

void mnPlayTempClick(AuditionHost& host) {
  WithErrorBox(host, [&] {
    const NoteSequence& song = host.Song();
    const int32_t count = song.NoteCount();
    // Both ends standing after the last note select nothing; an empty song, with all three at 0,
    // is caught here too.
    if (song.SelStart == count && song.SelEnd == count) {
      Warn(host, "選択部分がありません。再生する範囲を選択してください。");
      return;
    }
    const int32_t first = std::min(song.SelStart, song.SelEnd);
    int32_t last = std::max(song.SelStart, song.SelEnd);
    // The range is inclusive, while a selection end may stand one past the last note: with 5 notes
    // and ends 5 and 3, first is 3 and last becomes 4.
    if (last == count) --last;
    PlaySelection(host, first, last);
  });
}

void mnPlayAgainClick(AuditionHost&) {
  IgnoringErrors([] {
    const std::string wave = AuditionFile();
    // Opens the existing wave when the player does not have it; nothing is rendered, so a changed
    // selection has no effect here.
    if (MciMode(wave).starts_with("NG:")) MciOpen(wave);
    SeekAuditionToStart();
    MciPlay(wave);
  });
}

void mnPauseTempClick(AuditionHost&) {
  IgnoringErrors([] { MciPause(AuditionFile()); });
}

void mnStopTempClick(AuditionHost&) {
  IgnoringErrors([] { MciClose(AuditionFile()); });
}

void mnTempSaveAtClick(AuditionHost& host) {
  SaveFileDialog dialog;
  dialog.Filter = GetMessageText("wavファイル(*.wav)|*.wav|すべてのファイル(*.*)|*.*");
  dialog.FilterIndex = 1;
  dialog.Flags = kSaveDialogFlags;
  dialog.FileName = "temp.wav";
  std::string error;
  // Stays Failed when the dialog throws, so the exception's text reaches the same error box as a
  // failure the dialog reports itself.
  DialogOutcome outcome = DialogOutcome::Failed;
  try {
    outcome = host.SaveDialogs().ShowSaveDialog(dialog, error);
  } catch (const std::exception& e) {
    if (EditorSettings().DebugMode) throw;
    error = e.what();
  }
  if (outcome == DialogOutcome::Cancelled) return;
  if (outcome == DialogOutcome::Failed) {
    ShowUnexpected(host, error);
    return;
  }
  WithErrorBox(host, [&] {
    const std::string wave = AuditionFile();
    // Choosing the temporary wave itself needs no copy.
    if (dialog.FileName == wave) return;
    // Nothing heard yet, or a copy that fails, is not reported.
    std::string bytes;
    if (!ReadWholeFile(wave, bytes)) return;
    WriteFileAtomic(dialog.FileName, bytes);
  });
}

// An absolute OutFile is returned as it is; another is placed in the project's folder.
// "C:\songs\a.wsq" with "a.wav" gives "C:\songs\a.wav"; a project path without a separator leaves
// the name alone.
std::string GeneratedOutputPath(const ProjectState& project) {
  const std::string& out = project.OutFile;
  if (out.find(":\\") != std::string::npos || out.starts_with("\\\\") || out.starts_with("/")) return out;
  const size_t cut = project.ProjectPath.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : project.ProjectPath.substr(0, cut + 1);
  return folder + out;
}

void mnMCIPlayClick(AuditionHost& host) {
  IgnoringErrors([&] {
    const ProjectState& project = host.Project();
    if (project.ProjectPath.empty()) {
      host.ShowMessage(GetMessageText("このコマンドを実行する前にプロジェクトを保存してください。"),
                       MessageIcon::None);
      return;
    }
    const std::string output = GeneratedOutputPath(project);
    if (!FileExists(output)) {
      host.ShowMessage(GetMessageText("wavファイルが生成されていません。"), MessageIcon::None);
      return;
    }
    // Reopening starts the file from its beginning, even if it was paused.
    if (IsOpenMode(MciMode(output))) MciClose(output);
    MciOpen(output);
    MciPlay(output);
  });
}

namespace {

// The output-file commands other than play: nothing for an unsaved project
// or a missing output file.
template <typename Action>
void OnOutputFile(AuditionHost& host, Action action) {
  IgnoringErrors([&] {
    const ProjectState& project = host.Project();
    if (project.ProjectPath.empty()) return;
    const std::string output = GeneratedOutputPath(project);
    if (!FileExists(output)) return;
    action(output);
  });
}

}  // namespace

void mnMCIPauseClick(AuditionHost& host) {
  OnOutputFile(host, [](const std::string& output) { MciPause(output); });
}

void mnMCIStopClick(AuditionHost& host) {
  OnOutputFile(host, [](const std::string& output) { MciClose(output); });
}

void tmrPlayingTimer(AuditionHost& host) {
  try {
    const std::string wave = AuditionFile();
    const std::string mode = MciMode(wave);
    PlayState& play = host.Play();
    // A paused wave comes this way too: its position is zeroed and its line hidden, but it stays
    // open for PlaySelection to resume. A stopped one is closed after a last redraw.
    if (mode != "playing") {
      play.PlayPosMs = 0;
      host.HidePlayLine();
      if (mode == "stopped") {
        host.RedrawNotes();
        MciClose(wave);
      }
      return;
    }
    play.PlayPosMs = ClampTo<int32_t>(RoundHalfEven(Val(MciStatus(wave, "position"))));
    if (play.PlayFollowNote >= 0) {
      host.ScrollToNote(play.PlayFollowNote, 0);
      host.DrawRollGrid();
    }
    host.RedrawNotes();
  } catch (...) {
    // A tick that fails leaves the play line as it is; the next one tries again.
  }
}

// Adds up note lengths from startNote until posMs falls inside one. With notes of 500, 250 and 500
// ms, position 600 gives the second note, StartMs 500 and LengthMs 250. A position past the last
// note gives the default spot.
PlayLineSpot LocatePlayLine(const NoteSequence& song, float projectTempo, int32_t startNote,
                            int32_t posMs) {
  PlayLineSpot spot;
  // Position 0 means no play line, which is what tmrPlayingTimer sets when nothing is playing.
  if (posMs == 0 || startNote < 0) return spot;
  const int32_t count = std::min<int32_t>(song.NoteCount(), static_cast<int32_t>(song.Lengs.size()));
  if (startNote >= count) return spot;
  float tempo = GetTempo(song, projectTempo, startNote);
  double start = 0;
  for (int32_t i = startNote; i < count; ++i) {
    const size_t n = static_cast<size_t>(i);
    float own = 0;
    // GetTempo has already settled the start note's tempo; a later note's own tempo holds until
    // another note sets one.
    if (i > startNote && n < song.Datas.size() && GetNoteTempo(song.Datas[n], own)) tempo = own;
    const double length = LengthToMs(song.Lengs[n], tempo);
    // The end is exclusive, so a position exactly on a boundary belongs to the later note.
    if (start <= posMs && posMs < start + length) {
      spot.Note = i;
      spot.StartMs = start;
      spot.LengthMs = length;
      return spot;
    }
    start += length;
  }
  return spot;
}

void SpeakScale(const std::string& voiceDir, int32_t note) {
  const std::string path = voiceDir + "\\system\\tones\\" + NoteNumToName(note) + ".wav";
  if (FileExists(path)) PlaySoundFile(path);
}

void CloseAuditionFile() {
  const std::string wave = AuditionFile();
  // The player lets go of the wave before it is deleted.
  MciClose(wave);
  if (FileExists(wave)) DeleteFile(wave);
}

}  // namespace nesk
