// Note numbers, note names and frequencies, plus two small helpers.
// Note number 0 is C1 (MIDI 24), 36 is C4, 45 is A4 = 440 Hz.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nesk {

// "C4", "C#4", "Db4", "C♯4", "D♭4" ...: accidentals spelled by the setting
// SharpFlat; the octave is floor(n / 12) + 1. Empty below -12.
std::string NoteNumToName(int32_t n);
// The note number of a name; -1 for the empty text. A letter and accidental
// the scale does not hold ("Cb", "E#", "c") count as C of that octave.
// Throws std::overflow_error when the result leaves the 16-bit range.
int16_t NoteNameToNum(std::string_view name);

// 65.4063913251497 * 2^((n - 12) / 12).
double NoteNumToFreq(double n);
// The frequency routines throw std::domain_error for a frequency of 0 or below.
double FreqToNoteReal(double freq);
int32_t FreqToNoteNum(double freq);
std::string FreqToNoteName(double freq);

// The path in double quotes, unless it already begins or ends with one.
std::string QuotePath(std::string_view path);
// Whether x lies between a and b in either order; the ends count unless
// exclusive is set.
bool IsBetween(double a, double x, double b, bool exclusive = false);

}  // namespace nesk
