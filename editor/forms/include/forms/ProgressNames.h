// The progress window's controls: each value is the control's objectName.
#pragma once

namespace nesk::progress_names {

inline constexpr const char* kWindow = "frmProgress";       // the window itself
inline constexpr const char* kPanel = "Picture1";           // the panel holding the rest
inline constexpr const char* kBackground = "Image1";        // the panel's background picture
inline constexpr const char* kMessageLabel = "Label1";      // what is being done
inline constexpr const char* kProgressBar = "ProgressBar1";
inline constexpr const char* kCancelLabel = "Label2";       // "×": a click asks to stop

}  // namespace nesk::progress_names
