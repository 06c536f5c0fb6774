// The automatic note tools as the main window opens them: each dialog on the
// selection, every note at its own tempo.
#include <random>

#include "mainwindow/QtUiPort.h"
#include "notetools/NoteToolDialogs.h"
#include "notetools/ToolCommon.h"

namespace nesk {

namespace {

// Works out the tempos afresh at each opening, from the song as it stands and the two tempos in
// args.
std::vector<float> TemposOf(const NoteSequence& song, const NoteToolArgs& args) {
  return ToolTempos(song, args.ProjectTempo, args.Tempo);
}

}  // namespace

bool QtUiPort::ShowAutoVibrato(NoteSequence& song, NoteToolArgs& args) {
  return ShowAutoVibratoDialog(owner_, song, args.St, args.En, TemposOf(song, args));
}

bool QtUiPort::ShowAutoCombine(NoteSequence& song, NoteToolArgs& args) {
  return ShowAutoCombineDialog(owner_, song, args.St, args.En, TemposOf(song, args));
}

bool QtUiPort::ShowAutoPitch(NoteSequence& song, NoteToolArgs& args) {
  return ShowAutoPitchDialog(owner_, song, args.St, args.En, TemposOf(song, args));
}

int32_t QtUiPort::ShowOmakase(NoteSequence& song, NoteToolArgs& args) {
  // Seeded once, on the first call, and then kept: later openings carry on the same random
  // sequence instead of starting it again.
  static std::mt19937_64 generator{std::random_device{}()};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Each draw is at least 0 and below 1. The lambda refers to the local unit, so it must not be
  // kept after the dialog returns.
  return ShowOmakaseDialog(owner_, song, args.St, args.En, TemposOf(song, args), [&] { return unit(generator); });
}

// Takes only the song's Words and the range; no tempos are worked out here.
bool QtUiPort::ShowSuffixBroker(NoteSequence& song, NoteToolArgs& args) {
  return ShowSuffixBrokerDialog(owner_, song.Words, args.St, args.En);
}

bool QtUiPort::ShowVolumeScaler(NoteSequence& song, NoteToolArgs& args) {
  return ShowVolumeScalerDialog(owner_, song, args.St, args.En);
}

}  // namespace nesk
