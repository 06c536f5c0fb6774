// What the automatic note tools share: the pitch-point step, the tempo of
// each note, pitch lists as point vectors, envelopes as item vectors, and
// the characters a stored setting may not hold.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

// The most pitch points a tool works out for one note (a list of this many
// points spans over five minutes even at the fastest tempo).
inline constexpr double kMaxToolPoints = 65536;
// A point count or index worked out from times, within -1..kMaxToolPoints
// (NaN gives 0), so that no text can make a tool walk without end.
double CapPoints(double points);

// Milliseconds between two points of a pitch list at a tempo: five ticks
// (480 per quarter note) rounded to whole samples at 44100 Hz.
float PitchPointStep(float tempo);

// The tempo in force at every note of the song.
std::vector<float> NoteTempos(const NoteSequence& song, float projectTempo);

// The tempos of the notes for a tool run on a selection, given the tempo in
// force at its first note and the project's tempo (0 when the caller does not
// know it: the tempo at the selection then stands for it).
std::vector<float> ToolTempos(const NoteSequence& song, float projectTempo, float tempoAtSt);

// Whether a lyric, trimmed of blanks, is empty or exactly "R" (a lower-case
// "r" is sung by these tools).
bool IsPlainRest(std::string_view lyric);

// A pitch list split at single blanks; an empty list has no points.
std::vector<std::string> SplitPoints(std::string_view pitchList);
// The points joined by single blanks, the first one as its number followed
// by "Q" and the tempo.
std::string JoinPointsWithTempo(std::vector<std::string> points, float tempo);

// The envelope of a note (its "env" option, or the default envelope when it
// has none or an empty one) as eleven items; items past the eleventh are
// dropped.
std::vector<std::string> EnvelopeItems(std::string_view data);
// The items joined by single blanks; trimmed of blanks at both ends when
// trim is set.
std::string JoinEnvelope(const std::vector<std::string>& items, bool trim);

// The shortest decimal text of a number ("70", "0.95", "-50").
std::string NumberText(double value);
// A number typed into a field: the number at the start of the text, 0 when
// there is none.
double FieldNumber(std::string_view text);

// Whether text holds one of the characters in refused; the message that
// says which characters cannot be used ("" when the text is fine).
std::string RefusedCharacterMessage(std::string_view text, std::string_view refused);

}  // namespace nesk
