#include <gtest/gtest.h>

#include <cmath>
#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "mainwindow/EnvelopeCommands.h"
#include "model_fixture.h"
#include "songdata/FreqTableFile.h"
#include "songdata/NoteData.h"
#include "songdata/PrefixMap.h"
#include "test_wav.h"

namespace nesk::test {
namespace {

class EnvelopeCommandsTest : public ModelTest {
 protected:
  // n sung notes of 480 units, each with the given NoteData.
  void SetSong(const std::vector<std::string>& datas) {
    NoteSequence& s = M().Song();
    s = NoteSequence{};
    for (const std::string& d : datas) {
      s.Notes.push_back(36);
      s.Lengs.push_back(480);
      s.Words.push_back("a");
      s.Datas.push_back(d);
    }
  }
  void Select(int32_t a, int32_t b) {
    M().Song().SelStart = a;
    M().Song().SelEnd = b;
  }
  std::vector<std::string>& Datas() { return M().Song().Datas; }
};

std::string Timing(const std::string& t) { return t + "\t\t\t\t\t"; }

TEST_F(EnvelopeCommandsTest, CrossFadeTreatsThePairsFromTheNoteBeforeTheSelection) {
  SetSong(std::vector<std::string>(6, Timing("30:20")));
  const std::vector<std::string> before = Datas();
  Select(5, 3);
  ASSERT_TRUE(M().Trigger("mnCrossFadeEnv"));
  for (int i : {0, 1}) EXPECT_EQ(Datas()[i], before[i]) << i;
  for (int i : {2, 3, 4, 5}) EXPECT_NE(Datas()[i], before[i]) << i;
  // Note 3 both fades in (from the pair 2,3) and out (pair 3,4).
  EXPECT_EQ(GetNoteOption(Datas()[3], "env"), "0 20 20 0 100 100 0");
  EXPECT_EQ(GetNoteOption(Datas()[2], "env"), "0 5 20 0 100 100 0");
  EXPECT_TRUE(M().Editor().History().ProjectModified);

  M().Editor().UndoLast();
  EXPECT_EQ(Datas(), before);
  M().Editor().RedoNext();
  EXPECT_EQ(GetNoteOption(Datas()[3], "env"), "0 20 20 0 100 100 0");
}

TEST_F(EnvelopeCommandsTest, CrossFadeRecordsNothingWhenNoPairChanges) {
  struct Case {
    std::vector<std::string> datas;
    std::vector<std::string> words;
    int32_t a, b;
  } cases[] = {
      {std::vector<std::string>(3, Timing("30:20")), {"a", "a", "a"}, 0, 0},  // first note alone
      {std::vector<std::string>(3, Timing("30:9.9")), {"a", "a", "a"}, 0, 2},  // overlap under 10 ms
      {std::vector<std::string>(3, Timing("30:20")), {"a", "R", "a"}, 1, 1},  // a rest
      {std::vector<std::string>(3, Timing("30:20")), {"a", "a", "a"}, 3, 3},  // nothing selected
  };
  for (const Case& c : cases) {
    SetSong(c.datas);
    M().Song().Words = c.words;
    Select(c.a, c.b);
    M().Editor().ClearUndoSteps();
    const std::vector<std::string> before = Datas();
    M().Trigger("mnCrossFadeEnv14");
    EXPECT_EQ(Datas(), before);
    EXPECT_TRUE(M().Editor().PopUndoText().empty());
  }
}

TEST_F(EnvelopeCommandsTest, ResetSetsOrRemovesTheEnvelope) {
  SetSong({Timing("") + "env=1 2 3 4 5 6 7", Timing(""), Timing("") + "env=0 5 35 0 100 100 0"});
  Select(0, 2);
  EditorSettings().DefaultEnv = "";
  M().Trigger("mnResetEnvelop");
  for (const std::string& d : Datas()) EXPECT_EQ(GetNoteOption(d, "env"), "");
  const std::string undo = M().Editor().PopUndoText();
  // Only the two notes that had an envelope are in the step.
  EXPECT_EQ(std::count(undo.begin(), undo.end(), '\n'), 2);
  EditorSettings().DefaultEnv = "0 10 35 0 100 100 0";
  M().Trigger("mnResetEnvelop");
  for (const std::string& d : Datas()) EXPECT_EQ(GetNoteOption(d, "env"), "0 10 35 0 100 100 0");
}

TEST_F(EnvelopeCommandsTest, EnvelopeDialogKeepsAnUneditedVelocity) {
  struct Case {
    const char* timing;
    const char* newPre;  // nullptr: not edited
    bool ok;
    const char* timingAfter;
    bool recorded;
  } cases[] = {
      {"30:10:150", nullptr, true, "30:10:150", false},
      {"30:10:150", "40", true, "40:10", true},
      {"30:10:150", "40", false, "30:10:150", false},
      {"", nullptr, true, ":", true},
  };
  for (const Case& c : cases) {
    SetSong({Timing(c.timing), Timing("")});
    Select(0, 0);
    M().Editor().ClearUndoSteps();
    Ui().envelopeDialog = [&c](EnvelopeDialogArgs& a) {
      if (c.newPre) a.Pre = c.newPre;
      return c.ok;
    };
    M().Trigger("mnEnvelope");
    EXPECT_EQ(GetNoteDataField(Datas()[0], kNoteTiming), c.timingAfter) << c.timing;
    EXPECT_EQ(!M().Editor().PopUndoText().empty(), c.recorded) << c.timing;
  }
  // Two notes selected: no dialog.
  SetSong({Timing(""), Timing("")});
  Select(0, 1);
  bool shown = false;
  Ui().envelopeDialog = [&shown](EnvelopeDialogArgs&) { return shown = true; };
  M().Trigger("mnEnvEdit");
  EXPECT_FALSE(shown);
}

TEST_F(EnvelopeCommandsTest, EnvelopeEditWritesTheEnvItem) {
  struct Case {
    std::string data, env, result;
  } cases[] = {
      {"\t\t\t\t\t", "1 2 3", "1:2\t\t\t\t\tenv=1 2 3"},
      {"\t\t\t\t\ta=1\\nenv=5", "", "1:2\t\t\t\t\ta=1\\n"},
      {"\t\t\t\t\ta=1", "7", "1:2\t\t\t\t\ta=1\\nenv=7"},
  };
  for (Case& c : cases) {
    ApplyEnvelopeEdit(c.data, c.env, "1", "2");
    EXPECT_EQ(c.data, c.result);
  }
}

TEST_F(EnvelopeCommandsTest, CorrectNoteParamsShortensATooLongPreutterance) {
  // 100 ms at tempo 120 is 384 units; the note after it has pre 80, ovl 10.
  SetSong({Timing(""), Timing("80:10")});
  M().Song().Lengs[0] = 384;
  ASSERT_TRUE(CorrectNoteParams(M().Song(), 1, 120));
  EXPECT_EQ(GetNoteOption(Datas()[1], "stp"), "22.857");
  EXPECT_EQ(GetNoteDataField(Datas()[1], kNoteTiming), "57.142:7.142");
  // Corrected once, the note needs no more.
  EXPECT_FALSE(CorrectNoteParams(M().Song(), 1, 120));

  // Through the menu: one step, undone exactly.
  SetSong({Timing(""), Timing("80:10:100"), Timing("20:5")});
  M().Song().Lengs[0] = 384;
  const std::vector<std::string> before = Datas();
  Select(1, 2);
  M().Editor().ClearUndoSteps();
  M().Trigger("mnCorrectParams");
  EXPECT_EQ(GetNoteDataField(Datas()[1], kNoteTiming), "57.142:7.142");
  M().Editor().UndoLast();
  EXPECT_EQ(Datas(), before);
}

// The texts of a note that the commands compute: timings, start point and
// envelope.
std::vector<std::string> ComputedTexts(const std::string& data) {
  return {GetNoteDataField(data, kNoteTiming), GetNoteOption(data, "stp"), GetNoteOption(data, "env")};
}

// Whether every number of the text is finite ("nan", "inf" and overflowing
// figures are not); words that are no number are not looked at.
bool AllFinite(const std::string& text) {
  std::string token;
  for (size_t k = 0; k <= text.size(); ++k) {
    if (k < text.size() && text[k] != ':' && text[k] != ' ' && text[k] != ',') {
      token += text[k];
      continue;
    }
    if (!token.empty()) {
      char* end = nullptr;
      const double v = std::strtod(token.c_str(), &end);
      if (*end == '\0' && !std::isfinite(v)) return false;
    }
    token.clear();
  }
  return true;
}

TEST_F(EnvelopeCommandsTest, HostileTimingsAndTemposNeverDivideByZero) {
  for (const char* t : {"x:y", "1e999:-1e999", "-5:-5", "0:0", "nan:nan", ":"}) {
    SetSong({Timing(t), Timing(t), Timing(t) + "tempo=0", Timing(t) + "env=x y z\\nstp=1e999"});
    M().Song().Lengs = {-5, 0, 1, 2000000000};
    Select(0, 3);
    for (const char* command : {"mnCorrectParams", "mnCrossFadeEnv", "mnCrossFadeEnv14"}) {
      const std::vector<std::string> before = Datas();
      std::feclearexcept(FE_DIVBYZERO);
      M().Trigger(command);
      EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO)) << t << " " << command;
      // Whatever a command writes is a finite number; what it leaves may be
      // the hostile text it found.
      for (size_t i = 0; i < Datas().size(); ++i) {
        const std::vector<std::string> was = ComputedTexts(before[i]), is = ComputedTexts(Datas()[i]);
        for (size_t k = 0; k < is.size(); ++k)
          if (is[k] != was[k]) {
            EXPECT_TRUE(AllFinite(is[k])) << t << " " << command << " note " << i << ": " << is[k];
          }
      }
    }
    // With a tempo of 0 from the second note on, nothing can be worked out
    // for those notes: the correction leaves them as they were.
    SetSong({Timing(t), Timing(t) + "tempo=0", Timing(t)});
    const std::vector<std::string> before = Datas();
    Select(0, 2);
    M().Trigger("mnCorrectParams");
    EXPECT_EQ(Datas()[1], before[1]) << t;
    EXPECT_EQ(Datas()[2], before[2]) << t;
  }
}

