// Number reading, rounding and formatting shared by the whole system. The
// decimal point is always ".", whatever the locale.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace nesk {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// NaN gives 0; values beyond int64 are clamped.
int64_t RoundHalfEven(double x);
// Largest whole number not above x (Int), and x with its fraction cut off (Fix).
int64_t Floor(double x);
int64_t Fix(double x);
// Clamps to the range of T (for 16- and 32-bit settings fields).
template <typename T>
T ClampTo(int64_t v);

// Length of the decimal number at pos of s (an optional sign, digits and an
// optional fraction, no exponent); 0 when there is none.
size_t DecimalLength(std::string_view s, size_t pos);
// The leading decimal number of a text (blanks before it are skipped; an
// optional sign, digits, a fraction and an exponent); 0 when there is none.
double Val(std::string_view text);
// Whether the text begins with a decimal number; the number goes to value.
bool LeadingNumber(std::string_view text, double& value);
// The whole text (surrounding blanks allowed) is one decimal number.
bool ParseDecimal(std::string_view text, double& value);

// Fixed formats: at least min_dec and at most max_dec decimals, rounded to
// nearest (halves away from zero), trailing zeros beyond min_dec dropped.
std::string FormatFixed(double x, int min_dec, int max_dec);
// The format patterns the program uses: "0", "0.0", "0.00", "0.000", "0.0###",
// "0.000###", "0.00#", "0.###", "00", "0000", and "+.0##;-.0##" (a sign always,
// one to three decimals, no digit before the point below 1).
std::string FormatNumber(double x, std::string_view pattern);
// The shortest decimal text of a 32-bit float, up to 7 significant digits,
// no trailing zeros ("120", "12.5", "-0.25", "0").
std::string FloatText(float x);
// The shortest decimal text of a double, up to 15 significant digits.
std::string DoubleText(double x);

template <typename T>
T ClampTo(int64_t v) {
  constexpr int64_t lo = static_cast<int64_t>(std::numeric_limits<T>::min());
  constexpr int64_t hi = static_cast<int64_t>(std::numeric_limits<T>::max());
  return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace nesk
