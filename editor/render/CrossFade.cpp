#include "render/CrossFade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/numfmt.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"
#include "songdata/OtoEntries.h"
#include "songdata/SampleRead.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {

namespace {

constexpr std::string_view kDefaultEnvelope = "0 5 35 0 100 100 0";

// Sample positions far beyond any file; keeps the index arithmetic below
// clear of overflow whatever the note's numbers are.
constexpr double kPositionLimit = 1e15;

int64_t SamplesOf(double ms) {
  return RoundHalfEven(std::clamp(ms * 0.001 * kCrossFadeRate, -kPositionLimit, kPositionLimit));
}

int64_t RoundPosition(double x) { return RoundHalfEven(std::clamp(x, -kPositionLimit, kPositionLimit)); }

// Whether i and i + 1 are notes of all the arrays given.
template <typename... Arrays>
bool IsPair(int32_t i, const std::vector<std::string>& words, const Arrays&... arrays) {
  if (i < 0 || static_cast<int64_t>(i) + 1 >= static_cast<int64_t>(words.size())) return false;
  const size_t next = static_cast<size_t>(i) + 1;
  return ((next < arrays.size()) && ...);
}

bool ReadRender(const std::string& path, std::vector<int16_t>& samples) {
  if (path.empty()) return false;
  WaveInfo info;
  return ReadWaveFile(info, samples, path) > 0 && !samples.empty();
}

double StartPoint(const std::string& data) { return Val(GetNoteOption(data, "stp")); }

std::vector<std::string> EnvelopeItems(const std::string& data) {
  std::string env = GetNoteOption(data, "env");
  if (env.empty()) env = kDefaultEnvelope;
  return SplitText(env, " ");
}

// A short envelope as the render reads it: 0, its first item ("5" when
// missing or empty), its second item ("35" likewise), 0, 100, 100, 0.
void CompleteEnvelope(std::vector<std::string>& items) {
  const std::string a = !items.empty() && !items[0].empty() ? items[0] : "5";
  const std::string b = items.size() >= 2 && !items[1].empty() ? items[1] : "35";
  items = {"0", a, b, "0", "100", "100", "0"};
}

void StoreEnvelope(std::string& data, const std::vector<std::string>& items) {
  std::string env = JoinText(items, " ");
  const size_t a = env.find_first_not_of(' ');
  env = a == std::string::npos ? std::string() : env.substr(a, env.find_last_not_of(' ') - a + 1);
  SetNoteOption(data, "env", env);
}

}  // namespace

