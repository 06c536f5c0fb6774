#include "render/RenderClaim.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "render/Join.h"
#include "render/RenderCache.h"
#include "services/Instance.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordEnding = ".claim";

std::mutex g_folder_mutex;
std::string g_folder;

// The output's full path, links resolved, so that two spellings of one file
// share a record.
std::string FullPath(const std::string& output) {
  std::error_code ec;
  fs::path p = FsPath(output);
  if (p.is_relative()) p = fs::absolute(p, ec);
  const fs::path full = fs::weakly_canonical(p, ec);
  return ec ? p.lexically_normal().string() : full.string();
}

std::string RecordName(const std::string& full_path) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : full_path) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  return name + std::string(kRecordEnding);
}

// The records' folder, made private to this user when it is missing; ""
// when it is not a folder of this user's own.
std::string UsableFolder() {
  const std::string folder = NativePath(RenderClaimFolder());
  if (folder.empty()) return {};
  mkdir(folder.c_str(), 0700);
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
  return folder;
}

// Whether the descriptor still is the file at path (a record removed and
// made anew by another render is another file).
bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  if (ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  fsync(fd);
  return true;
}

// Puts back what the render a record describes left. Lines "output=",
// "aside=" and "fresh=1", each ending in LF.
void CleanUpAfter(const std::string& record) {
  std::string output, aside;
  bool fresh = false;
  size_t at = 0;
  while (at < record.size()) {
    size_t end = record.find('\n', at);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(at, end - at);
    at = end + 1;
    if (line.rfind("output=", 0) == 0) output = line.substr(7);
    if (line.rfind("aside=", 0) == 0) aside = line.substr(6);
    if (line == "fresh=1") fresh = true;
  }
  if (output.empty()) return;
  DeleteWaveParts(output);
  if (!aside.empty() && FileExists(aside)) {
    std::rename(aside.c_str(), output.c_str());
  } else if (fresh && FileExists(output) && !IsWholeCachedRender(output)) {
    unlink(output.c_str());
  }
}

}  // namespace

std::string RenderClaimFolder() {
  {
    std::lock_guard<std::mutex> hold(g_folder_mutex);
    if (!g_folder.empty()) return g_folder;
  }
  return NativePath(TempBaseFolder()) + "/nesk-renders." + std::to_string(geteuid());
}

void SetRenderClaimFolder(std::string folder) {
  std::lock_guard<std::mutex> hold(g_folder_mutex);
  g_folder = std::move(folder);
}

OutputClaim::OutputClaim(const std::string& output) : output_(FullPath(output)) {
  const std::string folder = UsableFolder();
  if (folder.empty()) {
    held_ = true;
    return;
  }
  record_ = folder + "/" + RecordName(output_);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open(record_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      record_.clear();
      held_ = true;
      return;
    }
    int rc;
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
      close(fd);
      record_.clear();
      return;  // another render writes the output
    }
    if (!SameFile(fd, record_)) {
      close(fd);  // its render ended and removed it meanwhile
      continue;
    }
    // Left by a render that was killed part-way.
    const std::string left = ReadAll(fd);
    if (!left.empty()) CleanUpAfter(left);
    WriteAll(fd, "output=" + output_ + "\n");
    fd_ = fd;
    held_ = true;
    return;
  }
  record_.clear();
  held_ = true;
}

OutputClaim::~OutputClaim() {
  if (fd_ < 0) return;
  unlink(record_.c_str());
  close(fd_);
}

void OutputClaim::Record(const std::string& aside, bool fresh) {
  if (fd_ < 0) return;
  std::string text = "output=" + output_ + "\n";
  if (!aside.empty()) text += "aside=" + NativePath(aside) + "\n";
  if (fresh) text += "fresh=1\n";
  WriteAll(fd_, text);
}

int RecoverKilledRenders() {
  const std::string folder = UsableFolder();
  if (folder.empty()) return 0;
  std::vector<std::string> records;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 6 && name.compare(name.size() - 6, 6, kRecordEnding) == 0) records.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  int cleaned = 0;
  for (const std::string& path : records) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) {
      CleanUpAfter(ReadAll(fd));
      unlink(path.c_str());
      ++cleaned;
    }
    close(fd);
  }
  return cleaned;
}

}  // namespace nesk
