#include "folder_listing.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace nesk::cmd::detail {
namespace {

using Matcher = bool (*)(std::string_view, std::string_view);

bool Accepts(std::string_view name, std::string_view prefix, Matcher matches, std::string_view pattern) {
  if (name == "." || name == "..") return false;
  return name.substr(0, prefix.size()) == prefix && matches(pattern, name);
}

}  // namespace

// File systems whose every change goes through this machine's kernel, which
// reports it to inotify.
bool ChangesAreReported(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
    case 0xF2F52010UL:  // f2fs
    case 0x794C7630UL:  // overlayfs
      return true;
    default:
      return false;
  }
}

namespace {

struct FolderId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FolderId&) const = default;
};

std::optional<FolderId> IdOf(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

std::optional<FolderId> IdOfPath(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  return IdOf(st);
}

class Listings {
 public:
  ~Listings() {
    if (fd_ >= 0) close(fd_);
  }

  // The kept names of `folder`, brought up to date; null when the folder is
  // to be read afresh.
  const std::set<std::string>* Names(const std::string& folder) {
    if (!Usable()) return nullptr;
    const std::optional<FolderId> id = IdOfPath(folder);
    if (!id || !ChangesAreReported(folder)) return nullptr;
    if (!Drain()) return nullptr;
    auto kept = folders_.find(*id);
    if (kept != folders_.end() && kept->second.complete) return &kept->second.names;
    return Watch(folder, *id);
  }

 private:
  struct Folder {
    int wd = -1;
    bool complete = false;
    std::set<std::string> names;
  };

  bool Usable() {
    if (fd_ == -1) {
      fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) fd_ = -2;
    }
    return fd_ >= 0;
  }

  // Starts following the folder, then reads it. A change made between the two
  // is both in the reading and among the events, which come after it and so
  // leave the names as the folder now has them.
  const std::set<std::string>* Watch(const std::string& folder, FolderId id) {
    constexpr uint32_t kEvents =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    const int wd = inotify_add_watch(fd_, folder.c_str(), kEvents);
    if (wd < 0) return nullptr;
    DIR* d = opendir(folder.c_str());
    if (!d) return nullptr;
    std::set<std::string> names;
    struct stat st {};
    const bool same = fstat(dirfd(d), &st) == 0 && IdOf(st) == id;
    while (same) {
      errno = 0;
      dirent* e = readdir(d);
      if (!e) break;
      std::string_view name(e->d_name);
      if (name != "." && name != "..") names.emplace(name);
    }
    const bool read_whole = same && errno == 0;
    closedir(d);
    // The watch must be on the folder read: the path may have been given to
    // another folder in between.
    if (!read_whole || IdOfPath(folder) != id) return nullptr;
    // A watch on a folder followed before under another path has the same
    // descriptor.
    if (auto old = by_wd_.find(wd); old != by_wd_.end() && old->second != id) folders_.erase(old->second);
    by_wd_[wd] = id;
    Folder& kept = folders_[id];
    kept.wd = wd;
    kept.names = std::move(names);
    kept.complete = true;
    if (!Drain()) return nullptr;
    auto now = folders_.find(id);
    return now != folders_.end() && now->second.complete ? &now->second.names : nullptr;
  }

  // Applies every reported change; false when inotify failed.
  bool Drain() {
    alignas(inotify_event) char events[16384];
    for (;;) {
      const ssize_t n = read(fd_, events, sizeof events);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return true;
        Forget();
        return false;
      }
      if (n == 0) return true;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        Apply(*e);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  void Apply(const inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
      // Events were lost: every folder is read again when next matched.
      for (auto& [id, folder] : folders_) folder.complete = false;
      return;
    }
    auto owner = by_wd_.find(e.wd);
    if (owner == by_wd_.end()) return;
    auto folder = folders_.find(owner->second);
    if (e.mask & IN_IGNORED) {
      if (folder != folders_.end()) folders_.erase(folder);
      by_wd_.erase(owner);
      return;
    }
    if (folder == folders_.end()) return;
    if (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      folder->second.complete = false;
      return;
    }
    if (e.len == 0) return;
    const std::string name(e.name);  // padded with NULs
    if (e.mask & (IN_CREATE | IN_MOVED_TO)) folder->second.names.insert(name);
    if (e.mask & (IN_DELETE | IN_MOVED_FROM)) folder->second.names.erase(name);
  }

  void Forget() {
    close(fd_);
    fd_ = -2;
    folders_.clear();
    by_wd_.clear();
  }

  int fd_ = -1;  // -2: inotify cannot be used
  std::map<FolderId, Folder> folders_;
  std::map<int, FolderId> by_wd_;
};

}  // namespace

std::vector<std::string> ReadFolderEntries(const std::string& folder, std::string_view prefix, Matcher matches,
                                           std::string_view pattern) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (Accepts(name, prefix, matches, pattern)) out.emplace_back(name);
  }
  closedir(d);
  return out;
}

std::vector<std::string> FolderEntriesWithPrefix(const std::string& folder, std::string_view prefix,
                                                 Matcher matches, std::string_view pattern) {
  static Listings listings;
  const std::set<std::string>* names = listings.Names(folder);
  if (!names) return ReadFolderEntries(folder, prefix, matches, pattern);
  std::vector<std::string> out;
  for (auto it = names->lower_bound(std::string(prefix)); it != names->end(); ++it) {
    if (it->compare(0, prefix.size(), prefix) != 0) break;
    if (Accepts(*it, prefix, matches, pattern)) out.push_back(*it);
  }
  return out;
}

}  // namespace nesk::cmd::detail
