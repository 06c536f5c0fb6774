#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <utility>

#include "resampler/formant_filter.h"
#include "synth.h"
#include "test_golden.h"

using namespace resampler;

namespace {

std::vector<double> test_signal(size_t n) {
  std::vector<double> x(n);
  uint32_t seed = 7;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = 3000 * std::sin(0.031 * i) + static_cast<double>(seed >> 20) - 2048.0;
  }
  return x;
}

TEST(SpectralShaper, FlatFactorsGiveTheSignalBack) {
  FftObject fft;
  ASSERT_EQ(fft_init(fft, kFilterSize), 0);
  const std::vector<double> ones(kFilterSize, 1.0);
  for (size_t n : {size_t{1}, size_t{511}, size_t{512}, size_t{513}, size_t{1024}, size_t{3001}}) {
    SCOPED_TRACE(n);
    const auto input = test_signal(n);
    for (bool renormalise : {false, true}) {
      SpectralShaper shaper(fft, input, renormalise);
      // Frames taken one by one as the filter does, then the rest at the end.
      shaper.synthesise(static_cast<int64_t>(n / 2 / kFilterHop), ones.data());
      shaper.finish(ones.data());
      const auto& out = shaper.result();
      ASSERT_EQ(out.size(), n);
      for (size_t i = 0; i < n; ++i) ASSERT_NEAR(out[i], input[i], 1e-8) << i;
    }
  }
}

TEST(SpectralShaper, RenormalisationKeepsTheLevel) {
  // Also when frames share their level with the widest reach, so that many
  // frames wait for the ones after them, frame by frame as the filter gives them.
  FftObject fft;
  ASSERT_EQ(fft_init(fft, kFilterSize), 0);
  const auto input = test_signal(20000);
  std::vector<double> half(kFilterSize, 0.5);
  for (int32_t reach : {0, 1, SpectralShaper::kMostLevelFrames}) {
    SCOPED_TRACE(reach);
    SpectralShaper plain(fft, input, false), kept(fft, input, true);
    for (int64_t m = 0; m < static_cast<int64_t>(input.size()) / kFilterHop; ++m) {
      plain.synthesise(m, half.data(), reach);
      kept.synthesise(m, half.data(), reach);
    }
    plain.finish(half.data(), reach);
    kept.finish(half.data(), reach);
    for (size_t i = 0; i < input.size(); i += 97) {
      ASSERT_NEAR(plain.result()[i], input[i] * 0.5, 1e-8) << i;
      ASSERT_NEAR(kept.result()[i], input[i], 1e-8) << i;
    }
  }
}

TEST(SpectralShaper, AFrameCorrectedAlmostToSilenceGetsItsOwnLevelBack) {
  // Every other frame has a flat factor of 1e-12 (the correction of a silent
  // stretch of the sample), the frames between have 1. Each frame keeps its
  // own level, so the signal comes back whole; the faint frames share their
  // transform with full ones, whose rounding must not come back raised by
  // 1e12 with them. Alike with the noise part given.
  FftObject fft;
  ASSERT_EQ(fft_init(fft, kFilterSize), 0);
  const size_t n = 8000;
  const auto input = test_signal(n);
  std::vector<double> noise(n);
  for (size_t i = 0; i < n; ++i) noise[i] = 0.25 * input[(i * 7) % n];
  const std::vector<double> faint(kFilterSize, 1e-12), ones(kFilterSize, 1.0);
  for (bool with_noise : {false, true}) {
    SCOPED_TRACE(with_noise);
    SpectralShaper shaper(fft, input, true, with_noise ? std::span<const double>(noise) : std::span<const double>{});
    const auto frames = static_cast<int64_t>(n / kFilterHop);
    for (int64_t m = 0; m <= frames; ++m) shaper.synthesise(m, m % 2 == 0 ? faint.data() : ones.data());
    shaper.finish(ones.data());
    double worst = 0;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(shaper.result()[i] - input[i]));
    EXPECT_LT(worst, 1e-6);
  }
}

