// Where the main window's commands come from. Each feature file of the model
// registers its own commands with one Register...Commands function; the
// model calls RegisterMainWindowCommands once, which calls them all in turn.
// To add commands: write `void RegisterXxxCommands(MainWindowModel& m,
// CommandTable& t)` in your feature file, declare it here and call it from
// RegisterMainWindowCommands (Commands.cpp).
#pragma once

namespace nesk {

class CommandTable;
class MainWindowModel;

void RegisterMainWindowCommands(MainWindowModel& m, CommandTable& t);

// File menu: new, open, save, save as, recent files, quit.
void RegisterFileCommands(MainWindowModel& m, CommandTable& t);
// Edit menu: undo and redo.
void RegisterHistoryCommands(MainWindowModel& m, CommandTable& t);
// Project and play menus, the play buttons and the MIDI toggles.
void RegisterPlayCommands(MainWindowModel& m, CommandTable& t);
// Edit menu: copy, cut, delete, insert, paste, selection, transposing,
// joining, quantising, rest removal; the lyric entry line's buttons.
void RegisterEditCommands(MainWindowModel& m, CommandTable& t);
// The lyric entry line's double-click: the line in the multi-line dialog.
void EditLyricLineInBox(MainWindowModel& m);
// Tools and help menus: plug-ins, options, read-me, about.
void RegisterToolCommands(MainWindowModel& m, CommandTable& t);

}  // namespace nesk
