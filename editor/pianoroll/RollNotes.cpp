#include <algorithm>
#include <cmath>

#include "pianoroll/RollCurves.h"
#include "pianoroll/RollDrawing.h"
#include "platform/numfmt.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {

namespace {

constexpr canvas::Colour kPlayingFill = canvas::Rgb(255, 255, 0);
constexpr canvas::Colour kSelectionBand = canvas::Rgb(192, 192, 192);

double Whole(double v) { return static_cast<double>(RoundHalfEven(v)); }

// Where one note of the pass falls and how it is shown.
struct NoteSpot {
  int32_t i = 0;
  size_t ui = 0;
  int32_t leng = 0;
  double x = 0;  // its start in twips, and its drawn width
  double w = 0;
  bool visible = false;
  bool selected = false;
  bool playing = false;
};

struct NoteColours {
  canvas::Colour fill, text;
};

// One pass over the notes, carrying the tempo in force, the audition's
// timing and the totals from one note to the next.
class NotesPass {
 public:
  NotesPass(RollView& view, RollLayout& layout, const RollSong& in, const EditorSettingsData& c,
            const canvas::TextMeasure& rulerMeasure)
      : view_(view),
        layout_(layout),
        in_(in),
        song_(in.song),
        c_(c),
        rulerMeasure_(rulerMeasure),
        curves_{view, in.song, c, in.mode2, in.trace, in.marker},
        origin_(-static_cast<double>(kQuarterNote) * view.HScroll1.Value),
        selLo_(std::min(in.song.SelStart, in.song.SelEnd)),
        selHi_(std::max(in.song.SelStart, in.song.SelEnd)),
        T_(in.tempo) {}

  void Begin();
  void Note(int32_t i);
  NotesFrame End();

 private:
  void TempoMark(const NoteSpot& n);
  void DrawShown(const NoteSpot& n);
  void RulerLabel(const NoteSpot& n);
  NoteColours Colours(const NoteSpot& n) const;
  void CurveNote(const NoteSpot& n, double y, canvas::Colour fill);
  void RefreshTimings(size_t n);
  void LayOutBox(const NoteSpot& n, double y, const NoteColours& colours);

