#include "pianoroll/RollGestures.h"

#include <algorithm>
#include <cmath>

#include "pianoroll/RollMenuNames.h"
#include "platform/numfmt.h"
#include "services/Messages.h"
#include "services/NoteNames.h"
#include "songdata/Mode2Points.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kFullWidthBlank = "\xE3\x80\x80";  // U+3000

// a, CR LF, b; either side may be empty.
std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + kCrLf + b;
}

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi));
}

// The note pass lays a note whose row or span is out of view left of x 0, so
// its box ends at or before the view's left edge: it is never hit, and no
// position is taken from it.
bool LaidOutHidden(const NoteLayoutRec& r) { return r.left + r.width <= 0; }

}  // namespace

void HitTestNote(const RollLayout& layout, double x, double y, float& left, float& top,
                 int32_t& index) {
  index = -1;
  for (size_t i = 0; i < layout.NoteLayout.size(); ++i) {
    const NoteLayoutRec& r = layout.NoteLayout[i];
    left = r.left;
    top = r.top;
    if (LaidOutHidden(r)) continue;
    if (r.left <= x && x < r.left + r.width && r.top <= y && y < r.top + r.height) {
      index = static_cast<int32_t>(i);
      return;
    }
  }
}

int32_t NoteAtX(const RollLayout& layout, int32_t noteCount, double x) {
  const int32_t n = std::min<int32_t>(noteCount, static_cast<int32_t>(layout.NoteLayout.size()));
  if (n <= 0 || x < layout.NoteLayout[0].left) return 0;
  for (int32_t k = 0; k < n; ++k) {
    const NoteLayoutRec& r = layout.NoteLayout[static_cast<size_t>(k)];
    if (LaidOutHidden(r)) continue;
    if (static_cast<float>(r.left + r.width - 15) > x) {
      const NoteLayoutRec& next = layout.NoteLayout[static_cast<size_t>(std::min(k + 1, n - 1))];
      if (k < n - 1 && !LaidOutHidden(next) && x >= next.left) return k + 1;
      return k;
    }
  }
  return n;
}

float SnapToNoteBoundary(const RollLayout& layout, int32_t noteCount, double x) {
  const int32_t n = std::min<int32_t>(noteCount, static_cast<int32_t>(layout.NoteLayout.size()));
  if (n <= 0) return 0;
  const int32_t k = NoteAtX(layout, n, x);
  if (k >= n) {
    const NoteLayoutRec& last = layout.NoteLayout[static_cast<size_t>(n) - 1];
    return last.left + last.width;
  }
  return layout.NoteLayout[static_cast<size_t>(k)].left;
}

bool IsDrawMode(const RollView& view, int shift) { return shift == canvas::kAltKey || view.DrawMode; }

int32_t GetIntensity(const NoteSequence& song, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= song.Datas.size()) return 100;
  const std::string field = GetNoteDataField(song.Datas[static_cast<size_t>(index)], kIntensity);
  if (field.empty()) return 100;
  return ClampTo<int32_t>(RoundHalfEven(Val(field)));
}

void SetIntensity(NoteSequence& song, int32_t index, int32_t value) {
  if (index < 0 || static_cast<size_t>(index) >= song.Datas.size()) return;
  SetNoteDataField(song.Datas[static_cast<size_t>(index)], kIntensity, std::to_string(value));
}

bool RollGestures::Dragging() const {
  return state_.noteDragActive || state_.areaDragActive || state_.pitchDragActive ||
         state_.vibratoDragActive || roll_.MouseIsDown;
}

std::string RollGestures::IntensityCaption(double v) const {
  return std::to_string(RoundHalfEven(v) / 15) + kFullWidthBlank;
}

void RollGestures::SetKeyLabelFromShape(GestureEffects& fx) {
  const RollView& v = roll_.view;
  roll_.view.KeyLabelRow = ClampTo<int16_t>(
      RoundHalfEven(84 - roll_.feedback.Shape1.rect.top / v.RowHeight - v.VScroll1.Value));
  fx.feedback = true;
}

