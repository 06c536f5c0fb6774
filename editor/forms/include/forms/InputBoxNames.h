// The input box's controls: each value is the control's objectName.
#pragma once

namespace nesk::input_box_names {

inline constexpr const char* kWindow = "InputBoxDialog";      // the box itself
inline constexpr const char* kInputBox = "txtInput";          // the value being typed
inline constexpr const char* kOkButton = "OKButton";
inline constexpr const char* kCancelButton = "CancelButton";

}  // namespace nesk::input_box_names
