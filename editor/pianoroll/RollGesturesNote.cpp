// The note drag: a press on a note box selects it and shows the box, moves
// follow the pointer with the box, the key label or the intensity number,
// and the release turns what the feedback shows into one history step.
#include <algorithm>

#include "RollDrags.h"
#include "platform/numfmt.h"
#include "services/NoteNames.h"
#include "songdata/Mode2Points.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

// The length the grip was dropped at, to the nearest quantize unit (at least
// one unit once past half of it); 60 for a box pulled shorter than that.
int32_t DroppedLength(double boxWidth, double zoom, int32_t quantize) {
  const int32_t length = ClampTo<int32_t>(RoundHalfEven((boxWidth - 15) * zoom));
  if (length <= 60) return 60;
  const int32_t q = std::max(1, quantize);
  if (q / 2.0 > length) return q;
  return ClampTo<int32_t>(
      RoundHalfEven(Floor(length / static_cast<double>(q) + 0.5) * static_cast<double>(q)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Press

void NoteDrag::Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  PointerState& st = c_.state;
  const int32_t i = st.ActiveNote;
  const NoteLayoutRec r = c_.roll.Layout.NoteLayout[static_cast<size_t>(i)];
  const double dx = e.x - r.left;
  const double dy = e.y - r.top;
  canvas::FeedbackControls& f = c_.roll.Feedback;
  Select(i, e.shift, s, fx);
  pressIntensity_ = static_cast<float>(static_cast<double>(GetIntensity(c_.song, i)) * 15);
  f.lbNumber.caption = IntensityCaption(pressIntensity_);
  if (v.ShowCurve && dx <= r.width - 60 && dy < v.RowHeight - 60) {
    f.lbNumber.fore = EditorSettings().COLOR_NOTE_SEL;
    f.lbNumber.top = r.top - v.RowHeight + 30;
    f.lbNumber.left = std::max(0.0f, r.left + 60);
    f.lbNumber.visible = true;
    f.Shape1.rect.width = r.width;
  } else {
    f.Shape1.rect = {r.left, r.top, r.width, r.height};
    f.Shape1.visible = true;
    SetKeyLabelFromShape(c_.roll, fx);
  }
  if (dx <= r.width - 60 && st.GroupMove) {
    SelectionBounds(i);
    f.Shape2.visible = true;
  }
  fx.feedback = true;
  fx.redrawNotes = true;
  st.PressX = ClampTo<int32_t>(RoundHalfEven(dx));
  st.PressY = ClampTo<int32_t>(RoundHalfEven(dy));
}

// Shift extends the selection to the note; a press inside a selection of
// several notes keeps it (moving them together when the settings say so);
// any other press selects the note alone.
void NoteDrag::Select(int32_t i, int shift, const GestureSettings& s, GestureEffects& fx) {
  NoteSequence& song = c_.song;
  if (shift == canvas::kShiftKey) {
    if (i < song.SelStart) {
      song.SelStart = i;
    } else if (i > song.SelEnd) {
      song.SelEnd = i;
    }
  } else if (IsBetween(song.SelStart, i, song.SelEnd) && song.SelStart != song.SelEnd) {
    c_.state.GroupMove = s.multiMove;
  } else {
    c_.state.GroupMove = false;
    song.SelStart = song.SelEnd = i;
    fx.tempoStatus = c_.roll.Layout.NoteLayout[static_cast<size_t>(i)].noteTempo;
  }
}

// Shape2 frames the shown boxes of the selection.
void NoteDrag::SelectionBounds(int32_t index) {
  const std::vector<NoteLayoutRec>& lay = c_.roll.Layout.NoteLayout;
  const NoteLayoutRec& r = lay[static_cast<size_t>(index)];
  double left = r.left + r.width, right = r.left, top = r.top, bottom = r.top + r.height;
  const int32_t lo = std::max(0, std::min(c_.song.SelStart, c_.song.SelEnd));
  const int32_t hi = std::min<int32_t>(std::max(c_.song.SelStart, c_.song.SelEnd),
                                       static_cast<int32_t>(lay.size()) - 1);
  for (int32_t j = lo; j <= hi; ++j) {
    const NoteLayoutRec& q = lay[static_cast<size_t>(j)];
    if (q.left + q.width >= 0 && q.left <= c_.roll.View.RollWidth) {
      left = std::min<double>(left, q.left);
      right = std::max<double>(right, q.left + q.width);
      top = std::min<double>(top, q.top);
      bottom = std::max<double>(bottom, q.top + q.height);
    }
  }
  c_.roll.Feedback.Shape2.rect = {left, top, right - left, bottom - top};
}

// ---------------------------------------------------------------------------
// Move

void NoteDrag::Motion(const canvas::PointerEvent& e, const GestureSettings&, GestureEffects& fx) {
  const int32_t a = c_.state.ActiveNote;
  const std::vector<NoteLayoutRec>& lay = c_.roll.Layout.NoteLayout;
  if (a >= 0 && a < static_cast<int32_t>(lay.size())) {
    const NoteLayoutRec& r = lay[static_cast<size_t>(a)];
    Follow(a, e.x - r.left, e.y - r.top, fx);
    return;
  }
  // The pressed note is no longer laid out (the song changed under the
  // drag): the feedback follows the pointer over whichever note it is on.
  Hover(c_, e, fx, [&](int32_t i, double dx, double dy) { Follow(i, dx, dy, fx); });
}

// The grip widens or narrows Shape1, the intensity band counts the number up
// or down, and the box itself moves by rows and note boundaries (the frame of
// a group move by rows only).
void NoteDrag::Follow(int32_t i, double dx, double dy, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  const PointerState& st = c_.state;
  const NoteLayoutRec r = c_.roll.Layout.NoteLayout[static_cast<size_t>(i)];
  canvas::FeedbackControls& f = c_.roll.Feedback;
  if (st.PressX > r.width - 60) {
    if (40 / v.Zoom < dx && dx <= 30720 / v.Zoom) f.Shape1.rect.width = dx;
  } else if (v.ShowCurve && st.PressY < v.RowHeight - 60) {
    const double value = std::clamp<double>(pressIntensity_ + (st.PressY - dy), 0, 3000);
    f.lbNumber.caption = IntensityCaption(value);
  } else {
    const double old = f.Shape1.rect.top;
    f.Shape1.rect.top = Floor((r.top + dy) / v.RowHeight) * static_cast<double>(v.RowHeight);
    if (st.GroupMove) {
      f.Shape2.rect.top += f.Shape1.rect.top - old;
    } else {
      f.Shape1.rect.left = SnapToNoteBoundary(c_.roll.Layout, c_.song.NoteCount(), r.left + dx);
    }
    SetKeyLabelFromShape(c_.roll, fx);
  }
  fx.feedback = true;
}

// ---------------------------------------------------------------------------
// Release

// In the curve view a press in the band at the top of the box changed the
// intensity; otherwise a box whose width still matches the note's length was
// moved, and any other was resized.
void NoteDrag::Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  canvas::FeedbackControls& f = c_.roll.Feedback;
  NoteSequence& song = c_.song;
  const int32_t i = c_.state.ActiveNote;
  c_.state.PopupNote = i;
  if (i < 0 || i >= song.NoteCount()) {
    f.Shape1.visible = f.Shape2.visible = f.lbNumber.visible = false;
    fx.feedback = true;
    return;
  }
  const size_t ui = static_cast<size_t>(i);
  const std::vector<NoteLayoutRec>& lay = c_.roll.Layout.NoteLayout;
  const float noteTempo = lay.size() > ui ? lay[ui].noteTempo : s.tempo;
  Step step;
  if (c_.state.PressY < v.RowHeight - 60 && v.ShowCurve) {
    step = ChangeIntensity(i, fx);
  } else {
    const int64_t keptPixels = Floor(song.Lengs[ui] / v.Zoom / 15 + 0.5);
    if (keptPixels == RoundHalfEven(f.Shape1.rect.width - 15) / 15) {
      step = MoveOrTranspose(i, e.shift, fx);
    } else {
      step = Resize(i, e.shift, s, noteTempo);
    }
  }
  f.Shape1.visible = false;
  f.Shape2.visible = false;
  f.lbNumber.visible = false;
  // A drag that changed nothing was a click: it selects the note alone
  // unless Shift extended the selection.
  if (RecordStep(step.undo, step.redo, "ノートの変更")) {
    fx.deleteCache.push_back(i);
  } else if (e.shift != canvas::kShiftKey) {
    song.SelStart = song.SelEnd = i;
  }
  fx.tempoStatus = noteTempo;
  fx.redraw = true;
  fx.feedback = true;
}

NoteDrag::Step NoteDrag::ChangeEach(int32_t a, int32_t b, const std::function<void(size_t)>& change,
                                    GestureEffects& fx) {
  Step t;
  const int step = a <= b ? 1 : -1;
  for (int32_t j = a;; j += step) {
    t.undo += kCrLf + c_.editor.PropLine(j);
    change(static_cast<size_t>(j));
    t.redo += kCrLf + c_.editor.PropLine(j);
    fx.deleteCache.push_back(j);
    if (j == b) break;
  }
  return t;
}

// The number shown is the note's new intensity; a group takes the same
// change, each note kept within 0 to 200.
NoteDrag::Step NoteDrag::ChangeIntensity(int32_t i, GestureEffects& fx) {
  NoteSequence& song = c_.song;
  const double shown = Val(c_.roll.Feedback.lbNumber.caption);
  const int64_t delta = RoundHalfEven(shown - GetIntensity(song, i));
  if (delta == 0) return {};
  if (c_.state.GroupMove) {
    const int32_t count = song.NoteCount();
    return ChangeEach(std::min(song.SelStart, count - 1), std::min(song.SelEnd, count - 1),
                      [&](size_t j) {
                        const int32_t k = static_cast<int32_t>(j);
                        SetIntensity(song, k, Clamp(GetIntensity(song, k) + delta, 0, 200));
                      },
                      fx);
  }
  Step t;
  t.undo = c_.editor.PropLine(i);
  SetIntensity(song, i, ClampTo<int32_t>(RoundHalfEven(shown)));
  t.redo = c_.editor.PropLine(i);
  return t;
}

// The row of Shape1 is the new note number; dropped at another place the
// note moves there (Shift copies it), otherwise it only changes its row.
NoteDrag::Step NoteDrag::MoveOrTranspose(int32_t i, int shift, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  const canvas::ShapeRecord& shape = c_.roll.Feedback.Shape1;
  const int32_t newNote = Clamp(v.NoteAtRowTop(shape.rect.top), 0, 83);
  const int32_t p = NoteAtX(c_.roll.Layout, c_.song.NoteCount(), shape.rect.left);
  // At the very start of the view a note may also be dropped at x 0 when the
  // view shows the song's beginning.
  const bool leftOk = shape.rect.left > 0 || (v.HScroll1.Value == 0 && shape.rect.left >= 0);
  if (p != i && leftOk) return MoveOrCopy(i, p, newNote, shift);
  return Transpose(i, newNote, fx);
}

NoteDrag::Step NoteDrag::MoveOrCopy(int32_t i, int32_t to, int32_t newNote, int shift) {
  NoteSequence& song = c_.song;
  SongEditor& editor = c_.editor;
  const size_t ui = static_cast<size_t>(i);
  const int32_t leng = song.Lengs[ui];
  const std::string word = song.Words[ui];
  const std::string data = song.Datas[ui];
  song.SelStart = song.SelEnd = to;
  int32_t p = to > i ? to + 1 : to;
  editor.InsertNoteAt(p, leng, word, newNote, false);
  song.Datas[static_cast<size_t>(p)] = data;
  Step t{DelLine(p, p), editor.InsLine(p)};
  if (shift != canvas::kShiftKey) {
    const int32_t old = p >= i ? i : i + 1;
    t.undo = JoinLines(editor.InsLine(old), t.undo);
    t.redo = JoinLines(t.redo, DelLine(old, old));
    editor.DeleteNotes(old, old, false);
  }
  return t;
}

// A group move changes every selected note by the same number of rows.
NoteDrag::Step NoteDrag::Transpose(int32_t i, int32_t newNote, GestureEffects& fx) {
  NoteSequence& song = c_.song;
  const size_t ui = static_cast<size_t>(i);
  const int32_t delta = newNote - song.Notes[ui];
  if (delta == 0) return {};
  if (c_.state.GroupMove) {
    const int32_t count = song.NoteCount();
    song.SelEnd = std::min(song.SelEnd, count - 1);
    return ChangeEach(std::clamp(song.SelStart, 0, count - 1), std::clamp(song.SelEnd, 0, count - 1),
                      [&](size_t j) {
                        song.Notes[j] = Clamp(static_cast<int64_t>(song.Notes[j]) + delta, 0, 83);
                      },
                      fx);
  }
  Step t;
  t.undo = c_.editor.PropLine(i);
  song.Notes[ui] = newNote;
  t.redo = c_.editor.PropLine(i);
  return t;
}

// The grip sets the note's length; the next note takes up the difference as
// FitNextNote says, and a sung note's portamento is pulled back inside its
// new length.
NoteDrag::Step NoteDrag::Resize(int32_t i, int shift, const GestureSettings& s, float noteTempo) {
  NoteSequence& song = c_.song;
  SongEditor& editor = c_.editor;
  const size_t ui = static_cast<size_t>(i);
  int32_t newLength = DroppedLength(c_.roll.Feedback.Shape1.rect.width, c_.roll.View.Zoom, s.quantize);
  Step t = FitNextNote(i, shift, newLength);
  // An unchanged length records nothing for note i, but a change already
  // made to the next note (one of no length merged away) is still a step.
  if (newLength == song.Lengs[ui]) {
    if (!t.undo.empty()) song.SelStart = song.SelEnd = i;
    return t;
  }
  t.undo = JoinLines(editor.PropLine(i), t.undo);
  song.Lengs[ui] = newLength;
  if (!IsRestLyric(song.Words[ui])) {
    int32_t length = newLength;
    NormalizePBW(length, song.Datas[ui], noteTempo);
  }
  t.redo = JoinLines(editor.PropLine(i), t.redo);
  song.SelStart = song.SelEnd = i;
  return t;
}

// Without Shift, a note with a next one: before a rest, or with Ctrl, the
// next note gives or takes the difference and is merged away when less than
// 80 units of it would stay; otherwise the note cannot grow, and shortened by
// 80 units or more it leaves the rest of its length as a new note after it (a
// rest, or with Shift and another key a note of the same lyric).
NoteDrag::Step NoteDrag::FitNextNote(int32_t i, int shift, int32_t& newLength) {
  NoteSequence& song = c_.song;
  SongEditor& editor = c_.editor;
  if (shift == canvas::kShiftKey || i == song.NoteCount() - 1) return {};
  const size_t ui = static_cast<size_t>(i);
  int32_t n = i + 1;
  const size_t un = static_cast<size_t>(n);
  const int32_t L = song.Lengs[ui];
  Step t;
  if ((IsRestLyric(song.Words[un]) || shift / 2 == 1) && shift % 2 == 0) {
    const int64_t S = static_cast<int64_t>(L) + song.Lengs[un];
    if (newLength >= S - 80) {
      newLength = ClampTo<int32_t>(S);
      t.undo = editor.InsLine(n);
      editor.DeleteNotes(n, n, false);
      t.redo = DelLine(n, n);
    } else {
      t.undo = editor.PropLine(n);
      song.Lengs[un] = ClampTo<int32_t>(S - newLength);
      t.redo = editor.PropLine(n);
    }
  } else if (newLength >= L - 80) {
    newLength = L;
  } else {
    const std::string lyric = shift % 2 == 1 ? song.Words[ui] : std::string("R");
    editor.InsertNoteAt(n, L - newLength, lyric, song.Notes[ui], false);
    t.undo = DelLine(n, n);
    t.redo = editor.InsLine(n);
  }
  return t;
}

}  // namespace nesk
