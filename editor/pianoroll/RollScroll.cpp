#include "pianoroll/RollScroll.h"

#include <algorithm>

#include "platform/numfmt.h"

namespace nesk {

int64_t NoteStart(const NoteSequence& song, int32_t index) {
  int64_t s = 0;
  const int32_t n = std::min<int32_t>(index, static_cast<int32_t>(song.Lengs.size()));
  for (int32_t i = 0; i < n; ++i) s += song.Lengs[static_cast<size_t>(i)];
  return s;
}

bool ScrollToNote(RollView& view, const NoteSequence& song, int32_t index, double margin) {
  const double s = static_cast<double>(NoteStart(song, index));
  const double m = static_cast<double>(RoundHalfEven(margin));
  const int32_t v = ClampTo<int32_t>(Floor(s / kQuarterNote - m));
  return view.HScroll1.SetValue(v);
}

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

}  // namespace nesk
