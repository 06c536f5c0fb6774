// Plug-ins: the scan of the plug-in folder, the exchange text, the
// application of a plug-in's answer, and a run of the script plug-in in
// tests/data/plugins/answer as one undoable step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "fake_song_host.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/Instance.h"
#include "services/PluginRun.h"
#include "songdata/NoteData.h"
#include "songdata/PluginCommand.h"
#include "songdata/Plugins.h"
#include "songdata/ProjectFile.h"

namespace fs = std::filesystem;

namespace nesk {
namespace {

// Creates the parent folders first, so tests can name nested files directly. The ASSERT leaves
// only this helper: after a failed write the test is marked as failed but its body carries on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(path.string(), bytes, &error)) << error;
}

std::string ReadBytes(const fs::path& path) {
  std::string bytes;
  ReadWholeFile(path.string(), bytes);
  return bytes;
}

// RunPlugin wants something to call while it waits for the program. The tests have no window whose
// events need handling, so this does nothing.
class NoEvents : public WaitEvents {
 public:
  void LetEventsThrough() override {}
};

// Hands the exchange text straight to RunPlugin, as the running window does.
class RunningWindow : public PluginExecuteWindow {
 public:
  std::string go(const std::string& pName, const std::string& pDatas) override {
    names.push_back(pName);
    NoEvents events;
    return RunPlugin(pName, pDatas, events);
  }
  std::vector<std::string> names;
};

// Answers every run with a fixed text and keeps what it was given.
class AnsweringWindow : public PluginExecuteWindow {
 public:
  // The text is returned unchanged from each call to go, so a test controls the whole answer
  // without starting a program.
  explicit AnsweringWindow(std::string answer) : answer(std::move(answer)) {}
  std::string go(const std::string&, const std::string& pDatas) override {
    given = pDatas;
    return answer;
  }
  // given holds the exchange text of the latest run, for tests that check what the plug-in would
  // have seen.
  std::string answer, given;
};

// Gives each test its own program folder below the system's temporary folder, with plugins and tmp
// inside it. The scan, the runs and the exchange files then touch nothing outside root_.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name and the process id keep tests running at the same time out of each other's
    // folders.
    root_ = fs::temp_directory_path() /
            (std::string("nesk_plugins_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
             std::to_string(::getpid()));
    // Clears what an earlier call or an interrupted run left under the same name; SetUp may
    // therefore be called again within a test.
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    SetProgramFolder(root_.string());
    SetTempDir((root_ / "tmp").string());
    // The abort flag and the plug-in list are globals that outlive a test, so both are reset here.
    AbortRequested = 0;
    PluginList.clear();
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Plugins() const { return root_ / "plugins"; }
  void AddPluginTxt(const std::string& folder, const std::string& text) {
    // The text is given in UTF-8 and stored in CP932, the encoding the plug-in files use.
    WriteBytes(Plugins() / folder / "plugin.txt", Utf8ToCp932(text));
  }
  // A copy of the script plug-in under folder, with its plugin.txt extended.
  fs::path AddScriptPlugin(const std::string& folder, const std::string& extraKeys = "") {
    fs::path dir = Plugins() / folder;
    fs::create_directories(dir);
    fs::copy(fs::path(NESK_TEST_DATA) / "plugins/answer", dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The script needs its execute permission whatever mode the test data was checked out with.
    fs::permissions(dir / "run.sh", fs::perms::owner_all, fs::perm_options::add);
    // The extra keys are appended as raw bytes after the last line. They need their own line end,
    // as in "shell=use\r\n", and should stay within ASCII because no conversion to CP932 takes
    // place.
    WriteBytes(dir / "plugin.txt", ReadBytes(dir / "plugin.txt") + extraKeys);
    return dir;
  }
  // Builds the folder as the plug-in list spells it: the program folder as given, then
  // backslashes, even on a system whose own separator is a slash.
  std::string Folder(const std::string& sub) const { return root_.string() + "\\plugins\\" + sub; }

  // Exchange files still in the temporary folder.
  int ExchangeFilesLeft() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(root_ / "tmp")) {
      // rfind with position 0 tests for a prefix, so names that merely contain "tmp" are not
      // counted.
      if (e.path().filename().string().rfind("tmp", 0) == 0) ++n;
    }
    return n;
  }

