// Opening and saving the project, and opening paths from outside (the
// command line and dropped files).
#include <cctype>

#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ProjectPaths.h"
#include "mainwindow/StartUp.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "render/BatchFile.h"
#include "services/EditorSettings.h"
#include "services/Localisation.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"
#include "songdata/CharacterFile.h"
#include "songdata/Install.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/ProjectFile.h"

namespace nesk {

namespace {

// The cast to unsigned char matters for paths with Japanese names: their bytes above 0x7F can be
// negative as plain char, and tolower is undefined for such values.
std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// For "a.nks" the second entry is "a.nks.cache". IsDerivedCacheFolder matches the project's cache
// folder against this list, so a folder added here also comes under the cache clean-up rule when
// the window closes.
std::vector<std::string> DerivedCacheFolders(const std::string& projectPath) {
  // The project file's, and a render batch's (the path and ".cache").
  return {SavedCacheDir(projectPath), projectPath + ".cache"};
}

// ---------------------------------------------------------------------------
// Opening by path

std::string MainWindowModel::OpenByPath(const std::string& rawPath) {
  // The command line of a terminal names its file from the terminal's folder.
  const std::string path = AbsoluteEnteredPath(Unquote(rawPath));
  // An empty result means nothing was opened. Start-up then loads the current project's voice bank
  // itself, as it does for every result but LOADPROJ and VOICEDIR.
  if (path.empty() || !PathExists(path)) return {};
  // The last dot may belong to a folder: "C:\a.b\song" gives ".b\song", which matches no extension
  // and falls through to the folder test.
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : LowerAscii(path.substr(dot));
  std::string result;
  if (ext == ".nks") {
    // Asked before anything is replaced, so a cancel or a failed save leaves the open project as
    // it was.
    if (!AskSaveModified()) return {};
    OpenProjectFile(path);
    UpdateTitle();
    AddHistory(project_.ProjectPath);
    RebuildRecentMenu();
    result = "LOADPROJ";
  } else if (ext == ".zip" || ext == ".nka") {
    InstallArchive(path, *this);
    result = ext == ".zip" ? "INSTZIP" : "INSTNKA";
  } else if (DirectoryExists(path)) {
    if (UseFolderAsVoiceBank(path)) {
      result = "VOICEDIR";
    } else {
      ui_.MessageBox(GetMessageText("{1} はフォルダです", path), "NESK", UiButtons::Ok, UiIcon::Critical);
      result = "NOP";
    }
  } else {
    ui_.MessageBox(GetMessageText("{1} はNESKのプロジェクトファイルではありません", path), "NESK", UiButtons::Ok,
                   UiIcon::Warning);
    result = "NOP";
  }
  view_.EnableWindow(true);
  return result;
}

// Returns true only after the user agrees and the bank is loaded; each false return comes before
// the project is touched.
bool MainWindowModel::UseFolderAsVoiceBank(const std::string& folder) {
  if (folder.empty()) return false;
  // One of the two files is enough to take the folder for a voice bank.
  if (!FileExists(folder + "\\あ.wav") && !FileExists(folder + "\\oto.ini")) return false;
  if (folder == project_.VoiceDir) return false;
  std::string where = folder;
  CharacterProfile profile;
  ReadCharacterTxt(where, profile);
  std::string name = profile.name;
  if (name.empty()) name = FileNamePart(folder);
  const UiAnswer answer =
      ui_.MessageBox(GetMessageText("音源を'{1}'にしますか？（その場所のまま利用します。インストールはされません）", name),
                     "NESK", UiButtons::OkCancel, UiIcon::Question);
  if (answer != UiAnswer::Ok) return false;
  project_.VoiceDir = folder;
  LoadOtoIni(project_.VoiceDir);
  LoadPrefixMap(project_.VoiceDir);
  ShowVoiceInfo();
  editor_.SetModified(true);
  return true;
}

// Only the first of several dropped paths is opened, and an error from opening it ends here.
void MainWindowModel::OpenDroppedFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  try {
    OpenByPath(paths.front());
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// Saving

bool MainWindowModel::AskSaveModified() {
  // True lets the caller go on and replace the project, false makes it stop. Answering Yes passes
  // on the result of the save.
  if (!editor_.ProjectModified()) return true;
  const UiAnswer answer = ui_.MessageBox(GetMessageText("プロジェクトは変更されています。変更を保存しますか？"), "NESK",
                                         UiButtons::YesNoCancel);
  if (answer == UiAnswer::Cancel) return false;
  if (answer == UiAnswer::Yes) return SaveProject();
  return true;
}

// ---------------------------------------------------------------------------
// Opening (ProjectOpen.cpp opens, ProjectSave.cpp saves)

void MainWindowModel::StartLoadedProject() {
  sampleMissing_.clear();
  play_ = PlayState{};
  editor_.SetModified(false);
  editor_.ClearUndoSteps();
  // Must come before LoadVoiceBank, which returns at once when the project names no voice folder;
  // the previous bank's data would otherwise stay in use.
  ClearVoiceData();
  LoadVoiceBank();
  ShowVoiceInfo();
  DrawRollGrid();
  RedrawNotes();
  UpdateTitle();
}

}  // namespace nesk
