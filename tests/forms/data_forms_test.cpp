/*
 * Drives four small dialogs through their real controls: the track chooser, the plug-in window,
 * the report window and the tool path confirmation. The modal ones block inside their own event
 * loop, so the action that answers them has to be queued with WhenModal before the call that opens
 * them. Message boxes go to the fixture's recorder, which also supplies the answer. The plug-in
 * test shares the global AbortRequested with the window and puts it back to 0 at its end.
 */
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "forms/DataForms.h"
#include "forms/SmallForms.h"
#include "forms_test_util.h"
#include "services/WaitFlags.h"

namespace nesk {
namespace {

using test::Child;
using test::WhenModal;

class DataFormsTest : public test::FormsTest {};

// The answer is the selected row plus one: row 1 gives 2, and no selection (-1) gives 0. Cancel
// and the close box give -1 even when a row is selected.
TEST_F(DataFormsTest, TrackChooserAnswers) {
  struct Case {
    const char* name;
    int row;  // -1: none
    const char* button;
    int16_t result;
  };
  const Case cases[] = {
      {"second track", 1, "OKButton", 2},
      {"OK with nothing selected", -1, "OKButton", 0},
      {"Cancel", 2, "CancelButton", -1},
      {"close box", 0, nullptr, -1},
  };
  for (const Case& c : cases) {
    frmSelectTrack dialog(nullptr);
    int listed = 0;
    WhenModal([&](QWidget* d) {
      auto* list = Child<QListWidget>(d, "List1");
      listed = list->count();
      if (c.row >= 0) list->setCurrentRow(c.row);
      if (c.button) {
        Child<QPushButton>(d, c.button)->click();
      } else {
        d->close();
      }
    });
    TrackChooser& chooser = dialog;
    EXPECT_EQ(chooser.ShowDialog({"Track 1", "メロディ", "Track 3"}), c.result) << c.name;
    EXPECT_EQ(listed, 3) << c.name;
  }
}

// A plug-in that runs until it is told to finish or is abandoned, letting
// window events through like the real wait.
class FakePlugin : public PluginRunner {
 public:
  std::function<void()> whileRunning;
  std::string output = "[#0000]\r\nLyric=ら\r\n";
  int slices = 0;
  // The abort flag is read after the events have been let through, so a close handled in a pass
  // ends the run in that same pass with an empty output. Without an abort the loop stops at 50 and
  // the full output is returned.
  std::string RunPlugin(const std::string& name, const std::string& datas) override {
    seen = name + "|" + datas;
    QtWaitEvents events;
    for (slices = 0; slices < 50; ++slices) {
      if (slices == 2 && whileRunning) whileRunning();
      events.LetEventsThrough();
      if (AbortRequested != 0) return "";
    }
    return output;
  }
  std::string seen;
};

TEST_F(DataFormsTest, PluginWindowRunsThePluginAndAsksBeforeClosing) {
  FakePlugin plugin;
  frmPluginExecute window(nullptr, plugin);
  // If go left this value standing, FakePlugin would see it in its first pass and return an empty
  // string.
  AbortRequested = -1;  // left from an earlier run: go clears it
  EXPECT_EQ(window.go("Foo", "[#SETTING]\r\n"), plugin.output);
  EXPECT_EQ(plugin.seen, "Foo|[#SETTING]\r\n");
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("NESK - プラグイン実行中"));