  fs::path root_;
};

// ---- Scan ------------------------------------------------------------------

TEST_F(PluginTest, ScanNamesEachPluginOnceInFolderOrder) {
  AddPluginTxt("a", "name=Foo\r\nexecute=run.sh\r\ntype=filter\r\nshell=use\r\n");
  // The empty first line is skipped, and the name already used by folder a becomes "Foo(2)".
  AddPluginTxt("b", "\r\nname=Foo\r\nexecute=go\r\n");
  AddPluginTxt("c", "execute=my tool.sh\n");  // no name: the program names it
  fs::create_directories(Plugins() / "d");     // no plugin.txt
  // Keys match in any case, the value ends at a second "=", so the name is "Bar", and the last
  // line has no "=" and is ignored.
  AddPluginTxt("e", "NAME=Bar=baz\r\nExecute=r\r\nname\r\n");
  AddPluginTxt("f", "name=Lonely\r\n");  // no program
  AddPluginTxt("g", "type=x\r\n");       // neither name nor program
  AddPluginTxt("h", "name=Foo\r\nexecute=h\r\n");
  WriteBytes(Plugins() / "file.txt", "name=NotAFolder\r\n");

  // Six plug-ins are counted, but the list has seven entries because an empty one closes it. A
  // program path with a blank is put in quotes, and a plug-in without a program is listed by its
  // bare name. Folders d and g and the loose file add nothing.
  EXPECT_EQ(ScanPlugins(), 6);
  const std::vector<std::string> expected = {
      "Foo\t" + Folder("a") + "\\run.sh\tfilter\tuse\t" + Folder("a"),
      "Foo(2)\t" + Folder("b") + "\\go\t\t\t" + Folder("b"),
      "my tool.sh\t\"" + Folder("c") + "\\my tool.sh\"\t\t\t" + Folder("c"),
      "Bar\t" + Folder("e") + "\\r\t\t\t" + Folder("e"),
      "Lonely",
      "Foo(3)\t" + Folder("h") + "\\h\t\t\t" + Folder("h"),
      "",
  };
  EXPECT_EQ(PluginList, expected);
}

TEST_F(PluginTest, ScanWithoutPluginsGivesAnEmptyList) {
  // An entry from an earlier scan must not survive one that finds nothing.
  PluginList = {"Old\tx\t\t\ty", ""};
  EXPECT_EQ(ScanPlugins(), -1);  // no plug-in folder
  EXPECT_TRUE(PluginList.empty());
  AddPluginTxt("a", "type=x\r\n");
  // Now the folder exists, but its only plug-in has neither a name nor a program; the result is
  // the same -1 as without a folder.
  EXPECT_EQ(ScanPlugins(), -1);
  EXPECT_TRUE(PluginList.empty());
}

// ---- Exchange text -----------------------------------------------------------

NoteSequence TenNotes() {
  // Note i has the lyric "n" + i, number 30 + i, length 480 * (i + 1) and intensity 50 + i, so a
  // moved or copied note can be recognised by its values. Note 1 carries a tempo and no intensity.
  // The selection at 10 means none.
  NoteSequence song;
  for (int i = 0; i < 10; ++i) {
    song.Words.push_back("n" + std::to_string(i));
    song.Notes.push_back(30 + i);
    song.Lengs.push_back(480 * (i + 1));
    song.Datas.push_back(i == 1 ? "\t\t\t\t\ttempo=140" : "\t" + std::to_string(50 + i) + "\t\t\t\t");
  }
  song.SelStart = song.SelEnd = 10;
  return song;
}

