// Mode2: a note's pitch described by a portamento (PBS, PBW, PBY, PBM) and a
// vibrato (VBR). The commands of the roll's point popup (segment shape, add
// or remove a portamento point, remove the vibrato), the render button that
// writes the computed curves into the notes' pitch-bend field, and the pitch
// command that opens the mode-2 dialog on the selection.
//
// A note's computed curve also reads the curves of the notes on either side
// (the previous note's portamento and vibrato run into it, the next note's
// portamento starts inside it), so a change of one note's mode-2 options
// makes the cached renders of its neighbours stale as well.
#include "mainwindow/Mode2Commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "pianoroll/RollMenuNames.h"
#include "render/NoteRender.h"
#include "services/Messages.h"
#include "songdata/Mode2Points.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr size_t kMaxPortamentoWidths = 51;
// The shape letters of PBM items: S curve (empty), straight, R and J.
constexpr const char* kShapeLetters[] = {"", "s", "r", "j"};

bool Mode2On(MainWindowModel& m) { return m.Commands().Checked(kMode2Toggle); }

void Redraw(MainWindowModel& m) {
  m.DrawRollGrid();
  m.RedrawNotes();
}

// The note SelStart when it lies in the song, else -1.
int32_t SelectedNote(MainWindowModel& m) {
  const NoteSequence& song = m.Song();
  return song.SelStart >= 0 && song.SelStart < song.NoteCount() ? song.SelStart : -1;
}

// Deletes the cached renders of notes first..last and of the note on either
// side of them.
void DeleteMode2Caches(MainWindowModel& m, int32_t first, int32_t last) {
  const int32_t from = std::max(first - 1, 0);
  const int32_t to = std::min(last + 1, m.Song().NoteCount() - 1);
  for (int32_t i = from; i <= to; ++i) m.DeleteNoteCache(i);
}

// PROP lines of the sung notes first..last, each followed by CR LF.
std::string SungLines(MainWindowModel& m, int32_t first, int32_t last) {
  std::string text;
  for (int32_t i = first; i <= last; ++i)
    if (!IsRestLyric(m.Song().Words[static_cast<size_t>(i)]))
      text += m.Editor().PropLine(i) + kCrLf;
  return text;
}

// One option of note s changed under a property change with the caption;
// on a change the caches go and the roll is redrawn.
template <typename Edit>
void ChangeNoteOptions(MainWindowModel& m, int32_t s, const char* caption, Edit edit) {
  m.Song().EqualizeArrays();
  m.Editor().BeginPropChange(s, s, GetMessageText(caption));
  edit(m.Song().Datas[static_cast<size_t>(s)]);
  if (!m.Editor().EndPropChange()) return;
  DeleteMode2Caches(m, s, s);
  Redraw(m);
}

void AddPortamentoPoint(MainWindowModel& m) {
  const int32_t s = SelectedNote(m);
  if (s < 0) return;
  std::vector<std::string> widths = SplitText(GetNoteOption(m.Song().Datas[static_cast<size_t>(s)], "PBW"), " ");
  if (widths.size() >= kMaxPortamentoWidths) return;
  ChangeNoteOptions(m, s, "ポルタメント点を増やす", [&](std::string& data) {
    if (widths.size() == 1 && widths[0].empty()) {
      widths[0] = "30";
    } else {
      widths.push_back("30");
    }
    SetNoteOption(data, "PBW", JoinText(widths, " "));
  });
}

void RemovePortamentoPoint(MainWindowModel& m) {
  const int32_t s = SelectedNote(m);
  if (s < 0) return;
  const std::string& data = m.Song().Datas[static_cast<size_t>(s)];
  std::vector<std::string> widths = SplitText(GetNoteOption(data, "PBW"), " ");
  if (widths.size() < 2) return;
  const size_t u = widths.size() - 1;
  std::vector<std::string> heights = SplitText(GetNoteOption(data, "PBY"), " ");
  ChangeNoteOptions(m, s, "ポルタメント点を減らす", [&](std::string& d) {
    widths.resize(u);
    heights.resize(u);
    heights[u - 1].clear();
    SetNoteOption(d, "PBW", JoinText(widths, " "));
    SetNoteOption(d, "PBY", JoinText(heights, " "));
  });
}

void RemoveVibrato(MainWindowModel& m) {
  const int32_t s = SelectedNote(m);
  if (s < 0) return;
  ChangeNoteOptions(m, s, "ビブラートの削除", [](std::string& d) { SetNoteOption(d, "VBR", ""); });
}

void RenderButton(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  const int32_t first = std::max(std::min(song.SelStart, song.SelEnd), 0);
  const int32_t last = std::min(std::max(song.SelStart, song.SelEnd), song.NoteCount() - 1);
  if (first <= last && Mode2On(m)) {
    song.EqualizeArrays();
    const std::string undo = SungLines(m, first, last);
    RenderMode2Range(m, first, last);
    const std::string redo = SungLines(m, first, last);
    m.Editor().PushUndoStep(undo, redo, GetMessageText("ピッチをレンダリング"));
    m.Editor().SetModified(true);
    if (m.Commands().Checked(kTraceToggle)) Redraw(m);
  }
  m.Window().SetFocus(kRollSurface);
}

