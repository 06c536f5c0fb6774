// The voice-set manager's frequency-table commands over its model, with the
// resampler runs recorded (and their tables made) by a fake window.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "editor_test_util.h"
#include "tables_test_util.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/OtoEntries.h"
#include "voicebank/ManagerFrq.h"
#include "voicebank/OtoEditor.h"
#include "voicebank/Spectrogram.h"

namespace nesk::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the window side of the commands: it records what was asked for and, in
// RunTableJobs, writes the tables before returning, so the caller can read them back at once.
// editResult is the table editor's answer to whether it wrote anything, and makeTables = false
// plays a resampler that leaves no table.
class FakeFrqUi : public ManagerFrqUi {
 public:
  bool EditFrequencyTable(const std::string& samplePath) override {
    edited.push_back(samplePath);
    return editResult;
  }
  void OpenFrequencyGenerator(const std::string& otoFolder) override { generators.push_back(otoFolder); }
  void RunTableJobs(const std::vector<ProcessArgs>& r) override {
    for (const ProcessArgs& run : r) {
      runs.push_back(run);
      // The resampler's part: a table beside the sample, unless it fails.
      if (makeTables) tables_test::WriteTable(run[1], tables_test::ShapedTable(2, 2, 20, 40));
    }
  }
  void SetInitButtonEnabled(bool on) override { buttonStates.push_back(on); }
  bool editResult = false;
  bool makeTables = true;
  std::vector<std::string> edited, generators;
  std::vector<ProcessArgs> runs;
  std::vector<bool> buttonStates;
};

class ManagerFrqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are shared by the whole process, so they are reset both before and after each
    // test.
    ResetEditorSettings();
    EditorSettings().Tool2Path = "/opt/nesk/resampler";
    SetTempDir(dir / "tmp");
    fs::create_directory(dir / "tmp");
  }
  void TearDown() override { ResetEditorSettings(); }
  // The samples must exist before the bank is loaded and the dialog begun, because without an
  // oto.ini the rows come from the files in the folder.
  void Open(const std::vector<std::string>& samples) {
    for (const std::string& s : samples) PutWav(dir / s);
    LoadOtoIni(dir.path());
    m.BeginDialog(dir.path(), "", "", dir / "cache", "", false);
  }
  // Looks rows up by name so that the tests do not depend on the list's order; gives -1 when there
  // is no such row.
  int32_t RowOf(const std::string& name) {
    for (int32_t i = 0; i < m.RowCount(); ++i) {
      if (m.Row(i).name() == name) return i;
    }
    return -1;
  }
  void Select(const std::string& name) { m.SelectRow(RowOf(name)); }

  ScratchFolder dir;
  FakeManagerUi ui;
  // Declaration order matters: the manager takes ui, and frq takes the manager and both fakes, so
  // each must be built before its user and destroyed after it.
  VoiceSetManager m{ui};
  FakeFrqUi frqUi;
  ManagerFrq frq{m, ui, frqUi};
};

TEST_F(ManagerFrqTest, TenPressesInARowOpenTheGenerator) {
  Open({"a.wav"});
  Select("a.wav");
  // No answers are queued, so the fake says OK each time and every press adds one. The eleventh
  // press finds the count at 10, opens the generator instead of asking, and starts again from 0.
  for (int i = 0; i < 10; ++i) frq.cmdDeleteFreqList();
  EXPECT_EQ(m.InitPressCount, 10);
  EXPECT_EQ(ui.questions.size(), 10u);
  frq.cmdDeleteFreqList();
  EXPECT_EQ(ui.questions.size(), 10u);  // no question
  EXPECT_EQ(frqUi.generators, std::vector<std::string>{dir.path()});
  EXPECT_EQ(m.InitPressCount, 0);

  // Five answered OK, then one Cancel: back to 0; Cancels count down.
  ui.answers = {true, true, true, true, true, false, false, false};
  // Five OKs bring the count to 5; the Cancel that follows sets it to 0, not 4. Only from there do
  // further Cancels count down, to -1 and -2.
  for (int i = 0; i < 6; ++i) frq.cmdDeleteFreqList();
  EXPECT_EQ(m.InitPressCount, 0);
  frq.cmdDeleteFreqList();
  frq.cmdDeleteFreqList();
  EXPECT_EQ(m.InitPressCount, -2);

  frq.Label18DoubleClick();
  EXPECT_EQ(m.InitPressCount, 0);
  EXPECT_EQ(frqUi.generators.size(), 2u);
}

