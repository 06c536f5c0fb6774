#include <gtest/gtest.h>

#include "midi_test_util.h"
#include "platform/paths.h"
#include "songdata/SmfExport.h"

namespace nesk {
namespace {

using namespace miditest;

const char kNotice[] =
    "このファイル形式は予告無く変更・廃止される可能性があります。\n"
    "対応プログラムを作成する場合はそのリスクを覚悟の上作成してください。";

// The fixed start of the voice track with the given bend sensitivity byte.
std::string VoiceStart(const char* sensitivity) {
  return Meta(3, "Voice A") + Hex("00 FF 01 81 01") + Utf8ToCp932(kNotice) +
         Hex("00 B0 65 00 00 B0 64 00 00 B0 06") + Hex(sensitivity) + Hex("00 B0 26 00");
}

class SmfExportTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ProgramFolder(); }
  void TearDown() override { SetProgramFolder(saved_); }
  std::string saved_;
};

TEST_F(SmfExportTest, OneNoteSongWholeFile) {
  NoteSequence song = MakeSong({{36, 1920, "あ", ""}});
  std::vector<std::string> settings = {"@rem project=Test", "@set tempo=120"};
  std::string control = Meta(3, "Control") + Hex("00 FF 51 03 07 A1 20") +
                        Hex("00 FF 58 04 04 02 18 08") + Meta(6, "Setup") + Meta(1, "Settings") +
                        Meta(1, "@rem project=Test") + Meta(1, "@set tempo=120") + kEnd;
  std::string voice = VoiceStart("0A") + Meta(5, "あ") + Hex("00 90 3C 64 83 60 80 3C 00") + kEnd;
  std::string want = miditest::Smf(1, 480, {control, voice});
  EXPECT_EQ(Bytes(BuildSmf(120, settings, song, "")), want);

  TempFolder dir;
  std::string path = dir.File("one.mid");
  ExportSmf(120, settings, song, path, "");
  EXPECT_EQ(miditest::ReadAll(path), want);

  // A song without entries writes nothing and leaves an existing file alone.
  ExportSmf(120, settings, NoteSequence{}, path, "");
  EXPECT_EQ(miditest::ReadAll(path), want);
  ExportSmf(120, settings, NoteSequence{}, dir.File("none.mid"), "");
  EXPECT_FALSE(FileExists(dir.File("none.mid")));
}

TEST_F(SmfExportTest, RestsOnlyWriteTheFixedEvents) {
  NoteSequence song = MakeSong({{36, 480, "R", ""}, {36, 480, " ", ""}});
  std::vector<std::string> tracks = TrackData(Bytes(BuildSmf(120, {}, song, "")));
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[1], VoiceStart("0A") + kEnd);
}

TEST_F(SmfExportTest, PlainFlavourTextsCarryTheNoteProperties) {
  // Twelve rests of 10 ticks, then note 12 with every property; then a note
  // whose texts are all left out.
  std::vector<miditest::Entry> entries(12, {36, 40, "R", ""});
  entries.push_back({36, 480, "?あ",
                     "12:5\t80\t0\t5 5\tg-5\ttempo=130\\nenv=0 5 35 0 100 100 0"});
  entries.push_back({38, 480, "い", ":30\t0\t100\t\t\t"});
  NoteSequence song = MakeSong(entries);
  std::string want =
      VoiceStart("0A") +
      Hex("78") + Meta(1, "0012: offset=12 mod=0 flag=g-5 tempo=130 env=0,5,35,0,100,100,0").substr(1) +
      Meta(1, "0012: pitch=5 5") + Meta(5, "あ") + Hex("00 90 3C 50 78 80 3C 00") +
      // No offset (empty pre-utterance), no mod (100), intensity 0 plays as 100.
      Meta(5, "い") + Hex("00 90 3E 64 78 80 3E 00") + kEnd;
  EXPECT_EQ(TrackData(Bytes(BuildSmf(130, {}, song, "")))[1], want);
}

