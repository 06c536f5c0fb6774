#include "songdata/InstallStaging.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/archive_read.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "services/Messages.h"

namespace nesk {
namespace fs = std::filesystem;

namespace {

// A size for a message, rounded up: KB below a megabyte, else MB.
std::string SizeText(uint64_t bytes) {
  if (bytes < 1048576) return std::to_string((bytes + 1023) / 1024) + " KB";
  return std::to_string(bytes / 1048576 + (bytes % 1048576 != 0)) + " MB";
}

uint64_t Times(uint64_t a, uint64_t b) {
  return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

// The bytes the archive's entries unpack to, counted no further than past
// `limit` (a result above limit means "too much").
bool UnpackedSize(const std::string& archive_path, uint64_t limit, uint64_t& total) {
  total = 0;
  archive* a = OpenArchiveForReading(archive_path);
  if (!a) return false;
  archive_entry* e;
  std::vector<char> buf(65536);
  int r;
  while (total <= limit && ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN)) {
    if (archive_entry_filetype(e) != AE_IFREG) continue;
    if (archive_entry_size_is_set(e)) {
      total += static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0));
      continue;
    }
    // An entry whose header states no size is counted by its data.
    la_ssize_t got;
    while (total <= limit && (got = archive_read_data(a, buf.data(), buf.size())) > 0)
      total += static_cast<uint64_t>(got);
  }
  archive_read_free(a);
  return true;
}

}  // namespace

std::string ArchiveSizeRefusal(uint64_t packed, uint64_t unpacked, uint64_t available) {
  if (unpacked > Times(std::max<uint64_t>(packed, 1), kMaxUnpackRatio))
    return GetMessageText("展開後のサイズ（{1}）が圧縮されたサイズ（{2}）の{3}倍を超えるため、インストールしません。",
                          SizeText(unpacked), SizeText(packed), std::to_string(kMaxUnpackRatio));
  if (unpacked > available)
    return GetMessageText("展開に必要な空き容量がありません（必要 {1}、空き {2}）。", SizeText(unpacked),
                          SizeText(available));
  return {};
}

std::string CheckArchiveSize(const std::string& archive_path, const std::string& folder) {
  const std::string native = NativePath(archive_path);
  std::error_code ec;
  const uint64_t packed = fs::file_size(FsPath(archive_path), ec);
  if (ec) return {};
  struct statvfs vfs {};
  uint64_t available = 0;
  if (statvfs(NativePath(folder).c_str(), &vfs) == 0) available = Times(vfs.f_bavail, vfs.f_frsize);
  const uint64_t limit = std::min(Times(std::max<uint64_t>(packed, 1), kMaxUnpackRatio), available);
  uint64_t unpacked = 0;
  if (!UnpackedSize(native, limit, unpacked)) return {};
  return ArchiveSizeRefusal(packed, unpacked, available);
}

namespace {

constexpr std::string_view kStagingTag = ".nesk-install";
constexpr std::string_view kAsideTag = ".nesk-old";
constexpr size_t kTailLength = 6;

std::string RandomTail() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string tail;
  for (size_t k = 0; k < kTailLength; ++k) tail += kChars[pick(random)];
  return tail;
}

