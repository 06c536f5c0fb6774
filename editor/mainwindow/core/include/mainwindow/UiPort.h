// Everything the main window model asks of the user: message and question
// boxes, the input box, the file dialogs, the track chooser, the progress
// panel and the modal windows of the note, voice-bank and tool dialogs.
// Every call is synchronous and modal over the main window. Each dialog call
// takes its inputs by reference and changes them only on OK; the defaults
// here answer Cancel (or false, or nothing), so an implementation overrides
// only the dialogs it has.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/RenderHost.h"
#include "songdata/NoteSequence.h"

namespace nesk {

enum class UiButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class UiIcon { None, Information, Warning, Critical, Question };
enum class UiAnswer { Ok, Yes, No, Cancel };

// What an Open and a Save dialog share.
struct FileRequest {
  std::string Title;
  std::string Filter;        // "description|pattern|description|pattern..."
  int32_t FilterIndex = 1;   // the pair shown first, from 1
  std::string FileName;      // the name the dialog starts with
  bool PathMustExist = false;
};
// An Open dialog.
struct OpenRequest : FileRequest {
  bool FileMustExist = false;
};
// A Save dialog.
struct SaveRequest : FileRequest {
  bool PromptOverwrite = false;
};

// ---- Arguments of the dialogs (each changed in place only on OK) ----

// frmNoteProperty.ShowProperty: notes St..En of the song.
struct NotePropertyArgs {
  int32_t St = 0, En = 0;
  std::string ProjCacheDir, OtoPath;
  int32_t PitchMode = -1;  // -1: not given
};
// Form2.ShowEditor: the pitch-bend points of note Index.
struct PitchEditorArgs {
  float Tempo = 120;
  std::string OtoPath, CachePath;
  int32_t Index = 0;
};
// frmMode2.ShowDialog: St = En = -1 edits the stored Mode2 defaults.
struct Mode2DialogArgs {
  int32_t St = -1, En = -1;
  // The main window's GetTempo and NormalizePBW, which the dialog calls for
  // the notes it writes (unset: tempo 120 and no normalising).
  std::function<float(int32_t)> GetTempo;
  std::function<void(int32_t& leng, std::string& data, float tempo)> NormalizePBW;
};
// frmNotePropEx.ShowDialog: one note's envelope and timing.
struct EnvelopeDialogArgs {
  float Tempo = 120;
  int32_t Length = 0;
  std::string Env, Pre, Ovl;    // edited in place
  float Pre0 = 0, Ovl0 = 0;     // the voice bank's values
  float Pre1 = 0, Ovl1 = 0;     // the next note's
};
// frmFromList.ShowDialog: the voice bank's samples; Insert adds one as a note
// (word, note, length, replace), as the model's InsertTonePub does.
struct FromListArgs {
  std::string OtoPath;
  int32_t OutToneNum = 0;
  std::function<void(std::string& word, int32_t note, int32_t leng, bool rep)> Insert;
};
// frmVoicesetManager.ShowDialog.
struct VoicesetManagerArgs {
  std::string OtoFolder, Target, Target2, CacheDir, Tool2Path;
  bool NoFolderMatching = false;
};
// The automatic note tools on notes St..En; Tempo is the tempo in force.
struct NoteToolArgs {
  float Tempo = 120;
  float ProjectTempo = 0;  // the project's tempo (0: unknown); each note runs at its own tempo
  int32_t St = 0, En = 0;
};
// Form3.ShowDialog: the project settings (CacheDir is only read).
struct ProjectSettingsArgs {
  std::string ProjectName, OutFileName, OtoFolder, OtoName, Tool1Path, Tool2Path, CacheDir, Flags;
};

// The dialogs a port may or may not offer; the menu items that open a
// dialog the port lacks are disabled.
enum class UiDialog {
  NoteProperty, PitchEditor, Mode2, Envelope, DefaultProperty, FromList,
  VoicesetManager, PrefixMap,
  AutoVibrato, AutoCombine, AutoPitch, Omakase, SuffixBroker, VolumeScaler,
};

class UiPort {
 public:
  virtual ~UiPort() = default;

  // Whether this port shows the dialog (an implementation that overrides a
  // dialog's method says so here too).
  virtual bool Offers(UiDialog dialog) const { return false; }
  // Whether the Ctrl key is held down at this moment.
  virtual bool ControlKeyHeld() { return false; }

