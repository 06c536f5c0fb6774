// The model's commands, error guard and host answers, headless.
#include <stdexcept>

#include "mainwindow/CommandTable.h"
#include "model_fixture.h"

namespace nesk {
namespace {

using test::ModelTest;

TEST(CommandTableTest, RunsByNameAndKeepsState) {
  test::FakeView view;
  CommandTable t;
  t.AttachView(&view);
  std::vector<std::string> ran;
  t.Add("mnA", [&] { ran.push_back("A"); });
  t.AddToggle("chkB", [&] { ran.push_back(t.Checked("chkB") ? "B on" : "B off"); });
  t.AddIndexed("mnList", [&](int32_t i) { ran.push_back("list " + std::to_string(i)); });

  EXPECT_TRUE(t.Trigger("mnA"));
  EXPECT_FALSE(t.Trigger("mnMissing"));
  EXPECT_TRUE(t.Trigger("chkB"));
  EXPECT_TRUE(t.Trigger("chkB"));
  EXPECT_TRUE(t.Trigger("mnList", 3));
  t.SetEnabled("mnA", false);
  EXPECT_FALSE(t.Trigger("mnA"));
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "B on", "B off", "list 3"}));
  EXPECT_TRUE(t.IsToggle("chkB"));
  EXPECT_TRUE(t.IsIndexed("mnList"));
}

TEST_F(ModelTest, EveryCommandOfTheWindowIsInTheTable) {
  for (const char* name : {"mnNew", "mnOpen", "mnSave", "mnSaveAt", "mnHistory", "mnQuit", "mnUndo", "mnRedo",
                           "mnGenerate", "mnPlayTemp", "mnPlayAgain", "mnPauseTemp", "mnStopTemp", "mnTempSaveAt",
                           "mnMCIPlay", "mnMCIPause", "mnMCIStop", "btnPlay", "btnPause", "btnStop", "chkMidiCnn",
                           "chkMidiIn", "chkMidiMon", "chkSyncScroll", "mnPlugin", "mnOptions", "mnVersion",
                           "mnShowReadme"}) {
    EXPECT_TRUE(M().Commands().Has(name)) << name;
  }
}

TEST_F(ModelTest, TheGuardShowsTheErrorUnlessDebugMode) {
  M().Commands().Add("mnBoom", [] { throw std::runtime_error("broken"); });
  EXPECT_TRUE(M().Trigger("mnBoom"));
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "broken");
  EXPECT_EQ(Ui().messages[0].title, "予期せぬエラー");

  EditorSettings().DebugMode = true;
  EXPECT_THROW(M().Trigger("mnBoom"), std::runtime_error);
  EXPECT_EQ(Ui().messages.size(), 1u);
}

TEST_F(ModelTest, TransposeRecordsItsStepWithTheLocalisedCaption) {
  NoteSequence& s = M().Song();
  s.Words = {"a", "b"};
  s.Notes = {36, 40};
  s.Lengs = {480, 480};
  s.Datas = {"", ""};
  s.SelStart = 0;
  s.SelEnd = 1;
  M().TransposeRange(2, false);
  EXPECT_EQ(s.Notes, (std::vector<int32_t>{38, 42}));
  EXPECT_EQ(M().Commands().Caption("mnUndo"), GetMessageText("{1}を元に戻す(&U)", GetMessageText("キーの変更")));
  // Undone through the history's KEY line, which keeps the selection.
  s.SelStart = s.SelEnd = 1;
  M().Trigger("mnUndo");
  EXPECT_EQ(s.Notes, (std::vector<int32_t>{36, 40}));
  EXPECT_EQ(s.SelStart, 1);
  EXPECT_EQ(s.SelEnd, 1);
}

}  // namespace
}  // namespace nesk
