// The editor program: nesk [project file]
#include <QApplication>

#include "forms/Form1.h"
#include "forms/FormSupport.h"

int main(int argc, char** argv) {
  // Qt needs the application object before any widget, so app is declared ahead of window and
  // outlives it.
  QApplication app(argc, argv);
  QApplication::setApplicationName("NESK");
  nesk::Form1 window;
  // Arguments after the first are ignored.
  std::string path = argc > 1 ? std::string(argv[1]) : std::string();
  nesk::TrapErrors(&window, [&] { nesk::InitMainWindow(window, path); });
  window.show();
  return app.exec();
}
