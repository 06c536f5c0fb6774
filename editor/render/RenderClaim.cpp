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
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/text_util.h"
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
// A scratch file made beside a file by replacing it whole (WriteFileAtomic,
// mkstemp): "<name>.tmpXXXXXX".
constexpr const char* kScratchTag = ".tmp";
constexpr const char* kScratchTemplate = ".tmpXXXXXX";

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

// Whether this user may follow the link at path (lstat gave st), by the
// kernel's own rule for links in sticky folders open to all: the link is
// the user's own or its folder owner's, or its folder is not both sticky and
// writable by all. In a shared folder such as /tmp another user's link
// could otherwise turn a render against any file of the user's.
bool MayFollow(const fs::path& link, const struct stat& st) {
  if (st.st_uid == geteuid()) return true;
  struct stat folder;
  if (stat(link.parent_path().c_str(), &folder) != 0) return false;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return folder.st_uid == st.st_uid;
}

// The file an output names: itself, or, when it is a symbolic link, the
// file at the end of its links. A link this user may not follow ends the
// walk: refused names it, and nothing is given.
std::string FileNamedBy(const std::string& output, std::string& refused) {
  fs::path path = FsPath(output);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return output;
  path = Absolute(path);
  for (int hops = 0; hops < 40 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    if (!MayFollow(path, st)) {
      refused = path.string();
      return {};
    }
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = Absolute(to.is_absolute() ? to : path.parent_path() / to);
  }
  return Absolute(path);
}

// Whether a link's end may take the song: a WAV file there already, or a
// new file of a WAV's name; never a file of another kind, a folder or a
// device.
bool MayTakeSong(const std::string& path) {
  if (AsciiLower(ExtensionPart(path)) != ".wav") return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

// Whether name is that of a scratch file made beside the file base.
bool IsScratchOf(const std::string& name, const std::string& base) {
  return name.size() == base.size() + std::strlen(kScratchTemplate) && name.rfind(base + kScratchTag, 0) == 0 &&
         IsOwnTempName(name);
}

// The owner this user's new files get in folder, seen on a file made there
// for the purpose (without a name where the file system allows it, else as
// a scratch file of base, removed at once). Mostly the user's own id; a
// volume that shows fixed or mapped owners gives another. Nothing (errno
// set) when no file can be made there.
std::optional<uid_t> NewFileOwner(const std::string& folder, const std::string& base) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string named = base + kScratchTemplate;
    fd = mkostemp(named.data(), O_CLOEXEC);
    if (fd >= 0) unlink(named.c_str());
  }
  if (fd < 0) return std::nullopt;
  struct stat st;
  const int seen = fstat(fd, &st);
  const int error = errno;
  close(fd);
  errno = error;
  return seen == 0 ? std::optional<uid_t>(st.st_uid) : std::nullopt;
}

enum class Owner { Mine, Other, Unknown };

// Whose the file at path (fstat or lstat gave st) is: the user's when it
// belongs to the user's id or to the owner the volume gives the user's new
// files in its folder. Unknown (errno set) when that owner cannot be seen.
Owner OwnerOf(const struct stat& st, const std::string& path) {
  if (st.st_uid == geteuid()) return Owner::Mine;
  const std::optional<uid_t> mine = NewFileOwner(fs::path(path).parent_path().string(), path);
  if (!mine) return Owner::Unknown;
  return *mine == st.st_uid ? Owner::Mine : Owner::Other;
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
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  if (st.st_uid != geteuid() && NewFileOwner(folder, folder + "/owner") != st.st_uid) return {};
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

// Whether an open record at path is a plain file of this user's own, not
// shared under another name.
Owner RecordOwner(int fd, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return Owner::Other;
  return OwnerOf(st, path);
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

// Whether text read at a record's name is a record: it begins with the
// head. (Empty: a record made on a file system where it cannot be written
// before it is named, found before its first lines.)
bool IsRecordText(const std::string& text) { return text.empty() || text.rfind(kRecordHead, 0) == 0; }

// Adds lines at the record's end and waits until they are on the disk. A
// write that fails part-way is taken back, so the record holds whole lines
// only. Gives 0, or the errno of the failure.
int AppendToRecord(int fd, const std::string& lines) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = pwrite(fd, lines.data() + done, lines.size() - done, st.st_size + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      (void)!ftruncate(fd, st.st_size);
      return error;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) == 0) return 0;
  const int error = errno;
  (void)!ftruncate(fd, st.st_size);
  return error;
}

