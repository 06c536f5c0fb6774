// The voice-bank windows' wiring, offscreen: the manager's list, boxes and
// buttons drive its model; the prefix map editor and the voice property
// dialog open and close.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include "editor_test_util.h"
#include "forms/FormSupport.h"
#include "platform/paths.h"
#include "songdata/OtoEntries.h"
#include "voicebank/forms/frmPrefixmap.h"
#include "voicebank/forms/frmVoiceProperty.h"
#include "voicebank/forms/frmVoicesetManager.h"

namespace nesk::test {
namespace {

// Answers each box at once, so no real modal box opens and holds up the test. Tests install it by
// pointer and take it out again before it goes out of scope.
class AnswerOk : public MessageBoxHandler {
 public:
  BoxAnswer Show(QWidget*, std::string_view text, std::string_view, BoxButtons, BoxIcon) override {
    texts.emplace_back(text);
    return BoxAnswer::Ok;
  }
  std::vector<std::string> texts;
};

// Runs fn once the modal window has started.
void WhenShown(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

// Runs fn from the event loop once the condition holds, looking each time
// events go by; after a generous minute without it, fails and runs fn anyway.
void WhenTrue(std::function<bool()> condition, std::function<void()> fn) {
  // The timer lives on the heap because it must outlast this call: callers start the wait first
  // and then open a dialog, whose event loop makes the timer fire. The functions are captured by
  // copy, but the locals they refer to must still exist when they run.
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, condition, fn] {
    const bool holds = condition();
    if (!holds && !clock->hasExpired(60000)) return;
    // Stopped before fn runs, since fn may let events through and a further timeout would run it
    // twice. Deletion is deferred because the timer is still emitting its own signal.
    timer->stop();
    timer->deleteLater();
    EXPECT_TRUE(holds);
    // Run even after a timeout, because fn is what closes the dialog; without it a failed wait
    // would hang in ShowDialog.
    fn();
  });
  timer->start();
}

TEST(ManagerForm, EditsARowThroughTheBoxesAndWritesOnOk) {
  ScratchFolder dir;
  PutWav(dir / "a.wav");
  PutWav(dir / "b.wav");
  PutLines(dir / "oto.ini", {"a.wav=あ,10,20,30,40,50"});
  LoadOtoIni(dir.path());
  AnswerOk boxes;
  SetMessageBoxHandler(&boxes);
  frmVoicesetManager f;
  std::vector<std::string> status;
  f.statusSink = [&](std::string_view s) { status.emplace_back(s); };
  // Queued before ShowDialog, which blocks until the window closes, so these steps run inside its
  // event loop. Two rows are expected although oto.ini lists one, because b.wav lies in the
  // folder.
  WhenShown([&] {
    EXPECT_EQ(f.ListView1->model()->rowCount(), 2);
    EXPECT_EQ(f.txtName->text().toStdString(), "a.wav");
    EXPECT_EQ(f.txtOffset->text().toStdString(), "10");
    // Press on the second row, then set its values through the boxes.
    const QModelIndex second = f.ListView1->model()->index(1, 0);
    f.ListView1->setCurrentIndex(second);
    // Setting the current index does not emit pressed, so the signal a mouse press would send is
    // raised by hand. The same goes for textEdited, which Qt emits for typing but not for setText.
    emit f.ListView1->pressed(second);
    EXPECT_EQ(f.txtName->text().toStdString(), "b.wav");
    f.txtAlias->setText(Q("び"));
    emit f.txtAlias->textEdited(f.txtAlias->text());
    f.txtOffset2->setText("75");
    emit f.txtOffset2->textEdited(f.txtOffset2->text());
    f.cmdSet->click();
    EXPECT_EQ(f.ListView1->model()->index(1, kColAlias).data().toString().toStdString(), "び");
    f.cmdOK->click();
  });
  EXPECT_TRUE(f.ShowDialog(dir.path(), "", "", dir / "cache", "", false, nullptr));
  // The 75 typed into txtOffset2 lands in the fourth number of the new row, the values not set are
  // written as 0, and the a.wav row comes back unchanged.
  EXPECT_EQ(ReadBytes(dir / "oto.ini"), Utf8ToCp932("a.wav=あ,10,20,30,40,50\r\nb.wav=び,0,0,0,75,0\r\n"));
  EXPECT_FALSE(status.empty());
  EXPECT_EQ(status.back(), "");

  // Esc cancels: nothing is written and the edits are undone.
  WhenShown([&] {
    f.txtAlias->setText("zz");
    emit f.txtAlias->textEdited(f.txtAlias->text());
    f.cmdSet->click();
    // This is the call Qt makes for Esc in a dialog. The same form is shown a second time, and the
    // changed alias must be back to the earlier one afterwards.
    f.reject();
  });
  EXPECT_FALSE(f.ShowDialog(dir.path(), "", "", dir / "cache", "", false, nullptr));
  EXPECT_EQ(f.Model().Row(0).Cells[kColAlias], "あ");
  // The handler is a local object, so the global pointer is cleared before it goes away.
  SetMessageBoxHandler(nullptr);
}

// Declines each box and keeps its title, buttons and icon too, so a test can check what kind of
// question was asked.
class AnswerNo : public MessageBoxHandler {
 public:
  BoxAnswer Show(QWidget*, std::string_view text, std::string_view title, BoxButtons b, BoxIcon i) override {
    texts.emplace_back(text);
    titles.emplace_back(title);
    buttons.push_back(b);
    icons.push_back(i);
    return BoxAnswer::No;
  }
  std::vector<std::string> texts, titles;
  std::vector<BoxButtons> buttons;
  std::vector<BoxIcon> icons;
};

TEST(ManagerForm, AsksYesOrNoBeforeWritingOverAnOtoIniChangedOnDisk) {
  ScratchFolder dir;
  PutWav(dir / "a.wav");
  PutLines(dir / "oto.ini", {"a.wav=あ,10,20,30,40,50"});
  LoadOtoIni(dir.path());
  const std::string outside = Utf8ToCp932("a.wav=い,1,2,3,4,5\r\n");
  // Written after LoadOtoIni has read the first version, so the loaded list and the disk disagree
  // by the time OK is pressed.
  Put(dir / "oto.ini", outside);
  AnswerNo boxes;
  SetMessageBoxHandler(&boxes);
  frmVoicesetManager f;
  WhenShown([&] { f.cmdOK->click(); });
  // Answering No still closes the dialog with true; it only keeps the file from being overwritten.
  EXPECT_TRUE(f.ShowDialog(dir.path(), "", "", dir / "cache", "", false, nullptr));
  SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.buttons[0], BoxButtons::YesNo);
  EXPECT_EQ(boxes.icons[0], BoxIcon::Warning);
  EXPECT_EQ(boxes.titles[0], "");
  EXPECT_EQ(ReadBytes(dir / "oto.ini"), outside);
  EXPECT_EQ(f.txtAlias->text().toStdString(), "い");  // the list shows the file again
}

