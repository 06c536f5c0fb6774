// The voice bank's profile window (frmVoiceProperty), which belongs to the
// voice-bank editors; code here reaches it through this interface.
#pragma once
#include <string>

namespace nesk {

class VoicePropertyDialog {
 public:
  virtual ~VoicePropertyDialog() = default;
  // Shows the profile of the bank in Folder modally over the window that
  // provides the dialog. The profile's name replaces Name (the last part of
  // Folder is shown when it has none); with ShowButtons false the window has
  // no register buttons. True only when its register button was pressed.
  virtual bool ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons) = 0;
};

}  // namespace nesk
