// The sample entry editor's controls: each value is the control's objectName.
#pragma once

namespace nesk::oto_edit_names {

inline constexpr const char* kWindow = "frmOtoEdit";          // the editor itself
inline constexpr const char* kSurface = "surface";            // the waveform and the entry's areas
inline constexpr const char* kZoomInButton = "cmdZoomIn";     // "+"
inline constexpr const char* kZoomOutButton = "cmdZoomOut";   // "-"
inline constexpr const char* kPreviewLabel = "Label2";        // "P": a double-click plays the preview
inline constexpr const char* kSpectrumButton = "chkSpectrum"; // "s": the spectrogram on or off
inline constexpr const char* kLevelLabel = "Label4";          // "*": opens the spectrogram's level slider
inline constexpr const char* kLevelSlider = "sldLevel";       // the spectrogram's level
// The panel shown while the spectrogram is being made, and its parts.
inline constexpr const char* kBusyPanel = "Picture1";
inline constexpr const char* kBusyLabel = "Label3";           // "スペクトラム表作成中..."
inline constexpr const char* kBusyProgress = "ProgressBar1";
inline constexpr const char* kNoCacheBox = "chkNoCache";      // do not keep the spectrogram
inline constexpr const char* kNoCacheLabel = "Label6";        // "キャッシュしない"
inline constexpr const char* kPanelImage = "Image1";          // the panel's picture box, left empty
// The handles on the surface: one control array, each handle named with
// "_" and its OtoHandle appended.
inline constexpr const char* kHandles = "Label1";
inline constexpr const char* kHScroll = "HScroll1";           // scrolls through the sample
inline constexpr const char* kUpButton = "cmdUp";             // "↑": the entry above
inline constexpr const char* kDownButton = "cmdDn";           // "↓": the entry below
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";
inline constexpr const char* kSpectrumMenu = "mnSpectrum";    // "setting": colours, range, caching

}  // namespace nesk::oto_edit_names
