/*
 * Records the drawing commands for the roll's background, the keyboard strip and the beat ruler,
 * and works out the label of one key. Rows count down from the top, the scroll values give the
 * first row and beat shown, and positions are in twips. DrawRollGrid also sets both scroll limits,
 * the horizontal one from the TotalTicks that the notes pass leaves in the view.
 */
#include <algorithm>

#include "pianoroll/RollDrawing.h"
#include "platform/numfmt.h"
#include "services/NoteNames.h"

namespace nesk {

namespace {
constexpr std::string_view kKeyPattern = "2101010210102";
constexpr canvas::Colour kKeyboardText = canvas::Rgb(0, 0, 0);
}  // namespace

// Black keys give '1', white keys '0', and '2' marks a white key that needs a line against the
// white key above it. Row 0 is a C: (0 + 11) % 12 = 11 reads '0', while row 1, the B below, reads
// '2'.
char KeyPatternOfRow(int32_t row) {
  int32_t k = (row + 11) % 12;
  if (k < 0) k += 12;
  return kKeyPattern[static_cast<size_t>(k)];
}

GridFrame DrawRollGrid(RollView& view, const EditorSettingsData& c) {
  GridFrame f;
  const double rh = view.RowHeight;
  const double W = view.RollWidth;
  const double H = view.RollHeight;
  const double K = view.KeyboardWidth;

  view.VScroll1.SetMax(
      static_cast<int32_t>(RoundHalfEven(std::max(0.0, (kRollRows * rh - H) / rh))));
  view.HScroll1.SetMax(static_cast<int32_t>(RoundHalfEven(
      std::max(0.0, (view.TotalTicks - W * view.Zoom) / kQuarterNote) + 32)));
  const int32_t top = view.VScroll1.Value;

  f.roll.SetFontPoints(view.RollFontPoints());
  f.keyboard.FillBox(0, 0, K, view.KeyboardHeight, c.COLOR_PIANO1);

  const int32_t last =
      std::min<int32_t>(kRollRows, static_cast<int32_t>(RoundHalfEven(H / rh + top)));
  f.roll.Reserve(static_cast<size_t>(std::max(0, last - top + 2)) * 2);
  // Starts one row above the view, because that row's bottom line falls at y 0.
  for (int32_t r = top - 1; r <= last; ++r) {
    const double y = static_cast<double>(r - top) * rh;
    switch (KeyPatternOfRow(r)) {
      case '2':
        f.keyboard.Line(0, y, K, y, c.COLOR_PIANO2);
        [[fallthrough]];
      case '0':
        f.roll.FillBox(0, y + 15, W, rh - 15, c.COLOR_ROLL1);
        break;
      default:
        f.keyboard.Line(K / 2, y + rh / 2, K, y + rh / 2, c.COLOR_PIANO2);
        f.keyboard.FillBox(0, y, K / 2, rh, c.COLOR_PIANO2);
        f.roll.FillBox(0, y + 15, W, rh - 15, c.COLOR_ROLL2);
        break;
    }
    const bool octave = r % 12 == 0;
    f.roll.Line(0, y + rh, W, y + rh, octave ? c.COLOR_FORE : c.COLOR_SHADOW);
    if (octave) f.keyboard.Text(K - 315, y, "C" + std::to_string(8 - r / 12), kKeyboardText);
  }

  f.ruler.FillBox(0, 0, view.RulerWidth, view.RulerHeight, c.COLOR_BACK);
  const int32_t b = view.BeatWidth();
  if (b > 0) {
    const int32_t n = static_cast<int32_t>(RoundHalfEven(W / b));
    const int32_t bpm = std::max<int32_t>(1, view.BeatsPerMeasure);
    for (int32_t d = 0; d <= n; ++d) {
      // Scrolled by 5 with 4 beats to a measure, d = 3 is beat 8 and prints measure 2.
      const int32_t beat = d + view.HScroll1.Value;
      const bool measure = beat % bpm == 0;
      const double x = static_cast<double>(d) * b;
      f.roll.Line(x, 0, x, H, measure ? c.COLOR_SEPA1 : c.COLOR_SEPA2);
      // A number is printed with the blank that stands for its sign.
      if (measure)
        f.ruler.Text(d == 0 ? -45 : x - 120, 15, " " + std::to_string(beat / bpm), c.COLOR_FORE);
    }
  }
  return f;
}

// KeyLabelRow serves as a note number here; outside 0 to 84 the default record is returned.
KeyLabelRec ShowKeyLabel(const RollView& view, const canvas::TextMeasure& measure) {
  KeyLabelRec label;
  if (view.KeyLabelRow < 0 || view.KeyLabelRow > 84) return label;
  label.caption = NoteNumToName(view.KeyLabelRow);
  label.width = std::max(315.0, measure.TextWidth(label.caption, 0));
  label.left = view.KeyboardWidth - label.width;
  label.top = view.NoteRowTop(view.KeyLabelRow);
  label.visible = true;
  return label;
}

}  // namespace nesk
