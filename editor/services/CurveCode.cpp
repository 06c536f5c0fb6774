/*
 * Packs the pitch values of a curve line into short text and unpacks them again. Encoding turns
 * each value into two characters of a 64-letter alphabet, then folds repeated codes into #count#
 * marks. Decoding expands the marks first and reads the pairs afterwards. Encoding depends on the
 * EncPitchDatas setting, while decoding recognises packed text by its leading "!".
 */
#include "services/CurveCode.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "services/EditorSettings.h"

namespace nesk {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Expansion stops at this many codes: far beyond any curve of a note, it keeps
// a hostile run count from exhausting memory.
constexpr size_t kMaxExpandedCodes = size_t{1} << 20;

int Index(std::string_view code, size_t i) {
  if (i >= code.size()) return -1;
  const size_t p = kAlphabet.find(code[i]);
  return p == std::string_view::npos ? -1 : static_cast<int>(p);
}

}  // namespace

// The value is clamped to 12 bits and a negative one is stored as value + 4096: -1 becomes 4095 =
// 63 * 64 + 63, so "//"; 5 becomes "AF".
std::string EncodePitchValue(int32_t value) {
  const int32_t v = std::clamp<int32_t>(value, -2048, 2047);
  const int32_t u = v < 0 ? v + 4096 : v;
  return {kAlphabet[u / 64], kAlphabet[u % 64]};
}

// A missing or foreign character counts as -1 in the sum. Sums from 2048 up stand for negatives:
// "gA" is 32 * 64 = 2048, so -2048.
int16_t DecodePitchValue(std::string_view code) {
  const int u = 64 * Index(code, 0) + Index(code, 1);
  return static_cast<int16_t>(u < 2048 ? u : u - 4096);
}

std::string EncodePitchList(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t blank = text.find(' ', start);
    const std::string_view item =
        text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    // Clamping before the cast keeps the number within int32_t. Halves round upwards: 2.5 gives 3,
    // -2.5 gives -2.
    const double x = std::clamp(Val(item), -2048.0, 2047.0);
    out += EncodePitchValue(static_cast<int32_t>(std::floor(x + 0.5)));
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out;
}

std::string DecodePitchList(std::string_view codes) {
  std::string out;
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    if (!out.empty()) out += ' ';
    out += std::to_string(DecodePitchValue(codes.substr(i, 2)));
  }
  return out;
}

// n counts the repeats after the first code. A single repeat inside the text is written out, being
// shorter than "#1#"; at the end it takes the mark, so "AFAF" gives "AF#1#".
std::string CompressRuns(std::string_view codes) {
  std::string out;
  if (codes.empty()) return out;
  std::string_view prev = codes.substr(0, 2);
  out += prev;
  int64_t n = 0;
  for (size_t i = 2; i < codes.size(); i += 2) {
    const std::string_view c = codes.substr(i, 2);
    if (c == prev) {
      ++n;
      continue;
    }
    if (n == 1) out += prev;
    if (n >= 2) out += "#" + std::to_string(n) + "#";
    out += c;
    prev = c;
    n = 0;
  }
  if (n >= 1) out += "#" + std::to_string(n) + "#";
  return out;
}

std::string ExpandRuns(std::string_view codes) {
  std::string out;
  std::string prev;
  size_t i = 0;
  while (i + 1 < codes.size()) {
    // "#" is outside the alphabet, so it cannot begin a code: "AF#2#" expands to "AFAFAF".
    if (codes[i] != '#') {
      prev = std::string(codes.substr(i, 2));
      out += prev;
      i += 2;
      continue;
    }
    // A run repeats the code before it: with no code yet there is nothing to
    // repeat, and the copies are counted as a bounded whole number, so a huge
    // or odd count can neither spin nor grow the text past the cap.
    const double count = Val(codes.substr(i + 1));
    if (!prev.empty() && count > 0) {
      const size_t have = out.size() / 2;
      const size_t room = have < kMaxExpandedCodes ? kMaxExpandedCodes - have : 0;
      const double wanted = std::ceil(count);
      const size_t copies = wanted >= static_cast<double>(room) ? room : static_cast<size_t>(wanted);
      out.reserve(out.size() + copies * prev.size());
      for (size_t k = 0; k < copies; ++k) out += prev;
    }
    // Without a closing "#" the rest of the text is dropped, though the copies are already added.
    const size_t close = codes.find('#', i + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  return out;
}

// The number before "Q" becomes the first value of the list and the tempo moves behind "!": "5Q120
// 5 5" gives "!120 AF#2#". A line of another shape is returned unchanged.
std::string EncodePitchLine(std::string_view line) {
  if (!EditorSettings().EncPitchDatas) return std::string(line);
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank < 2) return std::string(line);
  const std::string_view first = line.substr(0, blank);
  const size_t q = first.find('Q');
  if (q == std::string_view::npos) return std::string(line);
  const std::string_view tempo = first.substr(q + 1);
  const std::string list = DoubleText(Val(first)) + " " + std::string(line.substr(blank + 1));
  return "!" + std::string(tempo) + " " + CompressRuns(EncodePitchList(list));
}

std::string DecodePitchLine(std::string_view text) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos || blank < 2 || text[0] != '!') return std::string(text);
  const std::string_view tempo = text.substr(1, blank - 1);
  const std::string values = DecodePitchList(ExpandRuns(text.substr(blank + 1)));
  const size_t sep = values.find(' ');
  // A lone value has no blank to insert the tempo at, so it goes at the end.
  if (sep == std::string::npos) return values + "Q" + std::string(tempo);
  return values.substr(0, sep) + "Q" + std::string(tempo) + values.substr(sep);
}

}  // namespace nesk
