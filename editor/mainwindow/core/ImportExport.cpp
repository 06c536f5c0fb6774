// The File menu's import, export and append commands. An import chooses its
// track and reads the file before the window's project is replaced, so a
// cancelled chooser or a file that cannot be read keeps the project; an
// append reads into a copy of the song and adds its notes as one step.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ProjectPaths.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "songdata/InputBounds.h"
#include "services/Messages.h"
#include "songdata/OldProjectRead.h"
#include "songdata/ProjectFile.h"
#include "songdata/SelectTrack.h"
#include "songdata/SmfExport.h"
#include "songdata/SmfImport.h"
#include "songdata/VsqFile.h"

namespace nesk {

namespace {

// What reading one track of a MIDI or VSQ file gave.
enum class TrackRead { Read, Cancelled, Failed };

// The extension of a path's file name, from its last "." on, in lower case.
std::string LowerExtension(const std::string& path) { return AsciiLower(ExtensionPart(path)); }

void ShowBadFormat(MainWindowModel& m) {
  m.Ui().MessageBox(GetMessageText("ファイル形式が正しくありません"), "");
}

// One chosen track of a MIDI file stored from song's end on; tempo becomes
// the file's. An older project (".wsq") takes its track 2 without asking.
TrackRead ReadMidiTrack(MainWindowModel& m, const std::string& path, const std::string& extension,
                        NoteSequence& song, float& tempo) {
  const int16_t track = ChooseSmfImportTrack(ListSmfTracks(path), extension == ".wsq", m.Tracks());
  if (track < 0) return TrackRead::Failed;
  if (track == 0) return TrackRead::Cancelled;
  int32_t count = song.NoteCount();
  float read = tempo;
  if (ImportSmfTrack(path, track, count, read, song) < 0) return TrackRead::Failed;
  tempo = read;
  return TrackRead::Read;
}

TrackRead ReadVsqTrack(MainWindowModel& m, const std::string& path, NoteSequence& song, float& tempo) {
  int16_t track = ChooseVsqImportTrack(ListSmfTracks(path), m.Tracks());
  if (track < 0) return TrackRead::Failed;
  if (track == 0) return TrackRead::Cancelled;
  float read = tempo;
  if (ImportVsq(path, read, song, track) < 0) return TrackRead::Failed;
  tempo = read;
  return TrackRead::Read;
}

}  // namespace

void ImportSequence(MainWindowModel& m, const std::string& path) {
  const std::string extension = LowerExtension(path);
  const std::string name = BaseNameWithoutExtension(path);
  NoteSequence song;
  float tempo = 120.0f;
  TrackRead result = TrackRead::Read;
  if (extension == ".smf" || extension == ".mid") {
    result = ReadMidiTrack(m, path, extension, song, tempo);
  } else if (extension == ".vsq") {
    result = ReadVsqTrack(m, path, song, tempo);
  }
  if (result == TrackRead::Cancelled) return;
  if (result == TrackRead::Failed) {
    ShowBadFormat(m);
    return;
  }

  // Read: the file becomes a new, unsaved project.
  m.NewProject();
  m.StartLoadedProject();
  m.Song() = std::move(song);
  m.Song().SelStart = m.Song().SelEnd = m.Song().NoteCount();
  m.Project().Tempo = BoundTempo(tempo);
  m.ShowTempoStatus(tempo);
  if (m.Song().NoteCount() > 0) {
    m.Project().ProjectName = name;
    m.Project().OutFile = name;
  }
  m.ShowVoiceInfo();
  m.DrawRollGrid();
  m.RedrawNotes();
  m.Editor().SetModified(true);
}

void AppendFile(MainWindowModel& m, const std::string& path) {
  const std::string extension = LowerExtension(path);
  NoteSequence& song = m.Song();
  const int32_t first = song.NoteCount();
  const float tempoBefore = m.Project().Tempo;

  NoteSequence appended = song;
  appended.EqualizeArrays();
  if (extension == ".nks") {
    // Only the notes: none of the file's settings reaches the project.
    ProjectSettings ignored;
    int32_t index = appended.NoteCount();
    ReadProjectFile(path, ignored, index, appended);
    song = std::move(appended);
  } else if (extension == ".mid" || extension == ".wsq" || extension == ".smf") {
    float tempo = m.Project().Tempo;
    const TrackRead result = ReadMidiTrack(m, path, extension, appended, tempo);
    if (result == TrackRead::Cancelled) return;
    if (result == TrackRead::Failed) {
      ShowBadFormat(m);
      return;
    }
    song = std::move(appended);
    m.Project().Tempo = BoundTempo(tempo);
    m.ShowTempoStatus(tempo);
  } else {
    // Render batches (and any other file) report their own errors and then
    // leave the song as it was.
    try {
      OldProjectVoice voice;
      AppendRenderBatch(path, m.Project().VoiceDir, m.Project().Flags, m.Project().Tempo, song, voice);
    } catch (const std::exception& e) {
      if (EditorSettings().DebugMode) throw;
      m.Ui().MessageBox(e.what(), GetMessageText("予期せぬエラー"), UiButtons::Ok, UiIcon::Critical);
    }
    if (m.Project().Tempo != tempoBefore) m.ShowTempoStatus(m.Project().Tempo);
  }

  const int32_t last = song.NoteCount() - 1;
  if (last >= first) {
    std::string redo;
    for (int32_t i = first; i <= last; ++i) redo += "\r\n" + m.Editor().InsLine(i);
    m.Editor().PushUndoStep(DelLine(first, last), redo,
                            GetMessageText("追加で読込"));
    song.SelStart = first;
    song.SelEnd = last;
  }
  m.DrawRollGrid();
  m.RedrawNotes();
  // Marked modified also when the file added nothing.
  m.Editor().SetModified(true);
}

void ExportSequence(MainWindowModel& m, const std::string& path) {
  if (!ConfirmUnsavableText(m.Ui(), m.Song())) return;
  const ProjectState& p = m.Project();
  const std::string project = "@rem project=" + p.ProjectName;
  if (EndsWithNoCase(path, ".vsq")) {
    ExportVsq(p.Tempo, m.Song(), path);
  } else if (EndsWithNoCase(path, ".stm")) {
    ExportSmf(p.Tempo, {project}, m.Song(), path, "TM");
    m.Ui().MessageBox(GetMessageText("歌うTmidity形式のsmfファイルを生成します"), "");
  } else if (EndsWithNoCase(path, ".aqu")) {
    m.Ui().MessageBox(GetMessageText("AquesTone形式のsmfファイルを生成します"), "");
    ExportSmf(p.Tempo, {project}, m.Song(), path, "AQ");
  } else {
    ExportSmf(p.Tempo, {project, "@set tempo=" + FloatText(p.Tempo)}, m.Song(), path, "");
  }
}

void RegisterImportExportCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kImportCommand, [&m] {
    if (!m.AskSaveModified()) return;
    OpenRequest request;
    request.Title = GetMessageText("インポート");
    request.Filter = GetMessageText("SMF形式ファイル(*.smf,*.mid)|*.smf;*.mid|VSQ形式ファイル(*.vsq)|*.vsq");
    request.PathMustExist = true;
    const std::optional<std::string> path = m.Ui().OpenFileDialog(request);
    if (!path) return;
    ImportSequence(m, *path);
    m.UpdateTitle();
  });
  t.Add(kExportCommand, [&m] {
    SaveRequest request;
    request.Title = GetMessageText("形式を指定してエクスポート");
    request.Filter = "SMFファイル(*.mid)|*.mid|VSQ形式ファイル(*.vsq)|*.vsq|すべてのファイル(*.*)|*.*";
    request.FilterIndex = 1;
    request.FileName = ProposedSaveName(m.Project().ProjectPath, m.Project().ProjectName);
    request.PromptOverwrite = true;
    request.PathMustExist = true;
    const std::optional<std::string> path = m.Ui().SaveFileDialog(request);
    if (path) ExportSequence(m, *path);
  });
  t.Add(kAppendLoadCommand, [&m] {
    OpenRequest request;
    request.Title = GetMessageText("追加で読み込む");
    request.Filter = GetMessageText(
        "プロジェクトバッチファイル(*.bat)|*.bat|NESKスクリプト形式(*.nks)|*.nks|旧NESK形式ファイル(*.wsq)|*.wsq|"
        "すべてのファイル|*.*");
    request.FilterIndex = 2;
    request.FileMustExist = true;
    request.PathMustExist = true;
    const std::optional<std::string> path = m.Ui().OpenFileDialog(request);
    if (path) AppendFile(m, *path);
  });
}

}  // namespace nesk
