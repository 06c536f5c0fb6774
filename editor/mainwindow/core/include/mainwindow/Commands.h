// Where the main window's commands come from. Each feature file of the model
// registers its own commands with one Register...Commands function; the
// model calls RegisterMainWindowCommands once, which calls them all in turn.
// To add commands: write `void RegisterXxxCommands(MainWindowModel& m,
// CommandTable& t)` in your feature file, declare it here and call it from
// RegisterMainWindowCommands (Commands.cpp).
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

class CommandTable;
class MainWindowModel;
class UiPort;
struct NoteSequence;
struct Mode2DialogArgs;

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
// The ruler popup's label and tempo-mark commands and the jump list.
void RegisterLabelCommands(MainWindowModel& m, CommandTable& t);
// The lyric entry line's double-click: the line in the multi-line dialog.
void EditLyricLineInBox(MainWindowModel& m);
// File menu: open and recent files (ProjectOpen.cpp), save and save as
// (ProjectSave.cpp), import, export and append (ImportExport.cpp); the
// project settings (ProjectSettings.cpp).
void RegisterOpenCommands(MainWindowModel& m, CommandTable& t);
void RegisterSaveCommands(MainWindowModel& m, CommandTable& t);
void RegisterImportExportCommands(MainWindowModel& m, CommandTable& t);
void RegisterProjectSettingsCommands(MainWindowModel& m, CommandTable& t);
// A MIDI or VSQ file as a new project; the window's project stays when the
// track chooser is cancelled or the file cannot be read.
void ImportSequence(MainWindowModel& m, const std::string& path);
// The notes of a project file, MIDI file, older project or render batch
// added at the song's end as one step, and selected.
void AppendFile(MainWindowModel& m, const std::string& path);
// The song as a VSQ file (".vsq"), a MIDI file for the "TM" (".stm") or
// "AQ" (".aqu") lyric tables, or a plain MIDI file with the project's
// setting lines.
void ExportSequence(MainWindowModel& m, const std::string& path);
// Before a save or an export: when CP932 cannot hold a note's lyric or data
// (brought in by an import or a plug-in), asks whether to write anyway,
// naming the notes. True to go on.
bool ConfirmUnsavableText(UiPort& ui, const NoteSequence& song);
// Selection submenu: cross-fade envelopes, envelope reset and dialog,
// parameter correction (EnvelopeCommands.cpp).
void RegisterEnvelopeCommands(MainWindowModel& m, CommandTable& t);
// Tools and help menus: plug-ins, options, read-me, about.
void RegisterToolCommands(MainWindowModel& m, CommandTable& t);
// The plug-in menu: mnPlugin(i), mnPluginReload, mnPluginFolder.
void RegisterPluginCommands(MainWindowModel& m, CommandTable& t);

// Tools and settings menus: the note property dialog, the automatic note
// tools, the default note settings, the voice-bank editors and the sound
// list (Launchers.cpp). A launcher whose dialog the user port does not offer
// is disabled.
void RegisterLauncherCommands(MainWindowModel& m, CommandTable& t);
// The pitch-bend point editor on the first selected note, as one step.
void EditNotePitch(MainWindowModel& m);

// Mode2: the point popup's commands, the render button and the pitch command
// (Mode2Commands.cpp).
void RegisterMode2Commands(MainWindowModel& m, CommandTable& t);
// The mode-2 dialog's arguments for notes st..en (-1, -1: the stored
// defaults), with the main window's GetTempo and NormalizePBW.
Mode2DialogArgs Mode2DialogFor(MainWindowModel& m, int32_t st, int32_t en);

}  // namespace nesk
