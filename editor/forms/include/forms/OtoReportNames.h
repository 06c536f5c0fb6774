// The sample report window's controls: each value is the control's objectName.
#pragma once

namespace nesk::oto_report_names {

inline constexpr const char* kWindow = "frmOtoReport";       // the window itself
inline constexpr const char* kReportBox = "Text1";           // the report, read-only
inline constexpr const char* kNoThankYouBox = "chkNoThankYou";  // "表示しない": do not show it again
inline constexpr const char* kCloseButton = "OKButton";      // "閉じる"

}  // namespace nesk::oto_report_names
