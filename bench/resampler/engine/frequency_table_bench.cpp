// Frequency tables of a 1-second 44.1 kHz voiced sample: building one (the
// three analysis passes) and reading a stored one; the tables of every sample
// of the default voice bank.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "resampler/f0_analysis.h"
#include "resampler/frequency_table.h"
#include "resampler/wave_io.h"
#include "synth.h"

using namespace resampler;

namespace {

constexpr int32_t kRate = 44100;

// The zeros appended past the first kRate samples are padding: callers still give kRate as the
// frame count, so the extra frames are there to be read but are not counted as sound.
std::vector<int16_t> one_second(double f0) {
  auto samples = resampler_test::voice(kRate, kRate, resampler_test::vibrato(f0, 30.0, 5.5));
  samples.resize(kRate + kExtraFrames, 0);
  return samples;
}

// The result only refers to the samples and the grid, through a span and a pointer, so both must
// outlive every analysis that uses it.
F0Input analysis_input(std::span<const int16_t> samples, int32_t frames, int32_t rate,
                       int32_t channels, const PitchGrid& grid) {
  F0Input in;
  in.samples = samples;
  in.frame_count = frames;
  in.rate = rate;
  in.channels = channels;
  in.grid = &grid;
  in.log = nullptr;
  return in;
}

// The first argument is the pitch of the synthetic voice, the second picks the analysis route. The
// grid is built before the loop, so its cost is not in the figure. Inverting the iteration rate
// gives seconds per build: 20 builds in 1 s report 0.05, which is also the share because the
// sample lasts 1 s.
void BM_BuildTable(benchmark::State& state) {
  const auto samples = one_second(static_cast<double>(state.range(0)));
  PitchGrid grid;
  build_pitch_grid(grid, kDefaultScaleBase, kRate, kLargestWindow);
  F0Input in = analysis_input(samples, kRate, kRate, 1, grid);
  in.fft_route = state.range(1) != 0;
  for (auto _ : state) {
    auto result = analyse_f0(in, nullptr);
    benchmark::DoNotOptimize(result);
  }
  // Share of the sample's duration (1 s) spent per build.
  state.counters["share_of_duration"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildTable)
    ->ArgsProduct({{110, 220, 440}, {0, 1}})
    ->ArgNames({"f0", "fft_route"})
    ->Unit(benchmark::kMillisecond);

void BM_ReadStoredTable(benchmark::State& state) {
  const auto samples = one_second(220.0);
  PitchGrid grid;
  build_pitch_grid(grid, kDefaultScaleBase, kRate, kLargestWindow);
  // mkdtemp writes the folder's real name over the X's, so this must be a writable array; the
  // clean-up at the end relies on the changed name.
  char pattern[] = "/tmp/nesk_bench_XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string sample = std::string(pattern) + "/voice.wav";
  const SampleView view{samples, kRate, kRate, 1};
  // This untimed first call leaves the stored table that the timed calls read. No wave file is
  // written at the path; the samples come from the view.
  if (!load_freq_table(sample, "", view, grid, nullptr, nullptr)) {
    state.SkipWithError("no table");
    return;
  }
  for (auto _ : state) {
    auto table = load_freq_table(sample, "", view, grid, nullptr, nullptr);
    benchmark::DoNotOptimize(table);
  }
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ReadStoredTable)->Unit(benchmark::kMicrosecond);

// The tables of the default bank's samples, built one after another as a
// batch builds them (the first iteration also builds the shared band-DFT
// kernels). share_of_duration: build time over the samples' total duration.
void BM_DefaultBankTables(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
  struct Sample {
    SampleBuffer data;
    int32_t frames = 0, rate = 0, channels = 0;
  };
  std::vector<Sample> samples;
  std::vector<fs::path> paths;
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop instead of an exception, and the
  // benchmark ends in the skip below.
  for (const auto& entry : fs::directory_iterator(bank, ec))
    if (entry.path().extension() == ".wav") paths.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the build order the same from run to run.
  std::sort(paths.begin(), paths.end());
  double seconds = 0.0;
  for (const fs::path& path : paths) {
    WaveFormat format;
    int32_t bytes = 0;
    auto data = read_wav(path.string(), format, kExtraFrames, bytes);
    // A zero rate would be a division by zero in the duration sum below.
    if (!data || format.sample_rate == 0) continue;
    Sample s{std::move(*data), wave_frame_count(format, bytes), static_cast<int32_t>(format.sample_rate),
             format.channels};
    seconds += static_cast<double>(s.frames) / s.rate;
    samples.push_back(std::move(s));
  }
  if (samples.empty()) {
    state.SkipWithError("the voice bank is not built");
    return;
  }
  for (auto _ : state) {
    for (const Sample& s : samples) {
      PitchGrid grid;
      // The grid depends on the sample's rate, so it is rebuilt for each sample and, unlike in
      // BM_BuildTable, counts in the time.
      build_pitch_grid(grid, kDefaultScaleBase, s.rate, kLargestWindow);
      auto result = analyse_f0(analysis_input(s.data, s.frames, s.rate, s.channels, grid), nullptr);
      benchmark::DoNotOptimize(result);
    }
  }
  state.counters["audio_seconds"] = seconds;
  // Inverted, this is time over audio processed: 10 iterations over 60 s of samples taking 30 s
  // give 30 / 600 = 0.05.
  state.counters["share_of_duration"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * seconds,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DefaultBankTables)->Unit(benchmark::kMillisecond);

}  // namespace
