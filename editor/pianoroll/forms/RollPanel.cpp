#include "pianoroll/RollPanel.h"

#include <QResizeEvent>

namespace nesk {

RollPanel::RollPanel(QWidget* parent) : QWidget(parent), widgets_(this) {
  setObjectName("RollPanel");
}

void RollPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize(width() * 15.0, height() * 15.0);
}

}  // namespace nesk
