// The voice-bank editors as the main window opens them: the voice-set
// manager (kept loaded between calls), the prefix map editor and the voice
// property dialog.
#include <QLabel>

#include "forms/FormSupport.h"
#include "mainwindow/QtUiPort.h"

#include "mainwindow/Form1Names.h"
#include "mainwindow/Form3.h"
#include "voicebank/forms/frmPrefixmap.h"
#include "voicebank/forms/frmVoiceProperty.h"
#include "voicebank/forms/frmVoicesetManager.h"

namespace nesk {

// The first call builds the manager and wires its status text; later calls reuse both, so the
// panel is looked up once per manager.
bool QtUiPort::ShowVoicesetManager(VoicesetManagerArgs& args) {
  if (!manager_) {
    manager_ = new frmVoicesetManager(owner_);
    QLabel* panel = owner_ ? owner_->findChild<QLabel*>(kStatusPanels[2]) : nullptr;
    manager_->statusSink = [panel](std::string_view text) {
      if (!panel) return;
      panel->setText(Q(text));
      // Repaints at once, so the text shows even while the manager keeps the event loop waiting.
      panel->repaint();
    };
  }
  return manager_->ShowDialog(args.OtoFolder, args.Target, args.Target2, args.CacheDir, args.Tool2Path,
                              args.NoFolderMatching, owner_);
}

bool QtUiPort::VoicesetManagerLoaded() { return manager_ != nullptr; }

// Clearing the pointer makes VoicesetManagerLoaded answer false and the next ShowVoicesetManager
// build a new one. Calling this with nothing loaded is harmless.
void QtUiPort::UnloadVoicesetManager() {
  delete manager_;
  manager_ = nullptr;
}

bool QtUiPort::ShowPrefixMap(const std::string& otoPath) {
  frmPrefixmap dialog(owner_);
  return dialog.ShowDialog(otoPath, owner_);
}

bool QtUiPort::ShowVoiceProperty(std::string& folder, std::string& name, bool showButtons) {
  frmVoiceProperty dialog(owner_);
  return dialog.ShowDialog(folder, name, showButtons, owner_);
}

// The dialog receives this port as its UiPort, so what it opens in turn goes through the same
// object.
int32_t QtUiPort::ShowProjectSettings(ProjectSettingsArgs& args) {
  Form3 dialog(owner_, *this);
  return dialog.ShowDialog(args);
}

}  // namespace nesk
