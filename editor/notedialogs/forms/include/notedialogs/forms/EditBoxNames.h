// The text input box's controls: each value is the control's objectName.
#pragma once

namespace nesk::edit_box_names {

inline constexpr const char* kWindow = "frmEditBox";      // the box itself
inline constexpr const char* kTextBox = "Text1";          // the text being edited
inline constexpr const char* kCloseButton = "cmdClose";   // "閉じる", below the client area

}  // namespace nesk::edit_box_names
