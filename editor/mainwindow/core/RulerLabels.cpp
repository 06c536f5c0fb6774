/*
 * Handles the labels and tempo marks that notes carry on the ruler, and the project tempo box.
 * RulerPress stores the index of the note under the pointer in PopupNote, RulerRelease builds the
 * popup from it, and the commands that edit a note use the same index later, after testing it with
 * IsNote. Both marks live in the note's own data as the options "label" and "tempo", where an
 * empty value counts as no mark. Label editing takes two calls: ShowLabelEditor puts the note's
 * index in the box's tag, and CommitLabelEditor reads it back.
 */
#include "mainwindow/RulerLabels.h"

#include <stdexcept>

#include "mainwindow/CommandTable.h"
#include "canvas/Feedback.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "pianoroll/RollMenuNames.h"
#include "pianoroll/RollScroll.h"
#include "platform/numfmt.h"
#include "services/Messages.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"

namespace nesk {
namespace {

// Strips spaces and tabs only; text made up of nothing else becomes empty, which CommitLabelEditor
// then stores as no label.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Returns a reference into the shared gesture state; -1 means the last ruler press hit no note.
int32_t& PopupNote(MainWindowModel& m) { return m.Gestures().State().PopupNote; }

bool IsNote(MainWindowModel& m, int32_t i) { return i >= 0 && i < m.Song().NoteCount(); }

// Indexes Datas without a check, so callers must have passed IsNote or be looping below NoteCount.
std::string Option(MainWindowModel& m, int32_t i, const char* key) {
  return GetNoteOption(m.Song().Datas[static_cast<size_t>(i)], key);
}

void PublishJumpList(MainWindowModel& m) {
  m.Window().SetMenuList(kJumpItems, m.Ruler().jumpList);
}

// index counts from 1, so 1 takes jumpList[0]; 0, the table's default of -1 and anything past the
// list are ignored. The list holds captions and no note numbers, so the song is searched again and
// the first note with an equal label is the target.
void Jump(MainWindowModel& m, int32_t index) {
  const RulerState& r = m.Ruler();
  if (index < 1 || static_cast<size_t>(index) > r.jumpList.size()) return;
  const std::string caption = r.jumpList[static_cast<size_t>(index) - 1];
  for (int32_t b = 0; b < m.Song().NoteCount(); ++b) {
    const std::string label = Option(m, b, "label");
    if (!label.empty() && label == caption) {
      ScrollToNote(m.Roll().View, m.Song(), b);
      m.Window().SetScrollValue(kRollHScroll, m.Roll().View.HScroll1.Value);
      RedrawPair(m);
      return;
    }
  }
}

void GotoLabel(MainWindowModel& m) {
  // This call also refills the jump list the popup is about to show; 0 means there is nothing to
  // jump to.
  if (ShowRulerMenu(m) == 0) return;
  PopupRequest p;
  p.menu = kJumpMenu;
  // The jump menu is shared with the ruler's popup, where these items can appear; here only the
  // labels are wanted.
  for (const char* item : {kJumpSeparator, kRulerSelectionTopCommand, kRulerSelectionEndCommand})
    p.visible.emplace_back(item, false);
  m.Window().PopupMenu(p);
}

void EditLabel(MainWindowModel& m) {
  if (IsNote(m, PopupNote(m))) ShowLabelEditor(m, PopupNote(m));
}

void DeleteLabel(MainWindowModel& m) {
  const int32_t p = PopupNote(m);
  if (!IsNote(m, p)) return;
  // The change to the note's data has to fall between BeginPropChange and EndPropChange, and the
  // roll is redrawn only when the latter returns true.
  m.Editor().BeginPropChange(p, p, GetMessageText("ラベルの削除"));
  SetNoteOption(m.Song().Datas[static_cast<size_t>(p)], "label", "");
  if (m.Editor().EndPropChange()) RedrawPair(m);
}

// The tempo box and the tempo marks take the tempos the project reader
// takes back; anything else is refused with a message that gives the range.
bool RefuseTempo(MainWindowModel& m, double tempo) {
  // True means refused, with the message already shown, so callers just stop.
  if (IsTempoInRange(tempo)) return false;
  m.Ui().MessageBox(RangeMessage(GetMessageText("テンポ"), DoubleText(kLowestTempo), DoubleText(kHighestTempo)), "",
                    UiButtons::Ok, UiIcon::Warning);
  return true;
}

// 0 (or no number) removes the mark; a tempo that cannot be saved and
// rendered is refused.
void SetTempoMark(MainWindowModel& m) {
  const int32_t p = PopupNote(m);
  // Unlike DeleteTempoMark, which returns quietly, this throws when no note was hit, so the caller
  // has to catch it.
  if (!IsNote(m, p)) throw std::out_of_range("no note under the ruler popup");
  std::string answer = Option(m, p, "tempo");
  const std::string caption = GetMessageText("テンポの設定");
  if (!m.Ui().InputBox(answer, caption)) return;
  const float x = static_cast<float>(Val(answer));
  // Zero skips the range test because here it stands for removing the mark.
  if (x != 0 && RefuseTempo(m, x)) return;
  // The undo line must be taken before SetNoteOption changes the data; the redo line is read from
  // the same note afterwards.
  const std::string undo = m.Editor().PropLine(p);
  std::string& data = m.Song().Datas[static_cast<size_t>(p)];
  if (x != 0) {
    const std::string text = FormatNumber(x, "0.00");
    m.Window().SetControlText(kTempoBox, text);
    SetNoteOption(data, "tempo", text);
  } else {
    SetNoteOption(data, "tempo", "");
  }
  m.Editor().SetModified(true);
  m.Editor().PushUndoStep(undo, m.Editor().PropLine(p), caption);
  RedrawPair(m);
}

void DeleteTempoMark(MainWindowModel& m) {
  const int32_t p = PopupNote(m);
  if (!IsNote(m, p)) return;
  const std::string undo = m.Editor().PropLine(p);
  SetNoteOption(m.Song().Datas[static_cast<size_t>(p)], "tempo", "");
  m.Editor().SetModified(true);
  m.Editor().PushUndoStep(undo, m.Editor().PropLine(p), GetMessageText("テンポ設定を削除"));
  RedrawPair(m);
}

}  // namespace

// Rebuilds the jump list from the song in note order and returns the number of labels. Duplicate
// labels are kept as separate entries.
int32_t ShowRulerMenu(MainWindowModel& m) {
  if (m.Song().NoteCount() == 0) return 0;
  std::vector<std::string>& labels = m.Ruler().jumpList;
  labels.clear();
  for (int32_t b = 0; b < m.Song().NoteCount(); ++b) {
    std::string label = Option(m, b, "label");
    if (!label.empty()) labels.push_back(std::move(label));
  }
  PublishJumpList(m);
  return static_cast<int32_t>(labels.size());
}

canvas::DisplayList RulerOverlay(const RulerState& r) {
  canvas::ShapeRecord frame;
  frame.visible = r.frameVisible;
  frame.rect = {r.frameLeft, r.frameTop, r.frameWidth, r.frameHeight};
  frame.border = canvas::Rgb(128, 128, 255);
  frame.borderPixels = 2;
  canvas::DisplayList list;
  canvas::AppendShape(frame, list);
  return list;
}

void RulerPress(MainWindowModel& m, const canvas::PointerEvent& e) {
  PointerState& s = m.Gestures().State();
  s.PressX = static_cast<int32_t>(RoundHalfEven(e.x));
  s.PressY = static_cast<int32_t>(RoundHalfEven(e.y));
  // Cleared first, so a press beside the notes cannot leave an earlier note as the target of the
  // commands.
  s.PopupNote = -1;
  RulerState& r = m.Ruler();
  const std::vector<NoteLayoutRec>& layout = m.Roll().Layout.NoteLayout;
  for (size_t i = 0; i < layout.size(); ++i) {
    const NoteLayoutRec& n = layout[i];
    // Both edges are excluded: a note with left 100 and width 50 is hit between 100 and 150, but
    // not at either value. The loop runs on after a hit, so the last match counts.
    if (n.left < e.x && e.x < n.left + n.width) {
      s.PopupNote = static_cast<int32_t>(i);
      if (e.button == canvas::kButtonRight) {
        r.frameLeft = n.left - 15;
        r.frameWidth = n.width - 15;
        r.frameVisible = true;
      }
    }
  }
  if (r.frameVisible) m.Window().Repaint(surface::kRollFeedback);
}

void RulerRelease(MainWindowModel& m, const canvas::PointerEvent& e) {
  m.Guard([&] {
    if (e.button != canvas::kButtonRight) return;
    ShowRulerMenu(m);
    const int32_t p = PopupNote(m);
    const bool note = IsNote(m, p);
    // The test of note comes first because Option must not be called with -1.
    const bool label = note && !Option(m, p, "label").empty();
    const bool tempo = note && !Option(m, p, "tempo").empty();
    const NoteSequence& song = m.Song();
    const bool selection = song.NoteCount() != 0 && song.SelStart < song.NoteCount();
    PopupRequest req;
    req.menu = kRulerMenu;
    // A note without a label offers adding one, a labelled note offers renaming and deleting; the
    // tempo item needs just a note, its removal an existing mark.
    req.visible = {{kJumpMenu, true},          {kJumpSeparator, selection},
                   {kRulerSelectionTopCommand, selection}, {kRulerSelectionEndCommand, selection},
                   {kAddLabelCommand, note && !label}, {kRenameLabelCommand, label},
                   {kDeleteLabelCommand, label},          {kRulerTempoSeparator, note},
                   {kRulerTempoCommand, note},          {kDeleteTempoCommand, tempo}};
    m.Window().PopupMenu(req);
  });
  // Placed after the guarded part so that the frame is also taken down when the early return for
  // other buttons was used.
  if (m.Ruler().frameVisible) {
    m.Ruler().frameVisible = false;
    m.Window().Repaint(surface::kRollFeedback);
  }
}

void ShowLabelEditor(MainWindowModel& m, int32_t note) {
  if (!IsNote(m, note)) return;
  LabelEditorState& box = m.Ruler().labelEditor;
  const std::vector<NoteLayoutRec>& layout = m.Roll().Layout.NoteLayout;
  // The layout may hold fewer entries than the song; such a note gets the box at 0 + 15.
  box.left = (static_cast<size_t>(note) < layout.size() ? layout[static_cast<size_t>(note)].left : 0) + 15;
  box.top = 30;
  box.text = Option(m, note, "label");
  const double w = m.RulerMeasure().TextWidth(box.text, 0);
  // At least 900 wide, otherwise the text plus 60: a text of 500 gives 900, one of 1000 gives
  // 1060. The two cases meet at 840.
  box.width = w < 840 ? 900 : w + 60;
  box.tag = std::to_string(note);
  box.visible = true;
  m.Window().ShowLabelEditor(box);
}

void CommitLabelEditor(MainWindowModel& m, const std::string& text) {
  LabelEditorState& box = m.Ruler().labelEditor;
  double n = 0;
  if (!ParseDecimal(box.tag, n)) return;
  const int32_t note = static_cast<int32_t>(RoundHalfEven(n));
  // The tag is used up and the box hidden before the edit; the window gets the new box state at
  // the end even if the note no longer exists.
  box.tag.clear();
  box.visible = false;
  box.text = text;
  if (IsNote(m, note)) {
    m.Editor().BeginPropChange(note, note, GetMessageText("ラベルの変更"));
    SetNoteOption(m.Song().Datas[static_cast<size_t>(note)], "label", Trim(text));
    if (m.Editor().EndPropChange()) RedrawPair(m);
  }
  m.Window().ShowLabelEditor(box);
}

void TempoBoxClick(MainWindowModel& m) {
  m.Guard([&] {
    std::string answer = FloatText(m.Project().Tempo);
    if (m.Ui().InputBox(answer, GetMessageText("全体のテンポの変更"))) {
      // Narrowed to float before the comparison, so that an unchanged answer is compared in the
      // precision of the stored tempo. Zero has no special meaning here and goes through the range
      // test.
      const float v = static_cast<float>(Val(answer));
      if (!RefuseTempo(m, v) && v != m.Project().Tempo) {
        m.Project().Tempo = v;
        RedrawPair(m);
        const NoteSequence& song = m.Song();
        const int32_t sel = song.SelStart;
        const bool inSong = sel >= 0 && sel < song.NoteCount();
        const std::vector<NoteLayoutRec>& layout = m.Roll().Layout.NoteLayout;
        // Shows the tempo at the selection's start if that note has a layout entry, otherwise the
        // new project tempo.
        m.ShowTempoStatus(inSong && static_cast<size_t>(sel) < layout.size()
                              ? layout[static_cast<size_t>(sel)].noteTempo
                              : m.Project().Tempo);
        m.Editor().SetModified(true);
      }
    }
  });
  // Runs after Cancel or a refused tempo too, so the keyboard returns to the roll.
  m.Window().SetFocus(kRollSurface);
}

// The actions keep a reference to m, so the model must outlive the table's use of them. Adding and
// renaming share EditLabel, since the editor opens with the note's present label, empty or not.
void RegisterLabelCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kGotoLabelCommand, [&m] { GotoLabel(m); });
  t.AddIndexed(kJumpItems, [&m](int32_t i) { Jump(m, i); });
  t.Add(kAddLabelCommand, [&m] { EditLabel(m); });
  t.Add(kRenameLabelCommand, [&m] { EditLabel(m); });
  t.Add(kDeleteLabelCommand, [&m] { DeleteLabel(m); });
  t.Add(kTempoItem, [&m] { SetTempoMark(m); });
  t.Add(kRulerTempoCommand, [&m] { SetTempoMark(m); });
  t.Add(kDeleteTempoCommand, [&m] { DeleteTempoMark(m); });
}

}  // namespace nesk
