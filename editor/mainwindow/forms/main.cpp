// The editor program: nesk [project file, archive or voice folder]
#include <QApplication>

#include "forms/FormSupport.h"
#include "mainwindow/Form1.h"
#include "services/Localisation.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("NESK");
  // Qt's own buttons and dialogs speak the program's language.
  nesk::LoadMessages();
  nesk::InstallQtTranslations();
  // The whole argument text is one path (or a switch).
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  nesk::Form1 window;
  if (window.Model().InitMainWindow(commandLine) == nesk::StartResult::End) return 0;
  window.show();
  return app.exec();
}