TEST(RenderCacheRule, OnlyEnvelopeChangesKeepTheRender) {
  struct Case {
    const char* before;
    const char* after;
    bool stale;
  } cases[] = {
      {"1:2\t\t\t\t\tenv=1 2", "1:2\t\t\t\t\tenv=3 4", false},
      {"1:2\t\t\t\t\t", "1:2\t\t\t\t\tenv=3 4", false},
      {"1:2\t\t\t\t\t", "1:3\t\t\t\t\t", true},
      {"1:2\t\t\t\t\tenv=1", "1:2\t\t\t\t\tenv=1\\nstp=5", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ChangesRender(c.before, c.after), c.stale) << c.after;
}

using testing_wav::Tone;

// Two sung A4 notes whose cached renders are out of phase: the optimisation
// moves note 1's start point.
class CrossFadeOptimisationTest : public EnvelopeCommandsTest {
 protected:
  void SetUp() override {
    EnvelopeCommandsTest::SetUp();
    std::filesystem::create_directories(In("cache"));
    M().Project().CacheDir = In("cache");
    M().Project().VoiceDir = In("voice");
    LoadPrefixMap(M().Project().VoiceDir);  // as start-up does with the project's bank
    SetSong({"0:20\t\t\t\t\t", "25:20\t\t\t\t\t"});
    for (int32_t& n : M().Song().Notes) n = 45;
    M().Song().Words = {"a", "i"};
  }
  void Renders() {
    ASSERT_TRUE(testing_wav::WritePcmWav(In("cache/0_a_A4_125.wav"), Tone(8000)));
    ASSERT_TRUE(testing_wav::WritePcmWav(In("cache/1_i_A4_125.wav"), Tone(3000)));
  }
  bool Cached(int i) {
    return std::filesystem::exists(In(i == 0 ? "cache/0_a_A4_125.wav" : "cache/1_i_A4_125.wav"));
  }
  int Steps() { return M().Editor().History().UndoCount; }
  // Either answer to the cache question records the step; the moved note's
  // render is stale either way, the other note's goes only on Yes.
  void ExpectOptimised(const std::vector<std::string>& before, UiAnswer answer) {
    EXPECT_EQ(GetNoteOption(Datas()[1], "stp"), "0.227");
    EXPECT_EQ(Datas()[0], before[0]);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, GetMessageText("適用範囲のキャッシュを削除しますか？"));
    EXPECT_EQ(Ui().messages[0].buttons, UiButtons::YesNo);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(M().Editor().History().UndoCaptions[0], GetMessageText("クロスフェード最適化"));
    EXPECT_TRUE(M().Editor().History().ProjectModified);
    EXPECT_FALSE(Cached(1));
    EXPECT_EQ(Cached(0), answer == UiAnswer::No);
    EXPECT_EQ(View().lastFocus, "Picture2");
    M().Editor().UndoLast();
    EXPECT_EQ(Datas(), before);
  }
};

