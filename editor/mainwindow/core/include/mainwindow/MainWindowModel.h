// The main window without its widgets: the open project (its settings, the
// song, the selection, the history and copy buffer, the lyric entry line),
// the roll's view state, and the editor's life (start-up, new project,
// title, shut-down, opening by path). It answers every host interface the
// song, voice-bank, render, audition, MIDI and installer code calls back
// into, reaches the window only through MainWindowView and the user only
// through UiPort, and runs its commands by control name (CommandTable).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/CommandTable.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/RollKeys.h"
#include "mainwindow/RulerLabels.h"
#include "mainwindow/UiPort.h"
#include "pianoroll/KeyboardStrip.h"
#include "pianoroll/PianoRoll.h"
#include "pianoroll/RollGestures.h"
#include "render/AuditionHost.h"
#include "render/Generate.h"
#include "render/MidiHost.h"
#include "services/MainWindowServices.h"
#include "services/SettingsStore.h"
#include "services/SoundDevices.h"
#include "songdata/Clipboard.h"
#include "songdata/Install.h"
#include "songdata/NoteSequence.h"
#include "songdata/Plugins.h"
#include "songdata/SelectTrack.h"
#include "songdata/SmfImport.h"
#include "songdata/SongEditor.h"
#include "songdata/SongEditorHost.h"
#include "songdata/VoiceBankHost.h"

