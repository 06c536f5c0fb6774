// Our own scratch files and the folders they share with other editors.
//
// Files are written whole through a temporary name beside them
// ("<name>.tmpXXXXXX", atomic_file.h); the resampler writes a note through
// "<note>.wav.tmp<process id>_<n>"; the command interpreter's copy joins into
// ".copy-XXXXXX". A process killed part-way leaves such a file behind for
// good. RemoveStaleTempFiles removes them the next time the folder is
// written, taking only our names and only files that nobody has touched
// since this process started (a writer still at work keeps touching its file).
//
// A render cache is shared by every editor that opens the project: one may
// render from it while another deletes from it. FolderLock is an flock on the
// folder itself (an open descriptor of it, so no file is added): renders hold
// it shared, deletions exclusively, so a deletion never takes a file a render
// is about to read.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

namespace nesk {

// Whether a file name has the shape of one of our scratch names.
bool IsOwnTempName(std::string_view name);

// Removes the regular files of the folder (not links, only this user's)
// whose names IsOwnTempName accepts and whose last change lies before
// `before` (by default: when this process started). Gives how many went.
int RemoveStaleTempFiles(std::string_view folder);
int RemoveStaleTempFiles(std::string_view folder, std::time_t before);

// When this process started (wall-clock seconds).
std::time_t ProcessStartTime();

// flock(2) that is tried again when a signal interrupts it: 0, or -1 with
// errno set (EWOULDBLOCK for LOCK_NB when another holds a conflicting lock).
int FlockRetrying(int fd, int operation);

enum class FolderLockMode { Shared, Exclusive };

// How the window thread waits for a folder lock that another process holds:
// the window goes on handling its events and says what it waits for.
class FolderLockWaiter {
 public:
  virtual ~FolderLockWaiter() = default;
  // The wait begins: another process holds the folder's lock.
  virtual void BeginLockWait(std::string_view folder) = 0;
  // Lets the pending window events through; called every 100 ms or so.
  virtual void LetEventsThrough() = 0;
  // The lock is had.
  virtual void EndLockWait() = 0;
};

// Installs the waiter for the waits of the calling thread (the window
// thread); nullptr removes it. Waits in other threads, and a wait begun
// while one is already under way, block without letting events through.
void SetFolderLockWaiter(FolderLockWaiter* waiter);
// Removes the waiter when it is the one installed.
void RemoveFolderLockWaiter(FolderLockWaiter* waiter);

class FolderLock {
 public:
  // wait: wait until the lock is had (in the thread of the installed
  // FolderLockWaiter, letting events through); otherwise give up at once
  // when another process holds a lock that conflicts. Within one process the
  // holders never wait for each other (the window thread orders them). A
  // folder that does not exist (or cannot be opened) needs no lock: Held()
  // is then true.
  FolderLock(std::string_view folder, FolderLockMode mode, bool wait);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // The holder may go on.
  bool Held() const { return held_; }

 private:
  std::string key_;
  bool held_ = false;
};

}  // namespace nesk
