// The voice-set manager's model: loading the list, keys and sort keys, the
// row commands, writing oto.ini and restoring after Cancel.
#include <filesystem>
#include <map>

#include "editor_test_util.h"
#include "platform/paths.h"
#include "songdata/OtoEntries.h"

namespace nesk::test {
namespace {

// Uses a scratch folder as the voice bank and a fake user interface that records questions,
// messages and errors and hands out queued answers. A typical test fills the folder, calls Open,
// changes Boxes or rows, and finishes with cmdOK or cmdClose followed by EndDialog, which returns
// true when the OK went through and false after a close or a refused or failed write.
class ManagerTest : public ::testing::Test {
 protected:
  ScratchFolder dir;
  FakeManagerUi ui;
  // Declared after ui because it is built from it: members are created in declaration order and
  // destroyed in reverse.
  VoiceSetManager m{ui};
  std::string Bank() const { return dir.path(); }
  std::string At(const std::string& rel) const { return dir / rel; }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& r : m.Rows()) out.push_back(r.name());
    return out;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> out;
    for (const auto& r : m.Rows()) out.push_back(r.Key);
    return out;
  }
  // Loads the entries first, since the dialog takes its rows from what was last loaded and not
  // from the file as it stands on disk at that moment. Files changed after this call are therefore
  // not seen by the list.
  void Open(bool quick = false, const std::string& target = "", const std::string& target2 = "") {
    LoadOtoIni(Bank());
    m.BeginDialog(Bank(), target, target2, At("cache"), "", quick);
  }
};

TEST_F(ManagerTest, FullLoadAddsSamplesWithoutEntryQuickLoadDoesNot) {
  PutWav(At("a.wav"));
  PutWav(At("b.wav"));
  PutLines(At("oto.ini"), {"a.wav=あ,10,20,30,40,50"});
  Open();
  ASSERT_EQ(Names(), (std::vector<std::string>{"a.wav", "b.wav"}));
  const auto& a = m.Row(0).Cells;
  // Cell 0 is the name, so cells 1 to 6 are the alias and the five numbers in the order of the
  // line.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 1, a.begin() + 7),
            (std::vector<std::string>{"あ", "10", "20", "30", "40", "50"}));
  EXPECT_EQ(m.Row(1).Cells[kColAlias], "");
  // With no target given, the first row becomes current and its values fill the edit boxes.
  EXPECT_EQ(m.CurrentKey, "a.wav");
  EXPECT_EQ(m.Boxes.txtOffset, "10");

  VoiceSetManager quick{ui};
  quick.BeginDialog(Bank(), "", "", "", "", true);
  // The quick load uses the entries that Open loaded and does not add samples from the folder:
  // only a.wav has a line, so b.wav gets no row.
  EXPECT_EQ(quick.RowCount(), 1);
}

TEST_F(ManagerTest, DuplicateEntriesGetCountedKeysAndNoExtraSampleRow) {
  PutWav(At("a.wav"));
  // The line with two equals signs and the blank line give no row, and they do not use up a number
  // in the counted keys either.
  PutLines(At("oto.ini"), {"a.wav=あ,1,2,3,4,5", "a.wav=か,1,2,3,4,5", "x=y=z", "", "a.wav=さ,1,2,3,4,5,6,7"});
  Open();
  // The first entry keeps the plain name as its key; repeats get a number that starts at 0. Keys
  // must differ because the commands find their row by key.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a.wav", "a.wav0", "a.wav1"}));
  // A line with more than six values keeps the first six.
  EXPECT_EQ(m.Row(2).Cells[kColOverlap], "5");
}

TEST_F(ManagerTest, SampleListingRulesAndSortOrder) {
  PutWav(At("sub/x.wav"));
  // The folder sub also holds a .wav, and there the .aiff stays out of the list. The folder
  // onlyaiff has no .wav, and its .aiff is listed, as is z.AIFF in the root.
  PutWav(At("sub/y.aiff"));
  PutWav(At("z.AIFF"));
  PutWav(At("あ.wav"));
  PutWav(At("B.wav"));
  PutWav(At("onlyaiff/q.aiff"));
  Open();
  // Rows are ordered by sort key: four hex digits for the first character's CP932 code, then the
  // name. B is 0042, o is 006F, s is 0073, z is 007A and あ is 82A0, so upper case comes before
  // lower case and kana come last.
  EXPECT_EQ(Names(), (std::vector<std::string>{"B.wav", "onlyaiff\\q.aiff", "sub\\x.wav", "z.AIFF", "あ.wav"}));
  EXPECT_EQ(ManagerSortKey("あ.wav").substr(0, 4), "82A0");
  EXPECT_EQ(ManagerSortKey("a.wav"), "0061a.wav");
  // Katakana start at higher codes than hiragana, so ア at 8341 sorts after あ at 82A0.
  EXPECT_EQ(ManagerSortKey("ア").substr(0, 4), "8341");
}

