// The all-in-one tool's three passes over a range of notes: vowel joining,
// portamento and vibrato, with the numbers the dialog's choices give.

#include "notetools/OmakasePasses.h"

#include <algorithm>
#include <cmath>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "platform/text_util.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {

namespace {

// Rewrites the note data of a range in place, running each pass over the whole range before the
// next one starts. Joining sets the pre-utterance, overlap, envelope and intensity; portamento
// then reads those timings to place a bend across each pair of notes; vibrato comes last and adds
// its wave to the points the bend left. Joining and portamento also write to the note before the
// one they are called for, so they depend on ascending order. Times are in milliseconds, and each
// note's pitch points are spaced by its own tempo.
constexpr double kPi = 3.14159265358979323846;

float Ms(const NoteSequence& song, int32_t i, const std::vector<float>& tempos) {
  return LengthToMsF(song.Lengs[i], tempos[i]);
}

// The two emptiness tests keep a lyric without a mora, or an empty list, from counting as a match
// whatever the search would answer.
bool Joins(const NoteSequence& song, int32_t i, const OmakaseParams& p) {
  const std::string mora = GetLyricMora(song.Words[i]);
  return !mora.empty() && !p.JoinList.empty() && ContainsLoosely(p.JoinList, mora);
}

}  // namespace

void OmakaseCombine(NoteSequence& song, int32_t i, const std::vector<float>& tempos, const OmakaseParams& p) {
  if (i < 1 || i >= song.NoteCount()) return;
  if (!Joins(song, i, p) || IsPlainRest(song.Words[i - 1])) return;
  const float prev = Ms(song, i - 1, tempos);
  const float cur = Ms(song, i, tempos);
  // The join may begin no earlier than the middle of the previous note. With an offset of -50 and
  // a previous note of 80, h becomes -40.
  const float h = prev / 2 >= -p.JoinOffset ? p.JoinOffset : -static_cast<float>(Floor(prev / 2));
  // The part of the join after the note's start is held to half the note. With length 100 and
  // offset -50, a note of 120 keeps 100, while a note of 80 gets 40 + 50 = 90.
  const float w = cur / 2 >= p.JoinLength + p.JoinOffset ? p.JoinLength
                                                           : static_cast<float>(Floor(cur / 2)) - p.JoinOffset;
  // The previous note fades out over at least the joining region.
  {
    std::string& data = song.Datas[i - 1];
    // EnvelopeItems fills in a default envelope and pads to eleven items, so the fixed indexes
    // used here and below exist for every note.
    std::vector<std::string> env = EnvelopeItems(data);
    if (Val(env[2]) < w) env[2] = NumberText(w);
    SetNoteOption(data, "env", JoinEnvelope(env, false));
    data = TrimBlanks(data);
  }
  const std::string prevIntensity = GetNoteDataField(song.Datas[i - 1], kIntensity);
  // The level comes from the previous note, not from this one; an empty field counts as 100.
  const int64_t d = prevIntensity.empty() ? 100 : RoundHalfEven(Val(prevIntensity));
  std::string& data = song.Datas[i];
  SetPreOverlap(data, -h, w);
  std::vector<std::string> env = EnvelopeItems(data);
  env[0] = NumberText(w);
  env[1] = "0";
  env[3] = "100";
  SetNoteOption(data, "env", JoinEnvelope(env, true));
  // A level of 100 and a factor of 0.5 give 50. This holds for the last note of a chain; the test
  // below replaces it when the next note joins too.
  int64_t m = Floor(static_cast<double>(d) * p.JoinFactor);
  if (i + 1 < song.NoteCount() && Joins(song, i + 1, p)) {
    // The middle of a chain of joined vowels keeps its own level.
    std::string own = GetNoteDataField(data, kIntensity);
    if (own.empty()) own = "100";
    m = RoundHalfEven(Val(own));
  }
  SetNoteDataField(data, kIntensity, std::to_string(m));
}