TEST_F(CrossFadeOptimisationTest, MovesTheStartPointAndDeletesTheCachesOnYes) {
  Renders();
  const std::vector<std::string> before = Datas();
  Select(0, 1);
  Ui().answers = {UiAnswer::Yes};
  ASSERT_TRUE(M().Trigger("mnCorrectCrossFade"));
  ExpectOptimised(before, UiAnswer::Yes);
}

TEST_F(CrossFadeOptimisationTest, AnsweringNoStillRecordsTheStep) {
  Renders();
  const std::vector<std::string> before = Datas();
  Select(1, 0);
  Ui().answers = {UiAnswer::No};
  ASSERT_TRUE(M().Trigger("cmdCorrectCrossFade"));
  ExpectOptimised(before, UiAnswer::No);
}

TEST_F(CrossFadeOptimisationTest, WithoutRendersOrOnTheFirstNoteNothingIsRecorded) {
  for (int32_t sel : {0, 1}) {
    Select(sel, sel);
    Ui().messages.clear();
    const std::vector<std::string> before = Datas();
    ASSERT_TRUE(M().Trigger("cmdCorrectCrossFade"));
    EXPECT_EQ(Datas(), before);
    EXPECT_EQ(Steps(), 0);
    ASSERT_EQ(Ui().messages.size(), 1u) << sel << " " << Ui().messages[0].text;
    EXPECT_EQ(Ui().messages[0].text, GetMessageText("対象なし/最適化済み/キャッシュがありません"));
  }
}

