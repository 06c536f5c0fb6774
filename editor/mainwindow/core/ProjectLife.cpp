// Start-up, a new project, the title, the recent-files menu and shut-down.
#include <dirent.h>

#include <cctype>
#include <ctime>
#include <exception>
#include <filesystem>
#include <utility>

#include "mainwindow/Form1Names.h"
#include "mainwindow/MainWindowModel.h"
#include "mainwindow/Navigation.h"
#include "mainwindow/StartUp.h"
#include "pianoroll/RollMenuNames.h"
#include "pianoroll/RollScroll.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text_util.h"
#include "render/Audition.h"
#include "render/BatchErrorLog.h"
#include "render/Join.h"
#include "render/MidiDevices.h"
#include "render/RenderCache.h"
#include "render/RenderClaim.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Localisation.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"
#include "services/WaitFlags.h"
#include "songdata/BankScan.h"
#include "songdata/CharacterFile.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"

namespace nesk {

namespace {

// The plain files directly in a folder whose names end in ".wav".
std::vector<std::string> WaveFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  DIR* d = opendir(NativePath(folder).c_str());
  if (!d) return files;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (EndsWithNoCase(name, ".wav") && FileExists(folder + "\\" + name)) files.push_back(folder + "\\" + name);
  }
  closedir(d);
  return files;
}

// Runs a step whose failure is skipped silently.
template <typename F>
void Skipping(F&& step) {
  try {
    step();
  } catch (...) {
  }
}

// Runs a shut-down step: skipped silently on failure unless DebugMode, when
// the error is passed on.
template <typename F>
void Quietly(F&& step) {
  try {
    step();
  } catch (...) {
    if (EditorSettings().DebugMode) throw;
  }
}

// Removes a folder's files of the render cache's name shape, then the folder
// when that left it empty.
void RemoveCacheFolder(const std::string& folder) {
  if (!DirectoryExists(folder)) return;
  DeleteCacheWaves(folder);
  std::error_code ec;
  std::filesystem::remove(FsPath(folder), ec);  // only an empty folder goes
}

// Without its temporary folder the editor still runs, but the crash-recovery
// copy, the batch render and the audition cannot: said once at start-up.
void ReportMissingTempDir(UiPort& ui, const std::string& error) {
  ui.MessageBox(GetMessageText("一時フォルダ {1} を作成できません。自動保存、バッチでの合成、試聴は使えません。\\n{2}",
                               NativePath(nesk::TempDir()), error),
                "NESK", UiButtons::Ok, UiIcon::Warning);
}

// What the start-up did about renders of a killed editor that the user has
// to know (an old output kept under another name), in one box.
void ReportKilledRenders(UiPort& ui, const std::vector<std::string>& notices) {
  std::string text;
  for (const std::string& notice : notices) text += (text.empty() ? "" : "\r\n\r\n") + notice;
  if (!text.empty()) ui.MessageBox(text, "NESK", UiButtons::Ok, UiIcon::Warning);
}

// Runs the generator beside the programs in the default bank's folder, made
// for it when missing.
void RunVoiceGenerator(const std::string& bank) {
  StartOptions options;
  options.workingFolder = NativePath(bank);
  std::error_code ec;
  std::filesystem::create_directories(FsPath(bank), ec);
  RunProcess({NativePath(ProgramFolder() + "\\" + std::string(kGeneratorProgram))}, options);
}

}  // namespace

std::string DefaultBankFolder() { return ProgramFolder() + "\\voice\\mevo"; }

std::string GeneratorDigestFile() { return ProgramFolder() + "\\" + std::string(kGeneratorDigestFile); }

bool CheckVoiceGenerator(const std::string& folder) {
  const std::string program = folder + "\\" + std::string(kGeneratorProgram);
  if (!FileExists(program)) return false;
  std::string expected;
  if (!ReadWholeFile(GeneratorDigestFile(), expected)) return false;
  expected = TrimBlanks(expected.substr(0, expected.find_first_of("\r\n")));
  if (expected.size() != 32) return false;
  return FileMD5(program) == expected;
}

// ---------------------------------------------------------------------------
// Start-up

