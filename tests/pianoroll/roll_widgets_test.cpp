/*
 * Drives the roll's toolbar and keyboard strip with Qt mouse events, then calls the strip's press,
 * move and release functions directly. The fixture lays out a real window, and the strip's events
 * end in a preview that logs note calls as text, so the order of sounds can be compared. The strip
 * has to be wired before its first event, and the pressed state carries over from one call to the
 * next.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "pianoroll/RollWidgets.h"

using namespace nesk;

namespace {

class RecordingPreview : public NotePreview {
 public:
  std::vector<std::string> log;
  void PreviewNoteOn(int32_t note) override { log.push_back("on " + std::to_string(note)); }
  void PreviewNoteOff() override { log.push_back("off"); }
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  // The first button argument is the one that changed and the second is what is held afterwards,
  // so a release passes NoButton as the second. sendEvent delivers before it returns, so the event
  // can live on the stack and the log can be read at once.
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

class RollWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    roll.ApplyWindowLayout(layout);
    widgets.Place(layout);
    window.show();
    window.activateWindow();
    // Only a wait: the cases do not depend on the window being active.
    (void)QTest::qWaitForWindowActive(&window);
  }
  // Declared before widgets, which takes its address, so it is built first and destroyed after it.
  QWidget window;
  RollWidgets widgets{&window};
  RollWindowLayout layout = ResizeRollWindow(InitialRollWindowLayout(), 12000, 9000, 375);
  PianoRoll roll;
};

}  // namespace

TEST_F(RollWidgetsTest, ToolbarButtonsRunTheirCommandAndGiveTheFocusBack) {
  QLineEdit other(&window);
  other.show();
  std::vector<std::string> ran;
  widgets.onCommand = [&](const std::string& c) { ran.push_back(c); };
  for (const ToolbarItem& item : ToolbarItems()) {
    if (std::string(item.Control) == "lblVoice") continue;
    SCOPED_TRACE(item.Control);
    QAbstractButton* b = window.findChild<QAbstractButton*>(item.Control);
    ASSERT_NE(b, nullptr);
    // Taking the focus away before each click makes the check below show what this click did, not
    // what an earlier one left.
    other.setFocus();
    ASSERT_TRUE(other.hasFocus());
    ran.clear();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(ran, std::vector<std::string>{item.Command});
    EXPECT_EQ(widgets.Picture2->hasFocus(), item.FocusRoll);
  }
}

TEST_F(RollWidgetsTest, KeyboardStripSoundsEachKeyCrossedInADragOnce) {
  RecordingPreview preview;
  WireKeyboardStrip(widgets, roll, preview);
  roll.View.VScroll1 = {28, 1, 60};
  QWidget* kb = widgets.Picture3;
  // Rows are 14 pixels: row 0 shows key 84 - 28 = 56.
  SendMouse(kb, QEvent::MouseMove, {10, 3}, Qt::NoButton, Qt::NoButton);  // hover: label on 56
  // The hover already put the label on 56, so a press must sound its key even when the label does
  // not move.
  SendMouse(kb, QEvent::MouseButtonPress, {10, 3}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(kb, QEvent::MouseMove, {10, 5}, Qt::NoButton, Qt::LeftButton);  // still 56
  SendMouse(kb, QEvent::MouseMove, {10, 10}, Qt::NoButton, Qt::LeftButton);   // still 56
  SendMouse(kb, QEvent::MouseMove, {10, 17}, Qt::NoButton, Qt::LeftButton);   // 55
  SendMouse(kb, QEvent::MouseMove, {10, 31}, Qt::NoButton, Qt::LeftButton);   // 54
  SendMouse(kb, QEvent::MouseMove, {10, 45}, Qt::NoButton, Qt::LeftButton);   // 53
  SendMouse(kb, QEvent::MouseButtonRelease, {10, 45}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(preview.log, (std::vector<std::string>{"on 56", "off", "on 55", "off", "on 54", "off",
                                                   "on 53", "off"}));
  EXPECT_FALSE(roll.MouseIsDown);
  EXPECT_TRUE(roll.lblTone.visible);
  // Key 53 is 4 * 12 + 5, the F of the octave captioned 5.
  EXPECT_EQ(roll.lblTone.caption, "F5");

  // Without the button the label moves and nothing sounds; a release with
  // no press on the strip does nothing.
  preview.log.clear();
  SendMouse(kb, QEvent::MouseMove, {10, 60}, Qt::NoButton, Qt::NoButton);
  SendMouse(kb, QEvent::MouseButtonRelease, {10, 60}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(preview.log.empty());
  EXPECT_EQ(roll.View.KeyLabelRow, 52);
}

TEST(KeyboardStripCore, KeysOutsideTheRollAreLimitedOrIgnored) {
  RecordingPreview preview;
  RollView v;
  v.VScroll1 = {1, 1, 60};
  bool down = false;
  KeyboardPress(v, 5, down, preview);  // first row at the top value 1: key 83
  EXPECT_TRUE(down);
  KeyboardRelease(down, preview);
  v.VScroll1 = {60, 1, 60};
  // Row 26 gives 84 - 60 - 26 = -2, so no "on" is logged, but the strip still counts as pressed
  // and the next move can sound key 0. That leaves two "off" entries in a row in the log.
  KeyboardPress(v, 26 * 210, down, preview);  // below the lowest key: nothing sounds
  KeyboardMove(v, 30 * 210, down, preview);   // limited to key 0
  // 84 - 60 + 70 = 94, above the top key.
  KeyboardMove(v, -70 * 210, down, preview);  // limited to key 84
  KeyboardRelease(down, preview);
  EXPECT_EQ(preview.log, (std::vector<std::string>{"on 83", "off", "off", "on 0", "off", "on 84",
                                                   "off"}));
  EXPECT_EQ(v.KeyLabelRow, 84);
}
