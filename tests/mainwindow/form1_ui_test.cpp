// What a user meets on the main window offscreen: the real file dialogs
// with their titles and filters, Qt's own buttons in Japanese, the wheel
// over the roll, the quantize box and the auto-correct button.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>
#include <filesystem>

#include "canvas/CanvasSurface.h"
#include "form1_fixture.h"
#include "forms_test_util.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Form3.h"
#include "mainwindow/Navigation.h"
#include "mainwindow/RulerLabels.h"
#include "pianoroll/RollWidgets.h"
#include "song_words.h"
#include "platform/text_codec.h"
#include "songdata/NoteData.h"
#include "test_wav.h"
#include "two_note_project.h"
#include "voicebank/forms/VoiceBankShots.h"

namespace nesk {
namespace {

using test::WhenModal;

// Form1Fixture supplies the scripted message boxes (boxes) and the scratch paths (In, dir_). The
// tests that open a Form1 end with Close.
class Form1UiTest : public test::Form1Fixture {
 protected:
  // The answer is set before close(), so a question asked on the way out gets No instead of
  // waiting for a user. close() returns false when the window refuses to close. The answer stays
  // No afterwards, so this belongs at the end of a test.
  void Close(Form1& window) {
    boxes.answer = BoxAnswer::No;
    EXPECT_TRUE(window.close());
  }
};

// Copies of what the dialog showed, since the dialog itself is finished by the time a test
// compares them. name stays empty when the dialog offers no file.
struct ShownFileDialog {
  std::string title, filter, folder, name;
};

// Runs a command and reads the file dialog it opens, then cancels it.
ShownFileDialog ReadFileDialog(const std::function<void()>& command) {
  ShownFileDialog shown;
  // The reader has to be queued before the command runs: a modal dialog blocks inside command()
  // until the reader rejects it. By the time command() returns, shown is filled in, so capturing
  // it by reference is enough.
  WhenModal([&shown](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    shown.title = S(dialog->windowTitle());
    // This is the filter in effect, not the first of the list, which matters for mnAppendLoad,
    // where the two differ.
    shown.filter = S(dialog->selectedNameFilter());
    shown.folder = S(dialog->directory().absolutePath());
    if (!dialog->selectedFiles().isEmpty()) shown.name = S(QFileInfo(dialog->selectedFiles().front()).fileName());
    // Rejecting makes the command see a cancelled dialog, so one window can serve command after
    // command without loading or saving anything.
    dialog->reject();
  });
  command();
  return shown;
}

TEST_F(Form1UiTest, EachFileDialogShowsItsTitleAndItsFirstFilter) {
  // With no handler installed the commands reach a real QFileDialog, which is what ReadFileDialog
  // casts to.
  SetFileDialogHandler(nullptr);
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  std::filesystem::create_directories(In("songs"));
  const std::string project = In("songs/a.nks");
  test::WriteTwoNoteProject(project, "うた");
  window.Model().OpenProjectFile(project);
  // The voice folder differs from the project's folder, so a dialog that opened in the wrong one
  // of the two would be caught by the folder check below.
  window.Model().Project().VoiceDir = In("voice");
  // The offered WAV name depends on this being empty; with an output name already set, the last
  // dialog would test something else.
  ASSERT_EQ(window.Model().Project().OutFile, "");
  struct Row {
    const char* command;
    const char* title;
    const char* filter;
  } rows[] = {
      {"mnOpen", "ファイルを開く", "NESKスクリプト形式(*.nks)"},
      {"mnImport", "インポート", "SMF形式ファイル(*.smf,*.mid) (*.smf *.mid)"},
      // The project batch files come first in the list, the projects show.
      {"mnAppendLoad", "追加で読み込む", "NESKスクリプト形式(*.nks)"},
      {"mnSaveAt", "名前を付けて保存", "NESKスクリプト形式(*.nks)"},
      {"mnSaveExport", "形式を指定してエクスポート", "SMFファイル(*.mid)"},
      {"mnGenerate", "出力ファイル名", "wavファイル (*.wav)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    const ShownFileDialog shown = ReadFileDialog([&] { window.findChild<QAction*>(r.command)->trigger(); });
    EXPECT_EQ(shown.title, r.title);
    EXPECT_EQ(shown.filter, r.filter);
  }
  // A project without an output name offers its name as a WAV in its folder.
  const ShownFileDialog output = ReadFileDialog([&] { window.findChild<QAction*>("mnGenerate")->trigger(); });
  // The project lies in songs/a.nks and is named うた. The dialog must therefore open in songs and
  // offer うた.wav, not a.wav, which would come from the file's name.
  EXPECT_EQ(output.folder, In("songs"));
  EXPECT_EQ(output.name, "うた.wav");
  // The offered name is only a suggestion: cancelling must not store it in the project.
  EXPECT_EQ(window.Model().Project().OutFile, "");
  // This has to come before Close, which may itself raise a question.
  EXPECT_TRUE(boxes.shown.empty());
  Close(window);
}

TEST_F(Form1UiTest, QtsOwnButtonsSpeakJapanese) {
  // The translations go in before any dialog is built, because Qt's standard buttons take their
  // captions when they are created.
  ASSERT_TRUE(InstallQtTranslations());
  SetMessageBoxHandler(nullptr);
  QStringList captions;
  WhenModal([&captions](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) captions << b->text();
    // Clicking Cancel both ends the modal loop and supplies the answer that ShowMessageBox is
    // expected to return.
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(ShowMessageBox(nullptr, "保存しますか？", "NESK", BoxButtons::YesNoCancel), BoxAnswer::Cancel);
  // Button order varies with the platform's style, so the captions are sorted before comparing.
  // Sorting goes by character code, which puts hiragana before katakana and katakana before kanji:
  // い, は, キ here, and キ before 開 in the file dialog below.
  captions.sort();
  EXPECT_EQ(captions.join("|").toStdString(), "いいえ(&N)|はい(&Y)|キャンセル");

  SetFileDialogHandler(nullptr);
  QStringList fileButtons;
  WhenModal([&fileButtons](QWidget* modal) {
    auto* buttons = modal->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* b : buttons->buttons()) fileButtons << b->text();
    static_cast<QDialog*>(modal)->reject();
  });
  OpenFileRequest request;
  request.filter = "wavファイル|*.wav";
  // The rejected dialog comes back as an empty optional, not as an empty file name.
  EXPECT_FALSE(GetOpenFileName(nullptr, request).has_value());
  fileButtons.sort();
  EXPECT_EQ(fileButtons.join("|").toStdString(), "キャンセル|開く(&O)");
}

// Sends one wheel event to the middle of the view. The delta is Qt's angle delta, in eighths of a
// degree, so 120 is one notch of a common mouse wheel and a negative y scrolls down. sendEvent
// delivers it at once, so the scroll values can be read straight after the call.
void Wheel(QWidget* view, QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(view->width() / 2.0, view->height() / 2.0);
  QWheelEvent e(at, view->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view, &e);
}

TEST_F(Form1UiTest, TheWheelOverTheRollMovesItsScrollBarsByAnArrowStep) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  // Two hundred notes make the song far wider than the window, which gives the horizontal bar room
  // to move.
  test::FillSong(window.Model().Song(), std::vector<std::string>(200, "a"), 1920, 36);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.Model().RedrawRoll();
  RollWidgets& w = window.Roll();
  const RollView& view = window.Model().Roll().View;
  const int v0 = view.VScroll1.Value, h0 = view.HScroll1.Value;
  // A bar already at its maximum would clamp the step, and the exact comparisons below would fail
  // for the wrong reason.
  ASSERT_LT(v0, w.VScroll1->maximum());
  ASSERT_LT(h0, w.HScroll1->maximum());
  Wheel(w.Picture2, {0, -120});
  EXPECT_EQ(view.VScroll1.Value, v0 + w.VScroll1->singleStep());
  Wheel(w.Picture2, {0, 120});
  EXPECT_EQ(view.VScroll1.Value, v0);
  // Shift turns the same vertical notch into a sideways step. The vertical value must stay where
  // the previous notch returned it, and the zoom must not change either.
  Wheel(w.Picture2, {0, -120}, Qt::ShiftModifier);
  EXPECT_EQ(view.HScroll1.Value, h0 + w.HScroll1->singleStep());
  EXPECT_EQ(view.VScroll1.Value, v0);
  EXPECT_FLOAT_EQ(view.Zoom, 2.0f);
  Close(window);
}

// The ruler's label box shows its label whole, in the default font and in
// one a quarter larger (as at 125 % scaling), and stays inside the ruler.
TEST_F(Form1UiTest, TheLabelBoxOnTheRulerHoldsItsLabel) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  test::FillSong(window.Model().Song(), {"a", "b"}, 1920, 36);
  SetNoteOption(window.Model().Song().Datas[1], "label", "サビ");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.Model().RedrawRoll();
  auto* box = test::Child<QLineEdit>(&window, "txtLabel");
  const QFont normal = box->font();
  for (double scale : {1.0, 1.25}) {
    SCOPED_TRACE(scale);
    QFont font = normal;
    font.setPointSizeF(normal.pointSizeF() * scale);
    box->setFont(font);
    // The font is set before the editor is shown, so the geometry checked below is the one chosen
    // for that font.
    ShowLabelEditor(window.Model(), 1);
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(S(box->text()), "サビ");
    const QFontMetrics metrics = box->fontMetrics();
    EXPECT_GE(box->height(), metrics.height());
    // The width must exceed the text's advance, not just equal it, because a line edit also needs
    // room for its frame and margins.
    EXPECT_GT(box->width(), metrics.horizontalAdvance(box->text()));
    EXPECT_LE(box->geometry().bottom(), window.Roll().Picture4->height());
    // Committing the unchanged text ends this round's editing and leaves the label as サビ for the
    // next font size.
    CommitLabelEditor(window.Model(), "サビ");
  }
  Close(window);
}

// The entry editor's buttons stand below the time line along the top of its
// surface, so its first label ("0.0") never hides behind them.
TEST_F(Form1UiTest, TheEntryEditorsButtonsLeaveItsTimeLineClear) {
  const std::string voice = In("voice/bank");
  std::filesystem::create_directories(voice);
  // The entry is written in code page 932, so its か takes two bytes on disk, not the three of
  // UTF-8.
  test::WriteBytes(voice + "/oto.ini", Utf8ToCp932("ka.wav=か,0,40,0,30,10\r\n"));
  test::WriteBytes(voice + "/ka.wav", testing_wav::SilentPcmWavBytes(4410));
  // The checks sit in a callback that skips the other windows. Without this flag the test would
  // pass even if the entry editor never came up.
  bool seen = false;
  QWidget owner;
  SaveVoiceBankShots(&owner, voice, [&seen](QWidget* w, const QString& name) {
    if (name != "frmOtoEdit") return;
    seen = true;
    auto* surface = w->findChild<canvas::CanvasSurface*>("surface");
    ASSERT_NE(surface, nullptr);
    // The labels' tops are 15 twips (one pixel) down.
    const int lineBottom = surface->geometry().top() + 1 + QFontMetrics(canvas::CanvasFont(surface->font(), 0)).height();
    // The limit is the surface's top, plus one pixel, plus the label font's height. With a top of
    // 0 and a font 16 pixels high, each control must start at 17 or lower.
    for (const char* control : {"cmdZoomIn", "cmdZoomOut", "Label2", "chkSpectrum", "Label4"}) {
      QWidget* c = w->findChild<QWidget*>(control);
      ASSERT_NE(c, nullptr) << control;
      EXPECT_GE(c->geometry().top(), lineBottom) << control;
    }
  });
  EXPECT_TRUE(seen);
}

// A path shows with "/" only; the stored text keeps its own separators
// unless the user changes the path.
TEST_F(Form1UiTest, PathsShowInNativeFormAndKeepTheirStoredText) {
  QLineEdit box;
  ShowPath(&box, "/tmp/x\\voice\\mevo");
  EXPECT_EQ(S(box.text()), "/tmp/x/voice/mevo");
  EXPECT_EQ(StoredPathOf(&box), "/tmp/x\\voice\\mevo");
  // Once the box holds another path, that text is what gets stored and the earlier backslash form
  // is dropped.
  box.setText("/tmp/y/voice");
  EXPECT_EQ(StoredPathOf(&box), "/tmp/y/voice");

  // The project settings show the voice folder and the tools so, and OK
  // gives the tools' stored texts back untouched.
  UiPort none;
  QWidget owner;
  Form3 form(&owner, none);
  ProjectSettingsArgs args;
  args.ProjectName = "うた";
  args.OtoFolder = dir_ + "\\voice\\mevo";
  args.Tool1Path = dir_ + "\\tapejoin";
  args.Tool2Path = dir_ + "/resampler";
  // Queued before ShowDialog, which does not return until the OK click in here.
  test::WhenShown<Form3>([this](Form3& d) {
    EXPECT_EQ(S(test::Child<QLineEdit>(&d, "txtOtoFolder")->text()), dir_ + "/voice/mevo");
    EXPECT_EQ(S(test::Child<QLineEdit>(&d, "txtTool1Path")->text()), dir_ + "/tapejoin");
    test::Child<QPushButton>(&d, "cmdOK")->click();
  });
  // -1 is the result for OK. args is both input and output, so the checks below read what the
  // dialog wrote back: the first tool keeps its backslash although its box showed a slash.
  EXPECT_EQ(form.ShowDialog(args), -1);
  EXPECT_EQ(args.Tool1Path, dir_ + "\\tapejoin");
  EXPECT_EQ(args.Tool2Path, dir_ + "/resampler");
}

TEST_F(Form1UiTest, TheQuantizeBoxHoldsItsTableAndSetsTheUnit) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  auto* box = test::Child<QComboBox>(&window, "cmbQuntize");
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 10);
  const std::vector<NoteLengthChoice>& table = QuantizeChoices();
  for (int i = 0; i < box->count(); ++i) {
    EXPECT_EQ(S(box->itemText(i)), table[static_cast<size_t>(i)].Text);
    EXPECT_EQ(box->itemData(i).toInt(), table[static_cast<size_t>(i)].Length);
  }
  EXPECT_EQ(S(box->itemText(6)), "L8  8分音符");
  EXPECT_EQ(box->currentIndex(), 2);
  EXPECT_EQ(window.Model().View().Quantize, 240);
  // The signal is emitted by hand because QComboBox sends activated only for a user's choice, not
  // for setCurrentIndex. The handler must work from the index it is given: the box's own index
  // does not move here.
  emit box->activated(9);
  EXPECT_EQ(window.Model().View().Quantize, 4);
  emit box->activated(4);
  EXPECT_EQ(window.Model().View().Quantize, 480);
  // Shown whole at the window's opening size, not folded away.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(box->isVisible());
  // A tool bar hides widgets that do not fit, so visibility is checked first. Then the box's right
  // edge, in window coordinates, must lie within the window's width.
  EXPECT_LE(box->mapTo(&window, QPoint(box->width(), 0)).x(), window.width());
  Close(window);
}

