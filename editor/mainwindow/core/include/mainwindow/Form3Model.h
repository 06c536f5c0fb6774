// The project settings dialog (Form3) without its widgets: the voice-bank
// list and its menu, the voice folder, the two tool paths, the flags, the
// render cache button and what OK writes back. The dialog's form shows this
// state and forwards its clicks here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/UiPort.h"

namespace nesk {

// The texts the dialog edits; on OK all but CacheDir are written back.
using Form3Texts = ProjectSettingsArgs;

// One item of the voice menu mnVoice.
struct Form3VoiceItem {
  std::string Caption;
  bool Checked = false;
};

class Form3Model {
 public:
  // The dialog's load: voiceBanks are the VoiceBankList records
  // ("name<TAB>folder..."), useDll the setting UseDLL, tempDir the
  // per-instance folder (whose "temp.cache" is the cache of a project that
  // names none).
  void Load(const Form3Texts& inputs, const std::vector<std::string>& voiceBanks, bool useDll,
            const std::string& tempDir);

  // ---- The voice list (cboVoiceName, VoicePaths, mnVoice) ----
  // Rebuilds the list from the banks; the menu item of selectedName is checked.
  void FillVoiceList(const std::vector<std::string>& voiceBanks, const std::string& selectedName);
  // Selects the entry of folder, or appends one named name (the folder when
  // name is empty) without a menu item.
  void SelectVoiceFolder(const std::string& folder, const std::string& name);
  // The combo's click, and the click on menu item i: the folder follows the
  // entry and the menu's check marks follow the selection.
  void SelectEntry(int32_t index);
  const std::vector<std::string>& ComboItems() const { return comboItems_; }
  const std::vector<std::string>& VoicePaths() const { return voicePaths_; }
  int32_t ComboIndex() const { return comboIndex_; }
  // The combo's text: the selected entry's name, or what was set.
  std::string ComboText() const;
  void SetComboText(const std::string& text);
  // The menu: one item per registered bank; with none, the single disabled
  // "（なし）" item (MenuIsPlaceholder).
  const std::vector<Form3VoiceItem>& VoiceMenu() const { return menu_; }
  bool MenuIsPlaceholder() const { return menu_.empty(); }

  // ---- The text boxes ----
  std::string ProjectName, OutputWavName, OtoFolder, Tool1Path, Tool2Path, Flags;
  bool UseDll = false;
  // txtOtoFolder's change: red when it names no folder, black when it does;
  // an empty text keeps the colour it had. A tool box is red unless
  // IsExistingExe of its text.
  void OtoFolderChanged();
  bool OtoFolderRed() const { return otoFolderRed_; }
  // The tool boxes, their buttons and labels: enabled while the library is not used.
  bool ToolControlsEnabled() const { return !UseDll; }
  // cmdDefault: both tools back to the configured ones.
  void ResetTools(const std::string& tool1Path, const std::string& tool2Path);

  // ---- The render cache ----
  const std::string& CacheFolder() const { return cacheFolder_; }
  bool DeleteCacheEnabled() const { return deleteCacheEnabled_; }
  // Deletes the cached renders of CacheFolder (files of the render-cache
  // name shape only); returns how many were found.
  int32_t ClearProjectCache();
  // cmdDeleteCache: true when the "deleted" message is to be shown; the
  // button is disabled afterwards.
  bool DeleteCacheClicked();

  // ---- OK ----
  // Writes the dialog's texts into io (all but CacheDir), clearing the cache
  // first when the voice folder, the flags or tool 2 changed. io must hold
  // the inputs the dialog was loaded with.
  void Accept(Form3Texts& io);

  // Whether a path names an existing program: not empty, ending in ".exe"
  // (letter case as written) and an existing file. Programs built here carry
  // no ".exe"; a file whose execute bit is set counts as well.
  static bool IsExistingExe(const std::string& path);
  // Whether the bank's read-me has not been shown: it has "readme.txt" or
  // "read me.txt", and its "$read" marker is missing or out of date.
  static bool IsReadmeUnread(const std::string& folder);
  // The output name with ".wav" appended unless it ends in it (any case).
  static std::string WithWavExtension(const std::string& name);

  static constexpr std::string_view kNoVoiceItem = "（なし）";
  static constexpr std::string_view kCacheDeletedMessage = "WAV作成時の中間ファイルを全て削除しました。";

 private:
  void CheckMenu();
  void UpdateDeleteCacheButton();

  std::vector<std::string> comboItems_;
  std::vector<std::string> voicePaths_;
  std::vector<Form3VoiceItem> menu_;
  int32_t comboIndex_ = -1;
  std::string comboText_;
  std::string cacheFolder_;
  bool deleteCacheEnabled_ = false;
  bool otoFolderRed_ = false;
};

}  // namespace nesk