bool OptimizeCrossFade(const std::string& cacheFolder, double tempo, int32_t i,
                       const std::vector<std::string>& Words, const std::vector<int32_t>& Notes,
                       const std::vector<int32_t>& Lengs, std::vector<std::string>& Datas) {
  if (!IsPair(i, Words, Notes, Lengs, Datas)) return false;
  if (!(tempo > 0) || !std::isfinite(tempo)) return false;
  const size_t n = static_cast<size_t>(i);
  const double stp1 = StartPoint(Datas[n]);
  const double stp2 = StartPoint(Datas[n + 1]);

  std::vector<int16_t> first, second;
  if (!ReadRender(FindCachedRender(cacheFolder, i, Words[n], Notes[n]), first)) return false;
  if (!ReadRender(FindCachedRender(cacheFolder, i + 1, Words[n + 1], Notes[n + 1]), second)) return false;

  float pre1 = 0, ovl1 = 0, pre2 = 0, ovl2 = 0;
  GetPreOverlap(Datas[n], Notes[n], Words[n], pre1, ovl1);
  GetPreOverlap(Datas[n + 1], Notes[n + 1], Words[n + 1], pre2, ovl2);
  if (!(ovl2 >= kMinCrossFadeOverlap)) return false;

  // a0: where the second render begins within the first; s: the second
  // note's start point; count: the overlap; period: one period of the second
  // note's pitch. All in samples.
  const double lengthMs = LengthToMs(Lengs[n], tempo);
  const int64_t a0 = SamplesOf(lengthMs + pre1 + stp1 - pre2);
  int64_t s = SamplesOf(stp2);
  const int64_t count = SamplesOf(ovl2);
  const int64_t period = RoundPosition(kCrossFadeRate / NoteNumToFreq(Notes[n + 1]));

  // The search starts half a period before the current start point when
  // there is room for it.
  if (s > period / 2.0) s = RoundPosition(s - period / 2.0);

  // Only positions inside both renders take part: k runs where a0 + k lies in
  // the first render, and for each shift j where s + k + j lies in the second.
  const int64_t size1 = static_cast<int64_t>(first.size());
  const int64_t size2 = static_cast<int64_t>(second.size());
  const int64_t kFirst = std::max<int64_t>(0, -a0);
  const int64_t kLast = std::min<int64_t>(count, size1 - 1 - a0);
  if (kFirst > kLast) return true;
  std::vector<double> weight(static_cast<size_t>(kLast - kFirst + 1));
  for (int64_t k = kFirst; k <= kLast; ++k)
    weight[static_cast<size_t>(k - kFirst)] =
        0.5 - 0.5 * std::cos(static_cast<double>(k) * std::numbers::pi / static_cast<double>(count));

  int64_t best = -1;
  double bestScore = 0;
  // Shifts that place no sample of the second render under the overlap score
  // 0, so the walk covers only the others.
  const int64_t jFirst = std::max<int64_t>(0, -(s + kLast));
  const int64_t jLast = std::min<int64_t>(period, size2 - 1 - s - kFirst);
  for (int64_t j = jFirst; j <= jLast; ++j) {
    const int64_t from = std::max<int64_t>(kFirst, -(s + j));
    const int64_t to = std::min<int64_t>(kLast, size2 - 1 - s - j);
    double total = 0, diff = 0;
    for (int64_t k = from; k <= to; ++k) {
      const double a = first[static_cast<size_t>(a0 + k)];
      const double b = second[static_cast<size_t>(s + k + j)];
      const double w = weight[static_cast<size_t>(k - kFirst)];
      total += a * b * w;
      diff += std::fabs(a - b) * w;
    }
    const double score = total / (diff + 0.001);
    if (score > bestScore) {
      bestScore = score;
      best = j;
    }
  }
  if (best >= 0) {
    const double stp = static_cast<double>(s + best) / kCrossFadeRate * 1000.0;
    SetNoteOption(Datas[n + 1], "stp", FormatNumber(stp, "0.0##"));
  }
  return true;
}

void SetCrossFadeEnvelope(int32_t i, const std::vector<std::string>& Words,
                          const std::vector<int32_t>& Notes, std::vector<std::string>& Datas,
                          CrossFadeForm form) {
  if (!IsPair(i, Words, Notes, Datas)) return;
  const size_t n = static_cast<size_t>(i);
  if (IsRestLyric(Words[n]) || IsRestLyric(Words[n + 1])) return;

  float pre2 = 0, ovl2 = 0;
  GetPreOverlap(Datas[n + 1], Notes[n + 1], Words[n + 1], pre2, ovl2);
  if (!(ovl2 >= kMinCrossFadeOverlap)) return;
  const std::string overlap = FloatText(ovl2);

  std::vector<std::string> out = EnvelopeItems(Datas[n]);
  std::vector<std::string> in = EnvelopeItems(Datas[n + 1]);
  if (out.size() < 7) CompleteEnvelope(out);
  if (in.size() < 7) CompleteEnvelope(in);
  if (form == CrossFadeForm::P2P3) {
    out[2] = overlap;  // p3
    out[6] = "0";      // v4
    if (out.size() > 8) out[8] = "0";  // p4
    in[0] = "0";       // p1
    in[1] = overlap;   // p2
    in[3] = "0";       // v1
    if (in.size() >= 11) {
      in[9] = "";   // p5
      in[10] = "";  // v5
    }
  } else {
    out.resize(9);
    out[2] = "5";      // p3
    out[5] = "100";    // v3
    out[6] = "100";    // v4
    out[7] = "%";      // the overlap, filled in by the render
    out[8] = overlap;  // p4
    in[0] = overlap;  // p1
    in[1] = "5";      // p2
    in[3] = "100";    // v1
  }
  StoreEnvelope(Datas[n], out);
  StoreEnvelope(Datas[n + 1], in);
}

}  // namespace nesk