TEST(SpectralShaper, NoiseInTheInputIsNeverRaised) {
  // The input is a voiced part plus a noise part that the shaper is told of:
  // factors above 1 raise the voiced part only, factors up to 1 scale both.
  FftObject fft;
  ASSERT_EQ(fft_init(fft, kFilterSize), 0);
  const size_t n = 3000;
  std::vector<double> voiced(n), noise = test_signal(n), input(n);
  for (size_t i = 0; i < n; ++i) {
    voiced[i] = 2000 * std::sin(0.05 * static_cast<double>(i));
    input[i] = voiced[i] + noise[i];
  }
  for (double factor : {4.0, 1.0, 0.5}) {
    SCOPED_TRACE(factor);
    const std::vector<double> factors(kFilterSize, factor);
    SpectralShaper shaper(fft, input, false, noise);
    shaper.finish(factors.data());
    for (size_t i = 0; i < n; ++i) {
      const double expected = factor > 1.0 ? factor * voiced[i] + noise[i] : factor * input[i];
      ASSERT_NEAR(shaper.result()[i], expected, 1e-7) << i;
    }
  }
}

// Overlap-add written out with a plain DFT: frame m covers the 1024 values
// from 512 (m - 1) under a sine window (0 outside the signal); its spectrum is scaled by the frame's factors and
// the real part of the inverse, windowed again, is added up. Renormalised,
// frame m is scaled by the sums of magnitudes before over after shaping of
// the frames within `reach` of it, weighted (1 + cos(pi i / (reach + 1))) / 2.
std::vector<double> reference_shaping(const std::vector<double>& x,
                                      const std::vector<std::vector<double>>& factors,
                                      bool renormalise, int reach = 0) {
  const int32_t n = kFilterSize;
  std::vector<double> out(x.size(), 0.0), window(n);
  for (int32_t k = 0; k < n; ++k) window[k] = std::sin((k + 0.5) * std::numbers::pi / n);
  const auto size = static_cast<int64_t>(x.size());
  const int64_t count = (size - 1) / kFilterHop + 2;
  std::vector<std::vector<double>> shaped(count, std::vector<double>(n));
  std::vector<double> before(count, 0.0), after(count, 0.0);
  for (int64_t m = 0; m < count; ++m) {
    const std::vector<double>& c = factors[std::min<size_t>(m, factors.size() - 1)];
    const int64_t start = (m - 1) * kFilterHop;
    std::vector<double> frame(n, 0.0), yr(n), yi(n);
    for (int32_t i = 0; i < n; ++i) {
      if (start + i >= 0 && start + i < size) frame[i] = x[start + i] * window[i];
    }
    for (int32_t k = 0; k < n; ++k) {
      double re = 0, im = 0;
      for (int32_t t = 0; t < n; ++t) {
        const double a = -2 * std::numbers::pi * static_cast<double>(k) * t / n;
        re += frame[t] * std::cos(a);
        im += frame[t] * std::sin(a);
      }
      before[m] += std::hypot(re, im);
      after[m] += std::hypot(re, im) * c[k];
      yr[k] = re * c[k];
      yi[k] = im * c[k];
    }
    for (int32_t t = 0; t < n; ++t) {
      double re = 0;
      for (int32_t k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * static_cast<double>(k) * t / n;
        re += yr[k] * std::cos(a) - yi[k] * std::sin(a);
      }
      shaped[m][t] = re / n * window[t];
    }
  }
  for (int64_t m = 0; m < count; ++m) {
    double sum_before = 0, sum_after = 0;
    for (int64_t i = std::max<int64_t>(0, m - reach); i <= std::min(count - 1, m + reach); ++i) {
      const double w = (1 + std::cos(std::numbers::pi * static_cast<double>(i - m) / (reach + 1))) / 2;
      sum_before += w * before[i];
      sum_after += w * after[i];
    }
    const double gain = renormalise && sum_after != 0 ? sum_before / sum_after : 1.0;
    const int64_t start = (m - 1) * kFilterHop;
    for (int32_t t = 0; t < n; ++t)
      if (start + t >= 0 && start + t < size) out[start + t] += shaped[m][t] * gain;
  }
  return out;
}

