/*
 * Replaces whole files by way of a temporary sibling made with mkstemp. WriteFileAtomic passes its
 * bytes through WriteAll to WriteFileAtomicWith, which sets the permissions, fills, flushes if
 * asked, closes and renames, in that order. RemoveLeftTemporaries recognises leftovers by the same
 * ending that the writer appends.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace nesk {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t w = write(fd, p, left);
    if (w < 0) {
      // A signal came before any byte was written, so the same piece is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  return true;
}

namespace {

// What mkstemp fills the six X with.
constexpr const char* kTemporaryEnding = ".tmpXXXXXX";

// At least one character must precede the ending: "a.tmpAb12Cd" matches, ".tmpAb12Cd" alone does
// not.
bool IsLeftTemporary(std::string_view name) {
  const size_t n = std::strlen(kTemporaryEnding);
  if (name.size() <= n || name.substr(name.size() - n, 4) != ".tmp") return false;
  for (const char c : name.substr(name.size() - 6))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

int RemoveLeftTemporaries(const std::string& folder) {
  const std::string native = NativePath(folder);
  DIR* d = native.empty() ? nullptr : opendir(native.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!IsLeftTemporary(e->d_name)) continue;
    const std::string path = native + "/" + e->d_name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name stays.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) ++removed;
  }
  closedir(d);
  return removed;
}

bool WriteFileAtomic(std::string_view path, std::string_view bytes, std::string* error, int mode,
                     bool sync) {
  return WriteFileAtomicWith(path, [bytes](int fd) { return WriteAll(fd, bytes); }, error, mode, sync);
}

bool WriteFileAtomicWith(std::string_view path, const std::function<bool(int fd)>& fill, std::string* error,
                         int mode, bool sync) {
  const std::string target = NativePath(path);
  // The caller names the file; error gets the system's reason.
  auto fail = [&](const char*) {
    if (error) *error = std::strerror(errno);
    return false;
  };
  // rename cannot cross file systems, so the ending is added to the full target path.
  std::string tmpl = target + kTemporaryEnding;
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return fail("cannot create a temporary file");

  mode_t perm;
  struct stat st;
  if (mode >= 0) {
    perm = static_cast<mode_t>(mode);
  } else if (stat(target.c_str(), &st) == 0) {
    perm = st.st_mode & 07777;
  } else {
    // umask can be read only by setting it, so it is put back at once; 022 gives 0644.
    mode_t mask = umask(0);
    umask(mask);
    perm = 0666 & ~mask;
  }
  fchmod(fd, perm);

  if (!fill(fd)) {
    // close and unlink may change errno, from which fail takes its text, so it is kept across
    // them.
    int e = errno;
    close(fd);
    unlink(tmpl.c_str());
    errno = e;
    return fail("cannot write");
  }
  if ((sync && fdatasync(fd) != 0) || close(fd) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return fail("cannot flush");
  }
  if (rename(tmpl.c_str(), target.c_str()) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    errno = e;
    return fail("cannot replace the file");
  }
  return true;
}

}  // namespace nesk
