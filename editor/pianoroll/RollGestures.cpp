/*
 * Turns pointer events on the roll into drags, previews, selections and menus. Press tries the
 * targets in a fixed order and starts at most one drag; Move feeds that drag or hovers; Release
 * finishes it or, after a plain right click, opens a menu; Abort gives it up. The drags work on
 * the same song, editor, roll and PointerState through DragContext. Hit tests use the layout of
 * the last note pass, and the returned GestureEffects tell the caller what to redraw, play or
 * show.
 */
#include "pianoroll/RollGestures.h"

#include <algorithm>
#include <cmath>

#include "RollDrags.h"
#include "pianoroll/RollMenuNames.h"
#include "platform/numfmt.h"
#include "services/Messages.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

constexpr const char* kFullWidthBlank = "\xE3\x80\x80";  // U+3000

// The note pass lays a note whose row or span is out of view left of x 0, so
// its box ends at or before the view's left edge: it is never hit, and no
// position is taken from it.
bool LaidOutHidden(const NoteLayoutRec& r) { return r.left + r.width <= 0; }

// The pointer shape over a note box while no drag runs: the grip at its right
// end, the intensity band in the curve view, or the box.
void NoteCursor(const RollView& v, const NoteLayoutRec& r, double dx, double dy, GestureEffects& fx) {
  // The grip is tested first and wins over the intensity band where they meet. On a box 300 wide
  // it begins past 240; a box narrower than 60 is all grip.
  if (dx > r.width - 60) {
    fx.cursor = RollCursor::SizeWE;
  } else if (v.ShowCurve && dy < v.RowHeight - 60) {
    fx.cursor = RollCursor::SizeNS;
  } else {
    fx.cursor = RollCursor::Arrow;
  }
}

}  // namespace