// Shaped in place, a signal comes out bit for bit as shaped into a buffer of
// its own, and the values it replaced can be read back as they were as far
// as the shaper keeps them, while the frames come in.
TEST(SpectralShaper, ShapingInPlaceGivesTheSameBitsAndKeepsWhatItReplaced) {
  FftObject fft;
  ASSERT_EQ(fft_init(fft, kFilterSize), 0);
  std::vector<std::vector<double>> factors(9, std::vector<double>(kFilterSize));
  uint32_t seed = 5;
  for (auto& frame : factors)
    for (double& f : frame) {
      seed = seed * 1664525u + 1013904223u;
      f = static_cast<double>(seed >> 8) / (1 << 24) * 3.0;
    }
  struct Case {
    size_t n;
    bool renormalise;
    int reach;
    bool with_noise;
    size_t keep;  // values asked to be kept (rounded up to whole hops)
  };
  const Case cases[] = {{3600, false, 0, false, 0},   {3600, true, 0, false, 512}, {3601, true, 2, false, 1024},
                        {2100, true, 3, true, 700},   {3600, false, 0, true, 1536}, {700, true, 1, false, 4096},
                        {1, true, 0, false, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " renormalise " << c.renormalise << " reach " << c.reach
                                    << " noise " << c.with_noise << " keep " << c.keep);
    const auto input = test_signal(c.n);
    std::vector<double> noise(c.with_noise ? c.n : 0);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = 0.3 * input[(i * 7) % c.n];
    const int frames = static_cast<int>((c.n - 1) / kFilterHop) + 2;
    SpectralShaper apart(fft, input, c.renormalise, noise);
    std::vector<double> signal = input;
    SpectralShaper in_place(fft, signal, c.keep, c.renormalise, noise);
    std::vector<double> read;
    for (int m = 0; m < frames; ++m) {
      apart.synthesise(m, factors[m % 9].data(), c.reach);
      in_place.synthesise(m, factors[m % 9].data(), c.reach);
      // Nothing from frame m's end on is replaced yet; `keep` before that is kept.
      const int64_t from = int64_t{m} * kFilterHop - static_cast<int64_t>(c.keep);
      const auto count = static_cast<int32_t>(static_cast<int64_t>(c.n) + kFilterHop - from);
      read.resize(static_cast<size_t>(count));
      in_place.unshaped(from, count, read.data());
      for (int32_t k = 0; k < count; ++k) {
        const int64_t i = from + k;
        const double was = i >= 0 && i < static_cast<int64_t>(c.n) ? input[static_cast<size_t>(i)] : 0.0;
        ASSERT_EQ(read[static_cast<size_t>(k)], was) << "frame " << m << " value " << i;
      }
    }
    apart.finish(factors[0].data(), c.reach);
    in_place.finish(factors[0].data(), c.reach);
    ASSERT_EQ(signal.size(), c.n);
    for (size_t i = 0; i < c.n; ++i) ASSERT_EQ(signal[i], apart.result()[i]) << i;
    // Shaped apart, the input is never replaced.
    read.resize(10);
    apart.unshaped(-3, 10, read.data());
    for (size_t k = 0; k < 10; ++k) {
      const double was = k >= 3 && k - 3 < c.n ? input[k - 3] : 0.0;
      ASSERT_EQ(read[k], was) << k;
    }
  }
}

TEST(SpectralShaper, FactorsPerFrameMatchAPlainOverlapAdd) {
  FftObject fft;
  ASSERT_EQ(fft_init(fft, kFilterSize), 0);
  // Uneven factors, different in every frame and not symmetric in k.
  std::vector<std::vector<double>> factors(7, std::vector<double>(kFilterSize));
  uint32_t seed = 99;
  for (auto& frame : factors)
    for (double& f : frame) {
      seed = seed * 1664525u + 1013904223u;
      f = static_cast<double>(seed >> 8) / (1 << 24) * 2.0;
    }
  struct Case {
    size_t n;         // 2100 values: frames 0 .. 5; 1600: frames 0 .. 4 (an odd count)
    bool renormalise;
    int reach;        // frames on either side sharing a frame's level
  };
  const Case cases[] = {{2100, false, 0}, {2100, true, 0}, {1600, false, 0}, {1600, true, 0},
                        {2100, true, 1}, {1600, true, 2}, {2100, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " renormalise " << c.renormalise << " reach " << c.reach);
    const auto input = test_signal(c.n);
    const int frames = static_cast<int>((c.n - 1) / kFilterHop) + 2;
    const auto expected = reference_shaping(input, factors, c.renormalise, c.reach);
    for (int given : {frames, frames - 1}) {  // all frames given, or the last through finish
      SpectralShaper shaper(fft, input, c.renormalise);
      for (int m = 0; m < given; ++m) shaper.synthesise(m, factors[m].data(), c.reach);
      shaper.finish(factors[std::min(frames - 1, 6)].data(), c.reach);
      for (size_t i = 0; i < c.n; ++i) ASSERT_NEAR(shaper.result()[i], expected[i], 1e-6) << i;
    }
  }
}

