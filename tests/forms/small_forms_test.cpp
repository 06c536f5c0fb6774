/*
 * Drives the small dialogs and panels with simulated keys and clicks and checks what the user sees
 * and what the caller gets back. For a modal dialog the order matters: the action is handed to
 * WhenModal first, then the call that opens the dialog runs and returns once that action has
 * closed it. Panels that do not block are shown and clicked directly. Two of these only raise a
 * shared flag, AbortRequested or StopWaiting, so their tests clear it before the click and again
 * at the end. Settings are read when a dialog loads, so each case changes them before building a
 * new one.
 */
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "forms/SmallForms.h"
#include "forms_test_util.h"
#include "services/WaitFlags.h"

namespace nesk {
namespace {

using test::Child;
using test::WhenModal;

class SmallFormsTest : public test::FormsTest {};

TEST_F(SmallFormsTest, InputBoxAnswers) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    bool result;
    // The expected text after the call; it is compared only when result is true, so the entries
    // for cancelled cases are placeholders.
    std::string value;
  };
  const Case cases[] = {
      {"OK keeps the typed text",
       [](QWidget* d) {
         QTest::keyClicks(Child<QLineEdit>(d, "txtInput"), "150");
         Child<QPushButton>(d, "OKButton")->click();
       },
       true, "150"},
      {"OK with the text cleared",
       [](QWidget* d) {
         Child<QLineEdit>(d, "txtInput")->clear();
         Child<QPushButton>(d, "OKButton")->click();
       },
       true, ""},
      {"Enter is OK", [](QWidget* d) { QTest::keyClick(Child<QLineEdit>(d, "txtInput"), Qt::Key_Return); }, true,
       "120"},
      {"Esc is Cancel", [](QWidget* d) { QTest::keyClick(Child<QLineEdit>(d, "txtInput"), Qt::Key_Escape); },
       false, ""},
      {"Cancel", [](QWidget* d) { Child<QPushButton>(d, "CancelButton")->click(); }, false, ""},
  };
  for (const Case& c : cases) {
    // The box starts from the caller's value, which is why the Enter case, where nothing is typed,
    // expects "120" back.
    std::string value = "120";
    std::string title;
    bool selectedAll = false;
    WhenModal([&](QWidget* d) {
      title = d->windowTitle().toStdString();
      // Read before the action runs. The whole initial text must be selected, since that is what
      // makes typing "150" replace "120" instead of adding to it.
      selectedAll = Child<QLineEdit>(d, "txtInput")->selectedText() == "120";
      c.act(d);
    });
    EXPECT_EQ(InputBoxDialog::InputBox(value, nullptr, "全体のテンポの変更"), c.result) << c.name;
    EXPECT_EQ(title, "全体のテンポの変更") << c.name;
    EXPECT_TRUE(selectedAll) << c.name;
    if (c.result) {
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
}

TEST_F(SmallFormsTest, AboxBoxFollowsTheSettings) {
  {
    Dialog about(nullptr);
    about.LoadForm();
    EXPECT_EQ(Child<QLabel>(&about, "Label1")->text(), QString::fromUtf8("歌声合成ツール - ＮＥＳＫ"));
    EXPECT_EQ(Child<QLabel>(&about, "Label2")->text().toStdString(), Dialog::VersionLine());
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("NESKのバージョン情報"));
  }
  // A picture file relative to the program folder is found there; a path
  // that exists nowhere keeps the built-in picture.
  QPixmap picture(20, 10);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(In("icon.png"))));
  struct Case {
    std::string formIcon;
    QSize size;
  };
  // A bare name is looked up in the program folder and a full path is used as it is, both giving
  // the 20 by 10 picture. The missing file leaves the 48 by 48 one.
  for (const Case& c : {Case{"icon.png", QSize(20, 10)}, Case{In("icon.png"), QSize(20, 10)},
                        Case{"missing.png", QSize(48, 48)}}) {
    EditorSettings().TransformTitle = "My Singer";
    EditorSettings().FormIcon = c.formIcon;
    // A new dialog is loaded for each case, after the settings are changed, so nothing can be left
    // over from the previous picture.
    Dialog about(nullptr);
    about.LoadForm();
    EXPECT_EQ(Child<QLabel>(&about, "Label1")->text(), "My Singer");
    EXPECT_EQ(Child<QLabel>(&about, "Picture1")->pixmap().size(), c.size) << c.formIcon;
  }
  // OK closes it.
  WhenModal([](QWidget* d) { Child<QPushButton>(d, "OKButton")->click(); });
  Dialog::ShowDialog(nullptr);
}

