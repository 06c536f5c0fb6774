// The voice-set manager's frequency-table commands, menu commands and the
// double-clicks (list: play; window background: parameter estimation), wired
// to its widgets. The manager's window calls this once when it is built.
#pragma once

namespace nesk {

class frmVoicesetManager;

void ConnectFrequencyTableCommands(frmVoicesetManager& form);

}  // namespace nesk
