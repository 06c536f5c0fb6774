// Rendering a 100-note song (quarter notes at 120, with rests) through the
// library route, the program route and the batch route (the render batch run
// by the command interpreter), cold and again from the render cache. For the
// library and program routes the argument is the number of notes resampled
// at the same time (0: one per core the process may use). x_real_time is
// seconds of song per second; cpu_s is the CPU time one render takes in all
// threads and child processes, which on a loaded machine tells what the
// cores could do better than the clock does.
//
// BM_RenderPeakMemory renders songs of 100, 1,000 and 5,000 notes once each
// through every route, in a process of its own (this program started
// afresh), with the render cache on (and empty at the start), and reports the peak resident memory of that
// process (peak_MB; the library and program routes render in it, the batch
// route writes and waits for the batch in it) and of the largest program it
// started (child_peak_MB), with the CPU time (cpu_ms_per_note) and the page
// faults (faults_per_note) per note of the process and every program it
// started, after a five-note render that builds the frequency tables. Each is rendered with the resampler stand-in, whose own cost does
// not depend on the song, so that the figures show what the song's length
// does to the render itself, and with the resampler when the build has it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "quiet_batch_host.h"
#include "render/BatchFile.h"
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

// Page faults of this process and of the programs it waited for.
long Faults() {
  long total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage use{};
    getrusage(who, &use);
    total += use.ru_minflt + use.ru_majflt;
  }
  return total;
}

NoteSequence SongOf(int notes) {
  std::vector<std::tuple<std::string, int32_t, std::string>> song;
  const char* lyrics[] = {"a", "ka", "sa", "a", "R"};
  for (int i = 0; i < notes; ++i) song.emplace_back(lyrics[i % 5], 1920, "");
  return test::MakeSong(song);
}

NoteSequence HundredNotes() { return SongOf(100); }

double SongSeconds(const std::string& output) {
  return static_cast<double>(std::filesystem::file_size(output) - 44) / (2 * 44100.0);
}

enum class Route { Library, Program, Batch };

// Renders the song through a route into output; true when the output exists.
// The batch is written beside the output and run by the interpreter from the
// program folder, as the generate command does.
// What the programs of a render print (the interpreter echoes its batch
// lines) goes to the null device, not among the figures.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int fd : {1, 2}) {
      saved_[fd - 1] = dup(fd);
      if (null >= 0) dup2(null, fd);
    }
    if (null >= 0) close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      if (saved_[fd - 1] < 0) continue;
      dup2(saved_[fd - 1], fd);
      close(saved_[fd - 1]);
    }
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int saved_[2] = {-1, -1};
};

bool Render(Route route, test::RenderWorld& world, const ProjectState& project, const NoteSequence& song,
            const std::string& output) {
  QuietOutput quiet;
  NoteSequence copy = song;
  std::string out = output;
  if (route == Route::Batch) {
    test::QuietBatchHost host;
    const std::string batch = (world.work / "bench.bat").string();
    WriteBatchFile(host, copy, project, "bench", batch, 0, copy.NoteCount() - 1, out);
    return RunBatch(host, batch, out);
  }
  EditorSettings().UseDLL = route == Route::Library;
  NullRenderHost host;
  return RenderDirect(host, copy, project, project.ProjectPath, 0, copy.NoteCount() - 1, out).OutputExists;
}

// The interpreter beside the other programs, where the editor looks for it.
void AddInterpreter(const test::RenderWorld& world) {
  std::filesystem::copy_file(std::filesystem::path(NESK_BIN_DIR) / "nesk-cmd", world.program / "nesk-cmd",
                             std::filesystem::copy_options::overwrite_existing);
}

void SetCounters(benchmark::State& state, double song_seconds, double cpu, int notes) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["notes/s"] = benchmark::Counter(notes * iterations, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] = benchmark::Counter(song_seconds * iterations, benchmark::Counter::kIsRate);
  state.counters["cpu_s"] = iterations > 0 ? cpu / iterations : 0.0;
}

