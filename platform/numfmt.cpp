#include "platform/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace nesk {

int64_t RoundHalfEven(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  double r = std::nearbyint(x);  // default rounding mode: to nearest, ties to even
  return static_cast<int64_t>(r);
}

int64_t Floor(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(std::floor(x));
}

int64_t Fix(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(std::trunc(x));
}

size_t DecimalLength(std::string_view s, size_t pos) {
  size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  return digits == 0 ? 0 : i - pos;
}

namespace {

// Length of the decimal number at the start of s (after pos), with an
// exponent when one follows; 0 when none.
size_t ScanNumber(std::string_view s, size_t pos) {
  const size_t decimal = DecimalLength(s, pos);
  if (decimal == 0) return 0;
  size_t i = pos + decimal;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t k = j;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    if (k > j) i = k;
  }
  return i - pos;
}

// A number as ScanNumber delimits it, correctly rounded and read the same in
// every locale; a number beyond the range of a double reads as strtod gives it.
double ToDouble(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  double v = 0;
  const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) return v;
  std::string t(s);
  return std::strtod(t.c_str(), nullptr);
}

}  // namespace

bool LeadingNumber(std::string_view text, double& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t n = ScanNumber(text, i);
  if (n == 0) {
    value = 0;
    return false;
  }
  value = ToDouble(text.substr(i, n));
  if (!std::isfinite(value)) value = 0;
  return true;
}

double Val(std::string_view text) {
  double v;
  LeadingNumber(text, v);
  return v;
}

bool ParseDecimal(std::string_view text, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  size_t n = ScanNumber(text, b);
  if (n != e - b) return false;
  value = ToDouble(text.substr(b, n));
  return std::isfinite(value);
}

std::string FormatFixed(double x, int min_dec, int max_dec) {
  if (!std::isfinite(x)) x = 0;
  // Round half away from zero at max_dec decimals, on the value as written
  // with a few guard digits so that 0.125 written from a float rounds as shown.
  double scale = std::pow(10.0, max_dec);
  double scaled = std::fabs(x) * scale;
  char probe[64];
  std::snprintf(probe, sizeof probe, "%.3f", scaled);
  double r = std::floor(std::strtod(probe, nullptr) + 0.5);
  bool neg = x < 0 && r != 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", max_dec, r / scale);
  std::string s = buf;
  if (max_dec > min_dec) {
    size_t dot = s.find('.');
    size_t keep = dot + 1 + min_dec;
    while (s.size() > keep && s.back() == '0') s.pop_back();
    if (min_dec == 0 && s.back() == '.') s.pop_back();
  }
  return neg ? "-" + s : s;
}

std::string FormatNumber(double x, std::string_view pattern) {
  if (pattern == "+.0##;-.0##") {
    std::string s = FormatFixed(std::fabs(x), 1, 3);
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    bool neg = x < 0 && s != ".0";
    return (neg ? "-" : "+") + s;
  }
  size_t dot = pattern.find('.');
  int int_digits = static_cast<int>(dot == std::string_view::npos ? pattern.size() : dot);
  int min_dec = 0, max_dec = 0;
  if (dot != std::string_view::npos) {
    for (size_t i = dot + 1; i < pattern.size(); ++i) {
      if (pattern[i] == '0') ++min_dec;
      ++max_dec;
    }
  }
  std::string s = FormatFixed(x, min_dec, max_dec);
  // Leading zeros up to the pattern's integer digits ("00" -> "05").
  bool neg = !s.empty() && s[0] == '-';
  std::string body = neg ? s.substr(1) : s;
  size_t ip = body.find('.');
  int have = static_cast<int>(ip == std::string::npos ? body.size() : ip);
  if (have < int_digits) body.insert(0, int_digits - have, '0');
  if (int_digits == 0 && body.rfind("0.", 0) == 0) body.erase(0, 1);
  return neg ? "-" + body : body;
}

namespace {
std::string TrimExponentForm(std::string s) {
  // "%g" gives exponent forms for very large or small magnitudes; keep them
  // but in the "1E+20" shape, otherwise plain digits.
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  int exp = std::atoi(s.c_str() + e + 1);
  char buf[16];
  std::snprintf(buf, sizeof buf, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  return mant + buf;
}

template <typename F>
std::string Shortest(F x, int max_digits, double plain_hi) {
  if (!std::isfinite(x)) return "0";
  if (x == 0) return "0";
  char buf[64];
  for (int p = 1; p <= max_digits; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(x));
    F back = static_cast<F>(std::strtod(buf, nullptr));
    if (back == x) break;
  }
  // Plain notation within the usual range.
  double ax = std::fabs(static_cast<double>(x));
  if (ax >= 1e-5 && ax < plain_hi) {
    double v = std::strtod(buf, nullptr);
    std::string digits = buf;
    size_t e = digits.find('e');
    if (e != std::string::npos) {
      // Rewrite without exponent, keeping the significant digits.
      int sig = 0;
      for (char c : digits.substr(0, e)) sig += (c >= '0' && c <= '9');
      int exp10 = static_cast<int>(std::floor(std::log10(ax)));
      int decimals = sig - 1 - exp10;
      if (decimals < 0) decimals = 0;
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
  }
  return TrimExponentForm(buf);
}
}  // namespace

std::string FloatText(float x) { return Shortest<float>(x, 7, 1e15); }
std::string DoubleText(double x) { return Shortest<double>(x, 15, 1e15); }

}  // namespace nesk
