/*
 * Turns a note's flag string and a few environment variables into the numbers the resampler works
 * with. The flag readers look a letter up through find_any, put a default where the letter or its
 * number is missing, then clamp or scale the result. Curves take a second path: build_env_curve
 * decodes the text into evenly spaced points once, and EnvCurve::value_at interpolates between
 * them, as the formant filter does at each correction. Nothing is cached here, so each call scans
 * its input again.
 */
#include "resampler/flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "resampler/curve_code.h"
#include "resampler/text_number.h"

namespace resampler {
namespace {

// The first occurrence of the letter decides, and case matters. The number must be readable from
// the text right after it; otherwise the flag is present without a number, and the caller picks
// the value for a bare letter.
Flag find_any(std::string_view flags, char letter, bool integer) {
  Flag flag;
  const size_t pos = flags.find(letter);
  if (pos == std::string_view::npos) return flag;
  flag.present = true;
  flag.at_end = pos + 1 == flags.size();
  const std::string_view rest = flags.substr(pos + 1);
  if (integer) {
    if (auto v = scan_integer(rest)) flag.has_number = true, flag.value = *v;
  } else {
    if (auto v = scan_number(rest)) flag.has_number = true, flag.value = *v;
  }
  return flag;
}

double number_or(const Flag& flag, double bare) { return flag.has_number ? flag.value : bare; }

// Truncates towards zero and saturates, since converting an out-of-range double to an integer is
// undefined. The comparisons are negated so that NaN fails the first one and gives the minimum
// instead of reaching the cast.
int32_t to_int32(double v) {
  if (!(v > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(v < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(v));
}

// One side stays at full level while the other fades: 25 gives noise 0.5 and voiced 1, 75 gives
// noise 1 and voiced 0.5. Exactly 50, NaN and values outside 0 to 100 match neither branch and
// keep the defaults of MixGains.
MixGains gains_for(double b) {
  MixGains g;
  if (b >= 0.0 && b < 50.0) {
    g.noise = b / 50.0;
    g.voiced = 1.0;
  } else if (b > 50.0 && b <= 100.0) {
    g.noise = 1.0;
    g.voiced = (100.0 - b) / 50.0;
  }
  return g;
}

}  // namespace

Flag find_flag(std::string_view flags, char letter) { return find_any(flags, letter, false); }
Flag find_integer_flag(std::string_view flags, char letter) { return find_any(flags, letter, true); }
bool has_flag(std::string_view flags, char letter) {
  return flags.find(letter) != std::string_view::npos;
}

TableFlags table_flags(std::string_view flags) {
  return {has_flag(flags, 'G'), has_flag(flags, 'I'), has_flag(flags, 'T')};
}

// Without a stored frequency table the answer is true whatever the flags say.
bool may_write_tables(std::string_view flags, bool frq_stored) {
  const TableFlags t = table_flags(flags);
  return t.rebuild || t.fft_route || t.write_text || !frq_stored;
}

// An exponential scale in which 100 is neutral: a0 gives 0.5, a100 gives 1 and a200 gives 2. The
// result is not clamped.
double consonant_factor_flag(std::string_view flags) {
  const Flag a = find_flag(flags, 'a');
  if (!a.present) return 1.0;
  return std::pow(2.0, number_or(a, 1.0) / 100.0 - 1.0);
}

int32_t pitch_tenths_flag(std::string_view flags) {
  return to_int32(number_or(find_integer_flag(flags, 't'), 0.0));
}

double noise_mix_flag(std::string_view flags) {
  const Flag y = find_flag(flags, 'Y');
  if (!y.present) return 1.0;
  return std::clamp(number_or(y, 1.0) / 100.0, 0.0, 1.0);
}

double gender_flag(std::string_view flags) {
  return std::clamp(number_or(find_flag(flags, 'g'), 0.0), -100.0, 100.0);
}

// The reciprocal of filter_gender_factor: g100 gives about 0.316 here and 3.162 there, and both
// are 1 without the flag.
double loop_gender_factor(std::string_view flags) {
  return std::pow(10.0, -gender_flag(flags) / 200.0);
}

double filter_gender_factor(std::string_view flags) {
  return std::pow(10.0, gender_flag(flags) / 200.0);
}

double one_pole_strength(std::string_view flags, char letter) {
  const Flag h = find_flag(flags, letter);
  if (!h.has_number) return 0.0;
  // The bound just under 1 keeps the strength below 1 even for 100 and more; 25 gives 0.5.
  return std::sqrt(std::clamp(h.value / 100.0, 0.0, 0.9999999));
}

double smoothing_strength(std::string_view flags) {
  // Without flag c the strength is 0.5, unless flag h already gives a positive one-pole strength,
  // which turns this default off.
  const double fallback = one_pole_strength(flags, 'h') > 0.0 ? 0.0 : 0.5;
  const Flag c = find_flag(flags, 'c');
  if (!c.present) return fallback;
  return std::clamp(number_or(c, fallback) / 100.0, 0.0, 1.0);
}

double late_smoothing_strength(std::string_view flags, char letter) {
  return std::clamp(number_or(find_flag(flags, letter), 0.0) / 100.0, 0.0, 1.0);
}

double normalise_share_flag(std::string_view flags) {
  return std::clamp(number_or(find_flag(flags, 'P'), 86.0), 0.0, 100.0) / 100.0;
}

double fce_flag(std::string_view flags) {
  const Flag f = find_flag(flags, 'f');
  return f.present ? number_or(f, 1.0) / 100.0 : 1.0;
}

MixGains first_mix_gains(std::string_view flags) {
  const Flag b = find_flag(flags, 'B');
  // A B that ends the string counts as no B at all. One followed by something other than a number
  // goes on with 50, which leaves the gains at their defaults but still marks them for printing.
  if (!b.present || b.at_end) return MixGains{};
  const double value = number_or(b, 50.0);
  MixGains g = gains_for(value);
  g.print = true;
  g.printed = value;
  return g;
}

MixGains second_mix_gains(std::string_view flags) {
  const Flag b = find_flag(flags, 'b');
  MixGains g{0.0, 1.0, b.present, 0.0};
  if (!b.present || b.at_end) return g;
  const double value = number_or(b, 0.0);
  g = gains_for(value);
  g.print = true;
  g.printed = value;
  return g;
}

// Later flags win: F scales the width taken from the target frequency, K replaces it with one from
// the input rate and average pitch, and L, if it has a number, sets it outright. The cap of 17
// comes last, so it binds L too; there is no lower bound.
int32_t filter_band_factor(std::string_view flags, double target_frequency, int32_t input_rate,
                           double average_pitch) {
  const double f = number_or(find_integer_flag(flags, 'F'), 1.0);
  // Adding 0.5 before the truncation rounds positive values to the nearest integer.
  int32_t n = to_int32(1024.0 / kOutputRate * f * target_frequency + 0.5);
  const Flag k = find_integer_flag(flags, 'K');
  if (k.present && input_rate > 0)
    n = to_int32(1024.0 / input_rate * number_or(k, f) * average_pitch + 0.5);
  const Flag l = find_integer_flag(flags, 'L');
  if (l.has_number) n = to_int32(l.value);
  return std::min(n, 17);
}

FilterOptions filter_options(std::string_view flags) {
  FilterOptions o;
  if (const Flag x = find_flag(flags, 'x'); x.present) {
    o.has_x = true;
    // The clamp to 60 either way keeps the exponent between about 0.5 and 2.
    o.x_exponent = std::pow(10.0, std::clamp(number_or(x, 0.0), -60.0, 60.0) / 200.0);
  }
  o.u = std::clamp(number_or(find_flag(flags, 'u'), 0.0), 0.0, 1024.0);
  if (const Flag v = find_flag(flags, 'v'); v.present)
    o.v_gain = std::pow(10.0, number_or(v, -24.0) / 20.0);
  // Inverted: r0 gives 1, r100 gives 0, and the default of 50 gives 0.5. OutputEnvelope narrows
  // its smoothing only when this is below 1.
  o.r = 1.0 - std::clamp(number_or(find_flag(flags, 'r'), 50.0), 0.0, 100.0) / 100.0;
  const int32_t s = to_int32(number_or(find_integer_flag(flags, 's'), 0.0));
  // Two options share one number, tens for the source and units for the output: s21 gives 2 and 1.
  // The tens are not limited to one digit, so 123 gives 12 and 3. Flag w is split the same way.
  o.s_source = s / 10;
  o.s_output = s % 10;
  const Flag w = find_integer_flag(flags, 'w');
  const int32_t wv = to_int32(number_or(w, 0.0));
  o.has_w = w.present;
  o.w_source = wv / 10;
  o.w_output = wv % 10;
  return o;
}

double EnvCurve::value_at(int64_t k) const {
  if (points.empty()) return 0.0;
  if (k < 0) k = 0;
  const int64_t i = k / step;
  // Holds the last point from there on, which also keeps points[i + 1] below in range. With a step
  // of 10 and enough points, k = 25 lies halfway between points 2 and 3.
  if (i + 1 >= static_cast<int64_t>(points.size())) return points.back();
  const double t = static_cast<double>(k % step) / step;
  return (1.0 - t) * points[i] + t * points[i + 1];
}

// The text is a tempo number, a blank and the encoded curve; without a blank there is no curve.
// The tempo sets the spacing of the points: for 1000 samples and a step of 96, count is 10, 11
// values are decoded and 12 points stored.
std::optional<EnvCurve> build_env_curve(std::string_view text, int32_t out_len, CurveKind kind) {
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  EnvCurve curve;
  curve.step = tempo_step(scan_number(text).value_or(0.0));
  curve.count = std::max(out_len, 0) / curve.step;
  const int32_t values = curve.count + 1;
  // Zero-filled, so entries the decoder does not write count as 0: a factor of 1 for every kind
  // but breath, where it is 0.
  std::vector<int32_t> decoded(static_cast<size_t>(values), 0);
  const std::string code(text.substr(blank + 1));
  decode_curve(code.c_str(), decoded.data(), values);
  curve.points.resize(static_cast<size_t>(values) + 1);
  for (int32_t i = 0; i < values; ++i) {
    const double v = decoded[i];
    switch (kind) {
      case CurveKind::gfactors: curve.points[i] = std::pow(10.0, v / 8000.0); break;
      case CurveKind::expressions: curve.points[i] = std::pow(10.0, v / 2000.0); break;
      case CurveKind::eqzparams: curve.points[i] = (v + 2048.0) / 2048.0; break;
      case CurveKind::breath: curve.points[i] = v / 2048.0; break;
    }
  }
  // Repeats the last value, so that interpolation past the last decoded point stays level.
  curve.points[values] = curve.points[values - 1];
  return curve;
}

EnvCurves read_env_curves(int32_t out_len) {
  auto read = [&](const char* name, CurveKind kind) -> std::optional<EnvCurve> {
    const char* text = std::getenv(name);
    if (text == nullptr) return std::nullopt;
    return build_env_curve(text, out_len, kind);
  };
  EnvCurves curves;
  curves.gfactors = read("gfactors", CurveKind::gfactors);
  curves.expressions = read("expressions", CurveKind::expressions);
  curves.eqzparams = read("eqzparams", CurveKind::eqzparams);
  curves.breath = read("breath", CurveKind::breath);
  return curves;
}

// An unset variable keeps the current base, but one that is set and unreadable, not positive or
// not finite selects the default, not the current base.
double tune_scale_base(double current) {
  const char* text = std::getenv("tune");
  if (text == nullptr) return current;
  const double value = scan_number(text).value_or(kDefaultScaleBase);
  return (value > 0.0 && std::isfinite(value)) ? value : kDefaultScaleBase;
}

bool apply_equalizer(std::array<double, kEqGains>& gains) {
  // Done before the checks, so the caller gets neutral gains even when the result is false.
  gains.fill(1.0);
  const char* text = std::getenv("equalizer");
  if (text == nullptr) return false;
  const std::string_view value(text);
  // 256 gains of two hex digits each; characters beyond the first 512 are ignored.
  if (value.size() < 512) return false;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < 256; ++i) {
    int b = 0;
    for (int k = 0; k < 2; ++k) {
      const int d = hex(value[2 * i + k]);
      if (d < 0) break;
      b = b * 16 + d;
    }
    // Byte 80 (128) is neutral, 00 gives about 0.052 and ff about 18.6.
    const double gain = std::pow(10.0, (b - 128) / 100.0);
    gains[i] = gain;
    // Mirrored because the formant filter reads entry k / 2 for bin k, and its upper bins are the
    // negative frequencies, which need the same gains as their positive twins.
    gains[kEqGains - 1 - i] = gain;
  }
  return true;
}

}  // namespace resampler
