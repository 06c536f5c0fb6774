// Automatic vibrato: a sine that fades in and out over the last part of a long
// enough note, written into its pitch points, and the VBR option describing it.

#include "notetools/AutoVibrato.h"

#include <algorithm>
#include <cmath>

#include "notetools/ToolCommon.h"
#include "platform/numfmt.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {

// Adds a vibrato to the end of one note and records it in the VBR option. ApplyAutoVibrato works
// out how long the note sounds between its neighbours, gives the requested share of the part
// outside the overlaps to the vibrato, and writes a faded sine into the pitch points there. Rests
// and notes that are too short return before anything is stored.
void ApplyAutoVibrato(NoteSequence& song, int32_t i, const std::vector<float>& tempos,
                      const VibratoSettings& s) {
  const int32_t count = static_cast<int32_t>(song.Lengs.size());
  if (i < 0 || i >= count) return;
  if (song.Lengs[i] < 4 * s.Limit) return;
  const float tempo = tempos[i];
  const float step = PitchPointStep(tempo);
  float preNext = 0, ovlNext = 0;
  if (i + 1 < count) GetPreOverlap(song.Datas[i + 1], song.Notes[i + 1], song.Words[i + 1], preNext, ovlNext);
  float preCur = 0, ovlCur = 0;
  GetPreOverlap(song.Datas[i], song.Notes[i], song.Words[i], preCur, ovlCur);
  // The sounding time gains this note's pre-utterance and the next note's overlap, and loses the
  // next note's pre-utterance.
  const float d = static_cast<float>(LengthToMs(song.Lengs[i], tempo) + preCur - preNext + ovlNext);
  NoteDataFields fields = SplitNoteData(song.Datas[i]);
  std::vector<std::string> points = SplitPoints(fields[kPitchList]);
  if (IsPlainRest(song.Words[i])) return;
  int64_t last = static_cast<int64_t>(points.size()) - 1;
  // The list is only ever lengthened here, so points beyond the sounding time survive.
  if (static_cast<float>(step * last) < d) {
    last = RoundHalfEven(CapPoints(d / step + 1));
    if (last + 1 > static_cast<int64_t>(points.size())) points.resize(static_cast<size_t>(last + 1));
  }
  last = static_cast<int64_t>(points.size()) - 1;
  const float steady = d - ovlCur - ovlNext;
  const float share = static_cast<float>(s.Share);
  // A share of 50 on a steady part of 1000 ms gives a 500 ms vibrato after a 500 ms lead.
  const float length = share / 100 * steady;
  const float lead = (1 - share / 100) * steady;
  if (length <= 100) return;
  // Each fade takes half the vibrato, but never more than 200 ms.
  const float fade = length >= 400 ? 200.0f : static_cast<float>(RoundHalfEven(length / 2));
  const double period = s.Period > 0 ? s.Period : 200.0;
  const double pi = 4 * std::atan(1.0);
  // Phase advance per point. It is counted from the first point of the list, not from where the
  // vibrato begins.
  const double w = 2 * pi * step / period;
  const double centre = s.UpDownRate / 10.0;
  const float from = ovlCur + lead;
  const float to = d - ovlNext;
  for (int64_t k = 0; k <= last; ++k) {
    std::string& p = points[static_cast<size_t>(k)];
    const float t = step * static_cast<float>(k);
    if (t >= from && t <= to) {
      double e;
      if (t <= from + fade) {
        e = (t - from) / fade;
      } else if (t < to - fade) {
        e = 1;
      } else {
        e = (to - t) / fade;
      }
      // The centre shifts the sine by a fraction of the depth: depth 30 with UpDownRate 5 swings
      // between -15 and 45 at full strength.
      double v = s.Depth * (std::sin(w * static_cast<double>(k)) + centre) * e;
      if (s.Ride) v += Val(p);
      p = std::to_string(Floor(v + 0.5));
    } else if (p.empty()) {
      p = "0";
    }
  }
  fields[kPitchList] = JoinPointsWithTempo(points, tempo);
  song.Datas[i] = JoinNoteData(fields);
  // Both fades are stored as a percentage of the vibrato: 200 ms of 500 gives 40.
  const int64_t fadeShare = Floor(fade / length * 100);
  const std::string vbr = NumberText(s.Share) + " " + NumberText(period) + " " + NumberText(s.Depth) + " " +
                          std::to_string(fadeShare) + " " + std::to_string(fadeShare) + " 50 " +
                          std::to_string(s.UpDownRate * 10) + " 0";
  SetNoteOption(song.Datas[i], "VBR", vbr);
}

void RunAutoVibrato(NoteSequence& song, int32_t st, int32_t en, const std::vector<float>& tempos,
                    const VibratoSettings& settings) {
  en = std::min<int32_t>(en, static_cast<int32_t>(song.Lengs.size()) - 1);
  for (int32_t i = std::max<int32_t>(st, 0); i <= en; ++i) ApplyAutoVibrato(song, i, tempos, settings);
}

}  // namespace nesk
