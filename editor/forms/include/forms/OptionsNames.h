// The options dialog's controls: each value is the control's objectName.
#pragma once

namespace nesk::options_names {

inline constexpr const char* kWindow = "frmOptions";  // the dialog itself, also its localisation section
inline constexpr const char* kTabs = "tbsOptions";    // 全般, 原音の登録, キャッシュ, パス, MIDI
// The tab pages: one control array, each page's "element" property is its
// tab.
inline constexpr const char* kPages = "picOptions";
inline constexpr const char* kPageFrame = "tabPageFrame";  // the frame round the pages

// 全般 (general).
inline constexpr const char* kEditingLabel = "Label10";                         // "編集オプション"
inline constexpr const char* kNoCopyVoiceParamBox = "chkNoCopyVoiceParam";      // keep the timing when a lyric changes
inline constexpr const char* kExcludeVowelBox = "chkExcludeVowelOnSetParam";    // vowels keep it too (disabled)
inline constexpr const char* kNoCheckSetLyricsBox = "chkNoCheckSetLyrics";      // pour lyrics past the selection
inline constexpr const char* kRenderingLabel = "Label13";                       // "レンダリング"
inline constexpr const char* kCheckVoiceFileBox = "chkCheckVoiceFile";          // check each sample exists
inline constexpr const char* kEncPitchDatasBox = "chkEncPitchDatas";            // pitches not base64-coded
inline constexpr const char* kOldTimeBox = "chkOldTime";                        // note lengths computed here
inline constexpr const char* kNonBatchModeBox = "chkNonBatchMode";              // render without a batch
inline constexpr const char* kUseDllBox = "chkUseDLL";                          // render through the library
inline constexpr const char* kOtherLabel = "Label14";                           // "その他"
inline constexpr const char* kNoOtoReportBox = "chkNoOtoReport";                // no sample report
inline constexpr const char* kExportResourceButton = "cmdExportResource";       // "リソースエクスポート"

// 原音の登録 (voice banks outside the voice folder).
inline constexpr const char* kBanksLabel = "Label5";           // "原音の登録"
inline constexpr const char* kBanksHintLabel = "Label15";      // banks outside the voice folder
inline constexpr const char* kBankList = "lstOtoList";         // the registered banks
inline constexpr const char* kBankAddButton = "cmdOtoAdd";     // "追加"
inline constexpr const char* kBankSetButton = "cmdOtoSet";     // "セット"
inline constexpr const char* kBankDeleteButton = "cmdOtoDelete";  // "削除"
inline constexpr const char* kBankNameLabel = "Label6";        // "名前"
inline constexpr const char* kBankNameBox = "txtOtoName";
inline constexpr const char* kBankPathLabel = "Label7";        // "場所"
inline constexpr const char* kBankPathBox = "txtOtoPath";
inline constexpr const char* kBankFolderButton = "cmdOtoFolder";  // "選択..."

// キャッシュ (cache).
inline constexpr const char* kCacheLabel = "Label1";                       // "キャッシュの設定"
inline constexpr const char* kCacheHintLabel = "Label2";                   // what the cache is for
inline constexpr const char* kCacheTempBox = "chkCacheTemp";               // keep the intermediate files
inline constexpr const char* kCacheNoDeleteOption = "optCacheNoDelete";    // never delete
inline constexpr const char* kCacheOnUnloadOption = "optCacheDeleteOnUnload";  // delete on quitting
inline constexpr const char* kCacheBySizeOption = "optCacheDeleteBySize";  // the oldest beyond a size
inline constexpr const char* kCacheSizeBox = "txtCacheLimitSize";          // that size
inline constexpr const char* kCacheSizeUnitLabel = "Label3";               // "MB"
inline constexpr const char* kCacheByDateOption = "optCacheDeleteByDate";  // those older than some days
inline constexpr const char* kCacheDaysBox = "txtCacheDeleteDays";         // those days
inline constexpr const char* kCacheDaysUnitLabel = "Label11";              // "日"

// パス (tool paths and the voice root).
inline constexpr const char* kPathsLabel = "Label4";            // what the paths are
inline constexpr const char* kPathsHintLabel = "Label12";       // the defaults of new projects
inline constexpr const char* kTool1Label = "Label9";            // "ツール１ (append)"
inline constexpr const char* kTool1Box = "txtTool1Path";
inline constexpr const char* kTool1Button = "cmdBrowsTool1";    // "...": chooses the wave tool
inline constexpr const char* kTool2Label = "Label8";            // "ツール２ (resample)"
inline constexpr const char* kTool2Box = "txtTool2Path";
inline constexpr const char* kTool2Button = "cmdBrowsTool2";    // "...": chooses the resampler
inline constexpr const char* kResetToolsButton = "Command1";    // "リセット": both tools as installed
inline constexpr const char* kVoiceRootBox = "chkVoiceRoot";    // "voiceルートを変更する"
inline constexpr const char* kVoiceParentBox = "txtVoiceParent";   // the voice root
inline constexpr const char* kVoiceFolderButton = "cmdBrowsVFolder";  // "...": chooses it

// MIDI.
inline constexpr const char* kMidiInLabel = "lb01";             // "MIDI IN"
inline constexpr const char* kMidiInList = "cboMidiDev";
inline constexpr const char* kMidiOutLabel = "lb02";            // "MIDI OUT"
inline constexpr const char* kMidiOutList = "cboMidiOutDev";
inline constexpr const char* kMidiSendNoteBox = "chkMidiSendNote";  // sound a note when it is placed
inline constexpr const char* kMidiSendPcBox = "chkMidiSendPC";      // send a program change
inline constexpr const char* kMidiProgramList = "cboMidiProgram";   // that program
inline constexpr const char* kNoteNamesLabel = "Label16";       // "音階名の表示"
inline constexpr const char* kSharpFlatList = "cboSharpFlat";   // sharps or flats in note names

inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::options_names