// Puts a new folder entry on the disk. Gives 0, or the errno of the failure
// (a file system that cannot sync folders is taken as having done it).
int SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
  close(fd);
  return error;
}

// Gives a file the name path unless something is there already (EEXIST).
int NameUnnamedFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT || PathExists(self)) return errno;
  // Without /proc.
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// A new record at path holding text from the moment it has its name, locked,
// and on the disk with its folder's entry; never put in place of a file
// there already. Gives the descriptor, or -1 with errno (EEXIST: a file is
// at path, or the record was taken meanwhile).
int CreateRecord(const std::string& path, const std::string& text) {
  const std::string folder = fs::path(path).parent_path().string();
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const bool named = fd < 0;
  if (named) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    // A file system without unnamed files: the record is empty for a moment,
    // which says that nothing has been changed yet.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
      close(fd);  // another render found it first and took it as left over
      errno = EEXIST;
      return -1;
    }
  } else if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  int error = AppendToRecord(fd, text);
  bool ours = named;  // whether the name is this record's
  if (error == 0 && !named) ours = (error = NameUnnamedFile(fd, path)) == 0;
  if (error == 0) error = SyncFolder(folder);
  if (error != 0) {
    if (ours) unlink(path.c_str());
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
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

// Moves a file to a name that is free, never replacing a file there (EEXIST).
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that kind of rename.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// Removes the scratch files of the output and of its record that a killed
// render left beside them (the join's whole new output before its rename,
// an owner probe).
void RemoveScratchBeside(const std::string& output) {
  const fs::path path(output);
  const std::string folder = path.parent_path().string();
  const std::string name = path.filename().string();
  const std::string record = name + kRecordEnding;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string found = entry->d_name;
    struct stat st;
    const std::string at = folder + "/" + found;
    if ((IsScratchOf(found, name) || IsScratchOf(found, record)) && lstat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      unlink(at.c_str());
  }
  closedir(dir);
}

// Removes the scratch files of a folder that no process holds (each is held
// while it is written): those whose names `ours` takes.
void RemoveUnheldScratch(const std::string& folder, bool (*ours)(const std::string& name)) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!ours(name)) continue;
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path))
      unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

// The list's scratch files: an entry being written, an owner probe.
bool IsListScratch(const std::string& name) { return name.find(kScratchTag) != std::string::npos && IsOwnTempName(name); }

// The batch interpreter's copy before it is put at its destination.
bool IsBatchCopy(const std::string& name) { return name.rfind(".copy-", 0) == 0 && IsOwnTempName(name); }

