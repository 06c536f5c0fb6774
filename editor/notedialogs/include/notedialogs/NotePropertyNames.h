// The note property dialog's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::note_property_names {

inline constexpr const char* kWindow = "frmNoteProperty";  // the dialog itself
// The text boxes, in PropField order.
inline constexpr const char* kFieldBoxes[] = {"txtWord",   "txtLeng", "txtVolume", "txtModulation",
                                              "txtOffset", "txtOverlap", "txtVel", "txtBre",
                                              "txtFlags",  "txtOtherCommands"};
inline constexpr const char* kNoteList = "cboNote";                    // "キー": the note name
inline constexpr const char* kVolumeScroll = "vscrlVolume";            // steps the intensity
inline constexpr const char* kModulationScroll = "vscrlModulation";    // steps the modulation
inline constexpr const char* kNoFilterBox = "chkNoFilter";             // the N flag, three-state
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";
inline constexpr const char* kGenButton = "cmdGen";                    // "原音値": the sample's own timing
inline constexpr const char* kClearButton = "cmdClear";                // "クリア"
inline constexpr const char* kOthersButton = "cmdOthers";              // "Others...": the options as text
inline constexpr const char* kEditPitchesButton = "cmdEditPitches";    // "ピッチ編集...": the pitch editor
inline constexpr const char* kDetailLabel = "lblDetail";               // "▽詳細": shows the details
inline constexpr const char* kHideDetailLabel = "lblHideDetail";       // "△隠す": hides them
inline constexpr const char* kCommandLabel = "lblCommand";             // "Others" or "STP" before its box

}  // namespace nesk::note_property_names
