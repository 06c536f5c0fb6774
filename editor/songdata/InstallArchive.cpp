// Installing voice banks and plug-ins from archives.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "songdata/ArcUtil.h"
#include "songdata/BankScan.h"
#include "songdata/CharacterFile.h"
#include "songdata/Install.h"
#include "songdata/InstallStaging.h"
#include "songdata/Plugins.h"
#include "platform/text_util.h"

namespace nesk {

namespace {

InstallState g_state;
// The host of the extraction in progress, for the library's progress calls.
InstallHost* g_progressHost = nullptr;
// The entries the last extraction refused.
int32_t g_refused = 0;
// Why the last extraction installed nothing, when more can be said than that
// it failed.
std::string g_failure;

constexpr const char* kCrLf = "\r\n";

bool HasControlCharacter(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// One folder name, never a path: no separator, no drive, not "." or "..".
bool IsPlainFolderName(std::string_view name) {
  return !name.empty() && name != "." && name.find("..") == std::string_view::npos &&
         name.find_first_of("/\\:") == std::string_view::npos && !HasControlCharacter(name);
}

// A folder inside the archive: a relative path that never climbs out.
bool IsArchiveFolder(std::string_view path) {
  return path.find("..") == std::string_view::npos && IsContainedRelativePath(path) &&
         !HasControlCharacter(path);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

// The first name folder & k (k = 0, 1, ...) under parent that is not taken.
std::string FreeFolderName(const std::string& parent, const std::string& folder) {
  for (int64_t k = 0;; ++k) {
    std::string name = folder + std::to_string(k);
    if (!PathExists(NativePath(Join(parent, name)))) return name;
  }
}

// Removes the empty folders that the extraction of a file below contentsDir
// left in base, deepest first.
void RemoveEmptyFolders(const std::string& base, const std::string& contentsDir) {
  std::filesystem::path rel = FsPath(contentsDir).lexically_normal();
  std::error_code ec;
  while (!rel.empty() && rel != "." && rel != "/") {
    std::filesystem::path at = FsPath(base) / rel;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(at, ec)))
      std::filesystem::remove(at, ec);  // only succeeds when empty
    std::filesystem::path parent = rel.parent_path();
    if (parent == rel) break;
    rel = parent;
  }
}

struct InstallInfo {
  std::string type, folder, contentsdir, description;
};

InstallInfo ReadInstallTxt(const std::string& path) {
  InstallInfo info;
  std::string text;
  ReadCp932File(NativePath(path), text);
  for (const std::string& line : SplitTextLines(text)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.find('=', eq + 1) != std::string::npos) continue;
    const std::string key = AsciiLower(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    if (key == "type") info.type = value;
    else if (key == "folder") info.folder = value;
    else if (key == "contentsdir") info.contentsdir = value;
    else if (key == "description") info.description = value;
  }
  return info;
}

// Asks where to install: a new folder after an OK, or, when it exists, over
// it (Yes) or into the first free numbered name (No). False on Cancel.
bool ChooseDestination(InstallHost& host, const InstallInfo& info, const std::string& parent,
                       const std::string& name, bool askWhenExisting, const std::string& existingName,
                       const std::string& descriptionLine, std::string& chosen) {
  chosen = info.folder;
  if (!PathExists(NativePath(Join(parent, info.folder)))) {
    std::string text = GetMessageText("'{1}'をインストールします", name);
    if (!info.description.empty()) text += GetMessageText("\\n\\n説明：\\n{1}", info.description);
    return host.AskOkCancel(text) != InstallAnswer::Cancel;
  }
  if (!askWhenExisting) return true;
  const std::string free = FreeFolderName(parent, info.folder);
  std::string text = GetMessageText("インストール先フォルダが存在します") + kCrLf;
  text += GetMessageText("【フォルダ名】'{1}'\\n【名　　　前】'{2}'\\nここに上書きしますか？\\n",
                         info.folder, existingName) + kCrLf;
  text += GetMessageText(
              "「いいえ」を選択すると以下のフォルダ名を変えてインストールします。\\n【フォルダ名】'{1}'\\n",
              free) + kCrLf;
  if (!info.description.empty()) text += GetMessageText("'{1}'の説明：\\n{2}", name, descriptionLine);
  switch (host.AskYesNoCancel(text, GetMessageText("'{1}'のインストール中", name))) {
    case InstallAnswer::Yes:
    case InstallAnswer::Ok:
      return true;
    case InstallAnswer::No:
      chosen = free;
      return true;
    case InstallAnswer::Cancel:
      break;
  }
  return false;
}

class ProgressPanel {
 public:
  ProgressPanel(InstallHost& host, int32_t max) : host_(host) {
    host_.StartProgress(0, max, 300);
    g_progressHost = &host_;
  }
  ~ProgressPanel() {
    g_progressHost = nullptr;
    host_.EndProgress();
  }
  ProgressPanel(const ProgressPanel&) = delete;
  ProgressPanel& operator=(const ProgressPanel&) = delete;

