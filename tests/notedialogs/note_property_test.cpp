#include <gtest/gtest.h>

#include "notedialogs/NoteProperty.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/ProjectFile.h"

namespace nesk {
namespace {

NoteSequence Song(std::initializer_list<std::tuple<std::string, int32_t, std::string>> notes) {
  NoteSequence s;
  for (auto& [w, l, d] : notes) {
    s.Words.push_back(w);
    s.Lengs.push_back(l);
    s.Notes.push_back(36);
    s.Datas.push_back(d);
  }
  return s;
}

class NotePropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    ClearVoiceData();
  }
  NotePropertyModel m;
};

TEST_F(NotePropertyTest, ALyricTheProjectFileCannotKeepIsRefusedWithItsCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"한🎵", "한🎵"},
      {"あ한", "한"},
      {"声①ｱ", ""},  // kanji, NEC special characters and half-width kana are kept
  };
  for (const auto& [lyric, outside] : cases) {
    SCOPED_TRACE(lyric);
    NoteSequence s = Song({{"あ", 480, ""}});
    m.OpenProperty(0, 0, s);
    m.TextChanged(PropField::Word, lyric);
    EXPECT_EQ(m.ValidateOk(), outside.empty());
    if (outside.empty()) {
      EXPECT_TRUE(m.refusal.empty());
      m.WriteBackProperty(0, 0, s);
      EXPECT_EQ(s.Words[0], lyric);
    } else {
      EXPECT_NE(m.refusal.find(outside), std::string::npos) << m.refusal;
    }
  }
}

TEST_F(NotePropertyTest, SingleNoteUnchangedPutsBThenNThenOtherFlags) {
  NoteSequence s = Song({{"あ", 480, "30:10:50\t80\t5\t0Q120 3\tg5B40N\tstp=20\\ntempo=130"}});
  m.OpenProperty(0, 0, s);
  EXPECT_EQ(m.caption, "音符「あ」のプロパティ");
  EXPECT_EQ(m.Box(PropField::Bre).text, "40");
  EXPECT_EQ(m.noFilter, TriState::Checked);
  EXPECT_EQ(m.Box(PropField::Flags).text, "g5");
  EXPECT_EQ(m.Box(PropField::OtherCommands).text, "20");
  EXPECT_EQ(m.optionsText, "tempo=130");
  EXPECT_EQ(m.volumeScroll, -80);
  ASSERT_TRUE(m.ValidateOk());
  m.WriteBackProperty(0, 0, s);
  EXPECT_EQ(s.Datas[0], "30:10:50\t80\t5\t0Q120 3\tB40Ng5\ttempo=130\\nstp=20");
  EXPECT_EQ(s.Lengs[0], 480);
}

TEST_F(NotePropertyTest, LengthIsTakenOnlyFromAPositiveNumber) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  for (Case c : {Case{"120.5", 482}, Case{"0", 960}, Case{"-5", 960}, Case{"abc", 960}, Case{"", 960}}) {
    NoteSequence s = Song({{"あ", 960, ""}, {"い", 960, ""}});
    m.OpenProperty(0, 1, s);
    m.TextChanged(PropField::Leng, c.text);
    m.WriteBackProperty(0, 1, s);
    EXPECT_EQ(s.Lengs[0], c.expected) << c.text;
    EXPECT_EQ(s.Lengs[1], c.expected) << c.text;
  }
}

TEST_F(NotePropertyTest, ARestKeepsOnlyTempoAndLabel) {
  NoteSequence s = Song({{"あ", 480, "30::\t80\t\t\tB40\tlabel=A\\nstp=5\\ntempo=150\\nenv=0 5 35 0 100 100 0"},
                         {"R", 480, "1:2:3\t50\t\t\t\tlabel=B"}});
  m.OpenProperty(0, 0, s);
  m.TextChanged(PropField::Word, "R");
  ASSERT_TRUE(m.ValidateOk());
  m.WriteBackProperty(0, 0, s);
  EXPECT_EQ(s.Words[0], "R");
  EXPECT_EQ(s.Datas[0], "\t\t\t\t\ttempo=150\\nlabel=A");
  // A rest inside a range loses its other data even with its lyric untouched.
  m.OpenProperty(0, 1, s);
  m.WriteBackProperty(0, 1, s);
  EXPECT_EQ(s.Datas[1], "\t\t\t\t\tlabel=B");
}

