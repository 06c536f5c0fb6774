// The area drag: a press in the free part of the roll either draws a new
// note (the box grows with the pointer and the release inserts it) or sweeps
// a range whose notes are coloured as chosen while it runs and selected by
// the release. Which of the two is read at every event.
#include <algorithm>

#include "RollDrags.h"
#include "platform/numfmt.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"

namespace nesk {

void AreaDrag::Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  canvas::FeedbackControls& f = c_.roll.Feedback;
  if (IsDrawMode(v, e.shift)) {
    f.Shape1.rect = {SnapToNoteBoundary(c_.roll.Layout, c_.song.NoteCount(), e.x),
                     Floor(e.y / v.RowHeight) * static_cast<double>(v.RowHeight),
                     s.defaultLength / static_cast<double>(v.Zoom), static_cast<double>(v.RowHeight)};
    f.Shape1.visible = true;
  } else {
    f.Line1 = {true, e.x, 0, e.x, v.RollHeight, f.Line1.colour};
    f.Line2 = {true, e.x + 1, 0, e.x + 1, v.RollHeight, f.Line2.colour};
  }
  fx.feedback = true;
}

void AreaDrag::Motion(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  canvas::FeedbackControls& f = c_.roll.Feedback;
  if (IsDrawMode(v, e.shift)) {
    const double widest = 30720 / static_cast<double>(v.Zoom);
    const double width = std::clamp(e.x - f.Shape1.rect.left, 60.0, std::max(60.0, widest));
    f.Shape1.rect.top = Floor(e.y / v.RowHeight) * static_cast<double>(v.RowHeight);
    f.Shape1.rect.width = width;
  } else {
    f.Line2.x1 = f.Line2.x2 = e.x;
    SweepSelect(e.shift, false, s, fx);
  }
  fx.feedback = true;
}

void AreaDrag::Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) {
  canvas::FeedbackControls& f = c_.roll.Feedback;
  NoteSequence& song = c_.song;
  f.Shape1.visible = false;
  const bool draw = IsDrawMode(c_.roll.View, e.shift);
  if (draw) {
    InsertDrawnNote(s, fx);
  } else {
    f.Line1.visible = false;
    f.Line2.visible = false;
    SweepSelect(e.shift, true, s, fx);
  }
  fx.redraw = true;
  fx.feedback = true;
  if (draw && song.SelStart >= 0 && song.SelStart < song.NoteCount()) {
    fx.tempoStatus = GetTempo(song, s.tempo, song.SelStart);
    c_.state.ActiveNote = song.SelStart;
  }
}

// The drawn box becomes a note of the next entry lyric, its length rounded
// down to the quantize unit (at least 60), inserted with the lyric's step as
// one history step.
void AreaDrag::InsertDrawnNote(const GestureSettings& s, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  const canvas::TwipRect& box = c_.roll.Feedback.Shape1.rect;
  NoteSequence& song = c_.song;
  SongEditor& editor = c_.editor;
  std::string redoLyric, undoLyric;
  const std::string lyric = editor.NextEntryLyric(redoLyric, undoLyric);
  const int32_t q = std::max(1, s.quantize);
  int32_t length = ClampTo<int32_t>(Floor(box.width * v.Zoom / q) * q);
  if (length < 60) length = 60;
  int32_t position = NoteAtX(c_.roll.Layout, song.NoteCount(), box.left);
  const int32_t note = v.NoteAtY(box.top);
  editor.InsertNoteAt(position, length, lyric, note, false);
  if (s.midiSendNote) {
    fx.previewNote = song.Notes[static_cast<size_t>(position)];
    fx.previewTimerMs = ClampTo<int32_t>(RoundHalfEven(LengthToMs(length, GetTempo(song, s.tempo, position))));
  }
  song.SelStart = song.SelEnd = position;
  const std::string undo = JoinLines(undoLyric, DelLine(position, position));
  const std::string redo = JoinLines(redoLyric, editor.InsLine(position));
  RecordStep(undo, redo, "ノートの挿入");
}

