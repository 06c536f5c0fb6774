// The main window: the project's title, its notes in a read-only table, and
// the menu commands that open a project, generate its wave file, play the
// selection, run plug-ins, undo and redo, and open the options dialog and the
// about box. It runs the start-up and shut-down sequences of the shared
// services and answers the requests of the song, voice-bank, render,
// audition, MIDI and installer code through their host interfaces.
#pragma once
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/QtLocalizableForm.h"
#include "render/MidiHost.h"
#include "services/MainWindowServices.h"
#include "services/SoundDevices.h"
#include "songdata/Clipboard.h"
#include "songdata/NoteSequence.h"
#include "songdata/SmfImport.h"
#include "songdata/SongEditor.h"
#include "songdata/SongEditorHost.h"
#include "songdata/VoiceBankHost.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace nesk {

class AuditionHost;
class GenerateHost;
class InstallHost;
class MidiDevices;
class PluginExecuteWindow;
class frmProgress;
class frmShowRunning;
class frmSplash;

// The devices the window talks to. A member left null is replaced by the
// machine's own (the sound card, or the silent device when there is none;
// the MIDI sequencer's ports, or none).
struct Form1Devices {
  std::unique_ptr<SoundDevice> sound;
  std::unique_ptr<MidiPorts> midi;
};

