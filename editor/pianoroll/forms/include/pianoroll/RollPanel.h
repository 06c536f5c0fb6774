// The main window's client area holding the roll's controls, laid out by
// twips; it reports its size so the owner can lay the controls out again.
#pragma once
#include <QWidget>
#include <functional>

#include "pianoroll/RollWidgets.h"

namespace nesk {

class RollPanel : public QWidget {
 public:
  explicit RollPanel(QWidget* parent = nullptr);
  RollWidgets& Widgets() { return widgets_; }
  // Called after a resize with the new client size in twips.
  std::function<void(double widthTwips, double heightTwips)> onResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  RollWidgets widgets_;
};

}  // namespace nesk