StartResult MainWindowModel::InitMainWindow(const std::string& commandLine) {
  const std::string bank = DefaultBankFolder();
  // 1. The default-voice generator (beside the programs) writes the default
  // bank when it is the installed one and the bank has no samples yet.
  if (CheckVoiceGenerator(ProgramFolder()) && WaveFilesIn(bank).empty()) {
    view_.LetEventsThrough();
    RunVoiceGenerator(bank);
  }
  // 2. The switches of the installer.
  if (commandLine == "/Commit") return StartResult::End;
  if (commandLine == "/Uninstall") {
    for (const std::string& file : WaveFilesIn(bank)) DeleteFile(file);
    return StartResult::End;
  }
  // 3-7: failures are skipped.
  std::string temp_error;
  Skipping([&] { InitTempDir(GetInstanceNumber(), &temp_error); });
  // What renders of an editor that was killed left beside their outputs,
  // and the logs of their runs in its temporary folder.
  std::vector<std::string> render_notices;
  Skipping([&] { RecoverKilledRenders(&render_notices); });
  Skipping([&] { RemoveKilledRunFiles(nesk::TempDir()); });
  Skipping([&] { RemoveLeftTemporaries(nesk::TempDir()); });
  // A song longer than the file-size limit allows fails to be written, as on
  // a full disk, instead of ending the editor (the library route writes it
  // in this process).
  LetWritesPastTheSizeLimitFail();
  bool splashUp = false;
  Skipping([&] { ui_.ShowSplash(), splashUp = true; });
  auto unloadSplash = [&] { if (std::exchange(splashUp, false)) ui_.UnloadSplash(); };
  Skipping([&] {
    if (CheckReadmeMarker(ProgramFolder())) ShowReadme();
  });
  bool loaded = false;
  Skipping([&] { loaded = LoadSettings(this); });
  if (!loaded) {
    EditorSettings().CacheEnable = true;
    EditorSettings().CacheDeleteOnUnload = true;
  }
  Skipping([&] { SetMode2Box(*this, EditorSettings().Mode2); });

  // 8-23: the first error ends start-up with a box titled with the
  // command line.
  auto rest = [&] {
    LoadMessages();
    viewState_.LengthIndex = 2;
    viewState_.DefaultLength = 1920;
    project_.DefaultLength = 1920;
    view_.SetListIndex(kLengthList, viewState_.LengthIndex);
    editor_.ClearUndoSteps();
    view_.SetControlText(kTempoBox, "120.0");
    project_.Tempo = 120.0f;
    ShowTempoStatus(120.0f);
    viewState_.QuantizeIndex = 2;
    viewState_.Quantize = QuantizeChoices()[2].Length;
    view_.SetListIndex(kQuantizeList, viewState_.QuantizeIndex);
    ActiveNote() = -1;
    editor_.SetModified(false);
    view_.SetStatusPanel(4, EditorSettings().MultiMove ? "M" : "");

    EditorSettingsData& s = EditorSettings();
    const std::string mevo = ProgramFolder() + "\\mevo";
    if (s.OtoList.empty() && !WaveFilesIn(mevo).empty()) s.OtoList = {GetMessageText("デフォルト") + "\t" + mevo};

    nesk::ScanVoiceBanks();
    RebuildRecentMenu();

    roll_.View.Zoom = 2.0f;
    roll_.View.RowHeight = 210;
    roll_.View.RollTopEdge = 0;
    roll_.View.BeatsPerMeasure = 4;
    commands_.SetChecked(kFourBeatsCommand, true);

    NewProject();
    view_.SetRollColours(s.COLOR_FORE, s.COLOR_BACK);
    InitPlugins();
    if (!s.FormIcon.empty()) {
      if (FileExists(s.FormIcon)) {
        view_.SetIconFile(s.FormIcon);
      } else if (FileExists(ProgramFolder() + "\\" + s.FormIcon)) {
        view_.SetIconFile(ProgramFolder() + "\\" + s.FormIcon);
      }
    }
    view_.Localize();
    editor_.SetModified(false);
    unloadSplash();  // it would cover the boxes and dialogs that follow

    if (!temp_error.empty()) ReportMissingTempDir(ui_, temp_error);
    ReportKilledRenders(ui_, render_notices);

    OfferAutosaveRecovery();
    if (!editor_.ProjectModified()) {
      std::string result;
      if (!commandLine.empty()) result = OpenByPath(commandLine);
      if (result != "LOADPROJ" && result != "VOICEDIR") LoadVoiceBank();
    }
    ScrollRowsToSong();
    ShowVoiceInfo();
  };
  if (EditorSettings().DebugMode) {
    rest();
    return StartResult::Run;
  }
  try {
    rest();
  } catch (const std::exception& e) {
    Skipping(unloadSplash);
    ui_.MessageBox(e.what(), GetMessageText("予期せぬエラー") + commandLine, UiButtons::Ok);
  } catch (...) {
    Skipping(unloadSplash);
    ui_.MessageBox("unknown error", GetMessageText("予期せぬエラー") + commandLine, UiButtons::Ok);
  }
  return StartResult::Run;
}

