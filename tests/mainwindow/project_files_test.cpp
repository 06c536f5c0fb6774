// Opening, saving, importing, exporting and appending through the File
// menu's commands, with the fake window and user.
#include <gtest/gtest.h>

#include <filesystem>

#include "model_fixture.h"
#include "platform/paths.h"
#include "songdata/BankScan.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/ProjectFile.h"
#include "songdata/SmfExport.h"

namespace nesk::test {
namespace {

// Fixture for the File menu tests. Answers to the dialogs are queued in the fake user before a
// command is triggered, and the test then looks at the project, the files and the questions asked.
// HOME points into the test's own folder, so paths saved relative to it can be checked.
class ProjectFilesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* old = getenv("HOME")) oldHome_ = old;
    std::filesystem::create_directories(In("home/banks/x"));
    setenv("HOME", In("home").c_str(), 1);
  }
  // The environment belongs to the whole process and outlives the fixture, so an earlier HOME is
  // put back for the tests that follow.
  void TearDown() override {
    if (oldHome_) setenv("HOME", oldHome_->c_str(), 1);
    ModelTest::TearDown();
  }
  // The same arguments give the same notes, so a test can compare against a fresh call instead of
  // keeping a copy. Pitches run from 36 to 47 and start over; lengths cycle through 480, 960 and
  // 1440.
  static NoteSequence Notes(int n, const std::string& prefix) {
    NoteSequence s;
    for (int i = 0; i < n; ++i) {
      s.Words.push_back(prefix + std::to_string(i));
      s.Notes.push_back(36 + i % 12);
      s.Lengs.push_back(480 * (1 + i % 3));
      s.Datas.push_back("");
    }
    return s;
  }
  // A modified project holding a song of three notes, saved at "current.nks".
  void StartWithModifiedSong() {
    M().Song() = Notes(3, "c");
    // Only the path is set; no file is written there.
    M().Project().ProjectPath = In("current.nks");
    M().Editor().SetModified(true);
  }
  // Counterpart of StartWithModifiedSong: the words, the path and the modified mark must all be as
  // it left them, so the two have to be changed together.
  void ExpectUnchanged() {
    EXPECT_EQ(M().Song().Words, Notes(3, "c").Words);
    EXPECT_EQ(M().Project().ProjectPath, In("current.nks"));
    EXPECT_TRUE(M().Editor().ProjectModified());
  }
  // Assigning the queues, rather than adding to them, drops answers left over from an earlier
  // command. The result is that of the menu command.
  bool Open(const std::string& path) {
    Ui().answers = {UiAnswer::No};  // do not save the current changes
    Ui().openAnswers = {path};
    return M().Trigger("mnOpen");
  }
  // Empty when HOME was not set at all, which differs from a HOME set to an empty text.
  std::optional<std::string> oldHome_;
};

// In the file the voice folder is written relative to %HOME% and the cache folder relative to the
// project file. Both are full paths in memory, so saving shortens them and opening has to expand
// the voice folder again.
TEST_F(ProjectFilesTest, SaveAndReopenKeepTheFolders) {
  M().Song() = Notes(2, "n");
  M().Project().VoiceDir = In("home/banks/x");
  M().Project().ProjectName = "song";
  M().Editor().SetModified(true);
  Ui().saveAnswers = {In("song")};  // typed without extension
  ASSERT_TRUE(M().Trigger("mnSaveAt"));
  ASSERT_TRUE(std::filesystem::exists(In("song.nks")));
  EXPECT_EQ(M().Project().ProjectPath, In("song.nks"));
  EXPECT_EQ(M().Project().CacheDir, In("song.cache"));
  const std::string text = ReadBytes(In("song.nks"));
  EXPECT_NE(text.find("VoiceDir=%HOME%/banks/x\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CacheDir=song.cache\r\n"), std::string::npos) << text;
  EXPECT_FALSE(M().Editor().ProjectModified());

  // Cleared so that the folder found after reopening can only have come from the file.
  M().Project().VoiceDir.clear();
  M().Editor().SetModified(true);
  ASSERT_TRUE(Open(In("song.nks")));
  EXPECT_EQ(M().Project().VoiceDir, In("home/banks/x"));
  EXPECT_EQ(M().Song().Words, Notes(2, "n").Words);
  EXPECT_FALSE(M().Editor().ProjectModified());
  EXPECT_EQ(EditorSettings().History.front(), In("song.nks"));
}