TEST_F(ManagerTest, FrequencyTableMarkAndTargetSelection) {
  PutWav(At("a.wav"));
  PutWav(At("か.wav"));
  PutWav(At("C.WAV"));
  // A table is recognised under either name: the sample name with its dot turned into an
  // underscore, or the whole name, each followed by .frq.
  Put(At("a_wav.frq"), "x");
  Put(At("C.WAV.frq"), "x");
  PutLines(At("oto.ini"), {"a.wav=か,1,2,3,4,5", "か.wav=,1,2,3,4,5", "C.WAV=x,1,2,3,4,5"});
  // The target matches both the alias of a.wav and the file か.wav, so this shows which of the two
  // is tried first.
  Open(false, "か", "");
  EXPECT_EQ(m.Row(m.FindKey("a.wav")).Cells[kColFrq], "○");
  EXPECT_EQ(m.Row(m.FindKey("C.WAV")).Cells[kColFrq], "○");
  EXPECT_EQ(m.Row(m.FindKey("か.wav")).Cells[kColFrq], "");
  EXPECT_EQ(m.CurrentKey, "a.wav");  // the alias wins
  EXPECT_TRUE(m.Boxes.cmdFreqListEnabled);
  m.BeginDialog(Bank(), "none", "x", "", "", false);
  EXPECT_EQ(m.CurrentKey, "C.WAV");  // then the lyric as an alias
  // Takes away the alias that matched before. The next call is for the same folder and keeps the
  // list, so this edit is still there and the search has to fall through to the file name.
  m.Row(m.FindKey("a.wav")).Cells[kColAlias] = "";
  m.BeginDialog(Bank(), "none", "か", "", "", false);
  EXPECT_EQ(m.CurrentKey, "か.wav");  // then the lyric's file
  // The button follows the table mark of the current row, and か.wav has no table.
  EXPECT_FALSE(m.Boxes.cmdFreqListEnabled);
}

TEST_F(ManagerTest, SecondCallForSameFolderKeepsListAnotherFolderReloads) {
  PutWav(At("a.wav"));
  Open();
  m.Boxes.txtAlias = "new";
  m.cmdSet();
  m.cmdOK();
  ASSERT_TRUE(m.EndDialog());
  Open();
  EXPECT_EQ(m.Row(0).Cells[kColAlias], "new");
  PutWav(At("other/b.wav"));
  LoadOtoIni(At("other"));
  m.BeginDialog(At("other"), "", "", "", "", false);
  // The rows of the first folder are gone, and the name is relative to the new folder: seen from
  // the bank it would be other\b.wav.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b.wav"}));
}

TEST_F(ManagerTest, WriteSplitsRowsIntoRootAndSubFolderFilesInCp932) {
  PutWav(At("a.wav"));
  PutWav(At("sub/b.wav"));
  std::filesystem::create_directories(At("x"));
  Open();
  // Replaces the whole row: name, alias, five numbers, table mark and sort key. The sort key is
  // carried over so that the row keeps its place in the order.
  m.Row(0).Cells = {"a.wav", "あ", "10", "20", "30", "40", "50", "", m.Row(0).Cells[kColSortKey]};
  m.Row(1).Cells = {"sub\\b.wav", "い", "1", "2", "3", "4", "", "", m.Row(1).Cells[kColSortKey]};
  // The name leads out of the bank, so its line stays whole in the root file and the folder x gets
  // no oto.ini.
  m.AddRow("..\\x\\y.wav", {"", "", "", "", "", ""});
  // An empty overlap is filled on writing with half of the number before it. The results fit
  // rounding to a whole number first and then dropping the fraction toward zero: 75.5 becomes 76
  // and gives 38, 75 gives 37, -3 gives -1. When that number is empty too, the overlap stays
  // empty.
  m.AddRow("c.wav", {"", "", "", "", "75.5", ""});
  m.AddRow("d.wav", {"", "", "", "", "75", ""});
  m.AddRow("e.wav", {"", "", "", "", "-3", ""});
  m.AddRow("f.wav", {"", "", "", "", "", ""});
  // There is no folder nosub, so the line is kept in the root file with its path instead of
  // creating one.
  m.AddRow("nosub\\g.wav", {"", "1", "", "", "", ""});
  m.cmdOK();
  ASSERT_TRUE(m.EndDialog());
  EXPECT_EQ(ReadBytes(At("oto.ini")),
            Utf8ToCp932("..\\x\\y.wav=,,,,,\r\na.wav=あ,10,20,30,40,50\r\nc.wav=,,,,75.5,38\r\n"
                        "d.wav=,,,,75,37\r\ne.wav=,,,,-3,-1\r\nf.wav=,,,,,\r\nnosub\\g.wav=,1,,,,\r\n"));
  // The folder is dropped from the name, because the file already lies in it; the empty overlap
  // becomes 2 from the 4 before it.
  EXPECT_EQ(ReadBytes(At("sub/oto.ini")), Utf8ToCp932("b.wav=い,1,2,3,4,2\r\n"));
  EXPECT_EQ(m.Row(m.FindKey("sub\\b.wav")).Cells[kColOverlap], "2");  // the list shows it too
  EXPECT_FALSE(FileExists(At("x/oto.ini")));
  // New contents are prepared under this name beside the target, and nothing of it may remain
  // after a successful write.
  EXPECT_FALSE(FileExists(At("oto.ini.nesk-new")));

  // Saved to another file: one file, names whole.
  const std::string other = At("saved.ini");
  // With a path given, the rows are not split by folder, so the sub-folder row keeps its full name
  // here.
  ASSERT_TRUE(m.WriteOtoIni(&other));
  EXPECT_NE(ReadBytes(other).find("sub\\b.wav=\x82\xA2,1,2,3,4,2\r\n"), std::string::npos);
}

