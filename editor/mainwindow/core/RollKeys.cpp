/*
 * Turns key releases, double clicks, lyric box events and popup menu picks into commands and note
 * edits. A key press is stored with its modifier state, and the release looks that state up and
 * triggers a command, opens a popup or does nothing. The lyric box and the alias popup share state
 * in m.Entry(): opening either one stores what the later commit or choice reads, along with the
 * note it belongs to (SelStart for the box, ActiveNote for the aliases). Lyric edits and note
 * insertion are pushed as undo steps.
 */
#include "mainwindow/RollKeys.h"

#include <algorithm>
#include <utility>

#include "mainwindow/CommandTable.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/LyricEntry.h"
#include "mainwindow/MainWindowModel.h"
#include "pianoroll/RollMenuNames.h"
#include "services/Messages.h"
#include "songdata/NoteSequence.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {
namespace {

bool IsNote(MainWindowModel& m, int32_t i) { return i >= 0 && i < m.Song().NoteCount(); }

void Popup(MainWindowModel& m, const char* menu) {
  PopupRequest p;
  p.menu = menu;
  m.Window().PopupMenu(p);
}

// Clears visible before the window is told, so a focus loss that follows finds the box closed and
// LyricBoxFocusLost returns without committing. The text stays in the state for CommitLyric to
// read afterwards.
void HideLyricBox(MainWindowModel& m) {
  LyricBoxState& box = m.Entry().lyricBox;
  box.visible = false;
  m.Window().ShowLyricBox(box);
}

// Gives note SelStart the box's lyric as one history step; false when the
// lyric was already the note's.
bool CommitLyric(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  int32_t i = song.SelStart;
  const std::string& text = m.Entry().lyricBox.text;
  if (!IsNote(m, i) || text == song.Words[static_cast<size_t>(i)]) return false;
  // The undo line has to be taken before SetNoteLyric, since PropLine describes the note as it
  // stands; the second call below gives the redo line.
  const std::string undo = m.Editor().PropLine(i);
  m.SetNoteLyric(i, text);
  m.Editor().SetModified(true);
  m.Editor().PushUndoStep(undo, m.Editor().PropLine(i), GetMessageText("歌詞の変更"));
  return true;
}

// The keys with no modifier.
void PlainKey(MainWindowModel& m, int keyCode) {
  CommandTable& t = m.Commands();
  switch (keyCode) {
    case kKeyLeft: t.Trigger(kNoteBackCommand); break;
    case kKeyRight: t.Trigger(kNoteNextCommand); break;
    case 'B': Popup(m, kNoteToolsMenu); break;
    case 'G': t.Trigger(kModeButtons, 0); break;
    case 'H': t.Trigger(kModeButtons, 1); break;
    case 'I': t.Trigger(kAutoVibratoCommand); break;
    case 'N': Popup(m, kPluginMenu); break;
    case 'O': t.Trigger(kOmakaseCommand); break;
    case 'U': t.Trigger(kAutoCombineCommand); break;
    case 'V':
      if (m.ActiveNote() >= 0) ShowAliasMenu(m, m.ActiveNote());
      break;
    case 'X': t.Trigger(kShowCurveCommand); break;
    case 'Y': t.Trigger(kAutoPitchCommand); break;
    case 'Z': t.Trigger(kShowParamsToggle); break;
    default: break;
  }
}

void CtrlKey(MainWindowModel& m, int keyCode) {
  CommandTable& t = m.Commands();
  switch (keyCode) {
    case kKeyEnter: t.Trigger(kPropertyItem); break;
    case kKeyRight: t.Trigger(kLastNoteCommand); break;
    case kKeyLeft: t.Trigger(kFirstNoteCommand); break;
    default: break;
  }
}

// ---- Alias popup and the popup menus' entries ------------------------------

void ChooseAlias(MainWindowModel& m, int32_t item) {
  // The menu counts from 1: item 1 is aliases[0], and an item of 0 or beyond the list is ignored.
  // The note is the one ShowAliasMenu made active, checked again here against the song's current
  // length.
  const int32_t a = m.ActiveNote();
  const std::vector<std::string>& aliases = m.Entry().aliases;
  if (!IsNote(m, a) || item < 1 || static_cast<size_t>(item) > aliases.size()) return;
  const std::string undo = m.Editor().PropLine(a);
  m.Song().Words[static_cast<size_t>(a)] = aliases[static_cast<size_t>(item) - 1];
  const std::string redo = m.Editor().PropLine(a);
  // Picking the alias the note already has leaves both lines equal, so no step is pushed and the
  // project is not marked modified.
  if (redo == undo) return;
  m.Editor().SetModified(true);
  m.Editor().PushUndoStep(undo, redo, GetMessageText("歌詞の変更"));
  RedrawPair(m);
}

void CleanSelectionCache(MainWindowModel& m) {
  const NoteSequence& song = m.Song();
  // The selection may run backwards: SelStart 5 and SelEnd 2 clean notes 2 to 5, both ends
  // included. In an empty song hi is -1 and the loop does not run.
  const int32_t lo = std::max(0, std::min(song.SelStart, song.SelEnd));
  const int32_t hi = std::min(std::max(song.SelStart, song.SelEnd), song.NoteCount() - 1);
  for (int32_t i = lo; i <= hi; ++i) m.DeleteNoteCache(i);
}

// Inserts one note, its lyric asked for, before SelStart (at the end when
// nothing is selected) as one step.
void InsertOneNote(MainWindowModel& m) {
  std::string text = "R";
  if (!m.Ui().InputBox(text, GetMessageText("挿入する音を入力"))) return;
  NoteSequence& song = m.Song();
  int32_t at = std::clamp(song.SelStart, 0, song.NoteCount());
  m.Editor().InsertNoteAt(at, m.View().DefaultLength, text, 36, true);
  song.SelStart = at;
  m.Editor().PushUndoStep(DelLine(at, at), m.Editor().InsLine(at), GetMessageText("ノートの挿入"));
}

}  // namespace