// ---------------------------------------------------------------------------
// Press

GestureEffects RollGestures::Press(const canvas::PointerEvent& e, const GestureSettings& s) {
  GestureEffects fx;
  RollView& v = roll_.view;
  RollLayout& layout = roll_.layout;
  state_.activeNote = -1;
  state_.hotPitchPoint = -1;
  state_.hotVibratoHandle = -1;

  if (e.button == canvas::kButtonRight && e.shift == canvas::kAltKey) {
    float l, t;
    int32_t i;
    HitTestNote(layout, e.x, e.y, l, t, i);
    if (i < 0) {
      fx.previewNote = v.NoteAtY(e.y);
      roll_.MouseIsDown = true;
    } else if (i < song_.NoteCount() && !IsRestLyric(song_.Words[static_cast<size_t>(i)])) {
      fx.playSelection = std::make_pair(i, i);
    }
    return fx;
  }
  // Mode2 pitch points and vibrato handles of note SelStart; a list that
  // holds no point or handle hits nothing.
  if (PressPitchPoint(e, fx) || PressVibratoHandle(e, fx)) return fx;

  const int32_t n = std::min<int32_t>(song_.NoteCount(), static_cast<int32_t>(layout.NoteLayout.size()));
  for (int32_t i = 0; i < n; ++i) {
    const NoteLayoutRec r = layout.NoteLayout[static_cast<size_t>(i)];
    if (LaidOutHidden(r) || !(r.left <= e.x && e.x < r.left + r.width)) continue;
    if (r.top <= e.y && e.y < r.top + r.height) {
      state_.activeNote = i;
      state_.pressBelowNote = false;
      ClickSelect(i, e.button, e.shift, e.x - r.left, e.y - r.top, s, fx);
      return fx;
    }
    if (r.top + v.RowHeight <= e.y && e.y < r.top + r.height + v.RowHeight) {
      state_.activeNote = i;
      state_.pressBelowNote = true;
    }
  }

  if (e.button == canvas::kButtonLeft && e.y > 0) {
    state_.areaDragActive = true;
    canvas::FeedbackControls& f = roll_.feedback;
    if (IsDrawMode(v, e.shift)) {
      f.Shape1.rect = {SnapToNoteBoundary(layout, song_.NoteCount(), e.x),
                       Floor(e.y / v.RowHeight) * static_cast<double>(v.RowHeight),
                       s.defaultLength / static_cast<double>(v.Zoom), static_cast<double>(v.RowHeight)};
      f.Shape1.visible = true;
    } else {
      f.Line1 = {true, e.x, 0, e.x, v.RollHeight, f.Line1.colour};
      f.Line2 = {true, e.x + 1, 0, e.x + 1, v.RollHeight, f.Line2.colour};
    }
    fx.feedback = true;
  }
  fx.redrawNotes = true;
  return fx;
}