TEST_F(ManagerTest, AnOtoIniChangedOnDiskIsWrittenOverOnlyAfterYes) {
  // The list shows what the editor read when the project was opened (or
  // what the manager last wrote); the file is then changed outside.
  struct Case {
    const char* name;
    const char* changed;  // the file changed outside, relative to the bank
    bool afterAWrite;     // changed after an OK that wrote the files
    bool yes;
  };
  const Case cases[] = {
      {"bank file, Yes", "oto.ini", false, true},
      {"bank file, No", "oto.ini", false, false},
      {"sub-folder file, No", "sub/oto.ini", false, false},
      {"after a write, No", "oto.ini", true, false},
  };
  const std::string oldRoot = "a.wav=old,1,2,3,4,5\r\n", oldSub = "b.wav=old,1,2,3,4,5\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case works in a folder of its own, so files written by one cannot affect the next.
    const std::string bank = At(c.name);
    const auto at = [&](const std::string& rel) { return bank + "/" + rel; };
    PutWav(at("a.wav"));
    PutWav(at("sub/b.wav"));
    Put(at("oto.ini"), oldRoot);
    Put(at("sub/oto.ini"), oldSub);
    FakeManagerUi user;
    VoiceSetManager manager(user);
    LoadOtoIni(bank);
    // An OK without edits writes the same text back. From then on the file is compared with what
    // the manager wrote, not with what was first read.
    if (c.afterAWrite) {
      manager.BeginDialog(bank, "", "", "", "", false);
      manager.cmdOK();
      ASSERT_TRUE(manager.EndDialog());
      LoadOtoIni(bank);
    }
    const std::string outside = std::string(c.changed) == "oto.ini" ? "a.wav=outside,9,9,9,9,9\r\n"
                                                                    : "b.wav=outside,9,9,9,9,9\r\n";
    // Placed after the load and before the dialog opens, so the list still holds the old entries
    // while the disk holds new ones.
    Put(at(c.changed), outside);
    manager.BeginDialog(bank, "", "", "", "", false);
    user.yesNoAnswers = {c.yes};
    manager.cmdOK();
    // Answering No still ends the dialog as accepted; it leaves out the one file and does not
    // count as a failure.
    EXPECT_TRUE(manager.EndDialog());
    // Two files are due for writing, but the question comes just once, for the one that changed.
    ASSERT_EQ(user.yesNoQuestions.size(), 1u);
    // The question shows the path with backslashes, unlike the slashes the test uses to reach the
    // file.
    const std::string changedPath = std::string(c.changed) == "oto.ini" ? bank + "\\oto.ini" : bank + "\\sub\\oto.ini";
    EXPECT_NE(user.yesNoQuestions[0].find(changedPath), std::string::npos) << user.yesNoQuestions[0];
    const std::string unchanged = std::string(c.changed) == "oto.ini" ? "sub/oto.ini" : "oto.ini";
    EXPECT_EQ(ReadBytes(at(unchanged)), unchanged == "oto.ini" ? oldRoot : oldSub);
    if (c.yes) {
      // Yes writes the rows of the earlier load, so the outside change is lost.
      EXPECT_EQ(ReadBytes(at(c.changed)), oldRoot);
      continue;
    }
    // No: the file stays byte for byte, the list shows it, and the next OK
    // writes it back as it is without asking.
    EXPECT_EQ(ReadBytes(at(c.changed)), outside);
    const std::string key = std::string(c.changed) == "oto.ini" ? "a.wav" : "sub\\b.wav";
    EXPECT_EQ(manager.Row(manager.FindKey(key)).Cells[kColAlias], "outside");
    LoadOtoIni(bank);
    manager.BeginDialog(bank, "", "", "", "", false);
    manager.cmdOK();
    EXPECT_TRUE(manager.EndDialog());
    // The count is still 1 from the first round: after No the list took over the file's contents,
    // so there is no longer a difference to ask about.
    EXPECT_EQ(user.yesNoQuestions.size(), 1u);
    EXPECT_EQ(ReadBytes(at(c.changed)), outside);
  }
}

