// The user as the main window model reaches it in the program: Qt message
// boxes and file dialogs (through the shared, replaceable handlers), the
// input box, the track list, the progress panel under the roll, the running
// and plug-in windows, and the program's own small windows. The dialogs of
// the note, voice-bank and tool editors are added here as they are built.
#pragma once
#include <memory>

#include "mainwindow/UiPort.h"

class QWidget;

namespace nesk {

class frmProgress;
class frmShowRunning;
class frmSplash;
class frmVoicesetManager;

class QtUiPort : public UiPort {
 public:
  // owner: the main window; anchor: the widget the progress panel slides
  // out under.
  QtUiPort(QWidget* owner, QWidget* anchor);
  ~QtUiPort() override;
  void SetAnchor(QWidget* anchor) { anchor_ = anchor; }

  // The dialogs overridden below; keep it in step when adding one.
  bool Offers(UiDialog dialog) const override;
  bool ControlKeyHeld() override;

  UiAnswer MessageBox(const std::string& text, const std::string& title, UiButtons buttons,
                      UiIcon icon) override;
  bool InputBox(std::string& value, const std::string& caption) override;
  std::optional<std::string> OpenFileDialog(const OpenRequest& request) override;
  std::optional<std::string> SaveFileDialog(const SaveRequest& request) override;
  int16_t ChooseTrack(const std::vector<std::string>& tracks) override;
  void OpenWithShell(const std::string& path) override;

  void ShowSplash() override;
  void UnloadSplash() override;
  void ShowAbout() override;
  bool ShowOptions(int16_t tab) override;
  void ShowOtoReport(const std::string& report) override;
  bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) override;

  void StartProgress(int32_t min, int32_t max, int32_t slideMs, bool show) override;
  void UpdateProgress(std::string_view text, int32_t value) override;
  void EndProgress() override;
  bool ProgressShown() override;
  void SetProgressShown(bool shown) override;
  void ShowProgressPanel() override;
  void SetProgressMax(int32_t max) override;
  void SetProgressValue(int32_t value) override;
  void SetProgressLabel(std::string_view text) override;
  void ShowRunning() override;
  void UnloadRunning() override;
  void ShowRunningProgress(int32_t done, int32_t total) override;
  std::string RunPluginWindow(const std::string& name, const std::string& datas,
                              const std::function<std::string()>& run) override;

  // The voice-bank editors (QtUiPortVoiceBank.cpp). The manager stays
  // loaded between calls until UnloadVoicesetManager.
  bool ShowVoicesetManager(VoicesetManagerArgs& args) override;
  bool VoicesetManagerLoaded() override;
  void UnloadVoicesetManager() override;
  bool ShowPrefixMap(const std::string& otoPath) override;
  bool ShowVoiceProperty(std::string& folder, std::string& name, bool showButtons) override;
  bool ShowAutoVibrato(NoteSequence& song, NoteToolArgs& args) override;
  bool ShowAutoCombine(NoteSequence& song, NoteToolArgs& args) override;
  bool ShowAutoPitch(NoteSequence& song, NoteToolArgs& args) override;
  int32_t ShowOmakase(NoteSequence& song, NoteToolArgs& args) override;
  bool ShowSuffixBroker(NoteSequence& song, NoteToolArgs& args) override;
  bool ShowVolumeScaler(NoteSequence& song, NoteToolArgs& args) override;
  // Form3.
  int32_t ShowProjectSettings(ProjectSettingsArgs& args) override;

  // The note dialogs (NoteDialogsPort.cpp).
  int32_t ShowNoteProperty(NoteSequence& song, NotePropertyArgs& args) override;
  bool ShowPitchEditor(NoteSequence& song, PitchEditorArgs& args) override;
  bool ShowMode2Dialog(NoteSequence& song, Mode2DialogArgs& args) override;
  bool ShowEnvelopeDialog(EnvelopeDialogArgs& args) override;
  void ShowDefaultProperty() override;
  void ShowEditBox(std::string& text) override;
  void ShowFromList(FromListArgs& args) override;

 private:
  QWidget* owner_;
  QWidget* anchor_;
  std::unique_ptr<frmProgress> progress_;
  std::unique_ptr<frmShowRunning> running_;
  std::unique_ptr<frmSplash> splash_;
  frmVoicesetManager* manager_ = nullptr;  // a child of owner_
};

}  // namespace nesk
