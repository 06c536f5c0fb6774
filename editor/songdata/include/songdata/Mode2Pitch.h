// Mode-2 pitch: a note's portamento options (PBS, PBW, PBY, PBM) and vibrato
// option (VBR) turned into its "pitches" option, the pitch offset in cents
// sampled every 5 ticks (of 480 per quarter) from the start of the note's
// rendered sound, with the tempo after the first item ("-100Q120 ...").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A "pitches" curve held as numbers while it is computed; each item reads
// and is written exactly as its text would be.
struct PitchCurve {
  struct Item {
    enum Kind : uint8_t {
      kEmpty,   // written as nothing, reads 0
      kNumber,  // number, written in its shortest form
      kWhole,   // whole, written in decimal digits
      kText,    // kept as it was read: whole is its index in texts
    };
    Kind kind = kEmpty;
    double number = 0;
    int64_t whole = 0;
  };
  std::vector<Item> items;
  std::vector<std::string> texts;
  bool tagged = false;  // item 0 is followed by "Q" and tempo
  float tempo = 0;

  // The items of a "pitches" text, each kept as written.
  static PitchCurve FromText(std::string_view text);
  // The number the item's text reads as.
  double Read(size_t k) const;
  void SetWhole(size_t k, int64_t v) { items[k] = {Item::kWhole, 0, v}; }
  // Appends v in decimal digits, as a whole item is written.
  static void AppendWhole(std::string& out, int64_t v);
  // Item 0 becomes the number it reads as, followed by "Q" and the tempo.
  void Tag(float t);
  std::string Text() const;
};

// Note i's portamento curve from its options and those of its neighbours, as
// CalcPortamentoPitches writes it; false where nothing is written (a rest, no
// usable tempo), out then left as it was.
bool PortamentoCurve(float tempo, float tempoPrev, int32_t i, const NoteSequence& song, PitchCurve& out);

// Sets "pitches" of note i from its portamento and those of its neighbours.
// Does nothing for a rest.
void CalcPortamentoPitches(float tempo, float tempoPrev, float tempoPrev2, int32_t i,
                           NoteSequence& song);

// The vibrato of note i (option VBR) timed at tempo (the tempo in force at
// note i), added to note i's own curve; expression receives the volume curve
// to store (empty: none). False when the vibrato leaves the note as it was.
bool AddOwnVibrato(float tempo, int32_t i, const NoteSequence& song, PitchCurve& curve,
                   std::string& expression);
// The part of note i's vibrato, timed at tempo, that reaches into the head
// of note i + 1's curve, stepped and tagged at nextTempo (the tempo in force
// at note i + 1). False when that curve stays as it was.
bool AddVibratoHead(float tempo, int32_t i, const NoteSequence& song, float nextTempo, PitchCurve& next);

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
