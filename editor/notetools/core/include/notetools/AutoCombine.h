// Vowel joining: notes whose first mora is a target are joined to the note
// before them (timing, envelope, volume); optionally notes of a second list
// and all other notes get fixed envelope shapes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

struct CombineSettings {
  bool Enabled = true;
  std::string Targets = "あ,い,う,え,お,ん";
  double Width = 100;
  double Start = -50;
  double Rate = 0.95;
  bool VolNext = true;
  bool EnvType1 = false;
  std::string Target2 =
      "さ,し,す,せ,そ,しゃ,しゅ,しぇ,しょ,ち,ちゃ,ちゅ,ちぇ,ちょ,つ,つぁ,つぃ,つぇ,つぉ,は,ひ,ふ,へ,ほ,ひゃ,ひゅ,ひぇ,ひょ";
  double E1Start = 95, E1Top = 115, E1Mid = 75;
  bool EnvOther = false;
  double EOTop = 130, EOMid = 100, EOBtm = 75;
};

// The joining pass on note i (and, for a target, note i - 1), each note at
// its own tempo.
void ApplyAutoCombine(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                      const CombineSettings& settings);
// The pass on notes st..en.
void RunAutoCombine(NoteSequence& song, int32_t st, int32_t en, const std::vector<float>& tempos,
                    const CombineSettings& settings);

}  // namespace nesk
