// The controls of the window shown while a plug-in runs: each value is the
// control's objectName.
#pragma once

namespace nesk::plugin_execute_names {

inline constexpr const char* kWindow = "frmPluginExecute";  // the window itself
inline constexpr const char* kRunningLabel = "Label1";      // "プラグイン実行中です"
inline constexpr const char* kWaitTimer = "Timer1";         // polls the plug-in's process

}  // namespace nesk::plugin_execute_names
