// What the shared services need of the main window: its project state, and
// the order of the start-up and shut-down steps that call into the settings
// store, the localisation, the instance counter and the per-instance folder.
// The steps that belong to later parts of the editor (voice banks, plug-ins,
// rendering, MIDI, the windows themselves) are virtual hooks that the main
// window overrides; tests fake them.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "services/Localisation.h"
#include "services/SettingsStore.h"

namespace nesk {

// The project the main window holds (the notes themselves live with the song).
struct ProjectState {
  std::string ProjectPath;  // the project file; empty when never saved
  bool ProjectModified = false;
  std::string ProjectName;
  std::string VoiceDir;  // absolute
  std::string OutFile;   // absolute or relative to the project file's folder
  std::string CacheDir;  // empty: TempDir & "\temp.cache"
  std::string Tool1;     // the wave-joining program
  std::string Tool2;     // the resampler
  std::string Flags;     // appended to every note's flags
  float Tempo = 120.0f;
  int32_t DefaultLength = 0;  // length of a new note, chosen in the toolbar
};

// The audition's position, read by the roll's redraw.
struct PlayState {
  int32_t PlayPosMs = 0;
  int32_t PlayStartNote = 0;
  int32_t PlayFollowNote = -1;  // -1: none
};

class MainWindowServices : public SettingsWindow {
 public:
  ProjectState Project;
  PlayState Play;

  // The window's title for the current project; see MainWindowTitle.
  virtual void UpdateTitle() {}

  // ---- Start-up hooks, in the order InitMainWindow calls them ----
  virtual void ShowSplash() {}
  virtual void ShowReadme() {}
  virtual void ScanVoiceBanks() {}
  virtual void NewProject() {}
  virtual void InitPlugins() {}
  // The form whose caption files localise the main window; none by default.
  virtual LocalizableForm* LocalizationForm() { return nullptr; }
  // Window icon from FormIcon, colours from COLOR_BACK and COLOR_FORE.
  virtual void ApplyIconAndColours() {}
  // Offers to recover TempDir & "\temp$$$.nks" after an abnormal end.
  virtual void OfferAutosaveRecovery() {}
  virtual void OpenByPath(std::string_view path) {}
  virtual void UnloadSplash() {}

  // ---- Shut-down hooks, in the order CloseMainWindow calls them ----
  // False when the user cancels the question about a modified project.
  virtual bool AskSaveModified() { return true; }
  // Closes the audition device and deletes temp.wav.
  virtual void CloseAudition() {}
  // Deletes the render batch, its helper batch, regen.bat and temp$$$.nks.
  virtual void DeleteWorkFiles() {}
  // Empties and removes TempDir & "\temp.cache" (its plain files only).
  virtual void RemoveInstanceCache();
  // Applies the configured clean-up rule to the project's cache folder.
  virtual void CleanRenderCache() {}
  virtual void CloseMidi() {}
};

// "name (file.nks) - NESK", "name - NESK" without a project file, " (*)"
// appended while modified; TransformTitle replaces "NESK" when it is set.
std::string MainWindowTitle(const ProjectState& project);

// The start-up: instance number and TempDir, splash, read-me, settings (the
// cache is switched on, and deleted at exit, when they could not be read
// whole), messages, the default voice bank of the program folder's "mevo"
// folder when OtoList is empty, voice banks, a new project, plug-ins,
// localisation, icon and colours, autosave recovery, the command-line path,
// and the splash taken down. Returns the instance number.
int32_t InitMainWindow(MainWindowServices& window, std::string_view command_line_path = {});

// The shut-down: false (and nothing done) when the user cancels saving a
// modified project. Otherwise saves the settings, cleans up the work files
// and caches, lets go of the instance counter and removes TempDir. An error
// while saving the settings does not stop the clean-up; it is rethrown at the
// end.
bool CloseMainWindow(MainWindowServices& window);

}  // namespace nesk