TEST_F(ManagerFrqTest, SingleRowRebuildMarksOnlyATableThatReadsBack) {
  Open({"a.wav", "b.wav"});
  PutWav(dir / "cache/0_a_C4_100.wav");
  Select("a.wav");
  frq.cmdDeleteFreqList();
  EXPECT_EQ(ui.questions.back(), "「a.wav」の周波数表を再作成します。");
  ASSERT_EQ(frqUi.runs.size(), 1u);
  // The program is the Tool2Path set in SetUp, and the sample is joined to the folder with a
  // backslash.
  EXPECT_EQ(frqUi.runs[0], (ProcessArgs{"/opt/nesk/resampler", dir.path() + "\\a.wav", "nul", "100", "100", "GN",
                                        "0", "100"}));
  EXPECT_EQ(m.Row(RowOf("a.wav")).Cells[kColFrq], "○");
  EXPECT_TRUE(m.Boxes.cmdFreqListEnabled);
  // Cached renderings of the sample were made with the old table, so they go once a new one reads
  // back.
  EXPECT_FALSE(fs::exists(dir / "cache/0_a_C4_100.wav"));
  // The button is switched off for the run and on again afterwards.
  EXPECT_EQ(frqUi.buttonStates, (std::vector<bool>{false, true}));

  // The resampler leaves no table: no mark, and the cache stays.
  frqUi.makeTables = false;
  // From here no table appears, so the mark must stay empty and this cache file must survive; the
  // rebuild is judged by the table, not by the run having ended.
  PutWav(dir / "cache/0_b_C4_100.wav");
  Select("b.wav");
  frq.cmdDeleteFreqList();
  EXPECT_EQ(m.Row(RowOf("b.wav")).Cells[kColFrq], "");
  EXPECT_TRUE(fs::exists(dir / "cache/0_b_C4_100.wav"));
}

TEST_F(ManagerFrqTest, MultiRowRebuildRunsOnlyExistingSamples) {
  Open({"a.wav", "b.wav", "c.wav"});
  m.SetMultiSelect(true);
  m.SetSelection({RowOf("a.wav"), RowOf("b.wav"), RowOf("c.wav")}, RowOf("a.wav"));
  // Removed after the list was filled, so its row is still there and selected, but it must not get
  // a run.
  fs::remove(dir / "b.wav");
  frq.cmdDeleteFreqList();
  EXPECT_EQ(ui.questions.back(), "選択したエントリの周波数表を再作成します。");
  ASSERT_EQ(frqUi.runs.size(), 2u);
  EXPECT_EQ(frqUi.runs[0][1], dir.path() + "\\a.wav");
  EXPECT_EQ(frqUi.runs[1][1], dir.path() + "\\c.wav");
  EXPECT_EQ(m.Row(RowOf("a.wav")).Cells[kColFrq], "○");
  EXPECT_EQ(m.Row(RowOf("b.wav")).Cells[kColFrq], "");
  // Unlike the single-row rebuild, confirming a rebuild of several rows does not count as a press.
  EXPECT_EQ(m.InitPressCount, 0);
}

