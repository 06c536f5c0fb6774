// The commands of the file, edit, project, play, tools and help menus that
// the main window has had from the start, and its play buttons and MIDI
// toggles.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ShellPaths.h"
#include "mainwindow/StartUp.h"
#include "pianoroll/RollMenuNames.h"
#include "render/Audition.h"
#include "render/Generate.h"
#include "render/MidiDevices.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"

namespace nesk {

// The handlers of these functions keep m by reference and run long after registration, so the
// model must live as long as the table.
void RegisterFileCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kNewCommand, [&m] { m.NewProjectCommand(); });
  t.Add(kQuitCommand, [&m] {
    // A false answer from CloseMainWindow keeps the program running.
    if (m.CloseMainWindow()) m.Window().EndProgram();
  });
}

void RegisterHistoryCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kUndoCommand, [&m] { m.Editor().UndoLast(); });
  t.Add(kRedoCommand, [&m] { m.Editor().RedoNext(); });
}

void RegisterPlayCommands(MainWindowModel& m, CommandTable& t) {
  // Generating and playing go through RunRender; pausing, stopping and playing again call their
  // handlers directly. SetRenderCommandsEnabled switches the commands that use RunRender, so a new
  // one that does belongs in that method too.
  t.Add(kGenerateCommand, [&m] { m.RunRender([&m] { mnGenerateClick(m); }); });
  t.Add(kPlayCommand, [&m] { m.RunRender([&m] { mnPlayTempClick(m); }); });
  t.Add(kPlayAgainCommand, [&m] { mnPlayAgainClick(m); });
  t.Add(kPauseCommand, [&m] { mnPauseTempClick(m); });
  t.Add(kStopCommand, [&m] { mnStopTempClick(m); });
  t.Add(kSaveHeardCommand, [&m] { mnTempSaveAtClick(m); });
  t.Add(kOutputPlayCommand, [&m] { mnMCIPlayClick(m); });
  t.Add(kOutputPauseCommand, [&m] { mnMCIPauseClick(m); });
  t.Add(kOutputStopCommand, [&m] { mnMCIStopClick(m); });
  // The toolbar's buttons run their menu items and give the focus back to
  // the roll.
  t.Add(kPlaySelectionButton, [&m] {
    // An empty song gets a message instead of a render. The focus goes back to the roll either
    // way.
    if (m.Song().NoteCount() != 0) {
      m.RunRender([&m] { mnPlayTempClick(m); });
    } else {
      m.Ui().MessageBox(GetMessageText("音符が入力されていません"), "NESK");
    }
    m.Window().SetFocus(kRollSurface);
  });
  t.Add(kPauseAuditionButton, [&m] {
    mnPauseTempClick(m);
    m.Window().SetFocus(kRollSurface);
  });
  t.Add(kStopAuditionButton, [&m] {
    mnStopTempClick(m);
    m.Window().SetFocus(kRollSurface);
  });
  // The toggle handlers ask the table for the state when they run, so they pass on the state at
  // that moment and not the one at registration.
  t.AddToggle(kMidiConnectToggle, [&m] { m.Midi().OnMidiConnectClick(m.Commands().Checked(kMidiConnectToggle)); });
  t.AddToggle(kMidiInToggle, [&m] { m.Midi().OnMidiInClick(m.Commands().Checked(kMidiInToggle)); });
  t.AddToggle(kMidiMonitorToggle, [&m] { m.Midi().OnMidiMonitorClick(m.Commands().Checked(kMidiMonitorToggle)); });
  t.AddToggle(kSyncScrollToggle, [&m] { m.Midi().OnSyncScrollClick(m.Commands().Checked(kSyncScrollToggle)); });
  // These two start out disabled; MainWindowModel::SetToggleEnabled can switch them on later.
  t.SetEnabled(kMidiInToggle, false);
  t.SetEnabled(kSyncScrollToggle, false);
}

void RegisterToolCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kOptionsCommand, [&m] { m.Ui().ShowOptions(1); });
  t.Add(kVersionCommand, [&m] { m.Ui().ShowAbout(); });
  t.Add(kReadmeCommand, [&m] {
    try {
      OpenOrSayMissing(m.Ui(), ReadmePath(), false);
    } catch (...) {
      // Outside DebugMode a failure ends here without a message, so it does not reach the message
      // box of MainWindowModel::Guard.
      if (EditorSettings().DebugMode) throw;
    }
  });
}

}  // namespace nesk
