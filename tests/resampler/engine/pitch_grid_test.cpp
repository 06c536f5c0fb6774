#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "resampler/curve_code.h"
#include "resampler/pitch_grid.h"
#include "grid_at.h"

using namespace resampler;
using resampler_test::grid_at;

namespace {

TEST(PitchGrid, FrequenciesAndWindowsOfTheDefaultReference) {
  const PitchGrid g = grid_at(440.0);
  EXPECT_DOUBLE_EQ(g.freq[0], 55.0);
  EXPECT_DOUBLE_EQ(g.freq[360], 440.0);
  EXPECT_NEAR(g.freq[900], 9956.06, 0.01);
  EXPECT_NEAR(g.freq[1], 55.0 * std::pow(2.0, 1.0 / 120), 1e-12);
  EXPECT_EQ(g.window[0], 2048);
  EXPECT_EQ(g.window[100], 1534);
  EXPECT_EQ(g.window[360], 724);
  EXPECT_EQ(g.window[900], 152);
}

TEST(PitchGrid, WindowsAreTheSameAtEveryRateAndCappedAtTheLargest) {
  const PitchGrid base = grid_at(440.0);
  for (int32_t rate : {8000, 22050, 48000, 96000, 0}) {
    PitchGrid g;
    build_pitch_grid(g, 440.0, rate, kLargestWindow);
    EXPECT_EQ(g.window, base.window) << rate;
  }
  PitchGrid low;
  build_pitch_grid(low, 110.0, 44100, kLargestWindow);  // step 0 at 13.75 Hz wants 4096
  EXPECT_EQ(low.window[0], kLargestWindow);
}

TEST(PitchGrid, ScaleBaseMovesEveryStep) {
  const PitchGrid a = grid_at(440.0), b = grid_at(442.0);
  for (int s : {0, 123, 360, 900}) EXPECT_NEAR(b.freq[s] / a.freq[s], 442.0 / 440.0, 1e-12);
}

TEST(PitchGrid, NearestStep) {
  const PitchGrid g = grid_at(440.0);
  const struct { double f; int32_t step; } cases[] = {
      {54.0, 0}, {1.0, 0}, {55.0, 0}, {56.0, 3}, {440.0, 360}, {441.0, 360},
      {20000.0, 900}, {9956.06, 900}, {g.freq[500] * 1.0002, 500},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_grid_step(g, c.f), c.step) << c.f;
  // Exactly between two steps the upper one wins.
  EXPECT_EQ(nearest_grid_step(g, (g.freq[200] + g.freq[201]) / 2), 201);
}

TEST(PitchGrid, NoteNamesToFrequencies) {
  const PitchGrid g = grid_at(440.0);
  const struct { const char* text; int32_t tenths; double hz; } cases[] = {
      {"A4", 0, 440.0},
      {"C1", 0, 55.0 * std::pow(2.0, -90.0 / 120)},
      {"D#9", 0, g.freq[900]},
      {"E9", 0, 0.0},        // past the grid
      {"a4", 0, 0.0},        // lower-case letter
      {"H4", 0, 0.0},
      {"A", 0, 0.0},         // no octave
      {"A#", 0, 0.0},
      {"Ax", 0, 0.0},
      {"A4", 5, g.freq[365]},
      {"A#3", 0, g.freq[250]},
      {"Bb2", 0, g.freq[130]},
      {"Cb4", 0, g.freq[260]},
      {"A1", -10, 55.0 * std::pow(2.0, -10.0 / 120)},  // below the grid: from 55 Hz
      {"A-1", 0, 55.0 * std::pow(2.0, -240.0 / 120)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(note_name_to_freq(g, c.text, c.tenths), c.hz) << c.text;

  // Below the grid the names count from 55 Hz whatever the reference.
  const PitchGrid high = grid_at(442.0);
  EXPECT_DOUBLE_EQ(note_name_to_freq(high, "C1", 0), 55.0 * std::pow(2.0, -90.0 / 120));
  EXPECT_DOUBLE_EQ(note_name_to_freq(high, "A4", 0), 442.0);
}

TEST(PitchGrid, FrequenciesToNoteNames) {
  const PitchGrid g = grid_at(440.0);
  const struct { double hz; const char* name; } cases[] = {
      {440.0, "A4"}, {20000.0, "D#9"}, {55.0, "A1"}, {10.0, "A1"},
      {g.freq[355], "G#4 +0.5"}, {g.freq[356], "A4 -0.4"}, {g.freq[361], "A4 +0.1"},
      {g.freq[270], "C4"}, {g.freq[280], "C#4"}, {g.freq[390], "C5"}, {g.freq[170], "D3"},
      {g.freq[28], "C2 -0.2"}, {g.freq[267], "C4 -0.3"}, {g.freq[266], "C4 -0.4"}, {g.freq[265], "B3 +0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(freq_to_note_name(g, c.hz), c.name) << c.hz;
  // Every grid step's name reads back as that step.
  for (int32_t s = 0; s <= 900; s += 7) {
    const std::string name = freq_to_note_name(g, g.freq[s]);
    const size_t blank = name.find(' ');
    const int32_t tenths = blank == std::string::npos ? 0 : static_cast<int32_t>(std::lround(std::stod(name.substr(blank + 1)) * 10));
    EXPECT_DOUBLE_EQ(note_name_to_freq(g, name.substr(0, blank), tenths), g.freq[s]) << name;
  }
}

TEST(PitchGrid, SpectralPeakSearch) {
  const std::vector<double> v = {9, 1, 3, 5, 4, 8, 2, 0, 0, 7};
  const struct { int32_t first, end; double threshold; int32_t index; } cases[] = {
      {0, 10, 0.0, 3},   // index 0 never starts a rise; 3 starts one, 5 tops it
      {0, 10, 4.5, 3},   // 3 is not above the threshold, 5 is and rises
      {4, 10, 0.0, 5},   // the value before the first index counts as 0: 4 starts, 8 tops it
      {5, 10, 0.0, 5},   // a rise at the first index
      {3, 4, 0.0, 3},    // the scan ends at end - 1
      {6, 9, 0.0, 6},
      {7, 9, 0.0, 0},    // no value above 0
      {0, 10, 9.0, 0},   // none above the threshold
      {7, 10, 1.0, 9},
  };
  for (const auto& c : cases) {
    double top = -1.0;
    EXPECT_EQ(find_spectral_peak(v, c.first, c.end, c.threshold, &top), c.index)
        << c.first << ".." << c.end << " > " << c.threshold;
    EXPECT_EQ(top, c.index ? v[c.index] : 0.0);
  }
}

TEST(CurveCode, Decoding) {
  const struct { const char* text; int32_t n; std::vector<int32_t> values; int32_t length; } cases[] = {
      {"AA#3#AB", 10, {0, 0, 0, 0, 1, 99, 99, 99, 99, 99}, 7},
      {"//", 3, {-1, 99, 99}, 2},
      {"f/", 1, {2047}, 2},
      {"gA", 1, {-2048}, 2},
      {"B", 2, {64, 99}, 1},                 // a last single character pairs with the end
      {"AB#2", 5, {1, 1, 1, 99, 99}, 4},     // no closing "#": decoding ends
      {"#2#AB", 4, {0, 0, 1, 99}, 5},        // repeat before any value repeats 0
      {"ABAC#9#AD", 4, {1, 2, 2, 2}, 9},     // at most n values
      {"AB#x#AC", 3, {1, 2, 99}, 7},         // an unreadable count repeats nothing
      {"", 2, {99, 99}, 0},
      {"A!", 1, {0}, 2},                     // other characters count as 0
  };
  for (const auto& c : cases) {
    std::vector<int32_t> values(c.n, 99);
    EXPECT_EQ(decode_curve(c.text, values.data(), c.n), c.length) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
  int32_t untouched = 5;
  EXPECT_EQ(decode_curve(nullptr, &untouched, 1), 0);
  EXPECT_EQ(untouched, 5);
}

TEST(CurveCode, Base64Digits) {
  const struct { char c; int32_t d; } cases[] = {{'A', 0}, {'Z', 25}, {'a', 26}, {'z', 51},
                                                 {'0', 52}, {'9', 61}, {'+', 62}, {'/', 63},
                                                 {'#', 0}, {'-', 0}};
  for (const auto& c : cases) EXPECT_EQ(decode_b64_char(c.c), c.d) << c.c;
}

TEST(CurveCode, TempoStep) {
  const struct { double tempo; int32_t step; } cases[] = {
      {120.0, 230}, {0.0, 256}, {-5.0, 256}, {NAN, 256}, {1e9, 1}, {1e-300, 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(tempo_step(c.tempo), c.step) << c.tempo;
}

}  // namespace
