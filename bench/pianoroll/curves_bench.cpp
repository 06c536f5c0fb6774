// Mode2 on a 1,000-note song with a portamento and a vibrato on every note:
// the computed pitch curve of every note, and one redraw of the curve view
// with the whole song in view.
#include <benchmark/benchmark.h>

#include "canvas/TextMeasure.h"
#include "pianoroll/PianoRoll.h"
#include "render/NoteRender.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"

namespace {

using namespace nesk;

constexpr int kNotes = 1000;

NoteSequence Mode2Song() {
  NoteSequence song;
  for (int i = 0; i < kNotes; ++i) {
    song.Notes.push_back(30 + (i * 7) % 19);
    song.Lengs.push_back(480 * (1 + i % 4));
    song.Words.push_back(i % 10 == 9 ? "R" : "a");
    std::string data = "20:10\t100\t0\t\t\t";
    SetNoteOption(data, "PBS", "-60;5");
    SetNoteOption(data, "PBW", "40 40 40 40");
    SetNoteOption(data, "PBY", "5 -5 5");
    SetNoteOption(data, "PBM", " s r j");
    SetNoteOption(data, "VBR", "65 180 35 20 20 0 0 100");
    SetNoteOption(data, "env", "0 5 35 0 100 100 0");
    song.Datas.push_back(data);
  }
  return song;
}

// Every note in turn with the tempos carried along, as the render button
// walks its range.
void BM_CalcMode2PitchOfEveryNote(benchmark::State& state) {
  const NoteSequence start = Mode2Song();
  NoteSequence song = start;
  for (auto _ : state) {
    float t0 = 120, t1 = 120, t2 = 120, stp = 0;
    std::string env;
    for (int32_t i = 0; i < kNotes; ++i) {
      t2 = t1;
      t1 = t0;
      GetOptions(song.Datas[static_cast<size_t>(i)], t0, stp, env);
      const float prev = i > 0 ? t1 : t0;
      CalcMode2Pitch(i, song, t0, prev, i > 1 ? t2 : prev);
    }
    benchmark::DoNotOptimize(song.Datas.data());
    state.PauseTiming();
    song = start;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CalcMode2PitchOfEveryNote)->Unit(benchmark::kMillisecond);

// Every note on its own, as the direct render route calls it note by note,
// the tempos in force carried from one call to the next.
void BM_CalcMode2PitchNoteByNote(benchmark::State& state) {
  const NoteSequence start = Mode2Song();
  NoteSequence song = start;
  for (auto _ : state) {
    Mode2Walk walk(120);
    for (int32_t i = 0; i < kNotes; ++i) walk.Calc(i, song);
    benchmark::DoNotOptimize(song.Datas.data());
    state.PauseTiming();
    song = start;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CalcMode2PitchNoteByNote)->Unit(benchmark::kMillisecond);

void BM_CurveViewRedrawOfTheWholeSong(benchmark::State& state) {
  const NoteSequence song = Mode2Song();
  PianoRoll roll;
  EditorSettingsData colours;
  canvas::FixedTextMeasure measure;
  roll.ApplyWindowLayout(ResizeRollWindow(InitialRollWindowLayout(), 19200, 12000, 375));
  roll.View.VScroll1 = {28, 1, 60};
  roll.View.ShowCurve = true;
  int64_t ticks = 0;
  for (int32_t l : song.Lengs) ticks += l;
  roll.View.Zoom = static_cast<float>(ticks) / 18000.0f;  // every note in view
  const RollSong in{song, 120, 0, 0, true, true};
  size_t commands = 0;
  for (auto _ : state) {
    NotesFrame n = roll.RedrawNotes(in, colours, measure);
    commands = n.roll.size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_CurveViewRedrawOfTheWholeSong)->Unit(benchmark::kMillisecond);

}  // namespace