// A bank in the program folder itself is saved as an empty voice folder and
// comes back with its entries when the project is opened again.
TEST_F(ProjectFilesTest, AVoiceBankInTheProgramFolderReopens) {
  WriteBytes(In("oto.ini"), "a.wav=a,0,0,0,0,0\r\n");
  M().Song() = Notes(1, "a");
  M().Project().VoiceDir = ProgramFolder();
  Ui().saveAnswers = {In("here.nks")};
  ASSERT_TRUE(M().Trigger("mnSaveAt"));
  EXPECT_NE(ReadBytes(In("here.nks")).find("VoiceDir=\r\n"), std::string::npos);
  M().NewProject();
  // Drops the entries already in memory; otherwise the lookup at the end could succeed without the
  // bank being read again.
  ClearVoiceData();
  ASSERT_TRUE(Open(In("here.nks")));
  // Both sides go through NativePath, so the kind of separator does not decide the comparison. The
  // reopened folder ends with a separator, hence the one added here.
  EXPECT_EQ(NativePath(M().Project().VoiceDir), NativePath(ProgramFolder() + "\\"));
  std::string name = "a";
  EXPECT_EQ(FindOtoEntry(name).size(), 8u);
}

// The project name is the file name without its extension and keeps the "^", while the cache
// folder name loses it. A stored tempo of 0 is replaced by 120.
TEST_F(ProjectFilesTest, NamesCachesAndStoredVoiceFolders) {
  WriteBytes(In("a^b.nks"), "[#SETTING]\r\nTempo=0\r\nVoiceDir=\r\n[#TRACKEND]\r\n");
  ASSERT_TRUE(Open(In("a^b.nks")));
  EXPECT_EQ(M().Project().ProjectName, "a^b");
  EXPECT_EQ(M().Project().CacheDir, In("ab.cache"));
  EXPECT_EQ(M().Project().VoiceDir, ProgramFolder() + "\\");  // an empty voice folder is the program's
  EXPECT_EQ(M().Project().Tempo, 120.0f);

  // A leading "*" stores a bank by its name. While no such bank is known, the bare name remains as
  // the voice folder.
  WriteBytes(In("m.nks"), "[#SETTING]\r\nVoiceDir=*mevo\r\nFlags=g-5 \"|rm\r\n[#TRACKEND]\r\n");
  ASSERT_TRUE(Open(In("m.nks")));
  EXPECT_EQ(M().Project().VoiceDir, "mevo");  // no such bank installed
  EXPECT_EQ(M().Project().Flags, "g-5rm");    // flags from a file pass the typed-flag filter

  std::filesystem::create_directories(In("voice/mevo"));
  WriteBytes(In("voice/mevo/oto.ini"), "a.wav=a,0,0,0,0,0\r\n");
  // The new bank is known only after a scan. The same project file then gives the full folder
  // instead of the bare name.
  ScanVoiceBanks();
  ASSERT_TRUE(Open(In("m.nks")));
  EXPECT_EQ(M().Project().VoiceDir, ProgramFolder() + "\\voice\\mevo");
}

TEST_F(ProjectFilesTest, FailedReadsLeaveTheProject) {
  // The length of 22 is given because the text holds zero bytes, and a plain C string would end at
  // the first one. The header promises two tracks and the first track 256 bytes, but the data
  // stops right there.
  WriteBytes(In("truncated.wsq"), std::string("MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\1\0", 22));
  WriteBytes(In("text.wsq"), "not a midi file");
  WriteBytes(In("hostile.bat"), "@set params=1 2 3\r\ncall %helper% a C4 500 0\r\n");
  WriteBytes(In("huge.bat"), "@set params=1 2 3\r\ncall %helper% a C4 9e300@1 0\r\n");
  WriteBytes(In("garbage.mid"), "MThd garbage");
  NoteSequence two = Notes(2, "t");
  // A sound MIDI file, so in the two cases that use it only the answer of the track chooser can
  // stop the import.
  ExportSmf(120, {}, two, In("two.mid"), "");

  struct Case {
    const char* name;
    const char* command;
    std::string path;
    std::deque<int16_t> tracks;
  };
  const Case cases[] = {
      {"missing project file", "mnOpen", In("missing.nks"), {}},
      {"truncated old project", "mnOpen", In("truncated.wsq"), {}},
      {"old project that is no MIDI file", "mnOpen", In("text.wsq"), {}},
      {"batch with no tempo", "mnOpen", In("hostile.bat"), {}},
      {"batch with a length beyond range", "mnOpen", In("huge.bat"), {}},
      {"import with the chooser cancelled", "mnImport", In("two.mid"), {-1}},
      {"import with nothing chosen", "mnImport", In("two.mid"), {0}},
      {"import of a broken file", "mnImport", In("garbage.mid"), {}},
  };
  // The modified project is set up anew for each case, so damage done by one case cannot show up
  // in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWithModifiedSong();
    Ui().answers = {UiAnswer::No};
    Ui().openAnswers = {c.path};
    Ui().trackAnswers = c.tracks;
    M().Trigger(c.command);
    ExpectUnchanged();
  }
}

