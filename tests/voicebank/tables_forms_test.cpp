/*
 * Drives the frequency-table editor, the batch generation window and the voice-set manager as real
 * Qt widgets. The tests write tables or samples under In, build a window, work its controls found
 * by object name, and then read the widgets, the message boxes recorded in boxes, and the files on
 * disk. The value in boxes.answer decides how a box is answered, so it is set before the click
 * that raises one. The application font and NESK_ARGV_LOG belong to the whole process, and the
 * tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include "tables_test_util.h"
#include "forms_test_util.h"
#include "voicebank/forms/frmEditFreqList.h"
#include "voicebank/forms/frmFreqGen.h"
#include "voicebank/forms/frmVoicesetManager.h"
#include "songdata/OtoEntries.h"
#include "test_wav.h"

namespace nesk {
namespace {

using test::FormsTest;
using test::ReadBytes;
using test::WriteBytes;

class TablesForms : public FormsTest {};

TEST_F(TablesForms, EditorCommandsRunOnADoubleClickAndWrite) {
  std::vector<double> v;
  // Values come in pairs, frequency then amplitude, so twelve numbers make six frames. Frame 1
  // alone is at 55, which the list shows as dashes; its neighbours are 100 and 102.
  for (int i = 0; i < 6; ++i) v.insert(v.end(), {i == 1 ? 55.0 : 100.0 + i, 500.0});
  ASSERT_TRUE(tables_test::WriteTable(In("a.wav"), v, 120.0));
  // b.wav has no table, and the static entry point reports that by returning false.
  EXPECT_FALSE(frmEditFreqList::ShowDialog(In("b.wav"), nullptr));

  FrqEditorModel model;
  ASSERT_TRUE(model.Load(In("a.wav")));
  frmEditFreqList dialog(model, nullptr);
  dialog.show();
  auto* list = dialog.findChild<QListWidget*>("List1");
  ASSERT_EQ(list->count(), 6);
  EXPECT_EQ(list->item(1)->text(), "----");
  list->setCurrentRow(1);
  // The command doubles the stored 55 to 110, so the selected row changes from dashes to a number
  // and the frequency box follows it.
  QTest::mouseDClick(dialog.findChild<QLabel*>("lbx2"), Qt::LeftButton);
  EXPECT_EQ(list->item(1)->text(), "110.00000000");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("txtFrequency")->text(), "110.00000000");
  // A single click runs nothing.
  QTest::mouseClick(dialog.findChild<QLabel*>("lbx3"), Qt::LeftButton);
  EXPECT_EQ(list->item(1)->text(), "110.00000000");

  auto* key = dialog.findChild<QLineEdit*>("txtFreqAvg");
  EXPECT_EQ(key->text(), "120.00000000");
  key->setText("abc");
  // No event loop runs between setText and this read, so the old text has to be put back while the
  // change is still being signalled.
  EXPECT_EQ(key->text(), "120.00000000");

  // Closing with changes asks; Cancel keeps the dialog.
  boxes.answer = BoxAnswer::Cancel;
  dialog.findChild<QPushButton*>("CancelButton")->click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, FrqEditorModel::kDiscardQuestion);
  EXPECT_TRUE(dialog.isVisible());

  boxes.answer = BoxAnswer::Ok;
  dialog.findChild<QPushButton*>("OKButton")->click();
  EXPECT_EQ(boxes.shown.back().text, "a.wavの周波数表を更新しました。");
  // A second model reads the file again, so the 110 must have reached the disk and not just the
  // dialog's own model.
  FrqEditorModel again;
  ASSERT_TRUE(again.Load(In("a.wav")));
  EXPECT_EQ(again.Rows()[1], "110.00000000");
  dialog.findChild<QPushButton*>("CancelButton")->click();
  // The two boxes are the discard question and the update notice; saving cleared the changed
  // state, so this close adds none.
  EXPECT_EQ(boxes.shown.size(), 2u);  // no question without changes
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TablesForms, EditorButtonsHoldTheirCaptions) {
  ASSERT_TRUE(tables_test::WriteTable(In("a.wav"), {100.0, 500.0}, 120.0));
  FrqEditorModel model;
  ASSERT_TRUE(model.Load(In("a.wav")));
  frmEditFreqList dialog(model, nullptr);
  // The dialog is not shown here, so the widths checked are the ones its construction gave the
  // buttons.
  for (const QPushButton* b : dialog.findChildren<QPushButton*>()) {
    // The room around a caption is the style's margin plus a frame on both sides: a margin of 6
    // and a frame of 2 add 6 + 2 * 2 = 10 pixels to the text width.
    const int margins = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                        2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + margins) << b->objectName().toStdString();
  }
}

// The set button and the key command stay left of the graph's note names, each wide
// enough for its caption, in the default font and in one 25 % larger.
TEST_F(TablesForms, TheSetButtonAndTheKeyCommandStayClearOfTheGraph) {
  ASSERT_TRUE(tables_test::WriteTable(In("a.wav"), {100.0, 500.0}, 120.0));
  const QFont normal = QApplication::font();
  for (double scale : {1.0, 1.25}) {
    SCOPED_TRACE(scale);
    // Starts from the saved font on each pass, so the scales do not multiply with one another.
    QFont font = normal;
    font.setPointSizeF(normal.pointSizeF() * scale);
    // Has to come before the dialog is built, because the checks read the geometry that
    // construction gives the widgets.
    QApplication::setFont(font);
    FrqEditorModel model;
    ASSERT_TRUE(model.Load(In("a.wav")));
    frmEditFreqList dialog(model, nullptr);
    const int graph = TwipsToPixels(kFrqNoteNamesLeft);
    auto* set = dialog.findChild<QPushButton*>("cmdSetValue");
    auto* key = dialog.findChild<QLabel*>("lbSetKey");
    auto* frequency = dialog.findChild<QLineEdit*>("txtFrequency");
    EXPECT_LT(set->geometry().right(), graph);
    EXPECT_LT(frequency->geometry().right(), set->geometry().left());
    EXPECT_LT(key->geometry().right(), graph);
    // A frequency as the list shows it fits the box, in the default font.
    if (scale == 1.0) {
      EXPECT_GE(frequency->contentsRect().width(),
                frequency->fontMetrics().horizontalAdvance("223.49397810") + 2 * frequency->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4);
    }
    // The text is wrapped at the label's own width, so a label that is too narrow shows up as
    // extra height, or as extra width when a single word does not fit.
    const QRect needed = key->fontMetrics().boundingRect(key->contentsRect(), Qt::TextWordWrap | Qt::AlignCenter,
                                                         key->text());
    EXPECT_LE(needed.width(), key->contentsRect().width());
    EXPECT_LE(needed.height(), key->contentsRect().height());
  }
  QApplication::setFont(normal);
}

// The wheel over the graph scrolls it by the scroll bar's arrow step; over
// the list it leaves the graph where it is.
TEST_F(TablesForms, TheWheelOverTheGraphScrollsIt) {
  std::vector<double> v;
  // Enough frames to overflow the graph; with a short table the bar's maximum would be 0 and no
  // wheel turn could move it.
  for (int i = 0; i < 2000; ++i) v.insert(v.end(), {100.0 + i % 50, 500.0});
  ASSERT_TRUE(tables_test::WriteTable(In("a.wav"), v, 120.0));
  FrqEditorModel model;
  ASSERT_TRUE(model.Load(In("a.wav")));
  frmEditFreqList dialog(model, nullptr);
  dialog.show();
  auto* bar = dialog.findChild<QScrollBar*>("HScroll1");
  ASSERT_GT(bar->maximum(), 0);
  ASSERT_EQ(bar->value(), 0);
  auto wheel = [](QWidget* target, QPoint at, int delta) {
    // A delta of 120 is one notch of an ordinary wheel. sendEvent delivers directly, so the bar
    // can be read as soon as the call returns.
    QWheelEvent e(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
  };
  const QPoint inGraph(TwipsToPixels(kFrqGraphLeft) + 40, 100);
  wheel(&dialog, inGraph, -120);
  EXPECT_EQ(bar->value(), bar->singleStep());
  wheel(&dialog, inGraph, 120);
  EXPECT_EQ(bar->value(), 0);
  // Turns in the direction that would move the bar off 0; the opposite turn would pass here even
  // if the list did scroll the graph.
  wheel(dialog.findChild<QListWidget*>("List1"), QPoint(10, 10), -120);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(TablesForms, BatchGenerationStartsTheRunsAndCloses) {
  std::filesystem::create_directory(In("voice"));
  WriteBytes(In("voice/a.wav"), "x");
  WriteBytes(In("voice/b.wav"), "x");
  EditorSettings().Tool2Path = NESK_ARGV_RECORDER;
  const std::string log = In("argv.log");
  // The recorder is started as a child process and inherits the environment, so the variable is
  // set before any run begins.
  setenv("NESK_ARGV_LOG", log.c_str(), 1);
  frmFreqGen dialog(In("voice"));
  dialog.show();
  EXPECT_EQ(dialog.WriteRegenBatch(), nullptr);  // no option chosen
  EXPECT_TRUE(dialog.isVisible());
  dialog.findChild<QRadioButton*>("optGanerateAsNoFile")->setChecked(true);
  frmFreqGenRun* run = dialog.WriteRegenBatch();
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(dialog.isVisible());
  // qWaitFor keeps the event loop running while it waits, which lets the runs report their
  // progress; it gives up after 60 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return run->Runner().Finished(); }, 60000));
  EXPECT_EQ(run->Runner().Done(), 2);
  EXPECT_NE(ReadBytes(log).find("2:N0\n"), std::string::npos);
  run->close();
  unsetenv("NESK_ARGV_LOG");

  // A resampler that cannot be started is reported in the run window, which
  // stays open even with the box ticked.
  EditorSettings().Tool2Path = In("no-resampler");
  frmFreqGen again(In("voice"));
  again.findChild<QRadioButton*>("optUpdateAll")->setChecked(true);
  again.findChild<QCheckBox*>("chkCloseWindowAtEnd")->setChecked(true);
  // A run window may close and delete itself. QPointer then turns null, so the wait below can test
  // it before touching the runner.
  QPointer<frmFreqGenRun> failing = again.WriteRegenBatch();
  ASSERT_TRUE(failing);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !failing || failing->Runner().Finished(); }, 60000));
  ASSERT_TRUE(failing);
  // The start fails once for each of the two samples; the first failure does not end the batch.
  EXPECT_EQ(failing->Runner().Failures().size(), 2u);
  EXPECT_NE(failing->findChild<QLabel*>("lblSample")->text().toStdString().find("no-resampler"), std::string::npos);
  failing->close();

  // This folder is never created, so there is nothing to run even though an option is chosen.
  frmFreqGen empty(In("nothing"));
  empty.findChild<QRadioButton*>("optUpdateAll")->setChecked(true);
  EXPECT_EQ(empty.WriteRegenBatch(), nullptr);
  EXPECT_EQ(boxes.shown.back().title, "");
}

TEST_F(TablesForms, ManagerButtonsRunTheTableCommands) {
  std::filesystem::create_directory(In("voice"));
  WriteBytes(In("voice/a.wav"), testing_wav::SilentPcmWavBytes(4410));
  EditorSettings().Tool2Path = NESK_ARGV_RECORDER;
  const std::string log = In("argv.log");
  setenv("NESK_ARGV_LOG", log.c_str(), 1);
  LoadOtoIni(In("voice"));
  frmVoicesetManager form;
  form.Model().BeginDialog(In("voice"), "", "", "", "", false);
  form.Model().SelectRow(0);
  // The model was changed directly, so the widgets have to be brought in line before the buttons
  // are used.
  form.SyncFromModel();
  form.show();
  // The first ten clicks each ask and then run the resampler for the one sample. The eleventh,
  // further down, opens the batch window instead.
  for (int i = 0; i < 10; ++i) form.cmdDeleteFreqList->click();
  EXPECT_EQ(boxes.shown.size(), 10u);
  EXPECT_EQ(boxes.shown[0].text, "「a.wav」の周波数表を再作成します。");
  // The stand-in resampler ran each time but made no table: no mark.
  const std::string runs = ReadBytes(log);
  size_t count = 0;
  // The newlines around the text make it match a whole log line. Stepping past the match keeps
  // find from returning the same place again.
  for (size_t at = 0; (at = runs.find("\n2:GN\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(form.Model().Row(0).Cells[kColFrq], "");
  EXPECT_TRUE(form.cmdDeleteFreqList->isEnabled());
  std::string opened;
  // Registered before the click, because the click does not return until the modal window has been
  // closed.
  test::WhenModal([&](QWidget* modal) {
    opened = S(modal->objectName());
    static_cast<QDialog*>(modal)->reject();
  });
  form.cmdDeleteFreqList->click();
  EXPECT_EQ(opened, "frmFreqGen");
  EXPECT_EQ(boxes.shown.size(), 10u);
  unsetenv("NESK_ARGV_LOG");

  // A double-click on the window itself asks for the estimation.
  boxes.answer = BoxAnswer::Cancel;
  // The point lies 5 pixels in from the bottom left corner, on the window itself and not on a
  // control. Cancel keeps the estimation from starting.
  QTest::mouseDClick(&form, Qt::LeftButton, {}, QPoint(5, form.height() - 5));
  EXPECT_EQ(boxes.shown.back().text, "パラメータの推定を行います");
  form.hide();
}

}  // namespace
}  // namespace nesk