void MainWindowModel::OfferAutosaveRecovery() {
  const std::string autosave = nesk::TempDir() + "\\temp$$$.nks";
  if (nesk::TempDir().empty() || !FileExists(autosave)) return;
  const UiAnswer answer =
      ui_.MessageBox(GetMessageText("以前に異常終了したプロジェクトが見つかりました。回復しますか？"), "NESK",
                     UiButtons::YesNo, UiIcon::Information);
  if (answer != UiAnswer::Yes) return;
  OpenProjectFile(autosave);
  project_.ProjectPath.clear();
  knownFilePath_.clear();
  knownFileBytes_.clear();
  // The restored project's renders go to a cache folder of its own.
  project_.CacheDir = nesk::TempDir() + "\\temp$$$.cache";
  editor_.SetModified(true);
}

// At start-up the window is not laid out yet: the rows counted are those of
// the roll's designed height. The first window's roll is taller and shows
// the same rows from the top down, and more below them.
void MainWindowModel::ScrollRowsToSong() {
  if (!nesk::ScrollRowsToSong(roll_.View, song_, rollLayout_.Picture2.height)) return;
  view_.SetScrollValue(kRollVScroll, roll_.View.VScroll1.Value);
  RedrawRoll();
}

std::string ReadmePath() { return ProgramFolder() + "\\readme.txt"; }

void MainWindowModel::ShowReadme() {
  const std::string readme = ReadmePath();
  if (FileExists(readme)) ui_.OpenWithShell(readme);
}

void MainWindowModel::LoadVoiceBank() {
  if (project_.VoiceDir.empty()) return;
  LoadOtoIni(project_.VoiceDir);
  LoadPrefixMap(project_.VoiceDir);
}

void MainWindowModel::ShowVoiceInfo() {
  VoiceName.clear();
  VoicePicture.clear();
  if (!project_.VoiceDir.empty()) {
    std::string folder = project_.VoiceDir;
    CharacterProfile profile;
    ReadCharacterTxt(folder, profile);
    VoiceName = profile.name.empty() ? FileNamePart(project_.VoiceDir) : profile.name;
    if (!profile.image.empty() && IsContainedRelativePath(profile.image)) VoicePicture = folder + "\\" + profile.image;
  }
  view_.Repaint(surface::kVoiceInfo);
}

// ---------------------------------------------------------------------------
// New project, title and recent files

std::string MainWindowModel::DefaultVoicePath() const {
  const std::vector<std::string>& banks = VoiceBankList();
  if (banks.empty()) return {};
  const std::string wanted = EditorSettings().DefaultVoice.empty() ? "デフォルト" : EditorSettings().DefaultVoice;
  auto field = [](const std::string& record, size_t n) {
    const std::vector<std::string> fields = SplitText(record, "\t");
    return n < fields.size() ? fields[n] : std::string();
  };
  for (const std::string& bank : banks) {
    if (field(bank, 0) == wanted) {
      const std::string folder = field(bank, 1);
      if (!folder.empty()) return folder;
      break;
    }
  }
  return field(banks.front(), 1);
}

void MainWindowModel::NewProject() {
  // A lyric box left open belongs to the song that goes: it closes unwritten.
  if (entry_.lyricBox.visible) {
    entry_.lyricBox.visible = false;
    view_.ShowLyricBox(entry_.lyricBox);
  }
  ClearVoiceData();
  sampleMissing_.clear();
  song_.Clear();
  song_.SelStart = song_.SelEnd = 0;

  RollView& rv = roll_.View;
  const int32_t rowHeight = rv.RowHeight > 0 ? rv.RowHeight : 210;
  const float max = (static_cast<float>(rowHeight) * 85.0f - static_cast<float>(rv.RollHeight)) /
                    static_cast<float>(rowHeight);
  int32_t scrollMax = static_cast<int32_t>(RoundHalfEven(max));
  if (scrollMax < 0) scrollMax = 55;
  rv.VScroll1.SetMax(scrollMax);
  rv.VScroll1.SetValue(scrollMax >= 28 ? 28 : static_cast<int32_t>(RoundHalfEven(scrollMax * 2.0 / 3.0)));
  roll_.Layout.Reset();
  view_.SetScrollRange(kRollVScroll, rv.VScroll1.Min, rv.VScroll1.Max);
  view_.SetScrollValue(kRollVScroll, rv.VScroll1.Value);

  project_.VoiceDir = DefaultVoicePath();
  project_.Tool1 = EditorSettings().Tool1Path;
  project_.Tool2 = EditorSettings().Tool2Path;
  project_.ProjectName = GetMessageText("新規プロジェクト");
  project_.ProjectPath.clear();
  knownFilePath_.clear();
  knownFileBytes_.clear();
  project_.CacheDir.clear();
  project_.Flags.clear();
  UpdateTitle();
  editor_.ClearUndoSteps();
  view_.SetControlText(kTempoBox, "120.0");
  project_.Tempo = 120.0f;
  ShowTempoStatus(120.0f);
}

