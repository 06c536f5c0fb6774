// Rendering a 100-note song (quarter notes at 120, with rests) through the
// library route, the program route, and again from the render cache.
#include <benchmark/benchmark.h>

#include "render/DirectRender.h"
#include "render/RenderHost.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"

namespace nesk {
namespace {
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
  const ProjectState project = world.Project();
  NullRenderHost host;
  const NoteSequence song = HundredNotes();
  auto render = [&] {
    EditorSettings().UseDLL = library;
    NoteSequence copy = song;
    std::string output = (world.work / "out.wav").string();
    return RenderDirect(host, copy, project, "bench", project.ProjectPath, 0, copy.NoteCount() - 1, output);
  };
  if (cached) render();  // fills the cache
  for (auto _ : state) {
    DirectRenderResult r = render();
    if (!r.OutputExists) state.SkipWithError("no output");
  }
  state.SetLabel(real ? "resampler" : "stand-in resampler");
  state.counters["notes/s"] = benchmark::Counter(100.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_RenderLibraryRoute(benchmark::State& state) { RenderSong(state, true, false); }
void BM_RenderProgramRoute(benchmark::State& state) { RenderSong(state, false, false); }
void BM_RenderLibraryRouteFromCache(benchmark::State& state) { RenderSong(state, true, true); }
void BM_RenderProgramRouteFromCache(benchmark::State& state) { RenderSong(state, false, true); }

BENCHMARK(BM_RenderLibraryRoute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProgramRoute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLibraryRouteFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProgramRouteFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nesk