  RollView& view_;
  RollLayout& layout_;
  const RollSong& in_;
  const NoteSequence& song_;
  const EditorSettingsData& c_;
  const canvas::TextMeasure& rulerMeasure_;
  const CurveContext curves_;
  const double origin_;  // the view's left edge in length units from the song's start, negated
  const int32_t selLo_, selHi_;
  NotesFrame f_;
  float T_;
  double timeMs_ = 0;
  double noteMs_ = 0;
  double selectedSeconds_ = 0;
  int64_t total_ = 0;
  // Curve view: each note's timings are looked up once per pass.
  std::vector<bool> timingsDone_;
};

void NotesPass::Begin() {
  view_.PlayFollowNote = -1;
  const int32_t count = song_.NoteCount();
  if (count > 0) layout_.NoteLayout.resize(static_cast<size_t>(count));
  layout_.PitchPointRects.assign(1, RollRect{});
  layout_.VibratoHandleRects.assign(1, RollRect{});
  layout_.PitchPointsShown = layout_.VibratoHandlesShown = false;
  f_.ruler.FillBox(0, 210, view_.RulerWidth, 150, c_.COLOR_BACK);
  f_.roll.SetFontPoints(view_.RollFontPoints());
  if (view_.ShowCurve) timingsDone_.assign(static_cast<size_t>(std::max(count, 0)), false);
}

void NotesPass::Note(int32_t i) {
  NoteSpot n;
  n.i = i;
  n.ui = static_cast<size_t>(i);
  n.leng = n.ui < song_.Lengs.size() ? song_.Lengs[n.ui] : 0;
  if (i >= in_.playStartNote) {
    if (i == in_.playStartNote)
      timeMs_ = Whole(layout_.NoteLayout[n.ui].preutterance);
    else
      timeMs_ += noteMs_;
  }
  n.w = Whole(n.leng / static_cast<double>(view_.Zoom));
  n.x = Whole((origin_ + static_cast<double>(total_)) / view_.Zoom);
  n.visible = n.x + n.w > 0 && n.x <= view_.RollWidth;
  n.selected = selLo_ <= i && i <= selHi_;
  if (n.selected && n.visible) f_.ruler.FillBox(n.x - 30, 210, n.w - 15, 120, kSelectionBand);
  TempoMark(n);

  // Only notes from the audition's first one on are timed.
  const bool timed = i >= in_.playStartNote;
  if (timed) noteMs_ = Whole(LengthToMs(n.leng, T_));
  if (n.selected) selectedSeconds_ += static_cast<double>(n.leng) / T_ / 32;
  n.playing = timed && timeMs_ < in_.playPosMs && in_.playPosMs < timeMs_ + noteMs_;

  if (n.visible) {
    DrawShown(n);
  } else {
    if (n.playing && view_.PlayFollowNote == -1) view_.PlayFollowNote = i;
    NoteLayoutRec& rec = layout_.NoteLayout[n.ui];
    rec.left = -rec.width - 60;
  }
  total_ += n.leng;
}

// A note's tempo mark sets the tempo from there on, shown on the ruler.
void NotesPass::TempoMark(const NoteSpot& n) {
  // Most notes carry no tempo mark: a plain search rules them out before
  // the record is taken apart.
  if (n.ui >= song_.Datas.size() || song_.Datas[n.ui].find("tempo=") == std::string::npos) return;
  float mark = 0;
  if (!GetNoteTempo(song_.Datas[n.ui], mark)) return;
  T_ = mark == 0 ? 120.0f : mark;
  if (n.visible) f_.ruler.Text(n.x < 0 ? 0 : n.x, 180, FormatNumber(T_, "0.00"), c_.COLOR_TEMPO_NOR);
}

void NotesPass::DrawShown(const NoteSpot& n) {
  RulerLabel(n);
  const NoteColours colours = Colours(n);
  if (n.x <= 0 || n.i == 0) f_.ruler.Text(0, 180, FormatNumber(T_, "0.00"), c_.COLOR_TEMPO_ALL);
  const int32_t note = n.ui < song_.Notes.size() ? song_.Notes[n.ui] : 0;
  const double y = view_.NoteRowTop(note);
  if (view_.ShowCurve) CurveNote(n, y, colours.fill);
  LayOutBox(n, y, colours);
}

// The note's label, framed on the ruler.
void NotesPass::RulerLabel(const NoteSpot& n) {
  const std::string label = n.ui < song_.Datas.size() ? GetNoteOption(song_.Datas[n.ui], "label") : std::string();
  if (label.empty()) return;
  const double tw = rulerMeasure_.TextWidth(label, 0);
  f_.ruler.FillBox(n.x, 15, tw, 180, c_.COLOR_BACK);
  f_.ruler.Box(n.x, 15, tw, 180, c_.COLOR_FORE);
  f_.ruler.Text(n.x + 15, 30, label, c_.COLOR_FORE);
}

// Note SelStart, the rest of the selection and the other notes each have
// their colours, rests their own; a sung note being played is yellow.
NoteColours NotesPass::Colours(const NoteSpot& n) const {
  const bool top = n.i == song_.SelStart;
  const bool sel = n.selected;
  if (IsRestLyric(song_.Words[n.ui])) {
    return {top ? c_.COLOR_NOTE_RTOP : sel ? c_.COLOR_NOTE_RSEL : c_.COLOR_NOTE_RNOR,
            top ? c_.COLOR_NOTE_TTOP : sel ? c_.COLOR_NOTE_TSEL : c_.COLOR_NOTE_TNOR};
  }
  if (n.playing) return {kPlayingFill, c_.COLOR_NOTE_TNOR};
  return {top ? c_.COLOR_NOTE_TOP : sel ? c_.COLOR_NOTE_SEL : c_.COLOR_NOTE_NOR,
          top ? c_.COLOR_NOTE_TTOP : sel ? c_.COLOR_NOTE_TSEL : c_.COLOR_NOTE_TNOR};
}

void NotesPass::RefreshTimings(size_t n) {
  if (timingsDone_[n]) return;
  NoteLayoutRec& r = layout_.NoteLayout[n];
  GetPreOverlap(n < song_.Datas.size() ? song_.Datas[n] : std::string(),
                n < song_.Notes.size() ? song_.Notes[n] : 0, song_.Words[n], r.preutterance, r.overlap);
  timingsDone_[n] = true;
}

// The curve view: a bar at the bottom of the row, and the note's envelope
// and curves (its timings and the next note's looked up first).
void NotesPass::CurveNote(const NoteSpot& n, double y, canvas::Colour fill) {
  const double rh = view_.RowHeight;
  f_.roll.FillBox(n.x, y + rh - 30, n.w - 15, 30, fill);
  RefreshTimings(n.ui);
  if (n.i + 1 < song_.NoteCount()) RefreshTimings(n.ui + 1);
  std::string env = n.ui < song_.Datas.size() ? GetNoteOption(song_.Datas[n.ui], "env") : std::string();
  if (env.empty()) env = "0 5 35 0 100 100 0";
  std::vector<std::string> items = SplitText(env, " ");
  if (items.size() < 11) items.resize(11);
  NoteLayoutRec& rec = layout_.NoteLayout[n.ui];
  for (size_t k = 0; k < 11; ++k) rec.envValues[k] = ClampTo<int16_t>(RoundHalfEven(Val(items[k])));
  if (items[10].empty()) rec.envValues[10] = ClampTo<int16_t>(RoundHalfEven(Val(items[4])));
  DrawNote(f_.roll, layout_, curves_, T_, n.i, n.x, y, n.selected);
}

// A note above the roll's top edge is laid out hidden; any other gets its
// hit box on the 15-twip grid, its box (outside the curve view), its lyric
// and, while it plays, the play line.
void NotesPass::LayOutBox(const NoteSpot& n, double y, const NoteColours& colours) {
  NoteLayoutRec& rec = layout_.NoteLayout[n.ui];
  if (y < view_.RollTopEdge) {
    rec.left = -rec.width;
    return;
  }
  rec.noteTempo = T_;
  rec.width = n.w > 20 ? static_cast<float>(Floor(n.w / 15 + 1.5) * 15) : 20.0f;
  rec.height = static_cast<float>(view_.RowHeight + 15);
  rec.left = static_cast<float>(Floor(n.x / 15 + 0.5) * 15);
  rec.top = static_cast<float>(y);
  if (!view_.ShowCurve) {
    f_.roll.FillBox(rec.left, rec.top, rec.width - 15, rec.height - 15, colours.fill);
    f_.roll.Box(rec.left, rec.top, rec.width - 15, rec.height - 15, colours.text);
  }
  f_.roll.Text(rec.left + 15, rec.top + 15, song_.Words[n.ui], colours.text);
  if (!n.playing) return;
  f_.playLineShown = true;
  const double twipsPerMs = static_cast<double>(T_) * 0.001 * 32 / view_.Zoom;
  f_.playLineX = rec.left + twipsPerMs * (in_.playPosMs - timeMs_);
  if (view_.PlayFollowNote == -1 && rec.left + rec.width > view_.RollWidth) view_.PlayFollowNote = n.i;
}

NotesFrame NotesPass::End() {
  const double W = view_.RollWidth;
  view_.TotalTicks = ClampTo<int32_t>(total_);
  f_.selectionStatus = FormatFixed(selectedSeconds_, 6, 6) + " sec";
  view_.HScroll1.SetMax(static_cast<int32_t>(
      std::max<int64_t>(0, RoundHalfEven((view_.TotalTicks - W * view_.Zoom) / kQuarterNote)) + 32));
  return std::move(f_);
}

}  // namespace

NotesFrame RedrawNotes(RollView& view, RollLayout& layout, const RollSong& in,
                       const EditorSettingsData& c, const canvas::TextMeasure& rulerMeasure) {
  NotesPass pass(view, layout, in, c, rulerMeasure);
  pass.Begin();
  for (int32_t i = 0; i < in.song.NoteCount(); ++i) pass.Note(i);
  return pass.End();
}

}  // namespace nesk
