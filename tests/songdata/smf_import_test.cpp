#include <gtest/gtest.h>

#include "midi_test_util.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/SmfExport.h"
#include "songdata/SmfImport.h"
#include "songdata/SmfNoteTrack.h"

namespace nesk {
namespace {

using namespace miditest;

class RecordingHost : public MidiFileHost {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;
};

class SmfImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    SetMidiFileHost(&host_);
  }
  void TearDown() override {
    SetMidiFileHost(nullptr);
    ResetEditorSettings();
  }

  // Converts the only track of a format-0 file (division 480) at tempo 120.
  NoteSequence Convert(const std::string& track, float tempo = 120) {
    std::string path = dir_.Write("t.mid", Smf(0, 480, {track}));
    NoteSequence song;
    int32_t count = 0;
    int32_t result = ImportSmfTrack(path, 1, count, tempo, song);
    EXPECT_EQ(result, song.NoteCount());
    return song;
  }

  // "lyric/length/note" per entry.
  static std::vector<std::string> Summary(const NoteSequence& song) {
    std::vector<std::string> out;
    for (size_t i = 0; i < song.Words.size(); ++i) {
      out.push_back(song.Words[i] + "/" + std::to_string(song.Lengs[i]) + "/" +
                    std::to_string(song.Notes[i]));
    }
    return out;
  }

  RecordingHost host_;
  TempFolder dir_;
};

using Lines = std::vector<std::string>;

TEST_F(SmfImportTest, NotesLyricsAndKeyFolding) {
  NoteSequence song = Convert(Hex("00 90 3C 64 83 60 80 3C 00") + Meta(5, "い") +
                              Hex("00 90 14 50 83 60 80 14 00 00 90 05 64 83 60 90 05 00") + kEnd);
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/36", "い/1920/8", "い/1920/5"}));
  // The first entry carries the starting tempo; intensity, modulation and flags
  // are the defaults of the settings, not the velocity.
  EXPECT_EQ(song.Datas[0], "\t100\t0\t\t\ttempo=120.00");
  EXPECT_EQ(song.Datas[1], "\t100\t0\t\t\t");
}

TEST_F(SmfImportTest, GapsBecomeRestsOrJoinThePreviousEntry) {
  struct Case {
    const char* what;
    std::string track;
    Lines want;
  } cases[] = {
      {"a delay before the first note is a rest however short",
       Hex("04 90 3C 64 83 60 80 3C 00"), {"R/16/36", "あ/1920/36"}},
      {"a gap below 10 ticks joins the note before",
       Hex("00 90 3C 64 83 60 80 3C 00 08 90 3E 64 83 60 80 3E 00"),
       {"あ/1952/36", "あ/1920/38"}},
      {"a gap of 10 ticks is a rest",
       Hex("00 90 3C 64 83 60 80 3C 00 0A 90 3E 64 83 60 80 3E 00"),
       {"あ/1920/36", "R/40/36", "あ/1920/38"}},
      {"a note on while a note sounds ends it; the late note off is ignored",
       Meta(5, "か") + Hex("00 90 3E 64") + Meta(5, "さ", 0x3C) +
           Hex("00 90 3C 64 3C 80 3E 00 81 34 80 3C 00"),
       {"か/240/38", "さ/960/36"}},
      {"a note off with no note sounding writes nothing",
       Hex("00 90 3C 64 83 60 80 3C 00 83 60 80 3C 00 00 90 3E 64 83 60 80 3E 00"),
       {"あ/1920/36", "R/1920/36", "あ/1920/38"}},
      {"a note still sounding at the end writes nothing",
       Hex("00 90 3C 64 83 60 80 3C 00 00 90 3E 64"), {"あ/1920/36"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Summary(Convert(c.track + kEnd)), c.want) << c.what;
  }
}

TEST_F(SmfImportTest, TempoChanges) {
  // Conductor: 120, then 60 at tick 720, inside the rest from 480 to 960.
  std::string conductor = Hex("00 FF 51 03 07 A1 20 85 50 FF 51 03 0F 42 40") + kEnd;
  std::string notes = Hex("00 90 3C 64 83 60 80 3C 00 83 60 90 3E 64 83 60 80 3E 00") + kEnd;
  std::string path = dir_.Write("t.mid", Smf(1, 480, {conductor, notes}));
  NoteSequence song;
  int32_t count = 0;
  float tempo = 100;
  ASSERT_EQ(ImportSmfTrack(path, 2, count, tempo, song), 4);
  EXPECT_EQ(tempo, 120);
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/36", " /960/36", "R/960/36", "あ/1920/38"}));
  EXPECT_EQ(song.Datas[1], "\t\t\t\t\t");
  EXPECT_EQ(song.Datas[2], "\t\t\t\t\ttempo=60.00");
  EXPECT_EQ(song.Datas[3], "\t100\t0\t\t\t");  // the tempo of the rest before goes on

  // A tempo event of the note track at the tick of a note on, placed before
  // it, is that note's tempo.
  NoteSequence own = Convert(Hex("00 90 3C 64 83 60 80 3C 00 00 FF 51 03 0F 42 40") +
                             Hex("00 90 3E 64 83 60 80 3E 00") + kEnd);
  EXPECT_EQ(Summary(own), (Lines{"あ/1920/36", "あ/1920/38"}));
  EXPECT_EQ(own.Datas[1], "\t100\t0\t\t\ttempo=60.00");
}

TEST_F(SmfImportTest, PitchText) {
  struct Case {
    const char* bends;
    int16_t range;
    const char* want;
  } cases[] = {
      {"0 0,10 4096", 2, "0Q120.00 0 100 100 100"},
      {"0 100", 2, ""},  // a single bend gives no list
      {"0 8191,1 8191", 10, "999.87Q120.00 999.87 999.87 999.87"},
      {"0 -4096,0 -1", 2, "-0.03Q120.00 -0.03 -0.03"},  // floored to hundredths
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParsePitchText(c.bends, 480, c.range, 120), c.want) << c.bends;
  }

  // Through a track: the bend range set by registered parameter 0.
  NoteSequence song = Convert(Hex("00 B0 65 00 00 B0 64 00 00 B0 06 0A") +
                              Hex("00 90 3C 64 00 E0 7F 7F 05 E0 00 40 83 5B 80 3C 00") + kEnd);
  EXPECT_EQ(GetNoteDataField(song.Datas[0], kPitchList), "999.87Q120.00 0 0 0");

  // A bend far into a long note gives a bounded list.
  std::string far = ParsePitchText("0 0,268435455 100", 1, 2, 120);
  EXPECT_EQ(static_cast<int64_t>(SplitText(far, " ").size()), kMaxPitchPoints + 2);
}

