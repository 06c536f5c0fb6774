/*
 * Pins down how flag strings and environment variables turn into numbers for the resampler. A flag
 * string is searched for a letter and the number after it, and further functions make gains,
 * factors and strengths of the result, with values of their own for a letter that is absent, bare
 * or out of range. Environment strings become a tuning pitch, curves or equaliser gains.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "resampler/flags.h"

using namespace resampler;

namespace {

TEST(Flags, FirstOccurrenceAndTheNumberAfterIt) {
  // An exponent needs digits before it, so ae3 holds no number for a. at_end is true just for a
  // bare letter that is the last character: B, but not BF.
  const struct {
    const char* flags;
    char letter;
    bool integer, present, has_number;
    double value;
    bool at_end;
  } cases[] = {
      {"g-20", 'g', false, true, true, -20, false},
      {"g1E2", 'g', false, true, true, 100, false},   // E is the exponent of g ...
      {"g1E2", 'E', false, true, true, 2, false},     // ... and flag E as well
      {"Y50Y10", 'Y', false, true, true, 50, false},  // first occurrence only
      {"B", 'B', false, true, false, 0, true},
      {"BF", 'B', false, true, false, 0, false},
      {"b 12.5", 'b', false, true, true, 12.5, false},
      {"t5.7", 't', true, true, true, 5, false},      // integers stop at the dot
      {"t-3", 't', true, true, true, -3, false},
      {"F+2", 'F', true, true, true, 2, false},
      {"g20", 'G', false, false, false, 0, false},    // case-sensitive
      {"", 'a', false, false, false, 0, false},
      {"a.5", 'a', false, true, true, 0.5, false},
      {"ae3", 'a', false, true, false, 0, false},
  };
  for (const auto& c : cases) {
    const Flag f = c.integer ? find_integer_flag(c.flags, c.letter) : find_flag(c.flags, c.letter);
    EXPECT_EQ(f.present, c.present) << c.flags << " " << c.letter;
    EXPECT_EQ(f.has_number, c.has_number) << c.flags << " " << c.letter;
    if (c.has_number) {
      EXPECT_DOUBLE_EQ(f.value, c.value) << c.flags << " " << c.letter;
    }
    EXPECT_EQ(f.at_end, c.at_end) << c.flags << " " << c.letter;
  }
}

TEST(Flags, SettingsWhenAbsentBareAndGiven) {
  // Absent and bare can differ. For a the factor is 2^(a/100 - 1): absent counts as 100 and gives
  // 1, bare counts as 1 and gives 2^-0.99, and 200 gives 2. A bare P or g, by contrast, gives the
  // same as none.
  const struct {
    const char* flags;
    double (*read)(std::string_view);
    double expected;
  } cases[] = {
      {"", consonant_factor_flag, 1.0},
      {"a", consonant_factor_flag, std::pow(2.0, 1.0 / 100 - 1)},
      {"a200", consonant_factor_flag, 2.0},
      {"", noise_mix_flag, 1.0},
      {"Y", noise_mix_flag, 0.01},
      {"Y30", noise_mix_flag, 0.3},
      {"Y250", noise_mix_flag, 1.0},
      {"Y-5", noise_mix_flag, 0.0},
      {"", gender_flag, 0.0},
      {"g", gender_flag, 0.0},
      {"g150", gender_flag, 100.0},
      {"g-150", gender_flag, -100.0},
      {"g100", loop_gender_factor, std::pow(10.0, -0.5)},
      {"g100", filter_gender_factor, std::pow(10.0, 0.5)},
      {"", smoothing_strength, 0.5},
      {"c", smoothing_strength, 0.005},
      {"c40", smoothing_strength, 0.4},
      {"c-10", smoothing_strength, 0.0},
      {"c300", smoothing_strength, 1.0},
      {"h30", smoothing_strength, 0.0},      // h in force: c off unless given
      {"h30c", smoothing_strength, 0.0},
      {"h50c40", smoothing_strength, 0.4},
      {"h", smoothing_strength, 0.5},        // a bare h is off
      {"", normalise_share_flag, 0.86},
      {"P", normalise_share_flag, 0.86},
      {"P0", normalise_share_flag, 0.0},
      {"P140", normalise_share_flag, 1.0},
      {"", fce_flag, 1.0},
      {"f", fce_flag, 0.01},
      {"f50", fce_flag, 0.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.read(c.flags), c.expected, 1e-12) << c.flags;

  EXPECT_EQ(pitch_tenths_flag(""), 0);
  EXPECT_EQ(pitch_tenths_flag("t"), 0);
  EXPECT_EQ(pitch_tenths_flag("t-12"), -12);
  EXPECT_NEAR(one_pole_strength("h50", 'h'), std::sqrt(0.5), 1e-12);
  // The share is held just below 1 before the root is taken, so h200 stays slightly under full
  // strength.
  EXPECT_NEAR(one_pole_strength("h200", 'h'), std::sqrt(0.9999999), 1e-12);
  EXPECT_EQ(one_pole_strength("H", 'H'), 0.0);
  EXPECT_EQ(late_smoothing_strength("C", 'C'), 0.0);
  EXPECT_NEAR(late_smoothing_strength("D25", 'D'), 0.25, 1e-12);
}

TEST(Flags, MixGains) {
  // Up to 100 the first mix follows noise = min(1, B/50) and voiced = min(1, (100 - B)/50): B25
  // gives 0.5 and 1, B75 gives 1 and 0.5. B120 is not limited to 100, which would silence the
  // voice, but gets the gains of 50.
  const struct {
    const char* flags;
    bool second;
    double noise, voiced;
    bool print;
  } cases[] = {
      {"", false, 1, 1, false},
      {"B0", false, 0, 1, true},
      {"B25", false, 0.5, 1, true},
      {"B100", false, 1, 0, true},
      {"B75", false, 1, 0.5, true},
      {"B50", false, 1, 1, true},
      {"B120", false, 1, 1, true},
      {"BF", false, 1, 1, true},    // bare: 50
      {"gB", false, 1, 1, false},   // ending the string: absent
      {"", true, 0, 1, false},
      {"b", true, 0, 1, true},      // ending the string: no mix, still printed
      {"bF", true, 0, 1, true},     // bare: 0
      {"b50", true, 1, 1, true},
      {"b0", true, 0, 1, true},
  };
  for (const auto& c : cases) {
    const MixGains g = c.second ? second_mix_gains(c.flags) : first_mix_gains(c.flags);
    EXPECT_DOUBLE_EQ(g.noise, c.noise) << c.flags;
    EXPECT_DOUBLE_EQ(g.voiced, c.voiced) << c.flags;
    EXPECT_EQ(g.print, c.print) << c.flags;
  }
  EXPECT_EQ(first_mix_gains("BF").printed, 50.0);
}

// F multiplies the target's position before rounding: 1024 / 44100 * 440 * 2 + 0.5 is 20.9, cut to
// 20, then limited to 17. An L with a number overrides F, so L3F2 gives 3.
TEST(Flags, FilterBandFactor) {
  // target 440 Hz, input rate 22050, average 220 Hz
  const struct { const char* flags; int32_t n; } cases[] = {
      {"", 10},        // trunc(1024 / 44100 * 440 + 0.5)
      {"F", 10},
      {"F2", 17},      // 20 limited to 17
      {"F0", 0},
      {"K", 10},       // K takes F's value: trunc(1024 / 22050 * 220 + 0.5)
      {"K1F", 10},
      {"F0K", 0},
      {"L3F2", 3},
      {"L", 10},       // a bare L changes nothing
      {"L40", 17},
  };
  for (const auto& c : cases)
    EXPECT_EQ(filter_band_factor(c.flags, 440.0, 22050, 220.0), c.n) << c.flags;
  EXPECT_EQ(filter_band_factor("K1", 440.0, 0, 220.0), 10);  // no rate: K cannot apply
}

TEST(Flags, FilterOptions) {
  const FilterOptions none = filter_options("");
  EXPECT_FALSE(none.has_x);
  EXPECT_EQ(none.x_exponent, 1.0);
  EXPECT_EQ(none.u, 0.0);
  EXPECT_EQ(none.v_gain, 1.0);
  EXPECT_EQ(none.r, 0.5);
  EXPECT_FALSE(none.has_w);

  // A bare x leaves the exponent at 1.0, as no x does, so has_x alone tells them apart.
  const FilterOptions bare = filter_options("xuvrsw");
  EXPECT_TRUE(bare.has_x);
  EXPECT_EQ(bare.x_exponent, 1.0);
  EXPECT_NEAR(bare.v_gain, std::pow(10.0, -24.0 / 20), 1e-12);
  EXPECT_EQ(bare.r, 0.5);
  EXPECT_TRUE(bare.has_w);

  // x-80 is held at -60 and u2000 at 1024, while the two digits of s12 and w20 are separate
  // settings, source first, then output.
  const FilterOptions limited = filter_options("x-80u2000r150s12w20v6");
  EXPECT_NEAR(limited.x_exponent, std::pow(10.0, -60.0 / 200), 1e-12);
  EXPECT_EQ(limited.u, 1024.0);
  EXPECT_EQ(limited.r, 0.0);
  EXPECT_EQ(limited.s_source, 1);
  EXPECT_EQ(limited.s_output, 2);
  EXPECT_EQ(limited.w_source, 2);
  EXPECT_EQ(limited.w_output, 0);
  EXPECT_NEAR(limited.v_gain, std::pow(10.0, 6.0 / 20), 1e-12);
}

// After the tempo and a blank, each pair of base64 digits is a signed 12-bit value: fQ is 31 * 64
// + 16 = 2000, and gA is 32 * 64 = 2048, which wraps to -2048. A count of 460 / 230 = 2 steps
// comes with two more points, four in all.
TEST(EnvironmentCurves, StepsPointsAndValues) {
  // 120 beats per minute: step 230; 460 samples: K = 2, four points.
  auto g = build_env_curve("120 AA", 460, CurveKind::gfactors);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->step, 230);
  EXPECT_EQ(g->count, 2);
  EXPECT_EQ(g->points, std::vector<double>(4, 1.0));

  EXPECT_FALSE(build_env_curve("120", 460, CurveKind::gfactors));  // no blank: no curve

  // No tempo: step 256. Values 2000, -2048 and the missing third.
  auto e = build_env_curve("x fQgA", 512, CurveKind::expressions);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->step, 256);
  ASSERT_EQ(e->points.size(), 4u);
  EXPECT_NEAR(e->points[0], std::pow(10.0, 2000.0 / 2000), 1e-12);
  EXPECT_NEAR(e->points[1], std::pow(10.0, -2048.0 / 2000), 1e-12);
  EXPECT_EQ(e->points[2], 1.0);
  // The extra last point repeats the one before it, so the curve ends level.
  EXPECT_EQ(e->points[3], e->points[2]);
  EXPECT_NEAR(e->value_at(128), (e->points[0] + e->points[1]) / 2, 1e-12);
  EXPECT_EQ(e->value_at(10'000'000), e->points[3]);  // beyond the curve: its last point

  auto z = build_env_curve("0 gA", 10, CurveKind::eqzparams);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->points[0], 0.0);
  auto b = build_env_curve("0 gAf/", 300, CurveKind::breath);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->points[0], -1.0);
  EXPECT_NEAR(b->points[1], 2047.0 / 2048, 1e-12);

  auto tiny = build_env_curve("1e9 AB", 3, CurveKind::breath);  // a step that rounds to 0 becomes 1
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->step, 1);
  EXPECT_EQ(tiny->points.size(), 5u);
}

// Environment variables belong to the whole process, so they are unset again after use. EXPECT
// carries on after a failure, so the unsetting is still reached.
TEST(EnvironmentVariables, TuneEqualizerAndCurves) {
  unsetenv("tune");
  EXPECT_EQ(tune_scale_base(442.0), 442.0);
  setenv("tune", "438.5", 1);
  EXPECT_EQ(tune_scale_base(442.0), 438.5);
  setenv("tune", "abc", 1);
  // Once tune is set, text without a number, or a zero, gives 440 and not the 442 passed in.
  EXPECT_EQ(tune_scale_base(442.0), 440.0);
  setenv("tune", "0", 1);
  EXPECT_EQ(tune_scale_base(442.0), 440.0);
  unsetenv("tune");

  std::array<double, kEqGains> gains;
  // Filled with 7 so that the 1.0 checked below shows the gains being reset even when no equaliser
  // is applied.
  gains.fill(7.0);
  unsetenv("equalizer");
  EXPECT_FALSE(apply_equalizer(gains));
  EXPECT_EQ(gains[0], 1.0);
  setenv("equalizer", std::string(511, '8').c_str(), 1);
  EXPECT_FALSE(apply_equalizer(gains));
  EXPECT_EQ(gains[100], 1.0);
  // Two hex digits make one gain, 10^((value - 128) / 100): 88 is 136 and gives 10^0.08. The 256
  // pairs fill the lower half and the upper half mirrors them, so gain 511 equals gain 0.
  std::string eq(512, '8');
  eq[0] = 'F', eq[1] = 'F';  // gain 0: 10^(127/100)
  eq[2] = 'x';               // gain 1: no digit, 0
  eq[4] = '9', eq[5] = 'z';  // gain 2: reading stops after 9
  setenv("equalizer", eq.c_str(), 1);
  EXPECT_TRUE(apply_equalizer(gains));
  EXPECT_NEAR(gains[0], std::pow(10.0, 1.27), 1e-12);
  EXPECT_NEAR(gains[511], std::pow(10.0, 1.27), 1e-12);
  EXPECT_NEAR(gains[1], std::pow(10.0, -1.28), 1e-12);
  EXPECT_NEAR(gains[2], std::pow(10.0, (9 - 128) / 100.0), 1e-12);
  EXPECT_NEAR(gains[255], std::pow(10.0, 0.08), 1e-12);
  EXPECT_NEAR(gains[256], std::pow(10.0, 0.08), 1e-12);
  unsetenv("equalizer");

  setenv("gfactors", "120 AA", 1);
  setenv("breath", "120", 1);
  unsetenv("expressions");
  unsetenv("eqzparams");
  const EnvCurves curves = read_env_curves(460);
  EXPECT_TRUE(curves.gfactors);
  EXPECT_FALSE(curves.breath);
  EXPECT_FALSE(curves.expressions);
  EXPECT_FALSE(curves.eqzparams);
  unsetenv("gfactors");
  unsetenv("breath");
}

}  // namespace
