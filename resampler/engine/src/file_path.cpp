/*
 * Reads whole files into memory and writes a buffer, or a head followed by data, to a path. Each
 * public function first turns backslashes into slashes. Replacing a regular file goes through a
 * temporary file beside the target and a rename, so a reader opening the name finds the old or the
 * new contents, not a mix. Failures come back as nullopt or false.
 */
#include "resampler/file_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace resampler {
namespace {

// A write may take only part of the buffer: if 4 of 10 bytes go out, the loop goes on at offset 4
// with 6 left. Size 0 succeeds without touching data, so an empty part may be null.
bool write_all(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string native_path(std::string_view path) {
  std::string result(path);
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::optional<std::vector<uint8_t>> read_whole_file(std::string_view path) {
  std::string name = native_path(path);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  struct stat st {};
  // The size only saves reallocations; the loop below reads until end of file, whatever length was
  // reported.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    try {
      bytes.reserve(static_cast<size_t>(st.st_size));
    } catch (...) {
      ::close(fd);
      return std::nullopt;
    }
  }
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    try {
      bytes.insert(bytes.end(), chunk, chunk + n);
    } catch (...) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

bool write_file_atomic(std::string_view path, const void* data, size_t size, bool flush) {
  return write_file_atomic(path, data, size, nullptr, 0, flush);
}

bool write_file_atomic(std::string_view path, const void* head, size_t head_size, const void* data,
                       size_t data_size, bool flush) {
  std::string name = native_path(path);
  if (name.empty()) return false;
  struct stat st {};
  // A device or pipe is written in place, since a rename would put a regular file where it stood.
  if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, head, head_size) && write_all(fd, data, data_size);
    return (::close(fd) == 0) && ok;
  }
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = name + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // O_EXCL refuses a name already taken, and the next attempt uses a new counter value.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = write_all(fd, head, head_size) && write_all(fd, data, data_size);
  // The flush comes before the rename, so the name does not point to data still unwritten to disk.
  if (flush) ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), name.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool write_new_file(std::string_view path, const void* head, size_t head_size, const void* data,
                    size_t data_size) {
  std::string name = native_path(path);
  if (name.empty()) return false;
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // An existing file is replaced through the temporary file, so the unlink below only removes a
    // file created here.
    if (errno == EEXIST) return write_file_atomic(path, head, head_size, data, data_size, false);
    return false;
  }
  bool ok = write_all(fd, head, head_size) && write_all(fd, data, data_size);
  ok = (::close(fd) == 0) && ok;
  if (!ok) ::unlink(name.c_str());
  return ok;
}

}  // namespace resampler
