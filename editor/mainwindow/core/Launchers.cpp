// The menu commands that open the note dialogs, the automatic note tools,
// the voice-bank editors and the settings dialogs. A dialog that edits notes
// works on the song in place; its launcher turns an accepted dialog into one
// history step over the notes it may have changed, deletes their cached
// renders and redraws the roll. A cancelled dialog leaves everything as it
// was. The settings and voice-bank launchers record nothing.
#include <algorithm>
#include <functional>
#include <string>

#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "pianoroll/RollMenuNames.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"

namespace nesk {

namespace {

// The envelope a note has when it names none of its own.
constexpr const char* kBuiltInEnvelope = "0 5 35 0 100 100 0";

// How a launcher limits the selection to the song.
enum class Clamp {
  ToWords,  // en limited to the last note; nothing when st lies beyond it
  ToCount,  // nothing when st >= NoteCount; en limited to NoteCount - 1
};

struct Range {
  int32_t st = 0, en = 0;
};

bool SelectedRange(MainWindowModel& m, Clamp clamp, Range& r) {
  const NoteSequence& song = m.Song();
  r.st = std::min(song.SelStart, song.SelEnd);
  r.en = std::max(song.SelStart, song.SelEnd);
  const int32_t count = song.NoteCount();
  if (clamp == Clamp::ToWords) {
    r.en = std::min(r.en, count - 1);
    return r.st <= count - 1;
  }
  if (r.st >= count) return false;
  r.en = std::min(r.en, count - 1);
  return true;
}

// Runs one dialog over notes first..last: the PROP lines before it, the
// dialog (false: cancelled), the lines after it; with equalityTest an
// unchanged range records nothing. Otherwise the range's caches go, one step
// is recorded under the caption and the roll is redrawn.
void RecordAround(MainWindowModel& m, int32_t first, int32_t last, bool equalityTest,
                  const std::string& caption, const std::function<bool()>& dialog) {
  SongEditor& ed = m.Editor();
  const std::string undo = ed.PropLines(first, last);
  if (!dialog()) return;
  const std::string redo = ed.PropLines(first, last);
  if (equalityTest && redo == undo) return;
  for (int32_t i = first; i <= last; ++i) m.DeleteNoteCache(i);
  ed.PushUndoStep(undo, redo, GetMessageText(caption));
  ed.SetModified(true);
  m.DrawRollGrid();
  m.RedrawNotes();
}

// A tool over st..en that may also change the note before st.
int32_t WithNoteBefore(int32_t st) { return st > 0 ? st - 1 : st; }

using ToolDialog = bool (UiPort::*)(NoteSequence&, NoteToolArgs&);

void RunTool(MainWindowModel& m, ToolDialog dialog, bool noteBefore, bool equalityTest,
             bool withTempo, const std::string& caption) {
  Range r;
  if (!SelectedRange(m, Clamp::ToCount, r)) return;
  NoteToolArgs args;
  if (withTempo) args.Tempo = m.GetTempo(r.st);
  args.ProjectTempo = m.Project().Tempo;
  args.St = r.st;
  args.En = r.en;
  const int32_t first = noteBefore ? WithNoteBefore(r.st) : r.st;
  RecordAround(m, first, r.en, equalityTest, caption,
               [&] { return (m.Ui().*dialog)(m.Song(), args); });
}

void ToneProperty(MainWindowModel& m) {
  Range r;
  if (!SelectedRange(m, Clamp::ToWords, r)) return;
  if (r.st == r.en) m.Gestures().State().PopupNote = r.st;
  NotePropertyArgs args;
  args.St = r.st;
  args.En = r.en;
  args.ProjCacheDir = m.Project().CacheDir;
  args.OtoPath = m.Project().VoiceDir;
  RecordAround(m, r.st, r.en, true, "音符のプロパティ",
               [&] { return m.Ui().ShowNoteProperty(m.Song(), args) != 0; });
}

void Omakase(MainWindowModel& m) {
  Range r;
  if (!SelectedRange(m, Clamp::ToCount, r)) return;
  SongEditor& ed = m.Editor();
  const int32_t first = WithNoteBefore(r.st);
  const int32_t last = m.Song().NoteCount() - 1;
  const std::string undoSel = ed.PropLines(first, r.en);
  const std::string undoAll = ed.PropLines(0, last);
  NoteToolArgs args;
  args.Tempo = m.GetTempo(r.st);
  args.ProjectTempo = m.Project().Tempo;
  args.St = r.st;
  args.En = r.en;
  const int32_t result = m.Ui().ShowOmakase(m.Song(), args);
  if (result <= 0) return;
  // 2: the selection (and the note before it) changed; otherwise every note.
  const bool selection = result == 2;
  const int32_t from = selection ? first : 0;
  const int32_t to = selection ? r.en : last;
  for (int32_t i = from; i <= to; ++i) m.DeleteNoteCache(i);
  ed.PushUndoStep(selection ? undoSel : undoAll, ed.PropLines(from, to),
                  GetMessageText("おま☆かせ"));
  ed.SetModified(true);
  m.DrawRollGrid();
  m.RedrawNotes();
}

void DefaultEnvelope(MainWindowModel& m) {
  EnvelopeDialogArgs args;
  args.Tempo = 120;
  args.Length = 480;
  args.Env = EditorSettings().DefaultEnv;
  args.Pre = "20";
  args.Ovl = "10";
  args.Pre0 = 20;
  args.Ovl0 = 10;
  args.Pre1 = 0;
  args.Ovl1 = 0;
  if (!m.Ui().ShowEnvelopeDialog(args)) return;
  EditorSettings().DefaultEnv = args.Env == kBuiltInEnvelope ? std::string() : args.Env;
}

void EditAlias(MainWindowModel& m) {
  const ProjectState& p = m.Project();
  VoicesetManagerArgs args;
  args.CacheDir = p.CacheDir.empty() ? m.TempDir() + "\\temp.cache" : p.CacheDir;
  args.OtoFolder = p.VoiceDir;
  const NoteSequence& song = m.Song();
  if (song.SelStart >= 0 && song.SelStart < song.NoteCount()) {
    const size_t i = static_cast<size_t>(song.SelStart);
    args.Target2 = song.Words[i];
    args.Target = ApplyPrefixMap(song.Notes[i], args.Target2);
    if (EditorSettings().CheckVoiceFile) {
      std::string name = args.Target;
      std::vector<std::string> entry = FindOtoEntry(name);
      if (entry.empty() || entry[0].empty()) args.Target = args.Target2;
    }
  }
  args.NoFolderMatching = m.Ui().ControlKeyHeld();
  args.Tool2Path = p.Tool2;
  const std::string folder = args.OtoFolder;
  if (m.Ui().ShowVoicesetManager(args)) LoadOtoIni(folder);
}

// The launchers and the dialog each opens.
struct Launcher {
  const char* name;
  UiDialog dialog;
  std::function<void(MainWindowModel&)> run;
};

}  // namespace

void EditNotePitch(MainWindowModel& m) {
  Range r;
  if (!SelectedRange(m, Clamp::ToWords, r)) return;
  PitchEditorArgs args;
  args.Tempo = m.GetTempo(r.st);
  args.OtoPath = m.Project().VoiceDir;
  args.CachePath = m.Project().CacheDir;
  args.Index = r.st;
  RecordAround(m, r.st, r.st, true, "ピッチの編集",
               [&] { return m.Ui().ShowPitchEditor(m.Song(), args); });
}

void RegisterLauncherCommands(MainWindowModel& m, CommandTable& t) {
  const Launcher launchers[] = {
      {kPropertyItem, UiDialog::NoteProperty, ToneProperty},
      {kAutoVibratoCommand, UiDialog::AutoVibrato,
       [](MainWindowModel& m) { RunTool(m, &UiPort::ShowAutoVibrato, false, false, true, "オートで波打たせる"); }},
      {kAutoCombineCommand, UiDialog::AutoCombine,
       [](MainWindowModel& m) { RunTool(m, &UiPort::ShowAutoCombine, true, false, true, "母音結合"); }},
      {kAutoPitchCommand, UiDialog::AutoPitch,
       [](MainWindowModel& m) { RunTool(m, &UiPort::ShowAutoPitch, true, false, true, "オートピッチ"); }},
      {kRarivazIzarizCommand, UiDialog::SuffixBroker,
       [](MainWindowModel& m) { RunTool(m, &UiPort::ShowSuffixBroker, false, true, false, "歌詞の変更"); }},
      {kVolumeFuncCommand, UiDialog::VolumeScaler,
       [](MainWindowModel& m) { RunTool(m, &UiPort::ShowVolumeScaler, false, true, false, "強さの変更"); }},
      {kOmakaseCommand, UiDialog::Omakase, Omakase},
      {kDefaultBaseCommand, UiDialog::DefaultProperty, [](MainWindowModel& m) { m.Ui().ShowDefaultProperty(); }},
      {kDefaultEnvelopeCommand, UiDialog::Envelope, DefaultEnvelope},
      {kDefaultPitchCommand, UiDialog::Mode2,
       [](MainWindowModel& m) {
         Mode2DialogArgs args = Mode2DialogFor(m, -1, -1);
         m.Ui().ShowMode2Dialog(m.Song(), args);
       }},
      {kEditAliasCommand, UiDialog::VoicesetManager, EditAlias},
      {kEditPrefixMapCommand, UiDialog::PrefixMap,
       [](MainWindowModel& m) {
         const std::string folder = m.Project().VoiceDir;
         if (m.Ui().ShowPrefixMap(folder)) LoadPrefixMap(folder);
       }},
      {kWordListItem, UiDialog::FromList, [](MainWindowModel& m) { m.Commands().Trigger(kInsertFromListCommand); }},
  };
  for (const Launcher& l : launchers) {
    t.Add(l.name, [&m, run = l.run] { run(m); });
    t.SetEnabled(l.name, m.Ui().Offers(l.dialog));
  }
}

}  // namespace nesk
