#include "render/NoteRender.h"

#include <algorithm>
#include <cmath>

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "render/EnvelopeFit.h"
#include "services/CurveCode.h"
#include "services/EditorSettings.h"
#include "services/MainWindowServices.h"
#include "services/NoteNames.h"
#include "songdata/Mode2Pitch.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/VoiceBankLyrics.h"
#include "platform/text_util.h"

namespace nesk {
namespace {

constexpr const char* kDefaultEnvelope = "0 5 35 0 100 100 0";

// Blank-separated items; an empty text has none.
std::vector<std::string> Items(const std::string& s) {
  if (s.empty()) return {};
  return SplitText(s, " ");
}

std::string JoinTrimmed(const std::vector<std::string>& items) { return TrimBlanks(JoinText(items, " ")); }

// An envelope of seven items or more with each empty item before its last
// item made "0", the number every reader takes it for. Left empty, the batch's
// interpreter would drop it from its argument list and fitting would trim a
// leading one, so the later items would move up on one route and not on
// another. Empty items at the end are items the envelope lacks and stay so.
std::string EmptyEnvelopeItemsAsZero(const std::string& env) {
  std::vector<std::string> items = Items(env);
  if (items.size() < 7) return env;
  size_t last = items.size();
  while (last > 0 && items[last - 1].empty()) --last;
  for (size_t k = 0; k < last; ++k)
    if (items[k].empty()) items[k] = "0";
  return JoinText(items, " ");
}

// Scales a neighbour's pre-utterance and overlap so that they reach back at
// most half of the given length.
void LimitToHalf(float& pre, float& ovl, float ms) {
  const float half = ms / 2;
  const float diff = pre - ovl;
  if (diff > half) {
    const float k = half / diff;
    pre *= k;
    ovl *= k;
  }
}

// Whether the voice folder holds name + ext. A sample name that leaves the
// voice folder (a lyric naming a path) is never looked for: the note sounds
// as one whose sample is missing.
bool SampleFileExists(const std::string& voice_dir, const std::string& name, const char* ext) {
  return IsContainedRelativePath(name) && FileExists(voice_dir + "\\" + name + ext);
}

// The sample a note sings and its entry: the trimmed lyric without line
// breaks through the prefix map and the entry table. Unlike the timing
// lookups, which retry when no entry is found, the render retries with the
// lyric exactly as stored when no sample file of that name exists and
// CheckVoiceFile is on, since what matters here is a file to sing.
std::vector<std::string> FindSungSample(int32_t note_num, const std::string& trimmed_lyric,
                                        const std::string& stored_lyric, const std::string& voice_dir,
                                        std::string& name) {
  std::string clean = ReplaceAll(ReplaceAll(trimmed_lyric, "\r", ""), "\n", "");
  name = ApplyPrefixMap(note_num, clean);
  std::vector<std::string> entry = FindOtoEntry(name);
  if (EditorSettings().CheckVoiceFile && !SampleFileExists(voice_dir, name, ".wav") &&
      !SampleFileExists(voice_dir, name, ".aiff")) {
    name = stored_lyric;
    entry = FindOtoEntry(name);
  }
  entry.resize(8);
  return entry;
}

}  // namespace

RenderInputs RenderInputsOf(const ProjectState& project, std::string cache_folder, bool auto_pitch_mode2) {
  RenderInputs inputs;
  inputs.VoiceDir = project.VoiceDir;
  inputs.Flags = project.Flags;
  inputs.Tempo = project.Tempo;
  inputs.CacheFolder = std::move(cache_folder);
  inputs.AutoPitchMode2 = auto_pitch_mode2;
  return inputs;
}

float NoteMs(int32_t length, float tempo) {
  if (!(tempo > 0)) return 0;
  return static_cast<float>(std::floor(static_cast<double>(length) / tempo * 31250.0 + 0.5) * 0.001);
}

std::string MakeLengthSpec(int32_t length, float tempo, float adjust, bool old_time, float old_time_ms) {
  if (old_time) return FormatNumber(old_time_ms, "0.000###");
  return std::to_string(Floor(length / 4.0)) + "@" + FormatNumber(tempo, "0.00#") +
         FormatNumber(adjust, "+.0##;-.0##");
}

std::string NoteRenderParams::SamplePath(const std::string& voice_dir) const {
  return voice_dir + "\\" + Sample + Extension;
}

std::string NoteRenderParams::CacheWaveName(const std::string& cache_folder) const {
  return cache_folder + "\\" + std::to_string(Index) + "_" + CacheSampleName(Sample) + "_" + CacheNoteName + "_" +
         FloatText(Lenreq) + ".wav";
}

NoteRenderWalker::NoteRenderWalker(NoteSequence& song, RenderInputs inputs, int32_t first)
    : song_(song), in_(std::move(inputs)), tempo_(in_.Tempo), prev_ms_(0), mode2_(in_.Tempo) {
  song_.EqualizeArrays();
  const int32_t n = song_.NoteCount();
  float stp = 0;
  std::string env;
  for (int32_t j = 0; j <= first && j < n; ++j) GetOptions(song_.Datas[j], tempo_, stp, env);
  if (first > 0 && first <= n) prev_ms_ = NoteMs(song_.Lengs[first - 1], tempo_);
}

NoteRenderParams NoteRenderWalker::Next(int32_t i) {
  const EditorSettingsData& settings = EditorSettings();
  const int32_t n = song_.NoteCount();
  NoteRenderParams p;
  p.Index = i;

  // 1-2. Options and length.
  std::string env = kDefaultEnvelope;
  float stp = 0;
  GetOptions(song_.Datas[i], tempo_, stp, env);
  p.Tempo = tempo_;
  const float ms = NoteMs(song_.Lengs[i], tempo_);
  p.Ms = ms;

  // 3. The next note's reach into this one.
  float next_pre = 0, next_ovl = 0;
  if (i < n - 1) {
    GetPreOverlap(song_.Datas[i + 1], song_.Notes[i + 1], song_.Words[i + 1], next_pre, next_ovl);
    LimitToHalf(next_pre, next_ovl, ms);
    float ms2 = NoteMs(song_.Lengs[i + 1], tempo_);
    float pre2 = 0, ovl2 = 0;
    if (i < n - 2) {
      GetPreOverlap(song_.Datas[i + 2], song_.Notes[i + 2], song_.Words[i + 2], pre2, ovl2);
      LimitToHalf(pre2, ovl2, ms2);
    }
    if (ovl2 < pre2) {
      ms2 = ms2 - pre2 + ovl2;
      if (next_ovl - next_pre > ms2) next_ovl = ms2 + next_pre;
    }
  }
  p.NextPre = next_pre;
  p.NextOvl = next_ovl;

  // 4. A rest: only its length item.
  const std::string lyric = TrimBlanks(song_.Words[i]);
  if (IsRestLyric(lyric)) {
    p.IsRest = true;
    const float adjust = next_ovl - next_pre;
    p.LengthSpec = MakeLengthSpec(song_.Lengs[i], tempo_, adjust, settings.OldTime, ms - next_pre + next_ovl);
    prev_ms_ = ms;
    return p;
  }

  // 5. The sample.
  std::string name;
  std::vector<std::string> entry = FindSungSample(song_.Notes[i], lyric, song_.Words[i], in_.VoiceDir, name);
  const bool wav = SampleFileExists(in_.VoiceDir, name, ".wav");
  const bool aiff = !wav && SampleFileExists(in_.VoiceDir, name, ".aiff");
  p.Extension = aiff ? ".aiff" : ".wav";
  p.SampleFound = wav || aiff;
  p.Sample = name;
  p.SampleInsideVoiceFolder = IsContainedRelativePath(name);

  // 6. Entry values, in whole milliseconds on every route (the libraries
  // take them as whole numbers), so that a bank with fractions sings alike.
  p.Offset = static_cast<double>(RoundHalfEven(Val(entry[2])));
  p.Consonant = static_cast<double>(RoundHalfEven(Val(entry[3])));
  p.Blank = static_cast<double>(RoundHalfEven(Val(entry[4])));

  // 7-8. Own timing with the velocity factor.
  const auto timing = SplitNoteTiming(GetNoteDataField(song_.Datas[i], kNoteTiming));
  float vel = timing[2].empty() ? 100.0f : static_cast<float>(Val(timing[2]));
  float pre = static_cast<float>(Val(timing[0].empty() ? entry[5] : timing[0]));
  float ovl = static_cast<float>(Val(timing[1].empty() ? entry[6] : timing[1]));
  stp = static_cast<float>(Val(GetNoteOption(song_.Datas[i], "stp")));
  const float f = static_cast<float>(std::pow(2.0, 1.0 - vel * 0.01));
  pre *= f;
  ovl *= f;
  stp *= f;

  // 9. Fit against the previous note.
  if (prev_ms_ > 0 && pre - ovl > prev_ms_ / 2) {
    const float k = (prev_ms_ / 2) / (pre - ovl);
    stp = pre * (1 - k) + stp;
    pre *= k;
    ovl *= k;
  }
  // 10. Fit against the note's own length.
  const float own = next_ovl - next_pre >= 0 ? ms : ms - next_pre + next_ovl;
  if (ovl - pre > own) ovl = own + pre;
  prev_ms_ = ms;
  p.Vel = vel;
  p.Pre = pre;
  p.Ovl = ovl;
  p.Stp = stp;

  // 11. Texts and lengths.
  const NoteDataFields fields = SplitNoteData(song_.Datas[i]);
  p.Volume = fields[kIntensity].empty() ? "100" : fields[kIntensity];
  p.Modulation = fields[kModulation].empty() ? "100" : fields[kModulation];
  p.Lenreq = static_cast<float>(std::floor((pre + ms + stp - next_pre + next_ovl) / 50.0 + 1.5) * 50.0);
  const float sounding = pre + ms - next_pre + next_ovl;
  p.SoundingLength = static_cast<int32_t>(RoundHalfEven(sounding));
  env = EmptyEnvelopeItemsAsZero(env);
  FitEnvelope(env, p.SoundingLength);
  std::string pitch_list = fields[kPitchList];
  SetPitchTempo(pitch_list, tempo_);
  if (in_.AutoPitchMode2) mode2_.Calc(i, song_);

  // 12. Option curves.
  const std::string expression = GetNoteOption(song_.Datas[i], "expression");
  if (!expression.empty()) {
    p.ExpressionCode = CompressRuns(EncodePitchList(expression));
    SetNoteOption(song_.Datas[i], "expression", "");
  }
  if (settings.Mode2) {
    const std::string pitches = GetNoteOption(song_.Datas[i], "pitches");
    if (!pitches.empty()) {
      p.PitchText = EncodePitchLine(pitches);
      SetNoteOption(song_.Datas[i], "pitches", "");
    }
  } else {
    p.PitchText = EncodePitchLine(pitch_list);
  }
  p.Params = p.Volume + " " + p.Modulation + " " + p.PitchText;
  if (p.PitchText.empty()) {
    p.BendHead = "!" + FloatText(tempo_);
    p.BendData = "AA#2#";
  } else {
    std::vector<std::string> bend = SplitText(p.PitchText, " ");
    p.BendHead = bend[0];
    p.BendData = bend.size() > 1 ? bend[1] : std::string();
  }

  // 13. Flags.
  std::string flags = fields[kFlags];
  flags = ReplaceAll(flags, " ", "");
  flags += in_.Flags;
  // The batch cannot carry a double quote inside its flags variable; no
  // route passes one, so every route passes the same flags.
  flags = ReplaceAll(flags, "\"", "");
  flags = ReplaceAll(flags, "E", "/E");
  flags = ReplaceAll(flags, "e", "/e");
  p.Flags = flags;

  // 14. The overlap goes into the envelope.
  if (ovl != 0) {
    std::vector<std::string> items = Items(env);
    items.resize(11);
    items[7] = FloatText(ovl);
    env = JoinTrimmed(items);
  } else {
    env = ReplaceAll(env, "%", "0");
  }
  p.Envelope = env;

  // 15. Note names.
  p.CacheNoteName = NoteNumToName(song_.Notes[i]);
  p.NoteName = p.CacheNoteName;
  p.NoteName = ReplaceAll(p.NoteName, "\xE2\x99\xAF", "#");  // sharp sign
  p.NoteName = ReplaceAll(p.NoteName, "\xE2\x99\xAD", "b");  // flat sign

  // 16. Length item.
  p.LengthSpec = MakeLengthSpec(song_.Lengs[i], tempo_, pre - next_pre + next_ovl, settings.OldTime, sounding);
  return p;
}

std::vector<std::string> ResampleArgs(const NoteRenderParams& p, const std::string& input,
                                      const std::string& output, bool library) {
  return {input,
          output,
          p.NoteName,
          FloatText(p.Vel),
          p.Flags,
          FormatNumber(p.Offset, "0.0###"),
          library ? FormatNumber(p.Lenreq, "0.0###") : FloatText(p.Lenreq),
          FormatNumber(p.Consonant, "0.0###"),
          FormatNumber(p.Blank, "0.0###"),
          p.Volume,
          p.Modulation,
          p.BendHead,
          p.BendData};
}

std::vector<std::string> JoinArgsLibrary(const NoteRenderParams& p, const std::string& output,
                                         const std::string& input, const std::string& voice_dir) {
  std::vector<std::string> args;
  if (p.IsRest) {
    args = {output, voice_dir + "\\R.wav", "0", p.LengthSpec, "0", "0", "0", "0", "100", "100", "0", "0"};
    args.resize(15);
    return args;
  }
  args = {output, input, FloatText(p.Stp), p.LengthSpec};
  std::vector<std::string> env = Items(p.Envelope);
  env.resize(11);
  args.insert(args.end(), env.begin(), env.end());
  return args;
}

std::vector<std::string> JoinArgsProgram(const NoteRenderParams& p, const std::string& output,
                                         const std::string& input, const std::string& voice_dir) {
  if (p.IsRest) return {output, voice_dir + "\\R.wav", "0", p.LengthSpec, "0", "0"};
  std::vector<std::string> args = {output, input, FloatText(p.Stp), p.LengthSpec};
  for (const std::string& item : Items(p.Envelope)) args.push_back(item);
  return args;
}

void CalcMode2Pitch(int32_t i, NoteSequence& song, float t0, float t1, float t2) {
  if (i < 0 || i >= song.NoteCount()) return;
  // t2 would time the previous note's own limited timing, which does not
  // enter the curve.
  (void)t2;
  std::string& data = song.Datas[static_cast<size_t>(i)];
  // The curve stays in numbers until it is written once, after the old
  // curve is taken out (what is read below does not depend on it).
  PitchCurve curve;
  bool written = PortamentoCurve(t0, t1, i, song, curve);
  // Each vibrato is timed with the tempo of its own note, as the roll draws
  // it; the part of the previous note's vibrato that reaches into this note
  // is laid on this note's step.
  if (i > 0 && !IsRestLyric(song.Words[static_cast<size_t>(i) - 1]))
    written = AddVibratoHead(t1, i - 1, song, t0, curve) || written;
  std::string expression;
  const bool vibrato = AddOwnVibrato(t0, i, song, curve, expression);
  if (vibrato) {
    SetNoteOptions(data, {{"pitches", ""}, {"pitches", curve.Text()}, {"expression", expression}});
  } else if (written) {
    SetNoteOptions(data, {{"pitches", ""}, {"pitches", curve.Text()}});
  } else {
    SetNoteOptions(data, {{"pitches", ""}});
  }
}

Mode2Walk::Mode2Walk(float project_tempo) : project_(project_tempo) {}

void Mode2Walk::Calc(int32_t i, NoteSequence& song) {
  if (i < 0 || i >= song.NoteCount() || static_cast<size_t>(i) >= song.Datas.size()) return;
  if (i < at_) at_ = -1;  // a step back starts again at the song's start
  if (at_ < 0) tempos_[0] = tempos_[1] = tempos_[2] = project_;
  float stp = 0;
  std::string env;
  while (at_ < i) {
    ++at_;
    tempos_[2] = tempos_[1];
    tempos_[1] = tempos_[0];
    GetOptions(song.Datas[static_cast<size_t>(at_)], tempos_[0], stp, env);
  }
  // A note before the first takes the tempo of the note after it.
  const float t0 = tempos_[0];
  const float t1 = i > 0 ? tempos_[1] : t0;
  CalcMode2Pitch(i, song, t0, t1, i > 1 ? tempos_[2] : t1);
}

void CalcMode2Pitch(int32_t i, NoteSequence& song, float project_tempo) {
  Mode2Walk(project_tempo).Calc(i, song);
}

}  // namespace nesk
