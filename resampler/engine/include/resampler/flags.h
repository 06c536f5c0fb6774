#pragma once
// Flags (single case-sensitive letters found at their first occurrence, each
// optionally followed by a number) and the environment variables read at the
// start of a job.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "resampler/constants.h"

namespace resampler {

// One flag letter as found in the flag string.
struct Flag {
  bool present = false;     // the letter occurs
  bool has_number = false;  // a readable number follows its first occurrence
  double value = 0.0;       // that number
  bool at_end = false;      // the letter is the last character of the string
};

// A decimal floating-point value follows the letter.
Flag find_flag(std::string_view flags, char letter);
// A decimal integer follows the letter (flags t, F, K, L, s and w).
Flag find_integer_flag(std::string_view flags, char letter);
bool has_flag(std::string_view flags, char letter);

// What the flags ask of a sample's frequency tables (".frq", ".frt").
struct TableFlags {
  bool rebuild = false;    // G: analyse anew even where a table is stored
  bool fft_route = false;  // I: a table built here takes the FFT route
  bool write_text = false; // T: also write the text form
};
TableFlags table_flags(std::string_view flags);

// Whether a job on a sample must be ordered as one that writes its tables:
// with G or T always, with I whenever it builds one (another way than a job
// without I builds it), and with any flags where no ".frq" is stored (one is
// built, or converted from the ".frt", and stored). Whoever orders jobs on
// one sample asks this; `frq_stored` is whether the file exists.
// A job without G, I or T may still write where a ".frq" is stored: one that
// does not fit its sample (the sample was replaced, or the file cut short)
// is built anew, or converted from a fitting ".frt", and stored over it. Such
// jobs are not ordered: side by side they each build the same table from the
// same sample and replace the file whole, so every one reads the table it
// would read alone.
bool may_write_tables(std::string_view flags, bool frq_stored);

// The settings of the flag table, each with its value when absent and when bare.
double consonant_factor_flag(std::string_view flags);   // a: 2^(a/100 - 1); 1 when absent
int32_t pitch_tenths_flag(std::string_view flags);      // t
double noise_mix_flag(std::string_view flags);          // Y: 0..1, 1 when absent
double gender_flag(std::string_view flags);             // g: -100..100, 0 when absent
double loop_gender_factor(std::string_view flags);      // 10^(-g/200)
double filter_gender_factor(std::string_view flags);    // 10^(g/200)
double one_pole_strength(std::string_view flags, char letter);  // h, H: sqrt(limited value/100)
double smoothing_strength(std::string_view flags);      // c, with the default that h sets
double late_smoothing_strength(std::string_view flags, char letter);  // C, D, E
double normalise_share_flag(std::string_view flags);    // P: 0..1, 0.86 when absent
double fce_flag(std::string_view flags);                // f: f/100, 1 when absent

struct MixGains {
  double noise = 1.0;
  double voiced = 1.0;
  bool print = false;   // the job prints its line
  double printed = 0.0; // B for "Bre=%0.2lf\n"
};
MixGains first_mix_gains(std::string_view flags);   // B
MixGains second_mix_gains(std::string_view flags);  // b (noise 0, voiced 1 when absent)

// Low-band protection of the formant filter (F, K, L), at most 17 bins.
int32_t filter_band_factor(std::string_view flags, double target_frequency, int32_t input_rate,
                           double average_pitch);

// Options of the formant filter.
struct FilterOptions {
  bool has_x = false;
  double x_exponent = 1.0;   // 10^(x/200), x limited to -60..60
  double u = 0.0;            // 0..1024
  double v_gain = 1.0;       // 10^(v/20)
  double r = 0.5;            // 1 - r/100, r limited to 0..100
  int32_t s_source = 0, s_output = 0;  // tens and units of s
  int32_t w_source = 0, w_output = 0;  // tens and units of w
  bool has_w = false;
};
FilterOptions filter_options(std::string_view flags);

// An environment curve: value at output sample k is linear between
// points[k / step] and points[k / step + 1].
struct EnvCurve {
  int32_t step = kDefaultCurveStep;
  int32_t count = 0;            // K: points run 0 .. K + 1
  std::vector<double> points;   // K + 2 values
  double value_at(int64_t k) const;
};

enum class CurveKind { gfactors, expressions, eqzparams, breath };

// A curve from "tempo blank CurveCode" for an output of out_len samples;
// nothing when the text holds no blank.
std::optional<EnvCurve> build_env_curve(std::string_view text, int32_t out_len, CurveKind kind);

struct EnvCurves {
  std::optional<EnvCurve> gfactors, expressions, eqzparams, breath;
};
// Reads the four curve variables from the environment.
EnvCurves read_env_curves(int32_t out_len);

// scale_base from the variable `tune`, if set: its number, or 440 when it is
// not a positive number. Returns the value to use.
double tune_scale_base(double current);

// Resets the gains to 1 and applies the variable `equalizer` when it holds at
// least 512 characters. Returns true when it was applied.
bool apply_equalizer(std::array<double, kEqGains>& gains);

}  // namespace resampler
