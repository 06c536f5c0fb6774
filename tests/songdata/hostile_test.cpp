// Damaged and hostile files: every reader must end with a result or a clear
// error, never a crash or a read outside the file (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "midi_test_util.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/SmfExport.h"
#include "songdata/SmfImport.h"
#include "songdata/SmfNoteTrack.h"
#include "songdata/VsqFile.h"

namespace nesk {
namespace {

using namespace miditest;

// The four arrays are parallel: an index valid in one has to be valid in the others, even after a
// failed import.
bool Consistent(const NoteSequence& song) {
  size_t n = song.Words.size();
  return song.Notes.size() == n && song.Lengs.size() == n && song.Datas.size() == n;
}

// Runs every reader over the bytes; errors thrown as std::runtime_error are
// the readers' way of reporting and are accepted.
void ReadEveryWay(const TempFolder& dir, const std::string& bytes, const std::string& what) {
  // Each call overwrites the same file, so the readers below all see the same bytes. Exceptions
  // that are not a std::runtime_error, such as std::out_of_range or std::bad_alloc, are not caught
  // and fail the test.
  std::string path = dir.Write("h.mid", bytes);
  SCOPED_TRACE(what);
  EXPECT_LE(ListSmfTracks(path).size(), 0x7FFFu);
  for (int16_t track : {1, 2, 3}) {
    NoteSequence song;
    int32_t count = 0;
    float tempo = 120;
    try {
      int32_t result = ImportSmfTrack(path, track, count, tempo, song);
      EXPECT_TRUE(result == -1 || result == song.NoteCount());
    } catch (const std::runtime_error&) {
    }
    // This stands outside the try block, so the song is also checked after an import that threw
    // halfway.
    EXPECT_TRUE(Consistent(song));
  }
  try {
    NoteSequence song;
    std::vector<std::string> texts;
    float tempo = 0;
    ImportSmf(tempo, texts, song, path);
    EXPECT_TRUE(Consistent(song));
  } catch (const std::runtime_error&) {
  }
  for (int16_t track : {2, 3}) {
    try {
      NoteSequence song;
      float tempo = 120;
      int32_t result = ImportVsq(path, tempo, song, track);
      // Zero or a negative result is accepted as an import without notes; a positive one must be
      // the note count.
      EXPECT_TRUE(result <= 0 || result == song.NoteCount());
      EXPECT_TRUE(Consistent(song));
    } catch (const std::runtime_error&) {
    }
  }
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    EditorSettings().Mode2 = true;  // the portamento limits divide by tempos
  }
  void TearDown() override { ResetEditorSettings(); }
  TempFolder dir_;
};

// Two samples come from the program's own writers, with tempo changes, pitch data and a rest.
std::vector<std::string> Samples() {
  NoteSequence song = MakeSong({{36, 1920, "?あ", "12\t80\t0\t0Q120 5 10 20\tg\tstp=5\\ntempo=90"},
                                {36, 960, "R", "\t\t\t\t\ttempo=150"},
                                {40, 964, "きゃ", "\t\t\t0Q 1 2 3 4 5 6 7 8 9"}});
  // The third sample is made by hand for events of differing sizes: system exclusive data, an F7
  // event, a program change with one data byte, a pitch bend range of 12 semitones and bends
  // inside a note.
  std::string sysex = Smf(1, 480, {Hex("00 FF 51 03 07 A1 20") + kEnd,
                                   Hex("00 F0 02 01 F7 00 F7 02 01 02 00 F2 01 02 00 C0 05") +
                                       Hex("00 B0 65 00 00 B0 64 00 00 B0 06 0C 00 90 3C 64") +
                                       Hex("00 E0 00 60 0A E0 7F 7F 10 80 3C 00") + kEnd});
  return {Bytes(BuildSmf(120, {"@rem project=x"}, song, "")), Bytes(BuildVsq(120, song)), sysex};
}

TEST_F(HostileFiles, EveryTruncation) {
  for (const std::string& file : Samples()) {
    // The lengths run from an empty file to one byte short of the whole.
    for (size_t n = 0; n < file.size(); ++n) {
      ReadEveryWay(dir_, file.substr(0, n), "truncated to " + std::to_string(n));
    }
  }
}

TEST_F(HostileFiles, RandomDamage) {
  std::mt19937 random(20261216);
  for (const std::string& file : Samples()) {
    for (int round = 0; round < 150; ++round) {
      std::string damaged = file;
      // One to six bytes are overwritten in a fresh copy, so damage does not add up between rounds
      // and the file keeps its length.
      int changes = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < changes; ++i) {
        damaged[random() % damaged.size()] = static_cast<char>(random());
      }
      ReadEveryWay(dir_, damaged, "round " + std::to_string(round));
    }
  }
}

