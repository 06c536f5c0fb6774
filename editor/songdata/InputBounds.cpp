/*
 * Tests or limits tempos and times, and makes text fit for one field of a line. The range tests
 * refuse a value, while the Bound functions replace it; OptionOutOfRange runs the tests over a
 * whole option string and returns the first key that fails, or empty text.
 */
#include "songdata/InputBounds.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "songdata/NoteData.h"

namespace nesk {

// The rounded value decides: 3.4 becomes 3 and fails. NaN and infinity have no integer to round
// to, so they are refused first.
bool IsTempoInRange(double tempo) {
  if (!std::isfinite(tempo)) return false;
  const int64_t r = RoundHalfEven(tempo);
  return r >= 4 && r <= 600;
}

// Zero, negative values and NaN give the fallback, not the lowest tempo.
float BoundTempo(double tempo) {
  if (std::isnan(tempo) || !(tempo > 0)) return kFallbackTempo;
  return static_cast<float>(std::clamp(tempo, kLowestTempo, kHighestTempo));
}

bool IsTimeInRange(double ms) { return std::isfinite(ms) && std::fabs(ms) <= kTimeLimitMs; }

double BoundTime(double ms) {
  if (std::isnan(ms)) return 0;
  return std::clamp(ms, -kTimeLimitMs, kTimeLimitMs);
}

bool TimeItemsInRange(std::string_view list, std::string_view seps) {
  size_t at = 0;
  // With <=, an empty item after a final separator is tested too.
  while (at <= list.size()) {
    const size_t end = std::min(list.find_first_of(seps, at), list.size());
    if (!IsTimeInRange(Val(list.substr(at, end - at)))) return false;
    at = end + 1;
  }
  return true;
}

std::string_view TimeItemSeparators(std::string_view key) {
  if (key == "env" || key == "stp") return ",";
  if (key == "PBS" || key == "PBW" || key == "VBR") return ",;";
  return {};
}

std::string OptionOutOfRange(std::string_view options) {
  size_t at = 0;
  while (at <= options.size()) {
    size_t end = options.find(kOptionSeparator, at);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view item = options.substr(at, end - at);
    at = end + kOptionSeparator.size();
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
    if (key == "tempo") {
      if (!value.empty() && !IsTempoInRange(Val(value))) return std::string(key);
      continue;
    }
    const std::string_view seps = TimeItemSeparators(key);
    // Spaces separate items as well, whichever separators the key has.
    if (!seps.empty() && !TimeItemsInRange(value, " " + std::string(seps))) return std::string(key);
  }
  return {};
}

std::string LineSafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      out += ' ';
    else if (c != '\r' && c != '\n')
      out += c;
  }
  return out;
}

// True exactly when LineSafeText would return the text unchanged.
bool IsLineSafeText(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

}  // namespace nesk