void RenderSong(benchmark::State& state, bool library, bool cached) {
  test::RenderWorld world;
  world.MakeDefaultVoiceBank();
  const bool real = world.UseBuiltResampler();
  EditorSettings().CacheEnable = cached;
  SetRenderWorkers(static_cast<int32_t>(state.range(0)));
  const ProjectState project = world.Project();
  const NoteSequence song = HundredNotes();
  const std::string output = (world.work / "out.wav").string();
  const Route route = library ? Route::Library : Route::Program;
  Render(route, world, project, song, output);  // builds the samples' frequency tables (and fills the cache)
  const double song_seconds = SongSeconds(output);
  const double cpu_before = CpuSeconds();
  for (auto _ : state) {
    if (!Render(route, world, project, song, output)) state.SkipWithError("no output");
  }
  const double cpu = CpuSeconds() - cpu_before;
  SetRenderWorkers(0);
  state.SetLabel(std::string(real ? "resampler" : "stand-in resampler") + ", " +
                 std::to_string(RenderWorkers()) + " cores");
  SetCounters(state, song_seconds, cpu, 100);
}

// The batch route: cold (cache on, emptied before every render), without the
// cache, and from the cache.
enum class BatchCache { Cold, Off, Full };

void RenderSongByBatch(benchmark::State& state, BatchCache cache) {
  test::RenderWorld world;
  world.MakeDefaultVoiceBank();
  const bool real = world.UseBuiltResampler();
  AddInterpreter(world);
  EditorSettings().CacheEnable = cache != BatchCache::Off;
  ProjectState project = world.Project();
  project.CacheDir = (world.work / "bench.cache").string();
  const NoteSequence song = HundredNotes();
  const std::string output = (world.work / "out.wav").string();
  Render(Route::Batch, world, project, song, output);  // builds the frequency tables (and fills the cache)
  const double song_seconds = SongSeconds(output);
  const double cpu_before = CpuSeconds();
  for (auto _ : state) {
    if (cache == BatchCache::Cold) {
      state.PauseTiming();
      std::filesystem::remove_all(project.CacheDir);
      state.ResumeTiming();
    }
    if (!Render(Route::Batch, world, project, song, output)) state.SkipWithError("no output");
  }
  const double cpu = CpuSeconds() - cpu_before;
  state.SetLabel(std::string(real ? "resampler" : "stand-in resampler"));
  SetCounters(state, song_seconds, cpu, 100);
}

void BM_RenderLibraryRoute(benchmark::State& state) { RenderSong(state, true, false); }
void BM_RenderProgramRoute(benchmark::State& state) { RenderSong(state, false, false); }
void BM_RenderLibraryRouteFromCache(benchmark::State& state) { RenderSong(state, true, true); }
void BM_RenderProgramRouteFromCache(benchmark::State& state) { RenderSong(state, false, true); }
void BM_RenderBatchRoute(benchmark::State& state) { RenderSongByBatch(state, BatchCache::Cold); }
void BM_RenderBatchRouteNoCache(benchmark::State& state) { RenderSongByBatch(state, BatchCache::Off); }
void BM_RenderBatchRouteFromCache(benchmark::State& state) { RenderSongByBatch(state, BatchCache::Full); }

BENCHMARK(BM_RenderLibraryRoute)->ArgName("workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProgramRoute)->ArgName("workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLibraryRouteFromCache)->ArgName("workers")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderProgramRouteFromCache)->ArgName("workers")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderBatchRoute)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderBatchRouteNoCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderBatchRouteFromCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory: one render in a process of its own, this program started
// afresh to run that one benchmark, which sends back its own peak and its
// children's. A process only forked from this one would start with all this
// one holds resident (what the benchmarks before it left in the allocator's
// arenas) and count it in its peak.
struct Peaks {
  long self_kb = 0, children_kb = 0;
  double cpu_s = 0;
  long faults = 0;
  bool rendered = false;
};

// In the process started for one render: the pipe it reports on.
constexpr const char* kReportPipeVariable = "NESK_RENDER_BENCH_REPORT_FD";