TEST_F(NotePropertyTest, OkHoldsBackOutOfRangeIntensityAndBreathiness) {
  NoteSequence s = Song({{"あ", 480, ""}});
  m.OpenProperty(0, 0, s);
  m.TextChanged(PropField::Bre, "150");
  EXPECT_FALSE(m.ValidateOk());
  EXPECT_EQ(m.Box(PropField::Bre).text, "100");
  EXPECT_TRUE(m.ValidateOk());
  // Intensity cannot be typed beyond 0..200: the box goes back to the scroll bar.
  m.TextChanged(PropField::Volume, "120");
  EXPECT_EQ(m.volumeScroll, -120);
  m.TextChanged(PropField::Volume, "300");
  EXPECT_EQ(m.Box(PropField::Volume).text, "120");
  m.TextChanged(PropField::Modulation, "-150");
  EXPECT_EQ(m.modulationScroll, 150);
  m.ModulationScrolled(-20);
  EXPECT_EQ(m.Box(PropField::Modulation).text, "20");
  // Texts that are not numbers are emptied by OK.
  m.TextChanged(PropField::Offset, "x1");
  EXPECT_TRUE(m.ValidateOk());
  EXPECT_EQ(m.Box(PropField::Offset).text, "");
}

TEST_F(NotePropertyTest, RangeComparesOnlySungNotesForData) {
  NoteSequence s = Song({{"R", 480, "\t50"}, {"あ", 480, "\t80\t\t\tH3\tstp=5"}, {"い", 480, "\t80\t\t\tH3\tstp=9"}});
  m.OpenProperty(0, 2, s);
  EXPECT_EQ(m.caption, "選択範囲のプロパティ");
  EXPECT_TRUE(m.Box(PropField::Volume).applied);
  EXPECT_EQ(m.Box(PropField::Volume).text, "80");
  EXPECT_FALSE(m.Box(PropField::Word).applied);
  EXPECT_TRUE(m.Box(PropField::Leng).applied);
  EXPECT_FALSE(m.Box(PropField::OtherCommands).applied);  // stp differs
  EXPECT_TRUE(m.othersEnabled);                            // the rest is shared
  m.WriteBackProperty(0, 2, s);
  EXPECT_EQ(s.Datas[1], "::\t80\t\t\tH3\tstp=5");
  EXPECT_EQ(s.Datas[2], "::\t80\t\t\tH3\tstp=9");
}

TEST_F(NotePropertyTest, MixedValuesShowSkippedBoxesAndKeepEachValue) {
  NoteSequence s = Song({{"あ", 480, "\t70\t\t\tB10N\tp=1"}, {"い", 480, "\t90\t\t\tB20\tp=2"}});
  m.OpenProperty(0, 1, s);
  EXPECT_FALSE(m.Box(PropField::Volume).applied);
  EXPECT_EQ(m.Box(PropField::Volume).text, "");
  EXPECT_FALSE(m.Box(PropField::Bre).applied);
  EXPECT_EQ(m.noFilter, TriState::Grayed);
  EXPECT_FALSE(m.othersEnabled);
  m.TextChanged(PropField::Modulation, "7");  // typing applies a box in range mode
  EXPECT_TRUE(m.Box(PropField::Modulation).applied);
  m.WriteBackProperty(0, 1, s);
  EXPECT_EQ(s.Datas[0], "::\t70\t7\t\tB10N\tp=1");
  EXPECT_EQ(s.Datas[1], "::\t90\t7\t\tB20\tp=2");
}

TEST_F(NotePropertyTest, DoubleClickTogglesOnlyInRangeMode) {
  NoteSequence s = Song({{"あ", 480, "\t70"}, {"い", 480, "\t70"}});
  m.OpenProperty(0, 1, s);
  m.DoubleClicked(PropField::Volume);
  EXPECT_FALSE(m.Box(PropField::Volume).applied);
  m.DoubleClicked(PropField::Volume);
  EXPECT_TRUE(m.Box(PropField::Volume).applied);
  // A ticked N box clicked in range mode becomes indeterminate, not unticked.
  m.noFilter = TriState::Checked;
  m.NoFilterClicked(TriState::Checked, TriState::Unchecked);
  EXPECT_EQ(m.noFilter, TriState::Grayed);
  m.OpenProperty(0, 0, s);
  m.DoubleClicked(PropField::Volume);
  EXPECT_TRUE(m.Box(PropField::Volume).applied);
}