// The level of a sine of `bin` (in 1024-point bins) in the middle of x,
// through a Hann window so that strong low components do not leak into it.
double level_at(const std::vector<double>& x, double bin) {
  double re = 0, im = 0;
  const size_t from = x.size() / 4, to = 3 * x.size() / 4;
  for (size_t i = from; i < to; ++i) {
    const double a = 2 * std::numbers::pi * bin * static_cast<double>(i) / kFilterSize;
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - from) / (to - from));
    re += w * x[i] * std::cos(a);
    im += w * x[i] * std::sin(a);
  }
  return std::hypot(re, im) / static_cast<double>(to - from);
}

struct FilterWorld {
  std::vector<int16_t> source;
  FreqTable table;
  BendPlan plan;
  std::vector<double> bend;
  std::array<double, kEqGains> eq{};

  explicit FilterWorld(size_t n) {
    source = resampler_test::voice(44100, static_cast<int32_t>(n), resampler_test::constant(220.0));
    table.freq.assign(n / 256 + 2, 220.0);
    table.amp.assign(n / 256 + 2, 1.0);
    table.average = 220.0;
    plan.mode = BendMode::p;
    plan.step = 256;
    plan.split = static_cast<int32_t>(n / 256 + 1);
    bend.assign(plan.split + 1, 220.0);
    eq.fill(1.0);
  }

  FormantFilterInput input(std::vector<double>& voiced, std::vector<double>& noise, const char* flags) const {
    FormantFilterInput in;
    in.voiced = &voiced;
    in.noise = &noise;
    in.samples = source;
    in.source_rate = 44100;
    in.used = static_cast<int64_t>(source.size());
    in.plan = &plan;
    in.bend = &bend;
    in.table = &table;
    in.flags = flags;
    in.eq_gains = &eq;
    return in;
  }

  void run(std::vector<double>& voiced, std::vector<double>& noise, const char* flags,
           double gen = 1.0, const EnvCurve* gfactors = nullptr, int64_t used = -1,
           double consonant_out = 0.0, double consonant_step = 1.0) const {
    FormantFilterInput in = input(voiced, noise, flags);
    in.consonant_out = consonant_out;
    in.consonant_step = consonant_step;
    in.gen = gen;
    in.gfactors = gfactors;
    if (used >= 0) in.used = used;
    ASSERT_EQ(formant_filter(in), 0);
  }
};

TEST(FormantFilter, ShelfLowersTheVoicedHighsAndTheBreathLows) {
  const size_t n = 16384;
  FilterWorld world(n);
  // Two sines, at bin 40 and at bin 300.
  std::vector<double> two(n);
  for (size_t i = 0; i < n; ++i)
    two[i] = 1000 * std::sin(2 * std::numbers::pi * 40 * i / kFilterSize) +
             1000 * std::sin(2 * std::numbers::pi * 300 * i / kFilterSize);
  // The voiced signal is the source itself with a sine at bin 300 added; the
  // source's 3rd harmonic lies below bin 100.
  std::vector<double> voice(world.source.begin(), world.source.end());
  for (size_t i = 0; i < n; ++i) voice[i] += 1000 * std::sin(2 * std::numbers::pi * 300 * i / kFilterSize);
  const double low = 3 * 220.0 * kFilterSize / 44100, high = 300;
  std::vector<double> v1 = voice, b1 = two, v2 = voice, b2 = two;
  world.run(v1, b1, "u100");   // shelf of gain 1
  world.run(v2, b2, "u100v");  // -24 dB
  const double drop = std::pow(10.0, -24.0 / 20.0);
  const double voiced_ratio =
      (level_at(v2, high) / level_at(v2, low)) / (level_at(v1, high) / level_at(v1, low));
  EXPECT_NEAR(voiced_ratio, drop, drop * 0.1);
  EXPECT_NEAR(level_at(b2, 40) / level_at(b1, 40), drop, drop * 0.05);
  EXPECT_NEAR(level_at(b2, 300) / level_at(b1, 300), 1.0, 0.02);
  // Without u the breath signal is left alone.
  std::vector<double> v3 = two, b3 = two;
  world.run(v3, b3, "v");
  EXPECT_EQ(b3, two);
}

