// The prefix map editor's controls: each value is the control's objectName.
#pragma once

namespace nesk::prefixmap_names {

inline constexpr const char* kWindow = "frmPrefixmap";  // the editor itself, also its localisation section
inline constexpr const char* kMapList = "ListView1";    // the map: key, prefix, suffix
inline constexpr const char* kKeyBox = "txtKey";        // the selected keys, read-only
inline constexpr const char* kKeyLabel = "Label1";      // "キー"
inline constexpr const char* kPrefixBox = "txtPrefix";
inline constexpr const char* kPrefixLabel = "Label2";   // "前（Prefix）"
inline constexpr const char* kSuffixBox = "txtSuffix";
inline constexpr const char* kSuffixLabel = "Label3";   // "後（Suffix）"
inline constexpr const char* kSetButton = "cmdSet";     // "セット": the boxes into the selected rows
inline constexpr const char* kClearButton = "cmdClear"; // "クリア": empties the selected rows
inline constexpr const char* kSelectAllButton = "cmdSelAll";  // "全部選択"
inline constexpr const char* kReloadButton = "cmdReload";     // "再読込"
inline constexpr const char* kOkButton = "cmdOK";
inline constexpr const char* kCancelButton = "cmdCancel";

}  // namespace nesk::prefixmap_names