TEST_F(NotePropertyTest, OthersTextRoundTripsThroughTheTextDialog) {
  NoteSequence s = Song({{"あ", 480, "\t\t\t\t\tenv=0 5 35\\nstp=3\\nlabel=x"}});
  m.OpenProperty(0, 0, s);
  EXPECT_EQ(m.OthersDialogText(), "env=0,5,35\r\nlabel=x");
  m.OthersDialogReturned("env=0,5, 35\r\nlabel=y\r\nstp=9");
  m.WriteBackProperty(0, 0, s);
  // The STP box is applied with the note's own 3, so it wins over the typed 9.
  EXPECT_EQ(s.Datas[0], "::\t\t\t\t\tenv=0 5 35\\nlabel=y\\nstp=3");
}

TEST_F(NotePropertyTest, NoteWithDigitsAfterNLosesIt) {
  NoteSequence s = Song({{"あ", 480, "\t\t\t\tN5H2"}});
  m.OpenProperty(0, 0, s);
  EXPECT_EQ(m.noFilter, TriState::Unchecked);
  m.WriteBackProperty(0, 0, s);
  EXPECT_EQ(s.Datas[0], "::\t\t\t\tH2\t");
}

TEST_F(NotePropertyTest, SingleEntryGivesBackTimingFlagsAndOptions) {
  CurrentPrefixMap().Clear();
  m.OpenSingle(36, 482, "あ", "30:10:50\t80\t0\t\tB40,N,g5\tstp=20", 0, 120, "");
  EXPECT_EQ(m.Box(PropField::Leng).text, "120.5");
  EXPECT_EQ(m.Box(PropField::Offset).text, "30");
  EXPECT_EQ(m.Box(PropField::Bre).text, "40");
  EXPECT_EQ(m.noFilter, TriState::Checked);
  EXPECT_EQ(m.Box(PropField::Flags).text, "g5");
  EXPECT_EQ(m.Box(PropField::OtherCommands).text, "stp=20");
  EXPECT_FALSE(m.pitchButtonEnabled);
  EXPECT_EQ(m.pitchButtonCaption, "原音を設定してください");
  int32_t note = 0, leng = 0;
  std::string word, data;
  m.WriteBackSingle(note, leng, word, data);
  EXPECT_EQ(note, 36);
  EXPECT_EQ(leng, 482);
  EXPECT_EQ(word, "あ");
  EXPECT_EQ(data, "30:10\t80\t0\t\tB40Ng5\tstp=20");

  // Every box emptied, N unticked, no pitch list: empty data.
  for (int f = 0; f < kPropFieldCount; ++f) m.boxes[f].text.clear();
  m.noFilter = TriState::Unchecked;
  m.WriteBackSingle(note, leng, word, data);
  EXPECT_EQ(data, "");

  // A range view keeps "*" for skipped boxes and joins the flag parts with commas.
  m.OpenSingle(-1, -1, "*", "*:*\t80\t*\t\t*,*,*\t*", -1, 120, "/v");
  EXPECT_EQ(m.caption, "選択範囲の音符のプロパティ");
  EXPECT_FALSE(m.pitchButtonEnabled);
  m.WriteBackSingle(note, leng, word, data);
  EXPECT_EQ(word, "*");
  EXPECT_EQ(leng, -1);
  EXPECT_EQ(note, -1);
  EXPECT_EQ(data, "*:*\t80\t*\t\t*,*,*\t*");
}

}  // namespace
}  // namespace nesk

