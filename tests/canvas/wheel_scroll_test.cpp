// The wheel over a view clicks its scroll bars' arrows: one step a notch,
// small touchpad motions gathered, Shift and sideways motions to the
// horizontal bar, only inside the view's area.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <vector>

#include "canvas/WheelScroll.h"

namespace nesk::canvas {
namespace {

// Sends a wheel event at a point of the widget.
void Wheel(QWidget& view, QPoint delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {5, 5}) {
  const QPointF point(at);
  // The motion goes in as the angle delta, where 120 is one notch, and the pixel delta stays
  // empty. sendEvent returns after the event is handled, so callers can check the bars at once.
  QWheelEvent e(point, point, QPoint(), delta, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &e);
}

// A view with two bars that records each action they report. The connections hold a pointer to
// this object, so it has to stay where it was built.
struct Bars {
  QWidget view;
  QScrollBar vertical{Qt::Vertical};
  QScrollBar horizontal{Qt::Horizontal};
  std::vector<int> arrows;  // the actions the bars saw: +1/-1 vertical, +10/-10 horizontal
  Bars() {
    view.resize(100, 100);
    // Both bars start mid-range with room either way. An arrow click moves 3 and a page click 20,
    // so the end value tells them apart: one click down gives 53.
    for (QScrollBar* b : {&vertical, &horizontal}) {
      b->setRange(0, 100);
      b->setValue(50);
      b->setSingleStep(3);
      b->setPageStep(20);
    }
    QObject::connect(&vertical, &QAbstractSlider::actionTriggered, [this](int a) { arrows.push_back(Arrow(a, 1)); });
    QObject::connect(&horizontal, &QAbstractSlider::actionTriggered,
                     [this](int a) { arrows.push_back(Arrow(a, 10)); });
  }
  static int Arrow(int action, int unit) {
    if (action == QAbstractSlider::SliderSingleStepAdd) return unit;
    if (action == QAbstractSlider::SliderSingleStepSub) return -unit;
    // No expected list holds a 0, so a page step or a drag makes the comparison fail.
    return 0;  // anything but an arrow click
  }
};

// In the turn-back case the -60 is dropped when +90 arrives, and 90 + 30 makes one notch up. Had
// it been kept, the sum would be 60 and nothing would click.
TEST(WheelScroll, EachNotchClicksAnArrowOfTheRightBar) {
  struct Case {
    const char* name;
    std::vector<QPoint> deltas;
    bool shift;
    std::vector<int> arrows;
    int vertical, horizontal;
  } cases[] = {
      {"one notch towards the user: down", {{0, -120}}, false, {1}, 53, 50},
      {"one notch away: up", {{0, 120}}, false, {-1}, 47, 50},
      {"two notches in one event", {{0, -240}}, false, {1, 1}, 56, 50},
      {"touchpad halves gathered", {{0, -60}, {0, -60}}, false, {1}, 53, 50},
      {"a half notch alone does nothing", {{0, -60}}, false, {}, 50, 50},
      {"a turn back drops the gathered part", {{0, -60}, {0, 90}, {0, 30}}, false, {-1}, 47, 50},
      {"Shift: the horizontal bar", {{0, -120}}, true, {10}, 50, 53},
      {"already turned sideways by the system", {{-120, 0}}, true, {10}, 50, 53},
      {"a sideways swipe", {{120, 0}}, false, {-10}, 50, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh bars for each case, so no part of a notch carries over from the one before.
    Bars b;
    ScrollWithWheel(&b.view, &b.vertical, &b.horizontal);
    for (QPoint d : c.deltas) Wheel(b.view, d, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    // The list shows separate clicks that the value alone would hide: a double notch must be two
    // steps of 3, not one jump of 6.
    EXPECT_EQ(b.arrows, c.arrows);
    EXPECT_EQ(b.vertical.value(), c.vertical);
    EXPECT_EQ(b.horizontal.value(), c.horizontal);
  }
}

TEST(WheelScroll, AViewWithOneBarAndAnAreaScrollsOnlyInside) {
  Bars b;
  // With no vertical bar given, plain up and down motion drives the horizontal one. The area
  // starts at x 50, so the first event at 10 is ignored and those at 60 count.
  ScrollWithWheel(&b.view, nullptr, &b.horizontal, [](QPoint at) { return at.x() >= 50; });
  Wheel(b.view, {0, -120}, Qt::NoModifier, {10, 10});
  EXPECT_EQ(b.horizontal.value(), 50);
  Wheel(b.view, {0, -120}, Qt::NoModifier, {60, 10});
  EXPECT_EQ(b.horizontal.value(), 53);
  Wheel(b.view, {0, 120}, Qt::ShiftModifier, {60, 10});
  EXPECT_EQ(b.horizontal.value(), 50);
  // This bar was never handed over, so it keeps its starting value.
  EXPECT_EQ(b.vertical.value(), 50);
  // A disabled bar does not move.
  b.horizontal.setEnabled(false);
  Wheel(b.view, {0, -120}, Qt::NoModifier, {60, 10});
  EXPECT_EQ(b.horizontal.value(), 50);
}

}  // namespace
}  // namespace nesk::canvas
