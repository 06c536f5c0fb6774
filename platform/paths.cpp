/*
 * Maps between the backslash paths the editor keeps as text and the paths the system takes, and
 * does the basic file and name work on them. Functions that go to the disk with a path pass it
 * through NativePath first, so either separator will do. Those that take a name apart only cut the
 * text and accept both separators. Relative paths resolve against one program folder, found at
 * first use and shared by the whole process.
 */
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>

namespace nesk {

std::string NativePath(std::string_view path) {
  // A name read from a CP932 file names the file by the bytes it held.
  std::string p = WithKeptBytes(path);
  // Only separators change, a drive letter stays: "C:\a" gives "C:/a".
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

std::string TextPath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

std::filesystem::path FsPath(std::string_view path) { return std::filesystem::path(NativePath(path)); }

namespace {
std::string& ProgramFolderStore() {
  static std::string folder = [] {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link the current folder stands in, or an empty text when that fails too.
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
  }();
  return folder;
}
}  // namespace

const std::string& ProgramFolder() { return ProgramFolderStore(); }
// Takes no lock, and references handed out by ProgramFolder see the new text: set it before other
// threads read it.
void SetProgramFolder(std::string folder) { ProgramFolderStore() = std::move(folder); }

bool FileExists(std::string_view path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path) {
  struct stat st;
  // lstat does not follow links, so a dangling link exists here but not for FileExists.
  return lstat(NativePath(path).c_str(), &st) == 0;
}

bool ReadWholeFile(std::string_view path, std::string& bytes) {
  std::FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  // fread gives 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before fclose.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

int64_t FileSize(std::string_view path) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool DeleteFile(std::string_view path) { return unlink(NativePath(path).c_str()) == 0; }

bool MakeDirectory(std::string_view path) { return mkdir(NativePath(path).c_str(), 0777) == 0; }

std::string FileNamePart(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string FolderPart(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string FolderWithSeparator(std::string_view path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string BaseNameWithoutExtension(std::string_view path) {
  std::string name = FileNamePart(path);
  // The folder is already cut off, so its dots don't count. The last dot decides: "a.b.wav" gives
  // "a.b".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string ExtensionPart(std::string_view path) {
  const std::string name = FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ResolveAgainstProgramFolder(std::string_view path) {
  // An empty path stays empty instead of naming the program folder.
  if (path.empty() || IsAbsolutePath(path)) return NativePath(path);
  return NativePath(ProgramFolder() + "/" + std::string(path));
}

bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsContainedRelativePath(std::string_view path) {
  if (path.empty() || IsAbsolutePath(path)) return false;
  if (path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    // Whole parts are compared: "a\..\b" is refused, "a..b" passes. Links on the disk are not
    // looked at.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace nesk
