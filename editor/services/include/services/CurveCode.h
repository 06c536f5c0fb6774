// CurveCode: the compact text in which integer curves (pitch bends, the
// expression curve) travel to the resampler. A value -2048..2047 is two
// characters of the base64 alphabet (12-bit two's complement, high six bits
// first); "#n#" after a code stands for n further copies of it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nesk {

// Two characters; values beyond -2048..2047 are clamped to that range.
std::string EncodePitchValue(int32_t value);
// A character outside the alphabet counts as index -1 ("A?" gives -1).
int16_t DecodePitchValue(std::string_view code);
// Blank-separated numbers (each split at a single blank; an empty or
// non-numeric item is 0) to codes, each rounded half up and clamped. No run
// compression. The empty text gives the empty text.
std::string EncodePitchList(std::string_view text);
// Codes without run markers to decimal values separated by single blanks.
std::string DecodePitchList(std::string_view codes);
// Writes runs of equal codes with run markers: a code repeated once more stays
// written twice inside the text; two or more repeats become "#n#"; at the end
// any repeat becomes a marker ("AA#1#").
std::string CompressRuns(std::string_view codes);
// Writes every run marker out as copies of the code before it. A marker
// without its closing "#" adds its copies and ends the text; a count that is
// not a number adds nothing.
std::string ExpandRuns(std::string_view codes);

// "5Q120 1 2" -> "!120 AFABAC" while the setting EncPitchDatas is on; a line
// that is not a plain pitch line (no blank, a first item shorter than two
// characters or without "Q") passes unchanged, and so does every line while
// the setting is off.
std::string EncodePitchLine(std::string_view line);
// "!120 AA#2#" -> "0Q120 0 0"; any other text passes unchanged.
std::string DecodePitchLine(std::string_view text);

}  // namespace nesk
