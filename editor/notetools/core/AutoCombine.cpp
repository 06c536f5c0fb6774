// Vowel joining: a target note overlaps the note before it, which fades out
// under it; notes of the second list and all other notes may get fixed
// envelope shapes instead.

#include "notetools/AutoCombine.h"

#include <algorithm>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {

namespace {

// Joins or reshapes notes by the mora of their lyric. ApplyAutoCombine sends a note down one of
// three paths: JoinTarget for the first list, ShapeSecondTarget for the second, ShapeOther for the
// rest. Each path loads the envelope items from the note's data, replaces some by index and writes
// them back through StoreEnvelope, so untouched items keep their values. JoinTarget also changes
// the note before, which is why RunAutoCombine works upwards.
void StoreEnvelope(std::string& data, const std::vector<std::string>& items) {
  SetNoteOption(data, "env", JoinEnvelope(items, true));
}

// The same width serves as the earlier note's fade-out, this note's overlap and its first envelope
// item, so that one note falls while the other rises.
void JoinTarget(NoteSequence& song, int32_t i, const CombineSettings& s) {
  if (!s.Enabled || i == 0) return;
  const int32_t j = i - 1;
  if (IsPlainRest(song.Words[j])) return;
  // The previous note fades out over the joining width.
  std::vector<std::string> prev = EnvelopeItems(song.Datas[j]);
  prev[2] = NumberText(s.Width);
  StoreEnvelope(song.Datas[j], prev);
  const std::string intensity = GetNoteDataField(song.Datas[j], kIntensity);
  // The earlier note may already have been scaled by its own join, so the change accumulates along
  // a run: at rate 0.9, 100 is followed by 90 and then 81.
  const int64_t prevVolume = intensity.empty() ? 100 : RoundHalfEven(Val(intensity));
  // This note starts at full level, overlapping the previous one.
  std::string& data = song.Datas[i];
  SetPreOverlap(data, static_cast<float>(-s.Start), static_cast<float>(s.Width));
  std::vector<std::string> env = EnvelopeItems(data);
  env[0] = NumberText(s.Width);
  env[3] = "100";
  StoreEnvelope(data, env);
  if (s.VolNext) {
    const float rate = std::clamp(static_cast<float>(s.Rate), 0.0f, 2.0f);
    const int64_t volume = std::clamp<int64_t>(Floor(static_cast<double>(rate) * prevVolume + 0.5), 0, 200);
    SetNoteDataField(data, kIntensity, std::to_string(volume));
  }
}

void ShapeSecondTarget(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                       const CombineSettings& s) {
  float nextPre = 0, nextOvl = 0;
  if (i + 1 < song.NoteCount()) {
    const auto timing = SplitNoteTiming(GetNoteDataField(song.Datas[i + 1], kNoteTiming));
    nextPre = static_cast<float>(Val(timing[0]));
    nextOvl = static_cast<float>(Val(timing[1]));
  }
  float pre = 0, ovl = 0;
  GetPreOverlap(song.Datas[i], song.Notes[i], song.Words[i], pre, ovl);
  const float length = static_cast<float>(LengthToMs(song.Lengs[i], tempos[i])) - nextPre + nextOvl;
  std::vector<std::string> env = EnvelopeItems(song.Datas[i]);
  env[0] = "5";
  // The first two items add up to the pre-utterance: 80 gives 5 and 75.
  env[1] = pre > 5 ? NumberText(pre - 5) : "0";
  // With less than 35 ms left after the pre-utterance, the fade-out takes half of what is left: 20
  // ms gives 10.
  env[2] = length - pre >= 35 ? "35" : std::to_string(RoundHalfEven(length - pre) / 2);
  env[3] = NumberText(s.E1Start);
  env[4] = NumberText(s.E1Top);
  env[5] = NumberText(s.E1Mid);
  StoreEnvelope(song.Datas[i], env);
}

void ShapeOther(NoteSequence& song, int32_t i, const std::vector<float>& tempos, const CombineSettings& s) {
  float pre = 0, ovl = 0;
  GetPreOverlap(song.Datas[i], song.Notes[i], song.Words[i], pre, ovl);
  const float length = static_cast<float>(LengthToMs(song.Lengs[i], tempos[i]));
  std::vector<std::string> env = EnvelopeItems(song.Datas[i]);
  env[0] = NumberText(pre);
  // A quarter of the length, capped at 70, which is the quarter of 280. Item 2 is not set, so a
  // fade-out already there stays.
  env[1] = length > 280 ? "70" : std::to_string(RoundHalfEven(length) / 4);
  env[3] = NumberText(s.EOTop);
  env[4] = NumberText(s.EOMid);
  env[5] = NumberText(s.EOBtm);
  StoreEnvelope(song.Datas[i], env);
}

}  // namespace

void ApplyAutoCombine(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                      const CombineSettings& settings) {
  if (i < 0 || i >= song.NoteCount()) return;
  const std::string mora = GetLyricMora(song.Words[i]);
  // The mora is searched for as a substring of the list text. A note in both lists counts as a
  // first-list target, and one whose list is switched off does not fall through to ShapeOther.
  if (!mora.empty() && settings.Targets.find(mora) != std::string::npos) {
    JoinTarget(song, i, settings);
  } else if (!mora.empty() && settings.Target2.find(mora) != std::string::npos) {
    if (settings.EnvType1) ShapeSecondTarget(song, i, tempos, settings);
  } else if (settings.EnvOther) {
    ShapeOther(song, i, tempos, settings);
  }
}

void RunAutoCombine(NoteSequence& song, int32_t st, int32_t en, const std::vector<float>& tempos,
                    const CombineSettings& settings) {
  en = std::min<int32_t>(en, static_cast<int32_t>(song.Lengs.size()) - 1);
  for (int32_t i = std::max<int32_t>(st, 0); i <= en; ++i) ApplyAutoCombine(song, i, tempos, settings);
}

}  // namespace nesk