// A free name beside the output for an old output that cannot go back to
// its name: "<name>.old.wav", "<name>.old2.wav", ... ("" when none is free).
std::string FreeKeptName(const std::string& output) {
  const fs::path path(output);
  const std::string head = (path.parent_path() / path.stem()).string() + ".old";
  for (int k = 1; k < 100; ++k) {
    const std::string name = head + (k > 1 ? std::to_string(k) : "") + path.extension().string();
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
  return {};
}

// What a record says after its head: lines "aside=", "fresh=1", "wrote=" and
// "kept=", each ending in LF (the last of each kind holds).
struct RecordLines {
  std::string aside, wrote, kept;
  bool fresh = false;
};

RecordLines ReadLines(const std::string& record) {
  RecordLines lines;
  size_t at = 0;
  for (size_t end; (end = record.find('\n', at)) != std::string::npos;) {
    const std::string line = record.substr(at, end - at);
    at = end + 1;
    if (line.rfind("aside=", 0) == 0) lines.aside = line.substr(6);
    if (line.rfind("wrote=", 0) == 0) lines.wrote = line.substr(6);
    if (line.rfind("kept=", 0) == 0) lines.kept = line.substr(5);
    if (line == "fresh=1") lines.fresh = true;
  }
  return lines;
}

std::string KeptNotice(const std::string& output, const std::string& kept) {
  return GetMessageText(
      "{1} への合成が途中で終了していました。{1} にはその後に置かれたファイルがあるため上書きせず、合成前の"
      "ファイルを {2} として残しました。",
      output, kept);
}

// Puts back what the render that left the record at record_path (open as
// fd, locked) changed; the output is the file the record stands beside.
// False when the old output could not be put back: the record stays, so
// that a later start tries again. notice gets what the user is to be told.
bool CleanUpAfter(int fd, const std::string& record_path, const std::string& record, std::string& notice) {
  const std::string output = record_path.substr(0, record_path.size() - std::strlen(kRecordEnding));
  const RecordLines lines = ReadLines(record);
  DeleteWaveParts(output);
  RemoveScratchBeside(output);
  RemoveUnheldScratch(fs::path(output).parent_path().string(), IsBatchCopy);
  const bool own_output = !lines.wrote.empty() && Identity(output) == lines.wrote;
  struct stat st;
  if (!IsAsideOf(lines.aside, output) || lstat(lines.aside.c_str(), &st) != 0) {
    // (A start that kept the old output beside a newer file and was killed
    // before it could tell.)
    if (!lines.kept.empty() && lstat(lines.kept.c_str(), &st) == 0) notice = KeptNotice(output, lines.kept);
    if (lines.fresh && own_output && !IsWholeSong(output)) unlink(output.c_str());
    return true;
  }
  // The old output goes back where the name is free or holds the render's
  // own file; a file put there since is somebody's and stays.
  if (own_output) unlink(output.c_str());
  if (MoveWithoutReplacing(lines.aside, output)) return true;
  int error = errno;
  if (error == EEXIST) {
    const std::string kept = FreeKeptName(output);
    // Recorded before the move, as every step: a kill after it still tells.
    error = kept.empty() ? EEXIST : AppendToRecord(fd, "kept=" + kept + "\n");
    if (error == 0 && MoveWithoutReplacing(lines.aside, kept)) {
      notice = KeptNotice(output, kept);
      return true;
    }
    if (error == 0) error = errno;
  }
  notice = GetMessageText("{1} への合成が途中で終了していましたが、合成前のファイル {2} を元に戻せません。\\n{3}", output,
                          lines.aside, std::strerror(error));
  return false;
}

void RemoveIndexEntry(const std::string& record) {
  const std::string entry = IndexEntryOf(record);
  if (!entry.empty()) unlink(entry.c_str());
}

// Why a record's owner cannot be judged, and what the user can do.
std::string UnjudgedRecordText(const std::string& record, const std::string& reason) {
  const std::string output = record.substr(0, record.size() - std::strlen(kRecordEnding));
  return GetMessageText(
      "{1} の合成の記録 {2} が誰のものか確かめられません（このフォルダにファイルを作成できません）。\\n{3}\\n"
      "その合成が終わっているなら、{1}.keep で始まる名前のファイルがあれば {1} に戻し、{2} を削除してください。",
      output, record, reason);
}

// Takes away a record whose render has been cleaned up after: the record
// first, so that a kill between leaves a list entry naming nothing.
void RemoveRecord(const std::string& record) {
  unlink(record.c_str());
  RemoveIndexEntry(record);
}

// Cleans up after the render of one listed record when its editor is gone.
bool RecoverRecord(const std::string& record, std::vector<std::string>& notices) {
  int fd = open(record.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  // (On a volume become read-only it is read, and the user told why nothing
  // could be put back.)
  if (fd < 0 && errno == EROFS) fd = open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) RemoveIndexEntry(record);
    return false;
  }
  bool cleaned = false;
  const Owner owner = RecordOwner(fd, record);
  if (owner == Owner::Unknown) {
    // Told once: the render into the output names the record again.
    notices.push_back(UnjudgedRecordText(record, std::strerror(errno)));
    RemoveIndexEntry(record);
  } else if (owner == Owner::Mine && FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, record)) {
    const std::string text = ReadRecord(fd);
    if (IsRecordText(text)) {
      std::string notice;
      cleaned = CleanUpAfter(fd, record, text, notice);
      if (cleaned) RemoveRecord(record);
      if (!notice.empty()) notices.push_back(notice);
    }
  }
  close(fd);
  return cleaned;
}

