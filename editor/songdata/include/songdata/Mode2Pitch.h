// Mode-2 pitch: a note's portamento options (PBS, PBW, PBY, PBM) and vibrato
// option (VBR) turned into its "pitches" option, the pitch offset in cents
// sampled every 5 ticks (of 480 per quarter) from the start of the note's
// rendered sound, with the tempo after the first item ("-100Q120 ...").
#pragma once
#include <cstdint>

namespace nesk {

struct NoteSequence;

// The sampling step in ms at a tempo: 5 ticks rounded to whole samples at
// 44100 Hz.
double Mode2Step(float tempo);

// A note's pre-utterance, overlap and start offset, limited so that it
// reaches back at most half its predecessor (all of a rest before it);
// tempoPrev is the tempo of note i - 1.
void GetLimitedPreOverlap(float tempoPrev, const NoteSequence& song, int32_t i, float& pre,
                          float& ovl, float& stp);

// The most points a computed curve holds: about five and a half minutes at
// tempo 120. A longer note keeps its pitch after that, so a note of absurd
// length cannot make the curve endless.
inline constexpr int64_t kMaxMode2Points = 65536;

// Sets "pitches" of note i from its portamento and those of its neighbours.
// Does nothing for a rest.
void CalcPortamentoPitches(float tempo, float tempoPrev, float tempoPrev2, int32_t i,
                           NoteSequence& song);

enum class VibratoMode {
  ThisOnly,  // into note i's pitches, and its volume curve "expression"
  NextOnly,  // into the head of note i + 1's pitches
};

// Adds the vibrato of note i (option VBR), timed at tempo (the tempo in force
// at note i), to the pitch curves already there. The head of note i + 1's
// curve is stepped and tagged at nextTempo, the tempo in force at that note.
void ApplyVibratoPitches(float tempo, int32_t i, NoteSequence& song, VibratoMode mode, float nextTempo);
// The same for two notes at one tempo.
inline void ApplyVibratoPitches(float tempo, int32_t i, NoteSequence& song, VibratoMode mode) {
  ApplyVibratoPitches(tempo, i, song, mode, tempo);
}

}  // namespace nesk