double largest_difference(const std::vector<double>& a, const std::vector<double>& b, size_t from,
                          size_t to) {
  double d = 0;
  for (size_t i = from; i < to; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

TEST(FormantFilter, CurveGenderFactorWidensTheSmoothingFromTheNextCorrection) {
  // A correction smooths the source envelope with the gender factor in force
  // before it reads the gfactors curve; the curve's value moves the source
  // bins at once and sets the width of the next correction.
  const size_t n = 8192;
  FilterWorld world(n);
  EnvCurve half;
  half.step = 256;
  half.count = static_cast<int32_t>(n / 256);
  half.points.assign(static_cast<size_t>(half.count) + 2, 0.5);
  const std::vector<double> input(world.source.begin(), world.source.end());
  std::vector<double> by_curve = input, by_flag = input, b1 = input, b2 = input;
  world.run(by_curve, b1, "", 1.0, &half);
  world.run(by_flag, b2, "", 0.5);
  // The first correction shapes output frames 0 and 1, that is samples up to 1024.
  EXPECT_GT(largest_difference(by_curve, by_flag, 0, 512), 1.0);
  EXPECT_LT(largest_difference(by_curve, by_flag, 1024, n), 1e-6);
}

TEST(FormantFilter, StretchedNoteAveragesItsSpectrumOverTheStretch) {
  // The source part is a tenth of the note: each correction averages the
  // note's spectrum over 1 / stretch = 10 frames on each side. A burst that
  // only frames 9 and 10 after the start reach changes the first correction.
  const size_t n = 16384;
  FilterWorld world(n);
  std::vector<double> head(n, 0.0);
  const auto signal = test_signal(1024);
  std::copy(signal.begin(), signal.end(), head.begin());
  std::vector<double> burst = head;
  for (size_t i = 5208; i < 5508; ++i) burst[i] = 20000.0 * std::sin(0.3 * static_cast<double>(i));
  std::vector<double> b1 = head, b2 = burst;
  const int64_t used = static_cast<int64_t>(n / 10);
  world.run(head, b1, "", 1.0, nullptr, used);
  world.run(burst, b2, "", 1.0, nullptr, used);
  EXPECT_GT(largest_difference(head, burst, 0, 1024), 1e-3);
}

TEST(FormantFilter, BelowFortyThreeHertzTheCorrectionIsSmoothedAlikeAtEveryPitch) {
  // Notes of 40 Hz and of 30 Hz, above a sample whose table says 15 Hz, from
  // the same signal repeating every 512 samples (every analysis frame sees
  // the same spectrum, and at both pitches a period spans two frames): below
  // 43 Hz the correction is smoothed over the same bins, so the two notes
  // come out alike.
  const size_t n = 32768;
  FilterWorld world(n);
  world.table.freq.assign(world.table.freq.size(), 15.0);
  world.table.average = 15.0;
  std::vector<double> repeating(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (int bin = 8; bin <= 400; bin += 8)
      repeating[i] += 3000.0 / bin * std::cos(2 * std::numbers::pi * bin * static_cast<double>(i) / kFilterSize + bin);
  std::vector<std::vector<double>> notes;
  for (const double hz : {40.0, 30.0}) {
    world.bend.assign(world.bend.size(), hz);
    std::vector<double> v = repeating, b = repeating;
    world.run(v, b, "");
    notes.push_back(v);
  }
  double top = 0;
  for (size_t i = n / 4; i < 3 * n / 4; ++i) top = std::max(top, std::fabs(notes[0][i]));
  ASSERT_GT(top, 100.0);
  EXPECT_LT(largest_difference(notes[0], notes[1], n / 4, 3 * n / 4), 1e-6 * top);
}

// A signal that repeats every 512 samples, with a line at every even bin of
// the filter's transform (DC and the highest frequency included), each line
// `level(bin)` high, at phases that keep its peaks low.
std::vector<double> every_even_bin(size_t n, double (*level)(int32_t), double phase_step) {
  std::vector<double> x(n, 0.0);
  for (int32_t bin = 0; bin <= kFilterSize / 2; bin += 2) {
    const double phase = phase_step * bin * bin;
    for (size_t i = 0; i < n; ++i)
      x[i] += level(bin) * std::cos(2 * std::numbers::pi * bin * static_cast<double>(i) / kFilterSize + phase);
  }
  return x;
}

TEST(FormantFilter, BeyondTwoOctavesBelowItsSampleTheCorrectionIsSmoothedNoWider) {
  // Notes under a sample whose table says 160 Hz. Below 43 Hz the
  // correction is smoothed over the most bins, widened by the octaves the
  // note lies under its sample, up to two. The sample's spectrum ripples
  // every 48 bins; sample and note repeat every 512 samples, so every frame
  // sees the same spectra and the notes differ only in that smoothing: every
  // note two octaves or more down comes out as the one at exactly two
  // (40 Hz), while the one an octave and a half down, smoothed over fewer
  // bins, does not. Flag w9 has the note's spectrum averaged over ten frames
  // on either side at every pitch here, so that its level is the same for
  // all of them.
  const size_t n = 32768;
  FilterWorld world(n);
  world.table.freq.assign(world.table.freq.size(), 160.0);
  world.table.average = 160.0;
  const auto source = every_even_bin(
      n, [](int32_t bin) { return 60.0 * (1.0 + 0.6 * std::cos(2 * std::numbers::pi * bin / 48.0)); }, 0.1);
  world.source.assign(n, 0);
  for (size_t i = 0; i < n; ++i) world.source[i] = static_cast<int16_t>(std::lround(source[i]));
  const auto input = every_even_bin(n, [](int32_t) { return 60.0; }, 0.37);
  auto note_at = [&](double hz) {
    world.bend.assign(world.bend.size(), hz);
    std::vector<double> v = input, b = input;
    world.run(v, b, "w9");
    return v;
  };
  const std::vector<double> at_two_octaves = note_at(40.0);
  // The middle third, beyond the reach of the frames at either end.
  const size_t from = n / 3, to = 2 * n / 3;
  double top = 0;
  for (size_t i = from; i < to; ++i) top = std::max(top, std::fabs(at_two_octaves[i]));
  ASSERT_GT(top, 100.0);
  const struct {
    double hz;
    bool as_at_two_octaves;
  } cases[] = {{28.28, true}, {20.0, true}, {10.0, true}, {56.57, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    const double difference = largest_difference(note_at(c.hz), at_two_octaves, from, to);
    if (c.as_at_two_octaves)
      EXPECT_LT(difference, 1e-6 * top);
    else
      EXPECT_GT(difference, 1e-3 * top);
  }
}

TEST(FormantFilter, ACorrectionTakenOverSilenceLeavesTheFramesItShapesAlone) {
  // In a slow consonant (a tenth of a source sample per output sample) one
  // correction shapes about 5120 output samples, but it looks at the output
  // around its own start only. Taken where the sample and the note are still
  // silent, it has no output envelope anywhere and is 1 at every bin, shelf
  // included: the voice that starts within its reach passes unchanged until
  // the next one. The note is 100 Hz, low enough for the correction to be
  // smoothed across bins.
  const size_t n = 16384;
  FilterWorld world(n);
  std::fill(world.source.begin(), world.source.begin() + 1024, int16_t{0});
  world.bend.assign(world.bend.size(), 100.0);
  std::vector<double> late(n, 0.0);
  for (size_t i = 2560; i < n; ++i)
    late[i] = 1000 * std::sin(2 * std::numbers::pi * 40 * static_cast<double>(i) / kFilterSize) +
              1000 * std::sin(2 * std::numbers::pi * 300 * static_cast<double>(i) / kFilterSize);
  std::vector<double> v = late, b = late;
  world.run(v, b, "u100v", 1.0, nullptr, -1, static_cast<double>(n), 0.1);
  EXPECT_LT(largest_difference(v, late, 0, 4096), 1e-6);
  // The next correction sees the voice and shapes it.
  EXPECT_GT(largest_difference(v, late, 6144, n), 100.0);
}

TEST(FormantFilter, ANoteTwoOctavesBelowItsSampleKeepsItsLevelSteadyPeriodByPeriod) {
  // A note of 22 Hz from a sample of 88 Hz: a period spans more than four
  // hops, so most frames hold no pulse. The note is a steady sine at bin 10
  // with a short click at the start of every period. The frames within a
  // period on either side keep their level together, so the sine comes out
  // at one level all along. Frames that each kept their own level would give
  // the sine back whole where no click is and lowered where one is: it would
  // pulse with the pitch, by up to 20 dB.
  const size_t n = 65536;
  FilterWorld world(n);
  world.source = resampler_test::voice(44100, static_cast<int32_t>(n), resampler_test::constant(88.0));
  world.table.freq.assign(world.table.freq.size(), 88.0);
  world.table.average = 88.0;
  const double hz = 22.0, period = 44100.0 / hz;
  world.bend.assign(world.bend.size(), hz);
  const double omega = 2 * std::numbers::pi * 10 / kFilterSize;
  std::vector<double> note(n);
  for (size_t i = 0; i < n; ++i) note[i] = 1000 * std::sin(omega * static_cast<double>(i));
  for (double at = 0; at < static_cast<double>(n); at += period)
    for (size_t j = 0, k = static_cast<size_t>(at); j < 100 && k + j < n; ++j)
      note[k + j] += 20000 * std::exp(-static_cast<double>(j) / 10.0) * std::cos(1.14 * static_cast<double>(j));
  std::vector<double> breath = note;
  world.run(note, breath, "");
  // The sine's level over 1024 samples (ten of its cycles), every 256.
  double lowest = 1e9, highest = -1e9;
  for (size_t from = n / 4; from + kFilterSize <= 3 * n / 4; from += 256) {
    double re = 0, im = 0;
    for (size_t i = from; i < from + kFilterSize; ++i) {
      re += note[i] * std::cos(omega * static_cast<double>(i));
      im += note[i] * std::sin(omega * static_cast<double>(i));
    }
    const double level = 20 * std::log10(std::hypot(re, im));
    lowest = std::min(lowest, level);
    highest = std::max(highest, level);
  }
  EXPECT_LT(highest - lowest, 4.0) << "the sine's level from " << lowest << " to " << highest << " dB";
}

TEST(FormantFilter, OddOptionsStayFiniteAndKeepTheLength) {
  const size_t n = 5000;
  FilterWorld world(n);
  const std::vector<double> input = test_signal(n);
  for (const char* flags : {"", "x-80", "x80u2000v", "r150s12w20", "w999999s-99", "s22w99", "u-5r-9",
                            "x", "v1e308u3"}) {
    SCOPED_TRACE(flags);
    std::vector<double> v = input, b = input;
    world.run(v, b, flags);
    ASSERT_EQ(v.size(), n);
    ASSERT_EQ(b.size(), n);
    double energy = 0;
    for (double x : v) {
      ASSERT_TRUE(std::isfinite(x));
      energy += x * x;
    }
    EXPECT_GT(energy, 0.0);
  }
}

TEST(FormantFilter, EmptySignal) {
  FilterWorld world(1000);
  std::vector<double> v, b;
  world.run(v, b, "");
  EXPECT_TRUE(v.empty());
}

// The filter's outputs over notes that take its every path, against the
// digests of the bits they had when they were last accepted
// (tests/data/resampler/formant_filter_outputs.txt): a change of one bit of
// one sample shows here. With NESK_WRITE_GOLDEN set the file is written
// instead.
struct OutputCase {
  const char* name;
  double sample_hz, note_hz;
  const char* flags;
  double gen = 1.0;
  bool curves = false;       // gfactors and eqzparams curves, and equaliser gains
  bool mixed_noise = false;  // the voiced signal holds breath that must not be raised
  bool consonant = false;    // a slow consonant, then the rest stretched
  int32_t band = 0;
};

const OutputCase kOutputCases[] = {
    {"unison", 220, 220, ""},
    {"octave up", 220, 440, ""},
    {"two octaves down", 220, 55, ""},
    {"three octaves down", 220, 27.5, ""},
    {"low sample, lower note", 82, 41, ""},
    {"shelf", 220, 220, "u100v-12"},
    {"narrowing, domains, averaging, exponent", 220, 150, "r50s12w21x30"},
    {"log and power domains", 220, 330, "s21"},
    {"gender", 220, 110, "", 0.7},
    {"curves", 220, 110, "", 1.0, true},
    {"breath in the voice", 220, 55, "", 1.0, false, true},
    {"consonant", 220, 220, "", 1.0, false, false, true},
    {"protected band", 220, 440, "", 1.0, false, false, false, 5},
};

uint64_t bits_digest(const std::vector<double>& x, uint64_t h = 1469598103934665603ull) {
  for (const double v : x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int byte = 0; byte < 8; ++byte) h = (h ^ ((bits >> (8 * byte)) & 0xff)) * 1099511628211ull;
  }
  return h;
}

// A steady voice of n samples at each pitch, made once.
const std::vector<int16_t>& steady_voice(size_t n, double hz) {
  static std::map<std::pair<size_t, double>, std::vector<int16_t>> made;
  auto [at, added] = made.try_emplace({n, hz});
  if (added) at->second = resampler_test::voice(44100, static_cast<int32_t>(n), resampler_test::constant(hz));
  return at->second;
}

std::string output_digest(const OutputCase& c) {
  const size_t n = 8192;
  FilterWorld world(n);
  world.source = steady_voice(n, c.sample_hz);
  world.table.freq.assign(world.table.freq.size(), c.sample_hz);
  world.table.average = c.sample_hz;
  world.bend.assign(world.bend.size(), c.note_hz);
  const auto& sung = steady_voice(n, c.note_hz);
  const auto breath = resampler_test::noise(static_cast<int32_t>(n), 1500.0);
  std::vector<double> voiced(sung.begin(), sung.end()), noise(breath.begin(), breath.end());
  if (c.mixed_noise)
    for (size_t i = 0; i < n; ++i) voiced[i] += noise[i];
  FormantFilterInput in = world.input(voiced, noise, c.flags);
  in.gen = c.gen;
  in.band = c.band;
  if (c.mixed_noise) in.mixed_noise = noise;
  if (c.consonant) {
    in.fixed = 1024;
    in.consonant_out = 2048;
    in.consonant_step = 0.5;
  }
  EnvCurve gfactors, eqz;
  for (EnvCurve* curve : {&gfactors, &eqz}) {
    curve->step = 256;
    curve->count = static_cast<int32_t>(n / 256);
    for (int32_t i = 0; i <= curve->count + 1; ++i)
      curve->points.push_back(curve == &gfactors ? 1.0 + 0.3 * std::sin(i * 0.2) : 0.5 + 0.02 * i);
  }
  if (c.curves) {
    in.gfactors = &gfactors;
    in.eqzparams = &eqz;
    for (int32_t k = 0; k < kEqGains; ++k) world.eq[k] = 1.0 + 0.5 * std::cos(k * 0.05);
  }
  EXPECT_EQ(formant_filter(in), 0);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits_digest(noise, bits_digest(voiced))));
  return hex;
}

std::string outputs_path() { return std::string(NESK_TEST_DATA) + "/resampler/formant_filter_outputs.txt"; }

TEST(FormantFilter, EveryOutputAsAccepted) {
  std::map<std::string, std::string> got;
  for (const OutputCase& c : kOutputCases) got[c.name] = output_digest(c);
  nesk::testing_golden::ExpectAsAccepted(got, outputs_path());
}

}  // namespace
