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

}  // namespace

NotesFrame RedrawNotes(RollView& view, RollLayout& layout, const RollSong& in,
                       const EditorSettingsData& c, const canvas::TextMeasure& rulerMeasure) {
  NotesFrame f;
  const NoteSequence& song = in.song;
  const double zoom = view.Zoom;
  const double origin = -static_cast<double>(kQuarterNote) * view.HScroll1.Value;
  const double W = view.RollWidth;
  const int32_t vtop = view.VScroll1.Value;
  const double rh = view.RowHeight;

  float T = in.tempo;
  double timeMs = 0;
  double noteMs = 0;
  double selectedSeconds = 0;
  int64_t total = 0;
  view.PlayFollowNote = -1;

  const int32_t count = song.NoteCount();
  if (count > 0) layout.NoteLayout.resize(static_cast<size_t>(count));
  layout.PitchPointRects.assign(1, RollRect{});
  layout.VibratoHandleRects.assign(1, RollRect{});
  layout.PitchPointsShown = layout.VibratoHandlesShown = false;

  f.ruler.FillBox(0, 210, view.RulerWidth, 150, c.COLOR_BACK);
  f.roll.SetFontPoints(view.RollFontPoints());

  const size_t nl = song.Lengs.size(), nn = song.Notes.size(), nd = song.Datas.size();
  // Curve view: each note's timings are looked up once per pass.
  std::vector<bool> timingsDone;
  if (view.ShowCurve) timingsDone.assign(static_cast<size_t>(std::max(count, 0)), false);
  auto refreshTimings = [&](size_t n) {
    if (timingsDone[n]) return;
    NoteLayoutRec& r = layout.NoteLayout[n];
    GetPreOverlap(n < nd ? song.Datas[n] : std::string(), n < nn ? song.Notes[n] : 0, song.Words[n],
                  r.preutterance, r.overlap);
    timingsDone[n] = true;
  };
  const CurveContext curves{view, song, c, in.mode2, in.trace, in.marker};
  const int32_t selLo = std::min(song.SelStart, song.SelEnd);
  const int32_t selHi = std::max(song.SelStart, song.SelEnd);
  for (int32_t i = 0; i < count; ++i) {
    const size_t ui = static_cast<size_t>(i);
    const int32_t leng = ui < nl ? song.Lengs[ui] : 0;
    NoteLayoutRec& rec = layout.NoteLayout[ui];

    if (i >= in.playStartNote) {
      if (i == in.playStartNote)
        timeMs = Whole(rec.preutterance);
      else
        timeMs += noteMs;
    }
    const double w = Whole(leng / zoom);
    const double x = Whole((origin + static_cast<double>(total)) / zoom);
    const bool visible = x + w > 0 && x <= W;
    const bool selected = selLo <= i && i <= selHi;

    if (selected && visible) f.ruler.FillBox(x - 30, 210, w - 15, 120, kSelectionBand);

    // Most notes carry no tempo mark: a plain search rules them out before
    // the record is taken apart.
    if (ui < nd && song.Datas[ui].find("tempo=") != std::string::npos) {
      float mark = 0;
      if (GetNoteTempo(song.Datas[ui], mark)) {
        T = mark == 0 ? 120.0f : mark;
        if (visible) f.ruler.Text(x < 0 ? 0 : x, 180, FormatNumber(T, "0.00"), c.COLOR_TEMPO_NOR);
      }
    }

    // Only notes from the audition's first one on are timed.
    const bool timed = i >= in.playStartNote;
    if (timed) noteMs = Whole(leng * 31.25 / T);
    if (selected) selectedSeconds += static_cast<double>(leng) / T / 32;
    const bool playing = timed && timeMs < in.playPosMs && in.playPosMs < timeMs + noteMs;

    if (visible) {
      const std::string label = ui < nd ? GetNoteOption(song.Datas[ui], "label") : std::string();
      if (!label.empty()) {
        const double tw = rulerMeasure.TextWidth(label, 0);
        f.ruler.FillBox(x, 15, tw, 180, c.COLOR_BACK);
        f.ruler.Box(x, 15, tw, 180, c.COLOR_FORE);
        f.ruler.Text(x + 15, 30, label, c.COLOR_FORE);
      }
      const bool rest = IsRestLyric(song.Words[ui]);
      const bool top = i == song.SelStart;
      canvas::Colour fill, text;
      if (rest) {
        fill = top ? c.COLOR_NOTE_RTOP : selected ? c.COLOR_NOTE_RSEL : c.COLOR_NOTE_RNOR;
        text = top ? c.COLOR_NOTE_TTOP : selected ? c.COLOR_NOTE_TSEL : c.COLOR_NOTE_TNOR;
      } else if (playing) {
        fill = kPlayingFill;
        text = c.COLOR_NOTE_TNOR;
      } else {
        fill = top ? c.COLOR_NOTE_TOP : selected ? c.COLOR_NOTE_SEL : c.COLOR_NOTE_NOR;
        text = top ? c.COLOR_NOTE_TTOP : selected ? c.COLOR_NOTE_TSEL : c.COLOR_NOTE_TNOR;
      }
      if (x <= 0 || i == 0) f.ruler.Text(0, 180, FormatNumber(T, "0.00"), c.COLOR_TEMPO_ALL);

      const int32_t note = ui < nn ? song.Notes[ui] : 0;
      const double y = static_cast<double>(84 - note - vtop) * rh;
      if (view.ShowCurve) {
        f.roll.FillBox(x, y + rh - 30, w - 15, 30, fill);
        refreshTimings(ui);
        if (i + 1 < count) refreshTimings(ui + 1);
        std::string env = ui < nd ? GetNoteOption(song.Datas[ui], "env") : std::string();
        if (env.empty()) env = "0 5 35 0 100 100 0";
        std::vector<std::string> items = SplitText(env, " ");
        if (items.size() < 11) items.resize(11);
        for (size_t k = 0; k < 11; ++k)
          rec.envValues[k] = ClampTo<int16_t>(RoundHalfEven(Val(items[k])));
        if (items[10].empty()) rec.envValues[10] = ClampTo<int16_t>(RoundHalfEven(Val(items[4])));
        DrawNote(f.roll, layout, curves, T, i, x, y, selected);
      }
      if (y < view.RollTopEdge) {
        rec.left = -rec.width;
      } else {
        rec.noteTempo = T;
        rec.width = w > 20 ? static_cast<float>(Floor(w / 15 + 1.5) * 15) : 20.0f;
        rec.height = static_cast<float>(rh + 15);
        rec.left = static_cast<float>(Floor(x / 15 + 0.5) * 15);
        rec.top = static_cast<float>(y);
        if (!view.ShowCurve) {
          f.roll.FillBox(rec.left, rec.top, rec.width - 15, rec.height - 15, fill);
          f.roll.Box(rec.left, rec.top, rec.width - 15, rec.height - 15, text);
        }
        f.roll.Text(rec.left + 15, rec.top + 15, song.Words[ui], text);
        if (playing) {
          f.playLineShown = true;
          const double twipsPerMs = static_cast<double>(T) * 0.001 * 32 / zoom;
          f.playLineX = rec.left + twipsPerMs * (in.playPosMs - timeMs);
          if (view.PlayFollowNote == -1 && rec.left + rec.width > W) view.PlayFollowNote = i;
        }
      }
    } else {
      if (playing && view.PlayFollowNote == -1) view.PlayFollowNote = i;
      rec.left = -rec.width - 60;
    }
    total += leng;
  }

  view.TotalTicks = ClampTo<int32_t>(total);
  f.selectionStatus = FormatFixed(selectedSeconds, 6, 6) + " sec";
  view.HScroll1.SetMax(static_cast<int32_t>(
      std::max<int64_t>(0, RoundHalfEven((view.TotalTicks - W * zoom) / kQuarterNote)) + 32));
  return f;
}

}  // namespace nesk