// The view scrolls by one quarter note when the sweep's moving edge is over
// a note cut by the view's left or right edge.
void AreaDrag::ScrollAtEdge(GestureEffects& fx) {
  RollView& v = c_.roll.View;
  canvas::FeedbackControls& f = c_.roll.Feedback;
  const std::vector<NoteLayoutRec>& lay = c_.roll.Layout.NoteLayout;
  const double a = f.Line2.x1;
  for (int32_t j = 0; j < c_.song.NoteCount(); ++j) {
    const NoteLayoutRec& r = lay[static_cast<size_t>(j)];
    if (r.left <= a && a <= r.left + r.width) {
      const int d = r.left < 0 ? -1 : (r.left + r.width > v.RollWidth ? 1 : 0);
      const int32_t next = v.HScroll1.Value + d;
      if (d != 0 && next >= v.HScroll1.Min && next <= v.HScroll1.Max) {
        v.HScroll1.Value = next;
        f.Line1.x1 -= d * kQuarterNote / static_cast<double>(v.Zoom);
        f.Line1.x2 = f.Line1.x1;
        fx.redraw = true;
        fx.scrolled = true;
      }
      break;
    }
  }
}

// The notes between the two lines (with Shift, also the selection) are
// painted as chosen over the roll, their seconds shown; the release selects
// them.
void AreaDrag::SweepSelect(int shift, bool commit, const GestureSettings& s, GestureEffects& fx) {
  const RollView& v = c_.roll.View;
  const canvas::FeedbackControls& f = c_.roll.Feedback;
  NoteSequence& song = c_.song;
  const int32_t count = song.NoteCount();
  std::vector<NoteLayoutRec>& lay = c_.roll.Layout.NoteLayout;
  if (static_cast<int32_t>(lay.size()) < count) lay.resize(static_cast<size_t>(count));
  ScrollAtEdge(fx);

  const double lo = std::min(f.Line1.x1, f.Line2.x1);
  const double hi = std::max(f.Line1.x1, f.Line2.x1);
  int32_t first = count, last = count;
  if (shift == canvas::kShiftKey) {
    first = song.SelStart;
    last = song.SelEnd;
  }
  bool anyChosen = false;
  double secs = 0;
  double x = -static_cast<double>(v.HScroll1.Value) * kQuarterNote / v.Zoom;
  const EditorSettingsData& c = EditorSettings();
  fx.paint.SetFontPoints(v.RollFontPoints());
  for (int32_t i = 0; i < count; ++i) {
    const size_t ui = static_cast<size_t>(i);
    const int32_t leng = ui < song.Lengs.size() ? song.Lengs[ui] : 0;
    const double w = leng / static_cast<double>(v.Zoom);
    const bool rest = IsRestLyric(song.Words[ui]);
    NoteLayoutRec& r = lay[ui];
    if (r.noteTempo == 0) r.noteTempo = s.tempo > 0 ? s.tempo : 120;
    r.left = static_cast<float>(x);
    r.width = static_cast<float>(w + 15);
    const bool chosen = (x + w >= lo && x <= hi) ||
                        (shift == canvas::kShiftKey && IsBetween(song.SelStart, i, song.SelEnd));
    canvas::Colour fill, text;
    if (chosen) {
      secs += leng / static_cast<double>(r.noteTempo) / 32;
      last = i;
      const bool top = !anyChosen;
      if (top) first = i;
      anyChosen = true;
      fill = top ? (rest ? c.COLOR_NOTE_RTOP : c.COLOR_NOTE_TOP) : (rest ? c.COLOR_NOTE_RSEL : c.COLOR_NOTE_SEL);
      text = top ? c.COLOR_NOTE_TTOP : c.COLOR_NOTE_TSEL;
    } else {
      fill = rest ? c.COLOR_NOTE_RNOR : c.COLOR_NOTE_NOR;
      text = c.COLOR_NOTE_TNOR;
    }
    if (x + w > 0 && x < v.RollWidth) {
      if (!v.ShowCurve) {
        fx.paint.FillBox(x, r.top, w, r.height - 15, fill);
        fx.paint.Box(x, r.top, w, r.height - 15, text);
        fx.paint.Text(x + 15, r.top + 15, song.Words[ui], text);
      } else if (!rest) {
        fx.paint.FillBox(x, r.top + v.RowHeight - 30, w, 30, fill);
      }
    }
    x += w;
  }
  if (commit) {
    song.SelStart = first;
    song.SelEnd = last;
  }
  if (count > 0 && song.SelStart >= 0 && song.SelStart < count)
    fx.tempoBox = FormatNumber(lay[static_cast<size_t>(song.SelStart)].noteTempo, "0.00");
  fx.status2 = FormatFixed(secs, 6, 6) + " sec";
}

}  // namespace nesk
