/*
 * These tests export songs to VSQ files, which are MIDI files whose voice track carries a text of
 * sections, and import such files back. The export tests pull that text out of the numbered text
 * events of the second track and compare it, or single lines of it, with what is expected. The
 * import tests go the other way: they put sections together, cut them into text events and check
 * the lyrics, lengths, note numbers and data strings of the resulting song. A song counts length
 * in quarters of a tick, so 1920 is 480 ticks or one quarter note, and its note numbers lie 24
 * below the MIDI key, so 36 is key 60.
 */
#include <gtest/gtest.h>

#include "midi_test_util.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/VsqFile.h"

namespace nesk {
namespace {

using namespace miditest;

using Lines = std::vector<std::string>;

// The payloads of the leading text events (meta type 1) of a track.
Lines TextEvents(const std::string& track) {
  Lines texts;
  size_t at = 0;
  // Walks events laid out as delta 0, FF, type, length, payload. It stops at the first event that
  // has a delay or is not a meta event, which in an exported voice track is the first controller.
  // The length is read as a single byte, which holds for payloads up to 127 bytes.
  while (at + 4 <= track.size() && track[at] == 0 && static_cast<uint8_t>(track[at + 1]) == 0xFF) {
    uint8_t type = static_cast<uint8_t>(track[at + 2]);
    uint8_t len = static_cast<uint8_t>(track[at + 3]);
    // Other meta events, such as the track name in front of the text, are stepped over by their
    // length and do not end the walk.
    if (type == 1) texts.push_back(track.substr(at + 4, len));
    at += 4 + len;
  }
  return texts;
}

// The VSQ text of an exported file, its chunks joined (and checked on the way).
std::string ExportedText(const std::string& file) {
  std::string bytes;
  Lines chunks = TextEvents(TrackData(file)[1]);
  for (size_t i = 0; i < chunks.size(); ++i) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "DM:%04zu:", i);
    // The prefix takes 8 bytes, so a full chunk of 127 bytes carries 119 bytes of text. 127 is
    // also the largest length that a MIDI variable-length number holds in one byte.
    EXPECT_EQ(chunks[i].substr(0, 8), prefix);
    EXPECT_LE(chunks[i].size(), 127u);
    if (i + 1 < chunks.size()) {
      EXPECT_EQ(chunks[i].size(), 127u);
    }
    bytes += chunks[i].substr(8);
  }
  // Decoding waits until the chunks are joined, because a chunk boundary may fall between the two
  // bytes of a CP932 character.
  return Cp932ToUtf8(bytes);
}

// The last line gets a line feed too, and the exact comparison in ExportOfOneQuarterNote depends
// on it.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A VSQ with the given master-track events and one voice track of the text.
std::string MakeVsq(const Lines& lines, const std::string& masterEvents = Hex("00 FF 51 03 07 A1 20")) {
  std::string master = Meta(3, "Master Track") + masterEvents + kEnd;
  std::string text = Utf8ToCp932(Joined(lines));
  std::string voice = Meta(3, "Voice1");
  // Cuts the encoded bytes, not the UTF-8 text, in the same 119-byte steps that ExportedText
  // expects. With its prefix a chunk has at most 127 bytes, so the single length byte written
  // below is enough.
  for (size_t at = 0, c = 0; at < text.size(); at += 119, ++c) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "DM:%04zu:", c);
    std::string chunk = prefix + text.substr(at, 119);
    voice += Hex("00 FF 01") + std::string(1, static_cast<char>(chunk.size())) + chunk;
  }
  return Smf(1, 480, {master, voice + kEnd});
}

class VsqTest : public ::testing::Test {
 protected:
  // The editor settings are shared by the whole process. Resetting them before and after each test
  // keeps the defaults set by one test out of the data strings another one expects.
  void SetUp() override { ResetEditorSettings(); }
  void TearDown() override { ResetEditorSettings(); }