void OmakasePortamento(NoteSequence& song, int32_t q, const std::vector<float>& tempos, const OmakaseParams& p) {
  if (q < 1 || q >= song.NoteCount()) return;
  const int32_t b = q - 1;
  float tempoDummy = 0, stpNow = 0, stpPrev = 0;
  std::string envDummy;
  GetOptions(song.Datas[q], tempoDummy, stpNow, envDummy);
  GetOptions(song.Datas[b], tempoDummy, stpPrev, envDummy);
  // Cleared before any of the returns below, so a repeated key, a switched-off direction or a rest
  // still drops the old bend. The next call, with this note as the earlier one, then starts from
  // the list written here.
  SetNoteDataField(song.Datas[q], kPitchList, "");
  const int16_t d = static_cast<int16_t>(song.Notes[q] - song.Notes[b]);
  // Steps beyond the first: an interval of 3 gives k = 2, so a start of -50 with a step of -10
  // becomes -70.
  const int32_t k = std::abs(d) - 1;
  int64_t start = 0, width = 0;
  bool curve = false;
  if (d > 0) {
    if (!p.RiseOn) return;
    start = RoundHalfEven(BoundTime(p.RiseStart + k * p.RiseStartStep));
    curve = p.RiseCurve;
  } else if (d < 0) {
    if (!p.FallOn) return;
    start = RoundHalfEven(BoundTime(p.FallStart + k * p.FallStartStep));
    curve = p.FallCurve;
  } else {
    return;
  }
  width = RoundHalfEven(BoundTime(p.PortaWidth + k * p.PortaWidthStep));
  const double w = 100.0 * d;
  const float prev = Ms(song, b, tempos), cur = Ms(song, q, tempos);
  float preP = 0, ovlP = 0, preC = 0, ovlC = 0;
  GetPreOverlap(song.Datas[b], song.Notes[b], song.Words[b], preP, ovlP);
  GetPreOverlap(song.Datas[q], song.Notes[q], song.Words[q], preC, ovlC);
  if (IsPlainRest(song.Words[b]) || IsPlainRest(song.Words[q])) return;
  // The transition may reach back over half the earlier note at most: with a length of 80, a start
  // of -50 becomes -40.
  if (-start > prev / 2) start = RoundHalfEven(-prev / 2);
  // It must also end within 70% of the later note. With a length of 105, start -50 and width 150,
  // the end at 100 passes 73.5, so the width becomes 73 + 50 = 123.
  if (0.7f * cur < static_cast<float>(start + width)) width = Floor(0.7f * cur) - start;
  // A width of 0 or less is a jump at the start of the transition.
  const bool jump = width <= 0;
  const float wd = static_cast<float>(width);
  const std::string modulation = std::to_string(p.PortaModulation);

  // The earlier note bends from 0 towards the later note's pitch.
  {
    const float tempo = tempos[b];
    // At tempo 120 a step is 230 samples at 44100 Hz, about 5.2 ms. The two notes may differ in
    // tempo, so each block works out its own step.
    const float step = PitchPointStep(tempo);
    NoteDataFields f = SplitNoteData(song.Datas[b]);
    f[kModulation] = modulation;
    // The list covers the note up to where the next one takes over, and the resize below also cuts
    // a longer list. CapPoints limits the size and turns NaN into 0.
    const int64_t count = std::max<int64_t>(Floor(static_cast<float>(CapPoints((preP + prev - preC + ovlC + stpPrev) / step)) + 0.5f) + 1, 0);
    std::vector<std::string> pts = SplitPoints(f[kPitchList]);
    pts.resize(static_cast<size_t>(count + 1));
    for (std::string& s : pts)
      if (s.empty()) s = "0";
    // Point 0 lies preP + stpPrev before the note's start. Points up to t0 keep what the previous
    // call wrote, so one note can hold a bend at both ends.
    const float t0 = preP + prev + stpPrev + static_cast<float>(start);
    for (int64_t i = 0; i <= count; ++i) {
      const float t = step * static_cast<float>(i);
      std::string& s = pts[static_cast<size_t>(i)];
      if (t > t0 + (jump ? 0.0f : wd)) {
        s = NumberText(w);
      } else if (!jump && t > t0) {
        const double x = (t - t0) / wd;
        const double shape = curve ? 0.5 - 0.5 * std::cos(kPi * x) : x;
        // For a rise of 2, w is 200: a quarter of the way in, the straight line gives 50 and the
        // curve 29.
        s = std::to_string(Floor(w * shape + 0.5));
      }
    }
    f[kPitchList] = JoinPointsWithTempo(pts, tempo);
    song.Datas[b] = JoinNoteData(f);
  }
  // The later note starts at -w and reaches 0 at the end of the transition.
  {
    const float tempo = tempos[q];
    const float step = PitchPointStep(tempo);
    NoteDataFields f = SplitNoteData(song.Datas[q]);
    f[kModulation] = modulation;
    const int64_t n = RoundHalfEven(CapPoints((preC + static_cast<float>(start) + wd + stpNow) / step));
    std::vector<std::string> pts(static_cast<size_t>(std::max<int64_t>(n, 0) + 1));
    // CapPoints can give -1 when the transition ends before the first point; the loop is then
    // skipped and the list is a single 0.
    if (n < 0) pts[0] = "0";
    const float t0 = preC + static_cast<float>(start) + stpNow;
    for (int64_t i = 0; i <= n; ++i) {
      const float t = step * static_cast<float>(i);
      std::string& s = pts[static_cast<size_t>(i)];
      if (t < t0) {
        s = NumberText(-w);
      } else if (jump) {
        s = "0";
      } else if (curve) {
        s = std::to_string(Floor(-w * (0.5 + 0.5 * std::cos(kPi * (t - t0) / wd)) + 0.5));
      } else {
        // Mirrors the earlier note's bend: where that one has 50 of 200, this one has -150, the
        // same pitch counted from the later key.
        s = std::to_string(Floor(w * ((t - t0) / wd - 1) + 0.5));
      }
    }
    f[kPitchList] = JoinPointsWithTempo(pts, tempo);
    song.Datas[q] = JoinNoteData(f);
  }
  // The options are set after the joined fields are stored, since f was split off earlier and
  // storing it later would overwrite them. They hold the limited start and width.
  SetNoteOption(song.Datas[q], "PBS", std::to_string(start));
  SetNoteOption(song.Datas[q], "PBW", std::to_string(width));
}

