// The main window's user port opens the note dialogs: OK reports a change,
// Cancel none, and the song changes only on OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "forms_test_util.h"
#include "mainwindow/QtUiPort.h"
#include "notedialogs/forms/DefaultDialogs.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

using test::PressWhenShown;
using test::WhenShown;

// Each test sets up the answer first and only then calls the port, because the call returns its
// result only once the dialog has been closed.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = std::make_unique<QtUiPort>(nullptr, nullptr);
    // Editor settings and voice data outlive a single test (one below leaves DefaultFlags at
    // "H1"), so both are reset here.
    ResetEditorSettings();
    ClearVoiceData();
    song.Words = {"あ", "い"};
    song.Notes = {36, 38};
    song.Lengs = {1920, 1920};
    song.Datas = {"\t80\t\t\tN\t", "\t90"};
  }
  NoteSequence song;
  std::unique_ptr<QtUiPort> port_;
};

// A message shown while the splash is up (the recovery question at start-up)
// is not hidden under the splash, which stays above every other window.
TEST_F(PortTest, AMessageDuringStartUpIsNotHiddenUnderTheSplash) {
  // Looks the window up by object name on every call and gives null when there is none, hence the
  // assertion before its first use.
  auto splash = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "frmSplash") return w;
    return static_cast<QWidget*>(nullptr);
  };
  port_->ShowSplash();
  ASSERT_NE(splash(), nullptr);
  EXPECT_TRUE(splash()->isVisible());
  // Starts as true so that the check below fails if the handler never ran.
  bool splashVisibleUnderBox = true;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    splashVisibleUnderBox = splash()->isVisible();
    box.done(QMessageBox::Yes);
  });
  EXPECT_EQ(port_->MessageBox("回復しますか？", "NESK", UiButtons::YesNo, UiIcon::Information), UiAnswer::Yes);
  EXPECT_FALSE(splashVisibleUnderBox);
  EXPECT_TRUE(splash()->isVisible());
  port_->UnloadSplash();
}

TEST_F(PortTest, NotePropertyAndModeTwoChangeTheSongOnlyOnOk) {
  NotePropertyArgs args;
  args.St = 0;
  args.En = 1;
  NoteSequence before = song;
  PressWhenShown<frmNoteProperty>("cmdCancel");
  EXPECT_EQ(port_->ShowNoteProperty(song, args), 0);
  EXPECT_EQ(song.Datas, before.Datas);
  PressWhenShown<frmNoteProperty>("cmdOK");
  EXPECT_NE(port_->ShowNoteProperty(song, args), 0);
  // OK rewrites the data even with nothing edited: the empty timing field comes back as "::".
  EXPECT_EQ(song.Datas[0], "::\t80\t\t\tN\t");

  Mode2DialogArgs m2;
  // Only the second note is in the range, so the first must come through unchanged.
  m2.St = m2.En = 1;
  int normalized = 0;
  m2.GetTempo = [](int32_t) { return 120.f; };
  // Counts calls instead of normalizing. The final count of 1 covers both runs, so Cancel must not
  // call it.
  m2.NormalizePBW = [&normalized](int32_t&, std::string&, float) { ++normalized; };
  PressWhenShown<frmMode2>("cmdCancel");
  EXPECT_FALSE(port_->ShowMode2Dialog(song, m2));
  // Copied again because the property dialog's OK has already rewritten the first note.
  before = song;
  WhenShown<frmMode2>([](frmMode2& d) {
    d.model.portamento = TriState::Checked;
    // Three points have two gaps between them, hence the two widths in "50 50".
    d.model.PointCountEdited("3");
    d.cmdOK->click();
  });
  EXPECT_TRUE(port_->ShowMode2Dialog(song, m2));
  EXPECT_EQ(GetNoteOption(song.Datas[1], "PBW"), "50 50");
  EXPECT_EQ(normalized, 1);
  EXPECT_EQ(song.Datas[0], before.Datas[0]);
}

TEST_F(PortTest, EnvelopeAndDefaultsAndTextBox) {
  EnvelopeDialogArgs env;
  env.Length = 480;
  env.Env = "1 5 35 0 100 100 0";
  PressWhenShown<frmNotePropEx>("cmdCancel");
  EXPECT_FALSE(port_->ShowEnvelopeDialog(env));
  EXPECT_EQ(env.Env, "1 5 35 0 100 100 0");
  PressWhenShown<frmNotePropEx>("cmdOK");
  EXPECT_TRUE(port_->ShowEnvelopeDialog(env));

  // The flags start out of order, so B20 moving to the front shows that OK wrote them back.
  EditorSettings().DefaultFlags = "Y80B20";
  PressWhenShown<frmDefaultProperty>("cmdOK");
  port_->ShowDefaultProperty();
  EXPECT_EQ(EditorSettings().DefaultFlags, "B20Y80");
  PressWhenShown<frmDefaultProperty>("cmdCancel");
  EditorSettings().DefaultFlags = "H1";
  port_->ShowDefaultProperty();
  EXPECT_EQ(EditorSettings().DefaultFlags, "H1");

  std::string text = "abc";
  PressWhenShown<frmEditBox>("cmdClose");
  port_->ShowEditBox(text);
  EXPECT_EQ(text, "abc");
}

TEST_F(PortTest, PitchEditorNeedsAVoiceEntry) {
  // No answer is set up here: with the voice data cleared, the port must throw before any dialog
  // waits for one.
  PitchEditorArgs args;
  args.Index = 0;
  EXPECT_THROW(port_->ShowPitchEditor(song, args), std::runtime_error);
}

}  // namespace
}  // namespace nesk
