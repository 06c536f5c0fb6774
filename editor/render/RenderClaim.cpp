#include "render/RenderClaim.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "render/Join.h"
#include "render/RenderCache.h"
#include "services/Messages.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordEnding = ".claim";
// The first line of every record: a file at the record's name without it is
// somebody else's.
constexpr const char* kRecordHead = "nesk render claim\n";
constexpr const char* kKeepTag = ".keep";
constexpr size_t kKeepDigits = 6;

std::mutex g_folder_mutex;
std::string g_index_folder;
bool g_index_folder_set = false;

// The path made absolute, its folder with links resolved where it exists.
std::string Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path p = path.is_relative() ? fs::absolute(path, ec) : path;
  const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
  return ec ? p.lexically_normal().string() : (folder / p.filename()).string();
}

// The file an output names: itself, or, when it is a symbolic link, the
// file at the end of its links (which need not exist yet).
std::string FileNamedBy(const std::string& output) {
  fs::path path = FsPath(output);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return output;
  for (int hops = 0; hops < 40 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = Absolute(to.is_absolute() ? to : path.parent_path() / to);
  }
  return Absolute(path);
}

std::string Digest(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  return name;
}

// The index folder (made private to this user when it is missing and make
// is set); "" when there is none or it is not a folder of this user's own.
std::string UsableIndexFolder(bool make) {
  const std::string folder = NativePath(RenderIndexFolder());
  if (folder.empty()) return {};
  std::error_code ec;
  if (make && !fs::exists(folder, ec)) {
    fs::create_directories(fs::path(folder).parent_path(), ec);
    mkdir(folder.c_str(), 0700);
  }
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);
  return folder;
}

std::string IndexEntryOf(const std::string& record, bool make = false) {
  const std::string folder = UsableIndexFolder(make);
  return folder.empty() ? std::string() : folder + "/" + Digest(record) + kRecordEnding;
}

// Whether the descriptor still is the file at path (a record removed and
// made anew by another render is another file).
bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether an open record is a plain file of this user's own, not shared
// under another name.
bool IsOwnRecord(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

std::string ReadRecord(int fd) {
  std::string text;
  char buf[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

// Replaces what the record says and waits until it is on the disk.
bool ReplaceRecordText(int fd, const std::string& text) {
  if (ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return fsync(fd) == 0;
}

// "device:inode:size:seconds.nanoseconds" of the file at path ("" when none).
std::string Identity(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  char text[128];
  std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  return text;
}

// Whether aside has the shape of a name the old output is set aside under.
bool IsAsideOf(const std::string& aside, const std::string& output) {
  const std::string head = output + kKeepTag;
  if (aside.size() != head.size() + kKeepDigits || aside.compare(0, head.size(), head) != 0) return false;
  for (size_t k = head.size(); k < aside.size(); ++k)
    if (!std::isxdigit(static_cast<unsigned char>(aside[k]))) return false;
  return true;
}

// Puts back what the render that left the record at record_path changed.
// Lines "aside=", "fresh=1" and "wrote=" after the head, each ending in LF;
// the output is the file the record stands beside.
void CleanUpAfter(const std::string& record_path, const std::string& record) {
  const std::string output = record_path.substr(0, record_path.size() - std::strlen(kRecordEnding));
  std::string aside, wrote;
  bool fresh = false;
  size_t at = 0;
  while (at < record.size()) {
    size_t end = record.find('\n', at);
    if (end == std::string::npos) end = record.size();
    const std::string line = record.substr(at, end - at);
    at = end + 1;
    if (line.rfind("aside=", 0) == 0) aside = line.substr(6);
    if (line.rfind("wrote=", 0) == 0) wrote = line.substr(6);
    if (line == "fresh=1") fresh = true;
  }
  DeleteWaveParts(output);
  struct stat st;
  if (IsAsideOf(aside, output) && lstat(aside.c_str(), &st) == 0) {
    std::rename(aside.c_str(), output.c_str());
  } else if (fresh && !wrote.empty() && Identity(output) == wrote && !IsWholeCachedRender(output)) {
    unlink(output.c_str());
  }
}

void RemoveIndexEntry(const std::string& record) {
  const std::string entry = IndexEntryOf(record);
  if (!entry.empty()) unlink(entry.c_str());
}

// Cleans up after the render of one listed record when its editor is gone.
bool RecoverRecord(const std::string& record) {
  const int fd = open(record.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) RemoveIndexEntry(record);
    return false;
  }
  bool cleaned = false;
  if (IsOwnRecord(fd) && FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, record)) {
    const std::string text = ReadRecord(fd);
    if (text.empty() || text.rfind(kRecordHead, 0) == 0) {
      CleanUpAfter(record, text);
      RemoveIndexEntry(record);
      unlink(record.c_str());
      cleaned = true;
    }
  }
  close(fd);
  return cleaned;
}

}  // namespace

std::string RenderIndexFolder() {
  {
    std::lock_guard<std::mutex> hold(g_folder_mutex);
    if (g_index_folder_set) return g_index_folder;
  }
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return std::string(state) + "/nesk/renders";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/state/nesk/renders";
  return {};
}

void SetRenderIndexFolder(std::string folder) {
  std::lock_guard<std::mutex> hold(g_folder_mutex);
  g_index_folder = std::move(folder);
  g_index_folder_set = !g_index_folder.empty();
}

OutputClaim::OutputClaim(const std::string& output) : target_(FileNamedBy(output)) {
  record_ = Absolute(FsPath(target_)) + kRecordEnding;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = open(record_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      why_ = std::strerror(errno);
      return;
    }
    if (!IsOwnRecord(fd)) {
      close(fd);
      why_ = GetMessageText("他のユーザーまたは他のプログラムのファイルです。");
      return;
    }
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      state_ = State::Busy;  // another render writes the output
      return;
    }
    if (!SameFile(fd, record_)) {
      close(fd);  // its render ended and removed it meanwhile
      continue;
    }
    const std::string left = ReadRecord(fd);
    if (!left.empty() && left.rfind(kRecordHead, 0) != 0) {
      close(fd);
      why_ = GetMessageText("他のユーザーまたは他のプログラムのファイルです。");
      return;
    }
    // Left by a render that was killed part-way.
    if (!left.empty()) CleanUpAfter(record_, left);
    fd_ = fd;
    if (const std::string entry = IndexEntryOf(record_, true); !entry.empty()) WriteFileAtomic(entry, record_ + "\n");
    Rewrite();
    state_ = State::Held;
    return;
  }
  why_ = std::strerror(EBUSY);
}

