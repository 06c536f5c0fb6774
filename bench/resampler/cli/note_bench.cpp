// One 1-second note from a 1-second 44.1 kHz voiced sample whose frequency
// table is stored: the whole job through exec and through the program, with
// and without the formant filter, and the two stages that bound it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "note_util.h"
#include "resampler/fft.h"
#include "resampler/formant_filter.h"
#include "resampler/resample.h"
#include "synth.h"

using namespace note_test;
using namespace resampler;

namespace {

constexpr int32_t kRate = 44100;

// The sample and its stored table, made once.
struct World {
  TempDir dir;
  std::string input;
  World() {
    input = dir / "voice.wav";
    write_wav_file(input, resampler_test::voice(kRate, kRate, resampler_test::vibrato(220.0, 30.0, 5.5)), kRate);
    run_exec({input, "nul", "100", "100"});
  }
};

World& world() {
  static World w;
  return w;
}

// The job's console lines go nowhere while it is timed.
struct Quiet {
  int saved_out = dup(1), saved_err = dup(2);
  Quiet() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
  }
};

std::vector<std::string> note_args(bool filter) {
  World& w = world();
  // C4 for 1000 ms from offset 0, with a 60 ms fixed part and an encoded bend.
  return {w.input, w.dir / "note.wav", "C4", "100", filter ? "" : "N", "0", "1000", "60", "0",
          "100", "100", "!120", "AAAKAUAeAo#200#"};
}

void BM_ExecNote(benchmark::State& state) {
  const auto args = note_args(state.range(0) != 0);
  Quiet quiet;
  for (auto _ : state) benchmark::DoNotOptimize(run_exec(args));
}
BENCHMARK(BM_ExecNote)->ArgName("filter")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ProgramNote(benchmark::State& state) {
  const auto args = note_args(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(run_program(args, world().dir.path).status);
}
BENCHMARK(BM_ProgramNote)->ArgName("filter")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stages alone, on a note of the same shape.
struct Stages {
  std::vector<int16_t> samples = resampler_test::voice(kRate, kRate, resampler_test::vibrato(220.0, 30.0, 5.5));
  std::vector<double> source{samples.begin(), samples.end()};
  FreqTable table;
  NoteTiming timing;
  BendPlan plan;
  std::vector<double> bend;
  std::array<double, kEqGains> eq{};
  Stages() {
    table.freq.assign(kRate / 256 + 2, 220.0);
    table.amp.assign(kRate / 256 + 2, 1.0);
    table.average = 220.0;
    TimingInput in;
    in.sample_count = kRate;
    in.length_require = 1000;
    in.fixed_length = 60;
    timing = *compute_timing(in, 118.9);
    plan.mode = BendMode::encoded;
    plan.step = 230;
    plan.split = static_cast<int32_t>(timing.out_len / 230 + 1);
    bend.assign(plan.split + 1, 261.6);
    eq.fill(1.0);
  }
  void loop(std::vector<double>& voiced, std::vector<double>& noise) const {
    LoopInput in;
    in.timing = &timing;
    in.source = source;
    in.table = &table;
    in.plan = &plan;
    in.bend = &bend;
    resample_note(in, voiced, noise);
  }
};

void BM_ResamplingLoop(benchmark::State& state) {
  const Stages s;
  std::vector<double> voiced, noise;
  for (auto _ : state) {
    s.loop(voiced, noise);
    benchmark::DoNotOptimize(voiced.data());
  }
}
BENCHMARK(BM_ResamplingLoop)->Unit(benchmark::kMillisecond);

void BM_FormantFilter(benchmark::State& state) {
  const Stages s;
  std::vector<double> voiced, noise;
  s.loop(voiced, noise);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> v = voiced, b = noise;
    state.ResumeTiming();
    FormantFilterInput in;
    in.voiced = &v;
    in.noise = &b;
    in.samples = s.samples;
    in.source_rate = kRate;
    in.used = s.timing.used;
    in.offset = s.timing.offset;
    in.fixed = s.timing.fixed;
    in.consonant_out = s.timing.fixed_out / s.timing.consonant;
    in.consonant_step = s.timing.consonant;
    in.plan = &s.plan;
    in.bend = &s.bend;
    in.table = &s.table;
    in.eq_gains = &s.eq;
    formant_filter(in);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_FormantFilter)->Unit(benchmark::kMillisecond);

// One forward and one inverse 1024-point transform, as the filter runs them.
void BM_Fft1024(benchmark::State& state) {
  FftObject fft;
  fft_init(fft, kFilterSize);
  std::vector<double> re(kFilterSize), im(kFilterSize);
  for (int32_t k = 0; k < kFilterSize; ++k) {
    re[k] = std::sin(0.37 * k) * 100.0;
    im[k] = std::cos(1.3 * k) * 20.0;
  }
  for (auto _ : state) {
    fft_transform(fft, false, re.data(), im.data());
    fft_transform(fft, true, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_Fft1024)->Unit(benchmark::kMicrosecond);

}  // namespace