TEST_F(SmallFormsTest, VersionLines) {
  ProgramVersion v = GetProgramVersion();
  std::string plain = std::to_string(v.major) + "." + std::to_string(v.minor) + ".";
  // The about box pads the revision to two digits, so revision 5 reads "05" and 12 stays "12". The
  // splash line below uses the number unpadded.
  std::string padded = (v.revision < 10 ? "0" : "") + std::to_string(v.revision);
  EXPECT_EQ(Dialog::VersionLine(), "Ver " + plain + padded);
  EXPECT_EQ(frmSplash::VersionLine(), "ﾊﾞｰｼﾞｮﾝ " + plain + std::to_string(v.revision));

  frmSplash splash;
  splash.show();
  EXPECT_EQ(Child<QLabel>(&splash, "lblProductName")->text(), "NESK");
  QTest::keyClick(&splash, Qt::Key_Space);
  EXPECT_FALSE(splash.isVisible());
}

TEST_F(SmallFormsTest, ProgressPanel) {
  QWidget owner;
  owner.resize(600, 300);
  owner.show();
  {
    frmProgress quiet;
    // With the last argument false the panel neither appears nor disables the owner, and
    // EndProgress must leave the owner enabled too.
    quiet.StartProgress(0, 10, 50, &owner, &owner, false);
    EXPECT_FALSE(quiet.isVisible());
    EXPECT_TRUE(owner.isEnabled());
    quiet.EndProgress();
    EXPECT_TRUE(owner.isEnabled());
  }
  // The flag is shared by the whole process, so it is cleared here to prove that the later -1
  // comes from the click.
  AbortRequested = 0;
  frmProgress panel;
  panel.StartProgress(5, 10, 30, &owner, &owner, true);
  EXPECT_TRUE(panel.IsShow);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_TRUE(Child<QLabel>(&panel, "Label2")->isEnabled());  // the close mark stays usable
  EXPECT_EQ(panel.height(), panel.PanelHeight());  // the slide ends at full height
  EXPECT_EQ(Child<QWidget>(&panel, "Picture1")->y(), 0);
  EXPECT_EQ(Child<QProgressBar>(&panel, "ProgressBar1")->value(), 5);
  // The text and the bar are set independently: "3/10" is only a label, while 8 is a position in
  // the range 5 to 10 given to StartProgress.
  panel.UpdateProgress("3/10", 8);
  EXPECT_EQ(Child<QLabel>(&panel, "Label1")->text(), "3/10");
  EXPECT_EQ(Child<QProgressBar>(&panel, "ProgressBar1")->value(), 8);

  // The close mark asks the operation to stop; the panel stays.
  QTest::mouseClick(Child<QLabel>(&panel, "Label2"), Qt::LeftButton);
  EXPECT_EQ(AbortRequested.load(), -1);
  EXPECT_EQ(Child<QLabel>(&panel, "Label1")->text(), QString::fromUtf8("中断します..."));
  EXPECT_TRUE(panel.isVisible());

  // Closing the panel and enabling the owner again is left to the operation that called
  // StartProgress, even after the user has asked it to stop.
  panel.EndProgress();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_TRUE(owner.isEnabled());
  AbortRequested = 0;
}