// A project opened from a batch file is not written back over it. No save answer is queued, so the
// dialog counts as cancelled: the batch keeps its bytes and the project stays modified, although
// the command itself returns true.
TEST_F(ProjectFilesTest, BatchProjectsAskForANameOnSave) {
  WriteBytes(In("old.bat"), "@rem project=old\r\n@set tempo=120\r\n\"%tool%\" \"%output%\" x x 500\r\n");
  ASSERT_TRUE(Open(In("old.bat")));
  EXPECT_EQ(M().Project().ProjectName, "old");
  EXPECT_EQ(M().Song().NoteCount(), 1);
  M().Editor().SetModified(true);
  ASSERT_TRUE(M().Trigger("mnSave"));
  ASSERT_EQ(Ui().saveRequests.size(), 1u);  // asked, and cancelled
  EXPECT_EQ(ReadBytes(In("old.bat")), "@rem project=old\r\n@set tempo=120\r\n\"%tool%\" \"%output%\" x x 500\r\n");
  EXPECT_TRUE(M().Editor().ProjectModified());
}

TEST_F(ProjectFilesTest, AppendAddsOneStep) {
  WriteProjectFile(In("five.nks"), ProjectSettings{}, Notes(5, "f"));
  M().Song() = Notes(12, "s");
  M().Editor().SetModified(false);
  Ui().openAnswers = {In("five.nks")};
  ASSERT_TRUE(M().Trigger("mnAppendLoad"));
  EXPECT_EQ(Ui().openRequests.back().FilterIndex, 2);
  ASSERT_EQ(M().Song().NoteCount(), 17);
  EXPECT_EQ(M().Song().Words[12], "f0");
  // The undo step names the added range with both ends included: five notes after twelve are 12 to
  // 16. The selection covers the same range.
  EXPECT_EQ(M().Editor().History().UndoTexts.back(), "DEL\t12\t16");
  EXPECT_EQ(M().Song().SelStart, 12);
  EXPECT_EQ(M().Song().SelEnd, 16);
  EXPECT_TRUE(M().Editor().ProjectModified());
  ASSERT_TRUE(M().Trigger("mnUndo"));
  EXPECT_EQ(M().Song().Words, Notes(12, "s").Words);

  // A ".vsq" goes to the batch reader and adds nothing: no step, no note,
  // and still the project counts as modified.
  WriteBytes(In("x.vsq"), "MThd");
  // Reset so that the mark checked at the end can only come from this second append.
  M().Editor().SetModified(false);
  const int32_t steps = M().Editor().History().UndoCount;
  Ui().openAnswers = {In("x.vsq")};
  ASSERT_TRUE(M().Trigger("mnAppendLoad"));
  EXPECT_EQ(M().Song().NoteCount(), 12);
  EXPECT_EQ(M().Editor().History().UndoCount, steps);
  EXPECT_TRUE(M().Editor().ProjectModified());
}

TEST_F(ProjectFilesTest, RecentFileThatIsGone) {
  AddHistory(In("gone.nks"));
  M().RebuildRecentMenu();
  // Item 1 is the entry just added. The command returns true even though the file is gone; the
  // entry leaves the history and the user gets a message.
  ASSERT_TRUE(M().Trigger("mnHistory", 1));
  EXPECT_TRUE(EditorSettings().History.empty());
  ASSERT_FALSE(Ui().messages.empty());
  EXPECT_EQ(Ui().messages.back().text, GetMessageText("ファイルは移動されたか削除されています"));
}

