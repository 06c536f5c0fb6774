/*
 * Deletes temporary files left from before this process started, and takes flock locks on folders
 * that can be nested inside one process. The clean-up picks entries by name pattern, then by file
 * type, owner and age. Locks are kept in a map by native path: a FolderLock made while the path
 * has an entry only raises its count, and the last one destroyed closes the descriptor. A
 * contended lock blocks plainly, or, in the thread that registered a FolderLockWaiter, in a helper
 * thread while the waiter lets events through.
 */
#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/paths.h"

namespace nesk {
namespace {

const std::time_t g_process_start = std::time(nullptr);

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWithRandomTail(std::string_view name, std::string_view tag) {
  constexpr size_t kRandom = 6;  // the XXXXXX of mkstemp
  if (name.size() < tag.size() + kRandom) return false;
  // For "a.tmpAb12Cd" and ".tmp" this is 11 - 6 - 4 = 1, where the tag must begin.
  const size_t at = name.size() - kRandom - tag.size();
  if (name.substr(at, tag.size()) != tag) return false;
  for (size_t k = at + tag.size(); k < name.size(); ++k)
    if (!IsAlnum(name[k])) return false;
  return true;
}

// "<name>.tmp<digits>_<digits>"
bool IsNoteTempName(std::string_view name) {
  const size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view tail = name.substr(at + 4);
  const size_t cut = tail.find('_');
  // Both numbers must be there: "x.tmp12_3" has the tail "12_3" and cut 2, while "_3" and "12_"
  // fail. A second underscore fails the digit test below.
  if (cut == std::string_view::npos || cut == 0 || cut + 1 == tail.size()) return false;
  for (size_t k = 0; k < tail.size(); ++k)
    if (k != cut && !IsDigit(tail[k])) return false;
  return true;
}

}  // namespace

std::time_t ProcessStartTime() { return g_process_start; }

bool IsOwnTempName(std::string_view name) {
  if (EndsWithRandomTail(name, ".tmp")) return name.size() > 4 + 6;  // something before the tail
  // The tag and the tail are six characters each, so 12 means nothing may stand before ".copy-".
  if (name.size() == 12 && EndsWithRandomTail(name, ".copy-")) return true;
  return IsNoteTempName(name);
}

int RemoveStaleTempFiles(std::string_view folder) { return RemoveStaleTempFiles(folder, ProcessStartTime()); }

int RemoveStaleTempFiles(std::string_view folder, std::time_t before) {
  const std::string native = NativePath(folder.empty() ? std::string_view(".") : folder);
  const int dir_fd = open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  // On success the stream owns dir_fd and closedir closes it; only the failure path closes it by
  // hand.
  DIR* dir = fdopendir(dir_fd);
  if (!dir) {
    close(dir_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsOwnTempName(name)) continue;
    struct stat st;
    // A symbolic link is judged as itself, so it fails the regular-file test and its target's age
    // never counts.
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    // Times are whole seconds: a file changed in the same second as the limit is kept.
    if (st.st_mtime >= before) continue;
    if (unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

int FlockRetrying(int fd, int operation) {
  int rc;
  while ((rc = flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return rc;
}

namespace {

struct HeldLock {
  int fd = -1;  // -1: no lock was needed
  int count = 0;
  pid_t owner = 0;  // a child made by fork takes locks of its own
};

std::mutex g_waiter_mutex;
FolderLockWaiter* g_waiter = nullptr;
std::thread::id g_waiter_thread;
// Set while this thread waits, so a lock requested from an event handler blocks plainly instead of
// starting the waiter again.
thread_local bool t_waiting = false;

// The waiter for a wait in this thread, or nullptr.
FolderLockWaiter* WaiterHere() {
  std::lock_guard<std::mutex> hold(g_waiter_mutex);
  if (!g_waiter || g_waiter_thread != std::this_thread::get_id() || t_waiting) return nullptr;
  return g_waiter;
}

// Waits for the lock while the window's events go through: the blocking
// call runs in a helper thread, the window thread looks in every 100 ms.
int FlockLettingEventsThrough(int fd, int op, std::string_view folder, FolderLockWaiter& waiter) {
  struct Waiting {
    Waiting() { t_waiting = true; }
    ~Waiting() { t_waiting = false; }
  } waiting;
  waiter.BeginLockWait(folder);
  // errno belongs to each thread, so the helper returns its value and the caller's errno is set
  // from it below.
  std::future<int> locked = std::async(std::launch::async, [fd, op] { return FlockRetrying(fd, op) == 0 ? 0 : errno; });
  try {
    while (locked.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) waiter.LetEventsThrough();
  } catch (...) {
    // The caller closes the descriptor, which lets go of a lock had meanwhile.
    locked.wait();
    waiter.EndLockWait();
    throw;
  }
  const int error = locked.get();
  waiter.EndLockWait();
  if (error != 0) errno = error;
  return error == 0 ? 0 : -1;
}

// Guards the map only and is not held during flock, so a long wait does not stop other threads'
// locks.
std::mutex g_locks_mutex;
std::map<std::string, HeldLock>& Locks() {
  static std::map<std::string, HeldLock> locks;
  return locks;
}

}  // namespace

void SetFolderLockWaiter(FolderLockWaiter* waiter) {
  std::lock_guard<std::mutex> hold(g_waiter_mutex);
  g_waiter = waiter;
  g_waiter_thread = std::this_thread::get_id();
}

void RemoveFolderLockWaiter(FolderLockWaiter* waiter) {
  std::lock_guard<std::mutex> hold(g_waiter_mutex);
  // A waiter that has since been replaced leaves its successor in place.
  if (g_waiter == waiter) g_waiter = nullptr;
}

FolderLock::FolderLock(std::string_view folder, FolderLockMode mode, bool wait) {
  key_ = NativePath(folder);
  {
    std::lock_guard<std::mutex> hold(g_locks_mutex);
    auto it = Locks().find(key_);
    // After a fork the copied entry names the parent as owner; the child drops it and locks
    // through a descriptor it opens itself.
    if (it != Locks().end() && it->second.owner != getpid()) {
      Locks().erase(it);
      it = Locks().end();
    }
    if (it != Locks().end()) {
      // A second open of the folder would conflict with our own flock, so nested locks share the
      // first descriptor.
      ++it->second.count;
      held_ = true;
      return;
    }
  }
  // The lock is on the folder itself: nothing is added to it that listings,
  // clean-ups and the removal of an empty folder would have to pass over.
  const int fd = open(key_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    const int op = mode == FolderLockMode::Shared ? LOCK_SH : LOCK_EX;
    // Trying without blocking first means the waiter is called only when the lock is really
    // contended.
    int rc = FlockRetrying(fd, op | LOCK_NB);
    if (rc != 0 && errno == EWOULDBLOCK && wait) {
      if (FolderLockWaiter* waiter = WaiterHere()) {
        try {
          rc = FlockLettingEventsThrough(fd, op, key_, *waiter);
        } catch (...) {
          close(fd);
          throw;
        }
      } else {
        rc = FlockRetrying(fd, op);
      }
    }
    if (rc != 0) {
      close(fd);
      key_.clear();
      return;  // another process holds it
    }
  }
  std::lock_guard<std::mutex> hold(g_locks_mutex);
  HeldLock& lock = Locks()[key_];
  // Two threads can both get a shared flock before either records it; the later one closes its
  // descriptor and joins the count.
  if (lock.count > 0 && fd >= 0) {
    close(fd);  // another thread of ours took it meanwhile
  } else if (lock.count == 0) {
    // This is -1 when the folder could not be opened; the lock still counts as held.
    lock.fd = fd;
    lock.owner = getpid();
  }
  ++lock.count;
  held_ = true;
}

FolderLock::~FolderLock() {
  if (!held_) return;
  std::lock_guard<std::mutex> hold(g_locks_mutex);
  auto it = Locks().find(key_);
  if (it == Locks().end()) return;
  if (--it->second.count > 0) return;
  // Closing the descriptor releases the flock.
  if (it->second.fd >= 0) close(it->second.fd);
  Locks().erase(it);
}

}  // namespace nesk
