// The controls of the window shown while an outside process runs: each value
// is the control's objectName.
#pragma once

namespace nesk::show_running_names {

inline constexpr const char* kWindow = "frmShowRunning";  // the window itself
inline constexpr const char* kRunningLabel = "Label1";    // "外部プロセス実行中です..."
inline constexpr const char* kStopWaitingButton = "Command1";  // "待機をやめる"
inline constexpr const char* kRunningNotesLabel = "lblNotes";  // how many notes are joined

}  // namespace nesk::show_running_names
