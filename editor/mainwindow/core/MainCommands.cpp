// The commands of the file, edit, project, play, tools and help menus that
// the main window has had from the start, and its play buttons and MIDI
// toggles.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/MainWindowModel.h"
#include "render/Audition.h"
#include "render/Generate.h"
#include "render/MidiDevices.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"

namespace nesk {

void RegisterFileCommands(MainWindowModel& m, CommandTable& t) {
  t.Add("mnNew", [&m] { m.NewProjectCommand(); });
  t.Add("mnQuit", [&m] {
    if (m.CloseMainWindow()) m.Window().EndProgram();
  });
}

void RegisterHistoryCommands(MainWindowModel& m, CommandTable& t) {
  t.Add("mnUndo", [&m] { m.Editor().UndoLast(); });
  t.Add("mnRedo", [&m] { m.Editor().RedoNext(); });
}

void RegisterPlayCommands(MainWindowModel& m, CommandTable& t) {
  t.Add("mnGenerate", [&m] { mnGenerateClick(m); });
  t.Add("mnPlayTemp", [&m] { mnPlayTempClick(m); });
  t.Add("mnPlayAgain", [&m] { mnPlayAgainClick(m); });
  t.Add("mnPauseTemp", [&m] { mnPauseTempClick(m); });
  t.Add("mnStopTemp", [&m] { mnStopTempClick(m); });
  t.Add("mnTempSaveAt", [&m] { mnTempSaveAtClick(m); });
  t.Add("mnMCIPlay", [&m] { mnMCIPlayClick(m); });
  t.Add("mnMCIPause", [&m] { mnMCIPauseClick(m); });
  t.Add("mnMCIStop", [&m] { mnMCIStopClick(m); });
  // The toolbar's buttons run their menu items and give the focus back to
  // the roll.
  t.Add("btnPlay", [&m] {
    if (m.Song().NoteCount() != 0) {
      mnPlayTempClick(m);
    } else {
      m.Ui().MessageBox(GetMessageText("音符が入力されていません"), "NESK");
    }
    m.Window().SetFocus("Picture2");
  });
  t.Add("btnPause", [&m] {
    mnPauseTempClick(m);
    m.Window().SetFocus("Picture2");
  });
  t.Add("btnStop", [&m] {
    mnStopTempClick(m);
    m.Window().SetFocus("Picture2");
  });
  t.AddToggle("chkMidiCnn", [&m] { m.Midi().OnMidiConnectClick(m.Commands().Checked("chkMidiCnn")); });
  t.AddToggle("chkMidiIn", [&m] { m.Midi().OnMidiInClick(m.Commands().Checked("chkMidiIn")); });
  t.AddToggle("chkMidiMon", [&m] { m.Midi().OnMidiMonitorClick(m.Commands().Checked("chkMidiMon")); });
  t.AddToggle("chkSyncScroll", [&m] { m.Midi().OnSyncScrollClick(m.Commands().Checked("chkSyncScroll")); });
  t.SetEnabled("chkMidiIn", false);
  t.SetEnabled("chkSyncScroll", false);
}

void RegisterToolCommands(MainWindowModel& m, CommandTable& t) {
  t.Add("mnOptions", [&m] { m.Ui().ShowOptions(1); });
  t.Add("mnVersion", [&m] { m.Ui().ShowAbout(); });
  t.Add("mnShowReadme", [&m] {
    try {
      m.ShowReadme();
    } catch (...) {
      if (EditorSettings().DebugMode) throw;
    }
  });
}

}  // namespace nesk