OutputClaim::~OutputClaim() { Release(); }

std::string OutputClaim::File() const { return record_.substr(0, record_.size() - std::strlen(kRecordEnding)); }

void OutputClaim::Release() {
  if (fd_ < 0) return;
  // The list entry goes while the lock is held: a render that claims the
  // output next lists it anew only after this record is gone.
  RemoveIndexEntry(record_);
  unlink(record_.c_str());
  close(fd_);
  fd_ = -1;
}

void OutputClaim::Rewrite() {
  std::string text = kRecordHead;
  text += "output=" + NativePath(target_) + "\n";
  if (!aside_.empty()) text += "aside=" + aside_ + "\n";
  if (fresh_) text += "fresh=1\n";
  if (!written_.empty()) text += "wrote=" + written_ + "\n";
  ReplaceRecordText(fd_, text);
}

void OutputClaim::Record(const std::string& aside, bool fresh) {
  if (fd_ < 0) return;
  aside_ = NativePath(aside);
  fresh_ = fresh;
  Rewrite();
}

void OutputClaim::RecordWritten() {
  if (fd_ < 0) return;
  written_ = Identity(NativePath(target_));
  Rewrite();
}

int RecoverKilledRenders() {
  const std::string folder = UsableIndexFolder(false);
  if (folder.empty()) return 0;
  std::vector<std::string> entries;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const size_t ending = std::strlen(kRecordEnding);
      if (name.size() > ending && name.compare(name.size() - ending, ending, kRecordEnding) == 0)
        entries.push_back(folder + "/" + name);
    }
    closedir(dir);
  }
  int cleaned = 0;
  for (const std::string& entry : entries) {
    std::string text;
    if (!ReadWholeFile(entry, text)) continue;
    const std::string record = text.substr(0, text.find('\n'));
    // Only a record of our name shape that the entry's own name stands for.
    const size_t ending = std::strlen(kRecordEnding);
    if (record.size() <= ending || record.compare(record.size() - ending, ending, kRecordEnding) != 0 ||
        IndexEntryOf(record) != entry) {
      unlink(entry.c_str());
      continue;
    }
    if (RecoverRecord(record)) ++cleaned;
  }
  return cleaned;
}

}  // namespace nesk
