// The batch frequency table dialog's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::freq_gen_names {

inline constexpr const char* kWindow = "frmFreqGen";  // the dialog itself
// The warning's lines, top to bottom.
inline constexpr const char* kWarningLabels[] = {"Label1", "Label2", "Label9", "Label3", "Label4"};
inline constexpr const char* kUpdateAllOption = "optUpdateAll";                  // "上書きで全て再作成"
inline constexpr const char* kUpdateAfterDeleteOption = "optUpdateAfterDelete";  // "全て削除後に作成"
inline constexpr const char* kOnlyMissingOption = "optGanerateAsNoFile";         // "無いものだけ作成"
inline constexpr const char* kCloseAtEndBox = "chkCloseWindowAtEnd";  // close the run window at the end
// The notes below the line, top to bottom (the last one in red).
inline constexpr const char* kNoteLabels[] = {"Label5", "Label6", "Label7", "Label8"};
inline constexpr const char* kRunButton = "OKButton";         // "実行する"
inline constexpr const char* kCancelButton = "CancelButton";  // "ｷｬﾝｾﾙ"

}  // namespace nesk::freq_gen_names
