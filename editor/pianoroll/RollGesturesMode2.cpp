// The Mode2 gestures of the roll: the portamento points and the vibrato
// handles of note SelStart, as the curve view drew them. A point drag moves
// only the handle square until the release writes PBS/PBW/PBY; a vibrato drag
// rewrites VBR at every move (the one drag that edits the song as it runs)
// and the release records the step from the text taken at the press.
#include <algorithm>
#include <cmath>

#include "RollDrags.h"
#include "pianoroll/RollMenuNames.h"
#include "platform/numfmt.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

// Blank-separated items; an empty text has none.
std::vector<std::string> Items(std::string_view text, std::string_view sep = " ") {
  if (text.empty()) return {};
  return SplitText(text, sep);
}

int32_t Whole(double v) { return ClampTo<int32_t>(RoundHalfEven(v)); }

// Twips per millisecond at note SelStart (0 when it is not laid out).
double TwipsPerMs(const DragContext& c) {
  const int32_t sel = c.song.SelStart;
  const std::vector<NoteLayoutRec>& lay = c.roll.Layout.NoteLayout;
  return sel >= 0 && static_cast<size_t>(sel) < lay.size()
             ? lay[static_cast<size_t>(sel)].noteTempo * 0.032 / c.roll.View.Zoom
             : 0.0;
}

}  // namespace

int32_t HitPitchPoint(const RollLayout& layout, double x, double y) {
  if (!layout.PitchPointsShown) return -1;
  for (size_t k = 0; k < layout.PitchPointRects.size(); ++k) {
    const RollRect& r = layout.PitchPointRects[k];
    if (r.left - 30 <= x && x < r.left + 30 && r.top - 30 <= y && y < r.top + 30)
      return static_cast<int32_t>(k);
  }
  return -1;
}

