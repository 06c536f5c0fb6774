// The note dialogs on screen (offscreen platform): each opens over its model,
// OK writes back and Cancel leaves everything as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "canvas/CanvasSurface.h"
#include "forms_test_util.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

using test::WhenShown;

// Gives each test the same two-note song and fresh settings and voice data, which are shared by
// the whole process and would otherwise carry over from an earlier test.
class DialogsOffscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    ClearVoiceData();
    song.Words = {"あ", "い"};
    song.Notes = {36, 38};
    song.Lengs = {480, 960};
    // Fields are separated by tabs, with the volume second and the flags fifth. The flags of the
    // first note are deliberately not in the order the dialog writes, so a rewrite shows.
    song.Datas = {"30::\t80\t\t\tg5B40N\t", "\t90"};
  }
  NoteSequence song;
};

TEST_F(DialogsOffscreen, NotePropertyOkWritesAndCancelKeeps) {
  NoteSequence before = song;
  // The action has to be registered before ShowProperty, which returns only after the dialog has
  // closed.
  WhenShown<frmNoteProperty>([](frmNoteProperty& d) { d.cmdCancel->click(); });
  EXPECT_FALSE(frmNoteProperty::ShowProperty(0, 1, song, nullptr));
  EXPECT_EQ(song.Datas, before.Datas);

  WhenShown<frmNoteProperty>([](frmNoteProperty& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "音符「あ」のプロパティ");
    EXPECT_EQ(d.Box(PropField::Volume)->text().toStdString(), "80");
    d.Box(PropField::Volume)->setFocus();
    // Selecting first makes the insert replace the old 80, as typing over it would; otherwise the
    // digits would be added to it.
    d.Box(PropField::Volume)->selectAll();
    d.Box(PropField::Volume)->insert("70");
    d.cmdOK->click();
  });
  EXPECT_TRUE(frmNoteProperty::ShowProperty(0, 0, song, nullptr));
  // OK rewrites the flags in the dialog's own order, so g5B40N becomes B40Ng5 although only the
  // volume was edited. The empty fields keep their tabs.
  EXPECT_EQ(song.Datas[0], "30::\t70\t\t\tB40Ng5\t");
  EXPECT_EQ(song.Datas[1], before.Datas[1]);
}

TEST_F(DialogsOffscreen, NotePropertyBreathinessAboveLimitKeepsTheDialogOpen) {
  WhenShown<frmNoteProperty>([](frmNoteProperty& d) {
    // The value goes straight into the model, and Refresh then carries it to the box. The first OK
    // only lowers 150 to 100 and leaves the dialog up for the user to see; the second one accepts
    // it.
    d.model.TextChanged(PropField::Bre, "150");
    d.Refresh();
    d.cmdOK->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Box(PropField::Bre)->text().toStdString(), "100");
    d.cmdOK->click();
  });
  EXPECT_TRUE(frmNoteProperty::ShowProperty(0, 0, song, nullptr));
  EXPECT_EQ(song.Datas[0], "30::\t80\t\t\tB100Ng5\t");
}

TEST_F(DialogsOffscreen, TextInputGivesBackItsTextWithCrLf) {
  std::string text = "a\r\nb";
  WhenShown<frmEditBox>([](frmEditBox& d) {
    // The text opens fully selected. CR LF counts as one paragraph break inside the editor, so the
    // selection is a, break, b: three characters.
    EXPECT_EQ(d.Text1->textCursor().selectedText().size(), 3);
    d.Text1->appendPlainText("c");
    // There is no OK here: closing the window hands the text back, with line breaks turned into CR
    // LF again.
    d.close();
  });
  frmEditBox::ShowDialog(text, nullptr);
  EXPECT_EQ(text, "a\r\nb\r\nc");
}

TEST_F(DialogsOffscreen, PitchEditorOkWritesTheListAndCancelKeepsIt) {
  PitchEditorInput in;
  in.Pitches = "0Q120 15 -22 0 0";
  // The sample does not exist, and the editor must still open and draw its overlay.
  in.otoFileName = "/nonexistent/a.wav";
  in.pLength = 500;
  std::string pitches = in.Pitches;
  WhenShown<Form2>([](Form2& d) {
    EXPECT_GT(d.surface->Overlay().size(), 0u);
    d.cmdCancel->click();
  });
  EXPECT_FALSE(Form2::ShowDialog(in, pitches, nullptr));
  EXPECT_EQ(pitches, in.Pitches);
  WhenShown<Form2>([](Form2& d) { d.cmdOK->click(); });
  EXPECT_TRUE(Form2::ShowDialog(in, pitches, nullptr));
  // OK writes the list in its short form, without the zeros at the end.
  EXPECT_EQ(pitches, "0Q120 15 -22");
}