TEST_F(Form1UiTest, TheAutoCorrectButtonCorrectsTheSelectionAndHandsTheFocusToTheRoll) {
  Form1 window;
  ASSERT_EQ(window.Model().InitMainWindow(""), StartResult::Run);
  window.show();
  window.activateWindow();
  // A widget reports focus only while its window is active, so the focus check at the end depends
  // on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  NoteSequence& song = window.Model().Song();
  test::FillSong(song, {"a", "b", "c"}, 480, 36);
  song.Lengs[0] = 384;
  // Five tabs make six empty fields, so no note holds a timing except the one set next.
  for (std::string& data : song.Datas) data = "\t\t\t\t\t";
  SetNoteDataField(song.Datas[1], kNoteTiming, "80:10:100");
  song.SelStart = 1;
  song.SelEnd = 2;
  auto* button = test::Child<QAction>(&window, "cmdAcceptAutoCorrect");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(S(button->toolTip()), "パラメータ自動調整を適用");
  EXPECT_NE(window.findChild<QToolBar*>("Toolbar1")->widgetForAction(button), nullptr);
  // The focus starts elsewhere, so the last check proves that the command moved it to the roll.
  window.findChild<QWidget*>("Text2")->setFocus();
  button->trigger();
  // Both numbers shrink by the same factor, 5/7: 80 becomes 57.1428... and 10 becomes 7.1428...,
  // which narrows the gap between them from 70 to 50. The digits are cut after three places, since
  // rounding would give 57.143 and 7.143. The third part, 100, is not kept.
  EXPECT_EQ(GetNoteDataField(song.Datas[1], kNoteTiming), "57.142:7.142");
  EXPECT_TRUE(window.Roll().Picture2->hasFocus());
  Close(window);
}

}  // namespace
}  // namespace nesk