namespace nesk {

class MidiDevices;

// The main window's members around the roll that are not the roll's view
// (zoom, rows and scroll values live in Roll().View).
// (The note the last press took, ActiveNote, is the gestures' own.)
struct RollViewState {
  int32_t DefaultLength = 1920;  // Combo1's choice: the length of new notes
  int32_t LengthIndex = 2;       // Combo1's entry
  int32_t QuantizeIndex = 2;     // cmbQuntize's entry
  int32_t Quantize = 240;        // its item data
};

// What start-up decided.
enum class StartResult {
  Run,  // the window opens
  End,  // "/Commit" or "/Uninstall": the program ends at once
};

class MainWindowModel : public SettingsWindow,
                        public VoiceBankHost,
                        public SongEditorHost,
                        public MidiHost,
                        public MidiFileHost,
                        public GenerateHost,
                        public AuditionHost,
                        public InstallHost,
                        public WaitEvents,
                        public NotePreview {
 public:
  // The model registers itself as the process-wide voice-bank and MIDI-file
  // host for its lifetime. midiPorts may be null (no MIDI devices).
  MainWindowModel(MainWindowView& view, UiPort& ui, Clipboard& clipboard, MidiPorts* midiPorts = nullptr);
  ~MainWindowModel() override;
  MainWindowModel(const MainWindowModel&) = delete;
  MainWindowModel& operator=(const MainWindowModel&) = delete;

  // ---- Commands ----------------------------------------------------------
  CommandTable& Commands() { return commands_; }
  // Runs a command by control name inside the error guard; false when the
  // command is unknown or disabled.
  bool Trigger(std::string_view name, int32_t index = -1);
  // Runs an event handler: an exception is shown in a box titled with the
  // localised "予期せぬエラー" (followed by titleSuffix), unless the setting
  // DebugMode is on, when it is passed on. True when the handler finished.
  bool Guard(const std::function<void()>& handler, std::string_view titleSuffix = {});

  // ---- Project life ------------------------------------------------------
  // The load handler: the whole start-up with the command-line text.
  StartResult InitMainWindow(const std::string& commandLine);
  // The unload handler; false (and UnloadCancelled) when closing was cancelled.
  // During a render (RunRender) it stops the render instead and returns
  // false; the close follows once the render has ended.
  bool CloseMainWindow();
  // Runs a render (the generate command, the audition) so that a request to
  // close the window meanwhile first stops it as the user's stop or cancel
  // does, then closes as usual (the save question included) and ends the
  // program when the close is not cancelled.
  void RunRender(const std::function<void()>& render);
  bool Rendering() const { return renderDepth_ > 0; }
  bool UnloadCancelled() const { return unloadCancelled_; }
  // Empties the project.
  void NewProject();
  // The File menu's new-project command (mnNew): asks to save, then for the
  // new project's settings.
  void NewProjectCommand();
  // Opens the program folder's read-me when there is one (start-up).
  void ShowReadme();
  // Whether a cache folder is one the editor derived for this project (from
  // its file's name, or the restored autosave's): only such a folder is
  // cleaned at shut-down.
  bool IsDerivedCacheFolder(const std::string& cacheDir) const;
  // The voice folder a new project starts with.
  std::string DefaultVoicePath() const;
  // Rebuilds the recent-files submenu from History.
  void RebuildRecentMenu();
  // Opens a path from outside (command line, dropped file); see the result
  // words "LOADPROJ", "INSTZIP", "INSTNKA", "VOICEDIR", "NOP" and "".
  std::string OpenByPath(const std::string& path);
  bool UseFolderAsVoiceBank(const std::string& folder);
  // Files dropped on the window or the roll: the first one opens by path.
  void OpenDroppedFiles(const std::vector<std::string>& paths);
  // The save question of commands that replace the project: false when the
  // user cancelled or the save failed.
  bool AskSaveModified();
  // Saves where the project came from (asking for a name when it has none).
  bool SaveProject();
  bool SaveProjectAs();
  // Writes the project file (folders in their stored forms) and makes the
  // file's cache folder the project's. Throws when it cannot be written.
  // False when the user declined a save that would change a note's text.
  bool SaveProjectFile(const std::string& path);
  // Reads a project file into the window (errors go to the caller).
  void OpenProjectFile(const std::string& path);
  // What follows setting up a new or opened project: a clean history, the
  // project's voice bank, the roll and the title.
  void StartLoadedProject();
  // The voice bank's name and picture (ShowVoiceInfo).
  void ShowVoiceInfo();
  // The tempo box and status panel 1.
  void ShowTempoStatus(float tempo);
  // Builds the plug-in menu, and runs its item index (from 1) on the
  // selection.
  void InitPlugins() override;
  void RunPluginItem(int32_t index);

  // ---- State ------------------------------------------------------------
  ProjectState& Project() override { return project_; }
  const ProjectState& Project() const { return project_; }
  NoteSequence& Song() override { return song_; }
  const NoteSequence& Song() const { return song_; }
  PlayState& Play() override { return play_; }
  SongEditor& Editor() { return editor_; }
  RollViewState& View() { return viewState_; }
  // The roll: its view (zoom, rows, scroll values), note layout, feedback
  // controls and key label, and the lists its last passes drew.
  PianoRoll& Roll() { return roll_; }
  const GridFrame& LastGridFrame() const { return gridFrame_; }
  const NotesFrame& LastNotesFrame() const { return notesFrame_; }
  // The window's text measures (its fonts); without them a fixed width is used.
  void SetTextMeasures(const canvas::TextMeasure* keyboard, const canvas::TextMeasure* ruler);
  // The window's client area changed size (twips): lays the roll out again
  // and redraws it.
  void ResizeRoll(double widthTwips, double heightTwips);
  // The user moved a scroll bar of the roll.
  void HScrollChanged(int32_t value);
  void VScrollChanged(int32_t value);
  // The mouse on the roll (twips of Picture2), and an abandoned gesture
  // (Escape, focus lost).
  void RollPress(const canvas::PointerEvent& e);
  void RollMove(const canvas::PointerEvent& e);
  void RollRelease(const canvas::PointerEvent& e);
  void RollAbort();
  RollGestures& Gestures() { return gestures_; }
  // The note the last press on the roll, a drawn note or the lyric box took
  // (-1 when none): the V key and the alias popup act on it.
  int32_t& ActiveNote() { return gestures_.State().ActiveNote; }
  // The in-place lyric box and the alias popup's entries.
  RollEntryState& Entry() { return entry_; }
  // The ruler's jump list, label box and highlight frame.
  RulerState& Ruler() { return ruler_; }
  const canvas::TextMeasure& RulerMeasure() const { return *rulerMeasure_; }
  // What the last gesture painted over the roll (kRollPaint).
  const canvas::DisplayList& LastRollPaint() const { return rollPaint_; }
  // The keyboard strip's previews (NotePreview).
  void PreviewNoteOn(int32_t note) override;
  void PreviewNoteOff() override;
  MidiDevices& Midi() { return *midi_; }
  MainWindowView& Window() { return view_; }
  UiPort& Ui() { return ui_; }
  const std::string& EntryLine() const { return entryLine_; }
  // Each note's sample-missing mark of the last render (0 found, -1 missing).
  const std::vector<int16_t>& SampleMissingMarks() const { return sampleMissing_; }
  bool SuppressClickEvents = false;
  // The voice bank's name and picture as ShowVoiceInfo found them.
  std::string VoiceName, VoicePicture;

  // ---- SettingsWindow ----
  WindowPlacement GetWindowPlacement() const override;
  void PlaceWindow(double left, double top, double width, double height) override;

  // ---- VoiceBankHost ----
  void ShowLoadStatus(std::string_view text) override;
  void ShowOtoReport(const std::string& report) override;
  void ShowErrorBox(std::string_view title, std::string_view text) override;

  // ---- SongEditorHost ----
  ProjectSettings RecoveryProject() const override;
  std::string TempDir() const override;
  int32_t DefaultLength() const override { return viewState_.DefaultLength; }
  void DrawRollGrid() override;
  void RedrawNotes() override;
  void ResizeNoteLayout(int32_t count) override;
  void SetNoteLyric(int32_t& index, const std::string& lyric) override;
  std::string EntryLineText() const override { return entryLine_; }
  void SetEntryLineText(const std::string& text) override;
  void TransposeRange(int16_t delta, bool noHistory) override;
  void DeleteNoteCache(int32_t index) override;
  void SetUndoMenu(const std::string& caption, bool enabled) override;
  void SetRedoMenu(const std::string& caption, bool enabled) override;
  void UpdateTitle() override;
  bool SendEditKeyToTextBox(char letter) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void ShowNoteListDialog() override;
  // The window typed into Text2.
  void EntryLineEdited(const std::string& text);

  // ---- MidiHost ----
  int32_t NoteCount() override { return song_.NoteCount(); }
  int32_t NoteLength(int32_t index) override;
  float GetTempo(int32_t index) override;
  // Keeps a note's mode-2 portamento inside the note (Mode2Commands.cpp).
  void NormalizePBW(int32_t& leng, std::string& data, float tempo);
  bool GetNoteTempo(int32_t index, float& tempo) override;
  void InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) override;
  void SetSelection(int32_t start, int32_t end) override;
  bool NoteToInSideWindow(int32_t index) override;
  int16_t KeyLabelRow() override { return roll_.View.KeyLabelRow; }
  void SetKeyLabelRow(int16_t row) override { roll_.View.KeyLabelRow = row; }
  bool MouseIsDown() override { return roll_.MouseIsDown; }
  void SetMouseIsDown(bool down) override { roll_.MouseIsDown = down; }
  void ShowKeyLabel() override;
  void SpeakScale(int32_t note) override;
  void ShowWarning(const std::string& text) override;
  bool ToggleChecked(MidiToggle toggle) override;
  void SetToggleChecked(MidiToggle toggle, bool checked) override;
  void SetToggleEnabled(MidiToggle toggle, bool enabled) override;
  void StopMidiNoteTimer() override;
  void PostMidiInput() override;

