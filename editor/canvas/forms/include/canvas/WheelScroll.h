// The mouse wheel (and a touchpad's two-finger scroll) over a drawn view
// moves the view's scroll bars exactly as a click on their arrows does.
#pragma once
#include <QPoint>
#include <functional>

class QScrollBar;
class QWidget;

namespace nesk::canvas {

// From now on the wheel over view moves vertical one arrow step per notch
// (120 eighths of a degree; a touchpad's smaller motions are gathered until
// they make one), and Shift+wheel or a sideways motion moves horizontal. A
// view without a vertical bar moves its horizontal one with the plain wheel
// too. Either bar may be null. With area given, only wheel events at points
// (in view's pixels) it accepts scroll.
void ScrollWithWheel(QWidget* view, QScrollBar* vertical, QScrollBar* horizontal,
                     std::function<bool(QPoint)> area = {});

}  // namespace nesk::canvas
