/*
 * Checks how a voice bank's text files become lookups: prefix.map turns note and lyric into an
 * alias and back, character.txt fills a profile, and a folder scan builds the bank list. The last
 * tests load the fixture's oto.ini and prefix.map together, then look up aliases and cached
 * renders through free functions. Those functions, like the scan, work on state shared by the
 * whole process: editor settings, loaded voice data, program folder and temp folder. Tests
 * therefore set this state before the call under test and put it back or clear it afterwards.
 */
#include <gtest/gtest.h>

#include "voice_bank_test_util.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/StringMap.h"
#include "songdata/BankScan.h"
#include "songdata/CharacterFile.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {
namespace {

using test::FixtureBank;
using test::ScratchDir;
using test::WriteBytes;
using test::WriteCp932Lines;

// The fixture's prefix.map: C4 adds the suffix ↑, C♯4 the prefix p and the
// suffix s, D4 the prefix p; a line without a note name and one whose octave
// is out of range map nothing.
class PrefixMapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    count_ = map_.Load(FixtureBank());
  }
  void TearDown() override { ResetEditorSettings(); }
  PrefixMap map_;
  int32_t count_ = 0;
};

TEST_F(PrefixMapFixture, LoadKeepsEveryLineAndIndexesReadableNotes) {
  // The count covers all lines, including the two that map nothing; those stay in Entries() but no
  // note leads to them.
  EXPECT_EQ(count_, 5);
  ASSERT_EQ(map_.Entries().size(), 5u);
  EXPECT_EQ(map_.Entries()[1].NoteName, "C♯4");
  EXPECT_EQ(map_.Entries()[2].Suffix, "");
  // Notes count semitones with C4 as 36, and the result is a position in Entries(), or -1 when
  // there is none.
  EXPECT_EQ(map_.EntryOfNote(36), 0);
  EXPECT_EQ(map_.EntryOfNote(37), 1);  // "♯" reads like "#"
  EXPECT_EQ(map_.EntryOfNote(38), 2);
  EXPECT_EQ(map_.EntryOfNote(-1), -1);
}

TEST_F(PrefixMapFixture, Apply) {
  struct Case {
    int32_t note;
    const char* lyric;
    const char* alias;
  };
  // A leading "?" switches the mapping off and is dropped: at note 36 "か" gives "か↑", but "?あ"
  // gives plain "あ". A "?" with nothing after it gives "。". Notes without a line, and the negative
  // note, return the lyric unchanged.
  const Case cases[] = {
      {36, "か", "か↑"}, {35, "か", "か"},  {39, "か", "か"}, {37, "か", "pかs"},
      {38, "か", "pか"}, {36, "?あ", "あ"}, {36, "?", "。"},  {-5, "か", "か"},
  };
  for (const Case& c : cases) EXPECT_EQ(map_.Apply(c.note, c.lyric), c.alias) << c.note << c.lyric;
}

TEST_F(PrefixMapFixture, StripGivesTheLyricThatApplyTurnsIntoTheAlias) {
  struct Case {
    const char* sharpFlat;
    int32_t note;
    const char* alias;
    const char* lyric;
  };
  // Where the note has a line but the alias lacks its parts, Strip puts "?" in front. At 36 a bare
  // "か" would be mapped to "か↑", so only "?か" leads back to the alias "か".
  const Case cases[] = {
      {"#", 36, "か↑", "か"},
      {"#", 36, "か", "?か"},  // without the suffix: not made by this note's mapping
      {"#", 36, "↑", "?↑"},    // the suffix alone is no mapped lyric
      {"#", 38, "pき", "き"},
      {"#", 38, "き", "?き"},
      {"#", 37, "pかs", "pかs"},  // the line is written C♯4: not found under "#"
      {"♯", 37, "pかs", "か"},
      {"♯", 37, "pか", "?pか"},  // only one of the two parts
      {"♯", 37, "かs", "?かs"},
      {"#", 40, "x", "x"},  // no line for E4
  };
  for (const Case& c : cases) {
    // Strip looks for the line by the note's name as this setting spells it, so the same alias at
    // note 37 gives different results under "#" and "♯".
    EditorSettings().SharpFlat = c.sharpFlat;
    const std::string lyric = map_.Strip(c.note, c.alias);
    EXPECT_EQ(lyric, c.lyric) << c.sharpFlat << c.note << c.alias;
    // An unchanged text means that Strip found no line to undo, so it is not a lyric from which
    // Apply has to rebuild the alias.
    if (lyric != c.alias) {
      EXPECT_EQ(map_.Apply(c.note, lyric), c.alias) << c.note << c.alias;
    }
  }
}

TEST(PrefixMap, MissingFileGivesOneEmptyEntryAndNoMapping) {
  ScratchDir dir;
  PrefixMap map;
  EXPECT_FALSE(map.IsSetUp());
  // The result counts lines read, not entries: it is 0 although one blank entry exists. The map
  // still counts as set up, which tells a bank without the file from a map never loaded.
  EXPECT_EQ(map.Load(dir.str()), 0);
  EXPECT_TRUE(map.IsSetUp());
  ASSERT_EQ(map.Entries().size(), 1u);
  EXPECT_EQ(map.Entries()[0].NoteName, "");
  EXPECT_EQ(map.Apply(36, "か"), "か");
  EXPECT_EQ(map.Strip(36, "か"), "か");
}