void RollKeyDown(MainWindowModel& m, int keyCode, int shift) { m.Entry().keysDown[keyCode] = shift; }

// The modifiers held at the press decide, not those at the release: with Ctrl+Right where Ctrl is
// let go first, the stored 2 still selects CtrlKey. A release with no stored press uses the state
// passed in. Values other than 0 and 2 trigger nothing.
void RollKeyUp(MainWindowModel& m, int keyCode, int shift) {
  std::map<int, int>& down = m.Entry().keysDown;
  if (const auto pressed = down.find(keyCode); pressed != down.end()) {
    shift = pressed->second;
    down.erase(pressed);
  }
  m.Guard([&] {
    if (shift == 0) PlainKey(m, keyCode);
    if (shift == 2) CtrlKey(m, keyCode);
  });
}

void RollFocusLost(MainWindowModel& m) {
  // Presses still waiting for their release are forgotten, so a stale modifier state cannot be
  // applied to a later release.
  m.Entry().keysDown.clear();
  m.RollAbort();
}

void RollDoubleClick(MainWindowModel& m) {
  PointerState& s = m.Gestures().State();
  if (s.ActiveNote < 0) return;
  // A press below the note does not open the lyric box; the flag is cleared once handled, so it
  // counts for one double click.
  if (s.PressBelowNote) {
    const RollView& v = m.Roll().View;
    if (v.ShowCurve && v.ShowNoteParams == 1) m.Trigger(kPropertyItem);
    s.PressBelowNote = false;
    return;
  }
  ShowLyricBox(m, s.ActiveNote);
}

void ShowLyricBox(MainWindowModel& m, int32_t index) {
  m.Guard([&] {
    const std::vector<NoteLayoutRec>& layout = m.Roll().Layout.NoteLayout;
    // The layout is checked as well as the song, because the box takes its position from the
    // note's layout record.
    if (!IsNote(m, index) || static_cast<size_t>(index) >= layout.size()) return;
    const NoteLayoutRec& r = layout[static_cast<size_t>(index)];
    LyricBoxState& box = m.Entry().lyricBox;
    box.top = r.top;
    // A note starting left of the visible edge gets its box at 0: a left of -40 becomes 0, while
    // -1 is kept.
    box.left = r.left < -1 ? 0 : r.left;
    box.text = m.Song().Words[static_cast<size_t>(index)];
    box.refusedText.clear();
    box.visible = true;
    // CommitLyric writes to SelStart, so the note being edited must be the selection start.
    m.Song().SelStart = index;
    m.Window().ShowLyricBox(box);
  });
}