TEST_F(SmfImportTest, TextValues) {
  struct Case {
    const char* text;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"0003: offset=12 mod=0", "offset", true, "12"},
      {"0003: offset=12 mod=0", "mod", true, "0"},
      {"0003: tempo=130.00 env=0,5,35", "env", true, "0,5,35"},
      {"0003: offset 12", "offset", false, "unchanged"},
  };
  for (const Case& c : cases) {
    std::string value = "unchanged";
    EXPECT_EQ(GetTextValue(c.text, c.key, value), c.found) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(SmfImportTest, RunningStatusEndsTheTrackWithAMessage) {
  NoteSequence song = Convert(Hex("00 90 3C 64 83 60 80 3C 00 00 90 3E 64 83 60 3E 00") + kEnd);
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/36"}));
  EXPECT_EQ(host_.messages, (Lines{"Running status is not supported."}));
}

TEST_F(SmfImportTest, ExportedSongComesBack) {
  NoteSequence song = MakeSong({
      {36, 1920, "?あ", "12:20:80\t80\t30\t0Q120 5 10\tg-5\tstp=5\\nenv=0 5 35 0 100 100 0"},
      {36, 960, "R", "\t\t\t\t\ttempo=90"},
      {38, 964, "か", ""},
      {40, 1920, "き", "\t\t\t\t\ttempo=130"},
      {36, 32, "R", ""},  // 8 ticks: joins the note before
      {41, 480, "く", ""},
  });
  std::string path = dir_.File("song.mid");
  ExportSmf(120, {"@rem project=x"}, song, path, "");
  NoteSequence back;
  int32_t count = 0;
  float tempo = 100;
  ASSERT_EQ(ImportSmfTrack(path, 2, count, tempo, back), 5);
  EXPECT_EQ(tempo, 120);
  EXPECT_EQ(Summary(back), (Lines{"あ/1920/36", "R/960/36", "か/964/38", "き/1952/40", "く/480/41"}));
  EXPECT_EQ(back.Datas, (Lines{"12\t100\t0\t0Q120 5 10\t\ttempo=120.00\\nstp=5",
                               "\t\t\t\t\ttempo=90.00",
                               "\t100\t0\t\t\t",
                               "\t100\t0\t\t\ttempo=130.00",
                               "\t100\t0\t\t\t"}));

  // Appending after existing entries keeps them.
  NoteSequence twice = back;
  count = twice.NoteCount();
  ASSERT_EQ(ImportSmfTrack(path, 2, count, tempo, twice), 10);
  EXPECT_EQ(twice.Words[5], "あ");
}

TEST_F(SmfImportTest, AppendingAfterEntriesTheArraysDoNotHold) {
  // A delay of 4 ticks before the first note is added to entry count - 1,
  // which the arrays must hold even when the caller's song is short of it.
  const std::string path =
      dir_.Write("late.mid", Smf(0, 480, {Hex("04 90 3C 64 83 60 80 3C 00") + kEnd}));
  NoteSequence lyricsOnly;
  lyricsOnly.Words = {"か", "さ"};
  struct Case {
    const char* what;
    NoteSequence song;
    int32_t count;
    Lines want;
  } cases[] = {
      {"count beyond the song", NoteSequence{}, 2, {"/0/0", "/16/0", "あ/1920/36"}},
      {"lengths and numbers missing", lyricsOnly, 2, {"か/0/0", "さ/16/0", "あ/1920/36"}},
  };
  for (Case& c : cases) {
    int32_t count = c.count;
    float tempo = 120;
    ASSERT_EQ(ImportSmfTrack(path, 1, count, tempo, c.song), 3) << c.what;
    EXPECT_EQ(count, 3) << c.what;
    EXPECT_EQ(Summary(c.song), c.want) << c.what;
    EXPECT_EQ(c.song.Datas.size(), 3u) << c.what;
  }
}

TEST_F(SmfImportTest, ImportedNotesGetTheDefaultProperties) {
  EditorSettingsData& s = EditorSettings();
  s.Mode2 = true;
  s.Mode2VBR = "65 180 35 20 20 0 0";
  s.Mode2VBRExclude = 480;
  s.DefaultEnv = "0 5 35 0 100 100 0";
  s.DefaultVolume = 80;
  s.DefaultModulation = 10;
  s.DefaultFlags = "g-5";
  // An octave up after a long note, an octave down after a short one, and a
  // note after a rest.
  NoteSequence song = Convert(Hex("00 90 3C 64 83 60 80 3C 00 00 90 48 64 3C 80 48 00") +
                              Hex("00 90 3C 64 83 60 80 3C 00 83 60 90 3E 64 83 60 80 3E 00") + kEnd);
  ASSERT_EQ(song.NoteCount(), 5);
  const std::string defaults = "\t80\t10\t\tg-5\t";
  EXPECT_EQ(song.Datas[0],
            defaults + "tempo=120.00\\nVBR=65 180 35 20 20 0 0\\nenv=0 5 35 0 100 100 0");
  // 240 units is not longer than the exclusion: no vibrato.
  // PBW is limited so that the portamento ends within half of this 240 units.
  EXPECT_EQ(song.Datas[1], defaults + "PBS=-80\\nPBW=111\\nenv=0 5 35 0 100 100 0");
  // PBS is limited to half of the previous 240 units (31.25 ms), rounded down.
  EXPECT_EQ(song.Datas[2],
            defaults + "PBS=-32\\nPBW=160\\nVBR=65 180 35 20 20 0 0\\nenv=0 5 35 0 100 100 0");
  EXPECT_EQ(song.Datas[4], defaults + "VBR=65 180 35 20 20 0 0\\nenv=0 5 35 0 100 100 0");
}

TEST_F(SmfImportTest, TrackListAndChosenTrack) {
  std::string conductor = Meta(3, "Conductor") + Hex("00 FF 51 03 0F 42 40") + kEnd;
  std::string lead = Meta(3, "Lead") + Hex("00 90 3C 64 83 60 80 3C 00") + kEnd;
  std::string unnamed = Hex("00 90 3E 64 83 60 80 3E 00") + kEnd;
  std::string bass = Meta(3, "Bass") + Hex("00 F0 03 01 02 F7 00 90 30 64 83 60 80 30 00") + kEnd;
  std::string path = dir_.Write("four.mid", Smf(1, 480, {conductor, lead, unnamed, bass}));
  EXPECT_EQ(ListSmfTracks(path), (Lines{"1: Conductor", "2: Lead", "3: ", "4: Bass"}));

  // Tracks 2 and 3 are skipped by their lengths (with and without a name);
  // the system exclusive event of track 4 is passed over.
  NoteSequence song;
  int32_t count = 0;
  float tempo = 120;
  ASSERT_EQ(ImportSmfTrack(path, 4, count, tempo, song), 1);
  EXPECT_EQ(tempo, 60);
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/24"}));
  EXPECT_EQ(song.Datas[0], "\t100\t0\t\t\ttempo=60.00");

  count = 0;
  EXPECT_EQ(ImportSmfTrack(path, 9, count, tempo, song), -1);  // beyond the last track

  // A damaged third chunk: the tracks before it are listed.
  std::string damaged = Smf(1, 480, {conductor, lead, lead});
  damaged[damaged.rfind("MTrk") + 3] = 'x';
  EXPECT_EQ(ListSmfTracks(dir_.Write("damaged.mid", damaged)), (Lines{"1: Conductor", "2: Lead"}));

  // A format-0 file lists one track; it starts at the caller's tempo until its
  // own tempo event.
  std::string single = Meta(3, "Solo") + Hex("00 90 3C 64 83 60 80 3C 00 00 FF 51 03 07 A1 20") +
                       Hex("00 90 3E 64 83 60 80 3E 00") + kEnd;
  std::string zero = dir_.Write("zero.mid", Smf(0, 480, {single}));
  EXPECT_EQ(ListSmfTracks(zero), (Lines{"1: Solo"}));
  NoteSequence solo;
  count = 0;
  tempo = 90;
  ASSERT_EQ(ImportSmfTrack(zero, 1, count, tempo, solo), 2);
  EXPECT_EQ(tempo, 90);
  EXPECT_EQ(solo.Datas[0], "\t100\t0\t\t\ttempo=90.00");
  EXPECT_EQ(solo.Datas[1], "\t100\t0\t\t\ttempo=120.00");
}

TEST_F(SmfImportTest, OlderProjectFile) {
  std::string first = Hex("00 FF 51 03 07 A1 20") + Meta(1, "@rem project=歌") + Hex("00 FF 01 00") + kEnd;
  std::string second = Meta(1, "@set tempo=120") + Hex("00 FF 51 03 0F 42 40") + kEnd;
  std::string notes = Hex("00 90 3C 64 83 60 80 3C 00") + kEnd;
  std::string path = dir_.Write("old.wsq", Smf(1, 480, {first, second, notes}));
  NoteSequence song = MakeSong({{1, 2, "old", ""}, {1, 2, "old", ""}});
  std::vector<std::string> texts = {"stale"};
  float tempo = 0;
  ASSERT_EQ(ImportSmf(tempo, texts, song, path), 1);
  EXPECT_EQ(tempo, 120);
  EXPECT_EQ(texts, (Lines{"@rem project=歌", "", "@set tempo=120"}));
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/36"}));
  // The second track's tempo event (tick 0) is a change from the start.
  EXPECT_EQ(song.Datas[0], "\t100\t0\t\t\ttempo=60.00");

  // Two tracks: notes from the second.
  std::string two = dir_.Write("two.wsq", Smf(1, 480, {first, notes}));
  ASSERT_EQ(ImportSmf(tempo, texts, song, two), 1);
  EXPECT_EQ(texts, (Lines{"@rem project=歌", ""}));
  // Only a settings track: no notes.
  ASSERT_EQ(ImportSmf(tempo, texts, song, dir_.Write("one.wsq", Smf(1, 480, {first}))), 0);
  EXPECT_EQ(song.NoteCount(), 0);
  // A settings track without a tempo cannot give the starting tempo.
  std::string untimed = dir_.Write("untimed.wsq", Smf(1, 480, {Meta(1, "x") + kEnd, notes}));
  EXPECT_THROW(ImportSmf(tempo, texts, song, untimed), std::runtime_error);
}

TEST_F(SmfImportTest, FilesThatAreNotUsable) {
  std::string notes = Hex("00 90 3C 64 83 60 80 3C 00") + kEnd;
  std::string format2 = Smf(2, 480, {notes});
  std::string timecode = Smf(1, 0xE728, {notes});
  for (const std::string& bytes : {std::string("RIFF0000WAVE"), format2, timecode, std::string()}) {
    std::string path = dir_.Write("bad.mid", bytes);
    EXPECT_TRUE(ListSmfTracks(path).empty());
    NoteSequence song;
    int32_t count = 0;
    float tempo = 120;
    std::vector<std::string> texts;
    EXPECT_EQ(ImportSmfTrack(path, 1, count, tempo, song), -1);
    EXPECT_EQ(ImportSmf(tempo, texts, song, path), -1);
  }
  std::string missing = dir_.File("missing.mid");
  EXPECT_TRUE(ListSmfTracks(missing).empty());
  NoteSequence song;
  int32_t count = 0;
  float tempo = 120;
  EXPECT_THROW(ImportSmfTrack(missing, 1, count, tempo, song), std::runtime_error);
}

}  // namespace
}  // namespace nesk
