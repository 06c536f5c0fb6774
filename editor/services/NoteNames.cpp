/*
 * Converts between note numbers, note names and frequencies, and holds two small helpers for
 * quoting paths and testing ranges. Twelve numbers make an octave and number 12 is C2, so A4 is
 * 45. The accidentals in the names follow the SharpFlat setting, while reading a name accepts each
 * of the signs.
 */
#include "services/NoteNames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/numfmt.h"
#include "services/EditorSettings.h"

namespace nesk {

namespace {

constexpr double kC2Freq = 65.4063913251497;
// The natural logarithm of 2 divided by 12: dividing a log ratio by it gives semitones.
constexpr double kLnSemitone = 0.0577622650466666;

const char* const kFlatNames[12] = {"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"};
const char* const kFlatSharpNames[12] = {"C", "C♯", "D", "D♯", "E", "F", "F♯", "G", "G♯", "A", "A♯", "B"};
const char* const kFlatAsciiNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
const char* const kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The first UTF-8 character of s, and the rest after it.
std::string_view FirstChar(std::string_view s, std::string_view* rest) {
  size_t n = 1;
  if (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    // The lead byte tells the length; a stray continuation byte counts as one character, and a
    // cut-off sequence is held to the bytes present.
    n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  }
  n = std::min(n, s.size());
  if (rest) *rest = s.substr(n);
  return s.substr(0, n);
}

void CheckFrequency(double freq) {
  // Written as a negation so that NaN is refused too.
  if (!(freq > 0)) throw std::domain_error("frequency must be above 0");
}

}  // namespace

std::string NoteNumToName(int32_t n) {
  // -12 is C0, the lowest note with a name.
  if (n < -12) return {};
  const std::string& sf = EditorSettings().SharpFlat;
  const char* const* table = sf == "♭" ? kFlatNames
                             : sf == "♯" ? kFlatSharpNames
                             : sf == "b" ? kFlatAsciiNames
                                         : kSharpNames;
  const int64_t octave = Floor(n / 12.0) + 1;
  // Adding 12 keeps the index from going negative, and 64 bits keep the sum from overflowing near
  // the top of int32_t.
  return std::string(table[(static_cast<int64_t>(n) + 12) % 12]) + std::to_string(octave);
}

// "A#3" is found at position 20, semitone 10, and gives 10 + 36 - 12 = 34. An empty name gives -1,
// which is also the number of B0.
int16_t NoteNameToNum(std::string_view name) {
  if (name.empty()) return -1;
  std::string_view after_first, after_second;
  const std::string_view first = FirstChar(name, &after_first);
  const std::string_view second = FirstChar(after_first, &after_second);
  int semitone = 0;
  std::string_view octave_text;
  // Each two-character cell of a table holds one semitone; a text the table
  // does not hold counts as its first cell.
  auto lookup = [](std::string_view table, std::string_view text) {
    const size_t pos = table.find(text);
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos / 2);
  };
  if (second == "b" || second == "♭") {
    semitone = lookup("C DbD EbE F GbG AbA BbB ", std::string(first) + "b");
    octave_text = after_second;
  } else if (second == "#" || second == "♯") {
    semitone = lookup("C C#D D#E F F#G G#A A#B ", std::string(first) + "#");
    octave_text = after_second;
  } else {
    semitone = lookup("C   D   E F   G   A   B ", first);
    octave_text = after_first;
  }
  const double octave = Val(octave_text);
  const double result = semitone + 12.0 * static_cast<double>(RoundHalfEven(octave)) - 12.0;
  // Checked before the cast, since converting a double that does not fit int16_t is undefined.
  if (!(std::fabs(octave) < 1e15) || result < std::numeric_limits<int16_t>::min() ||
      result > std::numeric_limits<int16_t>::max())
    throw std::overflow_error("note name out of range");
  return static_cast<int16_t>(result);
}

double NoteNumToFreq(double n) { return kC2Freq * std::pow(2.0, (n - 12.0) / 12.0); }

double FreqToNoteReal(double freq) {
  CheckFrequency(freq);
  return std::log(freq / kC2Freq) / kLnSemitone + 12.0;
}

int32_t FreqToNoteNum(double freq) {
  CheckFrequency(freq);
  // Adding 0.5 before Floor picks the nearest semitone: 440 Hz is 33 above C2, and 33 + 12 is 45.
  return ClampTo<int32_t>(Floor(std::log(freq / kC2Freq) / kLnSemitone + 0.5) + 12);
}

std::string FreqToNoteName(double freq) {
  CheckFrequency(freq);
  // The constant already includes the half for rounding: 440 Hz comes to about 45.5, floored to
  // 45, which is A4.
  return NoteNumToName(
      ClampTo<int32_t>(Floor(12.0 * std::log(freq) / std::log(2.0) + 0.123683437704 - 60.0)));
}

std::string QuotePath(std::string_view path) {
  // A quote at either end is enough for the path to count as quoted.
  if (!path.empty() && (path.front() == '"' || path.back() == '"')) return std::string(path);
  return "\"" + std::string(path) + "\"";
}

// The bounds may come in either order. With exclusive set and a equal to b, nothing lies between.
bool IsBetween(double a, double x, double b, bool exclusive) {
  if (exclusive) return (a < x && x < b) || (b < x && x < a);
  return (a <= x && x <= b) || (b <= x && x <= a);
}

}  // namespace nesk
