// The version information dialog's controls (the dialog the design calls
// Dialog): each value is the control's objectName.
#pragma once

namespace nesk::about_names {

inline constexpr const char* kWindow = "Dialog";          // the dialog itself
inline constexpr const char* kBackground = "Image1";      // the background picture
inline constexpr const char* kPicture = "Picture1";       // the program's picture
inline constexpr const char* kTitleLabel = "Label1";      // "歌声合成ツール - ＮＥＳＫ"
inline constexpr const char* kVersionLabel = "Label2";    // the version line
inline constexpr const char* kAuthorLabel = "Label4";     // "NESK 開発チーム"
inline constexpr const char* kOkButton = "OKButton";

}  // namespace nesk::about_names
