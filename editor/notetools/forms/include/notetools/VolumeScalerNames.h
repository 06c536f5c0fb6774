// The intensity scaling dialog's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::volume_scaler_names {

inline constexpr const char* kWindow = "frmDuzaviDovirurerivo";  // the dialog itself
inline constexpr const char* kGainBox = "txtMul";                // the gain in dB, as typed
inline constexpr const char* kUnitLabel = "Label1";              // "dB"
inline constexpr const char* kGainSlider = "Slider1";            // the gain in whole dB
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::volume_scaler_names
