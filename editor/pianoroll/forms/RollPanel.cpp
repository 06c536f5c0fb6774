/*
 * Holds the roll's widgets and reports each new size to onResize in twips, 15 to a pixel.
 */
#include "pianoroll/RollPanel.h"

#include <QResizeEvent>

#include "pianoroll/RollMenuNames.h"

namespace nesk {

RollPanel::RollPanel(QWidget* parent) : QWidget(parent), widgets_(this) {
  setObjectName(kRollPanel);
}

void RollPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize(width() * 15.0, height() * 15.0);
}

}  // namespace nesk
