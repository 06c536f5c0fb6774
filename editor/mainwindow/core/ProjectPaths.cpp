#include "mainwindow/ProjectPaths.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"
#include "songdata/BankScan.h"
#include "platform/text_util.h"

namespace nesk {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether text begins with head, "\" and "/" counting as the same character.
// Letter case counts: the file system tells folders apart by it.
bool BeginsWithPath(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (text[i] == head[i] || (IsSeparator(text[i]) && IsSeparator(head[i]))) continue;
    return false;
  }
  return true;
}

// The rest of path below folder (a folder without its final separator):
// true when path is the folder itself (rest empty) or lies inside it.
bool RestBelowFolder(std::string_view path, std::string_view folder, std::string& rest) {
  if (folder.empty() || !BeginsWithPath(path, folder)) return false;
  if (path.size() == folder.size()) {
    rest.clear();
    return true;
  }
  if (!IsSeparator(path[folder.size()])) return false;
  rest = path.substr(folder.size() + 1);
  return true;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A tool as stored: relative when it lies in the program folder.
std::string StoredTool(const std::string& tool, const ProjectPlaces& places) {
  std::string rest;
  if (!tool.empty() && tool.size() > places.ProgramFolder.size() && RestBelowFolder(tool, places.ProgramFolder, rest))
    return rest;
  return tool;
}

std::string StoredVoiceDir(const std::string& dir, const ProjectPlaces& places) {
  std::string stored;
  if (!places.HomeFolder.empty() && BeginsWithPath(dir, places.HomeFolder)) {
    stored = "%HOME%" + dir.substr(places.HomeFolder.size());
  } else if (!places.VoiceRoot.empty() && BeginsWithPath(dir, places.VoiceRoot)) {
    stored = "%VOICE%" + dir.substr(places.VoiceRoot.size());
  } else if (std::string rest; dir.size() > places.ProgramFolder.size() &&
                               RestBelowFolder(dir, places.ProgramFolder, rest)) {
    stored = rest;
  } else {
    // The name of the one installed bank that lives there; with two banks
    // in one folder the name would not say which, so the path stays.
    int matches = 0;
    std::string name;
    for (const std::string& bank : places.VoiceBanks) {
      if (BankField(bank, 1) == dir) {
        ++matches;
        name = BankField(bank, 0);
      }
    }
    stored = matches == 1 ? "*" + name : dir;
  }
  // The program folder itself is stored empty.
  if (std::string rest; RestBelowFolder(stored, places.ProgramFolder, rest)) stored = rest;
  return stored;
}

// Every capital "%HOME%" / "%VOICE%" replaced by the folder. A folder that
// ends with its separator, followed by a stored rest that begins with one,
// keeps one separator.
std::string ReplaceToken(std::string text, std::string_view token, const std::string& folder) {
  for (size_t at = text.find(token); at != std::string::npos;) {
    std::string with = folder;
    const size_t after = at + token.size();
    if (!with.empty() && IsSeparator(with.back()) && after < text.size() && IsSeparator(text[after])) with.pop_back();
    text.replace(at, token.size(), with);
    at = text.find(token, at + with.size());
  }
  return text;
}

}  // namespace

ProjectPlaces CurrentProjectPlaces() {
  ProjectPlaces places;
  places.ProgramFolder = ProgramFolder();
  places.VoiceRoot = VoiceRootFolder();
  places.HomeFolder = Env("HOME");
  places.VoiceBanks = VoiceBankList();
  return places;
}

std::string AbsoluteEnteredPath(std::string_view path) {
  if (path.empty() || IsAbsolutePath(path)) return std::string(path);
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec) return std::string(path);
  std::string out = current.string();
  for (const std::filesystem::path& part : FsPath(path)) {
    if (part.empty() || part == ".") continue;
    if (out.empty() || out.back() != '/') out += '/';
    out += part.string();
  }
  return out;
}

bool IsFullStoredPath(std::string_view path) {
  return IsAbsolutePath(path) || path.substr(0, 2) == "\\\\" || path.find(":\\") != std::string_view::npos;
}

std::string SavedCacheDir(std::string_view projectPath) {
  // From the file's own name: a dot in a folder name does not count, and
  // "^" (which a render batch would read as an escape) is left out.
  std::string base;
  for (char c : BaseNameWithoutExtension(projectPath)) {
    if (c != '^') base += c;
  }
  return FolderWithSeparator(projectPath) + base + ".cache";
}

ProjectSettings ProjectFileSettings(const ProjectState& project) {
  ProjectSettings s;
  s.ProjectName = project.ProjectName;
  s.VoiceDir = project.VoiceDir;
  s.OutFile = project.OutFile;
  s.CacheDir = project.CacheDir;
  s.Tool1 = project.Tool1;
  s.Tool2 = project.Tool2;
  s.Flags = project.Flags;
  s.Tempo = project.Tempo;
  return s;
}

StoredProjectPaths ShortProjectPaths(std::string_view projectPath, const ProjectState& project,
                                     const ProjectPlaces& places) {
  StoredProjectPaths out;
  out.FullCacheDir = SavedCacheDir(projectPath);
  out.Tool1 = StoredTool(project.Tool1, places);
  out.Tool2 = StoredTool(project.Tool2, places);
  out.VoiceDir = StoredVoiceDir(project.VoiceDir, places);
  out.CacheDir = out.FullCacheDir;
  out.OutFile = project.OutFile;
  const std::string folder = FolderWithSeparator(projectPath);
  if (!folder.empty()) {
    if (BeginsWithPath(out.CacheDir, folder)) out.CacheDir = out.CacheDir.substr(folder.size());
    if (BeginsWithPath(out.OutFile, folder)) out.OutFile = out.OutFile.substr(folder.size());
  }
  return out;
}

std::string ExpandStoredVoiceDir(const std::string& stored, const ProjectPlaces& places) {
  // The saver stores the program folder itself as an empty text.
  if (stored.empty()) return places.ProgramFolder + "\\";
  if (stored[0] == '*') {
    const std::string name = stored.substr(1);
    for (const std::string& bank : places.VoiceBanks) {
      if (BankField(bank, 0) == name) return BankField(bank, 1);
    }
    return name;
  }
  if (StartsWithNoCase(stored, "%HOME%")) return ReplaceToken(stored, "%HOME%", places.HomeFolder);
  if (StartsWithNoCase(stored, "%VOICE%")) return ReplaceToken(stored, "%VOICE%", places.VoiceRoot);
  if (!IsFullStoredPath(stored)) return places.ProgramFolder + "\\" + stored;
  return stored;
}

std::string ProposedSaveName(std::string_view projectPath, std::string_view projectName) {
  if (projectPath.empty()) return std::string(projectName);
  return FolderWithSeparator(projectPath) + BaseNameWithoutExtension(projectPath);
}

SaveRoute SaveRouteOf(std::string_view projectPath) {
  return EndsWithNoCase(projectPath, ".nks") ? SaveRoute::ProjectFile : SaveRoute::AskName;
}

std::string BankField(const std::string& record, size_t field) {
  size_t start = 0;
  for (size_t i = 0; i < field; ++i) {
    start = record.find('\t', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return record.substr(start, record.find('\t', start) - start);
}

}  // namespace nesk
