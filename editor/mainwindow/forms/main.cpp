// The editor program: nesk [project file, archive or voice folder]
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "forms/FormSupport.h"
#include "mainwindow/Form1.h"
#include "services/Instance.h"
#include "services/Localisation.h"
#include "services/ProcessRunner.h"

namespace {

constexpr char kUsage[] =
    "usage: nesk [FILE]\n"
    "Starts the editor (its windows are in Japanese) and opens FILE, when given:\n"
    "  a project (.nks), an archive to install (.zip, .nka), or a voice-bank\n"
    "  folder to use. The whole text after \"nesk\" is one path.\n"
    "Renders run the programs beside nesk; what they print reaches this terminal\n"
    "only with NESK_CONSOLE=1 in the environment.\n"
    "nesk --help prints this text.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Before the window system starts: without a runtime folder Qt says so on
  // the terminal and makes one of its own.
  nesk::ProvideRuntimeFolder();
  QApplication app(argc, argv);
  QApplication::setApplicationName("NESK");
  // Once the window system has answered (or refused, with its own message),
  // the terminal stays quiet unless asked otherwise.
  nesk::QuietConsoleUnlessWanted();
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