void RollGestures::ClickSelect(int32_t i, int button, int shift, double dx, double dy,
                               const GestureSettings& s, GestureEffects& fx) {
  RollView& v = roll_.view;
  const NoteLayoutRec r = roll_.layout.NoteLayout[static_cast<size_t>(i)];
  canvas::FeedbackControls& f = roll_.feedback;
  if (button == canvas::kButtonLeft) {
    if (shift == canvas::kShiftKey) {
      if (i < song_.SelStart) {
        song_.SelStart = i;
      } else if (i > song_.SelEnd) {
        song_.SelEnd = i;
      }
    } else if (IsBetween(song_.SelStart, i, song_.SelEnd) && song_.SelStart != song_.SelEnd) {
      state_.groupMove = s.multiMove;
    } else {
      state_.groupMove = false;
      song_.SelStart = song_.SelEnd = i;
      fx.tempoStatus = r.noteTempo;
    }
    state_.pressIntensity = static_cast<float>(static_cast<double>(GetIntensity(song_, i)) * 15);
    f.lbNumber.caption = IntensityCaption(state_.pressIntensity);
    if (v.ShowCurve && dx <= r.width - 60 && dy < v.RowHeight - 60) {
      f.lbNumber.fore = EditorSettings().COLOR_NOTE_SEL;
      f.lbNumber.top = r.top - v.RowHeight + 30;
      f.lbNumber.left = std::max(0.0f, r.left + 60);
      f.lbNumber.visible = true;
      f.Shape1.rect.width = r.width;
    } else {
      f.Shape1.rect = {r.left, r.top, r.width, r.height};
      f.Shape1.visible = true;
      SetKeyLabelFromShape(fx);
    }
    if (dx <= r.width - 60 && state_.groupMove) {
      SelectionBounds(i);
      f.Shape2.visible = true;
    }
    fx.feedback = true;
    fx.redrawNotes = true;
    state_.noteDragActive = true;
    state_.pressX = ClampTo<int32_t>(RoundHalfEven(dx));
    state_.pressY = ClampTo<int32_t>(RoundHalfEven(dy));
  } else if (button == canvas::kButtonRight) {
    const int32_t lo = std::min(song_.SelStart, song_.SelEnd);
    const int32_t hi = std::max(song_.SelStart, song_.SelEnd);
    if (i < lo || i > hi) {
      song_.SelStart = song_.SelEnd = i;
      fx.tempoStatus = r.noteTempo;
      fx.redrawNotes = true;
    }
  }
}

void RollGestures::SelectionBounds(int32_t index) {
  const std::vector<NoteLayoutRec>& lay = roll_.layout.NoteLayout;
  const NoteLayoutRec& r = lay[static_cast<size_t>(index)];
  double left = r.left + r.width, right = r.left, top = r.top, bottom = r.top + r.height;
  const int32_t lo = std::max(0, std::min(song_.SelStart, song_.SelEnd));
  const int32_t hi = std::min<int32_t>(std::max(song_.SelStart, song_.SelEnd),
                                       static_cast<int32_t>(lay.size()) - 1);
  for (int32_t j = lo; j <= hi; ++j) {
    const NoteLayoutRec& q = lay[static_cast<size_t>(j)];
    if (q.left + q.width >= 0 && q.left <= roll_.view.RollWidth) {
      left = std::min<double>(left, q.left);
      right = std::max<double>(right, q.left + q.width);
      top = std::min<double>(top, q.top);
      bottom = std::max<double>(bottom, q.top + q.height);
    }
  }
  roll_.feedback.Shape2.rect = {left, top, right - left, bottom - top};
}

// ---------------------------------------------------------------------------
// Move

GestureEffects RollGestures::Move(const canvas::PointerEvent& e, const GestureSettings& s) {
  GestureEffects fx;
  RollView& v = roll_.view;
  RollLayout& layout = roll_.layout;
  canvas::FeedbackControls& f = roll_.feedback;
  const int32_t sel = song_.SelStart;
  const double tpm = sel >= 0 && static_cast<size_t>(sel) < layout.NoteLayout.size()
                         ? layout.NoteLayout[static_cast<size_t>(sel)].noteTempo * 0.032 / v.Zoom
                         : 0.0;
  if (state_.vibratoDragActive) {
    VibratoStep(e, tpm, fx);
    return fx;
  }
  if (state_.pitchDragActive) {
    PitchPointStep(e, tpm, fx);
    return fx;
  }
  if (state_.areaDragActive) {
    if (IsDrawMode(v, e.shift)) {
      const double widest = 30720 / static_cast<double>(v.Zoom);
      const double width = std::clamp(e.x - f.Shape1.rect.left, 60.0, std::max(60.0, widest));
      f.Shape1.rect.top = Floor(e.y / v.RowHeight) * static_cast<double>(v.RowHeight);
      f.Shape1.rect.width = width;
    } else {
      f.Line2.x1 = f.Line2.x2 = e.x;
      DragSelectRange(e.shift, false, s, fx);
    }
    fx.feedback = true;
    return fx;
  }
  if (state_.noteDragActive && state_.activeNote >= 0 &&
      state_.activeNote < static_cast<int32_t>(layout.NoteLayout.size())) {
    const NoteLayoutRec& r = layout.NoteLayout[static_cast<size_t>(state_.activeNote)];
    DrawDragFeedback(state_.activeNote, e.x - r.left, e.y - r.top, fx);
    return fx;
  }
  // Hovering: the pointer shape and the key under the pointer.
  int32_t handle = -1;
  if (HitPitchPoint(layout, e.x, e.y) >= 0) {
    fx.cursor = RollCursor::Cross;
  } else if ((handle = HitVibratoHandle(layout, e.x, e.y, true)) >= 0) {
    static constexpr RollCursor kHandleCursors[] = {
        RollCursor::SizeWE, RollCursor::Cross,  RollCursor::SizeNS, RollCursor::SizeNS,
        RollCursor::SizeWE, RollCursor::SizeWE, RollCursor::Cross,  RollCursor::Arrow};
    fx.cursor = kHandleCursors[std::min(handle, 7)];
  } else {
    float l, t;
    int32_t i;
    HitTestNote(layout, e.x, e.y, l, t, i);
    if (i >= 0) {
      DrawDragFeedback(i, e.x - l, e.y - t, fx);
    } else {
      fx.cursor = IsDrawMode(v, e.shift) ? RollCursor::Draw : RollCursor::Arrow;
    }
  }
  v.KeyLabelRow = ClampTo<int16_t>(v.NoteAtY(e.y));
  fx.feedback = true;
  return fx;
}