// Returns the section marks in order, leaving out the key lines between them.
std::vector<std::string> SectionHeads(const std::string& text) {
  std::vector<std::string> heads;
  for (const std::string& line : SplitText(text, "\r\n")) {
    if (line.rfind("[#", 0) == 0) heads.push_back(line);
  }
  return heads;
}

TEST_F(PluginTest, ExchangeHoldsTheRangeAndItsNeighbours) {
  const NoteSequence song = TenNotes();
  struct Case {
    int32_t st, en;
    std::vector<std::string> heads;
  };
  // PREV and NEXT appear only where such a note exists. With st at the note count there are no
  // numbered sections, and PREV is the song's last note. An end past the last note is clipped, so
  // 5..10 stops at 0009.
  const Case cases[] = {
      {3, 4, {"[#SETTING]", "[#PREV]", "[#0003]", "[#0004]", "[#NEXT]"}},
      {10, 10, {"[#SETTING]", "[#PREV]"}},  // nothing selected
      {0, 0, {"[#SETTING]", "[#0000]", "[#NEXT]"}},
      {8, 9, {"[#SETTING]", "[#PREV]", "[#0008]", "[#0009]"}},
      {5, 10, {"[#SETTING]", "[#PREV]", "[#0005]", "[#0006]", "[#0007]", "[#0008]", "[#0009]"}},
  };
  for (const Case& c : cases) {
    const std::string text = MakePluginExchange("V\\dir", "C\\dir", c.st, c.en, 140.0f, song);
    EXPECT_EQ(SectionHeads(text), c.heads) << c.st << ".." << c.en;
  }
  // The text is still UTF-8 at this point; the script test below compares the file the program
  // receives with the CP932 form.
  const std::string text = MakePluginExchange("/voice/あ", "", 3, 4, 140.0f, song);
  EXPECT_EQ(text.substr(0, text.find("[#PREV]")),
            "[#SETTING]\r\nTempo=140.00\r\nVoiceDir=/voice/あ\r\nCacheDir=\r\n");
  // Each note is written as its project-file block.
  EXPECT_NE(text.find(FormatNoteSection("PREV", 480 * 3, "n2", 32, song.Datas[2]) +
                      FormatNoteSection("0003", 480 * 4, "n3", 33, song.Datas[3])),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// ---- Applying the answer -------------------------------------------------------

std::string Lyrics(const NoteSequence& song) {
  std::string out;
  for (const std::string& w : song.Words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Numbered sections act on the note at a cursor that starts at st, not on the note their number
// names. An update or insertion moves the cursor on, while a deletion leaves it on the note that
// moved up. The end index is passed by reference and follows the changes.
TEST_F(PluginTest, AnswerSectionsFollowTheCursor) {
  struct Case {
    const char* what;
    int32_t st, en;
    std::string answer;
    std::string lyrics;
    int32_t en2;
  };
  // In the first case DELETE removes n3, n4 moves up to index 3 and becomes X, and the end drops
  // from 4 to 3. With three DELETEs for the range 3..4 only two notes go, and the end becomes 2,
  // one below the start, which marks an empty range. Unknown sections and [#12] leave the cursor
  // alone, so the [#0003] after them still reaches n3.
  const Case cases[] = {
      {"delete then update", 3, 4, "[#DELETE]\r\n[#0004]\r\nLyric=X\r\n",
       "n0 n1 n2 X n5 n6 n7 n8 n9", 3},
      {"a third section adds a copy of the next note", 3, 4,
       "[#0003]\r\nLyric=A\r\n[#0004]\r\nLyric=B\r\n[#0005]\r\nLyric=C\r\n",
       "n0 n1 n2 A B C n5 n6 n7 n8 n9", 5},
      {"a third section at the song's end is dropped", 8, 9,
       "[#0008]\r\nLyric=A\r\n[#0009]\r\nLyric=B\r\n[#0010]\r\nLyric=C\r\n",
       "n0 n1 n2 n3 n4 n5 n6 n7 A B", 9},
      {"insert at the cursor", 3, 4, "[#INSERT]\r\nLyric=I\r\n[#0003]\r\nLyric=A\r\n",
       "n0 n1 n2 I A n4 n5 n6 n7 n8 n9", 5},
      {"insert after the last note", 10, 10, "[#PREV]\r\nLyric=P\r\n[#INSERT]\r\nLyric=Z\r\n",
       "n0 n1 n2 n3 n4 n5 n6 n7 n8 P Z", 11},
      {"neighbours", 3, 4, "[#PREV]\r\nLyric=p\r\n[#NEXT]\r\nLyric=q\r\n",
       "n0 n1 p n3 n4 q n6 n7 n8 n9", 4},
      {"next after deletions is the note after the range", 3, 4,
       "[#DELETE]\r\n[#DELETE]\r\n[#DELETE]\r\n[#NEXT]\r\nLyric=q\r\n", "n0 n1 n2 q n6 n7 n8 n9", 2},
      {"settings only", 3, 4, "[#SETTING]\r\nTempo=99.00\r\n", "n0 n1 n2 n3 n4 n5 n6 n7 n8 n9", 4},
      {"unknown parts and short names are skipped", 3, 4,
       "junk[#FOO]\r\nLyric=F\r\n[#12]\r\nLyric=S\r\n[#0003]\r\nLyric=A\r\n",
       "n0 n1 n2 A n4 n5 n6 n7 n8 n9", 4},
      {"text before the first section is no section", 3, 4,
       "0003]\r\nLyric=L\r\n[#0003]\r\nLyric=A\r\n", "n0 n1 n2 A n4 n5 n6 n7 n8 n9", 4},
      {"a leading DELETE without its mark deletes nothing", 3, 4, "DELETE\r\n[#0003]\r\nLyric=A\r\n",
       "n0 n1 n2 A n4 n5 n6 n7 n8 n9", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoteSequence song = TenNotes();
    int32_t en = c.en;
    AnsweringWindow window(c.answer);
    // "True" means that an answer was handled, not that a note changed: the case with settings
    // alone returns it as well.
    EXPECT_EQ(ExecutePlugin(window, "P", "", "", c.st, en, 120.0f, song), "True");
    EXPECT_EQ(Lyrics(song), c.lyrics);
    EXPECT_EQ(en, c.en2);
    // The arrays run in parallel, so an insertion or deletion has to reach them together.
    EXPECT_EQ(song.Notes.size(), song.Words.size());
    EXPECT_EQ(song.Datas.size(), song.Words.size());
  }
}

TEST_F(PluginTest, NewNotesStartFromTheNoteTheyPush) {
  // An inserted note keeps the length and number of the note that moved up,
  // but not its data; an extra numbered section copies the next note whole.
  NoteSequence song = TenNotes();
  int32_t en = 4;
  // The insertion lands at index 3 and pushes n3 to 4. The two sections without keys only move the
  // cursor past n3 and n4. The third is beyond the range and copies n5 to index 6, so the end
  // grows from 4 to 6.
  AnsweringWindow window("[#INSERT]\r\nLyric=I\r\n[#0003]\r\n[#0004]\r\n[#0005]\r\nLyric=C\r\n");
  ExecutePlugin(window, "P", "", "", 3, en, 120.0f, song);
  EXPECT_EQ(Lyrics(song), "n0 n1 n2 I n3 n4 C n5 n6 n7 n8 n9");
  EXPECT_EQ(song.Lengs[3], 480 * 4);
  EXPECT_EQ(song.Notes[3], 33);
  EXPECT_EQ(GetNoteDataField(song.Datas[3], kIntensity), "");
  EXPECT_EQ(song.Lengs[6], 480 * 6);
  EXPECT_EQ(GetNoteDataField(song.Datas[6], kIntensity), "55");
  EXPECT_EQ(en, 6);

  NoteSequence single;
  single.Words = {"a"};
  single.EqualizeArrays();
  int32_t e = 0;
  AnsweringWindow del("[#DELETE]\r\n[#INSERT]\r\nLyric=b\r\nLength=240\r\nNoteNum=70\r\n");
  ExecutePlugin(del, "P", "", "", 0, e, 120.0f, single);
  // The only note cannot be deleted; the insert goes before it.
  EXPECT_EQ(Lyrics(single), "b a");
  // The plug-in's units are not the song's: a Length of 240 is stored as 960, four times as much,
  // and NoteNum 70 as 46, which is 24 lower.
  EXPECT_EQ(single.Lengs[0], 960);
  EXPECT_EQ(single.Notes[0], 46);
  EXPECT_EQ(e, 1);
}

TEST_F(PluginTest, AnEmptyAnswerLeavesTheSongAlone) {
  NoteSequence song = TenNotes();
  const NoteSequence before = song;
  int32_t en = 4;
  AnsweringWindow window("");
  // An empty answer comes back as an empty string, which tells the caller that nothing was
  // applied.
  EXPECT_EQ(ExecutePlugin(window, "P", "", "", 3, en, 120.0f, song), "");
  EXPECT_EQ(song.Words, before.Words);
  EXPECT_EQ(song.Datas, before.Datas);
  EXPECT_EQ(en, 4);
}

// ---- Running the script plug-in as one history step ------------------------------

void ExpectSameSong(const NoteSequence& a, const NoteSequence& b) {
  EXPECT_EQ(a.Words, b.Words);
  EXPECT_EQ(a.Notes, b.Notes);
  EXPECT_EQ(a.Lengs, b.Lengs);
  EXPECT_EQ(a.Datas, b.Datas);
}

class PluginCommandTest : public PluginTest {
 protected:
  void SetUp() override {
    // The base has to run first, since root_ is used below. The new rig brings a fresh song and an
    // empty history each time this is called.
    PluginTest::SetUp();
    rig_ = std::make_unique<EditorRig>();
    rig_->host.tempDir = (root_ / "tmp").string();
    rig_->SetSong({"あ", "い", "う", "え", "お", "か"});
    NoteSequence& s = rig_->host.song;
    // Fills the data fields so that a value lost on the way through the exchange text or the
    // history shows up. The extras are divided by a backslash and an "n", two characters and not a
    // line break.
    s.Datas[1] = "30:10:100\t80\t10\t0 5 -3\tg-2\tenv=0 5 35 0 100 100 0\\nlabel=sabi";
    s.Datas[2] = "\t\t\t\t\ttempo=150";
    s.Datas[4] = "\t\t\t\tB40\t";
  }
  std::unique_ptr<EditorRig> rig_;
};

TEST_F(PluginCommandTest, ScriptChangesBecomeOneStepThatUndoesExactly) {
  for (const char* shell : {"", "shell=use\r\n"}) {
    SCOPED_TRACE(shell);
    // Starts the second round from a clean folder, song and history; otherwise the undo count
    // below would be 2.
    SetUp();
    const fs::path dir = AddScriptPlugin("answer", shell);
    // The plug-in turns notes 2..3 into: note 2 deleted, note 3 rewritten, one
    // note inserted; the notes around the range change too.
    WriteBytes(dir / "answer.txt",
               Utf8ToCp932("[#SETTING]\r\nTempo=150.00\r\n"
                           "[#PREV]\r\nIntensity=70\r\n"
                           "[#DELETE]\r\n"
                           "[#0003]\r\nLyric=ら\r\nNoteNum=62\r\nFlags=Y3\r\n"
                           "[#INSERT]\r\nLyric=ん\r\nLength=240\r\n"
                           "[#NEXT]\r\nLyric=ろ\r\n"));
    ASSERT_EQ(ScanPlugins(), 1);
    NoteSequence& song = rig_->host.song;
    song.SelStart = 3;
    song.SelEnd = 2;
    const NoteSequence before = song;
    // Has to be built before the run changes the song. The tempo is 150 although the command is
    // given 120, because note 2, the first of the range, carries tempo=150.
    const std::string given =
        Utf8ToCp932(MakePluginExchange("/v", "/c", 2, 3, 150.0f, song));

    RunningWindow window;
    ASSERT_TRUE(RunPluginCommand(rig_->editor, rig_->host, window, "Answer", "/v", "/c", 120.0f));
    EXPECT_EQ(ReadBytes(dir / "received.txt"), given);
    EXPECT_EQ(Lyrics(song), "あ い ら ん ろ か");
    EXPECT_EQ(GetNoteDataField(song.Datas[1], kIntensity), "70");
    // NoteNum 62 less 24.
    EXPECT_EQ(song.Notes[2], 38);
    EXPECT_EQ(GetNoteDataField(song.Datas[2], kFlags), "Y3");
    EXPECT_EQ(song.Lengs[3], 960);
    EXPECT_EQ(song.SelStart, 2);
    // One note was deleted and one inserted, so the range still ends at 3.
    EXPECT_EQ(song.SelEnd, 3);
    EXPECT_EQ(rig_->editor.History().UndoCount, 1);
    EXPECT_EQ(rig_->editor.History().UndoCaptions[0], "プラグインの実行");
    EXPECT_TRUE(rig_->editor.ProjectModified());
    // The neighbours changed too, so the cached sound from PREV at 1 to NEXT at 4 is dropped.
    EXPECT_EQ(rig_->host.cacheDeleted, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ExchangeFilesLeft(), 0);
    const NoteSequence after = song;

    rig_->editor.UndoLast();
    ExpectSameSong(song, before);
    EXPECT_EQ(std::min(song.SelStart, song.SelEnd), 2);
    EXPECT_EQ(std::max(song.SelStart, song.SelEnd), 3);
    rig_->editor.RedoNext();
    ExpectSameSong(song, after);
    // Undoing once more after the redo shows that replaying the step leaves its undo text usable.
    rig_->editor.UndoLast();
    ExpectSameSong(song, before);
  }
}

TEST_F(PluginCommandTest, DeletingTheWholeRangeLeavesNoSelection) {
  AnsweringWindow window("[#DELETE]\r\n[#DELETE]\r\n[#DELETE]\r\n[#NEXT]\r\nLyric=x\r\n");
  NoteSequence& song = rig_->host.song;
  song.SelStart = 1;
  song.SelEnd = 3;
  const NoteSequence before = song;
  ASSERT_TRUE(RunPluginCommand(rig_->editor, rig_->host, window, "P", "", "", 120.0f));
  EXPECT_EQ(Lyrics(song), "あ x か");
  // The three selected notes are gone, which leaves three in the song; 3 is therefore the note
  // count and stands for no selection.
  EXPECT_EQ(song.SelStart, 3);
  EXPECT_EQ(song.SelEnd, 3);
  rig_->editor.UndoLast();
  ExpectSameSong(song, before);
}

TEST_F(PluginCommandTest, NotesAddedAtTheEndUndoAway) {
  AnsweringWindow window("[#INSERT]\r\nLyric=す\r\n[#INSERT]\r\nLyric=せ\r\n");
  NoteSequence& song = rig_->host.song;
  const NoteSequence before = song;  // nothing selected
  ASSERT_TRUE(RunPluginCommand(rig_->editor, rig_->host, window, "P", "", "", 120.0f));
  // The cursor passes each inserted note, so the two keep the order of the answer and do not end
  // up reversed.
  EXPECT_EQ(Lyrics(song), "あ い う え お か す せ");
  EXPECT_EQ(SectionHeads(window.given), (std::vector<std::string>{"[#SETTING]", "[#PREV]"}));
  rig_->editor.UndoLast();
  ExpectSameSong(song, before);
  rig_->editor.RedoNext();
  EXPECT_EQ(Lyrics(song), "あ い う え お か す せ");
}

TEST_F(PluginCommandTest, NoChangeNoStep) {
  // The script without an answer leaves the file as it was; a plug-in whose
  // program is missing never runs; a name nobody has finds nothing. A lyric
  // the ANSI code page cannot hold reaches the plug-in as "?", which must not
  // count as a change.
  AddScriptPlugin("answer");
  AddPluginTxt("gone", "name=Gone\r\nexecute=missing.sh\r\n");
  ASSERT_EQ(ScanPlugins(), 2);
  NoteSequence& song = rig_->host.song;
  song.Words[1] = "한글";
  song.SelStart = 1;
  song.SelEnd = 2;
  const NoteSequence before = song;
  // The three names cover a run without changes, a program that is not there and a name missing
  // from the list. In each case the command returns false and leaves the selection, the history
  // and the modified mark alone.
  for (const char* name : {"Answer", "Gone", "Nobody"}) {
    RunningWindow window;
    EXPECT_FALSE(RunPluginCommand(rig_->editor, rig_->host, window, name, "", "", 120.0f)) << name;
    ExpectSameSong(song, before);
    EXPECT_EQ(song.SelStart, 1);
    EXPECT_EQ(song.SelEnd, 2);
    EXPECT_EQ(rig_->editor.History().UndoCount, 0);
    EXPECT_FALSE(rig_->editor.ProjectModified());
  }
  // Shows that the script really ran, so the first name tests an unchanged answer and not a failed
  // start.
  EXPECT_TRUE(fs::exists(Plugins() / "answer/received.txt"));
  EXPECT_EQ(ExchangeFilesLeft(), 0);
}

TEST_F(PluginCommandTest, ProgramsOutsideTheirFolderNeverRun) {
  // A program that would leave a mark if it ran.
  WriteBytes(Plugins() / "evil.sh", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  // Makes the script executable, so that a missing mark cannot be put down to its permissions.
  fs::permissions(Plugins() / "evil.sh", fs::perms::owner_all, fs::perm_options::add);
  AddPluginTxt("a", "name=Up\r\nexecute=../evil.sh\r\n");
  // Backslashes count as separators here: the path enters sub, climbs two levels and ends at
  // evil.sh beside the plug-in folders.
  AddPluginTxt("b", "name=Deep\r\nexecute=sub\\..\\..\\evil.sh\r\n");
  AddPluginTxt("c", "name=Abs\r\nexecute=" + (Plugins() / "evil.sh").string() + "\r\n");
  AddPluginTxt("d", "name=Drive\r\nexecute=C:\\evil.sh\r\n");
  AddPluginTxt("e", "name=Quote\r\nexecute=x\" \"../evil.sh\r\n");
  // The scan still lists these plug-ins; the refusal comes when one is run.
  ASSERT_EQ(ScanPlugins(), 5);
  NoEvents events;
  for (const char* name : {"Up", "Deep", "Abs", "Drive", "Quote"}) {
    EXPECT_THROW(RunPlugin(name, "[#SETTING]\r\n", events), PluginError) << name;
  }
  // A list line whose program is not under its own folder is refused too.
  PluginList = {"Moved\t" + (Plugins() / "evil.sh").string() + "\t\t\t" + Folder("a"), ""};
  // The list can be changed after a scan, so RunPlugin compares the program with the folder in the
  // same line.
  EXPECT_THROW(RunPlugin("Moved", "[#SETTING]\r\n", events), PluginError);
  EXPECT_FALSE(fs::exists(Plugins() / "ran"));
  // A refused run leaves no exchange file behind either.
  EXPECT_EQ(ExchangeFilesLeft(), 0);
}

}  // namespace
}  // namespace nesk
