/*
 * Drives the pitch analysis with synthetic signals whose pitch is known, then checks the stages it
 * is built from. The whole-analysis tests pass a signal and a pitch grid through one helper, which
 * pads the signal, fills the input and returns the per-frame frequencies and their average. The
 * later tests call the autocorrelation, candidate picking, band transform, kernel store and FFT
 * directly, against a direct sum or hand-made tables. The kernel store is shared between calls and
 * threads, so two tests cover kernels held for long and analyses running at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <thread>

#include "resampler/f0_analysis.h"
#include "grid_at.h"
#include "synth.h"

using namespace resampler;
using namespace resampler_test;

namespace {

// Takes the samples by value so that the padding never reaches the caller's signal. A failed
// analysis is reported here and yields an empty result, because the frame loops of most callers
// would simply run zero times on one and show nothing.
F0Result analyse(std::vector<int16_t> samples, int32_t rate, const PitchGrid& grid,
                 bool fft_route = false) {
  // The count must be taken before the resize: frame_count covers the sound alone, while the
  // buffer carries kExtraFrames zeros beyond it.
  const auto frames = static_cast<int32_t>(samples.size());
  samples.resize(samples.size() + kExtraFrames, 0);
  F0Input in;
  in.samples = samples;
  in.frame_count = frames;
  in.rate = rate;
  in.grid = &grid;
  in.fft_route = fft_route;
  in.log = nullptr;
  auto result = analyse_f0(in, nullptr);
  EXPECT_TRUE(result.has_value());
  return result ? *result : F0Result{};
}

// kind "sine" selects the pure tone; other texts give the voice signal. It also becomes part of
// the test's name.
struct Steady {
  const char* kind;
  double f0;
  int32_t rate;
};

class SteadyPitch : public testing::TestWithParam<Steady> {};

TEST_P(SteadyPitch, EveryInnerFrameAndTheAverageWithinThreeCents) {
  const Steady c = GetParam();
  // Half a second: at 44100 Hz that is 22050 samples and 22050 / 256 + 1 = 87 frames, of which 8
  // to 78 are checked below.
  const int32_t frames = c.rate / 2;
  auto samples = std::string(c.kind) == "sine" ? sine(c.rate, frames, constant(c.f0))
                                                : voice(c.rate, frames, constant(c.f0));
  const PitchGrid grid = grid_at(440.0, c.rate);
  const F0Result r = analyse(samples, c.rate, grid);
  ASSERT_EQ(r.freq.size(), static_cast<size_t>(frames / 256 + 1));
  // Frames whose analysis window reaches past either end of the sample are left out.
  const size_t edge = 2048 / 256;
  // Adding the edge to i, rather than subtracting it from the size, keeps the unsigned arithmetic
  // from wrapping when there are fewer than 8 frames.
  for (size_t i = edge; i + edge < r.freq.size(); ++i)
    EXPECT_NEAR(cents(r.freq[i], c.f0), 0.0, 3.0) << "frame " << i;
  // The average is taken over the frames' grid steps, before the refinement.
  EXPECT_NEAR(cents(r.average, c.f0), 0.0, 6.0);
}

INSTANTIATE_TEST_SUITE_P(
    AcrossTheVoiceRange, SteadyPitch,
    testing::Values(Steady{"sine", 60, 44100}, Steady{"sine", 110, 44100}, Steady{"sine", 220, 44100},
                    Steady{"sine", 440, 44100}, Steady{"sine", 800, 44100}, Steady{"sine", 950, 44100},
                    Steady{"voice", 65, 44100}, Steady{"voice", 98, 44100}, Steady{"voice", 147, 44100},
                    Steady{"voice", 262, 44100}, Steady{"voice", 523, 44100}, Steady{"voice", 880, 44100},
                    Steady{"voice", 220, 22050}, Steady{"sine", 330, 48000}),
    [](const testing::TestParamInfo<Steady>& info) {
      // GoogleTest needs unique names made of letters, digits and underscores, so the frequency is
      // cut to whole Hz: "sine_60Hz_44100". Two cases of the same kind and rate that differ only
      // by a fraction of a Hz would collide.
      return std::string(info.param.kind) + "_" + std::to_string(static_cast<int>(info.param.f0)) +
             "Hz_" + std::to_string(info.param.rate);
    });

TEST(Vibrato, FramesFollowTheMovingPitchWithoutOctaveErrors) {
  for (double f0 : {70.0, 300.0, 700.0}) {
    SCOPED_TRACE(f0);
    const auto pitch = vibrato(f0, 50.0, 5.5);
    const F0Result r = analyse(voice(44100, 44100, pitch), 44100, grid_at());
    double lowest = 1e9, highest = 0.0;
    for (size_t i = 8; i + 8 < r.freq.size(); ++i) {
      // The pitch is compared at the middle of the frame's 256-sample hop: frame 8 stands for
      // sample 2176, about 49 ms.
      const double expected = pitch((i * 256.0 + 128.0) / 44100.0);
      // The 2048-sample window spans a sixth of a vibrato cycle, which smears
      // the fastest movement by some cents; an octave would be 1200.
      EXPECT_NEAR(cents(r.freq[i], expected), 0.0, 25.0) << "frame " << i;
      lowest = std::min(lowest, cents(r.freq[i], f0));
      highest = std::max(highest, cents(r.freq[i], f0));
    }
    // The tracked pitch must really swing by more than 35 cents each way; a flattened track could
    // otherwise slip through on the 25 cents allowed per frame.
    EXPECT_LT(lowest, -35.0);
    EXPECT_GT(highest, 35.0);
    EXPECT_NEAR(cents(r.average, f0), 0.0, 10.0);
  }
}

TEST(LowVoices, RecordedStyleVoicesAreVoicedAndAveragedAtTheirMedianPitch) {
  // Voices whose period drifts by 3 %, jitters by 1 % and whose cycles vary
  // by 10 % in level, with breath. Below about 129 Hz the octave check needs
  // lags of more than half the frame; at 82 Hz no frame used to be voiced.
  struct Case {
    double f0;
    uint32_t seed;
  };
  const Case cases[] = {{70.0, 2024}, {82.0, 2024}, {82.0, 7}, {110.0, 2024}, {58.0, 99}};
  const PitchGrid grid = grid_at();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f0 << " Hz, seed " << c.seed);
    std::vector<double> starts;
    const auto samples = recorded_voice(44100, 66150, c.f0, 0.03, 0.01, 0.10, 12000.0, c.seed, &starts);
    std::vector<double> cycles;
    // The generator reports where each cycle starts, in samples, so the true pitch comes from the
    // signal itself and not from the nominal f0: starts 630 samples apart give 70 Hz. At least two
    // starts are needed, or there is no median to take.
    for (size_t k = 1; k < starts.size(); ++k) cycles.push_back(44100.0 / (starts[k] - starts[k - 1]));
    std::sort(cycles.begin(), cycles.end());
    const double median = cycles[cycles.size() / 2];
    const F0Result r = analyse(samples, 44100, grid);
    const size_t edge = 2048 / 256;
    size_t inner = 0, voiced = 0;
    for (size_t i = edge; i + edge < r.freq.size(); ++i) {
      ++inner;
      // On this grid an unvoiced frame holds 55 Hz at most, so anything above counts as voiced.
      // The lowest case, 58 Hz, lies some 92 cents over that limit.
      if (r.freq[i] > 55.0) {
        ++voiced;
        EXPECT_NEAR(cents(r.freq[i], median), 0.0, 100.0) << "frame " << i;
      }
    }
    // Nine tenths in whole numbers, without a division: of 243 inner frames at least 219 must be
    // voiced (2190 against 2187).
    EXPECT_GE(voiced * 10, inner * 9) << voiced << " of " << inner << " frames voiced";
    EXPECT_NEAR(cents(r.average, median), 0.0, 20.0) << "average " << r.average << ", median " << median;
  }
}

TEST(Repair, FramesAnOctaveAboveTheAverageArePulledBackIntoItsRange) {
  // Six frames at 400 Hz inside half a second at 200 Hz: pass 2 searches them
  // again within 50 grid steps of the average, so none stays an octave up.
  const double jump = 0.25, jump_end = 0.25 + 1536.0 / 44100;
  const auto pitch = [&](double t) { return t > jump && t < jump_end ? 400.0 : 200.0; };
  const F0Result r = analyse(voice(44100, 22050, pitch), 44100, grid_at());
  for (size_t i = 8; i + 8 < r.freq.size(); ++i) {
    // The limit is half an octave up, about 283 Hz, so a frame left at 400 Hz fails while the
    // repaired ones have room.
    EXPECT_LT(r.freq[i], 200.0 * std::pow(2.0, 6.0 / 12)) << "frame " << i;
    const double centre = (i * 256.0 + 128.0) / 44100;
    // The 30 ms margin is wider than half a 2048-sample window (23 ms). Frames nearer to the jump
    // may mix both pitches and are held only to the limit above.
    if (centre < jump - 0.03 || centre > jump_end + 0.03) {
      EXPECT_NEAR(cents(r.freq[i], 200.0), 0.0, 3.0) << "frame " << i;
    }
  }
}

TEST(Unvoiced, SilenceAndNoiseGiveOnlyUnvoicedFramesAndTheAverage55) {
  const PitchGrid grid = grid_at();
  const std::vector<std::vector<int16_t>> signals = {
      std::vector<int16_t>(44100, 0), noise(44100, 500, 1), noise(44100, 8000, 7),
      noise(44100, 30000, 12345)};
  for (size_t k = 0; k < signals.size(); ++k) {
    SCOPED_TRACE(k);
    const F0Result r = analyse(signals[k], 44100, grid);
    for (size_t i = 0; i < r.freq.size(); ++i)
      EXPECT_LE(r.freq[i], 55.0 + 1e-9) << "frame " << i;
    // Compared exactly: with no voiced frame to average, the result is the fixed value 55.
    EXPECT_EQ(r.average, 55.0);
  }
}

// A 430 Hz reference separates the two possible values: its lowest step is 430 / 8 = 53.75,
// whereas at 440 Hz both would be 55.
TEST(Unvoiced, UnvoicedFramesHoldTheLowestGridStepOrFiftyFive) {
  // Pass 2 writes 55.0 itself for a frame without voiced neighbours.
  const PitchGrid grid = grid_at(430.0);
  auto samples = voice(44100, 8000, constant(200.0));
  samples.resize(30000, 0);
  const F0Result r = analyse(samples, 44100, grid);
  // Frame 40 begins at sample 10240, 2240 past the end of the voice, which is more than the
  // 2071-sample frame of this reference.
  for (size_t i = 40; i < r.freq.size(); ++i)
    EXPECT_TRUE(r.freq[i] == 430.0 / 8 || r.freq[i] == 55.0) << i << ": " << r.freq[i];
}

TEST(FftRoute, FindsSteadyPitches) {
  for (double f0 : {110.0, 220.0, 440.0}) {
    SCOPED_TRACE(f0);
    const F0Result r = analyse(voice(44100, 22050, constant(f0)), 44100, grid_at(), true);
    for (size_t i = 8; i + 8 < r.freq.size(); ++i)
      EXPECT_NEAR(cents(r.freq[i], f0), 0.0, 3.0) << "frame " << i;
  }
}

TEST(OtherReferences, AnalysisWindowsFollowTheGridBothRoutesStillFindThePitch) {
  // A reference other than 440 Hz changes the frame length (2896, 2071 and
  // 2043 samples here), which is no power of two.
  for (double base : {220.0, 430.0, 442.0}) {
    const PitchGrid grid = grid_at(base);
    for (bool fft_route : {false, true}) {
      for (double f0 : {110.0, 220.0, 500.0}) {
        SCOPED_TRACE(testing::Message() << base << " Hz reference, " << f0 << " Hz, route " << fft_route);
        const F0Result r = analyse(voice(44100, 22050, constant(f0)), 44100, grid, fft_route);
        // Twelve frames are 3072 samples, enough for the longest window here (2896); the 8 frames
        // used elsewhere cover only 2048.
        for (size_t i = 12; i + 12 < r.freq.size(); ++i)
          EXPECT_NEAR(cents(r.freq[i], f0), 0.0, 3.0) << "frame " << i;
      }
    }
  }
}

TEST(Autocorrelation, TransformRouteEqualsTheDirectSumWithTheLagTaper) {
  const int32_t n = 1024;
  auto samples = voice(44100, 2 * n, constant(173.0));
  std::vector<double> x(samples.begin(), samples.end());
  std::vector<double> window(n), direct(n);
  // The window has its top at index 0, falls to 0 at k = 512 and climbs back towards 1 at k =
  // 1023.
  for (int32_t k = 0; k < n; ++k) window[k] = (1.0 + std::cos(2 * std::numbers::pi * k / n)) / 2.0;
  hann_autocorr(direct.data(), x.data(), n, n, window.data());
  AutocorrWorkspace ws;
  double amplitude = 0.0;
  // Called for its side results: the amplitude, which is the value at lag 0 where the taper is 1,
  // and the autocorrelation left in ws, read below.
  estimate_f0_autocorr(x.data(), n, n, 44100, &amplitude, ws);
  EXPECT_NEAR(amplitude, direct[0], 1e-9 * direct[0]);
  // The taper lowers long lags slightly: the factor is 0.975 at lag 512. The tolerance is scaled
  // by lag 0 because values at other lags can lie near zero.
  for (int32_t tau = 0; tau < n; ++tau)
    ASSERT_NEAR(ws.near.r[tau], direct[tau] * (1.0 - 0.1 * tau / (2.0 * n)), 1e-9 * direct[0]) << tau;
}

TEST(Autocorrelation, CandidatesAreRunsAboveAFifthOrderedByHeight) {
  // rate 11020: minimum lag 10. Runs: 12-13 (top 0.5 at 12), 20-22 (top 0.9
  // at 21, first lag reaching it), 30 (0.5), and one still open at the end.
  std::vector<double> r(40, 0.0);
  r[0] = 1.0;
  for (int k = 1; k < 10; ++k) r[k] = 0.9;  // below the minimum lag: ignored
  r[12] = 0.5, r[13] = 0.3;
  r[20] = 0.4, r[21] = 0.9, r[22] = 0.9;
  r[30] = 0.5;
  r[38] = r[39] = 0.8;
  int32_t freqs[32];
  double heights[32];
  const int32_t length = find_autocorr_peaks(freqs, heights, 32, r.data(), 40, 11020);
  // Slot 0 holds the rate itself and is no candidate, so 4 means three runs. The run at 38-39
  // never falls again before the data ends and is dropped, though its 0.8 would have ranked
  // second.
  ASSERT_EQ(length, 4);
  EXPECT_EQ(freqs[0], 11020);
  // Frequencies are whole numbers, rate over lag rounded down: 11020 / 21 gives 524.
  EXPECT_EQ(freqs[1], 11020 / 21);
  EXPECT_EQ(freqs[2], 11020 / 12);  // equal heights keep the order of lag
  EXPECT_EQ(freqs[3], 11020 / 30);
  EXPECT_DOUBLE_EQ(heights[1], 0.9);
}

TEST(Autocorrelation, ChoiceAmongCandidates) {
  struct Case {
    std::vector<int32_t> f;
    std::vector<double> v;
    // An index into f; 0, the slot that holds the rate, means that no pitch was accepted.
    int32_t chosen;
  };
  const Case cases[] = {
      {{44100}, {1.0}, 0},                                     // no candidate
      {{44100, 300}, {1.0, 0.1}, 1},                           // one: taken
      {{44100, 200, 400}, {1.0, 0.5, 0.4}, 2},                 // an octave apart: the higher
      {{44100, 200, 330}, {1.0, 0.5, 0.6}, 2},                 // unrelated: the taller
      {{44100, 220, 110, 73, 55}, {1e4, 9e3, 8e3, 7e3, 6e3}, 1},  // octave, strong: taken
      {{44100, 220, 110, 73, 55}, {1e4, 0.4, 0.3, 0.2, 0.1}, 0},  // octave, score 50 not passed
      {{44100, 146, 330, 73, 49}, {1e4, 9e3, 8e3, 7e3, 6e3}, 1},  // its half and third present
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_f0_peak(c.f.data(), c.v.data(), static_cast<int32_t>(c.f.size())), c.chosen)
        << c.f.size() << " candidates, first " << c.f[std::min<size_t>(1, c.f.size() - 1)];
}

TEST(BandDft, MagnitudePeaksAtTheSinesGridStep) {
  const PitchGrid grid = grid_at();
  auto samples = sine(44100, 2048, constant(grid.freq[300]));
  std::vector<double> frame(samples.begin(), samples.end());
  // A magnitude cannot be negative, so an entry still at -1 was not written.
  std::vector<double> out(kGridSteps, -1.0);
  // The range is half open: steps 290 to 310 are computed, and the largest magnitude is returned.
  const double top = band_dft(out.data(), frame.data(), 2048, grid, 290, 311, 44100);
  EXPECT_EQ(out[289], -1.0);  // outside the range: untouched
  EXPECT_EQ(out[311], -1.0);
  EXPECT_DOUBLE_EQ(top, out[300]);
  for (int s = 290; s < 311; ++s) {
    if (s != 300) {
      EXPECT_LT(out[s], out[300]);
    }
  }
}

TEST(BandDft, KernelsAreSharedByStepAndStayValidWhileHeld) {
  // The same step gives the same kernel; a kernel held across many other
  // requests (past the store's bound) keeps its values.
  const auto held = shared_band_kernel(150.0, 64, 44100);
  // Equality of the handles tests for the same kernel object, not merely for equal values.
  EXPECT_EQ(shared_band_kernel(150.0, 64, 44100), held);
  EXPECT_NE(shared_band_kernel(150.0, 64, 48000), held);
  const std::vector<double> re = held->re;
  for (int k = 0; k < 5 * kGridSteps; ++k) shared_band_kernel(200.0 + k, 8, 44100);
  EXPECT_EQ(held->re, re);
  // The store may have dropped and rebuilt this kernel by now, so its values are compared and not
  // its identity.
  const auto again = shared_band_kernel(150.0, 64, 44100);
  EXPECT_EQ(again->re, held->re);
  EXPECT_EQ(again->im, held->im);
  // j = 0 holds the window's top and the cosine 1.
  EXPECT_DOUBLE_EQ(held->re[64], 1.0);
  EXPECT_DOUBLE_EQ(held->im[64], 0.0);
}

TEST(SharedKernels, AnalysesOnSeveralThreadsGiveTheTablesOfOneAtATime) {
  const PitchGrid grid = grid_at();
  const double pitches[] = {82.0, 147.0, 262.0, 440.0};
  std::vector<std::vector<int16_t>> samples;
  std::vector<F0Result> alone;
  for (double f0 : pitches) {
    samples.push_back(recorded_voice(44100, 22050, f0, 0.03, 0.01, 0.10));
    alone.push_back(analyse(samples.back(), 44100, grid));
  }
  // Sized before the threads start: each writes only its own element, and the vector must not
  // reallocate under them.
  std::vector<F0Result> together(samples.size());
  std::vector<std::thread> threads;
  for (size_t k = 0; k < samples.size(); ++k)
    threads.emplace_back([&, k] { together[k] = analyse(samples[k], 44100, grid); });
  // The threads hold references to samples, grid and together, so all must be joined before the
  // results are read or those locals go away.
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < samples.size(); ++k) {
    // No tolerance: the same arithmetic on the same kernels must give identical numbers, whichever
    // thread ran it.
    EXPECT_EQ(together[k].freq, alone[k].freq) << pitches[k];
    EXPECT_EQ(together[k].amp, alone[k].amp) << pitches[k];
    EXPECT_EQ(together[k].average, alone[k].average) << pitches[k];
  }
}

TEST(FftRadix2, MatchesTheDirectTransformWithPositiveExponent) {
  const int32_t w = 64;
  std::vector<double> re(w), im(w, 0.0), cs(w), sn(w);
  for (int32_t k = 0; k < w; ++k) {
    re[k] = std::sin(0.3 * k) + 0.5 * std::cos(1.7 * k) + (k % 5);
    cs[k] = std::cos(2 * std::numbers::pi * k / w);
    sn[k] = std::sin(2 * std::numbers::pi * k / w);
  }
  // The transform works in place, so the direct sum needs its own copy of the input.
  const std::vector<double> x = re;
  fft_radix2(re.data(), im.data(), w, cs.data(), sn.data());
  for (int32_t k = 0; k < w; ++k) {
    std::complex<double> sum = 0.0;
    for (int32_t t = 0; t < w; ++t) sum += x[t] * std::polar(1.0, 2 * std::numbers::pi * k * t / w);
    EXPECT_NEAR(re[k], sum.real(), 1e-9);
    // For a real input the opposite exponent sign changes only the imaginary part's sign, so this
    // check is the one that fixes the direction.
    EXPECT_NEAR(im[k], sum.imag(), 1e-9);
  }
}

}  // namespace
