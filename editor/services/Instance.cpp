#include "services/Instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "TextLines.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"

namespace nesk {

const char* const kReadmeMarker = "NESK 0.1";

namespace {

// Two byte locks on the block, held per open file description (so two holders
// in one process count twice, like two editors):
//   byte 0: the update lock, held exclusively while the count is read and written;
//   byte 1: the holders' lock, held shared by every editor from start to end.
constexpr off_t kUpdateByte = 0;
constexpr off_t kHolderByte = 1;

std::mutex g_mutex;  // guards the state below within the process
int g_fd = -1;
std::string g_map_name;
std::string g_temp_dir;

bool Lock(int fd, short type, off_t byte, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Opens the block, refusing one that is not this user's own.
int OpenBlock() {
  const int fd = shm_open(InstanceMapName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
  return fd;
}

int32_t UpdateCount(unsigned char* block, bool fresh) {
  if (fresh) std::memset(block, 0, kInstanceBlockSize);
  int32_t n = 1;
  if (std::memcmp(block + 2, "EXEC_COUNT", 10) == 0) {
    size_t len = block[0] | (static_cast<size_t>(block[1]) << 8);
    if (len > kInstanceBlockSize - 2) len = kInstanceBlockSize - 2;
    const std::string_view text(reinterpret_cast<const char*>(block + 2), len);
    const size_t eq = text.find('=');
    const double count = eq == std::string_view::npos ? 0.0 : Val(text.substr(eq + 1));
    n = ClampTo<int32_t>(RoundHalfEven(count) + 1);
  }
  const std::string text = "EXEC_COUNT=" + std::to_string(n);
  block[0] = static_cast<unsigned char>(text.size() & 0xFF);
  block[1] = static_cast<unsigned char>(text.size() >> 8);
  std::memcpy(block + 2, text.data(), text.size());
  return n;
}

}  // namespace

std::string InstanceMapName() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_map_name.empty()) g_map_name = "/NESK File Map." + std::to_string(geteuid());
  return g_map_name;
}

void SetInstanceMapName(std::string name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_map_name = std::move(name);
}

int32_t GetInstanceNumber() {
  const int fd = OpenBlock();
  if (fd < 0) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Lock(fd, F_WRLCK, kUpdateByte, true)) {
    close(fd);
    return 0;
  }
  // Nobody else holds the block when its holders' byte can be locked
  // exclusively: its content is then left over from earlier editors.
  const bool fresh = Lock(fd, F_WRLCK, kHolderByte, false);
  int32_t n = 0;
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(kInstanceBlockSize) ||
                              ftruncate(fd, kInstanceBlockSize) == 0)) {
    void* p = mmap(nullptr, kInstanceBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      n = UpdateCount(static_cast<unsigned char*>(p), fresh);
      munmap(p, kInstanceBlockSize);
    }
  }
  // From here on this editor is one of the holders.
  if (n < 1 || !Lock(fd, F_RDLCK, kHolderByte, true)) {
    close(fd);  // drops both locks
    return 0;
  }
  Lock(fd, F_UNLCK, kUpdateByte, false);
  if (g_fd >= 0) close(g_fd);
  g_fd = fd;
  return n;
}

void CloseInstanceMap() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
}

namespace {

std::string TempBase() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/tmp";
}

}  // namespace

std::string TempBaseFolder() { return TempBase(); }

std::string FormTempDir(int32_t n) {
  // Without a number of its own an instance still needs a folder no other
  // one uses.
  const std::string suffix = n >= 1 ? std::to_string(n) : "0-" + std::to_string(getpid());
  return TempBase() + "\\nesk" + suffix;
}

const std::string& TempDir() { return g_temp_dir; }
void SetTempDir(std::string dir) { g_temp_dir = std::move(dir); }

namespace {

// Whether the folder is a private folder of this user (a link, a file or
// another user's folder is not).
bool IsOwnFolder(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

const std::string& InitTempDir(int32_t n, std::string* error) {
  std::string dir = FormTempDir(n);
  const std::string native = NativePath(dir);
  int made_error = 0;
  if (mkdir(native.c_str(), 0700) != 0) {
    made_error = errno;
    if (made_error == EEXIST && IsOwnFolder(native)) {
      made_error = 0;
      chmod(native.c_str(), 0700);
    } else if (made_error == EEXIST) {
      // Not ours to use: a private folder of a fresh name beside it.
      std::string tmpl = native + ".XXXXXX";
      if (mkdtemp(tmpl.data()) != nullptr) {
        dir += tmpl.substr(native.size());
        made_error = 0;
      } else {
        made_error = errno;
      }
    }
  }
  if (error) *error = made_error != 0 ? std::strerror(made_error) : "";
  g_temp_dir = std::move(dir);
  return g_temp_dir;
}

bool RemoveTempDir() {
  return !g_temp_dir.empty() && rmdir(NativePath(g_temp_dir).c_str()) == 0;
}

bool CheckReadmeMarker(std::string_view folder) {
  const std::string path = std::string(folder) + "\\$read";
  std::string bytes;
  if (FileExists(path) && ReadWholeFile(path, bytes)) {
    const std::vector<std::string> lines = services_detail::SplitTextLines(bytes);
    if (!lines.empty() && lines[0] == kReadmeMarker) return false;
  }
  // A folder that cannot be written shows the read-me again next time.
  WriteFileAtomic(path, kReadmeMarker);
  return true;
}

std::string FileMD5(std::string_view path) {
  const std::string failed(32, '-');
  std::FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return failed;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
  unsigned char buf[65536];
  size_t got;
  while (ok && (got = std::fread(buf, 1, sizeof buf, f)) > 0) ok = EVP_DigestUpdate(ctx, buf, got) == 1;
  ok = ok && !std::ferror(f);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, md, &md_len) == 1 && md_len == 16;
  EVP_MD_CTX_free(ctx);
  std::fclose(f);
  if (!ok) return failed;
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < md_len; ++i) {
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

}  // namespace nesk
