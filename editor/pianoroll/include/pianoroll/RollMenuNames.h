// The roll's controls, the main window's popup menus that the roll opens
// and their items: each value is the control's objectName in the main
// window, and for a button, toggle or menu item also the name of its command.
#pragma once

namespace nesk {

// The popup of a note (right press on a note).
inline constexpr const char* kNoteMenu = "mnTest";
// The popup of the roll's empty space.
inline constexpr const char* kRollMenu = "mnTest2";
// The popup listing the samples a note's lyric can sing.
inline constexpr const char* kSampleMenu = "mnTest3";
// The popup of a pitch point or vibrato handle in the curve view.
inline constexpr const char* kPitchPointMenu = "mnTest4";
// The note tools' submenu, popped up by the roll too.
inline constexpr const char* kNoteToolsMenu = "mnNoteTools";
// The plugins' submenu, popped up by the roll too.
inline constexpr const char* kPluginMenu = "mnPluginParent";
// The roll's request for the pressed note's sample popup: the main window
// fills kSampleItems and then opens kSampleMenu.
inline constexpr const char* kSampleMenuRequest = "AliasMenu";
// The sample popup's item array (one item per sample name).
inline constexpr const char* kSampleItems = "mnW0";

// Items of the note popup.
inline constexpr const char* kGenerateItem = "mnToneGen";            // render and play the note
inline constexpr const char* kPlayOnlyItem = "mnTonePlay";           // play the last audition again
inline constexpr const char* kCleanCacheItem = "mnCleanCache";       // delete the selection's cached renders
inline constexpr const char* kNoteMenuSeparator1 = "mnSeparator21";  // above the edits
inline constexpr const char* kCutNoteItem = "mnToneCut";             // cut the selection
inline constexpr const char* kCopyNoteItem = "mnToneCpy";            // copy the selection
inline constexpr const char* kPasteNoteItem = "mnTonePaste";         // paste at the selection
inline constexpr const char* kDeleteNoteItem = "mnToneDel";          // delete the selection
inline constexpr const char* kNoteMenuSeparator2 = "mnSeparator22";  // above the note's dialogs
inline constexpr const char* kEnvelopeItem = "mnEnvelope";           // the note's envelope dialog
inline constexpr const char* kPitchItem = "mnTonePitch";             // the note's pitch dialog
inline constexpr const char* kTempoItem = "mnSetTempo";              // a tempo change at the note
inline constexpr const char* kPropertySeparator = "mnSeparator25";   // above the property item
inline constexpr const char* kPropertyItem = "mnToneProp";           // the note property dialog

// Items of the empty space's popup.
inline constexpr const char* kWordListItem = "mnWordList";            // the sound list
inline constexpr const char* kInsertNoteItem = "mnToneIns";           // insert one note at the selection
inline constexpr const char* kRollMenuSeparator = "mnSeparator23";    // above the paste
inline constexpr const char* kPasteHereItem = "mnNotePaste";          // paste at the selection
inline constexpr const char* kSelectAllItem = "mnSelectAll2";         // select every note
inline constexpr const char* kReleaseSelectItem = "mnReleaseSelect";  // select no note

// Items of the pitch point popup.
inline constexpr const char* kShapeItems[] = {"mnCurve0", "mnCurve1", "mnCurve2", "mnCurve3"};  // S, line, R, J
inline constexpr const char* kShapeSeparator = "mnSeparator34";          // below the shapes
inline constexpr const char* kAddPointItem = "mnPBPAdd";                 // one more pitch point
inline constexpr const char* kRemovePointItem = "mnPBPDec";              // one pitch point less
inline constexpr const char* kAddVibratoItem = "mnVBRAdd";               // give the note a vibrato
inline constexpr const char* kRemoveVibratoItem = "mnVBRDel";            // take the note's vibrato away
inline constexpr const char* kPointSettingsSeparator = "mnSeparator37";  // above the settings item
inline constexpr const char* kPointSettingsItem = "mnPBMode2Prop";       // the curve settings dialog

// The roll's own controls.
inline constexpr const char* kRollPanel = "RollPanel";       // the panel holding all of them
inline constexpr const char* kRollSurface = "Picture2";      // the notes and the curves
inline constexpr const char* kKeyboardSurface = "Picture3";  // the keyboard left of the roll
inline constexpr const char* kRulerSurface = "Picture4";     // the ruler above the roll
inline constexpr const char* kRollHScroll = "HScroll1";      // the roll's horizontal scroll bar
inline constexpr const char* kRollVScroll = "VScroll1";      // the roll's vertical scroll bar
inline constexpr const char* kShowParamsToggle = "chkView";  // P: print each note's parameters
inline constexpr const char* kShowCurveToggle = "chkCurve";  // ～: the curve view
inline constexpr const char* kVoiceLabel = "lblVoice";       // the voice bank's name; a click opens Form3
// The buttons above the roll, left to right.
inline constexpr const char* kZoomInButton = "cmdZoomIn";               // ＋: wider notes
inline constexpr const char* kZoomOutButton = "cmdZoomOut";             // －: narrower notes
inline constexpr const char* kGotoTopButton = "cmdGoTop";               // |◀: scroll to the start
inline constexpr const char* kGotoEndButton = "cmdGoEnd";               // ▶|: scroll to the end
inline constexpr const char* kFirstNoteButton = "cmdNoteTop";           // ◁: scroll to the first sung note
inline constexpr const char* kLastNoteButton = "cmdNoteLast";           // ▷: scroll to the last sung note
inline constexpr const char* kLyricReplaceButton = "cmdLyricRepl";      // 置: the entry line replaces lyrics
inline constexpr const char* kLyricInsertButton = "cmdLyricIns";        // 挿: the entry line's lyrics inserted
inline constexpr const char* kInsertRestButton = "cmdInsR";             // R: a rest before the selection
inline constexpr const char* kPlaySelectionButton = "btnPlay";          // play the selection
inline constexpr const char* kPauseAuditionButton = "btnPause";         // pause the audition
inline constexpr const char* kStopAuditionButton = "btnStop";           // stop the audition
inline constexpr const char* kResetEnvelopeButton = "cmdResetEnvelop";  // E: reset the selection's envelopes
inline constexpr const char* kTallerRowsButton = "cmdHeightLarge";      // +: taller rows (under the scroll bar)
inline constexpr const char* kShorterRowsButton = "cmdHeightSmall";     // -: shorter rows

// The main window's menu items that the roll's buttons run, in the buttons'
// order: the roll names them, so they are here rather than beside the other
// menu items in mainwindow/Form1Names.h.
inline constexpr const char* kZoomInCommand = "mnZoomIn";                // 拡大: wider notes
inline constexpr const char* kZoomOutCommand = "mnZoomOut";              // 縮小: narrower notes
inline constexpr const char* kGotoTopCommand = "mnGotoTop";              // 先頭へ移動: scroll to the start
inline constexpr const char* kGotoEndCommand = "mnGotoEnd";              // 最後へ移動: scroll to the end
inline constexpr const char* kFirstNoteCommand = "mnNoteTop";            // 先頭の音符へ移動: scroll to the first sung note
inline constexpr const char* kLastNoteCommand = "mnNoteLast";            // 最後の音符へ移動: scroll to the last sung note
inline constexpr const char* kInsertRestCommand = "mnInsert";            // Rを挿入: a rest before the selection
inline constexpr const char* kPauseCommand = "mnPauseTemp";              // 一時停止: the audition
inline constexpr const char* kStopCommand = "mnStopTemp";                // 停止: the audition
inline constexpr const char* kResetEnvelopeCommand = "mnResetEnvelop";   // エンベロープを初期化
inline constexpr const char* kTallerRowsCommand = "mnHeightLarge";       // 縦幅を拡大
inline constexpr const char* kShorterRowsCommand = "mnHeightSmall";      // 縦幅を縮小
inline constexpr const char* kProjectSettingsCommand = "mnProjSetting";  // プロジェクトのプロパティ: Form3

}  // namespace nesk
