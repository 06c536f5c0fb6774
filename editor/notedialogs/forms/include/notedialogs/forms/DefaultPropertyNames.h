// The default note properties dialog's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::default_property_names {

inline constexpr const char* kWindow = "frmDefaultProperty";  // the dialog itself
// The sliders, in DefaultSlider order: intensity, modulation, B, g, Y.
inline constexpr const char* kSliders[] = {"sldVolume", "sldModulation", "sldBre", "sldGFactor", "sldYFlag"};
inline constexpr const char* kVolumeBox = "txtVolume";          // the intensity as a number
inline constexpr const char* kModulationBox = "txtModulation";  // the modulation as a number
inline constexpr const char* kOtherFlagsBox = "txtOtherFlags";  // "その他": the flags kept as typed
inline constexpr const char* kBreBox = "chkBre";                // the B flag on or off
inline constexpr const char* kNoFilterBox = "chkNoFilter";      // the N flag on or off
inline constexpr const char* kGFactorBox = "chkGFactor";        // the g flag on or off
inline constexpr const char* kYFlagBox = "chkYFlag";            // the Y flag on or off
inline constexpr const char* kFlagResult = "lblFlagResult";     // the flag text as it stands
inline constexpr const char* kClearButton = "cmdClear";         // "クリア"
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::default_property_names