  // ---- Boxes ----
  virtual UiAnswer MessageBox(const std::string& text, const std::string& title,
                              UiButtons buttons = UiButtons::Ok, UiIcon icon = UiIcon::None) {
    return buttons == UiButtons::Ok ? UiAnswer::Ok : UiAnswer::Cancel;
  }
  // InputBoxDialog: true with value replaced on OK.
  virtual bool InputBox(std::string& value, const std::string& caption) { return false; }
  // The chosen path, or nothing on Cancel. A dialog that cannot be shown
  // throws.
  virtual std::optional<std::string> OpenFileDialog(const OpenRequest& request) { return std::nullopt; }
  virtual std::optional<std::string> SaveFileDialog(const SaveRequest& request) { return std::nullopt; }
  // frmSelectTrack: chosen position + 1, 0 with none chosen, -1 on Cancel.
  virtual int16_t ChooseTrack(const std::vector<std::string>& tracks) { return -1; }
  // Opens a file or folder with the desktop's handler ("open" verb).
  virtual void OpenWithShell(const std::string& path) {}

  // ---- Windows of the program itself ----
  virtual void ShowSplash() {}
  virtual void UnloadSplash() {}
  virtual void ShowAbout() {}
  // frmOptions on a 1-based tab; true on OK.
  virtual bool ShowOptions(int16_t tab) { return false; }
  // The voice bank's entry check report.
  virtual void ShowOtoReport(const std::string& report) {}
  // Whether the project's own tools may run.
  virtual bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) { return false; }

  // ---- Progress panel (frmProgress) under the roll ----
  virtual void StartProgress(int32_t min, int32_t max, int32_t slideMs, bool show) {}
  virtual void UpdateProgress(std::string_view text, int32_t value) {}
  virtual void EndProgress() {}
  virtual bool ProgressShown() { return false; }
  virtual void SetProgressShown(bool shown) {}
  virtual void ShowProgressPanel() {}
  virtual void SetProgressMax(int32_t max) {}
  virtual void SetProgressValue(int32_t value) {}
  virtual void SetProgressLabel(std::string_view text) {}
  // frmShowRunning over the disabled window while a render batch runs.
  virtual void ShowRunning() {}
  virtual void UnloadRunning() {}
  // How far the batch is: done of total notes.
  virtual void ShowRunningProgress(int32_t done, int32_t total) {}
  // frmPluginExecute: runs the plug-in through run (from its first tick) and
  // gives what run gave; the user may abandon it.
  virtual std::string RunPluginWindow(const std::string& name, const std::string& datas,
                                      const std::function<std::string()>& run) {
    return run();
  }

  // ---- Note dialogs ----
  virtual int32_t ShowNoteProperty(NoteSequence& song, NotePropertyArgs& args) { return 0; }
  virtual bool ShowPitchEditor(NoteSequence& song, PitchEditorArgs& args) { return false; }
  virtual bool ShowMode2Dialog(NoteSequence& song, Mode2DialogArgs& args) { return false; }
  virtual bool ShowEnvelopeDialog(EnvelopeDialogArgs& args) { return false; }
  virtual void ShowDefaultProperty() {}
  virtual void ShowEditBox(std::string& text) {}
  virtual void ShowFromList(FromListArgs& args) {}

  // ---- Voice-bank editors ----
  virtual bool ShowVoicesetManager(VoicesetManagerArgs& args) { return false; }
  virtual bool VoicesetManagerLoaded() { return false; }
  virtual void UnloadVoicesetManager() {}
  virtual bool ShowPrefixMap(const std::string& otoPath) { return false; }
  virtual bool ShowVoiceProperty(std::string& folder, std::string& name, bool showButtons) { return false; }

  // ---- Automatic note tools ----
  virtual bool ShowAutoVibrato(NoteSequence& song, NoteToolArgs& args) { return false; }
  virtual bool ShowAutoCombine(NoteSequence& song, NoteToolArgs& args) { return false; }
  virtual bool ShowAutoPitch(NoteSequence& song, NoteToolArgs& args) { return false; }
  // 0 cancelled, 1 applied to all notes, 2 to the selection.
  virtual int32_t ShowOmakase(NoteSequence& song, NoteToolArgs& args) { return 0; }
  virtual bool ShowSuffixBroker(NoteSequence& song, NoteToolArgs& args) { return false; }
  virtual bool ShowVolumeScaler(NoteSequence& song, NoteToolArgs& args) { return false; }

  // ---- Project settings (Form3): -1 on OK, 0 on Cancel ----
  virtual int32_t ShowProjectSettings(ProjectSettingsArgs& args) { return 0; }
};

}  // namespace nesk
