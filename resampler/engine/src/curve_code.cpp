/*
 * Decodes bend curves written as text, two characters per 12-bit value with runs shortened to
 * "#count#", and converts a tempo to the sample step between curve points.
 */
#include "resampler/curve_code.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "resampler/constants.h"

namespace resampler {

int32_t decode_b64_char(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// Writes at most n values and leaves the rest untouched, so the caller presets them. The result is
// the text's length, not the number of values written.
int32_t decode_curve(const char* text, int32_t* values, int32_t n) {
  if (text == nullptr) return 0;
  const size_t length = std::strlen(text);
  size_t pos = 0;
  int32_t written = 0;
  int32_t previous = 0;
  while (pos < length) {
    if (text[pos] == '#') {
      // "#count#": the previous value again, count times. A count that is not
      // a number repeats nothing.
      size_t p = pos + 1;
      int64_t count = 0;
      while (p < length && text[p] >= '0' && text[p] <= '9') {
        // Stopping the growth here keeps count inside 64 bits however many digits follow.
        if (count < std::numeric_limits<int32_t>::max()) count = count * 10 + (text[p] - '0');
        ++p;
      }
      for (int64_t k = 0; k < count && written < n; ++k) values[written++] = previous;
      const char* close = std::strchr(text + pos + 1, '#');
      if (close == nullptr) break;
      pos = static_cast<size_t>(close - text) + 1;
      continue;
    }
    const int32_t high = decode_b64_char(text[pos]);
    const int32_t low = pos + 1 < length ? decode_b64_char(text[pos + 1]) : 0;
    int32_t value = 64 * high + low;
    // The upper half of the range is negative: "//" gives 64 * 63 + 63 = 4095, hence -1.
    if (value >= 2048) value -= 4096;
    previous = value;
    if (written < n) values[written++] = value;
    pos += 2;
  }
  return static_cast<int32_t>(length > static_cast<size_t>(std::numeric_limits<int32_t>::max())
                                  ? std::numeric_limits<int32_t>::max()
                                  : length);
}

int32_t tempo_step(double tempo) {
  // The negated test also catches NaN.
  if (!(tempo > 0.0)) return kDefaultCurveStep;
  const double step = std::trunc(kBeatFraction / tempo * kOutputRate + 0.5);
  if (!(step < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return std::numeric_limits<int32_t>::max();
  // At least 1, because callers divide by the step.
  return step < 1.0 ? 1 : static_cast<int32_t>(step);
}

}  // namespace resampler