TEST_F(ManagerTest, WriteThatFailsPartWayChangesNoFile) {
  PutWav(At("a.wav"));
  PutWav(At("sub/b.wav"));
  PutLines(At("oto.ini"), {"a.wav=old,1,2,3,4,5"});
  PutLines(At("sub/oto.ini"), {"b.wav=old,1,2,3,4,5"});
  Open();
  m.Row(0).Cells[kColAlias] = "new";
  m.Row(1).Cells[kColAlias] = "new";
  // The sub-folder's file cannot be prepared.
  std::filesystem::create_directories(At("sub/oto.ini.nesk-new/block"));
  m.cmdOK();
  EXPECT_FALSE(m.EndDialog());
  // The root file could be prepared and must still stay old. No file may be replaced until all are
  // ready, and the copy already made for the root has to be cleared away.
  EXPECT_EQ(ReadBytes(At("oto.ini")), "a.wav=old,1,2,3,4,5\r\n");
  EXPECT_EQ(ReadBytes(At("sub/oto.ini")), "b.wav=old,1,2,3,4,5\r\n");
  EXPECT_FALSE(FileExists(At("oto.ini.nesk-new")));
  EXPECT_EQ(ui.errors.size(), 1u);
}

TEST_F(ManagerTest, NamesReadAsBytesAreWrittenBackByteForByte) {
  // Undecodable bytes in a name (F5) and in an alias (85 40), and a sample
  // whose file name is CP932 bytes (9B 8C), in the order the list sorts them.
  const std::string oto =
      "a.wav=\x85\x40,1,2,3,4,5\r\n"
      "\xF5=x,1,2,3,4,5\r\n"
      "\x9B\x8C.wav=y,1,2,3,4,5\r\n";
  // The bytes must equal the later output, so the lines already stand in list order. The single
  // byte F5 comes before 9B 8C, although comparing bytes would put it last.
  Put(At("oto.ini"), oto);
  PutWav(At("a.wav"));
  PutWav(At("\x9B\x8C.wav"));
  Open();
  EXPECT_EQ(m.RowCount(), 3);  // the CP932-named file is the row its line names
  m.cmdOK();
  ASSERT_TRUE(m.EndDialog());
  EXPECT_EQ(ReadBytes(At("oto.ini")), oto);
}

TEST_F(ManagerTest, ALineWithoutValuesAndACp932NamedSampleStayTheSameAcrossLoads) {
  Put(At("oto.ini"), "\xF5=\r\n");
  PutWav(At("\x9B\x8C.wav"));
  // The first save fills the bare line up to its five commas and adds a line for the sample. Later
  // loads must read both back and write the same bytes.
  const std::string expected = "\xF5=,,,,,\r\n\x9B\x8C.wav=,,,,,\r\n";
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    // A new manager on each pass means that nothing carries over in memory and the rows come from
    // the file again.
    VoiceSetManager again{ui};
    LoadOtoIni(Bank());
    again.BeginDialog(Bank(), "", "", At("cache"), "", false);
    EXPECT_EQ(again.RowCount(), 2);
    again.cmdOK();
    ASSERT_TRUE(again.EndDialog());
    EXPECT_EQ(ReadBytes(At("oto.ini")), expected);
  }
}