TEST_F(CrossFadeOptimisationTest, AnAbortStopsAtTheNextNote) {
  Renders();
  Select(0, 1);
  AbortRequested = -1;  // cleared when the command starts
  Ui().answers = {UiAnswer::No};
  ASSERT_TRUE(M().Trigger("mnCorrectCrossFade"));
  EXPECT_EQ(Steps(), 1);
  View().onLetEventsThrough = [] { AbortRequested = -1; };
  SetSong({"0:20\t\t\t\t\t", "25:20\t\t\t\t\t"});
  for (int32_t& n : M().Song().Notes) n = 45;
  M().Song().Words = {"a", "i"};
  Renders();
  Ui().messages.clear();
  ASSERT_TRUE(M().Trigger("mnCorrectCrossFade"));
  EXPECT_EQ(GetNoteOption(Datas()[1], "stp"), "");
  EXPECT_EQ(Steps(), 1);
  AbortRequested = 0;
}

// A bank with a.wav (a table of 880 Hz on average) and i.wav (no table).
class StretchTest : public EnvelopeCommandsTest {
 protected:
  void SetUp() override {
    EnvelopeCommandsTest::SetUp();
    std::filesystem::create_directories(In("voice"));
    WriteBytes(In("voice/oto.ini"), "a.wav=a,0,0,0,80,20\r\ni.wav=i,0,0,0,60,10\r\n");
    FrqHeader h;
    h.freq_avg = 880;
    h.length = 2;
    ASSERT_TRUE(WriteFrqFile(h, {880, 1, 880, 1}, In("voice") + "\\a.wav"));
    M().Project().VoiceDir = In("voice");
    LoadPrefixMap(M().Project().VoiceDir);  // as start-up does with the project's bank
    LoadOtoIni(M().Project().VoiceDir);
  }
};

TEST_F(StretchTest, ScalesTheBanksTimingsByTheSamplesPitch) {
  SetSong({"50:5:80\t\t\t\t\t", "\t\t\t\t\t", "7:3\t\t\t\t\t", "\t\t\t\t\t"});
  M().Song().Notes = {45, 57, 45, 45};  // A4 (d = 2), A5 (d = 1)
  M().Song().Words = {"a", "a", "i", "R"};
  const std::vector<std::string> before = Datas();
  Select(0, 3);
  ASSERT_TRUE(M().Trigger("mnForStretch"));
  EXPECT_EQ(GetNoteDataField(Datas()[0], kNoteTiming), "160:40");  // own timing and velocity replaced
  EXPECT_EQ(GetNoteDataField(Datas()[1], kNoteTiming), "80:20");   // at the sample's pitch
  EXPECT_EQ(Datas()[2], before[2]);                                 // no table
  EXPECT_EQ(Datas()[3], before[3]);                                 // a rest has no entry
  ASSERT_EQ(M().Editor().History().UndoCount, 1);
  EXPECT_EQ(M().Editor().History().UndoCaptions[0], GetMessageText("stretchの補正"));
  M().Editor().UndoLast();
  EXPECT_EQ(Datas(), before);
}

TEST_F(StretchTest, AnUnusableTableOrNothingSelectedChangesNothing) {
  FrqHeader h;
  h.freq_avg = 0;
  h.length = 1;
  ASSERT_TRUE(WriteFrqFile(h, {0, 0}, In("voice") + "\\a.wav"));
  SetSong({"50:5\t\t\t\t\t"});
  M().Song().Notes = {45};
  const std::vector<std::string> before = Datas();
  for (int32_t sel : {0, 1}) {
    Select(sel, sel);
    ASSERT_TRUE(M().Trigger("mnForStretch"));
    EXPECT_EQ(Datas(), before);
    EXPECT_EQ(M().Editor().History().UndoCount, 0);
  }
}

}  // namespace
}  // namespace nesk::test
