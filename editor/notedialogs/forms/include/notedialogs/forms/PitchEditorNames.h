// The pitch editor's controls (the window the design calls Form2): each value
// is the control's objectName.
#pragma once

namespace nesk::pitch_editor_names {

inline constexpr const char* kWindow = "Form2";                // the editor itself
inline constexpr const char* kZoomLabel = "Label1";            // "zoom"
inline constexpr const char* kZoomInButton = "cmdZoomIn";      // "+": wider
inline constexpr const char* kZoomOutButton = "cmdZoomOut";    // "-": narrower
inline constexpr const char* kVZoomLabel = "Label5";           // "v-zoom"
inline constexpr const char* kVZoomInButton = "cmdVZoomIn";    // "+": taller
inline constexpr const char* kVZoomOutButton = "cmdVZoomOut";  // "-": flatter
inline constexpr const char* kToolLabel = "Label4";            // "tool"
inline constexpr const char* kStraightButton = "cmdStraight";  // "／": a straight line over the selection
inline constexpr const char* kCurveButton = "cmdCurve";        // "∫": a smooth curve over the selection
inline constexpr const char* kZeroButton = "cmdSetZero";       // "0": the selection to zero
inline constexpr const char* kWaveLabel = "Label3";            // "wave"
inline constexpr const char* kVibratoMoreButton = "cmdVibrato";   // "<": one half wave more
inline constexpr const char* kVibratoLessButton = "cmdVibrato2";  // ">": one half wave less
inline constexpr const char* kVibratoDepthList = "cboVibrato";    // the waves' depth
inline constexpr const char* kModeLabel = "Label2";            // "mode"
// The drawing tools: one control array, each button's "index" property is
// its PitchTool.
inline constexpr const char* kToolButtons = "optTool";
inline constexpr const char* kTextButton = "cmdText";          // "T": the points as text
inline constexpr const char* kOldDataBox = "Check1";           // "old data": the old pitch form
inline constexpr const char* kGraph = "Picture1";              // the curve over the waveform
inline constexpr const char* kHScroll = "HScroll1";            // scrolls through the note
inline constexpr const char* kVScroll = "VScroll1";            // scrolls up and down in cents
inline constexpr const char* kResetButton = "cmdReset";        // "リセット"
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::pitch_editor_names
