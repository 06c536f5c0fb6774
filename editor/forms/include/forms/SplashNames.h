// The splash window's controls: each value is the control's objectName.
#pragma once

namespace nesk::splash_names {

inline constexpr const char* kWindow = "frmSplash";             // the window itself
inline constexpr const char* kBackground = "Image1";            // the background picture
inline constexpr const char* kLogo = "imgLogo";                 // the program's picture
inline constexpr const char* kProductLabel = "lblProductName";  // the program's title
inline constexpr const char* kVersionLabel = "lblVersion";      // the version line

}  // namespace nesk::splash_names