TEST(CharacterFile, KeysColonLinesAndDescription) {
  std::string folder = FixtureBank();
  CharacterProfile p;
  ReadCharacterTxt(folder, p);
  EXPECT_EQ(p.name, "テスト歌手");  // "名前：" does not override a name already set
  EXPECT_EQ(p.image, "face.bmp");
  EXPECT_EQ(p.author, "someone");
  EXPECT_EQ(p.description, "作成日： 2026/12/16\r\n");  // the ASCII colon made full-width
  EXPECT_EQ(folder, FixtureBank());

  ScratchDir dir;
  // Image keeps the first value given, even under another key, while a later sample replaces the
  // earlier one. A value after "=" ends at the next "=", so "a=b" is read as "a". The last line
  // has no separator and does not reach the description.
  WriteCp932Lines(dir / "character.txt", {"sample=old.wav", "画像:pic.png", "イメージ：other.png",
                                          "サンプル：new.wav", "名前：歌手", "web=a=b", "何か"});
  folder = dir.str();
  CharacterProfile q;
  ReadCharacterTxt(folder, q);
  EXPECT_EQ(q.name, "歌手");
  EXPECT_EQ(q.image, "pic.png");
  EXPECT_EQ(q.sample, "new.wav");
  EXPECT_EQ(q.web, "a");
  EXPECT_EQ(q.description, "");
}

TEST(CharacterFile, MisspelledNamesAreReadWhenTheFileIsMissing) {
  ScratchDir dir;
  // With both misspellings present, "charactar" wins over "charactor".
  WriteCp932Lines(dir / "one/charactar.txt", {"name=one"});
  WriteCp932Lines(dir / "one/charactor.txt", {"name=other"});
  WriteCp932Lines(dir / "two/charactor.txt", {"name=two"});
  for (const std::string sub : {"one", "two", "three"}) {
    std::string folder = dir / sub;
    CharacterProfile p;
    ReadCharacterTxt(folder, p);
    EXPECT_EQ(p.name, sub == "three" ? "" : sub);
  }
}

TEST(CharacterFile, AliasRedirectsAndALoopEnds) {
  ScratchDir dir;
  // The alias stands before the 備考 line, yet "one" still reaches the description ahead of "two":
  // the rest of the file is read before the redirect is followed. Folder "a" is not read again
  // when "b" points back, or "one" would appear twice.
  WriteCp932Lines(dir / "a/character.txt",
                  {"name=A", "sample=sa.wav", "author=aa", "alias=" + (dir / "b"), "備考: one"});
  WriteCp932Lines(dir / "b/character.txt",
                  {"image=b.bmp", "author=bb", "備考: two", "alias=" + (dir / "a")});
  std::string folder = dir / "a";
  CharacterProfile p;
  ReadCharacterTxt(folder, p);
  EXPECT_EQ(folder, dir / "b");
  EXPECT_EQ(p.name, "");  // name and image start empty for every file read
  EXPECT_EQ(p.image, "b.bmp");
  EXPECT_EQ(p.sample, "sa.wav");
  EXPECT_EQ(p.author, "bb");
  EXPECT_EQ(p.description, "備考： one\r\n備考： two\r\n");
}

TEST(BankScan, RootFoldersThenRegisteredBanksWithUniqueNames) {
  ScratchDir dir;
  WriteCp932Lines(dir / "root/a/character.txt", {"name=N", "image=a.bmp", "author=x", "web=w"});
  WriteCp932Lines(dir / "root/b/character.txt", {"name=N"});
  WriteBytes(dir / "root/c/x.WAV", "");
  WriteBytes(dir / "root/d/readme.txt", "");  // not a bank
  WriteBytes(dir / "root/e/oto.ini", "");
  WriteCp932Lines(dir / "ext/bank/character.txt", {"name=N"});
  WriteBytes(dir / "reg/x.wav", "");
  ResetEditorSettings();
  EditorSettings().VoiceRoot = dir / "root";
  // An entry is a name, a tab and a folder; the empty one is skipped. The name in character.txt
  // takes precedence over the registered one, so "Ext" is listed as a further "N", while "Reg" has
  // no such file and keeps its name.
  EditorSettings().OtoList = {"Ext\t" + dir.str() + "\\ext\\bank", "", "Reg\t" + (dir / "reg")};
  const std::string root = dir / "root" + "\\";

  EXPECT_EQ(ScanVoiceBanks(), 6);
  // Repeated names are numbered in scan order, across root and registered banks alike. The name is
  // also the key of VoiceBankPaths(), so two banks sharing one could not be told apart there.
  EXPECT_EQ(VoiceBankList(),
            (std::vector<std::string>{"N\t" + root + "a\ta.bmp\t\tx\tw", "N(2)\t" + root + "b\t\t\t\t",
                                      "c\t" + root + "c\t\t\t\t", "e\t" + root + "e\t\t\t\t",
                                      "N(3)\t" + dir.str() + "\\ext\\bank\t\t\t\t",
                                      "Reg\t" + (dir / "reg") + "\t\t\t\t"}));
  EXPECT_EQ(VoiceBankPaths().Value("N(2)"), root + "b");

  // Without VoiceRoot the banks are looked for in "voice" of the program folder.
  const std::string program = ProgramFolder();
  SetProgramFolder(dir / "root");
  WriteBytes(dir / "root/voice/v/oto.ini", "");
  EditorSettings().VoiceRoot.clear();
  EditorSettings().OtoList.clear();
  // A scan replaces the earlier list: the six banks found before are gone.
  EXPECT_EQ(ScanVoiceBanks(), 1);
  EXPECT_EQ(VoiceBankList()[0], "v\t" + (dir / "root") + "\\voice\\v\t\t\t\t");
  SetProgramFolder(program);
  ResetEditorSettings();
}