// The wheel over the curve view moves its scroll bars as their arrows do:
// the vertical one, or with Shift the horizontal one.
TEST_F(DialogsOffscreen, TheWheelOverThePitchCurveMovesItsScrollBars) {
  PitchEditorInput in;
  in.Pitches = "0Q120 15 -22 0 0";
  in.otoFileName = "/nonexistent/a.wav";
  // Much longer than in the test above, so that the horizontal bar has room to move; the checks on
  // both maximums below depend on it.
  in.pLength = 20000;
  std::string pitches = in.Pitches;
  WhenShown<Form2>([](Form2& d) {
    auto wheel = [&d](Qt::KeyboardModifiers modifiers) {
      const QPointF at(d.surface->width() / 2.0, d.surface->height() / 2.0);
      QWheelEvent e(at, d.surface->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
      // sendEvent delivers the event before it returns, so the bars can be read straight after.
      // The angle of -120 is one notch towards the user.
      QCoreApplication::sendEvent(d.surface, &e);
    };
    const int v = d.VScroll1->value(), h = d.HScroll1->value();
    ASSERT_LT(v, d.VScroll1->maximum());
    ASSERT_LT(h, d.HScroll1->maximum());
    wheel(Qt::NoModifier);
    EXPECT_EQ(d.VScroll1->value(), v + d.VScroll1->singleStep());
    EXPECT_EQ(d.HScroll1->value(), h);
    wheel(Qt::ShiftModifier);
    EXPECT_EQ(d.HScroll1->value(), h + d.HScroll1->singleStep());
    d.cmdCancel->click();
  });
  EXPECT_FALSE(Form2::ShowDialog(in, pitches, nullptr));
}

TEST_F(DialogsOffscreen, EnvelopeOkWritesTheEnvelope) {
  // The commas come back as spaces, while the overlap passes through unchanged.
  std::string env = "0,5,35,0,100,100,0,%,10,20,80", pre, ovl = "5";
  WhenShown<frmNotePropEx>([](frmNotePropEx& d) {
    EXPECT_EQ(d.txtParam[kEnvP4]->text().toStdString(), "10");
    d.cmdOK->click();
  });
  EXPECT_TRUE(frmNotePropEx::ShowDialog(120, 480, env, pre, ovl, 20, 10, 0, 0, nullptr));
  EXPECT_EQ(env, "0 5 35 0 100 100 0 % 10 20 80");
  EXPECT_EQ(ovl, "5");
  // No action is registered for this call, because a note of length 0 must be turned down before
  // any window appears.
  EXPECT_FALSE(frmNotePropEx::ShowDialog(120, 0, env, pre, ovl, 20, 10, 0, 0, nullptr));
}

// Supplies a fixed tempo and leaves widths alone, enough for the dialog to run without a main
// window.
class TempoHost : public Mode2Host {
 public:
  float GetTempo(int32_t) override { return 120; }
  void NormalizePBW(int32_t&, std::string&, float) override {}
};

TEST_F(DialogsOffscreen, Mode2OkAppliesAndCancelKeeps) {
  TempoHost host;
  NoteSequence before = song;
  WhenShown<frmMode2>([](frmMode2& d) { d.cmdCancel->click(); });
  EXPECT_FALSE(frmMode2::ShowDialog(0, 0, song, host, nullptr));
  EXPECT_EQ(song.Datas, before.Datas);
  WhenShown<frmMode2>([](frmMode2& d) {
    d.chkPortamento->click();  // unchecked -> checked
    EXPECT_EQ(d.model.portamento, TriState::Checked);
    d.cmdOK->click();
  });
  EXPECT_TRUE(frmMode2::ShowDialog(0, 0, song, host, nullptr));
  // The preset in force when the dialog opens is a width of 50 starting at -25, so checking the
  // box is all it takes to apply it.
  EXPECT_EQ(GetNoteOption(song.Datas[0], "PBW"), "50");
  EXPECT_EQ(GetNoteOption(song.Datas[0], "PBS"), "-25");
}

}  // namespace
}  // namespace nesk