TEST_F(ManagerTest, ACharacterCp932HoldsInTwoFormsKeepsTheBytesItWasReadAs) {
  // ED 54 is a character CP932 also holds under another code. The samples
  // on disk are named by ED 54; their lines go on naming them, and every
  // value the user did not change keeps its bytes.
  const std::string twice = "\xED\x54";
  // Makes sure the chosen character really changes on a trip through UTF-8; otherwise the checks
  // below would pass without proving anything.
  ASSERT_NE(Utf8ToCp932(Cp932ToUtf8(twice)), twice);
  for (const char* name : {"v", "w", "y"}) PutWav(At(name + twice + ".wav"));
  std::filesystem::create_directories(At("sub"));
  PutWav(At("sub/r" + twice + ".wav"));
  PutWav(At("sub/s" + twice + ".wav"));
  // An unedited name with a TAB goes back as it was read, and it sorts first among the lines
  // below.
  const std::string tabLine = "t\tu" + twice + ".wav=a,1,2,3,4,5\r\n";  // a TAB in the name
  const std::string yLine = "y" + twice + ".wav=" + twice + ",1,2,3,4,5\r\n";
  // The bank's file names sub\r: its line moves into the sub-folder's file.
  Put(At("oto.ini"), yLine + tabLine + "v" + twice + ".wav=" + twice + ",1,2,3,40,\r\n" + "sub\\r" + twice +
                         ".wav=r,1,2,3,4,5\r\n");
  const std::string subOto = "s" + twice + ".wav=" + twice + ",1,2,3,4,5\r\n";
  Put(At("sub/oto.ini"), subOto);
  // w: a sample no line names gets a line that names it.
  const std::string expected = tabLine + "v" + twice + ".wav=" + twice + ",1,2,3,40,20\r\n" + "w" + twice +
                               ".wav=,,,,,\r\n" + yLine;
  Open();
  m.cmdOK();
  ASSERT_TRUE(m.EndDialog());
  // The lines come out sorted as t, v, w, y although the file began with y. The empty overlap of v
  // becomes 20, half of 40, without disturbing the bytes of its name and alias.
  EXPECT_EQ(ReadBytes(At("oto.ini")), expected);
  // The line for r arrives from the bank's file, loses its folder prefix and sorts before s.
  EXPECT_EQ(ReadBytes(At("sub/oto.ini")), "r" + twice + ".wav=r,1,2,3,4,5\r\n" + subOto);

  // An edited value is written as its text; the rest of the line keeps its bytes.
  VoiceSetManager again{ui};
  LoadOtoIni(Bank());
  again.BeginDialog(Bank(), "", "", At("cache"), "", false);
  // Keys are held as UTF-8, so the name has to be converted from its bytes before it can be looked
  // up.
  const int32_t y = again.FindKey(Cp932ToUtf8("y" + twice + ".wav"));
  ASSERT_GE(y, 0);
  again.Row(y).Cells[kColOffset] = "7";
  again.cmdOK();
  ASSERT_TRUE(again.EndDialog());
  const std::string edited = "y" + twice + ".wav=" + twice + ",7,2,3,4,5\r\n";
  // The line for y is the last one in the file, so cutting its length off the end and adding the
  // edited line gives the whole expected text.
  EXPECT_EQ(ReadBytes(At("oto.ini")), expected.substr(0, expected.size() - yLine.size()) + edited);
}

TEST_F(ManagerTest, RowsTheReaderCouldNotReadBackAreNeverWritten) {
  PutLines(At("oto.ini"), {"a.wav=あ,1,2,3,4,5"});
  const std::string before = ReadBytes(At("oto.ini"));
  struct Case {
    std::string name, alias;
    bool described;
  };
  // An equals sign in a name or alias leaves the line with two of them, a comma in an alias would
  // shift the numbers, and 한 and the emoji have no CP932 code. A row with no alias or values loses
  // nothing when it is left out, while one that carries data stops the write.
  const Case cases[] = {
      {"b=c.wav", "", false},  // a listed sample nothing describes: left out
      {"한.wav", "", false},
      {"b=c.wav", "x", true},  // described: the write is refused
      {"b.wav", "x,y", true},
      {"b.wav", "x=y", true},
      {"한.wav", "x", true},
      {"b.wav", "🎵", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.alias);
    VoiceSetManager mm{ui};
    LoadOtoIni(Bank());
    mm.BeginDialog(Bank(), "", "", At("cache"), "", false);
    mm.AddRow(c.name, {c.alias, "", "", "", "", ""});
    // The fake interface is shared by all cases, so messages from the one before are dropped to
    // keep the count right.
    ui.messages.clear();
    mm.cmdOK();
    // Leaving out an undescribed row counts as success; a refusal makes EndDialog return false.
    // The file keeps its bytes either way.
    EXPECT_EQ(mm.EndDialog(), !c.described);
    EXPECT_EQ(ReadBytes(At("oto.ini")), before);
    ASSERT_EQ(ui.messages.size(), c.described ? 1u : 0u);
    if (c.described) {
      EXPECT_NE(ui.messages[0].find(c.name), std::string::npos) << ui.messages[0];
    }
  }
}

