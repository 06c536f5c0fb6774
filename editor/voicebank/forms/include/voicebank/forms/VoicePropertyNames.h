// The voice property dialog's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::voice_property_names {

inline constexpr const char* kWindow = "frmVoiceProperty";  // the dialog itself
inline constexpr const char* kPicture = "Picture1";         // the bank's picture
inline constexpr const char* kSampleLabel = "Label2";       // "Sample": a click plays the bank's sample
inline constexpr const char* kNameLabel = "txtName";        // the bank's name
inline constexpr const char* kStatisticsBox = "txtStatics"; // the counted samples, size and pitch
inline constexpr const char* kReadmeLabel = "Label1";       // "readme.txt"
inline constexpr const char* kReadmeBox = "txtReadme";      // the bank's read-me
inline constexpr const char* kOkButton = "cmdOK";           // "登録する"
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::voice_property_names
