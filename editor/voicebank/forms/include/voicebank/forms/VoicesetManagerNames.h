// The voice set manager's controls and menus: each value is the control's
// objectName.
#pragma once

namespace nesk::voiceset_manager_names {

inline constexpr const char* kWindow = "frmVoicesetManager";  // the manager itself, also its localisation section
inline constexpr const char* kMenuBar = "menuBar";
inline constexpr const char* kFolderBox = "txtOtoPath";       // the voice bank's folder, read-only
inline constexpr const char* kEntryList = "ListView1";        // one row per sample entry
// The entry's boxes and the captions before them, top to bottom.
inline constexpr const char* kNameLabel = "Label2";           // "名前"
inline constexpr const char* kNameBox = "txtName";            // the sample's file name, read-only
inline constexpr const char* kAliasLabel = "Label3";          // "エイリアス": a double-click clears the aliases
inline constexpr const char* kAliasBox = "txtAlias";          // a double-click fills them from the file names
inline constexpr const char* kOffsetLabel = "Label4";         // "オフセット"
inline constexpr const char* kOffsetBox = "txtOffset";
inline constexpr const char* kConsonantLabel = "Label5";      // "子音部"
inline constexpr const char* kConsonantBox = "txtFixedLen";
inline constexpr const char* kBlankLabel = "Label6";          // "ブランク"
inline constexpr const char* kBlankBox = "txtEndBlank";
inline constexpr const char* kPreUtteranceLabel = "Label7";   // "先行発声"
inline constexpr const char* kPreUtteranceBox = "txtOffset2";
inline constexpr const char* kOverlapLabel = "Label8";        // "ｵｰﾊﾞｰﾗｯﾌﾟ"
inline constexpr const char* kOverlapBox = "txtOverlap";
inline constexpr const char* kSetButton = "cmdSet";           // "セット": the boxes into the entry
inline constexpr const char* kClearButton = "cmdClear";       // "クリア"
inline constexpr const char* kCopyButton = "cmdCopy";         // "複製"
inline constexpr const char* kEditorButton = "cmdEditGUI";    // "エディタを起動": the entry editor
inline constexpr const char* kDeleteButton = "cmdDel";        // "削除"
// The help lines below the buttons, top to bottom.
inline constexpr const char* kHelpLabels[] = {"Label9", "Label10", "Label11", "Label12", "Label13"};
inline constexpr const char* kFreqListButton = "cmdFreqList";            // "周波数表の編集"
inline constexpr const char* kFreqListGap = "Label18";                   // the gap between the two table buttons
inline constexpr const char* kDeleteFreqListButton = "cmdDeleteFreqList";  // "周波数表を初期化"
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCloseButton = "cmdClose";       // "キャンセル"

// The menus and their items.
inline constexpr const char* kFileMenu = "mnFile";             // "ファイル(&F)"
inline constexpr const char* kOpenItem = "mnOpen";             // "設定を開く(&O)..."
inline constexpr const char* kSaveAsItem = "mnSaveAs";         // "別名で保存(&A)..."
inline constexpr const char* kReloadItem = "mnReload";         // "リロード(&R)"
inline constexpr const char* kOpenFolderItem = "mnOpenFolder"; // "フォルダを開く(&O)"
inline constexpr const char* kOpenOtherItem = "mnOpenOther";   // "別の音源を開く(&L)..."
inline constexpr const char* kQuitItem = "mnQuit";             // "保存して終了(&Q)"
inline constexpr const char* kEditMenu = "mnSettei";           // "編集(&E)"
inline constexpr const char* kEditItem = "mnEdit";             // "エディタで値を編集(&E)..."
inline constexpr const char* kClearItem = "mnClear";           // "クリア(&C)"
inline constexpr const char* kDuplicateItem = "mnDup";         // "複製(&P)"
inline constexpr const char* kDeleteItem = "mnDel";            // "削除(&D)"
inline constexpr const char* kEditFreqItem = "mnEditFreq";     // "周波数表の編集(&F)..."
inline constexpr const char* kInitFreqItem = "mnInitFreq";     // "周波数表の初期化(&I)"
inline constexpr const char* kMultiSelectItem = "mnMultiSelect";  // "複数選択(&M)"
inline constexpr const char* kSelectAllItem = "mnSelectAll";   // "全部選択(&A)", hidden: Ctrl+A
inline constexpr const char* kToolsMenu = "mnTools";           // "ツール(&T)"
inline constexpr const char* kReloadEntryItem = "mnReloadEntry";  // "選択をリロード(&R)"

}  // namespace nesk::voiceset_manager_names
