// What the voice-bank code needs of the main window: the status-bar panel
// that shows loading progress, the entry check report window and the error
// box. The main window implements it; tests use a fake. Without a host the
// voice-bank code stays silent.
#pragma once
#include <string>
#include <string_view>

namespace nesk {

class VoiceBankHost {
 public:
  virtual ~VoiceBankHost() = default;
  // Panel 3 of the main window's status bar ("" clears it).
  virtual void ShowLoadStatus(std::string_view text) = 0;
  // Shows the entry check report modally over the main window. The window,
  // when it closes, passes the state of its "show no more" box to
  // OtoReportClosed.
  virtual void ShowOtoReport(const std::string& report) = 0;
  // A message box with the given title.
  virtual void ShowErrorBox(std::string_view title, std::string_view text) = 0;
};

// The process-wide host (null: none).
void SetVoiceBankHost(VoiceBankHost* host);
VoiceBankHost* GetVoiceBankHost();

// The report window closed: a ticked "show no more" box turns the report off
// for later loads, a clear one turns it on again (setting NoOtoReport).
void OtoReportClosed(bool noThankYou);

}  // namespace nesk