TEST(PrefixMapForm, DefaultRowsWrittenOnOk) {
  ScratchFolder dir;
  frmPrefixmap f;
  WhenShown([&] {
    // The folder has no prefix.map, so these are the default rows: 84, or seven octaves of twelve
    // notes, with B7 at the top.
    EXPECT_EQ(f.ListView1->topLevelItemCount(), 84);
    f.ListView1->topLevelItem(0)->setSelected(true);
    f.txtPrefix->setText("p");
    emit f.txtPrefix->textEdited("p");
    f.cmdSet->click();
    f.cmdOK->click();
  });
  EXPECT_TRUE(f.ShowDialog(dir.path(), nullptr));
  EXPECT_EQ(ReadBytes(dir / "prefix.map").substr(0, 7), "B7\tp\t\r\n");
}

TEST(VoicePropertyForm, ShowsStatisticsAndMarksTheReadme) {
  ScratchFolder dir;
  PutWav(dir / "a.wav", 10);
  PutLines(dir / "readme.txt", {"hello"});
  PutLines(dir / "character.txt", {"name=Bank"});
  frmVoiceProperty f;
  // Once the dialog shows and its statistics are in.
  WhenTrue([&] { return f.isVisible() && f.txtStatics->toPlainText().contains("voices : 1"); },
           [&] {
             EXPECT_EQ(f.txtReadme->toPlainText().toStdString(), "hello\n");
             // Hidden because ShowDialog is called below with false as its third argument; the fit
             // test further down passes both values.
             EXPECT_FALSE(f.cmdOK->isVisible());
             f.close();
           });
  std::string folder = dir.path(), name;
  EXPECT_FALSE(f.ShowDialog(folder, name, false, nullptr));
  // The name is handed back through the caller's string, read from the name= line of
  // character.txt.
  EXPECT_EQ(name, "Bank");
  EXPECT_TRUE(FileExists(dir / "$read"));
}

// Every control of a window lies wholly inside it.
void ExpectInside(const QWidget& window) {
  // Direct children only, since a widget's geometry is relative to its parent and could not be
  // compared with this window's rectangle at a deeper level. isHidden is true only for widgets
  // hidden on purpose, so the check also works on a window that has not been shown, as with the
  // manager below.
  for (const QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isHidden()) continue;
    EXPECT_TRUE(window.rect().contains(w->geometry()))
        << window.objectName().toStdString() << " " << w->objectName().toStdString();
  }
}

TEST(VoiceBankWindows, ControlsFitInsideTheirWindows) {
  ScratchFolder dir;
  PutWav(dir / "a.wav", 10);
  for (bool buttons : {true, false}) {
    frmVoiceProperty f;
    // Set inside the callback, so the test cannot pass if the dialog closes before its layout was
    // checked.
    bool checked = false;
    WhenTrue([&] { return f.isVisible() && !f.txtStatics->toPlainText().contains(Q("取得中")); },
             [&] {
               ExpectInside(f);
               EXPECT_EQ(f.cmdOK->isVisible(), buttons);
               checked = true;
               f.close();
             });
    std::string folder = dir.path(), name;
    f.ShowDialog(folder, name, buttons, nullptr);
    EXPECT_TRUE(checked) << buttons;
  }

  frmVoicesetManager manager;
  ExpectInside(manager);
  // The help lines do not reach into the buttons below them.
  const QWidget* freqList = manager.findChild<QWidget*>("cmdFreqList");
  ASSERT_NE(freqList, nullptr);
  for (const QLabel* label : manager.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->wordWrap()) {
      EXPECT_LT(label->geometry().bottom(), freqList->geometry().top()) << label->text().toStdString();
      // A wrapped label needs more height as it gets narrower; less than heightForWidth at its
      // present width would cut off lines.
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
  const QHeaderView* header = manager.ListView1->horizontalHeader();
  for (int c = 0; c < header->count(); ++c) EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
}

}  // namespace
}  // namespace nesk::test
