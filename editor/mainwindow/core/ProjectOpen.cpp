// Opening a project file, an older project (".wsq") or a render batch
// (".bat") into the window, and the File menu's open and recent-file
// commands. A file is read into a project of its own; the window's project is
// replaced only when the reading succeeded, so a file that cannot be read
// leaves the song, its path and its modified mark as they were.
#include "mainwindow/CommandTable.h"
#include "mainwindow/Commands.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/Navigation.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/ProjectPaths.h"
#include "mainwindow/StartUp.h"
#include "platform/paths.h"
#include "platform/text_path.h"
#include "platform/text_util.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"
#include "songdata/InputBounds.h"
#include "songdata/OldProjectRead.h"
#include "songdata/OtoEntries.h"
#include "songdata/ProjectFile.h"

namespace nesk {

namespace {

// The voice bank while a file is read: empty until the file names one.
class OpeningVoice : public OldProjectVoice {
 public:
  void LoadBank(const std::string& folder, bool withPrefixMap) override {
    ClearVoiceData();
    OldProjectVoice::LoadBank(folder, withPrefixMap);
    loaded = true;
  }
  std::string AliasOfFile(std::string_view name) override {
    return loaded ? OldProjectVoice::AliasOfFile(name) : std::string(name);
  }
  std::string StripPrefixMap(int32_t note, std::string_view alias) override {
    return loaded ? OldProjectVoice::StripPrefixMap(note, alias) : std::string(alias);
  }
  bool loaded = false;
};

constexpr std::string_view kBadFormat = "ファイル形式が正しくありません";

}  // namespace

void MainWindowModel::OpenProjectFile(const std::string& rawPath) {
  std::string path = rawPath;
  if (path.size() > 1 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
  // Every folder of the project is found from the file's: the path is kept
  // absolute, whatever the caller got it from.
  path = AbsoluteEnteredPath(path);

  // The project as a new one starts, named after the file; the output file
  // keeps its value until the file sets one.
  ProjectState next = project_;
  next.VoiceDir = DefaultVoicePath();
  next.Tool1 = EditorSettings().Tool1Path;
  next.Tool2 = EditorSettings().Tool2Path;
  next.ProjectName = BaseNameWithoutExtension(path);
  next.ProjectPath = path;
  next.CacheDir.clear();
  next.Flags.clear();
  next.Tempo = 120.0f;

  ProjectSettings read = ProjectFileSettings(next);
  NoteSequence song;
  OpeningVoice voice;
  const bool projectFile = !EndsWithNoCase(path, ".wsq") && !EndsWithNoCase(path, ".bat");
  // What the file holds as it is read, so that a later save can tell whether
  // something else has written it since.
  std::string seen;
  const bool seenWhole = ReadWholeFile(path, seen);
  try {
    if (EndsWithNoCase(path, ".wsq")) {
      if (ReadOldProject(path, read, song, voice) < 0) {
        // Not a usable MIDI file: said, and the window's project stays.
        if (voice.loaded) LoadVoiceBank();
        ui_.MessageBox(std::string(kBadFormat), "");
        return;
      }
    } else if (EndsWithNoCase(path, ".bat")) {
      ReadRenderBatch(path, read, song, voice);
    } else {
      read.Tempo = 0;
      int32_t first = 0;
      if (seenWhole) {
        ReadProjectBytes(seen, read, first, song);
      } else {
        ReadProjectFile(path, read, first, song);  // says why it cannot be read
      }
    }
  } catch (...) {
    if (voice.loaded) {
      ClearVoiceData();
      LoadVoiceBank();
    }
    throw;
  }

  next.ProjectName = read.ProjectName;
  next.Tempo = BoundTempo(read.Tempo);  // old projects and batch files give any number
  next.Flags = CleanFlagText(read.Flags);
  if (projectFile) {
    // The stored short forms become full paths again. A tool line left
    // empty names no program: the configured tool runs.
    next.VoiceDir = ExpandStoredVoiceDir(read.VoiceDir, CurrentProjectPlaces());
    auto fromProgram = [](const std::string& tool, const std::string& configured) {
      if (tool.empty()) return configured;
      return IsFullStoredPath(tool) ? tool : TextPath(ProgramFolder()) + "\\" + tool;
    };
    next.Tool1 = fromProgram(read.Tool1, EditorSettings().Tool1Path);
    next.Tool2 = fromProgram(read.Tool2, EditorSettings().Tool2Path);
    const std::string folder = FolderWithSeparator(path);
    next.OutFile = read.OutFile.empty() || IsFullStoredPath(read.OutFile) || folder.empty()
                       ? read.OutFile
                       : folder + read.OutFile;
  } else {
    next.VoiceDir = read.VoiceDir;
    next.Tool1 = read.Tool1;
    next.Tool2 = read.Tool2;
    next.OutFile = read.OutFile;
  }
  // The cache follows the file's name; a cache folder stored in the file has
  // no effect, so a file cannot point the cache (and its clean-up) elsewhere.
  next.CacheDir = DerivedCacheFolders(path).front();

  // The reading succeeded: the window's project is replaced.
  NewProject();
  project_ = next;
  knownFilePath_ = path;
  knownFileBytes_ = std::move(seen);
  song_ = std::move(song);
  song_.SelStart = song_.SelEnd = song_.NoteCount();
  if (projectFile) {
    EditorSettings().Mode2 = read.Mode2;
    SetMode2Box(*this, read.Mode2);
  }
  StartLoadedProject();
  ShowTempoStatus(project_.Tempo);
}

void RegisterOpenCommands(MainWindowModel& m, CommandTable& t) {
  t.Add(kOpenCommand, [&m] {
    if (!m.AskSaveModified()) return;
    OpenRequest request;
    request.Title = GetMessageText("ファイルを開く");
    request.Filter = GetMessageText(
        "NESKスクリプト形式(*.nks)|*.nks|旧NESK形式ファイル(*.wsq)|*.wsq|すべてのファイル(*.*)|*.*");
    request.FilterIndex = 1;
    request.PathMustExist = true;
    const std::optional<std::string> path = m.Ui().OpenFileDialog(request);
    if (!path) return;
    // An archive named in the dialog is installed, as one named on the
    // command line is; never read as a project.
    if (EndsWithNoCase(*path, ".zip") || EndsWithNoCase(*path, ".nka")) {
      if (m.OpenByPath(*path).empty())
        m.Ui().MessageBox(GetMessageText("ファイルが見つかりません：{1}", *path), "NESK", UiButtons::Ok,
                          UiIcon::Warning);
      return;
    }
    m.OpenProjectFile(*path);
    m.UpdateTitle();
    AddHistory(m.Project().ProjectPath);
    m.RebuildRecentMenu();
  });
  t.AddIndexed(kRecentFileItems, [&m](int32_t index) {
    if (index <= 0) return;
    if (!m.AskSaveModified()) return;
    const std::vector<std::string>& history = EditorSettings().History;
    const std::string entry =
        static_cast<size_t>(index) <= history.size() ? history[static_cast<size_t>(index) - 1] : std::string();
    const std::string path = AbsoluteEnteredPath(entry);
    if (path.empty() || !FileExists(path)) {
      RemoveHistory(entry);
      m.Ui().MessageBox(GetMessageText("ファイルは移動されたか削除されています"), "", UiButtons::Ok, UiIcon::Warning);
    } else {
      m.OpenProjectFile(path);
      // An entry kept relative by an earlier run gives way to the full path.
      if (entry != m.Project().ProjectPath) RemoveHistory(entry);
      AddHistory(m.Project().ProjectPath);
    }
    m.RebuildRecentMenu();
  });
}

}  // namespace nesk
