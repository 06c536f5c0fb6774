#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "resampler/output_stage.h"

using namespace resampler;

namespace {

std::vector<int16_t> run(std::vector<double> voiced, std::vector<double> noise, const char* flags,
                         double volume = 100.0, const EnvCurve* breath = nullptr) {
  OutputStageInput in;
  in.voiced = &voiced;
  in.noise = &noise;
  in.flags = flags;
  in.volume = volume;
  in.breath = breath;
  return output_stage(in);
}

std::vector<double> sine(size_t n, double amplitude, double period = 100.0) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2 * std::numbers::pi * i / period);
  return x;
}

int peak(const std::vector<int16_t>& x) {
  int p = 0;
  for (int16_t v : x) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

TEST(OutputStage, NormalisationShareAndVolume) {
  const auto voiced = sine(4000, 1000.0, 400.0);  // smooth: the default c stage barely touches it
  const std::vector<double> silence(4000, 0.0);
  // Default share 0.86: 0.86 * 16384 + 0.14 * the level before.
  EXPECT_NEAR(peak(run(voiced, silence, "")), 0.86 * 16384 + 0.14 * 1000, 3);
  EXPECT_NEAR(peak(run(voiced, silence, "P100")), 16384, 1);
  EXPECT_NEAR(peak(run(voiced, silence, "P0")), 1000, 1);
  EXPECT_NEAR(peak(run(voiced, silence, "P0", 50)), 500, 1);
  // P0 with volume 200: anything past half of 32767 clips to +-32767, never -32768.
  const auto loud = run(sine(4000, 30000.0, 400.0), silence, "P0", 200);
  EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 32767);
  EXPECT_EQ(*std::min_element(loud.begin(), loud.end()), -32767);
  // A silent note stays silent.
  EXPECT_EQ(peak(run(silence, silence, "")), 0);
}

TEST(OutputStage, BreathMixes) {
  const std::vector<double> voiced(100, 1000.0), noise(100, 300.0);
  struct Case {
    const char* flags;
    int expected;  // the flat level with P0 and no smoothing (c0)
  };
  const Case cases[] = {
      {"P0c0", 1300},          // both gains 1
      {"P0c0B0", 1000},        // no noise before the filter
      {"P0c0B100", 300},       // only noise
      {"P0c0B25", 1150},       // noise at half
      {"P0c0B75", 800},        // voiced at half
      {"P0c0B", 1300},         // a B that ends the string counts as absent
      {"P0c0b50", 1600},       // full noise once more after the filter
      {"P0c0b0", 1300},        // b0 changes nothing
      {"P0c0b100", 300},       // only the noise after the second mix
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const auto out = run(voiced, noise, c.flags);
    EXPECT_EQ(out[50], c.expected);
  }
}

TEST(OutputStage, BreathCurveSetsTheGainsPerSample) {
  EnvCurve curve;
  curve.step = 50;
  curve.count = 2;
  curve.points = {-0.5, -0.5, 0.5, 0.5};  // noise at half, then voiced at half
  const std::vector<double> voiced(150, 1000.0), noise(150, 400.0);
  const auto out = run(voiced, noise, "P0c0", 100, &curve);
  EXPECT_EQ(out[10], 1200);   // 0.5 * 400 + 1000
  // From sample 75 on the curve is not negative: the voiced gain follows it
  // (0.5 here) and the noise gain keeps its last value, 0.98 at sample 74.
  EXPECT_EQ(out[140], 892);
}

TEST(OutputStage, SmoothingStages) {
  std::vector<double> impulse(9, 0.0);
  impulse[4] = 1000.0;
  const std::vector<double> silence(9, 0.0);
  auto at = [](const std::vector<int16_t>& x) {
    return std::vector<int>(x.begin(), x.end());
  };
  // Default c: strength 0.5 at distance 1.
  EXPECT_EQ(at(run(impulse, silence, "P0")), (std::vector<int>{0, 0, 0, 125, 750, 125, 0, 0, 0}));
  // C, D, E at full strength spread by 1, 2 and 3 samples.
  EXPECT_EQ(at(run(impulse, silence, "P0c0C100")), (std::vector<int>{0, 0, 0, 250, 500, 250, 0, 0, 0}));
  EXPECT_EQ(at(run(impulse, silence, "P0c0D100")), (std::vector<int>{0, 0, 250, 0, 500, 0, 250, 0, 0}));
  EXPECT_EQ(at(run(impulse, silence, "P0c0E100")), (std::vector<int>{0, 250, 0, 0, 500, 0, 0, 250, 0}));
  // h50: one pole with a = sqrt(0.5), and the c stage is off.
  const auto h = at(run(impulse, silence, "P0h50"));
  EXPECT_EQ(h[4], 292);  // (1 - 0.7071) * 1000
  EXPECT_EQ(h[5], 207);
  EXPECT_EQ(h[3], 0);
  // h50c40: both stages.
  EXPECT_NE(at(run(impulse, silence, "P0h50c40"))[3], 0);
  // The late one-pole H acts the same way after the filter.
  EXPECT_EQ(at(run(impulse, silence, "P0c0H50"))[4], 292);
}

TEST(OutputStage, TinyAndEmptySignals) {
  const auto one = run({800.0}, {0.0}, "E100D100C100");
  ASSERT_EQ(one.size(), 1u);
  // c: 600, then C, D and E halve it each (values beyond the single sample are
  // 0): 75, normalised with the default share.
  EXPECT_EQ(one[0], static_cast<int16_t>(0.86 * 16384 + 0.14 * 75));
  EXPECT_TRUE(run({}, {}, "").empty());
}

TEST(OutputStage, FilterRunsBetweenTheMixes) {
  std::vector<double> voiced(10, 100.0), noise(10, 10.0);
  OutputStageInput in;
  in.voiced = &voiced;
  in.noise = &noise;
  in.flags = "P0c0b50B25";
  bool called = false;
  in.filter = [&](std::vector<double>& mixed, std::span<const double> mixed_noise,
                  std::vector<double>& breath) {
    called = true;
    EXPECT_DOUBLE_EQ(mixed[5], 105.0);       // after the first mix (noise gain 0.5)
    EXPECT_DOUBLE_EQ(mixed_noise[5], 5.0);   // the noise in it
    for (double& v : mixed) v *= 2.0;
    for (double& v : breath) v = 0.0;   // the filtered noise is what the second mix adds
  };
  const auto out = output_stage(in);
  EXPECT_TRUE(called);
  EXPECT_EQ(out[5], 210);
}

}  // namespace