void MainWindowModel::NewProjectCommand() {
  if (!AskSaveModified()) return;
  ProjectSettingsArgs args;
  args.ProjectName = GetMessageText("新規プロジェクト");
  args.OutFileName = "newfile.wav";
  args.OtoFolder = DefaultVoicePath();
  args.Tool1Path = EditorSettings().Tool1Path;
  args.Tool2Path = EditorSettings().Tool2Path;
  args.CacheDir = project_.CacheDir.empty() ? nesk::TempDir() + "\\temp.cache" : project_.CacheDir;
  if (ui_.ShowProjectSettings(args) == 0) return;
  NewProject();
  project_.ProjectName = args.ProjectName;
  project_.OutFile = args.OutFileName;
  project_.VoiceDir = args.OtoFolder;
  project_.Tool1 = args.Tool1Path;
  project_.Tool2 = args.Tool2Path;
  project_.Flags = args.Flags;
  project_.CacheDir.clear();
  project_.ProjectPath.clear();
  LoadVoiceBank();
  ShowVoiceInfo();
  editor_.SetModified(false);
  UpdateTitle();
  DrawRollGrid();
}

void MainWindowModel::RebuildRecentMenu() {
  std::vector<std::string> captions;
  for (const std::string& path : EditorSettings().History) captions.push_back(path);
  view_.SetMenuList(kRecentFileItems, captions);
}

// ---------------------------------------------------------------------------
// Shut-down

void MainWindowModel::RunRender(const std::function<void()>& render) {
  ++renderDepth_;
  try {
    render();
  } catch (...) {
    // A render that failed has ended all the same: the stop asked for by a
    // close is not left behind for the renders to come. The error is told
    // first; the window stays, and a close asked for again closes it.
    if (--renderDepth_ == 0 && closeAfterRender_) {
      closeAfterRender_ = false;
      StopWaiting = 0;
      AbortRequested = 0;
    }
    throw;
  }
  if (--renderDepth_ > 0 || !closeAfterRender_) return;
  closeAfterRender_ = false;
  StopWaiting = 0;
  AbortRequested = 0;
  if (CloseMainWindow()) view_.EndProgram();
}

bool MainWindowModel::CloseMainWindow() {
  if (renderDepth_ > 0) {
    closeAfterRender_ = true;
    StopRunningRender();
    return false;
  }
  unloadCancelled_ = false;
  if (editor_.ProjectModified()) {
    UiAnswer answer = UiAnswer::No;
    try {
      answer = ui_.MessageBox(GetMessageText("プロジェクトは変更されています。変更を保存しますか？"), "NESK",
                              UiButtons::YesNoCancel);
    } catch (...) {
      if (EditorSettings().DebugMode) throw;
      answer = UiAnswer::No;
    }
    if (answer == UiAnswer::Cancel) {
      unloadCancelled_ = true;
      return false;
    }
    if (answer == UiAnswer::Yes) {
      bool saved = false;
      Guard([&] { saved = SaveProject(); });
      if (!saved) {
        unloadCancelled_ = true;
        return false;
      }
    }
  }
  Guard([&] { SaveSettings(this); });

  const std::string temp = nesk::TempDir();
  if (!temp.empty()) {
    for (const char* name : {"temp.bat", "temp_helper.bat", "regen.bat", "temp$$$.nks"}) {
      Quietly([&] { DeleteFile(temp + "\\" + name); });
    }
    Quietly([&] { RemoveCacheFolder(temp + "\\temp$$$.cache"); });
  }
  Quietly([] { CloseAuditionFile(); });
  if (!temp.empty()) Quietly([&] { RemoveCacheFolder(temp + "\\temp.cache"); });
  Quietly([&] {
    if (IsDerivedCacheFolder(project_.CacheDir))
      ApplyCacheCleanupRule(project_.CacheDir, EditorSettings(), std::time(nullptr));
  });
  Quietly([] { CloseInstanceMap(); });
  Quietly([] { RemoveTempDir(); });
  Quietly([&] {
    midi_->CloseMidiIn();
    midi_->CloseMidiOut();
  });
  Quietly([&] {
    if (ui_.VoicesetManagerLoaded()) ui_.UnloadVoicesetManager();
  });
  return true;
}

bool MainWindowModel::IsDerivedCacheFolder(const std::string& cacheDir) const {
  if (cacheDir.empty() || !EndsWithNoCase(cacheDir, ".cache")) return false;
  const std::string native = NativePath(cacheDir);
  const std::string temp = nesk::TempDir();
  if (!temp.empty() && native == NativePath(temp + "\\temp$$$.cache")) return true;
  if (project_.ProjectPath.empty()) return false;
  // The folder a project file, a render batch or a saved name gives.
  for (const std::string& candidate : DerivedCacheFolders(project_.ProjectPath)) {
    if (native == NativePath(candidate)) return true;
  }
  return false;
}

}  // namespace nesk
