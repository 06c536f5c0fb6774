#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "platform/paths.h"
#include "platform/temp_files.h"
#include "songdata/InputBounds.h"
#include "songdata/Mode2Pitch.h"
#include "songdata/NoteData.h"
#include "songdata/ProjectFile.h"
#include "songdata/SavedText.h"
#include "song_fixtures.h"
#include "test_write_limit.h"

namespace nesk {
namespace {

void WriteWholeFileForTest(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Golden() {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(NESK_TEST_DATA "/song/golden.nks", bytes));
  return bytes;
}

int32_t Read(const std::string& text, ProjectSettings& s, NoteSequence& song, int32_t first = 0) {
  return ReadProjectBytes(text, s, first, song);
}

TEST(ProjectFile, WritesTheGoldenLayout) {
  EXPECT_EQ(FormatProjectBytes(GoldenSettings(), GoldenSong()), Golden());
}

TEST(ProjectFile, ReadBackIsIdentical) {
  ProjectSettings s;
  NoteSequence song;
  int32_t first = 0;
  EXPECT_EQ(ReadProjectBytes(Golden(), s, first, song), 4);
  EXPECT_EQ(first, 4);
  ExpectSameSong(song, GoldenSong());
  ProjectSettings want = GoldenSettings();
  EXPECT_EQ(s.ProjectName, want.ProjectName);
  EXPECT_EQ(s.VoiceDir, want.VoiceDir);
  EXPECT_EQ(s.OutFile, want.OutFile);
  EXPECT_EQ(s.CacheDir, want.CacheDir);
  EXPECT_EQ(s.Tool1, want.Tool1);
  EXPECT_EQ(s.Tool2, want.Tool2);
  EXPECT_EQ(s.Flags, want.Flags);
  EXPECT_EQ(s.Tempo, want.Tempo);
  EXPECT_TRUE(s.Mode2);
}

TEST(ProjectFile, FileRoundTripThroughDisk) {
  TempFolder dir;
  std::string path = dir.path + "/a.nks";
  WriteProjectFile(path, GoldenSettings(), GoldenSong());
  ProjectSettings s;
  s.Tempo = 0;
  NoteSequence song;
  int32_t first = 0;
  ReadProjectFile(path, s, first, song);
  ExpectSameSong(song, GoldenSong());
  // Nothing but the project is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(ProjectFile, ASaveRemovesWhatAKilledSaveLeftBeside) {
  TempFolder dir;
  const std::string path = dir.path + "/a.nks";
  // A save killed part-way, before this editor started; and one that another
  // editor is writing right now.
  const std::string stale = dir.path + "/a.nks.tmpQ1w2E3";
  const std::string busy = dir.path + "/b.nks.tmpR4t5Y6";
  WriteWholeFileForTest(stale, std::string(6000, 'x'));
  WriteWholeFileForTest(busy, "in progress");
  const timespec old[2] = {{ProcessStartTime() - 600, 0}, {ProcessStartTime() - 600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), old, 0), 0);
  WriteProjectFile(path, GoldenSettings(), GoldenSong());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(busy));
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(ProjectFile, EmptySongAndEmptyNoteData) {
  ProjectSettings s;
  NoteSequence song;
  std::string text = FormatProjectText(s, song);
  EXPECT_EQ(text.substr(text.find("Tool2=")),
            "Tool2=\r\n[#TRACKEND]\r\n");
  int32_t first = 0;
  EXPECT_EQ(ReadProjectBytes(text, s, first, song), 0);
  EXPECT_EQ(song.NoteCount(), 0);

  // Empty data writes three lines; read back it carries "::" and then
  // writes an empty PreUtterance line.
  EXPECT_EQ(FormatNoteSection("0000", 1921, "あ", 36, ""),
            "[#0000]\r\nLength=480\r\nLyric=あ\r\nNoteNum=60\r\n");
  int32_t len = 0, note = 0;
  std::string lyric, data;
  ParseNoteSection(FormatNoteSection("0000", 1921, "あ", 36, ""), len, lyric, note, data);
  EXPECT_EQ(len, 1920);
  EXPECT_EQ(data, "::\t\t\t\t\t");
  EXPECT_EQ(FormatNoteSection("X", len, lyric, note, data),
            "[#X]\r\nLength=480\r\nLyric=あ\r\nNoteNum=60\r\nPreUtterance=\r\n");
}

TEST(ProjectFile, OnlyOptionKeysAreRenamed) {
  std::string data = "\t\t\t\t\tlabel=stp env tempo\\nenv=1 2 3 4 5 6 7\\n$stp=env";
  std::string block = FormatNoteSection("0", 480, "a", 36, data);
  EXPECT_NE(block.find("\r\nLabel=stp,env,tempo\r\nEnvelope=1,2,3,4,5,6,7\r\n$stp=env\r\n"),
            std::string::npos)
      << block;
  int32_t len = 0, note = 0;
  std::string lyric, back;
  ParseNoteSection(block, len, lyric, note, back);
  EXPECT_EQ(GetNoteOption(back, "label"), "stp env tempo");
  EXPECT_EQ(GetNoteOption(back, "$stp"), "env");
  // A file whose label was renamed as a whole text still reads.
  ParseNoteSection("Label=StartPoint", len, lyric, note, back);
  EXPECT_EQ(GetNoteOption(back, "label"), "StartPoint");
}

// One key line applied to a fixed note, and what the note becomes.
struct BlockCase {
  const char* lines;
  int32_t length;
  const char* lyric;
  int32_t note;
  const char* data;
};

TEST(ProjectFile, NoteBlockValueTests) {
  const char* kData = "1:2:3\t50\t5\t7Q\tF\ttempo=99";
  BlockCase cases[] = {
      {"Length=1", 4, "a", 40, kData},
      {"Length=3455999", 13823996, "a", 40, kData},
      {"Length=0", 9, "a", 40, kData},
      {"Length=3456000", 9, "a", 40, kData},
      {"Length=0.5", 9, "a", 40, kData},  // rounds to 0 (halves to even)
      {"Length=1.5", 8, "a", 40, kData},
      {"Length=x", 9, "a", 40, kData},
      {"Lyric=", 9, "a", 40, kData},
      {"Lyric=a=b", 9, "a=b", 40, kData},
      {"NoteNum=11", 9, "a", 40, kData},
      {"NoteNum=12", 9, "a", -12, kData},
      {"NoteNum=180", 9, "a", 156, kData},
      {"NoteNum=181", 9, "a", 40, kData},
      {"PreUtterance=", 9, "a", 40, ":2:3\t50\t5\t7Q\tF\ttempo=99"},
      {"PreUtterance=60000", 9, "a", 40, kData},
      {"PreUtterance=-59999.1234", 9, "a", 40, "-59999.125:2:3\t50\t5\t7Q\tF\ttempo=99"},
      {"VoiceOverlap=", 9, "a", 40, "1::3\t50\t5\t7Q\tF\ttempo=99"},
      {"VoiceOverlap=12.0", 9, "a", 40, "1:12:3\t50\t5\t7Q\tF\ttempo=99"},
      {"Velocity=", 9, "a", 40, "1:2:\t50\t5\t7Q\tF\ttempo=99"},
      {"Velocity=200", 9, "a", 40, "1:2:200\t50\t5\t7Q\tF\ttempo=99"},
      {"Velocity=-1", 9, "a", 40, kData},
      {"Velocity=201", 9, "a", 40, kData},
      {"Intensity=300", 9, "a", 40, "1:2:3\t200\t5\t7Q\tF\ttempo=99"},
      {"Intensity=-3", 9, "a", 40, "1:2:3\t0\t5\t7Q\tF\ttempo=99"},
      {"Intensity=", 9, "a", 40, kData},
      {"Moduration=-300", 9, "a", 40, "1:2:3\t50\t-100\t7Q\tF\ttempo=99"},
      {"Moduration=2.5", 9, "a", 40, "1:2:3\t50\t2\t7Q\tF\ttempo=99"},
      {"Piches=20000,5,30000", 9, "a", 40, "1:2:3\t50\t5\t0Q 5 0\tF\ttempo=99"},
      {"Piches=1,20000,3", 9, "a", 40, "1:2:3\t50\t5\t1Q 2 3\tF\ttempo=99"},
      {"Piches=1,-20000,20000,5", 9, "a", 40, "1:2:3\t50\t5\t1Q 10000.5 5002.75 5\tF\ttempo=99"},
      {"Piches=99999", 9, "a", 40, "1:2:3\t50\t5\t0Q\tF\ttempo=99"},
      {"Piches=", 9, "a", 40, kData},
      {"PBType=OldData\nPiches=1,2", 9, "a", 40, "1:2:3\t50\t5\t1 2\tF\ttempo=99"},
      {"PBType=5\nPiches=1,2", 9, "a", 40, "1:2:3\t50\t5\t1Q 2\tF\ttempo=99"},
      {"Piches=1,2", 9, "a", 40, "1:2:3\t50\t5\t1Q 2\tF\ttempo=99"},
      {"Flags=", 9, "a", 40, "1:2:3\t50\t5\t7Q\t\ttempo=99"},
      {"Tempo=3.5", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=3.5"},
      {"Tempo=3.4", 9, "a", 40, kData},
      {"Tempo=600.5", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=600.5"},
      {"Tempo=601", 9, "a", 40, kData},
      {"Tempo= 140.000", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=140.000"},
      {"Tempo=150\t", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=150"},
      {"Label=   ", 9, "a", 40, kData},
      {"Label= abcdefghijklmnopqrstuvwxyz ", 9, "a", 40,
       "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nlabel=abcdefghijklmnopqrst"},
      {"Envelope=0,5,35,0,100,100", 9, "a", 40, kData},
      {"Envelope=0,5,35,0,100,100,x", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nenv=0 5 35 0 100 100 x"},
      {"Envelope=0,5,35,0,100,100,0,x", 9, "a", 40,
       "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nenv=0 5 35 0 100 100 0 x"},
      {"StartPoint=60001", 9, "a", 40, kData},
      {"StartPoint=-60000", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nstp=-60000"},
      {"PitchStart=1.23456", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nPitchStart=1.235"},
      {"PBS=", 9, "a", 40, kData},
      {"PBS=-30;5\nPBW=40,60000\nVBR=65,180,35", 9, "a", 40,
       "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nPBS=-30;5\\nPBW=40 60000\\nVBR=65 180 35"},
      {"PBS=-1e17", 9, "a", 40, kData},
      {"PBW=40,1e17", 9, "a", 40, kData},
      {"PBW=60001", 9, "a", 40, kData},
      {"VBR=65,1e9,35", 9, "a", 40, kData},
      {"Envelope=0,5,35,0,100,100,1e9", 9, "a", 40, kData},
      {"Lyric=a\tb", 9, "a b", 40, kData},
      {"Flags=g\tx", 9, "a", 40, "1:2:3\t50\t5\t7Q\tg x\ttempo=99"},
      {"Label=x\ty", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=99\\nlabel=x y"},
      {"Foo=1\npitches=1 2\nexpression=3", 9, "a", 40, kData},
      {"@x=1,2\n$y=z", 9, "a", 40, "1:2:3\t50\t5\t7Q\tF\ttempo=99\\n@x=1 2\\n$y=z"},
      {"NoteNum\rLength=2\\nLyric=b\r\nIntensity=1", 8, "b", 40, "1:2:3\t1\t5\t7Q\tF\ttempo=99"},
  };
  for (const BlockCase& c : cases) {
    int32_t len = 9, note = 40;
    std::string lyric = "a", data = kData;
    ParseNoteSection(c.lines, len, lyric, note, data);
    EXPECT_EQ(len, c.length) << c.lines;
    EXPECT_EQ(lyric, c.lyric) << c.lines;
    EXPECT_EQ(note, c.note) << c.lines;
    EXPECT_EQ(data, c.data) << c.lines;
  }
  // Lyrics and flags are cut to 255 and 1024 characters.
  int32_t len = 0, note = 0;
  std::string lyric, data;
  std::string longLyric;
  for (int k = 0; k < 300; ++k) longLyric += "あ";
  ParseNoteSection("Lyric=" + longLyric + "\nFlags=" + std::string(2000, 'g'), len, lyric, note,
                   data);
  EXPECT_EQ(lyric.size(), 255u * 3);
  EXPECT_EQ(GetNoteDataField(data, kFlags).size(), 1024u);
}

TEST(ProjectFile, AListItemThatIsNoNumberIsReadByTheNumberAtItsStartEverywhere) {
  // The reader keeps a time list when every item's leading number is in
  // range, and the note dialog's range check reads the kept list alike:
  // what one keeps, the other does not call out of range.
  struct Case {
    const char* line;
    bool kept;
  };
  const Case cases[] = {
      {"VBR=2147%83647e4", true},        // 2147
      {"PBW=2e-%147424742364s", true},   // 2
      {"VBR=65,180%1e9,35", true},       // 180
      {"PBS=-30%7e5;5", true},           // -30
      {"Envelope=0,5,35%9e9,0,100,100,0", true},
      {"VBR=%2147483647e4", true},       // no number: 0
      {"VBR=2147483647e4", false},       // a number beyond the range
      {"PBW=40,-60001%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int32_t len = 480, note = 40;
    std::string lyric = "a", data;
    ParseNoteSection(c.line, len, lyric, note, data);
    const std::string options = GetNoteDataField(data, kNoteOptions);
    EXPECT_EQ(!options.empty(), c.kept) << options;
    if (!options.empty()) {
      EXPECT_EQ(OptionOutOfRange(options), "");
    }
  }
}

TEST(ProjectFile, BytesCp932DoesNotDefineAreSavedAsTheyCame) {
  // Undefined bytes that happen to form UTF-8 (EB A0 80), and ones that do
  // not (80 A0), in a lyric and in the flags.
  // A stray lead byte before a character CP932 holds twice (EE, then EE 80).
  const std::string lyrics[] = {"\xEB\xA0\x80", "a\xEB\xA0\x80\x82\xA0", "\x80\xA0", "\xEE\xEE\x80"};
  for (const std::string& bytes : lyrics) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const std::string file = "[#SETTING]\r\n[#0000]\r\nLength=480\r\nLyric=" + bytes + "\r\nNoteNum=60\r\nFlags=" +
                             bytes + "\r\n[#TRACKEND]\r\n";
    ProjectSettings s;
    NoteSequence song;
    int32_t first = 0;
    ASSERT_EQ(ReadProjectBytes(file, s, first, song), 1);
    EXPECT_TRUE(NotesWithUnsavableText(song).empty());  // nothing to ask: nothing changes
    const std::string saved = FormatProjectBytes(s, song);
    EXPECT_NE(saved.find("\r\nLyric=" + bytes + "\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nFlags=" + bytes + "\r\n"), std::string::npos);
    NoteSequence again;
    first = 0;
    ASSERT_EQ(ReadProjectBytes(saved, s, first, again), 1);
    EXPECT_EQ(FormatProjectBytes(s, again), saved);
  }
}

TEST(ProjectFile, ALongLabelWithAKeptByteReadsBackAsRead) {
  // A label is cut to 20 characters. A byte that did not decode counts as
  // one character even where it looks like the lead of a UTF-8 sequence:
  // counted as such, the cut took the lead bytes of the next character,
  // which the save wrote as bytes that read back as another character.
  auto repeat = [](const std::string& ch, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += ch;
    return out;
  };
  const std::string ibmOne = "\xFA\x40", nec = "\x87\x90", a = "\x82\xA0";  // ⅰ, ≒ (both held twice), あ
  struct Case {
    std::string label, read;
  };
  const Case cases[] = {
      {repeat(ibmOne, 18) + "\xE0" "1" + repeat(ibmOne, 5), repeat("ⅰ", 18) + "\xE0" "1"},
      {repeat(a, 19) + "\xEF" + repeat(a, 3), repeat("あ", 19) + "\xEF"},
      {repeat(nec, 17) + "\xF0" "-" + repeat(nec, 4), repeat("≒", 17) + "\xF0" "-" "≒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.label));
    const std::string file = "[#SETTING]\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\nLabel=" + c.label +
                             "\r\n[#TRACKEND]\r\n";
    ProjectSettings s;
    NoteSequence song;
    ASSERT_EQ(Read(file, s, song), 1);
    EXPECT_EQ(GetNoteOption(song.Datas[0], "label"), c.read);
    const std::string saved = FormatProjectBytes(s, song);
    NoteSequence again;
    ASSERT_EQ(Read(saved, s, again), 1);
    EXPECT_EQ(GetNoteOption(again.Datas[0], "label"), c.read);
    EXPECT_EQ(FormatProjectBytes(s, again), saved);
  }
}

TEST(ProjectFile, ATempoWithBlanksAroundItSurvivesSaveAndReopen) {
  // The number is read with the blanks around it cut away; kept with them,
  // it would be written back as "Tempo=150," and refused at the next open.
  const std::string cases[] = {"150 ", "150\t", " 150", "\t140.000  "};
  for (const std::string& value : cases) {
    SCOPED_TRACE(testing::PrintToString(value));
    const std::string file = "[#SETTING]\r\nTempo=120.00\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\n"
                             "Tempo=" + value + "\r\n[#TRACKEND]\r\n";
    ProjectSettings s;
    NoteSequence song;
    int32_t first = 0;
    ASSERT_EQ(ReadProjectBytes(file, s, first, song), 1);
    const std::string number = value.substr(value.find_first_not_of(" \t"));
    const std::string read = number.substr(0, number.find_first_of(" \t"));
    EXPECT_EQ(GetListOption(GetNoteDataField(song.Datas[0], kNoteOptions), "tempo"), read);
    const std::string saved = FormatProjectBytes(s, song);
    EXPECT_NE(saved.find("\r\nTempo=" + read + "\r\n"), std::string::npos) << saved;
    ProjectSettings s2;
    NoteSequence again;
    first = 0;
    ASSERT_EQ(ReadProjectBytes(saved, s2, first, again), 1);
    EXPECT_EQ(GetListOption(GetNoteDataField(again.Datas[0], kNoteOptions), "tempo"), read);
    EXPECT_EQ(FormatProjectBytes(s2, again), saved);
  }
}

// The portamento curve of the second of two sung notes, as text.
std::string CurveOf(const NoteSequence& song) {
  PitchCurve c;
  if (!PortamentoCurve(120, 120, 1, song, c)) return "(none)";
  return c.Text();
}

TEST(ProjectFile, ListValuesReadAsTheirItemsAndSaveAsRead) {
  // Each value in the file, and the same list written without blanks: both
  // must give one song, and a save must write the clean line, stable at the
  // next save.
  struct Case {
    std::string line, clean;
  };
  const Case cases[] = {
      {"PBW=10, 20", "PBW=10,20"},
      {"PBW=10 ,\t20 ", "PBW=10,20"},
      {"PBW=10,,20", "PBW=10,,20"},  // an empty item stays an item
      {"PBY=1, 2", "PBY=1,2"},
      {"PBY=\t-3,4\t", "PBY=-3,4"},
      {"PBS=-10 ", "PBS=-10"},
      {"PBS=-10 ; 5", "PBS=-10;5"},
      {"PBM=s, r", "PBM=s,r"},
      {"VBR=65, 180,35,20,20,0,0 ", "VBR=65,180,35,20,20,0,0"},
      {"Envelope=0,5,35,0,100,100,0 ", "Envelope=0,5,35,0,100,100,0"},
      {"Envelope=0, 5,35,0,100,100,0,%,0", "Envelope=0,5,35,0,100,100,0,%,0"},
      {"Piches=1, 2,\t3", "Piches=1,2,3"},
      // A blank inside an item: a number is read up to the blank, so the
      // list keeps its items and the pitch marker stays on the first one.
      {"PBType=5\r\nPiches=150 20", "PBType=5\r\nPiches=150"},
      {"Piches=0,5 250000,0", "Piches=0,5,0"},
      {"Piches=150 \xFA", "Piches=150"},
      {"PBType=OldData\r\nPiches=7 8,9", "PBType=OldData\r\nPiches=7,9"},
      {"PBW=1 0,20", "PBW=1,20"},
      {"PBY=1 2,3", "PBY=1,3"},
      {"PBS=-10 5;3", "PBS=-10;3"},
      {"PBM=s r,j", "PBM=,j"},  // a shape with a blank inside names none: the S curve
      {"VBR=65 1,180,35,20,20,0,0", "VBR=65,180,35,20,20,0,0"},
      {"Envelope=0 9,5,35,0,100,100,0", "Envelope=0,5,35,0,100,100,0"},
      // An envelope item that is empty or no number reads as 0, as the
      // render reads it; the line is kept as it came.
      {"Envelope=0,5,35,0,100,100,", "Envelope=0,5,35,0,100,100,"},
      {"Envelope=0,5,35,0,100,100,x", "Envelope=0,5,35,0,100,100,x"},
      // The first pitch is kept as the number the writer puts down, and a
      // pitch whose repair is beyond the range too becomes 0: read once,
      // the list reads the same again.
      {"Piches=.5,1", "Piches=0.5,1"},
      {"Piches=0,20000,30000,0", "Piches=0,0,0,0"},
  };
  auto file = [](const std::string& line) {
    return "[#SETTING]\r\nTempo=120.00\r\nMode2=True\r\n[#0000]\r\nLength=480\r\nLyric=a\r\nNoteNum=60\r\n"
           "[#0001]\r\nLength=480\r\nLyric=a\r\nNoteNum=62\r\nPBS=-40\r\nPBW=30,40\r\nPBY=-5,0\r\n" +
           line + "\r\n[#TRACKEND]\r\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ProjectSettings s, sc;
    NoteSequence song, clean;
    ASSERT_EQ(Read(file(c.line), s, song), 2);
    ASSERT_EQ(Read(file(c.clean), sc, clean), 2);
    EXPECT_EQ(song.Datas[1], clean.Datas[1]);
    const std::string curve = CurveOf(song);
    EXPECT_EQ(curve, CurveOf(clean));
    const std::string saved = FormatProjectBytes(s, song);
    EXPECT_NE(saved.find("\r\n" + c.clean + "\r\n"), std::string::npos) << saved;
    ProjectSettings s2;
    NoteSequence again;
    ASSERT_EQ(Read(saved, s2, again), 2);
    EXPECT_EQ(again.Datas[1], song.Datas[1]);
    EXPECT_EQ(CurveOf(again), curve);
    EXPECT_EQ(FormatProjectBytes(s2, again), saved);
  }
}


TEST(ProjectFile, ReaderStructure) {
  ProjectSettings s;
  NoteSequence song;
  // No end marker: the last note is kept too.
  EXPECT_EQ(Read("[#SETTING]\r\n[#0000]\r\nLyric=a\r\n[#0001]\r\nLyric=b\r\nLength=7", s, song), 2);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(song.Lengs, (std::vector<int32_t>{kDefaultBlockLength, 28}));

  // Header names do not matter; lines after the end marker are not read;
  // a lone CR ends a line.
  song.Clear();
  EXPECT_EQ(Read("[#PREV]\rLyric=a\r[#9]\r\nLyric=b\r\n[#TRACKEND]\r\n[#0002]\r\nLyric=c\r\n", s,
                 song),
            2);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "b"}));

  // Appending from an index.
  EXPECT_EQ(Read("[#0000]\r\nLyric=c\r\n[#TRACKEND]\r\n", s, song, 2), 3);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(song.Datas[2], "::\t\t\t\t\t");
}

TEST(ProjectFile, ReaderSettings) {
  struct Case {
    const char* text;
    float tempoIn;
    float tempo;
    bool mode2;
  } cases[] = {
      {"Tempo=140.5=3\r\nMode2=True", 120, 140.5f, true},
      {"Tempo=0", 90, 120, false},
      {"Tempo=abc\r\nMode2=true", 90, 120, false},
      {"", 0, 120, false},
      {"", 90, 90, false},
      {"Tempo=-5", 90, 120, false},
      {"Tempo=1e30\r\nMode2=True", 90, 600, true},
      {"Tempo=120120", 90, 600, false},
      {"Tempo=1", 90, 3.5f, false},
      {"Unknown\r\nTempo=7=\r\n", 90, 7, false},
  };
  for (const Case& c : cases) {
    ProjectSettings s;
    s.Tempo = c.tempoIn;
    s.Mode2 = true;
    s.ProjectName = "keep";
    NoteSequence song;
    Read(std::string("[#SETTING]\r\n") + c.text + "\r\n[#TRACKEND]\r\n", s, song);
    EXPECT_EQ(s.Tempo, c.tempo) << c.text;
    EXPECT_EQ(s.Mode2, c.mode2) << c.text;
    EXPECT_EQ(s.ProjectName, "keep") << c.text;
  }
  // Texts kept verbatim keep a "=" they hold.
  ProjectSettings s;
  NoteSequence song;
  Read("VoiceDir=/home/u/a=b/voice\r\nProjectName=x=y\r\n", s, song);
  EXPECT_EQ(s.VoiceDir, "/home/u/a=b/voice");
  EXPECT_EQ(s.ProjectName, "x=y");
}

using testing_limit::WriteLimit;

TEST(ProjectFile, AFailedSaveSaysWhyInJapaneseAndKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir.path + "/a.nks";
  WriteProjectFile(path, GoldenSettings(), GoldenSong());
  const std::string old = Golden();
  struct Case {
    std::string path;
    size_t limit;  // 0: none
    int reason;
  } cases[] = {
      {dir.path + "/no/such/folder/a.nks", 0, ENOENT},
      {path, 100, EFBIG},  // the disk fills up during the save
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string message;
    try {
      std::optional<WriteLimit> limit;
      if (c.limit) limit.emplace(c.limit);
      WriteProjectFile(c.path, GoldenSettings(), GoldenSong());
    } catch (const ProjectFileError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.path + " に書き込めません。\r\n" + std::strerror(c.reason));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
  }
}

TEST(ProjectFile, Errors) {
  ProjectSettings s;
  NoteSequence song;
  int32_t first = 0;
  EXPECT_THROW(
      ReadProjectBytes("[#0000]\r\nLyric=a\r\n[#SETTING]\r\nVoiceDir\r\n[#0001]\r\n", s, first, song),
      ProjectFileError);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a"}));
  EXPECT_EQ(first, 1);

  TempFolder dir;
  EXPECT_THROW(ReadProjectFile(dir.path + "/missing.nks", s, first, song), ProjectFileError);
  EXPECT_THROW(WriteProjectFile(dir.path + "/no/such/folder/a.nks", s, song), ProjectFileError);
  // A failed save leaves the old project as it was (a process that may
  // write into a read-only folder cannot see this).
  std::string path = dir.path + "/a.nks";
  WriteProjectFile(path, GoldenSettings(), GoldenSong());
  if (geteuid() != 0) {
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    EXPECT_THROW(WriteProjectFile(path, s, song), ProjectFileError);
    std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, Golden());
  }
}

TEST(ProjectFile, HostileInputNeverCrashes) {
  std::string golden = Golden();
  ProjectSettings s;
  NoteSequence song;
  // Every truncation of a valid file.
  for (size_t n = 0; n <= golden.size(); ++n) {
    song.Clear();
    int32_t first = 0;
    try {
      ReadProjectBytes(golden.substr(0, n), s, first, song);
    } catch (const ProjectFileError&) {
    }
    EXPECT_EQ(song.NoteCount(), first);
  }
  // Huge and odd values.
  const char* odd[] = {
      "[#0]\r\nLength=1e308\r\nNoteNum=-1e308\r\nIntensity=1e308\r\nModuration=-1e999\r\n"
      "PreUtterance=nan\r\nVelocity=inf\r\nPiches=1e400,-1e400,1e400\r\nTempo=1e30\r\n"
      "StartPoint=-1e30\r\nEnvelope=,,,,,,,\r\n[#1]\r\n=\r\n==\r\nLyric\r\n[#",
      "[#SETTING]\r\nTempo=1e400\r\n\x81\r\n\xff\xfe=\x82\r\n[#\x81]\r\nLyric=\x81\r\n",
      "[#SETTING]\r\nTempo\r\n",
  };
  for (const char* text : odd) {
    song.Clear();
    int32_t first = 0;
    try {
      ReadProjectBytes(text, s, first, song);
    } catch (const ProjectFileError&) {
    }
  }
  // Binary noise, and noise spliced into the valid file.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::string text = round % 2 ? golden : std::string();
    size_t n = rng() % 400;
    for (size_t k = 0; k < n; ++k) {
      static const char kBits[] = "[#]=\r\n\\,:QAB0123456789.-+e\t\x81\x82\xff";
      char c = rng() % 3 ? kBits[rng() % (sizeof kBits - 1)] : static_cast<char>(rng());
      if (text.empty())
        text += c;
      else
        text.insert(rng() % text.size(), 1, c);
    }
    song.Clear();
    int32_t first = 0;
    try {
      ReadProjectBytes(text, s, first, song);
    } catch (const ProjectFileError&) {
    }
    ASSERT_EQ(song.NoteCount(), first);
    ASSERT_EQ(song.Datas.size(), song.Words.size());
  }
}

}  // namespace
}  // namespace nesk
