/*
 * Drives the main window's start and close and builds its title. InitMainWindow sets up the
 * instance's temp folder first, then settings, messages, voice banks, project and plug-ins, and
 * opens a command-line path near the end. CloseMainWindow asks about unsaved work, saves the
 * settings and clears the caches and temp folder. Both act through MainWindowServices and share
 * the global EditorSettings.
 */
#include "services/MainWindowServices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"

namespace nesk {

namespace {

bool EndsWithWav(std::string_view name) {
  // Shorter names would make the substr start below zero; ".wav" alone is long enough and matches.
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

// Whether a folder holds at least one ".wav" file.
bool HasWaveFile(const std::string& folder) {
  DIR* d = opendir(NativePath(folder).c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (EndsWithWav(e->d_name) && FileExists(folder + "\\" + e->d_name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

void MainWindowServices::RemoveInstanceCache() {
  if (TempDir().empty()) return;
  const std::string cache = NativePath(TempDir() + "\\temp.cache");
  struct stat st;
  // lstat does not follow links, so a symbolic link named temp.cache is not taken for a folder and
  // is left alone.
  if (lstat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (DIR* d = opendir(cache.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string path = cache + "/" + e->d_name;
      if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
    }
    closedir(d);
  }
  // rmdir removes only an empty folder, so a cache that holds a subfolder stays.
  rmdir(cache.c_str());
}

// Project "Song" with file song.ust, modified and with no TransformTitle, gives "Song (song.ust) -
// NESK (*)".
std::string MainWindowTitle(const ProjectState& project) {
  const std::string& transform = EditorSettings().TransformTitle;
  const std::string product = transform.empty() ? "NESK" : transform;
  std::string title = project.ProjectName;
  if (!project.ProjectPath.empty()) title += " (" + FileNamePart(project.ProjectPath) + ")";
  title += " - " + product;
  if (project.ProjectModified) title += " (*)";
  return title;
}

int32_t InitMainWindow(MainWindowServices& window, std::string_view command_line_path) {
  const int32_t n = GetInstanceNumber();
  InitTempDir(n);
  window.ShowSplash();
  if (CheckReadmeMarker(ProgramFolder())) window.ShowReadme();

  bool loaded = false;
  try {
    loaded = LoadSettings(&window);
  } catch (const std::exception&) {
    loaded = false;
  }
  if (!loaded) {
    // A fresh installation (or an unreadable file) keeps renders as a cache
    // and deletes it at exit.
    EditorSettings().CacheEnable = true;
    EditorSettings().CacheDeleteOnUnload = true;
  }
  LoadMessages();

  EditorSettingsData& s = EditorSettings();
  const std::string mevo = ProgramFolder() + "\\mevo";
  // The tab parts label and folder, the same form LoadSettings makes from the comma in an OtoList
  // line.
  if (s.OtoList.empty() && HasWaveFile(mevo))
    s.OtoList = {GetMessageText("デフォルト") + "\t" + mevo};

  window.ScanVoiceBanks();
  window.NewProject();
  window.InitPlugins();
  if (LocalizableForm* form = window.LocalizationForm()) {
    LocalizeMenus(*form);
    LocalizeLabelsButtons(*form);
  }
  window.ApplyIconAndColours();
  window.OfferAutosaveRecovery();
  if (!command_line_path.empty()) window.OpenByPath(command_line_path);
  window.UnloadSplash();
  return n;
}

bool CloseMainWindow(MainWindowServices& window) {
  if (!window.AskSaveModified()) return false;
  // A failed save is kept until the clean-up has run, then passed on to the caller.
  std::exception_ptr save_error;
  try {
    SaveSettings(&window);
  } catch (...) {
    save_error = std::current_exception();
  }
  window.CloseAudition();
  window.DeleteWorkFiles();
  // Builds its path from TempDir(), so it has to run before RemoveTempDir.
  window.RemoveInstanceCache();
  window.CleanRenderCache();
  CloseInstanceMap();
  RemoveTempDir();
  window.CloseMidi();
  if (save_error) std::rethrow_exception(save_error);
  return true;
}

}  // namespace nesk