// Writes an entry of the list whole: a scratch file beside it, held while
// it is written and synced, then put in its place.
bool WriteEntry(const std::string& entry, const std::string& text) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string scratch = entry + kScratchTemplate;
    const int fd = mkostemp(scratch.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // A start-up may take the scratch file before it is held: then again.
    const bool held = FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, scratch);
    const bool written = held && WriteAll(fd, text) && fdatasync(fd) == 0 && rename(scratch.c_str(), entry.c_str()) == 0;
    if (held && !written) unlink(scratch.c_str());
    close(fd);
    if (written) return true;
    if (held) return false;
  }
  return false;
}

}  // namespace

std::string LinkNotFollowedAt(const std::string& path) {
  std::string refused;
  FileNamedBy(path, refused);
  return refused;
}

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

OutputClaim::OutputClaim(const std::string& output) {
  std::string refused;
  target_ = FileNamedBy(output, refused);
  if (!refused.empty()) {
    link_ = refused;
    state_ = State::LinkRefused;
    return;
  }
  if (target_ != output && !MayTakeSong(NativePath(target_))) {
    link_ = output;
    state_ = State::NotWave;
    return;
  }
  record_ = Absolute(FsPath(target_)) + kRecordEnding;
  const std::string head = std::string(kRecordHead) + "output=" + NativePath(target_) + "\n";
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Listed before it appears, so that a kill right after it leaves nothing
    // unlisted, and again once held: a render letting the same output go
    // meanwhile takes its entry away.
    ListRecord();
    fd_ = CreateRecord(record_, head);
    if (fd_ >= 0) {
      ListRecord();
      state_ = State::Held;
      return;
    }
    if (errno != EEXIST) {
      why_ = std::strerror(errno);
      state_ = State::Unwritable;
      UnlistUnlessHeld();
      return;
    }
    state_ = TakeLeftRecord();
    if (state_ == State::Busy) return;
    if (!why_.empty()) {
      UnlistUnlessHeld();
      return;
    }
  }
  state_ = State::NoRecord;
  why_ = std::strerror(EBUSY);
}

OutputClaim::~OutputClaim() { Release(); }

void OutputClaim::ListRecord() const {
  if (const std::string entry = IndexEntryOf(record_, true); !entry.empty()) WriteEntry(entry, record_ + "\n");
}

// Takes away the list entry made for a record that was not made, unless
// another render's record is at its name.
void OutputClaim::UnlistUnlessHeld() const {
  const int fd = open(record_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 && RecordOwner(fd, record_) == Owner::Mine && FlockRetrying(fd, LOCK_SH | LOCK_NB) != 0) {
    close(fd);
    return;
  }
  if (fd >= 0) close(fd);
  RemoveIndexEntry(record_);
}