  static Lines Summary(const NoteSequence& song) {
    Lines out;
    for (size_t i = 0; i < song.Words.size(); ++i) {
      out.push_back(song.Words[i] + "/" + std::to_string(song.Lengs[i]) + "/" +
                    std::to_string(song.Notes[i]));
    }
    return out;
  }

  // The track number is a by-value copy, so a number corrected by ImportVsq is not seen by the
  // caller; tests that check the correction call ImportVsq directly.
  NoteSequence Import(const std::string& bytes, int16_t track = 2) {
    NoteSequence song;
    float tempo = 100;
    int32_t result = ImportVsq(dir_.Write("t.vsq", bytes), tempo, song, track);
    EXPECT_EQ(result, song.NoteCount());
    return song;
  }

  TempFolder dir_;
};

// Ends inside the [EventList] section on purpose: the note events and the EOS line of a test
// follow directly, before the next section starts.
const Lines kHead = {"[Common]", "Version=DSB301", "Name=メイン", "Color=181,162,123",
                     "DynamicsMode=1", "PlayMode=1", "[Master]", "PreMeasure=1", "[Mixer]",
                     "MasterFeder=0", "MasterPanpot=0", "MasterMute=0", "OutputMode=0",
                     "Tracks=1", "Feder0=0", "Panpot0=0", "Mute0=0", "Solo0=0", "[EventList]",
                     "0=ID#0000"};
const Lines kSinger = {"[ID#0000]", "Type=Singer", "IconHandle=h#0000"};
const Lines kSingerHandle = {"[h#0000]", "IconID=$07010000", "IDS=Nesk", "Original=0",
                             "Caption=", "length=1", "Language=0", "Program=0"};

