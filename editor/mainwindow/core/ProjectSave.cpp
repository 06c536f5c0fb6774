// Saving the project: the File menu's save and save-as commands, the save
// every replacing command asks for, and the project file written with its
// folders in their short stored forms. A project is always saved as a
// project file: one that came from an older project or a render batch, or
// whose path does not end in ".nks", asks for a name first.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ProjectPaths.h"
#include "mainwindow/UiPort.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"
#include "songdata/ProjectFile.h"
#include "songdata/SavedText.h"

namespace nesk {

bool ConfirmUnsavableText(UiPort& ui, const NoteSequence& song) {
  const std::string question = UnsavableTextQuestion(song);
  return question.empty() ||
         ui.MessageBox(question, "", UiButtons::YesNo, UiIcon::Warning) == UiAnswer::Yes;
}

namespace {

// Whether a save may write path: true when it is not the file the window last
// read or wrote, when it still holds exactly what the window read or wrote
// there, or when it is gone; otherwise the user says whether to replace what
// was written there since.
bool ConfirmReplacingChangedFile(UiPort& ui, const std::string& knownPath, const std::string& knownBytes,
                                 const std::string& path) {
  if (knownPath.empty() || NativePath(knownPath) != NativePath(path) || !PathExists(path)) return true;
  std::string now;
  if (ReadWholeFile(path, now) && now == knownBytes) return true;
  return ui.MessageBox(GetMessageText("{1} は、開いた後か最後に保存した後に、ほかで書き換えられています。"
                                      "上書きして保存しますか？",
                                      path),
                       "NESK", UiButtons::YesNo, UiIcon::Warning) == UiAnswer::Yes;
}

}  // namespace

bool MainWindowModel::SaveProject() {
  if (SaveRouteOf(project_.ProjectPath) == SaveRoute::AskName) return SaveProjectAs();
  bool saved = false;
  Guard([&] {
    saved = SaveProjectFile(project_.ProjectPath);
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
    // A project file always carries its extension, so the next save writes
    // the project file again.
    const std::string name = AbsoluteEnteredPath(*chosen);
    const std::string path = EndsWithNoCase(name, ".nks") ? name : name + ".nks";
    if (!SaveProjectFile(path)) return;
    project_.ProjectPath = path;
    UpdateTitle();
    AddHistory(project_.ProjectPath);
    RebuildRecentMenu();
    saved = true;
  });
  return saved;
}

bool MainWindowModel::SaveProjectFile(const std::string& path) {
  if (!ConfirmUnsavableText(ui_, song_)) return false;
  if (!ConfirmReplacingChangedFile(ui_, knownFilePath_, knownFileBytes_, path)) return false;
  const StoredProjectPaths stored = ShortProjectPaths(path, project_, CurrentProjectPlaces());
  ProjectSettings settings = RecoveryProject();
  settings.VoiceDir = stored.VoiceDir;
  settings.OutFile = stored.OutFile;
  settings.CacheDir = stored.CacheDir;
  settings.Tool1 = stored.Tool1;
  settings.Tool2 = stored.Tool2;
  std::string bytes = FormatProjectBytes(settings, song_);
  WriteProjectFile(path, settings, song_);
  knownFilePath_ = path;
  knownFileBytes_ = std::move(bytes);
  // The project's cache follows the file's name once the file is written.
  project_.CacheDir = stored.FullCacheDir;
  editor_.SetModified(false);
  return true;
}

void RegisterSaveCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kSaveCommand, [&m] {
    if (m.Editor().ProjectModified()) m.SaveProject();
  });
  t.Add(kSaveAsCommand, [&m] { m.SaveProjectAs(); });
}

}  // namespace nesk
