/*
 * Checks how oto timing values are estimated from a sample's frequency table. A file name gives a
 * syllable class and the table gives frame counts; EstimateTiming turns both into five texts, and
 * FitTimingToSample then cuts them down if they do not fit the sample's length. The first tests
 * call these steps directly with known counts and shaped tables. The last ones run
 * EstimateParameters over FakeList, which plays the manager's list, answers the questions from a
 * queue and records what was asked, made and shown. The tables for those runs are real files in a
 * scratch folder.
 */
#include <gtest/gtest.h>

#include <map>

#include "tables_test_util.h"
#include "test_files.h"
#include "voicebank/ParamEstimate.h"

namespace nesk {
namespace {

using tables_test::ShapedTable;
using tables_test::WriteTable;
using testing_files::ScratchFolder;

// The expected columns are offset, consonant, blank, pre-utterance and overlap in milliseconds,
// with fractions dropped. A frame is 256 samples at 44.1 kHz, about 5.805 ms, so S = 10 gives an
// offset of 58.
TEST(ParamEstimate, EstimatesByClassAndFitsToTheSample) {
  struct Case {
    const char* name;
    FrqCounts counts;  // S, C, V, O, N
    TimingColumns expected;
  };
  // In the first row the consonant is C, 5 frames or 29 ms, plus a third of V capped at 80 ms,
  // together 109. The blank is N less O and three quarters of V: 200 - 15 - 75 = 110 frames, or
  // 638 ms. For V = 41 a third is 79.3 ms and still under the cap; for 42 it would be 81.3, so 80
  // is used.
  const Case cases[] = {
      {"あ.wav", {10, 5, 100, 15, 200}, {"58", "109", "638", "0", "0"}},
      {"か.wav", {10, 5, 100, 15, 200}, {"0", "167", "638", "87", "0"}},
      {"な.wav", {10, 5, 100, 15, 200}, {"58", "159", "638", "50", "9"}},
      {"さ.wav", {10, 5, 100, 15, 200}, {"58", "109", "638", "29", "14"}},
      // No voiced run: the estimate is longer than the sample and is cut down.
      {"さ.wav", {10, 50, 0, 60, 60}, {"58", "96", "96", "96", "48"}},
      // The caps switch at 42 frames for the vowel class.
      {"あ.wav", {0, 0, 41, 0, 400}, {"0", "79", "2143", "0", "0"}},
      {"あ.wav", {0, 0, 42, 0, 400}, {"0", "80", "2139", "0", "0"}},
      // And at 45 and 18 frames for the nasal class.
      {"ま.wav", {0, 0, 44, 0, 400}, {"0", "127", "2130", "25", "0"}},
      {"ま.wav", {0, 0, 17, 0, 400}, {"0", "49", "2247", "24", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" V=") + std::to_string(c.counts.V));
    TimingColumns col = EstimateTiming(ClassifySample(c.name), c.counts);
    // The fit needs the frame count N because the sample's length is worked out from it, not from
    // the wave file.
    FitTimingToSample(col, c.counts.N);
    EXPECT_EQ(col, c.expected);
  }
}

TEST(ParamEstimate, ClassifiesByTheFirstCharacterOfTheFileName) {
  // The folder part is skipped, so sub\か.wav is classed by か. Latin letters, katakana and a
  // leading underscore all fall to Other, and so does an empty name.
  const std::pair<const char*, SyllableClass> cases[] = {
      {"sub\\か.wav", SyllableClass::Plosive}, {"ka.wav", SyllableClass::Other},
      {"カ.wav", SyllableClass::Other},        {"_か.wav", SyllableClass::Other},
      {"ん.wav", SyllableClass::Vowel},        {"わ.wav", SyllableClass::Sonorant},
      {"", SyllableClass::Other},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ClassifySample(name), kind) << name;
}

// ShapedTable takes the lengths of the silent, the loud but unvoiced and the voiced stretch, then
// the total number of frames. O is the frame where the voiced run starts, here 10 + 5 = 15, and
// equals the total when there is no run.
TEST(ParamEstimate, AnalysesTheTable) {
  // Counts found back from shaped tables.
  FrqCounts c = AnalyseFrequencyTable(ShapedTable(10, 5, 100, 200), 200);
  EXPECT_EQ(c.S, 10);
  EXPECT_EQ(c.C, 5);
  EXPECT_EQ(c.V, 99);  // the frame that starts the run is not counted
  EXPECT_EQ(c.O, 15);
  // Loud and voiced from frame 0: the first frame belongs to the run.
  c = AnalyseFrequencyTable(ShapedTable(0, 0, 30, 60), 60);
  EXPECT_EQ(c.S, 0);
  EXPECT_EQ(c.C, 0);
  EXPECT_EQ(c.V, 30);
  // Nothing loud: everything is silence.
  std::vector<double> silent = ShapedTable(60, 0, 0, 60);
  c = AnalyseFrequencyTable(silent, 60);
  EXPECT_EQ(c.S, 60);
  EXPECT_EQ(c.O, 60);
  EXPECT_EQ(c.V, 0);
  // An all-silent sample puts the offset at its very end, 60 frames or 348 ms, which leaves 0 for
  // the other four values.
  TimingColumns col = EstimateTiming(ClassifySample("あ.wav"), c);
  FitTimingToSample(col, 60);
  EXPECT_EQ(col, (TimingColumns{"348", "0", "0", "0", "0"}));
  // A table shorter than announced is not read past its end.
  c = AnalyseFrequencyTable({200.0, 1.0}, 5);
  EXPECT_EQ(c.V, 0);
}

// FitTimingToSample returns true when it had to change the row. It then gives the consonant and
// the blank a third each of what remains after the offset, and limits the pre-utterance and the
// overlap by the new consonant.
TEST(ParamEstimate, FitCheckNeverWritesANegativeConsonant) {
  // An offset past the sample's end (60 frames is about 348 ms).
  TimingColumns col{"500", "10", "10", "30", "20"};
  ASSERT_TRUE(FitTimingToSample(col, 60));
  EXPECT_EQ(col[1], "0");
  EXPECT_EQ(col[3], "0");
  EXPECT_EQ(col[4], "0");
  // The overlap becomes half the consonant, not rounded.
  col = {"0", "300", "100", "10", "200"};
  // 300 + 100 ms exceed the 348.3 ms of 60 frames. The pre-utterance of 10 is below the new
  // consonant of 116 and stays, while the overlap of 200 is above it and becomes 58.
  ASSERT_TRUE(FitTimingToSample(col, 60));  // (348.3 - 0) / 3 -> 116
  EXPECT_EQ(col, (TimingColumns{"0", "116", "116", "10", "58"}));
  col = {"1", "300", "100", "10", "200"};
  ASSERT_TRUE(FitTimingToSample(col, 60));  // 347.3 / 3 -> 115
  EXPECT_EQ(col[4], "57.5");
  // A fitting row keeps its values.
  col = {"0", "100", "100", "10", "80"};
  EXPECT_FALSE(FitTimingToSample(col, 60));
}

// The manager's list, with the answers to its questions.
class FakeList : public EstimateHost {
 public:
  struct Row {
    std::string text;
    std::vector<std::string> cols;  // columns 1..
    bool selected = false;
  };
  std::string folder;
  std::vector<Row> rows;
  bool multi = false;
  bool confirm = true;
  // Answers are used up from the front, one for each question about a missing table. Once the
  // queue is empty the answer is No.
  std::vector<CreateAnswer> answers;
  std::vector<std::string> questions;
  std::vector<std::string> made;
  std::vector<int32_t> shown;
  // Tables that MakeFrequencyTable can produce, by row text. A name not listed here makes it fail.
  std::map<std::string, std::vector<double>> tablesToMake;

