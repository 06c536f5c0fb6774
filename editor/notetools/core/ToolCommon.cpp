// What the automatic note tools share: the pitch-point step, each note's
// tempo, pitch lists and envelopes as item vectors, and the refusal of
// characters a stored setting cannot hold.

#include "notetools/ToolCommon.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/text_util.h"
#include "services/Messages.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {
constexpr const char* kDefaultEnvelope = "0 5 35 0 100 100 0";
constexpr size_t kEnvelopeItems = 11;
}  // namespace

double CapPoints(double points) {
  if (std::isnan(points)) return 0;
  return std::clamp(points, -1.0, kMaxToolPoints);
}

float PitchPointStep(float tempo) {
  // A tempo out of range would round the step to no samples at all.
  tempo = BoundTempo(tempo);
  const double samples = std::floor(60.0 / 96.0 / tempo * 44100.0 + 0.5);
  return static_cast<float>(samples / 44100.0 * 1000.0);
}

std::vector<float> NoteTempos(const NoteSequence& song, float projectTempo) {
  std::vector<float> tempos;
  tempos.reserve(song.Datas.size());
  float tempo = BoundTempo(projectTempo);
  for (const std::string& data : song.Datas) {
    // A tempo mark of 0 or less (or no number) would make every length
    // endless; the tempo before it stays in force. A mark beyond the range
    // counts as its edge.
    float marked = tempo;
    if (GetNoteTempo(data, marked) && std::isfinite(marked) && marked > 0) tempo = BoundTempo(marked);
    tempos.push_back(tempo);
  }
  return tempos;
}

std::vector<float> ToolTempos(const NoteSequence& song, float projectTempo, float tempoAtSt) {
  if (projectTempo > 0) return NoteTempos(song, projectTempo);
  // Without a tempo mark up to st the project's tempo is the tempo at st;
  // with one, it only matters for the notes before the first mark.
  return NoteTempos(song, tempoAtSt);
}

bool IsPlainRest(std::string_view lyric) {
  const std::string trimmed = TrimBlanks(lyric);
  return trimmed.empty() || trimmed == "R";
}

std::vector<std::string> SplitPoints(std::string_view pitchList) {
  if (pitchList.empty()) return {};
  return SplitText(pitchList, " ");
}

std::string JoinPointsWithTempo(std::vector<std::string> points, float tempo) {
  if (points.empty()) points.emplace_back();
  points[0] = NumberText(Val(points[0])) + "Q" + FloatText(tempo);
  return JoinText(points, " ");
}

std::vector<std::string> EnvelopeItems(std::string_view data) {
  std::string env = GetNoteOption(data, "env");
  if (env.empty()) env = kDefaultEnvelope;
  std::vector<std::string> items = SplitText(env, " ");
  items.resize(kEnvelopeItems);
  return items;
}

std::string JoinEnvelope(const std::vector<std::string>& items, bool trim) {
  const std::string text = JoinText(items, " ");
  return trim ? TrimBlanks(text) : text;
}

std::string NumberText(double value) { return DoubleText(value); }

double FieldNumber(std::string_view text) { return Val(text); }

std::string RefusedCharacterMessage(std::string_view text, std::string_view refused) {
  bool found = false;
  for (char c : refused) found = found || text.find(c) != std::string_view::npos;
  if (!found) return {};
  std::string list;
  for (char c : refused) {
    if (!list.empty()) list += " ";
    // The control characters are named, so the message shows on one line.
    list += c == '\t' ? std::string("TAB") : c == '\r' ? std::string("CR") : c == '\n' ? std::string("LF") : std::string(1, c);
  }
  return GetMessageText("名前や値に次の文字は使えません: {1}", list);
}

}  // namespace nesk
