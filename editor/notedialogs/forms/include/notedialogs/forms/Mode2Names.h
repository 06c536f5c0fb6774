// The pitch control (Mode2) dialog's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::mode2_names {

inline constexpr const char* kWindow = "frmMode2";                 // the dialog itself
inline constexpr const char* kPortamentoBox = "chkPortamento";     // "ポルタメント", three-state
inline constexpr const char* kVibratoBox = "chkVibrato";           // "ビブラート", three-state
inline constexpr const char* kPresetOption = "optPorPreset";       // "プリセット": a portamento preset
inline constexpr const char* kCustomOption = "optPorCustom";       // "カスタム": start and width typed
inline constexpr const char* kPointAddOption = "optPointAdd";      // "点を増やす": more pitch points
inline constexpr const char* kPortamentoPresets = "cboPPreset";    // the portamento presets
inline constexpr const char* kVibratoPresets = "cboVPreset";       // the vibrato presets
inline constexpr const char* kExcludeList = "cboExcludeTarget";    // the note lengths left without vibrato
inline constexpr const char* kPointCountList = "cboPPoints";       // how many points to add
inline constexpr const char* kEvenBox = "chkKinto";                // "配置を均等化": spread the points evenly
inline constexpr const char* kPointCountLabel = "lblPoints";       // "数" before the point count
// The number fields and their sliders, in Mode2Field order: portamento
// start and width, vibrato length, cycle and depth.
inline constexpr const char* kFieldBoxes[] = {"txtPorStart", "txtPorWidth", "txtVLength", "txtVCycle", "txtVDepth"};
inline constexpr const char* kFieldSliders[] = {"sldPorStart", "sldPorWidth", "sldVLength", "sldVCycle", "sldVDepth"};
inline constexpr const char* kFadeInBox = "txtVStart";             // "入": the vibrato's fade-in
inline constexpr const char* kFadeOutBox = "txtVEnd";              // "出": the vibrato's fade-out
// The design swaps these two names: "txtVHeight" holds the phase and
// "txtVPhase" the height.
inline constexpr const char* kPhaseBox = "txtVHeight";             // "位相": the vibrato's phase
inline constexpr const char* kHeightBox = "txtVPhase";             // "高さ": the vibrato's height
inline constexpr const char* kIntensityBox = "txtVIntensity";      // hidden: the vibrato's intensity item
inline constexpr const char* kPortamentoDefaultButton = "cmdSetPortamentoDefault";  // "規定値にする" (portamento)
inline constexpr const char* kVibratoDefaultButton = "cmdUpdateDefault";            // "規定値にする" (vibrato)
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::mode2_names
