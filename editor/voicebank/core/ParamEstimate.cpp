/*
 * Estimates the timing columns of voice samples from their frequency tables and writes them back
 * through a host. EstimateParameters drives the work row by row: it reads or creates the table,
 * counts its quiet, unvoiced and voiced frames, picks a sound class from the first character of
 * the name, and turns counts and class into milliseconds. Rows that already hold values skip the
 * estimate, but the result for each row is still fitted to the length of its sample. The helpers
 * keep no state, and the host supplies the questions, rows and storage.
 */
#include "voicebank/ParamEstimate.h"

#include <cmath>

#include "platform/numfmt.h"
#include "songdata/FreqTableFile.h"

namespace nesk {
namespace {

constexpr double kNoPitch = 55.0;

// The bytes of the first UTF-8 character of a text.
std::string_view FirstCharacter(std::string_view s) {
  if (s.empty()) return s;
  const auto c = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length: 0xE3, which begins hiragana, matches the three-byte case. A
  // stray continuation byte, or a text cut short, falls back to one byte.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (n > s.size()) n = 1;
  return s.substr(0, n);
}

bool OneOf(std::string_view ch, std::string_view list) {
  // Every character of the lists is three bytes long in UTF-8.
  if (ch.size() != 3) return false;
  for (size_t i = 0; i + 3 <= list.size(); i += 3) {
    if (list.substr(i, 3) == ch) return true;
  }
  return false;
}

std::string Whole(double ms) { return std::to_string(Floor(ms)); }

}  // namespace

// Values come in pairs, pitch first and loudness second. Two small state machines run over the
// frames and stop counting once their first loud or voiced run ends. Two quiet frames, one loud
// unvoiced, three loud voiced and one quiet give S = 2, O = 3, C = 1 and V = 2, as the frame that
// starts the voiced run is not counted here. A table that is too short leaves only N set.
FrqCounts AnalyseFrequencyTable(const std::vector<double>& values, int32_t frames) {
  FrqCounts out;
  out.N = frames;
  const auto n = static_cast<size_t>(frames < 0 ? 0 : frames);
  if (values.size() < 2 * n || n == 0) return out;
  double peak = 0;
  for (size_t k = 0; k < n; ++k) {
    if (values[2 * k + 1] > peak) peak = values[2 * k + 1];
  }
  const double threshold = peak / 32;
  // The comparison is strict, so a table with no loudness has no loud frame even though its
  // threshold is zero.
  auto loud = [&](size_t k) { return values[2 * k + 1] > threshold; };
  auto voiced = [&](size_t k) { return values[2 * k] != kNoPitch; };

  int loudness = 0, voicing = 0;
  int32_t s = 0, p = 0, v = 0;
  if (loud(0)) {
    loudness = 1;
    if (voiced(0)) voicing = 1;
  }
  for (size_t k = 0; k < n; ++k) {
    const bool l = loud(k);
    if (loudness == 0) {
      if (l) loudness = 1;
      else ++s;
    } else if (loudness == 1 && !l) {
      loudness = 2;
    }
    // A voiced frame must also be loud, so the first one cannot come before the first loud frame
    // and C is not negative.
    const bool vl = l && voiced(k);
    if (voicing == 0) {
      if (vl) voicing = 1;
      else ++p;
    } else if (voicing == 1) {
      if (vl) ++v;
      else voicing = 2;
    }
  }
  out.S = s;
  out.C = p - s;
  out.V = v;
  out.O = p;
  return out;
}

SyllableClass ClassifySample(std::string_view rowText) {
  const size_t slash = rowText.rfind('\\');
  const std::string_view name = slash == std::string_view::npos ? rowText : rowText.substr(slash + 1);
  const std::string_view ch = FirstCharacter(name);
  if (OneOf(ch, "あいうえおをん")) return SyllableClass::Vowel;
  if (OneOf(ch, "かきくけこたちつてとがぎぐげごだぢづでどぱぴぷぺぽばびぶべぼ")) return SyllableClass::Plosive;
  if (OneOf(ch, "なにねのまみめもやゆよらりるれろわ")) return SyllableClass::Sonorant;
  return SyllableClass::Other;
}

// Results follow the oto.ini order: offset, consonant, blank, pre-utterance, overlap. Plosives
// keep offset 0 and so measure from the start of the sample with O; the other classes start at S
// and use C, which is O less S. Long voiced runs get a fixed length instead of a share of V.
TimingColumns EstimateTiming(SyllableClass kind, const FrqCounts& c) {
  const double m = kFrameMs;
  const double S = c.S, C = c.C, V = c.V, O = c.O, N = c.N;
  // The blank starts three quarters into the voiced run: N = 100, O = 10 and V = 60 leave 45
  // frames.
  const double blank = (N - (0.75 * V + O)) * m;
  switch (kind) {
    case SyllableClass::Vowel:
      return {Whole(S * m), Whole((c.V < 42 ? V * m / 3 : 80) + C * m), Whole(blank), "0", "0"};
    case SyllableClass::Plosive:
      return {"0", Whole((c.V < 42 ? V * m / 3 : 80) + O * m), Whole(blank), Whole(O * m), "0"};
    case SyllableClass::Sonorant:
      return {Whole(S * m), Whole((c.V < 45 ? V * m / 2 : 130) + C * m), Whole(blank),
              Whole((c.V < 18 ? V * m / 4 : 25) + 0.875 * C * m), Whole(0.333 * C * m)};
    case SyllableClass::Other:
      break;
  }
  return {Whole(S * m), Whole((c.V < 42 ? V * m / 2 : 80) + C * m), Whole(blank), Whole(C * m),
          Whole(0.5 * C * m)};
}

// Leaves the columns alone when more than 2 ms remain between consonant and blank. Otherwise the
// span after the offset is cut into thirds: a length of 300 and an offset of 60 give a consonant
// and a blank of 80 each. Pre-utterance is then held to the consonant, and an overlap beyond it
// becomes half of it.
bool FitTimingToSample(TimingColumns& col, int32_t frames) {
  const double length = frames * kFrameMs;
  const double offset = Val(col[0]);
  if (length > offset + Val(col[1]) + Val(col[2]) + 2) return false;
  int64_t consonant = Floor((length - offset) / 3);
  const std::string third = std::to_string(consonant);
  // An offset beyond the sample's end would give a negative consonant.
  if (consonant < 0) consonant = 0;
  col[1] = std::to_string(consonant);
  col[2] = third;
  if (static_cast<double>(consonant) < Val(col[3])) col[3] = col[1];
  if (static_cast<double>(consonant) < Val(col[4])) col[4] = DoubleText(consonant / 2.0);
  return true;
}

void EstimateParameters(EstimateHost& host) {
  const bool multi = host.MultiSelect();
  if (!host.Confirm(multi ? "選択範囲のパラメータを推定します" : "パラメータの推定を行います")) return;
  const int32_t rows = host.RowCount();
  // Without multi-select all rows are visited and shown in turn; with it, just the selected ones.
  // Cancelling midway keeps what earlier rows were given.
  for (int32_t row = 0; row < rows; ++row) {
    if (!multi) host.SelectAndShow(row);
    const std::string text = host.RowText(row);
    if (text.empty() || (multi && !host.RowSelected(row))) continue;
    const std::string sample = host.SamplePath(text);
    if (sample.empty()) continue;  // a row outside the bank
    FrqHeader header;
    std::vector<double> values;
    if (!ReadFrqFile(header, values, sample)) {
      const auto answer = host.AskCreate(text + "の周波数表を作成しますか？\n「いいえ」：スキップ\n「キャンセル」：処理を中断");
      if (answer == EstimateHost::CreateAnswer::Cancel) return;
      if (answer == EstimateHost::CreateAnswer::No) continue;
      if (!host.MakeFrequencyTable(text) || !ReadFrqFile(header, values, sample)) continue;
    }
    TimingColumns col;
    for (int32_t i = 0; i < 5; ++i) col[i] = host.Column(row, 2 + i);
    const TimingColumns before = col;
    // Existing values survive unless the row has too few columns or both offset and consonant are
    // empty.
    if (host.FurtherColumns(row) < 6 || (col[0].empty() && col[1].empty())) {
      col = EstimateTiming(ClassifySample(text), AnalyseFrequencyTable(values, header.length));
    }
    FitTimingToSample(col, header.length);
    for (int32_t i = 0; i < 5; ++i) {
      if (col[i] != before[i]) host.SetColumn(row, 2 + i, col[i]);
    }
  }
}

}  // namespace nesk
