/*
 * Turns text into numbers and numbers into text without the C locale. Both scanners skip blanks
 * and one sign through the same helper, read the longest number that follows and ignore what comes
 * after it. They report the characters taken through used, which stays 0 when there is no number.
 */
#include "resampler/text_number.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace resampler {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where a number's digits begin: past the leading blanks and one sign, which
// sets negative.
size_t skip_blanks_and_sign(std::string_view text, bool& negative) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

std::optional<double> scan_number(std::string_view text, size_t* used) {
  if (used) *used = 0;
  bool negative;
  size_t i = skip_blanks_and_sign(text, negative);
  size_t mantissa = i;
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  // The exponent is taken only if a digit follows it, so "2e+" reads as 2 with used at 1.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      i = j;
    }
  }
  double value = 0.0;
  // The range starts after the sign because from_chars accepts no leading plus; the sign is
  // applied at the end, which also makes "-0" a negative zero.
  auto result = std::from_chars(text.data() + mantissa, text.data() + i, value,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow.
    std::string_view digits_text = text.substr(mantissa, i - mantissa);
    size_t e = digits_text.find_first_of("eE");
    // The exponent's sign tells the two cases apart: "1e-400" becomes 0 and "1e400" infinity.
    bool small = e != std::string_view::npos && e + 1 < digits_text.size() &&
                 digits_text[e + 1] == '-';
    value = small ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  if (used) *used = i;
  return negative ? -value : value;
}

std::optional<int32_t> scan_integer(std::string_view text, size_t* used) {
  if (used) *used = 0;
  bool negative;
  size_t i = skip_blanks_and_sign(text, negative);
  if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
  int64_t value = 0;
  while (i < text.size() && is_digit(text[i])) {
    // Growth stops once value reaches 2^40, so it cannot overflow 64 bits, yet the remaining
    // digits still count as used. "5000000000" ends as 2147483647 after the clamp below.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  if (used) *used = i;
  return static_cast<int32_t>(value);
}

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 digits before the point, which leaves room for a sign, the point
  // and 89 decimals; a longer result comes back as "0".
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                              decimals);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace resampler
