// Guessing an entry's oto.ini timing (offset, consonant, blank,
// pre-utterance, overlap) from its sample's frequency table: the leading
// silence, the loud but unvoiced onset and the first voiced run, turned into
// milliseconds by rules that depend on the kind of syllable the sample's file
// name begins with. A last step shortens values that do not fit the sample.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// One frame of a table lasts 256 samples at 44100 per second, whatever the
// sample's own rate.
inline constexpr double kFrameMs = 256000.0 / 44100.0;

// Frame counts found in a table: S silent frames before the sound, C
// consonant frames up to the first voiced loud frame, V frames in the first
// voiced loud run, O = S + C where that run begins, N frames in all.
struct FrqCounts {
  int32_t S = 0;
  int32_t C = 0;
  int32_t V = 0;
  int32_t O = 0;
  int32_t N = 0;
};

// Walks a table's values (frequency and amplitude of each frame in turn, as
// ReadFrqFile gives them) over `frames` frames.
FrqCounts AnalyseFrequencyTable(const std::vector<double>& values, int32_t frames);

enum class SyllableClass { Vowel, Plosive, Sonorant, Other };

// The class of a list row by the first character of its file name (after the
// last backslash).
SyllableClass ClassifySample(std::string_view rowText);

// The five columns offset, consonant, blank, pre-utterance and overlap.
using TimingColumns = std::array<std::string, 5>;

// The estimate for a class and the counts, each value rounded down to a whole
// number of milliseconds.
TimingColumns EstimateTiming(SyllableClass kind, const FrqCounts& counts);

// Shortens consonant and blank (and, after them, pre-utterance and overlap)
// when offset + consonant + blank + 2 ms reach the sample's length of
// `frames` frames. A consonant that would go negative (an offset past the
// end) becomes 0. Returns whether anything changed.
bool FitTimingToSample(TimingColumns& columns, int32_t frames);

// The manager's list as the estimation sees it. Columns are counted as in the
// list: 1 alias, 2 offset .. 6 overlap.
class EstimateHost {
 public:
  enum class CreateAnswer { Yes, No, Cancel };
  virtual ~EstimateHost() = default;
  virtual bool MultiSelect() = 0;
  virtual int32_t RowCount() = 0;
  virtual std::string RowText(int32_t row) = 0;
  virtual bool RowSelected(int32_t row) = 0;
  // Makes the row the selected one and scrolls it into view.
  virtual void SelectAndShow(int32_t row) = 0;
  // How many columns follow the row's text.
  virtual int32_t FurtherColumns(int32_t row) = 0;
  virtual std::string Column(int32_t row, int32_t column) = 0;
  virtual void SetColumn(int32_t row, int32_t column, const std::string& text) = 0;
  // The sample path of a row text (voice folder, backslash, text).
  virtual std::string SamplePath(const std::string& rowText) = 0;
  // OK/Cancel question without a title; true on OK.
  virtual bool Confirm(const std::string& text) = 0;
  // Yes/No/Cancel question without a title.
  virtual CreateAnswer AskCreate(const std::string& text) = 0;
  // Builds the row's table (the manager's MakeFrequencyTable).
  virtual bool MakeFrequencyTable(const std::string& rowText) = 0;
};

// The manager's estimation command over its whole list (or the selected
// rows in multiple selection).
void EstimateParameters(EstimateHost& host);

}  // namespace nesk