// Mode2: the dialog on the selection; otherwise the pitch-bend editor on the
// one selected note.
void PitchCommand(MainWindowModel& m) {
  if (Mode2On(m)) {
    EditMode2Range(m);
    return;
  }
  const NoteSequence& song = m.Song();
  if (song.NoteCount() > 0 && song.SelStart == song.SelEnd) EditNotePitch(m);
}

}  // namespace

void MainWindowModel::NormalizePBW(int32_t& leng, std::string& data, float tempo) {
  nesk::NormalizePBW(leng, data, tempo);
}

Mode2DialogArgs Mode2DialogFor(MainWindowModel& m, int32_t st, int32_t en) {
  Mode2DialogArgs args;
  args.St = st;
  args.En = en;
  args.GetTempo = [&m](int32_t index) { return m.GetTempo(index); };
  args.NormalizePBW = [&m](int32_t& leng, std::string& data, float tempo) {
    m.NormalizePBW(leng, data, tempo);
  };
  return args;
}

void CalcMode2Pitch(MainWindowModel& m, int32_t index) {
  m.Song().EqualizeArrays();
  nesk::CalcMode2Pitch(index, m.Song(), m.Project().Tempo);
}

void RenderMode2Range(MainWindowModel& m, int32_t first, int32_t last) {
  NoteSequence& song = m.Song();
  song.EqualizeArrays();
  first = std::max(first, 0);
  last = std::min(last, song.NoteCount() - 1);
  if (first > last) return;
  // The tempos in force at notes i - 2, i - 1 and i, carried along the range.
  float t2 = m.GetTempo(first - 2), t1 = m.GetTempo(first - 1), t0 = m.GetTempo(first);
  for (int32_t i = first; i <= last; ++i) {
    if (i > first) {
      t2 = t1;
      t1 = t0;
      float stp = 0;
      std::string env;
      GetOptions(song.Datas[static_cast<size_t>(i)], t0, stp, env);
    }
    const float prev = i > 0 ? t1 : t0;
    nesk::CalcMode2Pitch(i, song, t0, prev, i > 1 ? t2 : prev);
    std::string& data = song.Datas[static_cast<size_t>(i)];
    std::vector<std::string> fields = SplitText(data, "\t");
    if (fields.size() < 4) fields.resize(6);
    fields[kPitchList] = GetNoteOption(data, "pitches");
    data = JoinText(fields, "\t");
    SetNoteOption(data, "pitches", "");
    SetNoteOption(data, "expression", "");
  }
}

void SetSegmentShape(MainWindowModel& m, int16_t shape) {
  const int32_t s = SelectedNote(m);
  const int32_t hot = m.Gestures().State().HotPitchPoint;
  if (s < 0 || hot < 1 || shape < 0 || shape > 3) return;
  m.Song().EqualizeArrays();
  std::string& data = m.Song().Datas[static_cast<size_t>(s)];
  const std::string undo = m.Editor().PropLine(s);
  std::vector<std::string> shapes = SplitText(GetNoteOption(data, "PBM"), " ");
  const size_t k = static_cast<size_t>(hot - 1);
  if (shapes.size() < k + 1) shapes.resize(k + 1);
  shapes[k] = kShapeLetters[shape];
  SetNoteOption(data, "PBM", JoinText(shapes, " "));
  const std::string redo = m.Editor().PropLine(s);
  if (undo == redo) return;
  DeleteMode2Caches(m, s, s);
  m.Editor().PushUndoStep(undo + kCrLf, redo + kCrLf, GetMessageText("線種の変更"));
  m.Editor().SetModified(true);
  Redraw(m);
}

void EditMode2Range(MainWindowModel& m) {
  NoteSequence& song = m.Song();
  const int32_t first = std::min(song.SelStart, song.SelEnd);
  const int32_t last = std::min(std::max(song.SelStart, song.SelEnd), song.NoteCount() - 1);
  // A negative first would open the dialog on the stored defaults instead.
  if (first < 0 || first >= song.NoteCount()) return;
  song.EqualizeArrays();
  const std::string undo = m.Editor().PropLines(first, last);
  Mode2DialogArgs args = Mode2DialogFor(m, first, last);
  if (!m.Ui().ShowMode2Dialog(song, args)) return;
  const std::string redo = m.Editor().PropLines(first, last);
  m.Editor().PushUndoStep(undo, redo, GetMessageText("ピッチコントロール"));
  m.Editor().SetModified(true);
  DeleteMode2Caches(m, first, last);
  Redraw(m);
}

void RegisterMode2Commands(MainWindowModel& m, CommandTable& t) {
  t.Add(kRenderButton, [&m] { RenderButton(m); });
  for (int16_t shape = 0; shape < 4; ++shape)
    t.Add(kShapeItems[shape], [&m, shape] { SetSegmentShape(m, shape); });
  t.Add(kAddPointItem, [&m] { AddPortamentoPoint(m); });
  t.Add(kRemovePointItem, [&m] { RemovePortamentoPoint(m); });
  t.Add(kRemoveVibratoItem, [&m] { RemoveVibrato(m); });
  for (const char* name : {kPitchItem, kPitchEditorCommand, kPointSettingsItem}) t.Add(name, [&m] { PitchCommand(m); });
}

}  // namespace nesk
