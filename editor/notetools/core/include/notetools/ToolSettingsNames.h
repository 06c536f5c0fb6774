// The controls of the automatic vibrato, vowel joining and automatic pitch
// dialogs (one dialog class, one control per row of the tool's table): each
// value is the control's objectName.
#pragma once

namespace nesk::tool_settings_names {

// The preset row, OK and Cancel, the same in the three dialogs.
inline constexpr const char* kPresetList = "Combo1";      // the presets, editable for a new name
inline constexpr const char* kSaveButton = "cmdSave";     // "保存" ("s" when joining vowels)
inline constexpr const char* kDeleteButton = "cmdDel";    // "削除" ("d" when joining vowels)
inline constexpr const char* kLoadButton = "cmdLoad";     // "読込" (joining vowels loads on a choice)
inline constexpr const char* kRunButton = "cmdSet";       // "実行" of the vibrato and pitch tools
inline constexpr const char* kOkButton = "cmdOK";         // "OK" of the vowel joining tool
inline constexpr const char* kCancelButton = "btnCancel"; // hidden: Esc cancels

// Automatic vibrato.
namespace vibrato {
inline constexpr const char* kWindow = "frmAutoBibrato";
inline constexpr const char* kShareBox = "txtStart";    // "割合": the share of the note, in %
inline constexpr const char* kDepthBox = "txtDepth";    // "深さ", in cents
inline constexpr const char* kPeriodBox = "txtLength";  // "周期", in ms
inline constexpr const char* kLimitBox = "txtLimit";    // "長さ ... 以上": the shortest note that gets one
inline constexpr const char* kRideBox = "chkRideFlag";  // "既存の曲線に上乗せする": added to the curve there
inline constexpr const char* kUpDownSlider = "Slider1"; // "上下の比率": upper against lower swing
}  // namespace vibrato

// Vowel joining.
namespace combine {
inline constexpr const char* kWindow = "frmAutoCombine";
inline constexpr const char* kEnabledBox = "chkEnabled";     // "母音結合": join vowels at all
inline constexpr const char* kTargetsBox = "txtTargets";     // "対象": the lyrics joined to the note before
inline constexpr const char* kWidthBox = "txtWidth";         // "幅", in ms
inline constexpr const char* kStartBox = "txtStart";         // "開始", in ms
inline constexpr const char* kRateBox = "txtPer";            // the intensity against the note before
inline constexpr const char* kVolumeBox = "chkVolNext";      // "音量": set the intensity (enables kRateBox)
// The envelope part, shown when one of its boxes is on.
inline constexpr const char* kEnvType1Box = "chkEnv1";       // "Env type 1"
inline constexpr const char* kTarget2Box = "txtTarget2";     // "対象" of Env type 1
inline constexpr const char* kE1StartBox = "txtE1st";        // "開始" of Env type 1, in %
inline constexpr const char* kE1TopBox = "txtE1top";         // "上" of Env type 1, in %
inline constexpr const char* kE1MidBox = "txtE1mid";         // "下" of Env type 1, in %
inline constexpr const char* kEnvOtherBox = "chkEnvOther";   // "Env type その他"
inline constexpr const char* kEOTopBox = "txtEOtop";         // "上" of the other envelope, in %
inline constexpr const char* kEOMidBox = "txtEOmid";         // "中" of the other envelope, in %
inline constexpr const char* kEOBottomBox = "txtEObtm";      // "下" of the other envelope, in %
}  // namespace combine

// Automatic pitch bend.
namespace pitch {
inline constexpr const char* kWindow = "frmAutoPitch";
inline constexpr const char* kUpperBox = "chkUpper";              // "上り": rising steps
inline constexpr const char* kUpStartBox = "txtUpperStart";       // "開始" of a rise
inline constexpr const char* kUpWidthBox = "txtUpperWidth";       // "幅" of a rise
inline constexpr const char* kUpStartExBox = "txtUpStartEx";      // a rise's start added per semitone
inline constexpr const char* kUpWidthExBox = "txtUpWidthEx";      // a rise's width added per semitone
inline constexpr const char* kDownBox = "chkDown";                // "下り": falling steps
inline constexpr const char* kDownStartBox = "txtDownStart";      // "開始" of a fall
inline constexpr const char* kDownWidthBox = "txtDownWidth";      // "幅" of a fall
inline constexpr const char* kDownStartExBox = "txtDnStartEx";    // a fall's start added per semitone
inline constexpr const char* kDownWidthExBox = "txtDnWidthEx";    // a fall's width added per semitone
inline constexpr const char* kResetBox = "chkReset";              // "処理前に曲線をリセットする"
inline constexpr const char* kUseParamsBox = "chkUseParams";      // "保存したパラメータを優先する"
}  // namespace pitch

}  // namespace nesk::tool_settings_names
