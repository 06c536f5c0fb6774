/*
 * Calls a stored action on a left double-click through a Qt event filter, so the widget needs no
 * subclass of its own.
 */
#include "mainwindow/FormEvents.h"

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace nesk {

namespace {

class DoubleClickFilter : public QObject {
 public:
  DoubleClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      action_();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void OnDoubleClick(QWidget* widget, std::function<void()> action) {
  // The widget is the filter's parent, so destroying it also deletes the filter and the action it
  // holds.
  widget->installEventFilter(new DoubleClickFilter(widget, std::move(action)));
}

}  // namespace nesk