 private:
  InstallHost& host_;
};

}  // namespace

const InstallState& GetInstallState() { return g_state; }
std::string GetInstalledType() { return g_state.Type; }
std::string GetInstalledName() { return g_state.DisplayName; }

std::string ReadNameKey(const std::string& path) {
  std::string text;
  if (!ReadCp932File(NativePath(path), text)) return {};
  for (const std::string& line : SplitTextLines(text)) {
    const size_t eq = line.find('=');
    if (AsciiLower(line.substr(0, eq)) != "name") continue;
    if (eq == std::string::npos) return {};
    std::string value = line.substr(eq + 1);
    return value.substr(0, value.find('='));
  }
  return {};
}

namespace {

// The refusal of a bank whose profile gives no name, naming what is missing:
// the profile itself (entry, as the archive would hold it), or its name line.
std::string MissingProfileText(const std::string& localFile, const std::string& entry) {
  return GetMessageText("インストール情報に不備があります") +
         (FileExists(NativePath(localFile)) ? GetMessageText("\\n{1} に name= の行がありません。", entry)
                                            : GetMessageText("\\nアーカイブに {1} がありません。", entry));
}

}  // namespace

std::string ReadInstallInfo(std::string& archivePath, std::string& message, InstallHost& host) {
  message.clear();
  // Nothing of an earlier installation may lead this one anywhere.
  g_state = InstallState{};
  if (!IsAbsolutePath(archivePath)) archivePath = Join(ProgramFolder(), archivePath);

  // The archive's descriptions are read in a folder of this installation's
  // own: another installation at once never takes them away.
  const std::string noTemp = GetMessageText("一時フォルダがないため、インストールできません。");
  if (TempDir().empty()) throw std::runtime_error(noTemp);
  const InstallScratch scratch(TempDir());
  const std::string& tempDir = scratch.Path();
  if (tempDir.empty()) throw std::runtime_error(noTemp);
  const std::string installTxt = Join(tempDir, "install.txt");
  // An install.txt left by an earlier installation is not this archive's.
  DeleteFile(NativePath(installTxt));
  g_state.EntryTotal = ArcUnzipFile(archivePath, "install.txt", tempDir);
  if (!FileExists(NativePath(installTxt))) {
    message = GetMessageText("インストール情報が見つかりません。");
    return "0";
  }

  const InstallInfo info = ReadInstallTxt(installTxt);
  if (info.type.empty() || !IsPlainFolderName(info.folder) ||
      (!info.contentsdir.empty() && !IsArchiveFolder(info.contentsdir))) {
    message = GetMessageText("インストール情報が不正です");
    return {};
  }
  g_state.Type = info.type;
  g_state.ArchivePath = archivePath;
  g_state.ContentsDir = info.contentsdir;

  const bool voiceset = info.type == "voiceset";
  if (!voiceset && info.type != "editplugin") {
    // A language archive has no destination of its own; it is not installed.
    message = GetMessageText("未対応のインストールタイプです。");
    return {};
  }

  const std::string& c = info.contentsdir;
  const std::string prefix = c.empty() ? std::string() : c + "/";
  const std::string localFolder = c.empty() ? tempDir : Join(tempDir, c);
  const std::string fileName = voiceset ? "character.txt" : "plugin.txt";
  const std::string localFile = Join(localFolder, fileName);
  DeleteFile(NativePath(localFile));

  std::string result;
  try {
    ArcUnzipFile(archivePath, prefix + fileName, tempDir);
    std::string name;
    if (FileExists(NativePath(localFile))) {
      if (voiceset) {
        std::string folder = localFolder;
        CharacterProfile profile;
        ReadCharacterTxt(folder, profile);
        name = profile.name;
      } else {
        name = ReadNameKey(localFile);
      }
    }
    if (name.empty()) {
      message = voiceset ? MissingProfileText(localFile, prefix + fileName)
                         : GetMessageText("プラグイン情報が見つかりません");
    } else {
      const std::string parent = voiceset ? VoiceRootFolder() : GetPluginFolder();
      const std::string existing = Join(parent, info.folder);
      std::string existingName;
      if (voiceset) {
        std::string folder = existing;
        CharacterProfile profile;
        if (DirectoryExists(NativePath(existing))) ReadCharacterTxt(folder, profile);
        existingName = profile.name;
      } else {
        existingName = ReadNameKey(Join(existing, "plugin.txt"));
      }
      const std::string descriptionLine =
          voiceset ? info.description : "説明:" + std::string(kCrLf) + info.description;
      std::string chosen;
      // A bank folder whose profile gives no name is overwritten without a question.
      if (!ChooseDestination(host, info, parent, name, !voiceset || !existingName.empty(), existingName,
                             descriptionLine, chosen)) {
        message = GetMessageText("インストールは中断されました");
      } else {
        g_state.DestParent = parent;
        g_state.DestFolder = chosen;
        g_state.DisplayName = name;
        if (voiceset) result = chosen;
      }
    }
  } catch (...) {
    DeleteFile(NativePath(localFile));
    DeleteFile(NativePath(installTxt));
    if (!c.empty()) RemoveEmptyFolders(tempDir, c);
    throw;
  }
  DeleteFile(NativePath(localFile));
  DeleteFile(NativePath(installTxt));
  if (!c.empty()) RemoveEmptyFolders(tempDir, c);
  return result;
}

bool ExtractArchive(InstallHost& host) {
  g_state.EntryCount = 0;
  g_refused = 0;
  g_failure.clear();
  ProgressPanel panel(host, g_state.EntryTotal);
  if (g_state.DestParent.empty() || !IsPlainFolderName(g_state.DestFolder)) return false;
  const std::string& parent = g_state.DestParent;
  std::error_code ec;
  std::filesystem::create_directories(FsPath(parent), ec);
  // Nothing is written for an archive that unpacks to absurdly much, or to
  // more than the disk holds.
  g_failure = CheckArchiveSize(g_state.ArchivePath, parent);
  if (!g_failure.empty()) return false;
  // The entries arrive in a staging folder beside the destination, which
  // takes its place only once all of them are there.
  InstallStaging staging(parent, g_state.DestFolder);
  if (staging.Path().empty()) {
    g_failure = GetMessageText("{1} に作業用のフォルダを作成できません。", NativePath(parent)) + kCrLf +
                std::strerror(errno);
    return false;
  }
  const std::string& dest = staging.Path();
  int32_t r;
  if (!g_state.ContentsDir.empty()) {
    r = ArcUnzipFolder(g_state.ArchivePath, g_state.ContentsDir, dest, ArchiveProgress);
    RemoveEmptyFolders(TempDir(), g_state.ContentsDir);
  } else {
    r = ArcUnzip(g_state.ArchivePath, dest, ArchiveProgress);
    // The archive's own description is not installed; one that the
    // destination already holds stays (Commit keeps it).
    DeleteFile(NativePath(Join(dest, "install.txt")));
  }
  g_refused = ArcRefusedEntries();
  if (r < 0) return false;
  std::string error;
  if (!staging.Commit(&error)) {
    g_failure = GetMessageText("{1} にインストールできませんでした。", NativePath(Join(parent, g_state.DestFolder))) +
                kCrLf + error;
    return false;
  }
  return true;
}

void ArchiveProgress(const char* name, int length) {
  try {
    const std::string text =
        name && length > 0 ? FromProcessText(std::string_view(name, static_cast<size_t>(length))) : std::string();
    ++g_state.EntryCount;
    if (g_progressHost) {
      g_progressHost->UpdateProgress(GetMessageText("インストール中：") + text, g_state.EntryCount);
      g_progressHost->LetEventsThrough();
    }
  } catch (...) {
    // The extraction goes on whatever the panel does.
  }
}

void InstallArchive(const std::string& archivePath, InstallHost& host) {
  std::string path = archivePath;
  std::string message;
  const std::string r = ReadInstallInfo(path, message, host);
  if (AsciiLower(path).find(".zip") != std::string::npos && r == "0") {
    host.ShowWarningBox(message + GetMessageText("\\nこのアーカイブはNESK用自動インストールファイルではありません。"));
    return;
  }
  if (!message.empty()) {
    host.ShowMessageBox(message);
    return;
  }
  if (!ExtractArchive(host)) {
    std::string text = g_failure.empty() ? GetMessageText("アーカイブの展開に失敗しました。") : g_failure;
    if (g_refused > 0) {
      text += GetMessageText("\\nインストール先の外を指す項目やリンク {1} 件は展開しませんでした。",
                             std::to_string(g_refused));
    }
    host.ShowWarningBox(text);
    return;
  }
  host.SetStatusText(GetMessageText("\"{1}\"のインストールが完了しました", g_state.DisplayName));
  if (g_state.Type == "voiceset") {
    ScanVoiceBanks();
    std::string folder = VoiceRootFolder() + r;
    std::string name;
    host.VoiceProperty().ShowDialog(folder, name, false);
  } else if (g_state.Type == "editplugin") {
    host.InitPlugins();
  }
}

}  // namespace nesk
