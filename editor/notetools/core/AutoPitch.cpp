// Automatic pitch: a half-cosine portamento written into the tail of the
// earlier note's pitch list and the head of the later one's.

#include "notetools/AutoPitch.h"

#include <algorithm>
#include <cmath>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {

// Glides the pitch between two neighbouring notes by writing the same transition twice, once
// relative to each note. AutoPitchStartWidth turns the interval into a start and a width in ms,
// adding the extra amount for each semitone past the first: width 100 with extra 10 gives 120 for
// three semitones. ApplyAutoPitch then rewrites the tail of the earlier note and the head of the
// later one, and stores the start and width it used as PBS and PBW.
bool AutoPitchStartWidth(const AutoPitchSettings& s, int32_t diff, int64_t& start, int64_t& width) {
  if (diff > 0) {
    if (!s.Upper) return false;
    start = RoundHalfEven(BoundTime(s.UpStart + (diff - 1) * s.UpStartEx));
    width = RoundHalfEven(BoundTime(s.UpWidth + (diff - 1) * s.UpWidthEx));
    return true;
  }
  if (diff < 0) {
    if (!s.Down) return false;
    start = RoundHalfEven(BoundTime(s.DownStart + (-diff - 1) * s.DownStartEx));
    width = RoundHalfEven(BoundTime(s.DownWidth + (-diff - 1) * s.DownWidthEx));
    return true;
  }
  return false;
}

void ApplyAutoPitch(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                    const AutoPitchSettings& s) {
  if (i < 1 || i >= song.NoteCount()) return;
  const int32_t j = i - 1;
  float tempoDummy = 0, stpCur = 0, stpPrev = 0;
  std::string envDummy;
  GetOptions(song.Datas[i], tempoDummy, stpCur, envDummy);
  GetOptions(song.Datas[j], tempoDummy, stpPrev, envDummy);
  // This comes before the checks below, so a repeated pitch, a switched-off direction or a rest
  // still loses its old points. It must also precede the split into cur, which would otherwise
  // bring them back.
  if (s.ResetPitch) SetNoteDataField(song.Datas[i], kPitchList, "");
  const int32_t diff = song.Notes[i] - song.Notes[j];
  int64_t start = 0, width = 0;
  if (!AutoPitchStartWidth(s, diff, start, width)) return;
  const double h = diff * 100.0;
  const float tempoPrev = tempos[j], tempoCur = tempos[i];
  const float stepPrev = PitchPointStep(tempoPrev), stepCur = PitchPointStep(tempoCur);
  const float pi = static_cast<float>(4 * std::atan(1.0));
  const float lenPrev = static_cast<float>(LengthToMs(song.Lengs[j], tempoPrev));
  float prePrev = 0, ovlPrev = 0, preCur = 0, ovlCur = 0;
  GetPreOverlap(song.Datas[j], song.Notes[j], song.Words[j], prePrev, ovlPrev);
  GetPreOverlap(song.Datas[i], song.Notes[i], song.Words[i], preCur, ovlCur);
  NoteDataFields prev = SplitNoteData(song.Datas[j]);
  NoteDataFields cur = SplitNoteData(song.Datas[i]);
  std::vector<std::string> l = SplitPoints(prev[kPitchList]);
  std::vector<std::string> m = SplitPoints(cur[kPitchList]);
  if (IsPlainRest(song.Words[i]) || IsPlainRest(song.Words[j])) return;
  // PBS and PBW already on the note take precedence over the computed values, each on its own.
  if (s.UseParams) {
    const std::string pbs = GetNoteOption(song.Datas[i], "PBS");
    const std::string pbw = GetNoteOption(song.Datas[i], "PBW");
    if (!pbs.empty()) start = RoundHalfEven(BoundTime(Val(pbs)));
    if (!pbw.empty()) width = RoundHalfEven(BoundTime(Val(pbw)));
  }
  // A width of 0 or less is a jump: the earlier note reaches the new pitch
  // at the start and the later one sings it from there.
  const float w = static_cast<float>(width);
  const bool jump = width <= 0;

  // The tail of the previous note.
  const int64_t count =
      std::max<int64_t>(RoundHalfEven(Floor(CapPoints((prePrev + lenPrev - preCur + ovlCur + stpPrev) / stepPrev) + 0.5) + 1), 0);
  // Cuts or extends the list to end where this note takes over. Points up to the start of the
  // slide keep their values, and blanks become 0.
  l.resize(static_cast<size_t>(count + 1));
  for (std::string& p : l)
    if (p.empty()) p = "0";
  const float t0 = prePrev + lenPrev + stpPrev + static_cast<float>(start);
  for (int64_t k = 0; k <= count; ++k) {
    const float t = stepPrev * static_cast<float>(k);
    std::string& p = l[static_cast<size_t>(k)];
    // Past the slide the earlier note holds the full interval; inside it follows the half cosine.
    // Going up two semitones, h is 200 and the midpoint is 100.
    if (static_cast<double>(t) > static_cast<double>(t0) + (jump ? 0.0 : static_cast<double>(w))) {
      p = NumberText(h);
    } else if (!jump && t > t0) {
      p = std::to_string(Floor((0.5f - 0.5f * std::cos(pi * (t - t0) / w)) * h + 0.5));
    }
  }
  prev[kPitchList] = JoinPointsWithTempo(l, tempoPrev);
  song.Datas[j] = JoinNoteData(prev);

  // The head of this note.
  const int64_t n =
      RoundHalfEven(CapPoints((preCur + (static_cast<float>(width) + static_cast<float>(start)) + stpCur) / stepCur));
  // A slide that ends before this note's first point leaves nothing to write, and the list is cut
  // to one point.
  if (n < 0) {
    m.resize(1);
  } else if (static_cast<int64_t>(m.size()) < n + 1) {
    m.resize(static_cast<size_t>(n + 1));
    for (std::string& p : m)
      if (p.empty()) p = "0";
  }
  const float t1 = preCur + static_cast<float>(start) + stpCur;
  for (int64_t k = 0; k <= n; ++k) {
    const float t = stepCur * static_cast<float>(k);
    std::string& p = m[static_cast<size_t>(k)];
    if (t < t1) {
      // Before the slide, this note is bent back to the earlier note's pitch. Going from 60 to 62
      // it starts at -200, passes -100 midway and ends at 0, while the earlier note climbs from 0
      // to 200.
      p = NumberText(-h);
    } else if (jump) {
      p = "0";
    } else {
      p = std::to_string(Floor(-(0.5f * std::cos(pi * (t - t1) / w) + 0.5f) * h + 0.5));
    }
  }
  cur[kPitchList] = JoinPointsWithTempo(m, tempoCur);
  song.Datas[i] = JoinNoteData(cur);
  SetNoteOption(song.Datas[i], "PBS", std::to_string(start));
  SetNoteOption(song.Datas[i], "PBW", std::to_string(width));
}

void RunAutoPitch(NoteSequence& song, int32_t st, int32_t en, const std::vector<float>& tempos,
                  const AutoPitchSettings& settings) {
  en = std::min<int32_t>(en, static_cast<int32_t>(song.Lengs.size()) - 1);
  // Upward order matters when pitches are reset: a note is cleared before its head is written, and
  // its tail is added only when the next note is handled. The first note has no predecessor, so
  // the run starts at 1.
  for (int32_t i = std::max<int32_t>(st, 1); i <= en; ++i) ApplyAutoPitch(song, i, tempos, settings);
}

}  // namespace nesk