void HitTestNote(const RollLayout& layout, double x, double y, float& left, float& top,
                 int32_t& index) {
  // The first box that holds the point wins. Left and top edges belong to a box, right and bottom
  // ones do not, so adjoining boxes never both match. With no hit, index is -1 and left and top
  // are those of the last record looked at, so they mean nothing.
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

// Gives a note position from 0 to n, where n means behind the last note, so callers must test it
// before indexing.
int32_t NoteAtX(const RollLayout& layout, int32_t noteCount, double x) {
  const int32_t n = std::min<int32_t>(noteCount, static_cast<int32_t>(layout.NoteLayout.size()));
  if (n <= 0 || x < layout.NoteLayout[0].left) return 0;
  for (int32_t k = 0; k < n; ++k) {
    const NoteLayoutRec& r = layout.NoteLayout[static_cast<size_t>(k)];
    if (LaidOutHidden(r)) continue;
    // The last 15 units of a note already count as the next one: with boxes from 0 to 100 and 100
    // to 200, x = 90 gives note 1.
    if (static_cast<float>(r.left + r.width - 15) > x) {
      const NoteLayoutRec& next = layout.NoteLayout[static_cast<size_t>(std::min(k + 1, n - 1))];
      // Where the next box begins before this one's end zone, the later note is taken.
      if (k < n - 1 && !LaidOutHidden(next) && x >= next.left) return k + 1;
      return k;
    }
  }
  return n;
}

// Gives the left edge of the note NoteAtX finds, or the right edge of the last note when x lies
// behind it; without notes it is 0.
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

// Alt has to be the only modifier: the value is compared as a whole, so Ctrl and Alt together do
// not count.
bool IsDrawMode(const RollView& view, int shift) { return shift == canvas::kAltKey || view.DrawMode; }

int32_t GetIntensity(const NoteSequence& song, int32_t index) {
  // An index outside the song reads as the default of 100, as does an empty field, while
  // SetIntensity ignores such an index.
  if (index < 0 || static_cast<size_t>(index) >= song.Datas.size()) return 100;
  const std::string field = GetNoteDataField(song.Datas[static_cast<size_t>(index)], kIntensity);
  if (field.empty()) return 100;
  return ClampTo<int32_t>(RoundHalfEven(Val(field)));
}

void SetIntensity(NoteSequence& song, int32_t index, int32_t value) {
  if (index < 0 || static_cast<size_t>(index) >= song.Datas.size()) return;
  SetNoteDataField(song.Datas[static_cast<size_t>(index)], kIntensity, std::to_string(value));
}

// ---------------------------------------------------------------------------
// Shared by the drags

std::string JoinLines(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + kCrLf + b;
}

// The drags keep the intensity times 15, so 1500 is shown as 100.
std::string IntensityCaption(double v) { return std::to_string(RoundHalfEven(v) / 15) + kFullWidthBlank; }

void SetKeyLabelFromShape(PianoRoll& roll, GestureEffects& fx) {
  const RollView& v = roll.View;
  // The shape's top is a row edge, so it is rounded to the nearest row; NoteAtY could slip to the
  // row above.
  roll.View.KeyLabelRow = ClampTo<int16_t>(v.NoteAtRowTop(roll.Feedback.Shape1.rect.top));
  fx.feedback = true;
}

bool SelStartIsNote(const NoteSequence& song, const RollLayout& layout) {
  const int32_t s = song.SelStart;
  // The layout and the data list are tested as well as the note count, because the handle code
  // indexes all of them with SelStart.
  return s >= 0 && s < song.NoteCount() && static_cast<size_t>(s) < layout.NoteLayout.size() &&
         static_cast<size_t>(s) < song.Datas.size();
}

void Hover(const DragContext& c, const canvas::PointerEvent& e, GestureEffects& fx,
           const std::function<void(int32_t i, double dx, double dy)>& overNote) {
  RollView& v = c.roll.View;
  const RollLayout& layout = c.roll.Layout;
  int32_t handle = -1;
  // The targets are tested in the order Press uses, so the pointer shape announces what a press
  // would take.
  if (HitPitchPoint(layout, e.x, e.y) >= 0) {
    fx.cursor = RollCursor::Cross;
  } else if ((handle = HitVibratoHandle(layout, e.x, e.y, true)) >= 0) {
    // Indexed like the rectangles DrawVibrato stores, from the start edge to the body; the min
    // below keeps a higher index inside the table.
    static constexpr RollCursor kHandleCursors[] = {
        RollCursor::SizeWE, RollCursor::Cross,  RollCursor::SizeNS, RollCursor::SizeNS,
        RollCursor::SizeWE, RollCursor::SizeWE, RollCursor::Cross,  RollCursor::Arrow};
    fx.cursor = kHandleCursors[std::min(handle, 7)];
  } else {
    float l, t;
    int32_t i;
    HitTestNote(layout, e.x, e.y, l, t, i);
    if (i >= 0) {
      overNote(i, e.x - l, e.y - t);
    } else {
      fx.cursor = IsDrawMode(v, e.shift) ? RollCursor::Draw : RollCursor::Arrow;
    }
  }
  v.KeyLabelRow = ClampTo<int16_t>(v.NoteAtY(e.y));
  fx.feedback = true;
}

void RollDrag::Release(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) {
  // Has to be read before Finish, whose edits may set the mark themselves.
  modifiedBefore_ = c_.editor.ProjectModified();
  Finish(e, s, fx);
}

bool RollDrag::RecordStep(const std::string& undo, const std::string& redo, const char* caption) {
  if ((undo.empty() && redo.empty()) || undo == redo) return false;
  c_.editor.History().ProjectModified = modifiedBefore_;
  c_.editor.SetModified(true);
  c_.editor.PushUndoStep(undo, redo, caption);
  return true;
}

// ---------------------------------------------------------------------------
// The gesture machine

RollGestures::RollGestures(NoteSequence& song, SongEditor& editor, PianoRoll& roll)
    : song_(song), editor_(editor), roll_(roll) {}

// Defined here because destroying the unique_ptr needs the complete RollDrag, which the class's
// own header cannot include.
RollGestures::~RollGestures() = default;

DragContext RollGestures::Context() { return DragContext{song_, editor_, roll_, state_}; }

// A key sounding from Audition counts as a drag too, although no RollDrag object exists.
bool RollGestures::Dragging() const { return drag_ != nullptr || roll_.MouseIsDown; }

RollDragKind RollGestures::ActiveDrag() const { return drag_ ? drag_->Kind() : RollDragKind::None; }

void RollGestures::StartDrag(std::unique_ptr<RollDrag> drag, const canvas::PointerEvent& e,
                             const GestureSettings& s, GestureEffects& fx) {
  // A drag whose release never arrived puts back its changes before the new one reads the song.
  if (drag_) drag_->Abort(fx);
  drag_ = std::move(drag);
  drag_->Start(e, s, fx);
}

GestureEffects RollGestures::Press(const canvas::PointerEvent& e, const GestureSettings& s) {
  GestureEffects fx;
  // Marks from the last press are cleared first: ReleaseMenus opens no menu while a point or
  // handle is still marked.
  state_.ActiveNote = -1;
  state_.HotPitchPoint = -1;
  state_.HotVibratoHandle = -1;
  if (e.button == canvas::kButtonRight && e.shift == canvas::kAltKey) {
    Audition(e, fx);
    return fx;
  }
  // Mode2 pitch points and vibrato handles of note SelStart; a list that
  // holds no point or handle hits nothing.
  if (PressPitchPoint(e, s, fx) || PressVibratoHandle(e, s, fx)) return fx;
  if (PressNote(e, s, fx)) return fx;
  // A right press on the free roll starts no drag, which leaves its release free to open the
  // roll's menu.
  if (e.button == canvas::kButtonLeft && e.y > 0) StartDrag(std::make_unique<AreaDrag>(Context()), e, s, fx);
  fx.redrawNotes = true;
  return fx;
}

// Alt and the right button sound the key under the pointer until the
// release, or play the note pressed.
void RollGestures::Audition(const canvas::PointerEvent& e, GestureEffects& fx) {
  float l, t;
  int32_t i;
  HitTestNote(roll_.Layout, e.x, e.y, l, t, i);
  if (i < 0) {
    fx.previewNote = roll_.View.NoteAtY(e.y);
    // This flag makes Release silence the key and return before any menu opens.
    roll_.MouseIsDown = true;
  } else if (i < song_.NoteCount() && !IsRestLyric(song_.Words[static_cast<size_t>(i)])) {
    fx.playSelection = std::make_pair(i, i);
  }
}

// A press on a note box takes the note (the left button starts its drag, the
// right one selects it for the menu); a press in the band below a box only
// marks the note.
bool RollGestures::PressNote(const canvas::PointerEvent& e, const GestureSettings& s,
                             GestureEffects& fx) {
  const RollLayout& layout = roll_.Layout;
  const double rh = roll_.View.RowHeight;
  // The smaller of both counts, since the layout may hold a blank record for an empty song or lag
  // behind the notes.
  const int32_t n = std::min<int32_t>(song_.NoteCount(), static_cast<int32_t>(layout.NoteLayout.size()));
  for (int32_t i = 0; i < n; ++i) {
    const NoteLayoutRec r = layout.NoteLayout[static_cast<size_t>(i)];
    if (LaidOutHidden(r) || !(r.left <= e.x && e.x < r.left + r.width)) continue;
    if (r.top <= e.y && e.y < r.top + r.height) {
      state_.ActiveNote = i;
      state_.PressBelowNote = false;
      if (e.button == canvas::kButtonLeft) {
        StartDrag(std::make_unique<NoteDrag>(Context()), e, s, fx);
      } else if (e.button == canvas::kButtonRight) {
        SelectForMenu(i, fx);
      }
      return true;
    }
    // The band is one row high for a box one row high: a box from 400 to 600 has its band from 600
    // to 800. The search goes on after marking, so another note's box at this point still takes
    // the press; otherwise the press continues as one on the free roll, with ActiveNote set.
    if (r.top + rh <= e.y && e.y < r.top + r.height + rh) {
      state_.ActiveNote = i;
      state_.PressBelowNote = true;
    }
  }
  return false;
}

// A right press outside the selection selects the note alone.
void RollGestures::SelectForMenu(int32_t i, GestureEffects& fx) {
  // SelStart may lie behind SelEnd after a backward selection, so the bounds are sorted before the
  // test.
  const int32_t lo = std::min(song_.SelStart, song_.SelEnd);
  const int32_t hi = std::max(song_.SelStart, song_.SelEnd);
  if (i < lo || i > hi) {
    song_.SelStart = song_.SelEnd = i;
    fx.tempoStatus = roll_.Layout.NoteLayout[static_cast<size_t>(i)].noteTempo;
    fx.redrawNotes = true;
  }
}

GestureEffects RollGestures::Move(const canvas::PointerEvent& e, const GestureSettings& s) {
  GestureEffects fx;
  if (drag_) {
    drag_->Motion(e, s, fx);
  } else {
    Hover(Context(), e, fx, [&](int32_t i, double dx, double dy) {
      NoteCursor(roll_.View, roll_.Layout.NoteLayout[static_cast<size_t>(i)], dx, dy, fx);
    });
  }
  return fx;
}

GestureEffects RollGestures::Release(const canvas::PointerEvent& e, const GestureSettings& s) {
  GestureEffects fx;
  if (roll_.MouseIsDown) {
    fx.previewOff = true;
    roll_.MouseIsDown = false;
    return fx;
  }
  if (drag_) {
    // Over before it finishes: a finish that fails leaves nothing to abandon.
    const std::unique_ptr<RollDrag> drag = std::move(drag_);
    drag->Release(e, s, fx);
    return fx;
  }
  ReleaseMenus(e, s, fx);
  return fx;
}

// A right click without a drag opens the note's menus, or over the free roll
// the roll's own ones.
void RollGestures::ReleaseMenus(const canvas::PointerEvent& e, const GestureSettings& s,
                                GestureEffects& fx) {
  if (e.button != canvas::kButtonRight || state_.HotVibratoHandle != -1 || state_.HotPitchPoint != -1)
    return;
  float l, t;
  int32_t i;
  HitTestNote(roll_.Layout, e.x, e.y, l, t, i);
  if (i >= 0 && i < song_.NoteCount()) {
    state_.PopupNote = i;
    // A click in the topmost row's height opens nothing when it hits no note.
    NoteMenus(i, e.shift, s, fx);
  } else if (e.y > roll_.View.RowHeight) {
    PopupRequest p;
    // The modifiers must match exactly; combinations not named here, such as those with Alt, give
    // the roll's own menu.
    p.menu = e.shift == canvas::kCtrlKey                          ? kNoteToolsMenu
             : e.shift == (canvas::kShiftKey | canvas::kCtrlKey) ? kPluginMenu
                                                                   : kRollMenu;
    fx.popup = p;
  }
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
      // A selection of several notes decides first, whatever the clicked note is; only for a
      // single one does rest or sung matter. The tempo item, for example, is hidden for several
      // notes but shown for a single rest or sung note.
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
  if (drag_) {
    // The drag restores its data while the object still exists; hiding the feedback is left to the
    // code below, which runs even without a drag.
    drag_->Abort(fx);
    drag_.reset();
  }
  roll_.Feedback.HideDragFeedback();
  fx.feedback = true;
  fx.redrawNotes = true;  // the sweep's colouring goes
  return fx;
}

}  // namespace nesk