TEST_F(HostileFiles, CraftedFields) {
  // One note of 480 ticks: the delta 83 60 is 3 * 128 + 96.
  const std::string note = Hex("00 90 3C 64 83 60 80 3C 00");
  // Two cases patch the finished bytes. Byte 11 is the low half of the track count in the 14-byte
  // header chunk. Offset 14 + 8 + 4 + 4 = 30 is the length of the second track, behind the first
  // track's head and 4-byte body and the second one's "MTrk".
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"more tracks announced than present", Smf(1, 480, {note + kEnd}).replace(11, 1, "\x7F")},
      {"a skipped track claiming 4 GB",
       Smf(1, 480, {kEnd, kEnd, note + kEnd}).replace(14 + 8 + 4 + 4, 4, Hex("FF FF FF FF"))},
      {"a meta event longer than the file", Smf(0, 480, {Hex("00 FF 01 FF FF FF 7F 41 42") + note})},
      {"a delta of five continuation bytes", Smf(0, 480, {Hex("FF FF FF FF FF 90 3C 64") + kEnd})},
      {"tempo events of 0 and of two bytes",
       Smf(0, 480, {Hex("00 FF 51 03 00 00 00 00 FF 51 02 07 A1") + note + note + kEnd})},
      {"a system exclusive event without its end", Smf(0, 480, {note + Hex("00 F0 01 02 03")})},
      {"data bytes with the top bit set", Smf(0, 480, {Hex("00 90 FF FF 83 60 80 FF 00 00 B0 06 FF") + kEnd})},
      {"a division of 1 and a bend far into a long note",
       Smf(0, 1, {Hex("00 90 3C 64 00 E0 00 40 FF FF FF 7F E0 7F 7F 00 80 3C 00") + kEnd})},
      {"a header shorter than six bytes", Hex("4D 54 68 64 00 00 00 06 00 01")},
  };
  for (const Case& c : cases) ReadEveryWay(dir_, c.bytes, c.what);

  // The far bend gives a bounded pitch list.
  NoteSequence song;
  int32_t count = 0;
  float tempo = 120;
  // Index 7 is the case with a division of 1, so the order of the table matters here. Its delta FF
  // FF FF 7F is 268435455 ticks, as many quarter notes, and a pitch list growing with that length
  // would be enormous.
  ImportSmfTrack(dir_.Write("far.mid", cases[7].bytes), 1, count, tempo, song);
  // The next check reads Datas[0], so the test has to stop here if there is no note.
  ASSERT_EQ(song.NoteCount(), 1);
  EXPECT_LE(SplitText(GetNoteDataField(song.Datas[0], kPitchList), " ").size(),
            static_cast<size_t>(kMaxPitchPoints + 2));
}

TEST_F(HostileFiles, CraftedVsqTexts) {
  auto vsq = [](const std::string& text) {
    std::string voice = Meta(3, "Voice1");
    // The text is spread over text events of at most 100 characters, numbered from 1000 to keep
    // the prefix at 8 characters. A chunk is then at most 108 bytes, and its length fits the
    // single byte written for it; 128 or more would need two.
    for (size_t at = 0; at < text.size(); at += 100) {
      std::string chunk = "DM:" + std::to_string(1000 + at / 100) + ":" + text.substr(at, 100);
      voice += Hex("00 FF 01") + std::string(1, static_cast<char>(chunk.size())) + chunk;
    }
    // The last text event holds just "DM", shorter than the prefix a reader would strip.
    return Smf(1, 480, {Hex("00 FF 51 03 07 A1 20") + kEnd, voice + Hex("00 FF 01 02 44 4D") + kEnd});
  };
  using namespace std::string_literals;
  // The texts bring numbers far outside 32 bits, negative lengths, repeated sections and events,
  // and empty names. The s suffix keeps the full length of the last one, which has a zero byte
  // inside a lyric where a plain C string would end.
  const std::string texts[] = {
      "[ID#0001]\nType=Anote\nLength=480\n[EventList]\n0=ID#0001\n"s,
      "[EventList]\n0=ID#0001\n1e300=ID#0002\n=EOS\n[ID#0001]\nLength=1e300\nNote#=-1e300\n"
      "PMBendDepth=1e9\n[ID#0002]\nLength=-5\n[PitchBendBPList]\n-1e300=8191\n1e300=5\n0=x\n"s,
      "[EventList]\n0=ID#0001\n0=ID#0001\n0=ID#0001\n[ID#0001]\nLength=480\nLyricHandle=h#0001\n"
      "[ID#0001]\nLength=480\nLyricHandle=h#0001\n[h#0001]\nL0=\n[h#0001]\nL0=\"\",\n[h]\n[ID#]\n"s,
      "[EventList]\n0=ID#0001\n480=EOS\n[ID#0001]\nLength=480\nPMBendDepth=24\nLyricHandle=h#0001\n"
      "[PitchBendBPList]\n0=8191\n2000000000=-8192\n[h#0001]\nL0=\"a\0b\",\"x y\"\n"s,
  };
  for (const std::string& text : texts) ReadEveryWay(dir_, vsq(text), text);
}

}  // namespace
}  // namespace nesk