void OmakaseVibrato(NoteSequence& song, int32_t q, const std::vector<float>& tempos, const OmakaseParams& p,
                    const RandomSource& random) {
  if (q < 0 || q >= song.NoteCount()) return;
  // Drawn before the tests below, so rests and short notes in the range use up a random value too.
  // Without a source the phase is 0.
  const double phi = (random ? random() : 0.0) * 2 * kPi;
  float preN = 0, ovlN = 0;
  if (q + 1 < song.NoteCount()) GetPreOverlap(song.Datas[q + 1], song.Notes[q + 1], song.Words[q + 1], preN, ovlN);
  const float tempo = tempos[q];
  const float step = PitchPointStep(tempo);
  const float cur = Ms(song, q, tempos);
  float preC = 0, ovlC = 0;
  GetPreOverlap(song.Datas[q], song.Notes[q], song.Words[q], preC, ovlC);
  NoteDataFields f = SplitNoteData(song.Datas[q]);
  std::vector<std::string> pts = SplitPoints(f[kPitchList]);
  // Sounding length: a note of 500 with preC 50, preN 60 and ovlN 20 gives 510.
  const float l = cur + preC - preN + ovlN;
  const float cycle = p.VibratoCycle > 0 ? p.VibratoCycle : 200.0f;
  // The angle is per point, not per millisecond, which is why it is multiplied by the index below.
  const double omega = 2 * kPi * step / cycle;
  if (IsPlainRest(song.Words[q])) return;
  if (step * static_cast<float>(static_cast<int64_t>(pts.size()) - 1) < l) {
    const int64_t last = RoundHalfEven(CapPoints(l / step + 1));
    if (last + 1 > static_cast<int64_t>(pts.size())) pts.resize(static_cast<size_t>(last + 1));
  }
  // Only the stretch shared with neither neighbour counts. Of 1000 at 70%, 300 stay plain and 700
  // get the vibrato.
  const float lv = l - ovlC - ovlN;
  const float lead = (1 - p.VibratoLength / 100) * lv;
  const float vlen = lv * p.VibratoLength / 100;
  // Less than half a cycle leaves the note as it was, the lengthened list included, because f has
  // not been stored yet. Zero and negative lengths end here too.
  if (2 * vlen < cycle) return;
  // A vibrato of 300 fades over 150 at each end; from 400 up each fade is 200.
  const float fade = vlen < 400 ? static_cast<float>(RoundHalfEven(vlen / 2)) : 200.0f;
  for (size_t i = 0; i < pts.size(); ++i) {
    const float t = step * static_cast<float>(i);
    std::string& s = pts[i];
    if (t < lead + ovlC || t > l - ovlN) {
      if (s.empty()) s = "0";
      continue;
    }
    double a;
    if (t <= lead + ovlC + fade) {
      a = (t - ovlC - lead) / fade;
    } else if (t < l - ovlN - fade) {
      a = 1;
    } else {
      a = (l - ovlN - t) / fade;
    }
    // The wave is added to the point's present value, so a bend survives under it. Halfway through
    // a fade a depth of 40 swings by 20.
    s = std::to_string(Floor(Val(s) + std::sin(omega * static_cast<double>(i) - phi) * p.VibratoDepth * a + 0.5));
  }
  f[kPitchList] = JoinPointsWithTempo(pts, tempo);
  song.Datas[q] = JoinNoteData(f);
  const int64_t fadeShare = Floor(fade / vlen * 100);
  // Length, cycle, depth, both fades as a percentage of the vibrato, then the phase as a
  // percentage of a turn. A fade of 200 in 800 is written as 25.
  const std::string vbr = NumberText(p.VibratoLength) + " " + NumberText(cycle) + " " + NumberText(p.VibratoDepth) +
                          " " + std::to_string(fadeShare) + " " + std::to_string(fadeShare) + " " +
                          DoubleText(phi * 100 / (2 * kPi)) + " 0 0";
  SetNoteOption(song.Datas[q], "VBR", vbr);
}

void RunOmakasePasses(const OmakaseParams& p, int32_t result, int32_t st, int32_t en, NoteSequence& song,
                      const std::vector<float>& tempos, const RandomSource& random) {
  const int32_t last = static_cast<int32_t>(song.Lengs.size()) - 1;
  // A result of 1 takes the whole song, whatever st and en say. An empty song gives last = -1, and
  // no loop runs.
  if (result == 1) {
    st = 0;
    en = last;
  }
  st = std::max(st, 0);
  en = std::min(en, last);
  if (p.Combine)
    for (int32_t i = st; i <= en; ++i) OmakaseCombine(song, i, tempos, p);
  // Starts at 1 because a bend needs an earlier note. No switch is tested here, as rises and falls
  // have their own inside the pass.
  for (int32_t q = std::max(st, 1); q <= en; ++q) OmakasePortamento(song, q, tempos, p);
  if (p.Vibrato)
    for (int32_t q = st; q <= en; ++q) OmakaseVibrato(song, q, tempos, p, random);
}

}  // namespace nesk