void RollGestures::DrawDragFeedback(int32_t i, double dx, double dy, GestureEffects& fx) {
  RollView& v = roll_.view;
  const NoteLayoutRec r = roll_.layout.NoteLayout[static_cast<size_t>(i)];
  canvas::FeedbackControls& f = roll_.feedback;
  if (!state_.noteDragActive) {
    if (dx > r.width - 60) {
      fx.cursor = RollCursor::SizeWE;
    } else if (v.ShowCurve && dy < v.RowHeight - 60) {
      fx.cursor = RollCursor::SizeNS;
    } else {
      fx.cursor = RollCursor::Arrow;
    }
    return;
  }
  if (state_.pressX > r.width - 60) {
    if (40 / v.Zoom < dx && dx <= 30720 / v.Zoom) f.Shape1.rect.width = dx;
  } else if (v.ShowCurve && state_.pressY < v.RowHeight - 60) {
    const double value = std::clamp<double>(state_.pressIntensity + (state_.pressY - dy), 0, 3000);
    f.lbNumber.caption = IntensityCaption(value);
  } else {
    const double old = f.Shape1.rect.top;
    f.Shape1.rect.top = Floor((r.top + dy) / v.RowHeight) * static_cast<double>(v.RowHeight);
    if (state_.groupMove) {
      f.Shape2.rect.top += f.Shape1.rect.top - old;
    } else {
      f.Shape1.rect.left = SnapToNoteBoundary(roll_.layout, song_.NoteCount(), r.left + dx);
    }
    SetKeyLabelFromShape(fx);
  }
  fx.feedback = true;
}

