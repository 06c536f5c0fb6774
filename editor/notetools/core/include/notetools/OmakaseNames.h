// The all-in-one dialog's controls: each value is the control's objectName.
// An option group is a control array: each of its buttons is named with "_"
// and its index appended, the index also being what the settings store.
#pragma once

namespace nesk::omakase_names {

inline constexpr const char* kWindow = "frmOmakase";          // the dialog itself
inline constexpr const char* kCombineBox = "chkAutoCombine";  // join the vowels to the note before
inline constexpr const char* kVowelButtons = "chkCN";         // one toggle per vowel, "_<k>" appended
inline constexpr const char* kOtherVowelsBox = "txtCN";       // "その他": more lyrics to join
inline constexpr const char* kCombOptions = "optComb";        // "つなげかた": how they are joined
inline constexpr const char* kUpperBox = "chkUpper";          // portamento where the pitch rises
inline constexpr const char* kDownBox = "chkDown";            // portamento where the pitch falls
inline constexpr const char* kUpPreview = "pictUp";           // the rising portamento's preview
inline constexpr const char* kDownPreview = "pictDn";         // the falling portamento's preview
inline constexpr const char* kUpLineOption = "optPULine";     // "まっすぐ" rise
inline constexpr const char* kUpSineOption = "optPUSine";     // "カーブ" rise
inline constexpr const char* kDownLineOption = "optPDLine";   // "まっすぐ" fall
inline constexpr const char* kDownSineOption = "optPDSine";   // "カーブ" fall
inline constexpr const char* kTimingOptions = "optPORT";      // "タイミング": 0-2 rising, 3-5 falling
inline constexpr const char* kSpeedOptions = "optPORV";       // "かわりかた", for both
inline constexpr const char* kVibratoBox = "chkVibrato";      // "声をふるわせるよ！"
inline constexpr const char* kDepthOptions = "optBDepth";     // "ふかさ" of the vibrato
inline constexpr const char* kVelocityOptions = "optBVel";    // "はやさ" of the vibrato
inline constexpr const char* kLengthOptions = "optBLeng";     // "ながさ" of the vibrato
inline constexpr const char* kModulationLabel = "Label4";     // the modulation, dragged or clicked
inline constexpr const char* kNameBox = "txtName";            // a named setting's name
inline constexpr const char* kAddButton = "cmdAdd";           // "+": saves the named setting
inline constexpr const char* kDeleteButton = "cmdDel";        // "-": deletes it
inline constexpr const char* kSettingsList = "lstSettings";   // the named settings
inline constexpr const char* kRestoreButton = "cmdModosu";    // "最初にもどす"
inline constexpr const char* kSelectionButton = "cmdOKSelection";  // "選択部分だけ"
inline constexpr const char* kAllButton = "cmdOKAll";         // "全部"
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::omakase_names