  // Yes or Cancel keeps the window and the plug-in runs to its end.
  for (BoxAnswer keep : {BoxAnswer::Yes, BoxAnswer::Cancel}) {
    boxes.shown.clear();
    boxes.answer = keep;
    // The callback stays set after this loop, so the run answered with No closes the window in the
    // same way.
    plugin.whileRunning = [&] { window.close(); };
    EXPECT_EQ(window.go("Foo", "x"), plugin.output);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(boxes.shown[0].text,
              "作業を再開するには実行中のプラグインを終了してください。\n"
              "「いいえ」をクリックするとプラグインを無視して再開します。");
    EXPECT_EQ(AbortRequested.load(), 0);
  }
  // No abandons the plug-in: the run ends with what it returns then.
  boxes.answer = BoxAnswer::No;
  EXPECT_EQ(window.go("Foo", "x"), "");
  EXPECT_EQ(AbortRequested.load(), -1);
  EXPECT_LT(plugin.slices, 50);
  AbortRequested = 0;
}

TEST_F(DataFormsTest, ReportWindowSetsNoOtoReportWhenItCloses) {
  struct Case {
    bool tick;
    bool byButton;
  };
  for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    // Starts from the opposite of the expected value, so a window that stored nothing would fail
    // in each case.
    EditorSettings().NoOtoReport = !c.tick;
    std::string shown;
    WhenModal([&](QWidget* d) {
      auto* text = Child<QPlainTextEdit>(d, "Text1");
      QTest::keyClicks(text, "typed");
      QTest::keyClick(text, Qt::Key_Delete);
      shown = text->toPlainText().toStdString();
      Child<QCheckBox>(d, "chkNoThankYou")->setChecked(c.tick);
      if (c.byButton) {
        Child<QPushButton>(d, "OKButton")->click();
      } else {
        d->close();
      }
    });
    frmOtoReport::ShowDialog("情報：\"a.wav\"は未設定です。\r\n", nullptr);
    // The text box gives line ends back as a single \n, hence no \r here.
    EXPECT_EQ(shown, "情報：\"a.wav\"は未設定です。\n");  // the keyboard changes nothing
    EXPECT_EQ(EditorSettings().NoOtoReport, c.tick);
  }
}

TEST_F(DataFormsTest, ProjectToolPathsNeedConfirmation) {
  EditorSettings().Tool1Path = "/opt/nesk/tapejoin";
  EditorSettings().Tool2Path = "/opt/nesk/resampler";
  struct Case {
    std::string tool1, tool2;
    std::vector<std::string> changed;
  };
  // An empty project path counts as no change. Letter case does count: Resampler against resampler
  // is reported.
  const Case cases[] = {
      {"/opt/nesk/tapejoin", "/opt/nesk/resampler", {}},
      {"", "", {}},
      {"\\opt\\nesk\\tapejoin", "/opt/nesk\\resampler", {}},  // either separator
      {"/tmp/evil", "/opt/nesk/resampler", {"Tool1"}},
      {"/opt/nesk/tapejoin", "/opt/nesk/Resampler", {"Tool2"}},
      {"/a", "/b", {"Tool1", "Tool2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const ToolPathChange& change : ProjectToolChanges(c.tool1, c.tool2)) labels.push_back(change.label);
    EXPECT_EQ(labels, c.changed) << c.tool1 << " " << c.tool2;
  }

  auto changes = ProjectToolChanges("/tmp/evil", "");
  // No action is queued here, so a dialog opened by mistake would wait with nobody to close it.
  EXPECT_TRUE(frmConfirmTools::ConfirmToolPaths({}, nullptr));  // nothing to ask
  for (auto [button, allowed] : {std::pair{"OKButton", true}, std::pair{"CancelButton", false},
                                 std::pair{"", false}}) {
    std::string listed;
    // The copy as std::string allows the empty() test; the empty name stands for the close box.
    WhenModal([&, button = std::string(button)](QWidget* d) {
      listed = Child<QPlainTextEdit>(d, "txtPaths")->toPlainText().toStdString();
      if (button.empty()) {
        d->close();
      } else {
        Child<QPushButton>(d, button.c_str())->click();
      }
    });
    EXPECT_EQ(frmConfirmTools::ConfirmToolPaths(changes, nullptr), allowed) << button;
    // The list has to show both the project's path and the current one it would replace.
    EXPECT_NE(listed.find("/tmp/evil"), std::string::npos);
    EXPECT_NE(listed.find("/opt/nesk/tapejoin"), std::string::npos);
  }
}

}  // namespace
}  // namespace nesk
