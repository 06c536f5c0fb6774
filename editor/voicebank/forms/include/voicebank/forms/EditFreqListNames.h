// The frequency table editor's controls: each value is the control's
// objectName.
#pragma once

namespace nesk::edit_freq_list_names {

inline constexpr const char* kWindow = "frmEditFreqList";    // the editor itself
inline constexpr const char* kIntroLabel = "Label1";         // what the table is for
inline constexpr const char* kIntroLabel2 = "Label4";        // when it needs editing
inline constexpr const char* kKeyLabel = "Label2";           // "キー"
inline constexpr const char* kKeyBox = "txtFreqAvg";         // the table's key frequency
inline constexpr const char* kHzLabel = "Label3";            // "Hz" after it
inline constexpr const char* kFrameList = "List1";           // one row per frame of the table
// The commands run by a double-click, each a label.
inline constexpr const char* kTimes3Command = "lbx3";        // "x3"
inline constexpr const char* kTimes2Command = "lbx2";        // "x2"
inline constexpr const char* kClearCommand = "lbc";          // "-": no pitch
inline constexpr const char* kHalfCommand = "lbs2";          // "/2"
inline constexpr const char* kThirdCommand = "lbs3";         // "/3"
inline constexpr const char* kAverageCommand = "lbavg";      // "avg": a line from the first to the last
inline constexpr const char* kRevertCommand = "lbre";        // "元に戻す": the values as read
inline constexpr const char* kSetKeyCommand = "lbSetKey";    // "選択範囲の平均をキーに"
inline constexpr const char* kHelpLabel = "lbHelp";          // "？": a click explains the commands
inline constexpr const char* kFrequencyBox = "txtFrequency"; // the value "←セット" writes
inline constexpr const char* kSetButton = "cmdSetValue";     // "←セット"
inline constexpr const char* kWriteButton = "OKButton";      // "書き込む"
inline constexpr const char* kCloseButton = "CancelButton";  // "閉じる"
inline constexpr const char* kHScroll = "HScroll1";          // scrolls the graph

}  // namespace nesk::edit_freq_list_names