class Form1 : public QMainWindow,
              public MainWindowServices,
              public VoiceBankHost,
              public SongEditorHost,
              public MidiHost,
              public MidiFileHost {
 public:
  explicit Form1(Form1Devices devices = {});
  ~Form1() override;

  // SettingsWindow
  WindowPlacement GetWindowPlacement() const override;
  void PlaceWindow(double left, double top, double width, double height) override;

  // MainWindowServices (UpdateTitle also serves the song editor)
  void UpdateTitle() override;
  void ShowSplash() override;
  void ScanVoiceBanks() override;
  void NewProject() override;
  void InitPlugins() override;
  LocalizableForm* LocalizationForm() override { return &form_; }
  void OpenByPath(std::string_view path) override;
  void UnloadSplash() override;
  // Asks whether to save a modified project (Yes, No, Cancel); false when
  // the user cancels or the save fails. Shut-down and every command that
  // replaces the project ask first.
  bool AskSaveModified() override;
  void CloseAudition() override;
  void DeleteWorkFiles() override;
  void CleanRenderCache() override;
  void CloseMidi() override;

  // VoiceBankHost
  void ShowLoadStatus(std::string_view text) override;
  void ShowOtoReport(const std::string& report) override;
  void ShowErrorBox(std::string_view title, std::string_view text) override;

  // SongEditorHost
  NoteSequence& Song() override { return song_; }
  ProjectSettings RecoveryProject() const override;
  std::string TempDir() const override;
  int32_t DefaultLength() const override { return Project.DefaultLength; }
  void DrawRollGrid() override;
  void RedrawNotes() override;
  void ResizeNoteLayout(int32_t count) override;
  void SetNoteLyric(int32_t& index, const std::string& lyric) override;
  std::string EntryLineText() const override;
  void SetEntryLineText(const std::string& text) override;
  void TransposeRange(int16_t delta, bool noHistory) override;
  void DeleteNoteCache(int32_t index) override;
  void SetUndoMenu(const std::string& caption, bool enabled) override;
  void SetRedoMenu(const std::string& caption, bool enabled) override;
  bool SendEditKeyToTextBox(char letter) override;
  void ShowMessage(const std::string& text, const std::string& title) override;
  void ShowNoteListDialog() override;

  // MidiHost
  int32_t NoteCount() override { return song_.NoteCount(); }
  int32_t NoteLength(int32_t index) override;
  float GetTempo(int32_t index) override;
  bool GetNoteTempo(int32_t index, float& tempo) override;
  void InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) override;
  void SetSelection(int32_t start, int32_t end) override;
  bool NoteToInSideWindow(int32_t index) override;
  int16_t KeyLabelRow() override { return keyLabelRow_; }
  void SetKeyLabelRow(int16_t row) override { keyLabelRow_ = row; }
  bool MouseIsDown() override { return mouseIsDown_; }
  void SetMouseIsDown(bool down) override { mouseIsDown_ = down; }
  void ShowKeyLabel() override {}
  void SpeakScale(int32_t note) override;
  void ShowWarning(const std::string& text) override;
  bool ToggleChecked(MidiToggle toggle) override;
  void SetToggleChecked(MidiToggle toggle, bool checked) override;
  void SetToggleEnabled(MidiToggle toggle, bool enabled) override;
  void StopMidiNoteTimer() override;
  void PostMidiInput() override;

  // MidiFileHost
  void ShowMessage(std::string_view text) override;

  // Stores the project where it came from: a project never saved, or read
  // from an old ".wsq" file, asks for a name; a ".nks" path is rewritten; any
  // other path (a render batch) is written as a render batch. False when the
  // user cancelled or the file could not be written (the error is shown).
  bool SaveProject();
  // Asks for a name and writes the project file there; that file becomes
  // the project's path and the newest recent file. False on cancel or error.
  bool SaveProjectAs();
  // Writes the project file with its folders in their short stored forms,
  // takes the cache folder from the file's name and clears the modified
  // mark. Throws when the file cannot be written (nothing changed then).
  void SaveProjectFile(const std::string& path);
  // Reads a project file into the window (errors go to the caller).
  void OpenProjectFile(const std::string& path);
  void StartLoadedProject();
  // Refills the note table from the song.
  void ShowNotes();
  // Scrolls the table so that the note is the first row shown (the margin
  // is kept in notes above it).
  void ScrollToNote(int32_t note, int16_t margin);

  // The parts the commands run through, for callers that drive the window.
  SongEditor& Editor() { return editor_; }
  GenerateHost& Generator();
  AuditionHost& Audition();
  InstallHost& Installer();
  PluginExecuteWindow& PluginWindow();
  MidiDevices& Midi() { return *midi_; }
  // The note the play highlight marks (-1: none), and each note's
  // sample-missing mark of the last render (0 found, -1 missing).
  int32_t PlayingRow() const { return playingRow_; }
  const std::vector<int16_t>& SampleMissingMarks() const { return sampleMissing_; }

  // The folder a project's stored voice folder names: "*name" an installed
  // bank, "%HOME%..." the home folder, "%VOICE%..." the voice root, a
  // relative path the program folder; anything else as it stands.
  static std::string ExpandVoiceDir(const std::string& stored);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A file dropped on the window is opened by path.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class RenderSide;
  class InstallSide;
  class PluginSide;
  class QtClipboard : public Clipboard {
   public:
    void SetText(const std::string& text) override;
  };

  void BuildMenus();
  void BuildToolBar();
  void LoadVoiceBank();
  void SelectionFromTable();
  void ShowSelection();
  void MarkPlayingRow(int32_t row);
  void RunPluginItem(QAction* item);
  void PlayButton();
  QAction*& ToggleAction(MidiToggle toggle);

  QtLocalizableForm form_;
  NoteSequence song_;
  QtClipboard clipboard_;
  SongEditor editor_;
  std::unique_ptr<SoundDevice> sound_;
  std::unique_ptr<MidiPorts> midiPorts_;
  std::unique_ptr<MidiDevices> midi_;
  std::unique_ptr<frmSplash> splash_;
  std::unique_ptr<frmProgress> progress_;
  std::unique_ptr<frmShowRunning> running_;
  std::unique_ptr<RenderSide> render_;
  std::unique_ptr<InstallSide> install_;
  std::unique_ptr<PluginSide> plugins_;

  std::vector<int16_t> sampleMissing_;
  int16_t keyLabelRow_ = -1;
  bool mouseIsDown_ = false;
  int32_t playingRow_ = -1;
  bool syncingSelection_ = false;
  // What the table shows, to refill it only when the song changed.
  NoteSequence shown_;

  QMenu* mnFiles;
  QAction* mnOpen;
  QAction* mnSave;
  QAction* mnSaveAt;
  QAction* mnQuit;
  QMenu* mnEdit;
  QAction* mnUndo;
  QAction* mnRedo;
  QMenu* mnProject;
  QAction* mnGenerate;
  QMenu* mnPlay;
  QAction* mnPlayTemp;
  QAction* mnPlayAgain;
  QAction* mnPauseTemp;
  QAction* mnStopTemp;
  QAction* mnTempSaveAt;
  QMenu* mnOutputPlay;
  QAction* mnMCIPlay;
  QAction* mnMCIPause;
  QAction* mnMCIStop;
  QMenu* mnTools;
  QMenu* mnPluginParent;
  std::vector<QAction*> mnPlugin;  // item 0 is the placeholder "(なし)"
  QAction* mnOptions;
  QMenu* mnHelp;
  QAction* mnVersion;
  QToolBar* toolBar_;
  QAction* btnPlay;
  QAction* btnPause;
  QAction* btnStop;
  QAction* chkMidiCnn;
  QAction* chkMidiIn;
  QAction* chkMidiMon;
  QAction* chkSyncScroll;
  QLineEdit* Text2;
  QTableWidget* lstNotes;
  QLabel* lblStatus;
  QTimer* tmrPlaying;
  QTimer* tmrMidiNote;
};

}  // namespace nesk
