// The lyric suffix dialog's controls: each value is the control's objectName.
#pragma once

namespace nesk::suffix_broker_names {

inline constexpr const char* kWindow = "frmRarivazIzariz";  // the dialog itself
inline constexpr const char* kSuffixList = "cboSurffix";    // the suffixes, editable for a new one
inline constexpr const char* kAddButton = "cmdAdd";         // "+": keeps the typed suffix
inline constexpr const char* kDeleteButton = "cmdDel";      // "-": drops it
inline constexpr const char* kQuestionList = "cboQu";       // "", "+?" or "-?": the question mark
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::suffix_broker_names
