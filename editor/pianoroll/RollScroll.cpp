/*
 * Turns note positions into scroll values, horizontally in quarter notes from the song's start and
 * vertically in rows from the top. The horizontal helpers add up the lengths before a note through
 * NoteStart, so their cost grows with its index.
 */
#include "pianoroll/RollScroll.h"

#include <algorithm>

#include "platform/numfmt.h"
#include "songdata/NoteData.h"

namespace nesk {

int64_t NoteStart(const NoteSequence& song, int32_t index) {
  int64_t s = 0;
  const int32_t n = std::min<int32_t>(index, static_cast<int32_t>(song.Lengs.size()));
  for (int32_t i = 0; i < n; ++i) s += song.Lengs[static_cast<size_t>(i)];
  return s;
}

// The view's left edge goes margin quarter notes before the note: a start at 10.5 with margin 2
// gives Floor(8.5) = 8.
bool ScrollToNote(RollView& view, const NoteSequence& song, int32_t index, double margin) {
  const double s = static_cast<double>(NoteStart(song, index));
  const double m = static_cast<double>(RoundHalfEven(margin));
  const int32_t v = ClampTo<int32_t>(Floor(s / kQuarterNote - m));
  return view.HScroll1.SetValue(v);
}

// False means a bad index or a note already in view, with 1650 twips kept free beside the scroll
// bar; true means a scroll was asked for, even if the value stays the same.
bool NoteToInSideWindow(RollView& view, const NoteSequence& song, int32_t index,
                        double vscrollWidth) {
  if (index < 0 || index >= song.NoteCount()) return false;
  const double s = static_cast<double>(NoteStart(song, index));
  const float a = static_cast<float>(s - static_cast<double>(view.HScroll1.Value) * kQuarterNote);
  const size_t ui = static_cast<size_t>(index);
  const int32_t length = ui < song.Lengs.size() ? song.Lengs[ui] : 0;
  const double b = static_cast<double>(RoundHalfEven(static_cast<double>(a) + length));
  const double limit = (view.RollWidth - vscrollWidth - 1650) * view.Zoom;
  if (a > 0 && limit > b) return false;
  view.HScroll1.SetValue(std::max<int32_t>(0, ClampTo<int32_t>(Floor(s / kQuarterNote))));
  return true;
}

bool ScrollRowsToSong(RollView& view, const NoteSequence& song, double height) {
  int32_t low = kTopRowNote + 1, high = -1;
  for (int32_t i = 0; i < song.NoteCount() && static_cast<size_t>(i) < song.Notes.size(); ++i) {
    if (IsRestLyric(song.Words[static_cast<size_t>(i)])) continue;
    low = std::min(low, song.Notes[static_cast<size_t>(i)]);
    high = std::max(high, song.Notes[static_cast<size_t>(i)]);
  }
  if (high < 0 || view.RowHeight <= 0) return false;
  const int32_t rows = ClampTo<int32_t>(Floor(height / view.RowHeight));
  const int32_t topRow = kTopRowNote - high;
  const int32_t span = high - low + 1;
  const int32_t value = view.VScroll1.Value;
  if (value <= topRow && topRow + span <= value + rows) return false;
  // With 20 rows shown, a span of 10 from row 30 scrolls to 25, leaving five rows on each side.
  return view.VScroll1.SetValue(span >= rows ? topRow : topRow - (rows - span) / 2);
}

}  // namespace nesk
