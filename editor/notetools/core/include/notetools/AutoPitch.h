// Automatic pitch: a half-cosine portamento between each note of a range and
// the note before it, written into the end of the earlier note's pitch list
// and the start of the later one's, with the start and width kept as the
// options PBS and PBW.
#pragma once
#include <cstdint>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

struct AutoPitchSettings {
  bool Upper = true;
  double UpStart = -50, UpWidth = 100, UpStartEx = -10, UpWidthEx = 20;
  bool Down = true;
  double DownStart = -50, DownWidth = 100, DownStartEx = -10, DownWidthEx = 20;
  bool ResetPitch = false;
  bool UseParams = true;
};

// The start and width of a step of diff semitones (0 for none: no step, or
// its direction is off); false when there is no bend.
bool AutoPitchStartWidth(const AutoPitchSettings& settings, int32_t diff, int64_t& start, int64_t& width);

// The pass on note i (i >= 1): rewrites notes i - 1 and i, each at its own
// tempo.
void ApplyAutoPitch(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                    const AutoPitchSettings& settings);
// The pass on notes max(st, 1)..en.
void RunAutoPitch(NoteSequence& song, int32_t st, int32_t en, const std::vector<float>& tempos,
                  const AutoPitchSettings& settings);

}  // namespace nesk
