/*
 * Decides which paths count as openable with the system shell, and opens a path or reports it
 * missing. IsShellOpenablePath accepts existing folders, and existing .txt files that lie below
 * the program folder, the voice root or a listed voice bank. OpenOrSayMissing tests existence
 * only.
 */
#include "mainwindow/ShellPaths.h"

#include <filesystem>
#include <system_error>

#include "mainwindow/UiPort.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "songdata/BankScan.h"
#include "services/Messages.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

// Whether a file lies below a folder (both resolved, links followed).
bool Inside(const std::filesystem::path& file, const std::string& folder) {
  // A root without components would pass the loop below for every file.
  if (folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::weakly_canonical(FsPath(folder), ec);
  if (ec) return false;
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    // Comparing whole components keeps bank2/a.txt from counting as inside bank, which a plain
    // prefix test would allow.
    if (f == file.end() || *f != *r) return false;
  }
  return true;
}

}  // namespace

bool IsShellOpenablePath(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  if (!EndsWithNoCase(path, ".txt") || !FileExists(path)) return false;
  std::error_code ec;
  // Resolves links and dot-dot parts first, so the file's real place is compared.
  const std::filesystem::path file = std::filesystem::canonical(FsPath(path), ec);
  if (ec) return false;
  if (Inside(file, ProgramFolder()) || Inside(file, VoiceRootFolder())) return true;
  for (const std::string& bank : VoiceBankList()) {
    const std::vector<std::string> fields = SplitText(bank, "\t");
    if (fields.size() > 1 && Inside(file, fields[1])) return true;
  }
  return false;
}

void OpenOrSayMissing(UiPort& ui, const std::string& path, bool folder) {
  if (folder ? DirectoryExists(path) : FileExists(path)) {
    ui.OpenWithShell(path);
    return;
  }
  ui.MessageBox(GetMessageText(folder ? "フォルダ {1} がありません。" : "ファイル {1} がありません。", NativePath(path)),
                "NESK", UiButtons::Ok, UiIcon::Warning);
}

}  // namespace nesk