  bool MultiSelect() override { return multi; }
  int32_t RowCount() override { return static_cast<int32_t>(rows.size()); }
  std::string RowText(int32_t r) override { return rows[r].text; }
  bool RowSelected(int32_t r) override { return rows[r].selected; }
  // Clears the other rows' selection, as a single selection would, so the tests can tell from the
  // flags where a run ended.
  void SelectAndShow(int32_t r) override {
    for (auto& row : rows) row.selected = false;
    rows[r].selected = true;
    shown.push_back(r);
  }
  int32_t FurtherColumns(int32_t r) override { return static_cast<int32_t>(rows[r].cols.size()); }
  // Columns count from 1, so column c sits at cols[c - 1]. A row that is too short reads as empty
  // text, and SetColumn lengthens it when needed.
  std::string Column(int32_t r, int32_t c) override {
    return c - 1 < static_cast<int32_t>(rows[r].cols.size()) ? rows[r].cols[c - 1] : "";
  }
  void SetColumn(int32_t r, int32_t c, const std::string& t) override {
    if (static_cast<int32_t>(rows[r].cols.size()) < c) rows[r].cols.resize(c);
    rows[r].cols[c - 1] = t;
  }
  std::string SamplePath(const std::string& text) override { return folder + "\\" + text; }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    return confirm;
  }
  CreateAnswer AskCreate(const std::string& text) override {
    questions.push_back(text);
    CreateAnswer a = answers.empty() ? CreateAnswer::No : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  }
  // Writes the table to disk next to the sample, because the run goes on to read it from there.
  bool MakeFrequencyTable(const std::string& text) override {
    made.push_back(text);
    auto it = tablesToMake.find(text);
    return it != tablesToMake.end() && WriteTable(SamplePath(text), it->second);
  }
  // The five timing values are columns 2 to 6, after the alias in column 1. A copy is lengthened
  // first, so short rows give empty texts instead of reading past the end.
  std::vector<std::string> Timing(int r) {
    std::vector<std::string> c = rows[r].cols;
    c.resize(8);
    return {c.begin() + 1, c.begin() + 6};
  }
};

std::vector<std::string> Cols(std::initializer_list<const char*> t) { return {t.begin(), t.end()}; }

TEST(ParamEstimate, RunsOverTheListAndAsksForMissingTables) {
  ScratchFolder dir;
  FakeList list;
  list.folder = dir.path();
  // 101 voiced frames are counted as V = 100, since the frame that starts the run is left out. The
  // row must therefore match the first case of EstimatesByClassAndFitsToTheSample.
  ASSERT_TRUE(WriteTable(dir / "あ.wav", ShapedTable(10, 5, 101, 200)));
  ASSERT_TRUE(WriteTable(dir / "か.wav", ShapedTable(10, 5, 101, 200)));
  list.rows = {
      {"あ.wav", Cols({"あ", "", "", "", "", "", "", "1"})},
      {"い.wav", Cols({"い", "", "", "", "", "", "", "2"})},                // no table: "No"
      {"か.wav", Cols({"か", "5", "", "", "", "", "", "3"})},               // offset set: kept
      {"う.wav", Cols({"う", "", "", "", "", "", "", "4"})},                // made on "Yes"
      {"", Cols({})},
  };
  list.tablesToMake["う.wav"] = ShapedTable(0, 0, 30, 60);
  list.answers = {EstimateHost::CreateAnswer::No, EstimateHost::CreateAnswer::Yes};
  EstimateParameters(list);
  EXPECT_EQ(list.questions.front(), "パラメータの推定を行います");
  EXPECT_EQ(list.Timing(0), Cols({"58", "109", "638", "0", "0"}));
  EXPECT_EQ(list.Timing(1), Cols({"", "", "", "", ""}));
  // The opening confirmation is question 0, so the first question about a missing table is number
  // 1.
  EXPECT_EQ(list.questions[1], "い.wavの周波数表を作成しますか？\n「いいえ」：スキップ\n「キャンセル」：処理を中断");
  EXPECT_EQ(list.Timing(2), Cols({"5", "", "", "", ""}));  // fits: unchanged
  EXPECT_EQ(list.made, Cols({"う.wav"}));
  EXPECT_EQ(list.Timing(3)[0], "0");
  EXPECT_EQ(list.Timing(3)[1], "58");  // 30 * m / 3 rounded down
  EXPECT_EQ(list.rows[0].cols[7], "1");  // the sort key is not touched
  EXPECT_EQ(list.shown, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(list.rows[4].selected);  // the selection ends on the last row
}

TEST(ParamEstimate, CancelEndsTheRunAndMultiSelectTakesSelectedRows) {
  ScratchFolder dir;
  FakeList list;
  list.folder = dir.path();
  ASSERT_TRUE(WriteTable(dir / "あ.wav", ShapedTable(10, 5, 101, 200)));
  ASSERT_TRUE(WriteTable(dir / "え.wav", ShapedTable(10, 5, 101, 200)));
  list.rows = {{"あ.wav", Cols({"あ"})}, {"い.wav", Cols({"い"})}, {"え.wav", Cols({"え"})}};
  // The second row has no table, so Cancel is given there. The first row keeps its finished
  // values; the third has a table and would have been filled had the run gone on.
  list.answers = {EstimateHost::CreateAnswer::Cancel};
  EstimateParameters(list);
  EXPECT_EQ(list.Timing(0)[0], "58");
  EXPECT_EQ(list.Timing(2)[0], "");  // not reached

  FakeList multi;
  multi.folder = dir.path();
  multi.multi = true;
  multi.rows = {{"あ.wav", Cols({"あ"}), false}, {"え.wav", Cols({"え"}), true}};
  EstimateParameters(multi);
  EXPECT_EQ(multi.questions, Cols({"選択範囲のパラメータを推定します"}));
  EXPECT_EQ(multi.Timing(0)[0], "");
  EXPECT_EQ(multi.Timing(1)[0], "58");
  // Rows are not shown one by one here: SelectAndShow would clear the very selection the run works
  // through.
  EXPECT_TRUE(multi.shown.empty());

  FakeList cancelled;
  cancelled.folder = dir.path();
  cancelled.confirm = false;
  cancelled.rows = {{"あ.wav", Cols({"あ"})}};
  EstimateParameters(cancelled);
  EXPECT_EQ(cancelled.Timing(0)[0], "");
}

}  // namespace
}  // namespace nesk
