// The main window's popup menus that the roll opens, and the items of them
// that the roll and the main window's commands name: each value is the
// control's objectName in the main window.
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
inline constexpr const char* kGenerateItem = "mnToneGen";      // render and play the note
inline constexpr const char* kEnvelopeItem = "mnEnvelope";     // the note's envelope dialog
inline constexpr const char* kPitchItem = "mnTonePitch";       // the note's pitch dialog
inline constexpr const char* kTempoItem = "mnSetTempo";        // a tempo change at the note
inline constexpr const char* kPropertySeparator = "mnSeparator25";
inline constexpr const char* kPropertyItem = "mnToneProp";     // the note property dialog

// Items of the pitch point popup.
inline constexpr const char* kShapeItems[] = {"mnCurve0", "mnCurve1", "mnCurve2", "mnCurve3"};  // S, line, R, J
inline constexpr const char* kShapeSeparator = "mnSeparator34";
inline constexpr const char* kAddPointItem = "mnPBPAdd";       // one more pitch point
inline constexpr const char* kRemovePointItem = "mnPBPDec";    // one pitch point less
inline constexpr const char* kAddVibratoItem = "mnVBRAdd";
inline constexpr const char* kRemoveVibratoItem = "mnVBRDel";
inline constexpr const char* kPointSettingsItem = "mnPBMode2Prop";  // the curve settings dialog

}  // namespace nesk
