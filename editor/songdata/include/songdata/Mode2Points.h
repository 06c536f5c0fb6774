// Keeping a note's mode-2 portamento inside the note.
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

// When the portamento of a note (its start PBS plus the widths PBW, in ms
// from the note's start) ends after the note's end (leng units at tempo),
// scales the start and every point by the note's length over the curve's
// end: PBS item 0 rounded down, the points to whole ms; points that fall on
// the same millisecond are merged with the mean of their heights, and PBY
// is rewritten with one height per width. A note without PBS, a curve that
// ends inside the note, and a length or tempo of 0 or less leave data as it
// was. PBM is never changed.
void NormalizePBW(int32_t& leng, std::string& data, float tempo);

}  // namespace nesk