TEST_F(SmfExportTest, PitchBendsEveryFiveTicks) {
  struct Case {
    const char* what;
    int32_t leng;
    const char* data;
    const char* after;  // the bytes after the note on
  } cases[] = {
      {"eight points from the note on, values clamped to 14 bits", 400,
       "\t\t\t0Q120 1000 -1000 500 2000 -2000 0 0",
       "00 E0 00 40 05 E0 7F 7F 05 E0 01 00 05 E0 00 60 05 E0 7F 7F 05 E0 00 00 05 E0 00 40"
       " 05 E0 00 40 05 E0 00 40 3C 80 3C 00"},
      {"points inside the pre-utterance are skipped", 400, "25\t\t\t0Q120 1 2 3 4 5 6 7",
       "05 E0 29 40 05 E0 31 40 05 E0 39 40 05 E0 00 40 50 80 3C 00"},
      {"a note of 3 ticks sends only the centre", 12, "\t\t\t0Q120 100 100",
       "03 E0 00 40 00 80 3C 00"},
      {"the centre comes at the end of a note shorter than the points", 40,
       "\t\t\t0Q120 1 2 3 4 5 6 7 8 9",
       "00 E0 00 40 05 E0 08 40 05 E0 00 40 00 80 3C 00"},
      {"a list without Q is not sent", 400, "\t\t\t1 2 3", "64 80 3C 00"},
  };
  for (const Case& c : cases) {
    NoteSequence song = MakeSong({{36, c.leng, "a", c.data}});
    std::string voice = TrackData(Bytes(BuildSmf(120, {}, song, "")))[1];
    std::string tail = Hex("00 90 3C 64") + Hex(c.after) + kEnd;
    ASSERT_GE(voice.size(), tail.size()) << c.what;
    EXPECT_EQ(voice.substr(voice.size() - tail.size()), tail) << c.what;
  }
}

TEST_F(SmfExportTest, TempoMapAndRunningTempo) {
  // A tempo option on a rest gives a tempo event at the rest's start, but the
  // bends of the next note still follow the last note's tempo (130 puts the
  // first point sent at 5, 90.55 would put it at 4).
  NoteSequence song = MakeSong({{36, 1920, "a", "\t\t\t\t\ttempo=130"},
                                {36, 960, "R", "\t\t\t\t\ttempo=90.555"},
                                {36, 400, "a", "25\t\t\t0Q 1 2 3 4 5 6 7"}});
  std::vector<std::string> tracks = TrackData(Bytes(BuildSmf(120, {}, song, "")));
  std::string control = tracks[0];
  std::string map = Hex("00 FF 51 03 07 0A E2 83 60 FF 51 03 0A 1C 59") + kEnd;
  ASSERT_GE(control.size(), map.size());
  EXPECT_EQ(control.substr(control.size() - map.size()), map);
  EXPECT_NE(control.find(Hex("00 FF 51 03 07 A1 20")), std::string::npos);  // the project tempo

  std::string tail = Hex("00 90 3C 64 05 E0 29 40 05 E0 31 40 05 E0 39 40 05 E0 00 40 50 80 3C 00") + kEnd;
  EXPECT_EQ(tracks[1].substr(tracks[1].size() - tail.size()), tail);
}

TEST_F(SmfExportTest, ValuesBeyondTheFieldsAreClamped) {
  NoteSequence song = MakeSong({{110, 40, "a", "\t300"}, {-30, 40, "a", "\t-5"}});
  std::string voice = TrackData(Bytes(BuildSmf(1, {}, song, "TM")))[1];
  EXPECT_NE(voice.find(Hex("00 90 7F 7F 0A 80 7F 00")), std::string::npos);
  EXPECT_NE(voice.find(Hex("00 90 00 01 0A 80 00 00")), std::string::npos);
  // Tempo 1 needs 60,000,000 microseconds, beyond 24 bits.
  std::string control = TrackData(Bytes(BuildSmf(1, {}, song, "")))[0];
  EXPECT_NE(control.find(Hex("00 FF 51 03 FF FF FF")), std::string::npos);
  // A tempo of 0 (project or option) is the slowest tempo the field holds, and
  // a note at that tempo sends its bends from the first point.
  NoteSequence still = MakeSong({{36, 40, "a", "5\t\t\t0Q 1 2\t\ttempo=0"}});
  std::vector<std::string> tracks = TrackData(Bytes(BuildSmf(0, {}, still, "")));
  EXPECT_NE(tracks[0].find(Hex("00 FF 51 03 FF FF FF 00 FF 58")), std::string::npos);
  EXPECT_NE(tracks[0].find(Hex("00 FF 51 03 FF FF FF 00 FF 2F 00")), std::string::npos);
  EXPECT_NE(tracks[1].find(Hex("00 90 3C 64 00 E0 00 40 05 E0 08 40 05 E0 00 40 00 80 3C 00")),
            std::string::npos);
}

