// Small event hooks for widgets whose events the main window's model takes:
// a double-click on a text box, for one.
#pragma once
#include <functional>

class QWidget;

namespace nesk {

// Runs action when the widget is double-clicked with the left button (the
// widget's own handling of the click goes on).
void OnDoubleClick(QWidget* widget, std::function<void()> action);

}  // namespace nesk
