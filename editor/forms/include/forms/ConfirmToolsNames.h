// The controls of the question asked before a project's own tools run: each
// value is the control's objectName.
#pragma once

namespace nesk::confirm_tools_names {

inline constexpr const char* kWindow = "frmConfirmTools";     // the question itself
inline constexpr const char* kWarningLabel = "Label1";        // run it only for a trusted project
inline constexpr const char* kPathsBox = "txtPaths";          // the tools named, beside the configured ones
inline constexpr const char* kRunButton = "OKButton";         // "実行する"
inline constexpr const char* kCancelButton = "CancelButton";  // "ｷｬﾝｾﾙ", the default

}  // namespace nesk::confirm_tools_names
