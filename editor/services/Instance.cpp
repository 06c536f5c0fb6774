#include "services/Instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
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

bool MakePrivateFolder(const std::string& native, int* error) {
  int made_error = 0;
  if (mkdir(native.c_str(), 0700) != 0) {
    made_error = errno;
    if (made_error == EEXIST && IsOwnFolder(native)) {
      made_error = 0;
      chmod(native.c_str(), 0700);
    }
  }
  if (error) *error = made_error;
  return made_error == 0;
}

const std::string& InitTempDir(int32_t n, std::string* error) {
  std::string dir = FormTempDir(n);
  const std::string native = NativePath(dir);
  int made_error = 0;
  if (!MakePrivateFolder(native, &made_error) && made_error == EEXIST) {
    // Not ours to use: a private folder of a fresh name beside it.
    std::string tmpl = native + ".XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) {
      dir += tmpl.substr(native.size());
      made_error = 0;
    } else {
      made_error = errno;
    }
  }
  if (error) *error = made_error != 0 ? std::strerror(made_error) : "";
  g_temp_dir = std::move(dir);
  return g_temp_dir;
}

bool RemoveTempDir() {
  return !g_temp_dir.empty() && rmdir(NativePath(g_temp_dir).c_str()) == 0;
}

void ProvideRuntimeFolder() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  const std::string native = NativePath(TempBase() + "\\runtime-" + std::to_string(geteuid()));
  if (MakePrivateFolder(native)) setenv("XDG_RUNTIME_DIR", native.c_str(), 1);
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

namespace {

// MD5 (RFC 1321), written out here rather than taken from a crypto library,
// which every process linking this library would load and relocate (over a
// megabyte of memory) for the one digest it uses.
class Md5 {
 public:
  void Add(const unsigned char* data, size_t size) {
    length_ += size;
    while (size > 0) {
      const size_t take = std::min(size, sizeof block_ - used_);
      std::memcpy(block_ + used_, data, take);
      used_ += take;
      data += take;
      size -= take;
      if (used_ == sizeof block_) {
        Compress();
        used_ = 0;
      }
    }
  }
  std::array<unsigned char, 16> Finish() {
    const uint64_t bits = length_ * 8;
    const unsigned char one = 0x80, zero = 0;
    Add(&one, 1);
    while (used_ != 56) Add(&zero, 1);
    unsigned char size[8];
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(bits >> (8 * i));
    Add(size, 8);
    std::array<unsigned char, 16> digest{};
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<unsigned char>(state_[i / 4] >> (8 * (i % 4)));
    return digest;
  }

 private:
  void Compress() {
    static const std::array<uint32_t, 64> sines = [] {
      std::array<uint32_t, 64> t{};
      for (int i = 0; i < 64; ++i)
        t[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
      return t;
    }();
    static constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
      words[i] = uint32_t{block_[4 * i]} | uint32_t{block_[4 * i + 1]} << 8 | uint32_t{block_[4 * i + 2]} << 16 |
                 uint32_t{block_[4 * i + 3]} << 24;
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
      const int round = i / 16;
      uint32_t f;
      int g;
      if (round == 0) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (round == 1) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (round == 2) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      f += a + sines[i] + words[g];
      const int shift = kShifts[round][i % 4];
      a = d;
      d = c;
      c = b;
      b += (f << shift) | (f >> (32 - shift));
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
  }

  uint32_t state_[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  unsigned char block_[64] = {};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

std::string FileMD5(std::string_view path) {
  const std::string failed(32, '-');
  std::FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return failed;
  Md5 md5;
  unsigned char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) md5.Add(buf, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return failed;
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : md5.Finish()) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace nesk
