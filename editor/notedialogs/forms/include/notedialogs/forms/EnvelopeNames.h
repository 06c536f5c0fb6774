// The envelope dialog's controls: each value is the control's objectName.
#pragma once

namespace nesk::envelope_names {

inline constexpr const char* kWindow = "frmNotePropEx";  // the dialog itself
inline constexpr const char* kGraph = "Picture1";        // the envelope's graph
// The number fields: one control array, each field's "index" property is its
// slot (p1 p2 p3 v1 v2 v3 v4 pre ovl p4 p5 v5).
inline constexpr const char* kParamBoxes = "txtParam";
// The caption before each number field, named with its slot appended.
inline constexpr const char* kParamLabelPrefix = "lblParam";
inline constexpr const char* kFifthPointButton = "cmdE";      // "e": sets the fifth point (p5 10, v5 100)
inline constexpr const char* kGenButton = "cmdGen";           // "原音値": the sample's own timing
inline constexpr const char* kNormalizeButton = "cmdNormalize";  // "正規化"
inline constexpr const char* kResetButton = "cmdReset";       // "リセット"
inline constexpr const char* kRelatedBox = "chkRelated";      // "連動": points move together
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::envelope_names
