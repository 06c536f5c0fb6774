// The main window as the render routes, the generate command, the audition,
// the archive installer and the plug-in runs see it. Each side forwards to
// the one Form1 that owns it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "forms/DataForms.h"
#include "forms/Form1.h"
#include "forms/SmallForms.h"
#include "render/Audition.h"
#include "render/AuditionHost.h"
#include "render/Generate.h"
#include "songdata/Install.h"
#include "songdata/Plugins.h"
#include "songdata/VoiceProperty.h"

namespace nesk {

// One object serves both the generate command and the audition, so the two share the same progress
// panel and running window. Being nested in Form1 lets it use the form's non-public members.
class Form1::RenderSide : public GenerateHost, public AuditionHost {
 public:
  // The three objects are held by reference and not owned, so they must outlive this side.
  RenderSide(Form1& form, frmProgress& progress, frmShowRunning& running)
      : form_(form), progress_(progress), running_(running) {}

  // RenderHost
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

  // BatchHost
  void UpdateTitle() override;
  void SetRenderCommandsEnabled(bool enabled) override;
  void FocusMainWindow() override;
  ShowRunningWindow& RunningWindow() override { return running_; }
  // An empty title, which is also the default, makes the box use the program's title.
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title = {}) override;

  // SaveDialogHost
  DialogOutcome ShowSaveDialog(SaveFileDialog& dialog, std::string& error) override;

  // GenerateHost and AuditionHost
  ProjectState& Project() override { return form_.Project; }
  // Callers get references to the form's live data, not copies, so what they change here is
  // changed in the editor at once.
  NoteSequence& Song() override { return form_.song_; }
  PlayState& Play() override { return form_.Play; }
  // The object is its own BatchHost and SaveDialogHost, so calls through these references land in
  // the same methods and state.
  BatchHost& Renderer() override { return *this; }
  SaveDialogHost& SaveDialogs() override { return *this; }
  void ScrollToNote(int32_t note, int16_t margin) override;
  void DrawRollGrid() override;
  void RedrawNotes() override;
  void HidePlayLine() override;

 private:
  Form1& form_;
  frmProgress& progress_;
  frmShowRunning& running_;
};

// Plays both parts the installer needs, the host for messages and progress and the profile dialog,
// which VoiceProperty hands out as this same object.
class Form1::InstallSide : public InstallHost, public VoicePropertyDialog {
 public:
  // Form and panel are borrowed and must stay alive as long as this side does.
  InstallSide(Form1& form, frmProgress& progress) : form_(form), progress_(progress) {}

  void ShowWarningBox(const std::string& text) override;
  void ShowMessageBox(const std::string& text) override;
  InstallAnswer AskOkCancel(const std::string& text) override;
  InstallAnswer AskYesNoCancel(const std::string& text, const std::string& title) override;
  void StartProgress(int32_t min, int32_t max, int32_t slideMs) override;
  void UpdateProgress(const std::string& text, int32_t value) override;
  void EndProgress() override;
  void LetEventsThrough() override;
  void SetStatusText(const std::string& text) override;
  void InitPlugins() override;
  VoicePropertyDialog& VoiceProperty() override { return *this; }

  // The bank's profile: its name, picture and read-me, without the
  // register buttons.
  bool ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons) override;

 private:
  Form1& form_;
  frmProgress& progress_;
};

// Acts as the window that callers start with go and as the runner that does the work in RunPlugin,
// so a run can begin at the first and come back through the second.
class Form1::PluginSide : public PluginExecuteWindow, public PluginRunner {
 public:
  explicit PluginSide(Form1& form) : form_(form) {}
  // Shows frmPluginExecute, which runs the plug-in from its first tick.
  std::string go(const std::string& pName, const std::string& pDatas) override;
  std::string RunPlugin(const std::string& pName, const std::string& pDatas) override;

 private:
  Form1& form_;
  // Kept as a member, so each RunPlugin call on this side uses the same event object.
  QtWaitEvents events_;
};

}  // namespace nesk