Peaks RenderAndMeasure(Route route, int notes, bool real) {
  Peaks peaks;
  {
    test::RenderWorld world;
    world.MakeDefaultVoiceBank();
    if (real && !world.UseBuiltResampler()) return peaks;
    AddInterpreter(world);
    EditorSettings().CacheEnable = true;
    ProjectState project = world.Project();
    project.CacheDir = (world.work / "bench.cache").string();
    // A short song first builds the samples' frequency tables, which the
    // figures per note leave out.
    Render(route, world, project, SongOf(5), (world.work / "first.wav").string());
    std::filesystem::remove_all(project.CacheDir);
    const double cpu_before = CpuSeconds();
    const long faults_before = Faults();
    peaks.rendered = Render(route, world, project, SongOf(notes), (world.work / "out.wav").string());
    peaks.cpu_s = CpuSeconds() - cpu_before;
    peaks.faults = Faults() - faults_before;
  }
  // The process's own high-water mark (its address space's, not counting
  // what the programs it started used before they replaced their image).
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) peaks.self_kb = std::strtol(line.c_str() + 6, nullptr, 10);
  rusage use{};
  getrusage(RUSAGE_CHILDREN, &use);
  peaks.children_kb = use.ru_maxrss;
  return peaks;
}

// This program again, quiet, running only the peak benchmark of these
// arguments, which reports on the pipe's write end.
[[noreturn]] void StartRender(int report_fd, Route route, int notes, bool real) {
  const std::string filter = "--benchmark_filter=^BM_RenderPeakMemory/route:" +
                             std::to_string(static_cast<int>(route)) + "/notes:" + std::to_string(notes) +
                             "/resampler:" + std::to_string(real ? 1 : 0) + "/";
  setenv(kReportPipeVariable, std::to_string(report_fd).c_str(), 1);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    dup2(null, 2);
  }
  execl("/proc/self/exe", "render_bench", filter.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

Peaks RenderInOwnProcess(Route route, int notes, bool real) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    StartRender(pipe_fds[1], route, notes, real);
  }
  close(pipe_fds[1]);
  Peaks peaks;
  if (pid < 0 || read(pipe_fds[0], &peaks, sizeof peaks) != static_cast<ssize_t>(sizeof peaks)) peaks = {};
  close(pipe_fds[0]);
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return peaks;
}

void BM_RenderPeakMemory(benchmark::State& state) {
  const auto route = static_cast<Route>(state.range(0));
  const int notes = static_cast<int>(state.range(1));
  const bool real = state.range(2) != 0;
  if (const char* report = std::getenv(kReportPipeVariable)) {
    // The process started for this one render.
    const Peaks peaks = RenderAndMeasure(route, notes, real);
    const ssize_t written = write(std::atoi(report), &peaks, sizeof peaks);
    _exit(written == static_cast<ssize_t>(sizeof peaks) ? 0 : 1);
  }
  Peaks peaks;
  for (auto _ : state) {
    peaks = RenderInOwnProcess(route, notes, real);
    if (!peaks.rendered) state.SkipWithError("no output");
  }
  const char* names[] = {"library route", "program route", "batch route"};
  state.SetLabel(std::string(names[state.range(0)]) + (real ? ", resampler" : ", stand-in resampler"));
  state.counters["peak_MB"] = static_cast<double>(peaks.self_kb) / 1024.0;
  state.counters["child_peak_MB"] = static_cast<double>(peaks.children_kb) / 1024.0;
  state.counters["cpu_ms_per_note"] = peaks.cpu_s * 1000.0 / notes;
  state.counters["faults_per_note"] = static_cast<double>(peaks.faults) / notes;
}

BENCHMARK(BM_RenderPeakMemory)
    ->ArgNames({"route", "notes", "resampler"})
    ->ArgsProduct({{static_cast<int>(Route::Library), static_cast<int>(Route::Program), static_cast<int>(Route::Batch)},
                   {100, 1000, 5000},
                   {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace nesk