TEST_F(SmallFormsTest, ShowRunningButtonStopsTheWait) {
  QWidget owner;
  owner.show();
  frmShowRunning running(&owner);
  owner.setEnabled(false);  // the caller disables the main window during the wait
  EXPECT_EQ(running.windowTitle(), QString::fromUtf8("wavファイルの作成"));
  EXPECT_EQ(Child<QLabel>(&running, "Label1")->text(), QString::fromUtf8("外部プロセス実行中です..."));
  // The calls go through the interface, as they would from a caller that does not know the form's
  // class.
  ShowRunningWindow& window = running;
  window.Show();
  EXPECT_TRUE(running.isVisible());
  StopWaiting = 0;
  // The button has to stay enabled although the form's owner was disabled above, otherwise the
  // wait could not be stopped.
  EXPECT_TRUE(Child<QPushButton>(&running, "Command1")->isEnabled());
  QTest::mouseClick(Child<QPushButton>(&running, "Command1"), Qt::LeftButton);
  EXPECT_EQ(StopWaiting.load(), 1);
  EXPECT_TRUE(running.isVisible());  // it does not close itself
  QTest::keyClick(&running, Qt::Key_Escape);
  EXPECT_TRUE(running.isVisible());
  // It shows how far the render is.
  window.ShowProgress(12, 40);
  EXPECT_EQ(Child<QLabel>(&running, "lblNotes")->text(), QString::fromUtf8("ノート 12 / 40"));
  // Unload hides the window and also empties the note count, so a later render does not start by
  // showing "12 / 40".
  window.Unload();
  EXPECT_FALSE(running.isVisible());
  EXPECT_TRUE(Child<QLabel>(&running, "lblNotes")->text().isEmpty());
  StopWaiting = 0;
}

// TrapErrors turns an exception into a message box whose text is what(). The title has a default
// and can be replaced by the third argument. In debug mode the exception passes through to the
// caller and no box is added, so the count stays at 2.
TEST_F(SmallFormsTest, ErrorTrap) {
  QWidget parent;
  TrapErrors(&parent, [] { throw std::runtime_error("disk full"); });
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].title, "予期せぬエラー");
  EXPECT_EQ(boxes.shown[0].text, "disk full");
  TrapErrors(&parent, [] { throw std::runtime_error("x"); }, kUnexpectedError2);
  EXPECT_EQ(boxes.shown[1].title, "予期しないエラー");

  EditorSettings().DebugMode = true;
  EXPECT_THROW(TrapErrors(&parent, [] { throw std::runtime_error("again"); }), std::runtime_error);
  EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(SmallFormsTest, FileDialogShowsEachPatternOnce) {
  SetFileDialogHandler(nullptr);  // the real dialog
  struct Case {
    std::string filter;
    QStringList shown;
  };
  // Each filter is a list of label and pattern pairs split by "|". Semicolons become spaces, "*.*"
  // becomes "*", and a label without its pattern gets it appended, so "wav|*.wav" is shown as "wav
  // (*.wav)".
  const Case cases[] = {
      {"NESKスクリプト形式(*.nks)|*.nks|すべてのファイル(*.*)|*.*",
       {QString::fromUtf8("NESKスクリプト形式(*.nks)"), QString::fromUtf8("すべてのファイル(*)")}},
      {"音源ファイル(*.wav;*.aiff)|*.wav;*.aiff", {QString::fromUtf8("音源ファイル(*.wav *.aiff)")}},
      {"wav|*.wav", {"wav (*.wav)"}},
  };
  for (const Case& c : cases) {
    QStringList filters;
    WhenModal([&](QWidget* d) {
      // If the modal window is not a Qt file dialog, the list stays empty and the comparison below
      // fails. Closing the dialog without a choice makes the call return no value.
      if (auto* dialog = qobject_cast<QFileDialog*>(d)) filters = dialog->nameFilters();
      d->close();
    });
    OpenFileRequest request;
    request.filter = c.filter;
    EXPECT_FALSE(GetOpenFileName(nullptr, request).has_value());
    EXPECT_EQ(filters, c.shown) << c.filter;
  }
}

}  // namespace
}  // namespace nesk