TEST_F(ManagerTest, LoadSaveLoadSaveGivesTheBytesOfTheFirstSave) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, bytes
    std::vector<std::string> samples;
    std::vector<std::pair<std::string, std::string>> firstSave;  // oto.ini files after it
  };
  // The first save may tidy a file: LF becomes CRLF and an empty overlap after 4 becomes 2. Two
  // cases start without a root file and expect an empty one to be created.
  const Case cases[] = {
      {"undefined bytes that read as UTF-8, in a name and an alias",
       {{"oto.ini", "\xEB\xA0\x80.wav=\xEB\xA0\x80,1,2,3,4,5\r\n"}},
       {},
       {{"oto.ini", "\xEB\xA0\x80.wav=\xEB\xA0\x80,1,2,3,4,5\r\n"}}},
      {"a control byte in a name",
       {{"oto.ini", "a\x1E.wav=x,1,2,3,4,5\r\n"}},
       {"a\x1E.wav", "b\x1E.wav"},
       {{"oto.ini", "a\x1E.wav=x,1,2,3,4,5\r\nb\x1E.wav=,,,,,\r\n"}}},
      {"a sub-folder file with LF line ends and an empty overlap",
       {{"oto.ini", "a.wav=x,1,2,3,4,5\r\n"}, {"sub/oto.ini", "y.wav=yy,1,2,3,4,\n"}},
       {"sub/y.wav"},
       {{"oto.ini", "a.wav=x,1,2,3,4,5\r\n"}, {"sub/oto.ini", "y.wav=yy,1,2,3,4,2\r\n"}}},
      {"a sample or a sub-folder whose name holds a TAB (no line can name it)",
       {{"oto.ini", "a.wav=x,1,2,3,4,5\r\n"}},
       {"b\tc.wav", "s\tb/y.wav"},
       {{"oto.ini", "a.wav=x,1,2,3,4,5\r\n"}}},
      {"a TAB inside a name, not edited",
       {{"oto.ini", "x\ty.wav=t,1,2,3,4,5\r\n"}},
       {},
       {{"oto.ini", "x\ty.wav=t,1,2,3,4,5\r\n"}}},
      {"a TAB inside an alias, not edited",
       {{"oto.ini", "ka.wav=k\ta,1,2,3,4,5\r\n"}},
       {"ka.wav"},
       {{"oto.ini", "ka.wav=k\ta,1,2,3,4,5\r\n"}}},
      {"a sub-folder line naming a file outside it",
       {{"oto.ini", "a.wav=x,1,2,3,4,5\r\n"}, {"sub/oto.ini", "..\\x.wav=xx,1,2,3,4,5\r\n"}},
       {"x.wav"},
       {{"oto.ini", "a.wav=x,1,2,3,4,5\r\nx.wav=,,,,,\r\n"}, {"sub/oto.ini", "..\\x.wav=xx,1,2,3,4,5\r\n"}}},
      {"a sub-folder line naming a file deeper down, beside a plain line",
       {{"sub/oto.ini", "deep\\y.wav=yy,1,2,3,4,5\r\nz.wav=zz,1,2,3,4,5\r\n"}},
       {"sub/z.wav", "sub/deep/y.wav"},
       {{"oto.ini", ""}, {"sub/oto.ini", "deep\\y.wav=yy,1,2,3,4,5\r\nz.wav=zz,1,2,3,4,5\r\n"}}},
      {"a sub-folder's file whose name holds a backslash",
       {{"sub/oto.ini", "b\\c.wav=bc,1,2,3,4,5\r\n"}},
       {"sub/b\\c.wav"},
       {{"oto.ini", ""}, {"sub/oto.ini", "b\\c.wav=bc,1,2,3,4,5\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the whole bank, since the check further down collects oto.ini files from all its
    // folders and would find those of the previous case.
    std::filesystem::remove_all(Bank());
    std::filesystem::create_directories(Bank());
    for (const auto& [rel, bytes] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(At(rel)).parent_path());
      Put(At(rel), bytes);
    }
    for (const std::string& rel : c.samples) PutWav(At(rel));
    for (int save = 1; save <= 2; ++save) {
      SCOPED_TRACE(save);
      // Loading again with a new manager makes the second save depend on what the first one put on
      // disk.
      VoiceSetManager fresh{ui};
      LoadOtoIni(Bank());
      fresh.BeginDialog(Bank(), "", "", At("cache"), "", false);
      fresh.cmdOK();
      EXPECT_TRUE(fresh.EndDialog());
      std::map<std::string, std::string> written;
      // Searching all folders also catches an oto.ini in a place where none belongs, such as
      // sub/deep, whose sample must stay in the file of sub.
      for (const auto& e : std::filesystem::recursive_directory_iterator(Bank())) {
        if (e.path().filename() == "oto.ini")
          written[std::filesystem::relative(e.path(), Bank()).string()] = ReadBytes(e.path().string());
      }
      EXPECT_EQ(written, (std::map<std::string, std::string>(c.firstSave.begin(), c.firstSave.end())));
    }
  }
}

TEST_F(ManagerTest, NoFolderShownWritesNothing) {
  // BeginDialog has not run, so there is no folder to write to and the call returns false.
  EXPECT_FALSE(m.WriteOtoIni());
}

TEST_F(ManagerTest, SetNormalisesNumbersAndClearsTheSampleCache) {
  PutWav(At("a.wav"));
  // Two cached renderings, one of sample a and one of sample b; setting values for a makes just
  // the first one out of date.
  Put(At("cache/0_a_C4_100.wav"), "x");
  Put(At("cache/0_b_C4_100.wav"), "x");
  Open();
  // The leading number is taken and the rest dropped, which gives -5. The box shows -5 afterwards,
  // but the cell stores 0.
  m.Boxes.txtOffset = " -5abc";
  m.Boxes.txtFixedLen = "12.50";
  m.Boxes.txtEndBlank = "";
  m.Boxes.txtOffset2 = "x";
  m.Boxes.txtOverlap = "-3";
  m.cmdSet();
  // 12.50 loses its trailing zero, and the empty text and the x both become 0. Unlike the offset,
  // the overlap may be negative and stays -3.
  const auto& c = m.Row(0).Cells;
  EXPECT_EQ(std::vector<std::string>(c.begin() + 2, c.begin() + 7),
            (std::vector<std::string>{"0", "12.5", "0", "0", "-3"}));
  EXPECT_EQ(m.Boxes.txtOffset, "-5");
  EXPECT_TRUE(m.Modified);
  EXPECT_FALSE(FileExists(At("cache/0_a_C4_100.wav")));
  EXPECT_TRUE(FileExists(At("cache/0_b_C4_100.wav")));
}

TEST_F(ManagerTest, SetActsOnTheCurrentRowEvenWhenTheSelectionMoved) {
  PutWav(At("a.wav"));
  PutWav(At("b.wav"));
  Open();
  m.SelectRow(1);  // another window moved the selection
  m.Boxes.txtAlias = "x";
  // The row is found through CurrentKey, not through the selection, so the values go to a.wav,
  // whose data fills the boxes. The selection is then moved back to that row.
  m.cmdSet();
  EXPECT_EQ(m.Row(0).Cells[kColAlias], "x");
  EXPECT_EQ(m.SelectedIndex(), 0);
}

TEST_F(ManagerTest, CopyDeleteAndClear) {
  PutWav(At("a.wav"));
  PutWav(At("b.wav"));
  PutLines(At("oto.ini"), {"a.wav=あ,1,2,3,4,5", "a.wav=か,1,2,3,4,5", "b.wav=い,1,2,3,4,5"});
  Open();
  m.cmdCopy();
  // The copy goes directly below its source and takes the next free number. a.wav0 is in use, so
  // the new key is a.wav1 and stands above a.wav0.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a.wav", "a.wav1", "a.wav0", "b.wav"}));
  EXPECT_EQ(m.Row(1).Cells[kColAlias], "あ");
  EXPECT_EQ(m.CurrentKey, "a.wav");

  // Delete removes the current row even when another row is selected.
  m.PressRow(3);
  m.SelectRow(0);
  m.cmdDel();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a.wav", "a.wav1", "a.wav0"}));
  // The deleted row was the current one, so the current key has to move to a row that still
  // exists.
  EXPECT_EQ(m.CurrentKey, m.Row(m.SelectedIndex()).Key);
  EXPECT_EQ(m.Boxes.txtName, "a.wav");

  // Queues a refusal for the next question; the delete above went through without a queued answer.
  ui.answers = {false};
  m.cmdDel();  // cancelled
  EXPECT_EQ(m.RowCount(), 3);

  m.PressRow(0);
  // Empties the alias and the numbers but keeps the row and its name.
  m.cmdClear();
  EXPECT_EQ(m.Row(0).Cells[kColAlias], "");
  EXPECT_EQ(m.Row(0).Cells[kColOverlap], "");
  EXPECT_EQ(m.Boxes.txtName, "a.wav");
  EXPECT_EQ(m.Boxes.txtAlias, "");
}

TEST_F(ManagerTest, MultiRowCommandsActOnTheSelection) {
  PutWav(At("a.wav"));
  PutWav(At("b.wav"));
  PutWav(At("c.wav"));
  PutLines(At("oto.ini"), {"a.wav=x,1,2,3,4,5", "b.wav=y,1,2,3,4,5", "c.wav=z,1,2,3,4,5"});
  Open();
  m.SetMultiSelect(true);
  m.SelectRow(0);
  // The second argument adds the row to the selection instead of replacing it, so rows 0 and 2 are
  // selected and b.wav is not.
  m.SelectRow(2, true);
  m.cmdClear();
  EXPECT_EQ(ui.questions.back(), "選択したエントリを全てクリアします");
  EXPECT_EQ(m.Row(0).Cells[kColAlias], "");
  EXPECT_EQ(m.Row(1).Cells[kColAlias], "y");
  EXPECT_EQ(m.Row(2).Cells[kColAlias], "");
  // Clearing left the selection as it was, so the delete removes the same two rows.
  m.cmdDel();
  EXPECT_EQ(Keys(), (std::vector<std::string>{"b.wav"}));
  // The current row is gone: the single-row command ends in its error.
  EXPECT_THROW(m.cmdSet(), std::runtime_error);
  EXPECT_FALSE(m.MultiSelect());
}

TEST_F(ManagerTest, AliasCommands) {
  PutWav(At("sub/ka.wav"));
  PutWav(At("sa.WAV"));
  Open();
  m.AliasFromFileNames();
  // Both the folder and the ending are dropped from the alias.
  EXPECT_EQ(m.Row(m.FindKey("sub\\ka.wav")).Cells[kColAlias], "ka");
  // The ending is compared with its case, so .WAV is not removed.
  EXPECT_EQ(m.Row(m.FindKey("sa.WAV")).Cells[kColAlias], "sa.WAV");
  EXPECT_EQ(ui.questions.back(), "全てのエントリのファイル名（.wav抜き）をエイリアスに設定します");
  // This command changes the rows without setting the flag that cmdSet sets.
  EXPECT_FALSE(m.Modified);
  m.ClearAliases();
  EXPECT_EQ(m.Row(0).Cells[kColAlias], "");
}

TEST_F(ManagerTest, ReloadEntryReadsBackTheLineOfTheSameAlias) {
  PutWav(At("a.wav"));
  PutWav(At("sub/b.wav"));
  PutLines(At("oto.ini"), {"a.wav=あ,1,2,3,4,5"});
  PutLines(At("sub/oto.ini"), {"b.wav=い,1,2,3,4,5"});
  Open();
  // Rewritten after the list was built, so only a reload can see it. The first line has the right
  // name but another alias; the reload must pass over it and take the second.
  PutLines(At("oto.ini"), {"a.wav=か,9,9,9,9,9", "a.wav=あ,7,8"});
  PutLines(At("sub/oto.ini"), {"b.wav=い,6,6,6,6,6"});
  m.Row(0).Cells[kColOffset] = "100";
  m.ReloadEntry(0);
  // The row lies in a sub-folder, so its line is looked up in that folder's own file.
  m.ReloadEntry(1);
  const auto& a = m.Row(0).Cells;
  // A short line reloads with the missing values empty.
  EXPECT_EQ(std::vector<std::string>(a.begin() + 2, a.begin() + 7),
            (std::vector<std::string>{"7", "8", "", "", ""}));
  EXPECT_EQ(m.Row(1).Cells[kColOffset], "6");
  m.Row(1).Cells[kColAlias] = "changed";
  m.Row(1).Cells[kColOffset] = "1";
  // No line in the file has this alias, so the reload finds nothing and leaves the edited row
  // alone.
  m.ReloadEntry(1);
  EXPECT_EQ(m.Row(1).Cells[kColOffset], "1");
}

TEST_F(ManagerTest, CancelRebuildsRowsFromTheirOwnRecords) {
  // File order differs from list order: z before a.
  PutWav(At("a.wav"));
  PutWav(At("z.wav"));
  PutWav(At("m.wav"));
  PutLines(At("oto.ini"), {"z.wav=zz,1,1,1,1,1", "a.wav=aa,2,2,2,2,2"});
  Open();
  m.PressRow(0);
  m.Boxes.txtAlias = "changed";
  m.cmdSet();
  // Adds a row that has no record behind it, which has to disappear again on cancel.
  m.cmdCopy();
  m.cmdClose();
  EXPECT_FALSE(m.EndDialog());
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.wav", "m.wav", "z.wav"}));
  EXPECT_EQ(m.Row(0).Cells[kColAlias], "aa");
  EXPECT_EQ(m.Row(0).Cells[kColOffset], "2");
  EXPECT_EQ(m.Row(2).Cells[kColAlias], "zz");
  EXPECT_EQ(ReadBytes(At("oto.ini")), "z.wav=zz,1,1,1,1,1\r\na.wav=aa,2,2,2,2,2\r\n");
}

TEST_F(ManagerTest, ReadingAGivenFileAppliesItToTheFolderSamples) {
  PutWav(At("a.wav"));
  PutWav(At("b.wav"));
  PutLines(At("elsewhere/set.ini"), {"b.wav=び,1,2,3,4,5"});
  Open();
  const std::string file = At("elsewhere/set.ini");
  // The rows still come from the bank's samples; the given file supplies just their values. b.wav
  // gets its alias from there, and a.wav stays as a row without one.
  m.ScanVoiceFolder(&file);
  EXPECT_EQ(m.Row(m.FindKey("b.wav")).Cells[kColAlias], "び");
  EXPECT_EQ(m.RowCount(), 2);
  // A missing file lists the wave files of its folder.
  const std::string missing = At("oto.ini");
  // No OK has run, so the bank has no oto.ini. Each sample found instead becomes an entry of its
  // name and a TAB with nothing after it.
  m.ReadOtoIni(Bank(), &missing);
  EXPECT_EQ(m.EntryTable, (std::vector<std::string>{"a.wav\t", "b.wav\t"}));
}

TEST_F(ManagerTest, TooManySamplesAreCutAtTenThousandAndOne) {
  // Empty files are enough, since the listing goes by name.
  for (int i = 0; i < 10003; ++i) Put(At("s" + std::to_string(i) + ".wav"), "");
  PutLines(At("oto.ini"), {"s0.wav=a,1,2,3,4,5"});
  Open();
  // Of 10003 samples two are left out, and the user is told once, not once for each sample
  // dropped.
  EXPECT_EQ(m.RowCount(), 10001);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.status.back(), "");
}

}  // namespace
}  // namespace nesk::test
