// The project settings dialog's controls: each value is the control's
// objectName. Listed as the dialog is laid out, menu first.
#pragma once

namespace nesk::form3_names {

inline constexpr const char* kWindow = "Form3";  // the dialog itself

// The menu bar.
inline constexpr const char* kMenuBar = "menuBar";
inline constexpr const char* kVoiceMenu = "mnFile";               // 原音
inline constexpr const char* kSelectVoiceMenu = "mnGen";          // 選択: the voice banks to choose from
inline constexpr const char* kVoiceItems = "mnVoice";             // the voice banks' item array
inline constexpr const char* kSetDefaultItem = "mnSetDefault";    // デフォルトに設定: the default voice bank
inline constexpr const char* kOpenVoiceFolderItem = "mnVOpen";    // voiceフォルダを開く
inline constexpr const char* kMoreVoicesItem = "mnSetting";       // その他原音登録: the options' voice page
inline constexpr const char* kReloadVoicesItem = "mnReloadList";  // 音源リストリロード: scan the banks again

// The controls.
inline constexpr const char* kProjectNameLabel = "Label1";           // プロジェクト名
inline constexpr const char* kProjectNameBox = "txtProjectName";     // the project's name
inline constexpr const char* kOutputWavLabel = "Label2";             // 出力wavファイル名
inline constexpr const char* kOutputWavBox = "txtOutputWavName";     // the rendered song's file
inline constexpr const char* kVoiceBankLabel = "Label3";             // 原音ファイルセット
inline constexpr const char* kVoiceList = "cboVoiceName";            // the voice bank by name
inline constexpr const char* kVoiceInfoButton = "cmdInfo";           // info: the bank's profile
inline constexpr const char* kVoiceFolderBox = "txtOtoFolder";       // the bank's folder (read-only)
inline constexpr const char* kBrowseVoiceButton = "cmdBrowsOtoDir";  // ...: choose the folder by one of its samples
inline constexpr const char* kFlagsLabel = "Label6";                 // 生成時オプション
inline constexpr const char* kFlagsBox = "txtFlags";                 // the flags every note is rendered with
inline constexpr const char* kDeleteCacheButton = "cmdDeleteCache";  // キャッシュを削除: the project's render cache
inline constexpr const char* kOkButton = "cmdOK";                    // OK: keep the settings
inline constexpr const char* kCancelButton = "cmdCancel";            // キャンセル: drop them
inline constexpr const char* kTool1Label = "Label4";                 // ツール１ (append)
inline constexpr const char* kTool1Box = "txtTool1Path";             // the wave tool's path
inline constexpr const char* kBrowseTool1Button = "cmdBrowsTool1";   // ...: choose the wave tool
inline constexpr const char* kTool2Label = "Label5";                 // ツール２ (resample)
inline constexpr const char* kTool2Box = "txtTool2Path";             // the resampler's path
inline constexpr const char* kBrowseTool2Button = "cmdBrowsTool2";   // ...: choose the resampler
inline constexpr const char* kDefaultToolsButton = "cmdDefault";     // ツールを初期化: the tools of the options
inline constexpr const char* kUseDllBox = "chkUseReamplerDll";       // render through the resampler library

}  // namespace nesk::form3_names
