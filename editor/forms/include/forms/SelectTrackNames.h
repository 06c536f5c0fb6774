// The track chooser's controls: each value is the control's objectName.
#pragma once

namespace nesk::select_track_names {

inline constexpr const char* kWindow = "frmSelectTrack";      // the chooser itself
inline constexpr const char* kTrackList = "List1";            // the file's tracks
inline constexpr const char* kOkButton = "OKButton";
inline constexpr const char* kCancelButton = "CancelButton";
inline constexpr const char* kHintLabel = "Label1";           // what to choose

}  // namespace nesk::select_track_names