void RollGestures::DragSelectRange(int shift, bool commit, const GestureSettings& s,
                                   GestureEffects& fx) {
  RollView& v = roll_.view;
  canvas::FeedbackControls& f = roll_.feedback;
  const int32_t count = song_.NoteCount();
  std::vector<NoteLayoutRec>& lay = roll_.layout.NoteLayout;
  if (static_cast<int32_t>(lay.size()) < count) lay.resize(static_cast<size_t>(count));
  const double sw = v.RollWidth;

  // Scrolling by one quarter note when the pointer is over a note cut by an edge.
  const double a = f.Line2.x1;
  for (int32_t j = 0; j < count; ++j) {
    const NoteLayoutRec& r = lay[static_cast<size_t>(j)];
    if (r.left <= a && a <= r.left + r.width) {
      const int d = r.left < 0 ? -1 : (r.left + r.width > sw ? 1 : 0);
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

  const double lo = std::min(f.Line1.x1, f.Line2.x1);
  const double hi = std::max(f.Line1.x1, f.Line2.x1);
  int32_t first = count, last = count;
  if (shift == canvas::kShiftKey) {
    first = song_.SelStart;
    last = song_.SelEnd;
  }
  bool anyChosen = false;
  double secs = 0;
  double x = -static_cast<double>(v.HScroll1.Value) * kQuarterNote / v.Zoom;
  const EditorSettingsData& c = EditorSettings();
  fx.paint.SetFontPoints(v.RollFontPoints());
  for (int32_t i = 0; i < count; ++i) {
    const size_t ui = static_cast<size_t>(i);
    const int32_t leng = ui < song_.Lengs.size() ? song_.Lengs[ui] : 0;
    const double w = leng / static_cast<double>(v.Zoom);
    const bool rest = IsRestLyric(song_.Words[ui]);
    NoteLayoutRec& r = lay[ui];
    if (r.noteTempo == 0) r.noteTempo = s.tempo > 0 ? s.tempo : 120;
    r.left = static_cast<float>(x);
    r.width = static_cast<float>(w + 15);
    const bool chosen = (x + w >= lo && x <= hi) ||
                        (shift == canvas::kShiftKey && IsBetween(song_.SelStart, i, song_.SelEnd));
    canvas::Colour fill, text;
    if (chosen) {
      secs += leng / static_cast<double>(r.noteTempo) / 32;
      last = i;
      if (!anyChosen) {
        anyChosen = true;
        first = i;
        fill = rest ? c.COLOR_NOTE_RTOP : c.COLOR_NOTE_TOP;
        text = c.COLOR_NOTE_TTOP;
      } else {
        fill = rest ? c.COLOR_NOTE_RSEL : c.COLOR_NOTE_SEL;
        text = c.COLOR_NOTE_TSEL;
      }
    } else {
      fill = rest ? c.COLOR_NOTE_RNOR : c.COLOR_NOTE_NOR;
      text = c.COLOR_NOTE_TNOR;
    }
    if (x + w > 0 && x < sw) {
      if (!v.ShowCurve) {
        fx.paint.FillBox(x, r.top, w, r.height - 15, fill);
        fx.paint.Box(x, r.top, w, r.height - 15, text);
        fx.paint.Text(x + 15, r.top + 15, song_.Words[ui], text);
      } else if (!rest) {
        fx.paint.FillBox(x, r.top + v.RowHeight - 30, w, 30, fill);
      }
    }
    x += w;
  }
  if (commit) {
    song_.SelStart = first;
    song_.SelEnd = last;
  }
  if (count > 0 && song_.SelStart >= 0 && song_.SelStart < count)
    fx.tempoBox = FormatNumber(lay[static_cast<size_t>(song_.SelStart)].noteTempo, "0.00");
  fx.status2 = FormatFixed(secs, 6, 6) + " sec";
}

// ---------------------------------------------------------------------------
// Release

GestureEffects RollGestures::Release(const canvas::PointerEvent& e, const GestureSettings& s) {
  GestureEffects fx;
  if (roll_.MouseIsDown) {
    fx.previewOff = true;
    roll_.MouseIsDown = false;
    return fx;
  }
  if (state_.vibratoDragActive) {
    ReleaseVibrato(fx);
    return fx;
  }
  if (state_.pitchDragActive) {
    ReleasePitchPoint(fx);
    return fx;
  }
  if (state_.areaDragActive) {
    ReleaseArea(e, s, fx);
    return fx;
  }
  if (state_.noteDragActive) {
    ApplyMouseEdit(state_.activeNote, e.button, e.shift, s, fx);
    return fx;
  }
  if (e.button == canvas::kButtonRight && state_.hotVibratoHandle == -1 && state_.hotPitchPoint == -1) {
    float l, t;
    int32_t i;
    HitTestNote(roll_.layout, e.x, e.y, l, t, i);
    if (i >= 0 && i < song_.NoteCount()) {
      ApplyMouseEdit(i, canvas::kButtonRight, e.shift, s, fx);
    } else if (e.y > roll_.view.RowHeight) {
      PopupRequest p;
      p.menu = e.shift == canvas::kCtrlKey                          ? kNoteToolsMenu
               : e.shift == (canvas::kShiftKey | canvas::kCtrlKey) ? kPluginMenu
                                                                     : kRollMenu;
      fx.popup = p;
    }
  }
  return fx;
}

void RollGestures::ReleaseArea(const canvas::PointerEvent& e, const GestureSettings& s,
                               GestureEffects& fx) {
  RollView& v = roll_.view;
  canvas::FeedbackControls& f = roll_.feedback;
  f.Shape1.visible = false;
  const bool draw = IsDrawMode(v, e.shift);
  if (draw) {
    std::string redoLyric, undoLyric;
    const std::string lyric = editor_.NextEntryLyric(redoLyric, undoLyric);
    const int32_t q = std::max(1, s.quantize);
    int32_t length = ClampTo<int32_t>(Floor(f.Shape1.rect.width * v.Zoom / q) * q);
    if (length < 60) length = 60;
    int32_t position = NoteAtX(roll_.layout, song_.NoteCount(), f.Shape1.rect.left);
    const int32_t note = ClampTo<int32_t>(84 - Floor(f.Shape1.rect.top / v.RowHeight + v.VScroll1.Value));
    editor_.InsertNoteAt(position, length, lyric, note, false);
    if (s.midiSendNote) {
      fx.previewNote = song_.Notes[static_cast<size_t>(position)];
      fx.previewTimerMs = ClampTo<int32_t>(
          RoundHalfEven(length * 31.25 / GetTempo(song_, s.tempo, position)));
    }
    song_.SelStart = song_.SelEnd = position;
    const std::string undo = Join(undoLyric, DelLine(position, position));
    const std::string redo = Join(redoLyric, editor_.InsLine(position));
    editor_.PushUndoStep(undo, redo, "ノートの挿入");
  } else {
    f.Line1.visible = false;
    f.Line2.visible = false;
    DragSelectRange(e.shift, true, s, fx);
  }
  state_.areaDragActive = false;
  fx.redraw = true;
  fx.feedback = true;
  if (draw && song_.SelStart >= 0 && song_.SelStart < song_.NoteCount()) {
    fx.tempoStatus = GetTempo(song_, s.tempo, song_.SelStart);
    state_.activeNote = song_.SelStart;
  }
}

void RollGestures::ApplyMouseEdit(int32_t index, int button, int shift, const GestureSettings& s,
                                  GestureEffects& fx) {
  state_.popupNote = index;
  if (!state_.noteDragActive) {
    if (button == canvas::kButtonRight) NoteMenus(index, shift, s, fx);
    return;
  }
  RollView& v = roll_.view;
  canvas::FeedbackControls& f = roll_.feedback;
  const int32_t count = song_.NoteCount();
  if (index < 0 || index >= count) {
    f.Shape1.visible = f.Shape2.visible = f.lbNumber.visible = false;
    state_.noteDragActive = false;
    fx.feedback = true;
    return;
  }
  int32_t i = index;
  const size_t ui = static_cast<size_t>(i);
  const bool saved = editor_.ProjectModified();
  const float noteTempo = roll_.layout.NoteLayout.size() > ui ? roll_.layout.NoteLayout[ui].noteTempo : s.tempo;
  std::string undoI, redoI, undo, redo;

  const bool upper = state_.pressY < v.RowHeight - 60 && v.ShowCurve;
  if (upper) {
    f.lbNumber.visible = false;
    const double shown = Val(f.lbNumber.caption);
    const int64_t delta = RoundHalfEven(shown - GetIntensity(song_, i));
    if (delta != 0) {
      if (state_.groupMove) {
        const int32_t a = std::min(song_.SelStart, count - 1);
        const int32_t b = std::min(song_.SelEnd, count - 1);
        const int step = a <= b ? 1 : -1;
        for (int32_t j = a;; j += step) {
          undoI += kCrLf + editor_.PropLine(j);
          SetIntensity(song_, j, Clamp(GetIntensity(song_, j) + delta, 0, 200));
          redoI += kCrLf + editor_.PropLine(j);
          fx.deleteCache.push_back(j);
          if (j == b) break;
        }
      } else {
        undoI = editor_.PropLine(i);
        SetIntensity(song_, i, ClampTo<int32_t>(RoundHalfEven(shown)));
        redoI = editor_.PropLine(i);
      }
    }
  }

  int32_t newLength = ClampTo<int32_t>(RoundHalfEven((f.Shape1.rect.width - 15) * v.Zoom));
  const int64_t keptPixels = Floor(song_.Lengs[ui] / v.Zoom / 15 + 0.5);
  const bool kept = keptPixels == RoundHalfEven(f.Shape1.rect.width - 15) / 15;

  if (!upper && kept) {
    const int32_t newNote =
        Clamp(RoundHalfEven(84 - f.Shape1.rect.top / v.RowHeight - v.VScroll1.Value), 0, 83);
    int32_t p = NoteAtX(roll_.layout, count, f.Shape1.rect.left);
    // At the very start of the view a note may also be dropped at x 0 when the
    // view shows the song's beginning.
    const bool leftOk = f.Shape1.rect.left > 0 || (v.HScroll1.Value == 0 && f.Shape1.rect.left >= 0);
    if (p != i && leftOk) {
      const int32_t leng = song_.Lengs[ui];
      const std::string word = song_.Words[ui];
      const std::string data = song_.Datas[ui];
      song_.SelStart = song_.SelEnd = p;
      if (p > i) ++p;
      editor_.InsertNoteAt(p, leng, word, newNote, false);
      song_.Datas[static_cast<size_t>(p)] = data;
      undo = DelLine(p, p);
      redo = editor_.InsLine(p);
      if (shift != canvas::kShiftKey) {
        const int32_t old = p >= i ? i : i + 1;
        undo = Join(editor_.InsLine(old), undo);
        redo = Join(redo, DelLine(old, old));
        editor_.DeleteNotes(old, old, false);
      }
    } else {
      const int32_t delta = newNote - song_.Notes[ui];
      if (delta != 0) {
        if (!state_.groupMove) {
          undo = editor_.PropLine(i);
          song_.Notes[ui] = newNote;
          redo = editor_.PropLine(i);
        } else {
          song_.SelEnd = std::min(song_.SelEnd, count - 1);
          const int32_t a = std::clamp(song_.SelStart, 0, count - 1);
          const int32_t b = std::clamp(song_.SelEnd, 0, count - 1);
          const int step = a <= b ? 1 : -1;
          for (int32_t j = a;; j += step) {
            undo += kCrLf + editor_.PropLine(j);
            song_.Notes[static_cast<size_t>(j)] =
                Clamp(static_cast<int64_t>(song_.Notes[static_cast<size_t>(j)]) + delta, 0, 83);
            redo += kCrLf + editor_.PropLine(j);
            fx.deleteCache.push_back(j);
            if (j == b) break;
          }
        }
      }
    }
  } else if (!upper) {
    // A release after an intensity drag changes the intensity alone.
    const int32_t q = std::max(1, s.quantize);
    if (newLength > 60) {
      newLength = q / 2.0 > newLength
                      ? q
                      : ClampTo<int32_t>(RoundHalfEven(Floor(newLength / static_cast<double>(q) + 0.5) *
                                                       static_cast<double>(q)));
    } else {
      newLength = 60;
    }
    if (shift != canvas::kShiftKey && i != count - 1) {
      int32_t n = i + 1;
      const size_t un = static_cast<size_t>(n);
      const int32_t L = song_.Lengs[ui];
      if ((IsRestLyric(song_.Words[un]) || shift / 2 == 1) && shift % 2 == 0) {
        const int64_t S = static_cast<int64_t>(L) + song_.Lengs[un];
        if (newLength >= S - 80) {
          newLength = ClampTo<int32_t>(S);
          undo = editor_.InsLine(n);
          editor_.DeleteNotes(n, n, false);
          redo = DelLine(n, n);
        } else {
          undo = editor_.PropLine(n);
          song_.Lengs[un] = ClampTo<int32_t>(S - newLength);
          redo = editor_.PropLine(n);
        }
      } else if (newLength >= L - 80) {
        newLength = L;
      } else {
        const std::string lyric = shift % 2 == 1 ? song_.Words[ui] : std::string("R");
        editor_.InsertNoteAt(n, L - newLength, lyric, song_.Notes[ui], false);
        undo = DelLine(n, n);
        redo = editor_.InsLine(n);
      }
    }
    // An unchanged length records nothing for note i, but a change already
    // made to the next note (one of no length merged away) is still a step.
    if (newLength == song_.Lengs[ui]) {
      if (!undo.empty()) song_.SelStart = song_.SelEnd = i;
    } else {
      undo = Join(editor_.PropLine(i), undo);
      song_.Lengs[ui] = newLength;
      // A sung note's portamento is pulled back inside its new length.
      if (!IsRestLyric(song_.Words[ui])) {
        int32_t length = newLength;
        NormalizePBW(length, song_.Datas[ui], noteTempo);
      }
      redo = Join(editor_.PropLine(i), redo);
      song_.SelStart = song_.SelEnd = i;
    }
  }

  f.Shape1.visible = false;
  f.Shape2.visible = false;
  f.lbNumber.visible = false;
  if (!undoI.empty()) {
    undo = undo.empty() ? undoI : undoI + kCrLf + undo;
    redo = redo.empty() ? redoI : redoI + kCrLf + redo;
  }
  if (!(undo.empty() && redo.empty()) && undo != redo) {
    editor_.History().ProjectModified = saved;
    editor_.SetModified(true);
    editor_.PushUndoStep(undo, redo, "ノートの変更");
    fx.deleteCache.push_back(i);
  } else if (shift != canvas::kShiftKey) {
    song_.SelStart = song_.SelEnd = i;
  }
  fx.tempoStatus = noteTempo;
  fx.redraw = true;
  fx.feedback = true;
  state_.noteDragActive = false;
}

void RollGestures::NoteMenus(int32_t i, int shift, const GestureSettings& s, GestureEffects& fx) {
  PopupRequest p;
  if (shift == canvas::kShiftKey) {
    p.menu = kSampleMenuRequest;
  } else if (shift == (canvas::kShiftKey | canvas::kCtrlKey)) {
    p.menu = kPluginMenu;
  } else if (shift == canvas::kCtrlKey) {
    p.menu = kNoteToolsMenu;
  } else {
    p.menu = kNoteMenu;
    const bool several = song_.SelStart != song_.SelEnd;
    const bool rest = i >= 0 && i < song_.NoteCount() && IsRestLyric(song_.Words[static_cast<size_t>(i)]);
    auto show = [&](const char* item, bool sev, bool restOne, bool sungOne) {
      p.visible.emplace_back(item, several ? sev : rest ? restOne : sungOne);
    };
    show(kGenerateItem, true, false, true);
    show(kEnvelopeItem, false, false, true);
    show(kPitchItem, s.mode2, false, true);
    show(kTempoItem, false, true, true);
    show(kPropertySeparator, false, false, true);
    show(kPropertyItem, true, false, true);
    p.captions.emplace_back(kPropertyItem, GetMessageText(several ? "複数選択のプロパティ" : "プロパティ"));
  }
  fx.popup = p;
}

GestureEffects RollGestures::Abort() {
  GestureEffects fx;
  if (roll_.MouseIsDown) {
    fx.previewOff = true;
    roll_.MouseIsDown = false;
  }
  // The vibrato drag alone has changed the song: its note gets its data back.
  if (state_.vibratoDragActive && SelStartIsNote()) {
    song_.Datas[static_cast<size_t>(song_.SelStart)] = vibratoData_;
    fx.redraw = true;
  }
  vibratoData_.clear();
  state_.noteDragActive = state_.areaDragActive = false;
  state_.pitchDragActive = state_.vibratoDragActive = false;
  roll_.feedback.HideDragFeedback();
  fx.feedback = true;
  fx.redrawNotes = true;  // the sweep's colouring goes
  return fx;
}

}  // namespace nesk