// The question names the notes that CP932 cannot hold, counted from 1, so index 1 appears as note
// 2. Note 4 is named for the label in its data, although its lyric "c3" is plain. Answering No
// writes nothing and leaves path and modified mark alone.
TEST_F(ProjectFilesTest, ASaveOrExportThatWouldChangeANoteTextAsksFirst) {
  struct Case {
    const char* command;
    std::string file;
    UiAnswer answer;
  };
  const Case cases[] = {
      {"mnSaveAt", "song.nks", UiAnswer::No},
      {"mnSaveAt", "song.nks", UiAnswer::Yes},
      {"mnSaveExport", "song.mid", UiAnswer::No},
      {"mnSaveExport", "song.vsq", UiAnswer::Yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.file);
    // Two cases share "song.nks"; a file left from before would make the check for a written file
    // meaningless.
    std::filesystem::remove(In(c.file));
    // Texts as an import or a plug-in may leave them.
    M().Song() = Notes(4, "c");
    M().Song().Words[1] = "한🎵";
    M().Song().Datas[3] = "\t\t\t\t\tlabel=🎵";
    M().Project().ProjectPath.clear();
    M().Editor().SetModified(true);
    Ui().messages.clear();
    Ui().answers = {c.answer};
    Ui().saveAnswers = {In(c.file)};
    M().Trigger(c.command);
    ASSERT_EQ(Ui().messages.size(), 1u);
    const std::string& question = Ui().messages[0].text;
    EXPECT_EQ(Ui().messages[0].buttons, UiButtons::YesNo);
    EXPECT_NE(question.find("ノート2「한🎵」"), std::string::npos) << question;
    EXPECT_NE(question.find("ノート4「c3」"), std::string::npos) << question;
    EXPECT_EQ(question.find("ノート1"), std::string::npos) << question;
    const bool written = c.answer == UiAnswer::Yes;
    EXPECT_EQ(std::filesystem::exists(In(c.file)), written);
    // Only a save gives the project a path and clears its modified mark, so exports are not held
    // to these two checks.
    if (std::string(c.command) == "mnSaveAt") {
      EXPECT_EQ(M().Editor().ProjectModified(), !written);
      EXPECT_EQ(M().Project().ProjectPath, written ? In(c.file) : "");
    }
  }
  // A song CP932 holds is saved without a question.
  M().Song() = Notes(2, "①ｱ声");
  Ui().messages.clear();
  Ui().saveAnswers = {In("plain.nks")};
  M().Trigger("mnSaveAt");
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_TRUE(std::filesystem::exists(In("plain.nks")));
}

TEST_F(ProjectFilesTest, DemoSongRoundTripsThroughMidiAndVsq) {
  const std::string demo = std::string(NESK_BIN_DIR) + "/demo/demo.nks";
  // The demo song is made by the build, so a build without it skips the test instead of failing
  // it.
  if (!std::filesystem::exists(demo)) GTEST_SKIP() << "no demo song built";
  ASSERT_TRUE(Open(demo));
  // A copy, because the import below replaces the song in the model.
  const NoteSequence original = M().Song();
  ASSERT_GT(original.NoteCount(), 0);

  for (const char* file : {"demo.mid", "demo.vsq"}) {
    SCOPED_TRACE(file);
    Ui().saveAnswers = {In(file)};
    ASSERT_TRUE(M().Trigger("mnSaveExport"));
    ASSERT_TRUE(std::filesystem::exists(In(file)));
    Ui().answers = {UiAnswer::No};
    Ui().openAnswers = {In(file)};
    Ui().trackAnswers = {2};
    ASSERT_TRUE(M().Trigger("mnImport"));
    // The files begin with a lead-in, which comes back as rests before the song.
    const NoteSequence& back = M().Song();
    ASSERT_GE(back.NoteCount(), original.NoteCount());
    // The surplus notes are taken as the lead-in, and the loop then demands that each of them is a
    // rest. From there on, index lead + i matches note i of the original.
    const int32_t lead = back.NoteCount() - original.NoteCount();
    for (int32_t i = 0; i < lead; ++i) EXPECT_TRUE(IsRestLyric(back.Words[i])) << i;
    EXPECT_EQ(std::vector<int32_t>(back.Lengs.begin() + lead, back.Lengs.end()), original.Lengs);
    for (int32_t i = 0; i < original.NoteCount(); ++i) {
      // A rest only has to come back as a rest: its lyric and pitch are not compared, but its
      // length was checked above.
      EXPECT_EQ(IsRestLyric(back.Words[lead + i]), IsRestLyric(original.Words[i])) << i;
      if (IsRestLyric(original.Words[i])) continue;
      EXPECT_EQ(back.Words[lead + i], original.Words[i]) << i;
      EXPECT_EQ(back.Notes[lead + i], original.Notes[i]) << i;
    }
    EXPECT_EQ(M().Project().ProjectName, std::string(file).substr(0, 4));
    // An imported song has no project path and counts as modified, even right after the import.
    EXPECT_TRUE(M().Project().ProjectPath.empty());
    EXPECT_TRUE(M().Editor().ProjectModified());
    // Brings the original back, so the second format is exported from the demo itself and not from
    // the import with its added rests.
    ASSERT_TRUE(Open(demo));
  }
}

}  // namespace
}  // namespace nesk::test
