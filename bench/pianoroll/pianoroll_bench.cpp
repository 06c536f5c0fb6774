// The roll's drawing passes on a long song: a full redraw (grid, then notes
// with the layout) with the view in the middle of a 10,000-note song, and the
// work of one play-position tick (the note pass alone) during an audition.
#include <benchmark/benchmark.h>

#include "canvas/TextMeasure.h"
#include "pianoroll/PianoRoll.h"
#include "services/EditorSettings.h"

namespace {

using namespace nesk;

struct LongSong {
  NoteSequence song;
  PianoRoll roll;
  EditorSettingsData colours;
  canvas::FixedTextMeasure measure;
  int64_t middleTicks = 0;

  LongSong() {
    const char* lyrics[] = {"さ", "く", "ら", "R", "は", "な"};
    for (int i = 0; i < 10000; ++i) {
      song.Notes.push_back(30 + (i * 7) % 19);
      song.Lengs.push_back(480 * (1 + i % 4));
      song.Words.push_back(lyrics[i % 6]);
      std::string data = "\t100\t0\t\t\t";
      if (i % 500 == 0) data += "tempo=" + std::to_string(100 + i % 40);
      if (i % 97 == 0) data += (i % 500 == 0 ? "\\n" : "") + std::string("label=A") + std::to_string(i);
      song.Datas.push_back(data);
    }
    song.SelStart = 5000;
    song.SelEnd = 5010;
    for (int i = 0; i < 5000; ++i) middleTicks += song.Lengs[i];
    roll.ApplyWindowLayout(ResizeRollWindow(InitialRollWindowLayout(), 19200, 12000, 375));
    roll.View.VScroll1 = {28, 1, 60};
    roll.View.HScroll1.Max = 100000;
    roll.View.HScroll1.Value = static_cast<int32_t>(middleTicks / kQuarterNote);
    roll.RedrawNotes(RollSong{song, 120, 0, 0}, colours, measure);  // sets TotalTicks
  }
};

void BM_FullRedrawAtTheMiddle(benchmark::State& state) {
  LongSong s;
  size_t commands = 0;
  for (auto _ : state) {
    GridFrame g = s.roll.DrawRollGrid(s.colours);
    NotesFrame n = s.roll.RedrawNotes(RollSong{s.song, 120, 0, 0}, s.colours, s.measure);
    commands = g.roll.size() + g.keyboard.size() + g.ruler.size() + n.roll.size() + n.ruler.size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_FullRedrawAtTheMiddle)->Unit(benchmark::kMillisecond);

// One tick of the play timer: the note pass with the play position inside
// the view, the playing note filled and the play line placed.
void BM_PlayTick(benchmark::State& state) {
  LongSong s;
  int32_t pos = 1000;
  for (auto _ : state) {
    NotesFrame n = s.roll.RedrawNotes(RollSong{s.song, 120, pos, 5000}, s.colours, s.measure);
    pos = pos % 4000 + 32;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlayTick)->Unit(benchmark::kMillisecond);

}  // namespace