Lines Cat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(VsqTest, ExportOfOneQuarterNote) {
  NoteSequence song = MakeSong({{36, 1920, "あ", "\t80"}});
  std::string file = Bytes(BuildVsq(120, song));
  Lines note = {"[ID#0001]", "Type=Anote", "Length=480", "Note#=60", "Dynamics=80",
                "PMBendDepth=10", "PMBendLength=5", "PMbPortamentoUse=0", "DEMdecGainRate=0",
                "DEMaccent=0", "LyricHandle=h#0001"};
  // The whole text is compared, so the order of the sections counts: events, singer, notes, singer
  // handle, lyric handles. The note starts at tick 1920, after one 4/4 measure of 4 * 480 ticks,
  // and EOS follows 480 ticks later.
  EXPECT_EQ(ExportedText(file),
            Joined(Cat({kHead, {"1920=ID#0001", "2400=EOS"}, kSinger, note, kSingerHandle,
                        {"[h#0001]", "L0=\"あ\",\"a\",0.000000,64,0,0"}})));
  std::vector<std::string> tracks = TrackData(file);
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0], Meta(3, "Master Track") + Hex("00 FF 51 03 07 A1 20") +
                           Hex("00 FF 58 04 04 02 18 08") + kEnd);
  // Controllers 0x63 and 0x62 select a non-registered parameter, and 0x06 and 0x26 set its value.
  // The last four bytes are the end-of-track event.
  const std::string controllers = Hex(
      "00 B0 63 60 00 B0 62 00 00 B0 06 00 00 B0 26 00 00 B0 62 01 00 B0 06 00"
      " 00 B0 63 35 00 B0 62 02 00 B0 06 00 00 FF 2F 00");
  const std::string name = Meta(3, "Voice1");
  EXPECT_EQ(tracks[1].substr(0, name.size()), name);
  EXPECT_EQ(tracks[1].substr(tracks[1].size() - controllers.size()), controllers);

  TempFolder dir;
  ExportVsq(120, song, dir.File("a.vsq"));
  EXPECT_EQ(miditest::ReadAll(dir.File("a.vsq")), file);
  ExportVsq(120, NoteSequence{}, dir.File("none.vsq"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.vsq")));
}

TEST_F(VsqTest, ExportPositionsDynamicsAndPhonemes) {
  // The rest, here in lower case, takes up time but gets no event, so ID#0001 is the second entry,
  // at 1920 + 480 = 2400. Its 1922 units are 480.5 ticks: Length keeps the half, while the next
  // start, 2880.5, is written as 2880. The half is still carried along in the sum, since the end
  // at 3240.5 becomes 3240.
  NoteSequence song = MakeSong({{36, 1920, "r", "\t\t\t\t\ttempo=60"},
                                {36, 1922, "ア", ""},
                                {48, 960, "きゃ", "\t200"},
                                {37, 480, "ん", "\tloud"}});
  std::string text = ExportedText(Bytes(BuildVsq(120, song)));
  // The pairs of lines tie an intensity to its note: 200 is capped at 127, a missing value becomes
  // 100, and text that is no number goes out unchanged.
  for (const char* line : {"2400=ID#0001\n", "2880=ID#0002\n", "3120=ID#0003\n", "3240=EOS\n",
                           "Length=480.5\n", "Note#=72\nDynamics=127\n", "Dynamics=loud\n",
                           "Note#=60\nDynamics=100\n", "L0=\"ア\",\"a\",",
                           "L0=\"きゃ\",\"k' a\",", "L0=\"ん\",\"N\","}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // The rest's tempo is in the master track's tempo map at its start.
  EXPECT_NE(TrackData(Bytes(BuildVsq(120, song)))[0].find(Hex("00 FF 51 03 0F 42 40")),
            std::string::npos);
}

TEST_F(VsqTest, PhonemesOfLyrics) {
  // Two-character kana must win over their first character, as きゃ and き show. An empty lyric and a
  // small ゃ on its own still give the vowel "a", so the phoneme field is not left empty.
  struct Case {
    const char* lyric;
    const char* phonemes;
  } cases[] = {
      {"あ", "a"},     {"きゃ", "k' a"}, {"き", "k' i"},   {"ふぃ", "p\\' M"}, {"か゜", "N a"},
      {"ん", "N"},     {"吐2", "br5"},   {"ア", "a"},      {"?あ", "a"},       {"あー", "a"},
      {"", "a"},       {"ゃ", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(KanaToPhoneme(c.lyric), c.phonemes) << c.lyric;
}

TEST_F(VsqTest, TextIsCutIntoChunksOf119Bytes) {
  // Lengthen one lyric until the text leaves exactly one byte for its last
  // chunk: the 120 bytes before it go out as 119 and 1.
  for (int extra = 0; extra < 119; ++extra) {
    // Each further x is one byte in CP932, so 119 successive lengths run through every possible
    // remainder of the text size divided by 119.
    NoteSequence song = MakeSong({{36, 480, std::string(1 + extra, 'x'), ""}});
    std::string file = Bytes(BuildVsq(120, song));
    Lines chunks = TextEvents(TrackData(file)[1]);
    ExportedText(file);  // checks numbering and sizes
    // 9 bytes are the 8 of the prefix and a single byte of text.
    if (chunks.back().size() != 9) continue;
    EXPECT_EQ(chunks[chunks.size() - 2].size(), 127u);
    return;
  }
  FAIL() << "no lyric length left a one-byte chunk";
}

TEST_F(VsqTest, JapaneseLyricsRoundTrip) {
  const char* lyrics[] = {"あ", "きゃ", "ん", "さ", "くら", "しょ", "ぴょ", "ア", "ふぁ", "ぢ", "ー", "歌"};
  std::vector<miditest::Entry> entries;
  for (int i = 0; i < 30; ++i) {
    // The lengths are multiples of 4 units, hence whole ticks, and come back without rounding.
    // Rests are never next to each other nor at the end, since a rest is imported from the gap
    // between two events and two in a row would come back as one.
    entries.push_back({30 + i % 12, 480 + 40 * (i % 5), lyrics[i % 12], ""});
    if (i % 7 == 3) entries.push_back({36, 960, "R", ""});
  }
  // A phrase as one lyric: 276 bytes of double-byte characters always hold a
  // chunk boundary that cuts a character.
  std::string phrase;
  // 46 characters of two bytes, three times, make 276 bytes. That span holds at least two chunk
  // boundaries 119 bytes apart, and as 119 is odd, one of the two falls in the middle of a
  // character.
  for (int i = 0; i < 3; ++i) phrase += "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん";
  entries.push_back({36, 1920, phrase, ""});
  NoteSequence song = MakeSong(entries);
  TempFolder dir;
  ExportVsq(120, song, dir.File("song.vsq"));

  // The fixture really cuts a double-byte character between two chunks:
  // decoding the chunks one by one would spoil it.
  std::string file = miditest::ReadAll(dir.File("song.vsq"));
  std::string oneByOne;
  for (const std::string& chunk : TextEvents(TrackData(file)[1])) oneByOne += Cp932ToUtf8(chunk.substr(8));
  ASSERT_NE(oneByOne, ExportedText(file));

  NoteSequence back;
  float tempo = 90;
  // 0 is not a usable voice track number; the import replaces it with 2, the first track after the
  // master track.
  int16_t track = 0;
  const int32_t count = ImportVsq(dir.File("song.vsq"), tempo, back, track);
  ASSERT_EQ(count, back.NoteCount());
  EXPECT_EQ(track, 2);
  EXPECT_EQ(tempo, 120);
  // The song comes back behind two rests: one of length 0 that holds the starting tempo, and the
  // lead-in measure of 1920 ticks, which is 7680 units. The gap rests have note number 36, the
  // number the rests were given above.
  Lines want = {"R/0/36", "R/7680/36"};
  for (const miditest::Entry& e : entries) {
    want.push_back(e.word + "/" + std::to_string(e.leng) + "/" + std::to_string(e.note));
  }
  EXPECT_EQ(Summary(back), want);
  EXPECT_EQ(back.Datas[0], "\t\t\t\t\ttempo=120.00\t\t0\t120");
  EXPECT_EQ(back.Datas[2], "\t100\t0\t\t\t");
}

// One Anote section.
Lines Note(int id, int length, int note, const char* extra = nullptr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d", id);
  Lines out = {std::string("[ID#") + buf + "]", "Type=Anote", "Length=" + std::to_string(length),
               "Note#=" + std::to_string(note), std::string("LyricHandle=h#") + buf};
  if (extra) out.push_back(extra);
  return out;
}

Lines Handle(int id, const char* lyric) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d", id);
  return {std::string("[h#") + buf + "]", std::string("L0=\"") + lyric + "\",\"a\",0.000000,64,0,0"};
}

TEST_F(VsqTest, ImportGapsAndOverlaps) {
  // Starts in the event list and Length are in ticks, the wanted lengths in units. In the first
  // case the note ends at tick 8 and the next starts at 10; the note stays at 8 * 4 = 32 units, so
  // the 2 ticks are lost and not added to it. In the third case 20 ticks are cut to the 10 before
  // the next start, giving 40 units. In the fourth case such a cut leaves nothing of the earlier
  // event.
  struct Case {
    const char* what;
    Lines text;
    Lines want;
  } cases[] = {
      {"a gap of 2 ticks is dropped",
       Cat({{"[EventList]", "0=ID#0001", "10=ID#0002", "490=EOS"}, Note(1, 8, 60), Note(2, 480, 62),
            Handle(1, "あ"), Handle(2, "い")}),
       {"あ/32/36", "い/1920/38"}},
      {"a gap of 12 ticks is a rest",
       Cat({{"[EventList]", "0=ID#0001", "20=ID#0002", "500=EOS"}, Note(1, 8, 60), Note(2, 480, 62),
            Handle(1, "あ"), Handle(2, "い")}),
       {"あ/32/36", "R/48/36", "い/1920/38"}},
      {"an event reaching past the next is cut where it starts",
       Cat({{"[EventList]", "0=ID#0001", "10=ID#0002", "490=EOS"}, Note(1, 20, 60), Note(2, 480, 62),
            Handle(1, "あ"), Handle(2, "い")}),
       {"あ/40/36", "い/1920/38"}},
      {"of two events at one tick the later one stays",
       Cat({{"[EventList]", "0=ID#0001", "0=ID#0002", "480=EOS"}, Note(1, 480, 60), Note(2, 480, 62),
            Handle(1, "あ"), Handle(2, "い")}),
       {"い/1920/38"}},
      {"an event missing from the list is passed over",
       Cat({{"[EventList]", "0=ID#0001", "480=EOS"}, Note(1, 480, 60), Note(7, 480, 62),
            Handle(1, "あ")}),
       {"あ/1920/36"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Summary(Import(MakeVsq(c.text))), c.want) << c.what;
}

TEST_F(VsqTest, ImportPitchBends) {
  const Lines bends = {"[PitchBendBPList]", "0=0", "5=4096", "480=8191", "485=0"};
  // The second note stays at tick 480, so a first length of 240 opens a gap of 240 ticks, while
  // 480 makes the notes touch.
  auto text = [&](const char* depth2, int length1) {
    return Cat({{"[EventList]", "0=ID#0001", "480=ID#0002", "960=EOS"},
                Note(1, length1, 60, "PMBendDepth=2"), Note(2, 480, 62, depth2), Handle(1, "あ"),
                Handle(2, "い"), bends});
  };
  // A point at the tick of the next event belongs to it; the depth is the range.
  NoteSequence song = Import(MakeVsq(text("PMBendDepth=2", 480)));
  ASSERT_EQ(song.NoteCount(), 2);
  // With a range of 2 semitones, 4096 of 8192 is half of 200 cents, so 100. In the second note
  // 8191 gives 199.975..., cut to 199.97.
  EXPECT_EQ(song.Datas[0], "\t100\t0\t0Q120.00 100 100 100\t\ttempo=120.00");
  EXPECT_EQ(song.Datas[1], "\t100\t0\t199.97Q120.00 0 0 0\t\t");

  // A depth of 0 gives no list.
  EXPECT_EQ(GetNoteDataField(Import(MakeVsq(text("PMBendDepth=0", 480))).Datas[1], kPitchList), "");

  // A note followed by a gap rest keeps its own points.
  NoteSequence gapped = Import(MakeVsq(text("PMBendDepth=2", 240)));
  EXPECT_EQ(Summary(gapped), (Lines{"あ/960/36", "R/960/36", "い/1920/38"}));
  EXPECT_EQ(GetNoteDataField(gapped.Datas[0], kPitchList), "0Q120.00 100 100 100");
}

TEST_F(VsqTest, ImportTempoGoesOnTheEventsEntry) {
  // 120 from the start, 60 from tick 480, where an event with a gap after it
  // begins.
  Lines text = Cat({{"[EventList]", "0=ID#0001", "480=ID#0002", "1440=ID#0003", "1920=EOS"},
                    Note(1, 480, 60), Note(2, 240, 62), Note(3, 480, 64), Handle(1, "あ"),
                    Handle(2, "い"), Handle(3, "う")});
  // The delta 83 60 is 3 * 128 + 96 = 480 ticks, and 0x0F4240 is 1000000 microseconds per quarter
  // note, tempo 60.
  NoteSequence song = Import(MakeVsq(text, Hex("00 FF 51 03 07 A1 20 83 60 FF 51 03 0F 42 40")));
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/36", "い/960/38", "R/2880/36", "う/1920/40"}));
  // The second event sounds for 240 of its 960 ticks and the remaining 720 become a rest. The
  // tempo has to stay on the note where it begins; the rest and the third note carry no option
  // because nothing changes there.
  EXPECT_EQ(GetNoteOption(song.Datas[1], "tempo"), "60.00");
  EXPECT_EQ(GetNoteOption(song.Datas[2], "tempo"), "");
  EXPECT_EQ(GetNoteOption(song.Datas[3], "tempo"), "");
}

TEST_F(VsqTest, ImportedNotesGetTheDefaultProperties) {
  EditorSettingsData& s = EditorSettings();
  s.Mode2 = true;
  s.Mode2VBR = "65 180 35 20 20 0 0";
  s.DefaultEnv = "0 5 35 0 100 100 0";
  s.DefaultVolume = 90;
  Lines text = Cat({{"[EventList]", "0=ID#0001", "480=ID#0002", "960=EOS"}, Note(1, 480, 60),
                    Note(2, 480, 72), Handle(1, "あ"), Handle(2, "い")});
  NoteSequence song = Import(MakeVsq(text));
  ASSERT_EQ(song.NoteCount(), 2);
  // The jump of an octave brings in PBS and PBW. Both notes last 500 ms at tempo 120, long enough
  // for the full values, unlike the short notes in the MIDI import test.
  EXPECT_EQ(song.Datas[1], "\t90\t0\t\t\tPBS=-80\\nPBW=160\\nVBR=65 180 35 20 20 0 0\\nenv=0 5 35 0 100 100 0");
}

TEST_F(VsqTest, ImportOfFilesThatDoNotFit) {
  NoteSequence song = MakeSong({{36, 480, "あ", ""}});
  float tempo = 100;
  int16_t track = 2;
  EXPECT_EQ(ImportVsq(dir_.Write("x.vsq", "RIFF"), tempo, song, track), -1);
  EXPECT_EQ(song.NoteCount(), 1);  // not a MIDI file: the song is left alone
  // Only a master track: the tracks cannot be read, and the song is empty.
  std::string master = Meta(3, "Master Track") + Hex("00 FF 51 03 07 A1 20") + kEnd;
  EXPECT_EQ(ImportVsq(dir_.Write("x.vsq", Smf(1, 480, {master})), tempo, song, track), 0);
  EXPECT_EQ(song.NoteCount(), 0);
  // A damaged voice track chunk: the same.
  song = MakeSong({{36, 480, "あ", ""}});
  std::string damaged = Smf(1, 480, {master, Meta(3, "Voice1") + kEnd});
  // The last MTrk is the header of the voice track, so the master track stays readable.
  damaged[damaged.rfind("MTrk")] = 'x';
  EXPECT_EQ(ImportVsq(dir_.Write("x.vsq", damaged), tempo, song, track), 0);
  EXPECT_EQ(song.NoteCount(), 0);
  // No tempo before the voice track.
  std::string untimed = Smf(1, 480, {Meta(3, "Master Track") + kEnd, Meta(3, "Voice1") + kEnd});
  // The voice track is present here, but there is no tempo to start from; that throws, as does a
  // file that cannot be found, instead of returning -1 or 0.
  EXPECT_THROW(ImportVsq(dir_.Write("x.vsq", untimed), tempo, song, track), std::runtime_error);
  EXPECT_THROW(ImportVsq(dir_.File("missing.vsq"), tempo, song, track), std::runtime_error);

  // Three tracks: the third is read when chosen; a number beyond becomes 2.
  std::string v1 = TrackData(MakeVsq(Cat({{"[EventList]", "0=ID#0001", "480=EOS"}, Note(1, 480, 60),
                                          Handle(1, "あ")})))[1];
  std::string v2 = TrackData(MakeVsq(Cat({{"[EventList]", "0=ID#0001", "480=EOS"}, Note(1, 480, 62),
                                          Handle(1, "い")})))[1];
  std::string three = dir_.Write("three.vsq", Smf(1, 480, {master, v1, v2}));
  track = 3;
  ASSERT_EQ(ImportVsq(three, tempo, song, track), 1);
  EXPECT_EQ(Summary(song), (Lines{"い/1920/38"}));
  track = 4;
  ASSERT_EQ(ImportVsq(three, tempo, song, track), 1);
  // The corrected number is written back to the caller, and the notes are those of the first voice
  // track.
  EXPECT_EQ(track, 2);
  EXPECT_EQ(Summary(song), (Lines{"あ/1920/36"}));
}

}  // namespace
}  // namespace nesk
