// Automatic vibrato: a sine with fade-in and fade-out over the last part of
// each long enough sung note, written as pitch points and as the VBR option.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

struct VibratoSettings {
  double Share = 70;   // percent of the steady part, counted back from its end
  double Depth = 100;  // cents
  double Period = 150; // ms; 0 or less stands for 200
  double Limit = 480;  // shortest note, in ticks of 480 per quarter note
  int32_t UpDownRate = 0;  // -10..10: the curve's centre in tenths of the depth
  bool Ride = false;       // add to the points already there
};

// The vibrato pass on note i at its own tempo (tempos: one per note).
void ApplyAutoVibrato(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                      const VibratoSettings& settings);
// The pass on notes st..en (en lowered to the last note, st raised to 0).
void RunAutoVibrato(NoteSequence& song, int32_t st, int32_t en, const std::vector<float>& tempos,
                    const VibratoSettings& settings);

}  // namespace nesk