// The file found at the record's name: Busy while its render runs; NoRecord
// with why_ set when it is no record of this user's; else it was left by a
// render that was killed part-way, which is undone, and it is removed
// (NoRecord, why_ empty: try again).
OutputClaim::State OutputClaim::TakeLeftRecord() {
  const int fd = open(record_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) why_ = std::strerror(errno);
    return State::NoRecord;
  }
  State state = State::NoRecord;
  const std::string foreign = GetMessageText(
      "他のユーザーまたは他のプログラムのファイルです。合成の記録でないなら、移動するか別の名前で作成してください。");
  const Owner owner = RecordOwner(fd, record_);
  if (owner == Owner::Unknown) {
    why_ = UnjudgedRecordText(record_, std::strerror(errno));
  } else if (owner == Owner::Other) {
    why_ = foreign;
  } else if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
    state = State::Busy;
  } else if (SameFile(fd, record_)) {
    const std::string text = ReadRecord(fd);
    std::string notice;
    if (!IsRecordText(text)) {
      why_ = foreign;
    } else if (CleanUpAfter(fd, record_, text, notice)) {
      RemoveRecord(record_);
      if (!notice.empty()) notices_.push_back(notice);
    } else {
      why_ = notice;
    }
  }
  close(fd);
  return state;
}

std::string OutputClaim::File() const {
  return record_.empty() ? std::string() : record_.substr(0, record_.size() - std::strlen(kRecordEnding));
}

std::string OutputClaim::Folder() const { return fs::path(File()).parent_path().string(); }

void OutputClaim::Release() {
  if (fd_ < 0) return;
  // The record goes first: a kill after it leaves a list entry naming
  // nothing, which a start-up removes.
  unlink(record_.c_str());
  RemoveIndexEntry(record_);
  close(fd_);
  fd_ = -1;
}

bool OutputClaim::Append(const std::string& lines) {
  if (fd_ < 0) return false;
  const int error = AppendToRecord(fd_, lines);
  if (error != 0) why_ = std::strerror(error);
  return error == 0;
}

bool OutputClaim::Record(const std::string& aside, bool fresh) {
  return Append("aside=" + NativePath(aside) + "\n" + (fresh ? "fresh=1\n" : ""));
}

bool OutputClaim::RecordWritten() { return Append("wrote=" + Identity(NativePath(target_)) + "\n"); }

int RecoverKilledRenders(std::vector<std::string>* notices) {
  const std::string folder = UsableIndexFolder(false);
  if (folder.empty()) return 0;
  RemoveUnheldScratch(folder, IsListScratch);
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
  std::vector<std::string> told;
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
    if (RecoverRecord(record, told)) ++cleaned;
  }
  if (notices) notices->insert(notices->end(), told.begin(), told.end());
  return cleaned;
}

OutputSetAside::OutputSetAside(OutputClaim& claim) : output_(claim.File()) {
  if (!FileExists(output_)) {
    recorded_ = claim.Record("", true);
    fresh_ = true;
    return;
  }
  // Not a scratch name that a clean-up of stale files would take: this is
  // the user's file. The name is chosen, recorded, and only then taken by
  // the move itself, which never replaces a file.
  std::random_device entropy;
  for (int attempt = 0; attempt < 16 && aside_.empty(); ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%s%06x", kKeepTag, static_cast<unsigned>(entropy() & 0xFFFFFF));
    const std::string aside = output_ + suffix;
    if (PathExists(aside)) continue;
    if (!claim.Record(aside, false)) {
      recorded_ = false;
      return;
    }
    if (MoveWithoutReplacing(output_, aside)) aside_ = aside;
    else if (errno != EEXIST) break;
  }
  if (aside_.empty()) recorded_ = claim.Record("", false);
}

void OutputSetAside::Finish(bool made) {
  if (!made) DeleteWaveParts(output_);
  if (!made && fresh_) DeleteFile(output_);
  fresh_ = false;
  if (aside_.empty()) return;
  if (made) {
    unlink(aside_.c_str());
  } else {
    std::rename(aside_.c_str(), output_.c_str());
  }
  aside_.clear();
}

bool IsWholeSong(const std::string& path) {
  const std::optional<WaveFrames> wave = WholeWaveFrames(path);
  return wave && wave->Frames > 0;
}

}  // namespace nesk
