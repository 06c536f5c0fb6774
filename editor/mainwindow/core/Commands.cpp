/*
 * Fills one command table for the model by running each group's registration in turn. The edit and
 * envelope actions hold the model by reference, so it must outlive their use.
 */
#include "mainwindow/Commands.h"

#include "mainwindow/CommandTable.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/Navigation.h"
#include "mainwindow/RollKeys.h"

namespace nesk {

void RegisterMainWindowCommands(MainWindowModel& m, CommandTable& t) {
  // If two groups add the same name, the later call wins.
  RegisterFileCommands(m, t);
  RegisterOpenCommands(m, t);
  RegisterSaveCommands(m, t);
  RegisterImportExportCommands(m, t);
  RegisterProjectSettingsCommands(m, t);
  RegisterHistoryCommands(m, t);
  RegisterPlayCommands(m, t);
  RegisterToolCommands(m, t);
  RegisterPluginCommands(m, t);
  RegisterEditCommands(m, t);
  RegisterNavigationCommands(m, t);
  RegisterViewCommands(m, t);
  RegisterEnvelopeCommands(m, t);
  RegisterLauncherCommands(m, t);
  RegisterMode2Commands(m, t);
  RegisterLabelCommands(m, t);
  RegisterRollPopupCommands(m, t);
}

}  // namespace nesk