void LyricBoxEdited(MainWindowModel& m, const std::string& text) { m.Entry().lyricBox.text = text; }

void LyricBoxEnter(MainWindowModel& m) {
  // A lyric the project file cannot keep leaves the box open for mending,
  // with the focus back in it once the message is closed.
  LyricBoxState& box = m.Entry().lyricBox;
  // While the refusal message is open the box may lose focus; this flag makes LyricBoxFocusLost
  // ignore that, so the box stays open.
  box.refusing = true;
  const bool refused = RefuseUnsavableLyric(m.Ui(), box.text);
  box.refusing = false;
  if (refused) {
    box.refusedText = box.text;
    m.Window().SetFocus(kLyricBox);
    return;
  }
  m.Guard([&] {
    HideLyricBox(m);
    NoteSequence& song = m.Song();
    if (song.SelStart >= 0 && song.SelStart < song.NoteCount()) {
      CommitLyric(m);
      m.Commands().Trigger(kNoteNextCommand);
      // The active note follows wherever the next-note command left SelStart, unless that is
      // outside the song.
      if (IsNote(m, song.SelStart)) m.ActiveNote() = song.SelStart;
      RedrawPair(m);
    } else {
      m.ActiveNote() = -1;
      song.SelStart = song.SelEnd = song.NoteCount();
    }
  });
  m.Window().SetFocus(kRollSurface);
}

void LyricBoxEscape(MainWindowModel& m) {
  // Hiding comes before the focus change, so the focus loss finds the box invisible and the typed
  // text is dropped uncommitted.
  HideLyricBox(m);
  m.Window().SetFocus(kRollSurface);
}

void LyricBoxFocusLost(MainWindowModel& m) {
  LyricBoxState& box = m.Entry().lyricBox;
  if (!box.visible || box.refusing) return;
  m.Guard([&] {
    HideLyricBox(m);
    // Text already refused on Enter and left unchanged is discarded without showing the message a
    // second time.
    if (!box.refusedText.empty() && box.text == box.refusedText) return;
    if (!RefuseUnsavableLyric(m.Ui(), box.text) && CommitLyric(m)) RedrawPair(m);
  });
}

void ShowAliasMenu(MainWindowModel& m, int32_t index) {
  if (!IsNote(m, index)) return;
  std::vector<std::string> aliases = ListAliasesOfMora(m.Song().Words[static_cast<size_t>(index)]);
  if (aliases.empty()) return;
  // The list is kept in the order the menu shows it, because ChooseAlias gets back just a position
  // in it.
  m.Entry().aliases = std::move(aliases);
  m.Window().SetMenuList(kSampleItems, m.Entry().aliases);
  m.ActiveNote() = index;
  Popup(m, kSampleMenu);
}

void RegisterRollPopupCommands(MainWindowModel& m, CommandTable& t) {
  t.AddIndexed(kSampleItems, [&m](int32_t i) { ChooseAlias(m, i); });
  auto forward = [&t](const char* name, std::vector<const char*> commands) {
    // The command list is captured by value because the handler outlives this call; the table is
    // held by reference. Commands run in list order, which is why cutting copies before it
    // deletes.
    t.Add(name, [&t, commands] {
      for (const char* c : commands) t.Trigger(c);
    });
  };
  forward(kGenerateItem, {kPlayCommand});
  forward(kPlayOnlyItem, {kPlayAgainCommand});
  forward(kCutNoteItem, {kCopyCommand, kDeleteCommand});
  forward(kCopyNoteItem, {kCopyCommand});
  forward(kPasteNoteItem, {kPasteCommand});
  forward(kDeleteNoteItem, {kDeleteCommand});
  forward(kPasteHereItem, {kPasteNoteItem});
  t.Add(kCleanCacheItem, [&m] { CleanSelectionCache(m); });
  t.Add(kInsertNoteItem, [&m] { InsertOneNote(m); });
}

}  // namespace nesk
