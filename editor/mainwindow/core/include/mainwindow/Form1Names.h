// The main window's control names: each value is the control's objectName,
// and for a menu item, button, toggle or list also the name of its command
// in the window's command table (Trigger(kSaveCommand)). Listed as the menus
// and toolbars are laid out. The roll's own controls, the popup menus the
// roll opens and the menu items its buttons run are named in
// pianoroll/RollMenuNames.h.
#pragma once

namespace nesk {

inline constexpr const char* kMainWindowName = "Form1";  // the main window itself

// The file menu and its items.
inline constexpr const char* kFileMenu = "mnFiles";                // ファイル
inline constexpr const char* kNewCommand = "mnNew";                // 新規: start a new project
inline constexpr const char* kOpenCommand = "mnOpen";              // 開く: open a project file
inline constexpr const char* kSaveCommand = "mnSave";              // 保存: save the project
inline constexpr const char* kSaveAsCommand = "mnSaveAt";          // 名前をつけて保存
inline constexpr const char* kImportCommand = "mnImport";          // インポート: read a song file
inline constexpr const char* kExportCommand = "mnSaveExport";      // エクスポート: write a song file
inline constexpr const char* kAppendLoadCommand = "mnAppendLoad";  // 追加で読込む: append a project
inline constexpr const char* kFileSeparator1 = "mnSep1";           // above the recent files
inline constexpr const char* kRecentFilesMenu = "mnRecentFiles";   // 最近使ったファイル
inline constexpr const char* kRecentFileItems = "mnHistory";       // the recent files' item array
inline constexpr const char* kFileSeparator2 = "mnSep2";           // above 終了
inline constexpr const char* kQuitCommand = "mnQuit";              // 終了: close the window

// The edit menu and its items.
inline constexpr const char* kEditMenu = "mnEdit";                              // 編集
inline constexpr const char* kUndoCommand = "mnUndo";                           // 元に戻す
inline constexpr const char* kRedoCommand = "mnRedo";                           // やり直し
inline constexpr const char* kEditSeparator1 = "mnEditSep1";                    // above the note edits
inline constexpr const char* kCutCommand = "mnCut";                             // 切り取り: the selected notes
inline constexpr const char* kCopyCommand = "mnCopy";                           // コピー: the selected notes
inline constexpr const char* kPasteCommand = "mnPaste";                         // 貼り付け: at the selection
inline constexpr const char* kDeleteCommand = "mnDelete";                       // 削除: the selected notes
inline constexpr const char* kInsertFromListCommand = "mnInsertFrom";           // 音リストを表示: the sound list
inline constexpr const char* kEditSeparator2 = "mnEditSep2";                    // above the selection commands
inline constexpr const char* kSelectAllCommand = "mnSelectAll";                 // 全て選択
inline constexpr const char* kSelectNotesCommand = "mnSelectNotes";             // 始音から終音まで選択
inline constexpr const char* kEditSeparator3 = "mnEditSep3";                    // above the moves
inline constexpr const char* kMoveUpCommand = "mnMoveUp";                       // 選択部分を上へ移動: a semitone up
inline constexpr const char* kMoveDownCommand = "mnMoveDown";                   // 選択部分を下へ移動: a semitone down
inline constexpr const char* kMoveByNumberCommand = "mnMoveNote";               // 選択部分を数値で移動
inline constexpr const char* kMergeNotesCommand = "mnNoteMerge";                // ノート結合
inline constexpr const char* kQuantizeCommand = "mnQuontize";                   // クォンタイズ
inline constexpr const char* kRemoveRestsCommand = "mnRemoveR";                 // 休符の除去
inline constexpr const char* kSelectionMenu = "mnSelect";                       // 選択範囲: the selection's submenu
inline constexpr const char* kCrossFadeP2P3Command = "mnCrossFadeEnv";          // クロスフェード用Env(p2p3)
inline constexpr const char* kCrossFadeP1P4Command = "mnCrossFadeEnv14";        // クロスフェード用Env(p1p4)
inline constexpr const char* kOptimizeCrossFadeCommand = "mnCorrectCrossFade";  // クロスフェード最適化
inline constexpr const char* kEditEnvelopeCommand = "mnEnvEdit";                // エンベロープ: the envelope dialog
inline constexpr const char* kApplyCorrectionCommand = "mnCorrectParams";       // 自動調整を適用する
inline constexpr const char* kStretchCorrectionCommand = "mnForStretch";        // Stretch補正
inline constexpr const char* kPitchEditorCommand = "mnPitchEdit";               // ピッチエディタ
inline constexpr const char* kRangePropertyCommand = "mnPropRange";             // 選択部分のﾌﾟﾛﾊﾟﾃｨ

// The view menu and its items.
inline constexpr const char* kViewMenu = "mnViewMenu";           // 表示
inline constexpr const char* kViewSeparator1 = "mnViewSep1";     // above the metres
inline constexpr const char* kFourBeatsCommand = "mnMeasure4";   // ４拍子: bars of four beats
inline constexpr const char* kThreeBeatsCommand = "mnMeasure3";  // ３拍子: bars of three beats
inline constexpr const char* kViewSeparator2 = "mnViewSep2";     // above the row heights
inline constexpr const char* kViewSeparator3 = "mnViewSep3";     // above 曲線を表示
inline constexpr const char* kShowCurveCommand = "mnShowCurve";  // 曲線を表示: the curve view

// The search menu and its items.
inline constexpr const char* kFindMenu = "mnFind";                      // 検索
inline constexpr const char* kSearchForwardCommand = "mnSearch";        // 後へ検索: the entry line's lyric, forwards
inline constexpr const char* kSearchBackwardCommand = "mnSearchRev";    // 前へ検索: the same, backwards
inline constexpr const char* kFindSeparator = "mnFindSep1";             // above the moves
inline constexpr const char* kNoteNextCommand = "mnNoteNext";           // 次の音符へ移動: select the next note
inline constexpr const char* kNoteBackCommand = "mnNoteBack";           // 前の音符へ移動: select the previous note
inline constexpr const char* kSelectionTopCommand = "mnNoteSelectTop";  // 選択範囲の先頭: scroll to its first note
inline constexpr const char* kSelectionEndCommand = "mnNoteSelectEnd";  // 選択範囲の最後: scroll to its last note
inline constexpr const char* kGotoLabelCommand = "mnGotoLabel";         // ラベルへ移動: a label by name

// The project menu and its items.
inline constexpr const char* kProjectMenu = "mnProject";          // プロジェクト
inline constexpr const char* kGenerateCommand = "mnGenerate";     // wavファイルを生成: render the song
inline constexpr const char* kOutputPlayMenu = "mnOutputPlay";    // 生成ファイルを再生
inline constexpr const char* kOutputPlayCommand = "mnMCIPlay";    // 聞く: play the rendered file
inline constexpr const char* kOutputPauseCommand = "mnMCIPause";  // 一時停止: pause it
inline constexpr const char* kOutputStopCommand = "mnMCIStop";    // 停止: stop it

// The play menu and its items.
inline constexpr const char* kPlayMenu = "mnPlay";                // 再生: the audition of the selection
inline constexpr const char* kPlayCommand = "mnPlayTemp";         // 選択部分を再生: render and play the selection
inline constexpr const char* kPlayAgainCommand = "mnPlayAgain";   // もう一度再生: without rendering
inline constexpr const char* kSaveHeardCommand = "mnTempSaveAt";  // 今聞いたのを保存: save the audition file

// The ruler's popup (a right click on the ruler).
inline constexpr const char* kRulerMenu = "mnLabelTempo";                     // the ruler's popup
inline constexpr const char* kJumpMenu = "mnJumper";                          // 移動: the labels to jump to
inline constexpr const char* kJumpItems = "mnJump";                           // the labels' item array
inline constexpr const char* kJumpSeparator = "mnSeparator35";                // above the selection's ends
inline constexpr const char* kRulerSelectionTopCommand = "mnNoteSelectTop2";  // 選択範囲の先頭
inline constexpr const char* kRulerSelectionEndCommand = "mnNoteSelectEnd2";  // 選択範囲の最後
inline constexpr const char* kAddLabelCommand = "mnLabelAdd";                 // ここにラベルを追加
inline constexpr const char* kRenameLabelCommand = "mnLabelName";             // ラベルを変更
inline constexpr const char* kDeleteLabelCommand = "mnLabelDel";              // ラベルを削除
inline constexpr const char* kRulerTempoSeparator = "mnSeparator32";          // above the tempo items
inline constexpr const char* kRulerTempoCommand = "mnSetTempo2";              // テンポ: a tempo change at the note
inline constexpr const char* kDeleteTempoCommand = "mnTempoDel";              // テンポを削除

// The tools menu and its items (its note tools' and plug-ins' submenus,
// which the roll pops up too, are kNoteToolsMenu and kPluginMenu).
inline constexpr const char* kToolsMenu = "mnTools";                        // ツール
inline constexpr const char* kAutoVibratoCommand = "mnAutoBibrato";         // 波打たせる: vibrato on the selection
inline constexpr const char* kAutoCombineCommand = "mnAutoComb";            // 母音結合: join vowels
inline constexpr const char* kAutoPitchCommand = "mnAutoPitch";             // オートピッチ: portamento
inline constexpr const char* kOmakaseCommand = "mnOmakase";                 // おま☆かせ: all tools at once
inline constexpr const char* kRarivazIzarizCommand = "mnRarivazIzariz";     // RarivazIzariz: the lyric suffixes
inline constexpr const char* kVolumeFuncCommand = "mnVolumeFunc";           // DuzaviDovirurerivo: the intensities
inline constexpr const char* kToolsSeparator1 = "mnToolsSep1";              // above the note defaults
inline constexpr const char* kDefaultBaseCommand = "mnNoteDefaultBase";     // 基本設定: a new note's defaults
inline constexpr const char* kDefaultEnvelopeCommand = "mnNoteDefaultEnv";  // エンベロープ: its envelope
inline constexpr const char* kDefaultPitchCommand = "mnNoteDefaultPitch";   // ピッチコントロール: its Mode2 curve
inline constexpr const char* kEditAliasCommand = "mnEditAlias";             // 原音の設定: the voice set manager
inline constexpr const char* kEditPrefixMapCommand = "mnEditPrefixmap";     // prefixmapを編集
inline constexpr const char* kToolsSeparator2 = "mnToolsSep2";              // above the plug-ins
inline constexpr const char* kPluginItems = "mnPlugin";                     // the plug-ins' item array
inline constexpr const char* kPluginSeparator = "mnSepalator33";            // above リロード
inline constexpr const char* kReloadPluginsCommand = "mnPluginReload";      // リロード: read the plug-ins again
inline constexpr const char* kPluginFolderCommand = "mnPluginFolder";       // プラグインフォルダを開く
inline constexpr const char* kOptionsCommand = "mnOptions";                 // オプション: the options dialog

// The help menu and its items.
inline constexpr const char* kHelpMenu = "mnHelp";             // ヘルプ
inline constexpr const char* kReadmeCommand = "mnShowReadme";  // ReadMe.txt: show the read-me
inline constexpr const char* kVersionCommand = "mnVersion";    // バージョン情報: the about box

// The first toolbar row.
inline constexpr const char* kMainToolbar = "Toolbar1";                         // the first toolbar row
inline constexpr const char* kMidiConnectToggle = "chkMidiCnn";                 // IN: connect the MIDI input
inline constexpr const char* kMidiInToggle = "chkMidiIn";                       // ♪: enter notes from MIDI
inline constexpr const char* kMidiMonitorToggle = "chkMidiMon";                 // OUT: echo to the MIDI output
inline constexpr const char* kSyncScrollToggle = "chkSyncScroll";               // Sync: scroll with MTC or MIDI clock
inline constexpr const char* kRenderButton = "cmdRender";                       // Render: the Mode2 curves (Mode2 only)
inline constexpr const char* kCrossFadeP2P3Button = "cmdCrossFadeEnv";          // p2p3: as kCrossFadeP2P3Command
inline constexpr const char* kCrossFadeP1P4Button = "cmdCrossFadeEnv2";         // p1p4: as kCrossFadeP1P4Command
inline constexpr const char* kOptimizeCrossFadeButton = "cmdCorrectCrossFade";  // XF: as kOptimizeCrossFadeCommand
inline constexpr const char* kApplyCorrectionButton = "cmdAcceptAutoCorrect";   // AC: as kApplyCorrectionCommand
inline constexpr const char* kTempoBox = "txtTempo";                            // the tempo at the play line
inline constexpr const char* kEntryLine = "Text2";                              // the lyric entry line
inline constexpr const char* kEntryLineDoubleClick = "Text2.DblClick";          // command: a double click on it

// The second toolbar row.
inline constexpr const char* kViewToolbar = "Toolbar2";           // the second toolbar row
inline constexpr const char* kMode2Toggle = "chkAutoPitchMode2";  // Mode2: the automatic pitch mode
inline constexpr const char* kTraceToggle = "chkTraceMode";       // Trace: the trace mode (Mode2 only)
inline constexpr const char* kModeButtons = "optMode";            // ↖ select (0), ✎ draw (1)
inline constexpr const char* kLengthList = "Combo1";              // Length: the length of drawn notes
inline constexpr const char* kQuantizeList = "cmbQuntize";        // Quantize: the unit notes snap to

// The rest of the window.
inline constexpr const char* kVoicePicture = "Image1";   // the voice bank's picture over the roll's corner
inline constexpr const char* kLyricBox = "Text1";        // the lyric box over a note in the roll
inline constexpr const char* kLabelBox = "txtLabel";     // the label box over the ruler
inline constexpr const char* kStatusBar = "StatusBar1";  // its command takes the clicked panel, 1..4
inline constexpr const char* kStatusPanels[] = {"StatusBar1Panel1", "StatusBar1Panel2", "StatusBar1Panel3",
                                                "StatusBar1Panel4"};  // the status bar's four panels
inline constexpr const char* kPlayTimer = "tmrPlaying";       // moves the play line while sound plays
inline constexpr const char* kMidiNoteTimer = "tmrMidiNote";  // ends the preview of a note's pitch

}  // namespace nesk