int32_t HitVibratoHandle(const RollLayout& layout, double x, double y, bool edges) {
  if (!layout.VibratoHandlesShown) return -1;
  for (size_t k = 0; k < layout.VibratoHandleRects.size(); ++k) {
    const RollRect& r = layout.VibratoHandleRects[k];
    const bool hit = edges ? r.left <= x && x <= r.right && r.top <= y && y <= r.bottom
                           : r.left <= x && x < r.right && r.top <= y && y < r.bottom;
    if (hit) return static_cast<int32_t>(k);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Press

bool RollGestures::PressPitchPoint(const canvas::PointerEvent& e, const GestureSettings& s,
                                   GestureEffects& fx) {
  const int32_t k = HitPitchPoint(roll_.Layout, e.x, e.y);
  if (k < 0 || !SelStartIsNote(song_, roll_.Layout)) return false;
  state_.HotPitchPoint = k;
  if (e.button == canvas::kButtonLeft) {
    StartDrag(std::make_unique<PitchPointDrag>(Context()), e, s, fx);
  } else if (e.button == canvas::kButtonRight) {
    PointMenu(k, fx);
  }
  return true;
}

bool RollGestures::PressVibratoHandle(const canvas::PointerEvent& e, const GestureSettings& s,
                                      GestureEffects& fx) {
  const int32_t k = HitVibratoHandle(roll_.Layout, e.x, e.y, false);
  if (k < 0 || !SelStartIsNote(song_, roll_.Layout)) return false;
  state_.HotVibratoHandle = k;
  if (e.button == canvas::kButtonLeft) {
    StartDrag(std::make_unique<VibratoDrag>(Context()), e, s, fx);
  } else if (e.button == canvas::kButtonRight) {
    PopupRequest p;
    p.menu = kPitchPointMenu;
    for (const char* item : kShapeItems) p.visible.emplace_back(item, false);
    for (const char* item : {kShapeSeparator, kAddPointItem, kRemovePointItem, kAddVibratoItem})
      p.visible.emplace_back(item, false);
    p.visible.emplace_back(kRemoveVibratoItem, true);
    fx.popup = p;
  }
  return true;
}

// The handle square is shown over the pressed point; the PROP lines of the
// note and the one before it are taken for the undo.
void PitchPointDrag::Start(const canvas::PointerEvent& e, const GestureSettings&, GestureEffects& fx) {
  PointerState& st = c_.state;
  const RollRect& p = c_.roll.Layout.PitchPointRects[static_cast<size_t>(st.HotPitchPoint)];
  st.PressX = Whole(e.x);
  st.PressY = Whole(e.y);
  canvas::ShapeRecord& h = c_.roll.Feedback.shpHandle;
  h.rect.left = pressedLeft_ = p.left - 30;
  h.rect.top = pressedTop_ = p.top - 30;
  h.visible = true;
  const int32_t s = c_.song.SelStart;
  undo_ = c_.editor.PropLine(s);
  if (s > 0) undo_ += kCrLf + c_.editor.PropLine(s - 1);
  fx.feedback = true;
}

// The note's PROP line and its data are taken, for the undo and for an
// abandoned drag.
void VibratoDrag::Start(const canvas::PointerEvent& e, const GestureSettings&, GestureEffects&) {
  c_.state.PressX = Whole(e.x);
  c_.state.PressY = Whole(e.y);
  undo_ = c_.editor.PropLine(c_.song.SelStart);
  savedData_ = c_.song.Datas[static_cast<size_t>(c_.song.SelStart)];
}

// The point menu: the segment shapes for a point that ends a segment (the
// shape of that segment checked), adding points always, removing them while
// the curve has two segments or more.
void RollGestures::PointMenu(int32_t k, GestureEffects& fx) {
  const std::string& data = song_.Datas[static_cast<size_t>(song_.SelStart)];
  PopupRequest p;
  p.menu = kPitchPointMenu;
  const bool shapes = k >= 1;
  if (shapes) {
    std::vector<std::string> pbm = Items(GetNoteOption(data, "PBM"));
    pbm.resize(static_cast<size_t>(k));
    const std::string& letter = pbm[static_cast<size_t>(k) - 1];
    // The position of the letter in " srj" (an empty letter counts as the
    // first place, S curve); a letter not found checks none.
    const std::string_view letters = " srj";
    const size_t at = letter.empty() ? 0 : letters.find(letter);
    const int32_t checkedItem = at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
    for (int32_t n = 0; n < 4; ++n) p.checked.emplace_back(kShapeItems[n], n == checkedItem);
  }
  for (const char* item : kShapeItems) p.visible.emplace_back(item, shapes);
  p.visible.emplace_back(kShapeSeparator, shapes);
  p.visible.emplace_back(kAddPointItem, true);
  p.visible.emplace_back(kRemovePointItem, Items(GetNoteOption(data, "PBW")).size() >= 2);
  p.visible.emplace_back(kAddVibratoItem, false);
  p.visible.emplace_back(kRemoveVibratoItem, false);
  fx.popup = p;
}

// ---------------------------------------------------------------------------
// Move

// One step of a vibrato drag: the item of the held handle follows the
// pointer's movement since the last step, within its limits.
void VibratoDrag::Motion(const canvas::PointerEvent& e, const GestureSettings&, GestureEffects& fx) {
  PointerState& st = c_.state;
  if (SelStartIsNote(c_.song, c_.roll.Layout)) {
    const double tpm = TwipsPerMs(c_);
    const size_t s = static_cast<size_t>(c_.song.SelStart);
    std::string& data = c_.song.Datas[s];
    std::vector<std::string> it = Items(GetNoteOption(data, "VBR"));
    const int32_t handle = st.HotVibratoHandle;
    if (it.size() >= 6 && handle >= 0 && handle <= 7) {
      it.resize(8);
      const double dx = e.x - st.PressX;
      const double dy = e.y - st.PressY;
      const double w = c_.roll.Layout.NoteLayout[s].width;
      const double rh = c_.roll.View.RowHeight;
      auto num = [&](int n) { return Val(it[static_cast<size_t>(n)]); };
      // A zero divisor gives no value.
      auto over = [](double a, double b) { return b == 0 ? std::nan("") : a / b; };
      struct Rule {
        int item;
        double value, lo, hi;
      };
      Rule r{};
      switch (handle) {
        case 0: r = {0, num(0) - over(dx, w) * 100, 20, 100}; break;
        case 1: r = {1, num(1) + over(dx, tpm), 64, 512}; break;
        case 2: r = {2, num(2) - dy / rh * 100, 10, 200}; break;
        case 3: r = {2, num(2) + dy / rh * 100, 10, 200}; break;
        case 4: r = {3, num(3) + over(dx, w * num(0)) * 10000, 5, 100}; break;
        case 5: r = {4, num(4) - over(dx, w * num(0)) * 10000, 5, 100}; break;
        case 6: r = {5, num(5) + over(dx, tpm * num(1)) * 100, 0, 100}; break;
        default: r = {6, num(6) - dy / rh * 100, -100, 100}; break;
      }
      // A step whose value cannot be computed (a zero divisor: no tempo
      // known, a zero length or period) leaves the vibrato as it is.
      if (!std::isnan(r.value)) {
        double v = r.value;
        if (v < r.lo) v = r.lo;
        if (v > r.hi) v = r.hi;
        it[static_cast<size_t>(r.item)] = FormatNumber(v, "0.0");
        SetNoteOption(data, "VBR", JoinText(it, " "));
        fx.redraw = true;
      }
    }
  }
  st.PressX = Whole(e.x);
  st.PressY = Whole(e.y);
}

// The handle square of a pitch-point drag follows the pointer between the
// point's neighbours and within reach of the note.
void PitchPointDrag::Motion(const canvas::PointerEvent& e, const GestureSettings&, GestureEffects& fx) {
  const NoteSequence& song = c_.song;
  const std::vector<RollRect>& P = c_.roll.Layout.PitchPointRects;
  const int32_t k = c_.state.HotPitchPoint;
  if (!SelStartIsNote(song, c_.roll.Layout) || k < 0 || static_cast<size_t>(k) >= P.size()) return;
  const double tpm = TwipsPerMs(c_);
  const RollView& v = c_.roll.View;
  const int32_t s = song.SelStart;
  const size_t us = static_cast<size_t>(s);
  const NoteLayoutRec& r = c_.roll.Layout.NoteLayout[us];
  const double rh = v.RowHeight;
  double nx = P[static_cast<size_t>(k)].left + e.x - c_.state.PressX;
  double ny = P[static_cast<size_t>(k)].top + e.y - c_.state.PressY;
  const double rc = v.NoteRowCentre(song.Notes[us]);
  const double R = 20 * rh;
  auto limitY = [&] {
    if (std::abs(ny - rc) > R) ny = rc + (ny > rc ? R : -R);
  };
  const bool last = static_cast<size_t>(k) + 1 == P.size();
  if (k >= 1) {
    const double prevX = P[static_cast<size_t>(k) - 1].left;
    if (nx < prevX) nx = prevX;
    double xmax;
    if (!last) {
      xmax = P[static_cast<size_t>(k) + 1].left;
      limitY();
    } else {
      xmax = r.left + r.width;
      ny = rc;
    }
    if (nx >= xmax) nx = xmax;
  } else {
    if (P.size() > 1 && nx > P[1].left) nx = P[1].left;
    if (nx >= r.left + r.width - 15) nx = r.left + r.width - 15;
    double xmin;
    if (s == 0) {
      xmin = r.left - 960 / v.Zoom;
      ny = rc;
    } else {
      xmin = r.left - tpm * r.preutterance;
      if (!IsRestLyric(song.Words[us - 1])) {
        ny = v.NoteRowCentre(song.Notes[us - 1]);
      } else if (nx < xmin) {
        limitY();
      } else {
        ny = rc;
      }
      const double prevLeft = c_.roll.Layout.NoteLayout[us - 1].left;
      if (xmin > prevLeft) xmin = prevLeft;
    }
    if (nx <= xmin) nx = xmin;
  }
  canvas::ShapeRecord& h = c_.roll.Feedback.shpHandle;
  h.rect.left = nx - 30;
  h.rect.top = ny - 30;
  h.visible = true;
  fx.feedback = true;
}

// ---------------------------------------------------------------------------
// Release

void VibratoDrag::Finish(const canvas::PointerEvent&, const GestureSettings&, GestureEffects& fx) {
  if (!SelStartIsNote(c_.song, c_.roll.Layout)) return;
  const int32_t s = c_.song.SelStart;
  if (!RecordStep(undo_, c_.editor.PropLine(s), "ビブラートの変更")) return;
  fx.deleteCache.push_back(s);
  fx.redraw = true;
}

void VibratoDrag::Abort(GestureEffects& fx) {
  if (!SelStartIsNote(c_.song, c_.roll.Layout)) return;
  c_.song.Datas[static_cast<size_t>(c_.song.SelStart)] = savedData_;
  fx.redraw = true;
}

// Writes the dropped point into the portamento: the start point moves the
// curve's start and its first width, so that point 1 keeps its time; an inner
// point changes the width before it and the one after it (the next point keeps
// its time) and its height; the end point changes the last width only.
void PitchPointDrag::Finish(const canvas::PointerEvent&, const GestureSettings&, GestureEffects& fx) {
  NoteSequence& song = c_.song;
  SongEditor& editor = c_.editor;
  canvas::ShapeRecord& handle = c_.roll.Feedback.shpHandle;
  handle.visible = false;
  fx.feedback = true;
  // A point left where it was changes nothing, though its place read back
  // into numbers could give another text of the same curve.
  if (!SelStartIsNote(song, c_.roll.Layout) || (handle.rect.left == pressedLeft_ && handle.rect.top == pressedTop_))
    return;
  const RollView& v = c_.roll.View;
  const int32_t s = song.SelStart;
  const size_t us = static_cast<size_t>(s);
  const NoteLayoutRec& r = c_.roll.Layout.NoteLayout[us];
  const double tpm = TwipsPerMs(c_);
  const double nx = handle.rect.left + 30;
  const double ny = handle.rect.top + 30;
  const double L = r.left;
  const double rh = v.RowHeight;
  const double cy = v.NoteRowCentre(song.Notes[us]);
  std::string& data = song.Datas[us];
  const std::vector<std::string> pbs = SplitText(GetNoteOption(data, "PBS"), ";");
  const int64_t pbs0 = RoundHalfEven(Val(pbs[0]));
  std::vector<std::string> pbw = Items(GetNoteOption(data, "PBW"));
  if (pbw.empty()) pbw.emplace_back("1");
  std::vector<std::string> pby = Items(GetNoteOption(data, "PBY"));
  pby.resize(pbw.size());
  const int32_t k = c_.state.HotPitchPoint;
  const double h = static_cast<double>(Floor((cy - ny) / rh * 100)) / 10;
  // Without a tempo the time of the point cannot be known: nothing is written.
  const bool timed = tpm > 0 && std::isfinite(tpm);
  if (timed && k == 0) {
    const int64_t x = Floor((nx - L) / tpm);
    SetNoteOption(data, "PBS", std::to_string(x) + ";" + std::to_string(RoundHalfEven(h)));
    pbw[0] = std::to_string(std::max<int64_t>(1, RoundHalfEven(Val(pbw[0]) - static_cast<double>(x) +
                                                                  static_cast<double>(pbs0))));
    SetNoteOption(data, "PBW", JoinText(pbw, " "));
  } else if (timed && k >= 1 && static_cast<size_t>(k) <= pbw.size()) {
    const size_t uk = static_cast<size_t>(k);
    double t = static_cast<double>(pbs0);
    for (size_t j = 0; j + 1 < uk; ++j) t = static_cast<double>(RoundHalfEven(t + Val(pbw[j])));
    const int64_t old = RoundHalfEven(Val(pbw[uk - 1]));
    const int64_t w = Floor((nx - L) / tpm - t);
    pbw[uk - 1] = std::to_string(w);
    const bool inner = uk < pbw.size();
    if (inner) {
      pbw[uk] = DoubleText(Val(pbw[uk]) - static_cast<double>(w) + static_cast<double>(old));
      pby[uk - 1] = FormatFixed(h, 0, 1);
    }
    SetNoteOption(data, "PBW", JoinText(pbw, " "));
    if (inner) SetNoteOption(data, "PBY", JoinText(pby, " "));
  }
  std::string redo = editor.PropLine(s);
  if (s > 0) redo += kCrLf + editor.PropLine(s - 1);
  if (!RecordStep(undo_, redo, "ピッチベンドの変更")) return;
  if (s > 0) fx.deleteCache.push_back(s - 1);
  fx.deleteCache.push_back(s);
  fx.redraw = true;
}

}  // namespace nesk
