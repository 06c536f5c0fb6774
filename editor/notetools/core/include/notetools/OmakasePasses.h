// The all-in-one tool's three passes over a range of notes: vowel joining,
// portamento and vibrato, each with constants of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

struct OmakaseParams {
  std::string JoinList;  // the vowels to join, e.g. "あ,い,う,え,お,ん,を"
  float JoinOffset = 0, JoinLength = 0;
  double JoinFactor = 0;  // 0.95, 0.97 or 0.99
  float PortaWidth = 0, PortaWidthStep = 0;
  float RiseStart = 0, RiseStartStep = 0;
  float FallStart = 0, FallStartStep = 0;
  bool RiseCurve = false, FallCurve = false;
  bool RiseOn = false, FallOn = false;
  float VibratoDepth = 0, VibratoCycle = 0, VibratoLength = 0;
  int16_t PortaModulation = 0;
  bool Combine = false;  // run the joining pass
  bool Vibrato = false;  // run the vibrato pass
};

// A number in [0, 1) for the vibrato's phase, drawn once per visited note.
using RandomSource = std::function<double()>;

void OmakaseCombine(NoteSequence& song, int32_t i, const std::vector<float>& tempos, const OmakaseParams& p);
void OmakasePortamento(NoteSequence& song, int32_t q, const std::vector<float>& tempos, const OmakaseParams& p);
void OmakaseVibrato(NoteSequence& song, int32_t q, const std::vector<float>& tempos, const OmakaseParams& p,
                    const RandomSource& random);

// The passes in order over the selection (result 2: st..en) or the whole
// song (result 1); every note at its own tempo.
void RunOmakasePasses(const OmakaseParams& p, int32_t result, int32_t st, int32_t en, NoteSequence& song,
                      const std::vector<float>& tempos, const RandomSource& random);

}  // namespace nesk