TEST_F(ManagerFrqTest, MakeFrequencyTableReportsOnlyAReadableTable) {
  Open({"a.wav"});
  EXPECT_FALSE(frq.MakeFrequencyTable("missing.wav"));
  EXPECT_TRUE(frqUi.runs.empty());
  EXPECT_TRUE(frq.MakeFrequencyTable("a.wav"));
  // Here the output goes to temp.wav in the folder given to SetTempDir, not to nul as in the
  // rebuild commands.
  EXPECT_EQ(frqUi.runs[0][2], dir / "tmp/temp.wav");
  frqUi.makeTables = false;
  // The table from the first call would still be readable and would hide that the second run made
  // none.
  fs::remove(FrqFileName(dir / "a.wav"));
  EXPECT_FALSE(frq.MakeFrequencyTable("a.wav"));
}

TEST_F(ManagerFrqTest, EditingATableClearsTheSampleCache) {
  Open({"a.wav"});
  PutWav(dir / "cache/0_a_C4_100.wav");
  // Starts at 4 to show that opening the table editor breaks a row of presses and sets the count
  // to 0.
  m.InitPressCount = 4;
  Select("a.wav");
  frq.cmdFreqList();
  EXPECT_EQ(frqUi.edited, std::vector<std::string>{dir.path() + "\\a.wav"});
  EXPECT_TRUE(fs::exists(dir / "cache/0_a_C4_100.wav"));  // not written
  EXPECT_EQ(m.InitPressCount, 0);
  // The editor now reports a write, and only then is the cached sample out of date and removed.
  frqUi.editResult = true;
  frq.cmdFreqList();
  EXPECT_FALSE(fs::exists(dir / "cache/0_a_C4_100.wav"));
}

TEST_F(ManagerFrqTest, FolderToOpenStaysInsideTheVoiceFolder) {
  fs::create_directory(dir / "outside");
  fs::create_directory(dir / "voice");
  // Put creates missing parent folders, so this also makes voice/sub; the sample is then listed
  // with its sub-folder in the name.
  PutWav(dir / "voice/sub/x.wav");
  PutLines(dir / "voice/oto.ini", {"..\\outside\\o.wav=o,0,0,0,0,0"});
  LoadOtoIni(dir / "voice");
  m.BeginDialog(dir / "voice", "", "", "", "", false);
  Select("sub\\x.wav");
  EXPECT_EQ(frq.FolderToOpen(), fs::canonical(dir / "voice/sub").string());
  Select("..\\outside\\o.wav");
  EXPECT_EQ(frq.FolderToOpen(), "");
  m.SetMultiSelect(true);
  // With several rows selectable the answer is the voice folder itself, even though the row chosen
  // last points outside.
  EXPECT_EQ(frq.FolderToOpen(), fs::canonical(dir / "voice").string());
}

