// The tools' dialogs offscreen: their controls, what they show from the
// models, the refused characters, and a run through the program's user port
// with the dialog answered by a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>

#include "forms/FormSupport.h"
#include "mainwindow/QtUiPort.h"
#include "notetools/NoteToolDialogs.h"
#include "platform/paths.h"
#include "songdata/NoteData.h"
#include "test_files.h"

namespace nesk {
namespace {

// Answers every message box at once with the preset answer and keeps its text, so no test waits
// for a click and the messages can be counted.
class Boxes : public MessageBoxHandler {
 public:
  BoxAnswer Show(QWidget*, std::string_view text, std::string_view, BoxButtons, BoxIcon) override {
    texts.emplace_back(text);
    return answer;
  }
  std::vector<std::string> texts;
  BoxAnswer answer = BoxAnswer::No;
};

// The program folder and the message box handler are global. TearDown puts both back because the
// scratch folder and the handler object are members that go away with the fixture.
class NoteToolFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ProgramFolder();
    SetProgramFolder(folder_.path());
    SetMessageBoxHandler(&boxes_);
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetProgramFolder(previous_);
  }
  testing_files::ScratchFolder folder_;
  std::string previous_;
  Boxes boxes_;
};

TEST_F(NoteToolFormsTest, ToolDialogsShowTheirDefaultsAndRefuseSeparators) {
  struct Case {
    NoteTool tool;
    const char* name;
    const char* ok;
    const char* field;
    const char* value;
  } cases[] = {{NoteTool::Vibrato, "frmAutoBibrato", "cmdSet", "txtStart", "70"},
               {NoteTool::Combine, "frmAutoCombine", "cmdOK", "txtTargets", "あ,い,う,え,お,ん"},
               {NoteTool::Pitch, "frmAutoPitch", "cmdSet", "txtDownWidth", "100"}};
  for (const Case& c : cases) {
    frmToolSettings form(c.tool);
    form.LoadSettings();
    EXPECT_EQ(form.objectName().toStdString(), c.name);
    ASSERT_NE(form.findChild<QPushButton*>(c.ok), nullptr) << c.name;
    ASSERT_NE(form.findChild<QComboBox*>("Combo1"), nullptr);
    auto* edit = form.findChild<QLineEdit*>(c.field);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(S(edit->text()), c.value);
    // Emptied so that the count below covers only the one refused key.
    boxes_.texts.clear();
    QTest::keyClicks(edit, "=");
    EXPECT_EQ(S(edit->text()), c.value) << c.name;
    EXPECT_EQ(boxes_.texts.size(), 1u);
  }
  frmToolSettings pitch(NoteTool::Pitch);
  pitch.LoadSettings();
  auto* width = pitch.findChild<QLineEdit*>("txtDownWidth");
  // Setting the text directly skips the key check, so a text that is not a number gets into the
  // box and is corrected only when focus leaves. It then becomes 75, not the 100 that was loaded.
  width->setText("x");
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(width, &out);
  EXPECT_EQ(S(width->text()), "75");
}

TEST_F(NoteToolFormsTest, OmakaseDefaultsAndTheAllButton) {
  frmOmakase form;
  form.LoadSettings();
  // The choices are taken before the model builds its text. In that text "|" separates the fields,
  // while the lyric list keeps its own commas and semicolon within one field.
  form.TakeChoices();
  EXPECT_EQ(form.Model().BuildNamedSetting("A"), "A|1|あ,い,う,え,お,ん;を|1|1|1|1|1|2|2|4|1|1|1|1|0");
  EXPECT_EQ(S(form.findChild<QWidget*>("Label4")->property("text").toString()), "ﾓｼﾞｭﾚｰｼｮﾝ 0");
  boxes_.answer = BoxAnswer::No;
  // The form has to be shown first, or the visibility check after answering No would mean nothing.
  form.show();
  form.findChild<QPushButton*>("cmdOKAll")->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Result(), 0);
  boxes_.answer = BoxAnswer::Yes;
  form.findChild<QPushButton*>("cmdOKAll")->click();
  EXPECT_EQ(form.Result(), 1);
}

TEST_F(NoteToolFormsTest, VolumeTextAndSliderFollowEachOther) {
  frmDuzaviDovirurerivo form;
  form.LoadSettings();
  auto* text = form.findChild<QLineEdit*>("txtMul");
  auto* slider = form.findChild<QSlider*>("Slider1");
  // The slider holds whole numbers, so 3.5 puts it at 4. That move must not write "4.0" back over
  // the typed text.
  text->setText("3.5");
  EXPECT_EQ(slider->value(), 4);
  EXPECT_EQ(S(text->text()), "3.5");
  slider->setValue(-3);
  EXPECT_EQ(S(text->text()), "-3.0");
}

TEST_F(NoteToolFormsTest, TheUserPortRunsATool) {
  QWidget owner;
  QtUiPort port(&owner, &owner);
  NoteSequence song;
  song.Words = {"あ", "い"};
  song.Notes = {36, 37};
  song.Lengs = {1920, 1920};
  song.Datas = {"0:0", "0:0"};
  NoteToolArgs args;
  args.Tempo = 120;
  args.St = 0;
  args.En = 1;
  // The timer is queued before the call and fires once the dialog's own event loop runs, when the
  // dialog can be found among the top-level windows.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmAutoPitch") w->findChild<QPushButton*>("cmdSet")->click();
  });
  EXPECT_TRUE(port.ShowAutoPitch(song, args));
  EXPECT_EQ(GetNoteOption(song.Datas[1], "PBS"), "-50");
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmDuzaviDovirurerivo") w->findChild<QPushButton*>("cmdCancel")->click();
  });
  // Copied after the pitch tool has changed the song, so the comparison covers only the cancelled
  // dialog.
  const std::vector<std::string> before = song.Datas;
  EXPECT_FALSE(port.ShowVolumeScaler(song, args));
  EXPECT_EQ(song.Datas, before);
}

}  // namespace
}  // namespace nesk

