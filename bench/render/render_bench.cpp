// Rendering a 100-note song (quarter notes at 120, with rests) through the
// library route, the program route, and again from the render cache. The
// argument is the number of notes resampled at the same time (0: one per
// core the process may use). x_real_time is seconds of song per second;
// cpu_s is the CPU time one render takes in all threads and child processes,
// which on a loaded machine tells what the cores could do better than the
// clock does.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "render/DirectRender.h"
#include "render/RenderHost.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"

namespace nesk {
namespace {

double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage use{};
    getrusage(who, &use);
    total += static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
             static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

NoteSequence HundredNotes() {
  std::vector<std::tuple<std::string, int32_t, std::string>> notes;
  const char* lyrics[] = {"a", "ka", "sa", "a", "R"};
  for (int i = 0; i < 100; ++i) notes.emplace_back(lyrics[i % 5], 1920, "");
  return test::MakeSong(notes);
}

void RenderSong(benchmark::State& state, bool library, bool cached) {
  test::RenderWorld world;
  world.MakeDefaultVoiceBank();
  const bool real = world.UseBuiltResampler();
  EditorSettings().CacheEnable = cached;
  SetRenderWorkers(static_cast<int32_t>(state.range(0)));
  const ProjectState project = world.Project();
  NullRenderHost host;
  const NoteSequence song = HundredNotes();
  const std::string output = (world.work / "out.wav").string();
  auto render = [&] {
    EditorSettings().UseDLL = library;
    NoteSequence copy = song;
    std::string out = output;
    return RenderDirect(host, copy, project, "bench", project.ProjectPath, 0, copy.NoteCount() - 1, out);
  };
  render();  // builds the samples' frequency tables (and fills the cache)
  const double song_seconds = static_cast<double>(std::filesystem::file_size(output) - 44) / (2 * 44100.0);
  const double cpu_before = CpuSeconds();
  for (auto _ : state) {
    DirectRenderResult r = render();
    if (!r.OutputExists) state.SkipWithError("no output");
  }
  const double cpu = CpuSeconds() - cpu_before;
  SetRenderWorkers(0);
  state.SetLabel(std::string(real ? "resampler" : "stand-in resampler") + ", " +
                 std::to_string(RenderWorkers()) + " cores");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["notes/s"] = benchmark::Counter(100.0 * iterations, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(song_seconds * iterations, benchmark::Counter::kIsRate);
  state.counters["cpu_s"] = iterations > 0 ? cpu / iterations : 0.0;
}

void BM_RenderLibraryRoute(benchmark::State& state) { RenderSong(state, true, false); }
void BM_RenderProgramRoute(benchmark::State& state) { RenderSong(state, false, false); }
void BM_RenderLibraryRouteFromCache(benchmark::State& state) { RenderSong(state, true, true); }
void BM_RenderProgramRouteFromCache(benchmark::State& state) { RenderSong(state, false, true); }

BENCHMARK(BM_RenderLibraryRoute)->ArgName("workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProgramRoute)->ArgName("workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLibraryRouteFromCache)->ArgName("workers")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProgramRouteFromCache)->ArgName("workers")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nesk