// Loads the fixture bank into the process-wide voice data that the lyric functions read, and
// clears it afterwards so that later tests do not see this bank.
class LyricFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    LoadOtoIni(FixtureBank());
    LoadPrefixMap(FixtureBank());
  }
  void TearDown() override { ClearVoiceData(); }
};

TEST(LyricMora, FirstMoraAndCut) {
  struct Case {
    const char* lyric;
    const char* mora;
  };
  // Small ゃ and ぁ and a separate ゛ belong to the mora before them, but っ does not. Leading "?"
  // marks and text up to a blank or backslash are passed over.
  const Case cases[] = {
      {"きゃあ", "きゃ"}, {"か゛あ", "か゛"}, {"きゃぁ", "きゃぁ"}, {"きゃっ", "きゃ"},
      {"abc", "a"},       {"a か", "か"},     {"sub\\か", "か"},    {"?きゃ", "きゃ"},
      {"??か", "か"},     {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLyricMora(c.lyric), c.mora) << c.lyric;
  // Unlike GetLyricMora, the cut keeps what stands before the mora and drops only what follows it.
  EXPECT_EQ(CutAfterFirstMora("?a きゃっ"), "?a きゃ");
  EXPECT_EQ(CutAfterFirstMora("sub\\か゛ゃあ"), "sub\\か゛ゃ");
  EXPECT_EQ(CutAfterFirstMora("かきく"), "か");
}

TEST_F(LyricFixture, AliasesOfTheFirstMora) {
  // Only "あ" of "あい" counts. "- あ" matches because the part before the blank is passed over, and
  // equal aliases are not merged.
  EXPECT_EQ(ListAliasesOfMora("あい"), (std::vector<std::string>{"あ", "- あ", "あ", "あ"}));
  // No alias matches: the sample file, lower-cased and without ".wav".
  EXPECT_EQ(ListAliasesOfMora("d"), (std::vector<std::string>{"wavs\\d"}));
  EXPECT_TRUE(ListAliasesOfMora("").empty());
}

TEST_F(LyricFixture, FindCachedRenderComparesNamesLiterally) {
  ScratchDir dir;
  const std::string cache = dir / "cache";
  // Names are built as index, lyric or sample name, note name and a last number. The search is not
  // given that number, so "か" at index 3 and note 36 finds the file ending in 450.
  for (const char* f : {"3_か_C4_450.wav", "4_強_b_C4_300.wav", "5__か↑_C4_200.wav", "6_x_C4_1.wav",
                        "7_*_C4_1.wav", "8_ab_C4_1.wav"}) {
    WriteBytes(cache + "/" + f, "");
  }
  // The different last number shows which folder answered: an empty cache path means "temp.cache"
  // in the temp folder.
  WriteBytes(dir / "temp.cache/3_か_C4_1.wav", "");
  struct Case {
    bool inCache;
    int32_t index;
    const char* lyric;
    int32_t note;
    std::string path;
  };
  // "*" and "?" must not act as wildcards: "*" at index 6 must not find "x", nor "a?" at index 8
  // find "ab", while at index 7 a file really named "*" is found.
  const Case cases[] = {
      {true, 3, "か", 36, cache + "\\3_か_C4_450.wav"},
      {true, 3, "?か", 36, cache + "\\3_か_C4_450.wav"},
      {true, 3, "か", 37, ""},
      {true, 4, "強び", 36, cache + "\\4_強_b_C4_300.wav"},  // by its sample name
      {true, 5, "か", 36, cache + "\\5__か↑_C4_200.wav"},    // by the sample of the mapped lyric
      {true, 6, "*", 36, ""},
      {true, 7, "*", 36, cache + "\\7_*_C4_1.wav"},
      {true, 8, "a?", 36, ""},
      {false, 3, "か", 36, dir.str() + "\\temp.cache\\3_か_C4_1.wav"},
  };
  const std::string tempDir = TempDir();
  SetTempDir(dir.str());
  for (const Case& c : cases) {
    EXPECT_EQ(FindCachedRender(c.inCache ? cache : "", c.index, c.lyric, c.note), c.path)
        << c.index << c.lyric;
  }
  SetTempDir(tempDir);
}

}  // namespace
}  // namespace nesk
