// The insert-from-list window's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::from_list_names {

inline constexpr const char* kWindow = "frmFromList";        // the window itself
inline constexpr const char* kSampleList = "List1";          // the voice bank's samples
inline constexpr const char* kReplaceBox = "chkReplace";     // "置換": replace the selection
inline constexpr const char* kSilentBox = "chkSilent";       // "消音": a click plays nothing
inline constexpr const char* kCloseButton = "CancelButton";  // "閉じる"
inline constexpr const char* kFillTimer = "Timer1";          // fills the list once the window shows

}  // namespace nesk::from_list_names