TEST_F(SmfExportTest, SingingFlavoursTakeCodesFromTheirTables) {
  SetProgramFolder(NESK_TEST_DATA "/midi");
  NoteSequence song =
      MakeSong({{36, 1920, "きゃ", ""}, {36, 1920, "R", ""}, {38, 1920, "?あ", ""}});
  std::string tm = TrackData(Bytes(BuildSmf(120, {}, song, "TM")))[1];
  EXPECT_EQ(tm, VoiceStart("0A") + Hex("00 B0 00 32 00 B0 20 00") +
                    Hex("00 C0 0B 00 90 3C 64 83 60 80 3C 00") +
                    // The rest's ticks go before the program change; "?あ" is
                    // looked up with its question mark and matches nothing.
                    Hex("83 60 C0 00 00 90 3E 64 83 60 80 3E 00") + kEnd);
  std::string aq = TrackData(Bytes(BuildSmf(120, {}, song, "AQ")))[1];
  EXPECT_EQ(aq, VoiceStart("50") + Hex("00 B0 0A 00 00 90 3C 64 83 60 80 3C 00") +
                    Hex("83 60 B0 0A 01 00 90 3E 64 83 60 80 3E 00") + kEnd);
}

TEST_F(SmfExportTest, LyricCodeLookup) {
  TempFolder dir;
  SetProgramFolder(dir.path());
  auto table = [&](const char* name, std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    dir.Write(name, Utf8ToCp932(text));
  };
  struct Case {
    std::initializer_list<const char*> lines;
    const char* lyric;
    int songTm;
  } cases[] = {
      {{"10\tx\tき", "11\tx\tきゃ"}, "きゃ", 11},
      {{"10\tx\tき", "11\tx\tきゃ"}, "き", 10},
      {{"11\tx\tきゃ", "10\tx\tき"}, "きゃ", 10},  // the later line wins
      {{"10\tx\tき", "3\tx\t"}, "き", 3},           // an empty syllable matches every lyric
      {{"4\tき"}, "き", 0},                          // fewer than three fields: skipped
      {{"10\tx\tキ"}, "き", 0},                      // kana kind matters
      {{"254.6\tx\tき\tmore"}, "き", 255},
  };
  for (const Case& c : cases) {
    table("songtm.cfg", c.lines);
    LoadSongTmTable();
    EXPECT_EQ(SongTmCodeOfLyric(c.lyric), c.songTm) << c.lyric << " " << *c.lines.begin();
  }

  table("aquestone.cfg", {"7\tx\tあ"});
  LoadAquesToneTable();
  EXPECT_EQ(AquesToneCodeOfLyric("?あ"), 7);

  table("songtm.cfg", {"256\tx\tき"});
  LoadSongTmTable();
  EXPECT_THROW(SongTmCodeOfLyric("き"), std::runtime_error);
  // The failed export leaves no file behind.
  NoteSequence song = MakeSong({{36, 480, "き", ""}});
  EXPECT_THROW(ExportSmf(120, {}, song, dir.File("x.mid"), "TM"), std::runtime_error);
  EXPECT_FALSE(FileExists(dir.File("x.mid")));

  DeleteFile(dir.File("songtm.cfg"));
  LoadSongTmTable();
  EXPECT_EQ(SongTmCodeOfLyric("き"), 0);
}

}  // namespace
}  // namespace nesk
