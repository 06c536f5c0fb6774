#include "canvas/WheelScroll.h"

#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <utility>

namespace nesk::canvas {
namespace {

constexpr int kNotch = 120;

class WheelScroller : public QObject {
 public:
  WheelScroller(QWidget* view, QScrollBar* vertical, QScrollBar* horizontal, std::function<bool(QPoint)> area)
      : QObject(view), vertical_(vertical), horizontal_(horizontal), area_(std::move(area)) {
    view->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (area_ && !area_(wheel->position().toPoint())) return false;
    int down = wheel->angleDelta().y();
    int across = wheel->angleDelta().x();
    // Shift turns the wheel sideways (unless the system already did).
    if ((wheel->modifiers() & Qt::ShiftModifier) && across == 0) std::swap(down, across);
    if (vertical_) {
      Step(vertical_, downLeft_, down);
    } else {
      across += down;  // the one bar there is takes both
    }
    Step(horizontal_, acrossLeft_, across);
    return true;
  }

 private:
  // Gathers delta and clicks the bar's arrows once per whole notch: a
  // positive delta (the wheel turned away from the user) towards the
  // bar's minimum, as the upper or left arrow does.
  static void Step(QScrollBar* bar, int& left, int delta) {
    if (!bar || delta == 0) return;
    if (!bar->isEnabled()) {
      left = 0;
      return;
    }
    // A turn the other way starts afresh.
    if ((left > 0 && delta < 0) || (left < 0 && delta > 0)) left = 0;
    left += delta;
    for (; left >= kNotch; left -= kNotch) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    for (; left <= -kNotch; left += kNotch) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }

  QPointer<QScrollBar> vertical_, horizontal_;
  std::function<bool(QPoint)> area_;
  int downLeft_ = 0, acrossLeft_ = 0;
};

}  // namespace

void ScrollWithWheel(QWidget* view, QScrollBar* vertical, QScrollBar* horizontal, std::function<bool(QPoint)> area) {
  new WheelScroller(view, vertical, horizontal, std::move(area));
}

}  // namespace nesk::canvas