namespace nesk {
namespace {

// Intensity and modulation texts of any size put the box back to the scroll
// bar (the most negative whole number once was negated).
TEST_F(NotePropertyTest, IntensityOfAnySizeGoesBackToTheScrollBar) {
  NoteSequence s = Song({{"あ", 480, "\t80\t5\t\t\t"}});
  m.OpenProperty(0, 0, s);
  for (const char* text : {"-9.3e18", "-9223372036854775808", "9.3e18", "-1e308"}) {
    m.TextChanged(PropField::Volume, text);
    EXPECT_EQ(m.Box(PropField::Volume).text, "80") << text;
    m.TextChanged(PropField::Modulation, text);
    EXPECT_EQ(m.Box(PropField::Modulation).text, "5") << text;
  }
}

// Times beyond the range a project keeps, and tempo or timing options beyond
// theirs, keep the dialog open with a reason; a lyric's TAB and line breaks
// never reach the song.
TEST_F(NotePropertyTest, OkTakesEveryTimeListTheProjectReaderTakesAndRefusesTheOnesItRefuses) {
  // Each line is read by the project reader; a note it keeps passes OK
  // untouched in every view, and a list it refuses, put into a note as the
  // note would hold it, is refused there too.
  struct Case {
    const char* key;    // in the file
    const char* value;  // in the file
    const char* option;  // the note option it becomes
    bool taken;
  } cases[] = {
      {"Envelope", "0,5,35,0,100,100,0;1e5", "env", true},  // the last item reads 0
      {"Envelope", "0,5,,0,100,100,0", "env", true},
      {"Envelope", "0,5,35,0,100,100,1e5", "env", false},
      {"Envelope", "0,5,35;1e5,0,100,100,0,%,10,10,100", "env", true},
      {"PBS", "-30;1e5", "PBS", false},  // the portamento lists split at semicolons too
      {"PBW", "40;50", "PBW", true},
      {"VBR", "65,180,35;7e4", "VBR", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    int32_t len = 480, note = 60;
    std::string lyric, data;
    ParseNoteSection(std::string("Lyric=\xE3\x81\x82\n") + c.key + "=" + c.value, len, lyric, note, data);
    ASSERT_EQ(GetNoteOption(data, c.option).empty(), !c.taken) << data;
    if (!c.taken) SetNoteOption(data, c.option, c.value);
    NoteSequence s = Song({{lyric, len, data}});
    m.OpenProperty(0, 0, s);
    EXPECT_EQ(m.ValidateOk(), c.taken) << "range: " << m.refusal;
    for (int32_t id : {0, -1}) {
      m.OpenSingle(note, len, lyric, data, id, 120, "");
      EXPECT_EQ(m.ValidateOk(), c.taken) << "single " << id << ": " << m.refusal;
    }
  }
}

TEST_F(NotePropertyTest, OkRefusesTimesAndOptionsOutOfRange) {
  struct Case {
    const char* what;
    PropField field;
    const char* text;
    const char* others;
    const char* boxAfter;
    const char* refusal;
  } cases[] = {
      {"pre-utterance 1e15", PropField::Offset, "1e15", "", "60000",
       "先行発声は -60000 から 60000 の範囲で指定してください。"},
      {"overlap -60001", PropField::Overlap, "-60001", "", "-60000",
       "オーバーラップは -60000 から 60000 の範囲で指定してください。"},
      {"start point 1e9", PropField::OtherCommands, "1e9", "", "60000",
       "STPは -60000 から 60000 の範囲で指定してください。"},
      {"pre-utterance 60000", PropField::Offset, "60000", "", "60000", ""},
      {"tempo 120120 in the others", PropField::Offset, "10", "tempo=120120", "10",
       "テンポは 3.5 から 600 の範囲で指定してください。"},
      {"portamento 1e17 in the others", PropField::Offset, "10", "PBS=-1e17\r\nPBW=40", "10",
       "PBSは -60000 から 60000 の範囲で指定してください。"},
      {"tempo 140 in the others", PropField::Offset, "10", "tempo=140\r\nPBW=40,50", "10", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoteSequence s = Song({{"あ", 480, "\t\t\t\t\t"}});
    m.OpenProperty(0, 0, s);
    m.TextChanged(c.field, c.text);
    if (*c.others) m.OthersDialogReturned(c.others);
    m.othersEnabled = *c.others != 0;
    EXPECT_EQ(m.ValidateOk(), !*c.refusal);
    EXPECT_EQ(m.refusal, c.refusal);
    EXPECT_EQ(m.Box(c.field).text, c.boxAfter);
  }

  NoteSequence s = Song({{"あ", 480, "\t\t\t\t\t"}});
  m.OpenProperty(0, 0, s);
  m.TextChanged(PropField::Word, "a\tb\r\nc");
  ASSERT_TRUE(m.ValidateOk());
  m.WriteBackProperty(0, 0, s);
  EXPECT_EQ(s.Words[0], "a bc");
  int32_t note = 0, leng = 0;
  std::string word, data;
  m.OpenSingle(36, 480, "x", "", 0, 120, "");
  m.TextChanged(PropField::Word, "d\te");
  m.WriteBackSingle(note, leng, word, data);
  EXPECT_EQ(word, "d e");
}

}  // namespace
}  // namespace nesk
