// Reading render batches and older projects back into notes.
#include <gtest/gtest.h>

#include "songdata/NoteData.h"
#include "songdata/OldProjectRead.h"
#include "songdata/SmfExport.h"
#include "test_files.h"

namespace nesk {
namespace {

// A bank whose aliases are "alias-" + sample name, and whose prefix map
// strips a leading "alias-".
class FakeVoice : public OldProjectVoice {
 public:
  // Records the folder, with "+map" added when the prefix map was asked for too, so a test can
  // tell a full load from a plain one.
  void LoadBank(const std::string& folder, bool withPrefixMap) override {
    loaded.push_back(folder + (withPrefixMap ? "+map" : ""));
  }
  // The "map:" mark keeps this call apart from a full bank load in the same list.
  void LoadPrefixMapOnly(const std::string& folder) override { loaded.push_back("map:" + folder); }
  std::string AliasOfFile(std::string_view name) override { return "alias-" + std::string(name); }
  // Cuts after the last hyphen, so "alias-a" gives "a". Without a hyphen, rfind gives npos, npos +
  // 1 wraps to 0 and the whole alias comes back.
  std::string StripPrefixMap(int32_t, std::string_view alias) override {
    return std::string(alias.substr(alias.rfind('-') + 1));
  }
  // Load calls in the order they came. Tests compare the whole list, so a second or unexpected
  // load fails them as well.
  std::vector<std::string> loaded;
};

// Ends each line with CR LF, the last one included; an empty string in the list becomes an empty
// line of the batch.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

// What one reading filled in, starting from default settings and an empty song, with the returned
// note count beside them.
struct OpenedBatch {
  ProjectSettings settings;
  NoteSequence song;
  int32_t count = 0;
};

// The voice stays with the caller, who can look at its recorded loads afterwards. An
// OldProjectReadError passes straight through.
OpenedBatch Open(const std::string& text, FakeVoice& voice) {
  OpenedBatch out;
  out.count = ReadRenderBatchText(text, out.settings, out.song, voice);
  return out;
}

TEST(RenderBatchRead, ParamsBlockGivesOneNote) {
  FakeVoice voice;
  const OpenedBatch b = Open(Lines({"@set params=100 0 5Q120 2 3", "@set env=0 5 35 0 100 100 0 12",
                                    "@set stp=10", "call %helper% a C4 480@120.00 60"}),
                             voice);
  ASSERT_EQ(b.count, 1);
  EXPECT_EQ(b.song.Notes[0], 36);
  EXPECT_EQ(b.song.Words[0], "a");
  EXPECT_EQ(b.song.Lengs[0], 1920);
  EXPECT_EQ(b.song.Datas[0], "60:12\t100\t0\t5Q120 2 3\t\tstp=10");
}

TEST(RenderBatchRead, BlockShapes) {
  struct Case {
    const char* name;
    std::string text;
    int32_t count;
    std::string data;  // of the first note
    int32_t length;
  };
  // Data fields are split by tabs. In the nine-item envelope the eighth item, 7, goes behind the
  // colon, the first seven are kept as "env=", and the ninth is dropped. In the pitches block 250
  // has no "@", so it counts as milliseconds: 250 ms at 120 is half a quarter note, 960 units.
  const Case cases[] = {
      {"params without two blanks", Lines({"@set params=100 0", "call %helper% a C4 480@120 60"}), 1,
       "60:0\t\t\t\t\t", 1920},
      {"two-item envelope adds nothing",
       Lines({"@set params=1 2 3", "@set env=5 35", "call %helper% a C4 480@120 0"}), 1, "0:0\t1\t2\t3\t\t", 1920},
      {"other envelope is kept with seven items",
       Lines({"@set params=1 2 3", "@set env=0 6 35 0 100 100 0 7 9", "call %helper% a C4 480@120 0"}), 1,
       "0:7\t1\t2\t3\t\tenv=0 6 35 0 100 100 0", 1920},
      {"note flags and tempo",
       Lines({"@set params=1 2 3", "@set flag=g-5", "@set tempo=140", "call %helper% a C4 480@120 0"}), 1,
       "0:0\t1\t2\t3\tg-5\ttempo=140.00", 1920},
      {"block ended by an empty line", Lines({"@set params=1 2 3", "", "call %helper% a C4 480@120 0"}), 0, "", 0},
      {"zero length before @", Lines({"@set params=1 2 3", "call %helper% a C4 0@120 0"}), 1, "0:0\t1\t2\t3\t\t", 20},
      {"pitches block", Lines({"@set tempo=120", "@set pitches=0 5 3", "call %helper% a C4 250 40 x x x 90 10"}), 1,
       "40\t90\t10\t0 5 3", 960},
      {"rest lines of no length", Lines({"\"%tool%\" \"%output%\" x x 0", "\"%TOOL%\" \"%output%\" x x -5"}), 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVoice voice;
    const OpenedBatch b = Open(c.text, voice);
    // Must be an ASSERT: the lines below index note 0, which exists only if the count is right.
    ASSERT_EQ(b.count, c.count);
    // Cases that expect no note have no first note to look at.
    if (c.count == 0) continue;
    EXPECT_EQ(b.song.Datas[0], c.data);
    EXPECT_EQ(b.song.Lengs[0], c.length);
  }
}

// Set lines ahead of the first params line fill the project settings, while those inside a block
// belong to its note. Lengths without "@" are milliseconds and depend on the tempo in force at
// that line.
TEST(RenderBatchRead, MillisecondLengthsAndTempi) {
  FakeVoice voice;
  // At 120 a quarter note is 500 ms: 960 units per 250 ms.
  const OpenedBatch b = Open(Lines({"@rem project=song", "@set tempo=120", "@set oto=C:\\v", "@set flag=\"B5\"",
                                    "@set params=1 2 3", "call %helper% a C4 500 0",
                                    "@set params=1 2 3", "@set env=0 5 35 0 100 100 0 20",
                                    "call %helper% b D4 500 50", "@set tempo=100",
                                    "\"%tool%\" \"%output%\" x x 600"}),
                             voice);
  ASSERT_EQ(b.count, 3);
  EXPECT_EQ(b.settings.ProjectName, "song");
  EXPECT_EQ(b.settings.Tempo, 120.0f);  // the later tempo does not reach the project
  EXPECT_EQ(b.settings.VoiceDir, "C:\\v");
  // The quotes stay: the batch reading hands the project flags over as they are written.
  EXPECT_EQ(b.settings.Flags, "\"B5\"");
  EXPECT_EQ(voice.loaded, std::vector<std::string>{"C:\\v+map"});
  // The first note's length is recomputed from its remainder (500) plus 30 ms.
  EXPECT_EQ(b.song.Lengs[0], 2040);
  // 500 ms less the 50 that ends the call line leaves 450 ms. At 3.84 units per ms that is 1728,
  // which goes to 1720, the nearest multiple of 40.
  EXPECT_EQ(b.song.Lengs[1], 1720);  // 450 ms, on the grid of 40
  EXPECT_EQ(b.song.Notes[1], 38);
  // The rest at the new tempo carries it: 600 ms at 100 is one quarter.
  EXPECT_EQ(b.song.Words[2], "R");
  EXPECT_EQ(b.song.Lengs[2], 1920);
  EXPECT_EQ(b.song.Datas[2], "\t\t\t\t\ttempo=100.00");
}

// The reader must throw its own error type here, as any other exception fails the check. In the
// first text the default tempo of new project settings does not stand in for a missing "@set
// tempo=" line.
TEST(RenderBatchRead, HostileLinesStopTheReading) {
  const char* texts[] = {
      "@set params=1 2 3\r\ncall %helper% a C4 500 0\r\n",           // milliseconds with no tempo
      "@set params=1 2 3\r\ncall %helper% a C4 9e300@1 0\r\n",       // beyond any length
      "@set tempo=1e300\r\n\"%tool%\" \"%output%\" x x 99999999\r\n",  // a rest beyond any length
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    FakeVoice voice;
    ProjectSettings settings;
    NoteSequence song;
    EXPECT_THROW(ReadRenderBatchText(text, settings, song, voice), OldProjectReadError);
  }
}

// Pitches 0 to 9, equal lengths and empty data make any change to the old notes easy to see. The
// four lists must stay equally long, since one index addresses a note in all of them.
NoteSequence TenNotes() {
  NoteSequence song;
  for (int i = 0; i < 10; ++i) {
    song.Words.push_back("n" + std::to_string(i));
    song.Notes.push_back(i);
    song.Lengs.push_back(480);
    song.Datas.push_back("");
  }
  return song;
}

// The result is the new total, 10 old notes plus 2, not the number added. The text's tempo of 120
// serves to convert its 500 ms, while the caller's 150 stays. The text's own voice folder is not
// loaded; only the prefix map of the project's folder is.
TEST(RenderBatchAppend, AddsAfterTheSongAndKeepsProjectSettings) {
  FakeVoice voice;
  NoteSequence song = TenNotes();
  float tempo = 150;
  const int32_t count = AppendRenderBatchText(
      Lines({"@rem project=other", "@set oto=C:\\elsewhere", "@set tempo=120", "@set params=1 2 3",
             "@set flag=B5", "call %helper% a C4 500 20", "@set params=1 2 3", "call %helper% b C4 480@120 0"}),
      "C:\\mine", "B5", tempo, song, voice);
  ASSERT_EQ(count, 12);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(song.Lengs[i], 480) << i;  // no recomputation before the append
  EXPECT_EQ(song.Words[10], "a");
  EXPECT_EQ(song.Datas[10], "20:0\t1\t2\t3\t\t");  // flags equal to the project's are stored empty
  EXPECT_EQ(tempo, 150.0f);                        // "@set tempo=" changes only the reading
  EXPECT_EQ(voice.loaded, std::vector<std::string>{"map:C:\\mine"});
}

// The first block is good and the second has milliseconds without a tempo line, which throws
// although the caller passes 120. The good note must not remain either, and the lists are checked
// one by one because a half-done append would leave them uneven.
TEST(RenderBatchAppend, FailedAppendLeavesTheSong) {
  FakeVoice voice;
  NoteSequence song = TenNotes();
  float tempo = 120;
  EXPECT_THROW(AppendRenderBatchText(Lines({"@set params=1 2 3", "call %helper% a C4 480@120 0", "@set params=1 2 3",
                                            "call %helper% a C4 500 0"}),
                                     "", "", tempo, song, voice),
               OldProjectReadError);
  EXPECT_EQ(song.NoteCount(), 10);
  EXPECT_EQ(song.Lengs.size(), 10u);
  EXPECT_EQ(song.Datas.size(), 10u);
}

TEST(OldProjectRead, SettingLinesOfAnExportedFile) {
  testing_files::ScratchFolder dir;
  NoteSequence song;
  song.Words = {"あ", "い"};
  song.Notes = {36, 38};
  song.Lengs = {1920, 960};
  song.Datas = {"", ""};
  const std::string path = dir / "old.wsq";
  // The setting lines travel inside the exported file, and the read below gets the name, tempo,
  // voice folder and flags back from them.
  ExportSmf(140, {"@rem project=古い曲", "@set tempo=140", "@set oto=C:\\voice\\x", "@set flag=g-5"}, song, path, "");

  FakeVoice voice;
  ProjectSettings settings;
  NoteSequence read;
  ASSERT_EQ(ReadOldProject(path, settings, read, voice), 2);
  EXPECT_EQ(read.Words, song.Words);
  EXPECT_EQ(settings.ProjectName, "古い曲");
  EXPECT_EQ(settings.Tempo, 140.0f);
  EXPECT_EQ(settings.Flags, "g-5");
  EXPECT_EQ(voice.loaded, std::vector<std::string>{"C:\\voice\\x"});  // no prefix map

  // Without setting lines the project keeps its tempo.
  ExportSmf(90, {}, song, path, "TM");
  // Fresh settings are needed, as the first ones already hold 140. The file is exported at 90, so
  // a result of 120 shows that its own tempo is not taken over.
  ProjectSettings plain;
  ASSERT_EQ(ReadOldProject(path, plain, read, voice), 2);
  EXPECT_EQ(plain.Tempo, 120.0f);

  testing_files::WriteBytes(path, "not a midi file");
  // A file of the wrong kind is reported by -1 and not by an exception, and the two notes left in
  // the sequence by the previous read are cleared.
  EXPECT_EQ(ReadOldProject(path, plain, read, voice), -1);
  EXPECT_EQ(read.NoteCount(), 0);
}

// Blanks, quotes and the listed signs are dropped wherever they stand, while letters, digits and
// hyphens stay. The remaining pieces close up, so "g-5 B50" becomes "g-5B50", and a text of
// dropped characters alone becomes empty.
TEST(FlagText, DropsTheCharactersFlagsNeverHold) {
  EXPECT_EQ(CleanFlagText("g-5 B50"), "g-5B50");
  EXPECT_EQ(CleanFlagText("\"B5\" & rm -rf /|;:<>*?%\\"), "B5rm-rf");
  EXPECT_EQ(CleanFlagText(" ;:"), "");
}

}  // namespace
}  // namespace nesk