  // ---- MidiFileHost ----
  void ShowMessage(std::string_view text) override;

  // ---- RenderHost, BatchHost, SaveDialogHost, AuditionHost ----
  void StartProgress(int32_t min, int32_t max, int32_t slide_ms, bool show) override;
  void UpdateProgress(std::string_view text, int32_t value) override;
  void EndProgress() override;
  bool ProgressShown() override;
  void SetProgressShown(bool shown) override;
  void ShowProgressPanel() override;
  void SetProgressMax(int32_t max) override;
  void SetProgressValue(int32_t value) override;
  void SetProgressLabel(std::string_view text) override;
  void EnableMainWindow(bool enabled) override;
  void LetEventsThrough() override;
  bool AutoPitchMode2Checked() override;
  void RedrawRoll() override;
  void SetSampleMissingMark(int32_t index, int16_t mark) override;
  bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) override;
  void SetRenderCommandsEnabled(bool enabled) override;
  void FocusMainWindow() override;
  ShowRunningWindow& RunningWindow() override;
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title = {}) override;
  DialogOutcome ShowSaveDialog(SaveFileDialog& dialog, std::string& error) override;
  BatchHost& Renderer() override { return *this; }
  SaveDialogHost& SaveDialogs() override { return *this; }
  // Tests may replace the routes the audition renders by.
  AuditionRenderRoutes RenderRoutes() override { return routes_; }
  void SetRenderRoutes(AuditionRenderRoutes routes) { routes_ = std::move(routes); }
  void ScrollToNote(int32_t note, int16_t margin) override;
  void HidePlayLine() override;

  // ---- InstallHost ----
  void ShowWarningBox(const std::string& text) override;
  void ShowMessageBox(const std::string& text) override;
  InstallAnswer AskOkCancel(const std::string& text) override;
  InstallAnswer AskYesNoCancel(const std::string& text, const std::string& title) override;
  void StartProgress(int32_t min, int32_t max, int32_t slideMs) override;
  void UpdateProgress(const std::string& text, int32_t value) override;
  void SetStatusText(const std::string& text) override;
  VoicePropertyDialog& VoiceProperty() override;

  // Other hosts, as the song and plug-in code take them.
  PluginExecuteWindow& PluginWindow();
  TrackChooser& Tracks();

  // The play timer's tick (tmrPlaying) and the MIDI preview timer's.
  void OnPlayTimer();
  void OnMidiNoteTimer();

 private:
  class Adapters;
  void RegisterCommands();
  GestureSettings CurrentGestureSettings() const;
  void ApplyGestureEffects(GestureEffects& fx);
  void RunGesture(const std::function<GestureEffects()>& event);
  void LoadVoiceBank();
  // At start-up: offers to reopen the project an editor that ended abnormally
  // left in the temporary folder.
  void OfferAutosaveRecovery();
  // At start-up: the rows of the roll go to the song's sung notes, so that
  // the first window shows them.
  void ScrollRowsToSong();

  MainWindowView& view_;
  UiPort& ui_;
  ProjectState project_;
  PlayState play_;
  NoteSequence song_;
  SongEditor editor_;
  RollViewState viewState_;
  PianoRoll roll_;
  RollGestures gestures_{song_, editor_, roll_};
  canvas::DisplayList rollPaint_;
  RulerState ruler_;
  RollEntryState entry_;
  RollWindowLayout rollLayout_ = InitialRollWindowLayout();
  GridFrame gridFrame_;
  NotesFrame notesFrame_;
  canvas::FixedTextMeasure fixedMeasure_;
  const canvas::TextMeasure* keyboardMeasure_ = &fixedMeasure_;
  const canvas::TextMeasure* rulerMeasure_ = &fixedMeasure_;
  std::string entryLine_;
  CommandTable commands_;
  std::unique_ptr<MidiPorts> ownPorts_;
  std::unique_ptr<MidiDevices> midi_;
  std::unique_ptr<Adapters> adapters_;
  AuditionRenderRoutes routes_;
  std::vector<int16_t> sampleMissing_;
  std::vector<std::string> pluginNames_;
  bool unloadCancelled_ = false;
  bool progressShown_ = false;
  int32_t renderDepth_ = 0;
  bool closeAfterRender_ = false;
  // The project file as this window last read or wrote it: a save over that
  // file once it holds anything else asks first.
  std::string knownFilePath_;
  std::string knownFileBytes_;
};

}  // namespace nesk
