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

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<std::string> DerivedCacheFolders(const std::string& projectPath) {
  std::vector<std::string> folders;
  const size_t slash = projectPath.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : projectPath.substr(0, slash + 1);
  std::string base = BaseNameWithoutExtension(projectPath);
  std::string plain;
  for (char c : base) {
    if (c != '^') plain += c;
  }
  folders.push_back(folder + plain + ".cache");
  folders.push_back(SavedCacheDir(projectPath));
  folders.push_back(projectPath + ".cache");
  return folders;
}

// ---------------------------------------------------------------------------
// Opening by path

std::string MainWindowModel::OpenByPath(const std::string& rawPath) {
  const std::string path = Unquote(rawPath);
  if (path.empty() || !PathExists(path)) return {};
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : LowerAscii(path.substr(dot));
  std::string result;
  if (ext == ".nks") {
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

bool MainWindowModel::UseFolderAsVoiceBank(const std::string& folder) {
  if (folder.empty()) return false;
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
  if (!editor_.ProjectModified()) return true;
  const UiAnswer answer = ui_.MessageBox(GetMessageText("プロジェクトは変更されています。変更を保存しますか？"), "NESK",
                                         UiButtons::YesNoCancel);
  if (answer == UiAnswer::Cancel) return false;
  if (answer == UiAnswer::Yes) return SaveProject();
  return true;
}

bool MainWindowModel::SaveProject() {
  const SaveRoute route = SaveRouteOf(project_.ProjectPath);
  if (route == SaveRoute::AskName) return SaveProjectAs();
  bool saved = false;
  Guard([&] {
    if (route == SaveRoute::ProjectFile) {
      SaveProjectFile(project_.ProjectPath);
    } else {
      // The batch route names the file it wrote: the same ".bat", or the
      // path followed by ".bat", which becomes the project's path.
      std::string path = project_.ProjectPath;
      WriteProjectBatch(*this, song_, project_, path);
      project_.ProjectPath = path;
    }
    editor_.SetModified(false);
    saved = true;
  });
  return saved;
}

bool MainWindowModel::SaveProjectAs() {
  SaveRequest request;
  request.Title = GetMessageText("名前を付けて保存");
  request.Filter = "NESKスクリプト形式(*.nks)|*.nks|すべてのファイル(*.*)|*.*";
  request.FilterIndex = 1;
  request.FileName = ProposedSaveName(project_.ProjectPath, project_.ProjectName);
  request.PromptOverwrite = true;
  request.PathMustExist = true;
  bool saved = false;
  Guard([&] {
    const std::optional<std::string> chosen = ui_.SaveFileDialog(request);
    if (!chosen) return;
    // Written in the project file's format whatever the name's extension.
    SaveProjectFile(*chosen);
    project_.ProjectPath = *chosen;
    UpdateTitle();
    AddHistory(project_.ProjectPath);
    RebuildRecentMenu();
    saved = true;
  });
  return saved;
}

void MainWindowModel::SaveProjectFile(const std::string& path) {
  const StoredProjectPaths stored = ShortProjectPaths(path, project_, CurrentProjectPlaces());
  ProjectSettings settings = RecoveryProject();
  settings.VoiceDir = stored.VoiceDir;
  settings.OutFile = stored.OutFile;
  settings.CacheDir = stored.CacheDir;
  settings.Tool1 = stored.Tool1;
  settings.Tool2 = stored.Tool2;
  WriteProjectFile(path, settings, song_);
  // The project's cache follows the file's name once the file is written.
  project_.CacheDir = stored.FullCacheDir;
  editor_.SetModified(false);
}

// ---------------------------------------------------------------------------
// Opening

void MainWindowModel::OpenProjectFile(const std::string& path) {
  ProjectSettings settings;
  settings.Tool1 = EditorSettings().Tool1Path;
  settings.Tool2 = EditorSettings().Tool2Path;
  settings.Mode2 = EditorSettings().Mode2;
  NoteSequence song;
  int32_t first = 0;
  ReadProjectFile(path, settings, first, song);
  song_ = std::move(song);
  song_.SelStart = song_.SelEnd = song_.NoteCount();
  EditorSettings().Mode2 = settings.Mode2;
  SuppressClickEvents = true;
  commands_.SetChecked("chkAutoPitchMode2", settings.Mode2);
  SuppressClickEvents = false;

  project_ = ProjectState{};
  project_.DefaultLength = viewState_.DefaultLength;
  project_.ProjectPath = path;
  project_.ProjectName = settings.ProjectName;
  project_.VoiceDir = ExpandStoredVoiceDir(settings.VoiceDir, CurrentProjectPlaces());
  // A tool line left empty in the file names no program: the configured
  // tool runs, as for a file without the line.
  auto fromProgram = [](const std::string& tool, const std::string& configured) {
    if (tool.empty()) return configured;
    return IsFullStoredPath(tool) ? tool : ProgramFolder() + "\\" + tool;
  };
  project_.Tool1 = fromProgram(settings.Tool1, EditorSettings().Tool1Path);
  project_.Tool2 = fromProgram(settings.Tool2, EditorSettings().Tool2Path);
  const std::string folder = FolderPart(path);
  auto fromProject = [&](const std::string& file) {
    return file.empty() || IsFullStoredPath(file) || folder.empty() ? file : folder + "\\" + file;
  };
  project_.OutFile = fromProject(settings.OutFile);
  // The cache follows the file's name; what the file stores has no effect,
  // so a project file cannot point the cache (and its clean-up) elsewhere.
  project_.CacheDir = DerivedCacheFolders(path).front();
  project_.Flags = settings.Flags;
  project_.Tempo = settings.Tempo;

  StartLoadedProject();
  ShowTempoStatus(project_.Tempo);
}

void MainWindowModel::StartLoadedProject() {
  sampleMissing_.clear();
  play_ = PlayState{};
  editor_.SetModified(false);
  editor_.ClearUndoSteps();
  ClearVoiceData();
  LoadVoiceBank();
  ShowVoiceInfo();
  DrawRollGrid();
  RedrawNotes();
  UpdateTitle();
}

}  // namespace nesk