// Watches a folder for every open, read, write and creation of a file in it.
class FolderGuard {
 public:
  // Non-blocking, so that Touched can read until the queue is empty and then stop instead of
  // waiting for the next event.
  explicit FolderGuard(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
    if (fd_ >= 0)
      inotify_add_watch(fd_, folder.c_str(),
                        IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_ATTRIB | IN_DELETE);
  }
  ~FolderGuard() {
    if (fd_ >= 0) close(fd_);
  }
  bool Armed() const { return fd_ >= 0; }
  // The names of the files touched since the last call.
  std::vector<std::string> Touched() {
    std::vector<std::string> names;
    // The events are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // The length is 0 when the event concerns the watched folder itself and not a file in it.
        names.push_back(e->len ? std::string(e->name) : std::string("(the folder)"));
        // Events vary in size: a fixed header followed by len bytes of padded name. Stepping by
        // the header alone would land inside a name.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

// An oto.ini row naming a sample outside the bank is shown, but no command
// opens, reads, writes or creates anything beside that sample: no table run,
// no table edit, no spectrogram cache, no estimate, no entry reload.
TEST_F(ManagerFrqTest, ARowOutsideTheBankTouchesNothingOutside) {
  fs::create_directory(dir / "outside");
  fs::create_directory(dir / "voice");
  PutWav(dir / "outside/x.wav");
  tables_test::WriteTable(dir / "outside/x.wav", tables_test::ShapedTable(2, 2, 20, 40));
  PutLines(dir / "outside/oto.ini", {"x.wav=x,1,2,3,4,5"});
  PutWav(dir / "voice/a.wav");
  PutLines(dir / "voice/oto.ini", {"..\\outside\\x.wav=x,0,0,0,0,0", "a.wav=a,0,0,0,0,0"});
  // Created only after the outside files are in place, so their own creation is not reported.
  FolderGuard guard(dir / "outside");
  ASSERT_TRUE(guard.Armed());
  LoadOtoIni(dir / "voice");
  m.BeginDialog(dir / "voice", "", "", dir / "cache", "", false);
  const int32_t row = RowOf("..\\outside\\x.wav");
  ASSERT_GE(row, 0);
  // The outside sample has a valid table beside it, so an empty mark shows that it was not looked
  // at.
  EXPECT_EQ(m.Row(row).Cells[kColFrq], "");
  EXPECT_EQ(m.SamplePathOf(row), "");

  m.SelectRow(row);
  // Makes the fake editor claim a write, so that cache clearing would follow if the command got
  // that far.
  frqUi.editResult = true;
  frq.cmdFreqList();
  frq.cmdDeleteFreqList();
  EXPECT_FALSE(frq.MakeFrequencyTable("..\\outside\\x.wav"));
  EXPECT_EQ(frq.SampleToPlay(), "");
  m.ReloadEntry(row);
  OtoEditorModel editor{m};
  // The editor opens on the outside row but reports no sample; the path it holds is then given to
  // the spectrogram builder, which must refuse it.
  ASSERT_TRUE(editor.Open(dir / "voice", dir / "cache"));
  EXPECT_FALSE(editor.SampleReady);
  EXPECT_EQ(BuildSpectrogramCache(editor.SamplePath, std::vector<int16_t>(4410, 100), 1, nullptr, nullptr),
            SpectrogramBuild::Failed);
  frq.Estimate([](const std::string&) { return EstimateHost::CreateAnswer::Yes; });
  // Repeats the rebuild through the multi-row path, which picks its samples separately from the
  // single-row one.
  m.SetMultiSelect(true);
  m.SetRowSelected(row, true);
  frq.cmdDeleteFreqList();

  EXPECT_TRUE(frqUi.edited.empty());
  // Runs as such are allowed, since a.wav inside the bank may get its table made; none may name
  // the outside sample.
  for (const ProcessArgs& run : frqUi.runs) EXPECT_EQ(run[1].find("outside"), std::string::npos);
  // Must come before the listing below, because iterating over the folder opens it and would
  // itself be recorded.
  EXPECT_EQ(guard.Touched(), std::vector<std::string>{});
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir / "outside")) left.push_back(e.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"oto.ini", "x.wav", "x_wav.frq"}));
}

TEST_F(ManagerFrqTest, EstimationFillsEmptyRowsFromTheirTables) {
  Open({"あ.wav", "い.wav"});
  tables_test::WriteTable(dir / "あ.wav", tables_test::ShapedTable(10, 5, 101, 200));
  int asked = 0;
  frq.Estimate([&](const std::string&) {
    ++asked;
    return EstimateHost::CreateAnswer::Yes;  // い gets its table made
  });
  // The question comes only for い.wav; あ.wav already has the table written above.
  EXPECT_EQ(asked, 1);
  const ManagerRow& a = m.Row(RowOf("あ.wav"));
  // A table with 10 silent frames gives 58 and one with 2 gives 11, which fits about 5.8 a frame
  // with the fraction dropped.
  EXPECT_EQ(a.Cells[kColOffset], "58");
  EXPECT_EQ(a.Cells[kColConsonant], "109");
  EXPECT_EQ(a.Cells[kColBlank], "638");
  EXPECT_EQ(m.Row(RowOf("い.wav")).Cells[kColOffset], "11");  // 2 silent frames
}

}  // namespace
}  // namespace nesk::test