// Makes a new folder "<folder>/.<name><tag>XXXXXX" with the mode any new
// folder gets (0777 less the umask); "" when none could be made.
std::string MakeHiddenFolder(const std::string& folder, const std::string& name, std::string_view tag) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/." + name + std::string(tag) + RandomTail();
    if (mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// The name a hidden folder ".<name><tag>XXXXXX" was made for ("" when the
// entry has another shape).
std::string NameBefore(std::string_view entry, std::string_view tag) {
  if (entry.size() < 1 + 1 + tag.size() + kTailLength || entry[0] != '.') return {};
  const size_t at = entry.size() - kTailLength - tag.size();
  if (entry.substr(at, tag.size()) != tag) return {};
  for (size_t k = at + tag.size(); k < entry.size(); ++k)
    if (!std::isalnum(static_cast<unsigned char>(entry[k]))) return {};
  return std::string(entry.substr(1, at - 1));
}

// An exclusive lock on a folder, held while its descriptor stays open; -1
// when the folder cannot be opened or another process holds the lock.
int LockFolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void Unlock(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The parent folder held exclusively while an installation looks at or
// changes its hidden folders and its destination, so that two of them (in
// any editor) take turns: one never removes the other's staging folder
// before it is locked, nor finds the destination missing and then taken.
// The waits are short: nothing is extracted while it is held.
class ParentTurn {
 public:
  explicit ParentTurn(const std::string& parent)
      : fd_(open(NativePath(parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) FlockRetrying(fd_, LOCK_EX);
  }
  ~ParentTurn() { Unlock(fd_); }
  ParentTurn(const ParentTurn&) = delete;
  ParentTurn& operator=(const ParentTurn&) = delete;

 private:
  int fd_;
};

void RecoverInterruptedInstallsInTurn(const std::string& parent);

}  // namespace

void RecoverInterruptedInstalls(const std::string& parent) {
  const ParentTurn turn(parent);
  RecoverInterruptedInstallsInTurn(parent);
}

namespace {

void RecoverInterruptedInstallsInTurn(const std::string& parent) {
  const fs::path folder = FsPath(parent);
  std::error_code ec;
  std::vector<std::string> entries;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path().filename().string());
  for (const std::string& entry : entries) {
    const std::string staged = NameBefore(entry, kStagingTag);
    const std::string aside = NameBefore(entry, kAsideTag);
    if (staged.empty() && aside.empty()) continue;
    const std::string path = (folder / entry).string();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    // An installation still at work holds its folders locked.
    int lock = LockFolder(path);
    if (lock < 0) continue;
    const std::string home = (folder / aside).string();
    struct stat there {};
    if (!aside.empty() && lstat(home.c_str(), &there) != 0 && errno == ENOENT) {
      // Moved aside, and the new folder never took its place: the old one
      // goes back.
      rename(path.c_str(), home.c_str());
    } else {
      fs::remove_all(path, ec);
    }
    Unlock(lock);
  }
}

}  // namespace

InstallStaging::InstallStaging(const std::string& parent, const std::string& name) : parent_(parent), name_(name) {
  const ParentTurn turn(parent);
  RecoverInterruptedInstallsInTurn(parent);
  staging_ = MakeHiddenFolder(NativePath(parent), name, kStagingTag);
  if (!staging_.empty()) lock_ = LockFolder(staging_);
}

InstallStaging::~InstallStaging() {
  if (!staging_.empty()) {
    std::error_code ec;
    fs::remove_all(staging_, ec);
  }
  Unlock(lock_);
}

namespace {

// Links (or copies) every entry of `from` that `to` lacks into `to`, at the
// same place. Links are copied as links and never followed.
bool KeepOldFiles(const fs::path& from, const fs::path& to, std::error_code& ec) {
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path there = to / it->path().lexically_relative(from);
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return false;
    if (fs::exists(fs::symlink_status(there, ec))) {
      if (fs::is_directory(status) && !fs::is_directory(fs::symlink_status(there, ec))) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_directory(status)) {
      fs::create_directory(there, ec);
    } else if (fs::is_symlink(status)) {
      fs::copy_symlink(it->path(), there, ec);
    } else if (fs::is_regular_file(status)) {
      fs::create_hard_link(it->path(), there, ec);
      if (ec) {
        ec.clear();
        fs::copy_file(it->path(), there, ec);
      }
    }
    if (ec) return false;
  }
  return !ec;
}

}  // namespace

bool InstallStaging::Commit(std::string* error) {
  auto fail = [&](int err) {
    if (error) *error = std::strerror(err);
    return false;
  };
  if (staging_.empty()) return fail(errno ? errno : EIO);
  const ParentTurn turn(parent_);
  const std::string parent = NativePath(parent_);
  const std::string dest = parent + "/" + name_;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dest, ec))) {
    if (rename(staging_.c_str(), dest.c_str()) != 0) return fail(errno);
    staging_.clear();
    return true;
  }
  if (!KeepOldFiles(dest, staging_, ec)) return fail(ec.value());
  // The old folder stays locked until it is gone, so that no recovery takes
  // it for the leftover of a crash while it is moved.
  int old_lock = LockFolder(dest);
  if (renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
    // The staging name now holds the old folder.
    fs::remove_all(staging_, ec);
    staging_.clear();
    Unlock(old_lock);
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    const int err = errno;
    Unlock(old_lock);
    return fail(err);
  }
  // A file system that cannot swap two names: the old folder is moved aside
  // and the new one takes its name. A crash between the two leaves the name
  // missing and both folders hidden beside it; RecoverInterruptedInstalls
  // puts the old one back.
  const std::string aside = MakeHiddenFolder(parent, name_, kAsideTag);
  if (aside.empty() || rename(dest.c_str(), aside.c_str()) != 0) {
    const int err = errno;
    if (!aside.empty()) rmdir(aside.c_str());
    Unlock(old_lock);
    return fail(err);
  }
  if (rename(staging_.c_str(), dest.c_str()) != 0) {
    const int err = errno;
    rename(aside.c_str(), dest.c_str());
    Unlock(old_lock);
    return fail(err);
  }
  staging_.clear();
  fs::remove_all(aside, ec);
  Unlock(old_lock);
  return true;
}

InstallScratch::InstallScratch(const std::string& parent) {
  std::string pattern = NativePath(parent) + "/install.XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

InstallScratch::~InstallScratch() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace nesk
