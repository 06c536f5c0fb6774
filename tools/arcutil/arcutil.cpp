// The archive library: zip (and every other format libarchive reads) with
// entry names in CP932 or UTF-8. Entries are only ever written inside the
// destination folder: absolute names, drive letters, ".." parts, links and
// special files are refused and counted.
#include "arcutil.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/archive_read.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace {

std::atomic<int> g_refused{0};

// The entry's name in UTF-8 with "/" separators. Zip archives made on
// Japanese systems store CP932 names without a flag; others store UTF-8.
std::string EntryName(archive_entry* e) {
  const char* raw = archive_entry_pathname(e);
  std::string name;
  if (raw) {
    name = raw;
    name = nesk::FromProcessText(name);
  } else if (const char* u = archive_entry_pathname_utf8(e)) {
    name = u;
  }
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Splits a name into its parts, refusing anything that could lead outside the
// destination. Empty and "." parts are dropped.
bool SafeParts(const std::string& name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty() || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return false;
    if (part.find(':') != std::string::npos) return false;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return true;
}

// Creates each folder of parts[0..n) under base; refuses to pass through a
// link, so an existing link inside the destination cannot redirect a write.
bool MakeFolders(const std::string& base, const std::vector<std::string>& parts, size_t n,
                 std::string& path) {
  path = base;
  for (size_t i = 0; i < n; ++i) {
    path += "/" + parts[i];
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

bool WriteEntry(archive* a, const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const void* buf;
  size_t size;
  la_int64_t offset;
  bool ok = true;
  for (;;) {
    int r = archive_read_data_block(a, &buf, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) {
      ok = false;
      break;
    }
    if (lseek(fd, offset, SEEK_SET) < 0) {
      ok = false;
      break;
    }
    const char* p = static_cast<const char*>(buf);
    while (size > 0) {
      ssize_t w = write(fd, p, size);
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      p += w;
      size -= static_cast<size_t>(w);
    }
    if (!ok) break;
  }
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok;
}

enum class Mode { All, OneEntry, Folder };

// Walks the archive, extracting the entries the mode selects. Returns the
// number of entries seen (OneEntry) or extracted (All, Folder), -1 on failure.
int Extract(const char* archive_cp932, const char* dest_cp932, Mode mode, const char* select_cp932,
            ArcProgressFn progress) {
  g_refused = 0;
  if (!archive_cp932 || !dest_cp932) return -1;
  const std::string archive_path = nesk::NativePath(nesk::FromProcessText(archive_cp932));
  std::string dest = nesk::NativePath(nesk::FromProcessText(dest_cp932));
  while (dest.size() > 1 && dest.back() == '/') dest.pop_back();
  std::string select = select_cp932 ? nesk::FromProcessText(select_cp932) : std::string();
  for (char& c : select) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> select_parts;
  if (mode != Mode::All && !SafeParts(select, select_parts)) return -1;
  if (mode == Mode::Folder && select_parts.empty()) mode = Mode::All;

  archive* a = nesk::OpenArchiveForReading(archive_path);
  if (!a) return -1;
  struct stat st;
  if (stat(dest.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    archive_read_free(a);
    return -1;
  }
  int seen = 0, extracted = 0;
  bool failed = false;
  archive_entry* e;
  int r;
  while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
    ++seen;
    const std::string name = EntryName(e);
    std::vector<std::string> parts;
    if (!SafeParts(name, parts)) {
      ++g_refused;
      continue;
    }
    if (parts.empty()) continue;
    if (mode == Mode::OneEntry) {
      if (parts != select_parts) continue;
    } else if (mode == Mode::Folder) {
      if (parts.size() <= select_parts.size() ||
          !std::equal(select_parts.begin(), select_parts.end(), parts.begin())) {
        continue;
      }
      parts.erase(parts.begin(), parts.begin() + static_cast<long>(select_parts.size()));
    }
    const mode_t type = archive_entry_filetype(e);
    if (type != AE_IFREG && type != AE_IFDIR) {
      ++g_refused;  // links, devices, fifos: never created
      continue;
    }
    if (archive_entry_hardlink(e) || archive_entry_symlink(e)) {
      ++g_refused;
      continue;
    }
    std::string path;
    const bool is_dir = type == AE_IFDIR;
    if (!MakeFolders(dest, parts, is_dir ? parts.size() : parts.size() - 1, path)) {
      failed = true;
      continue;
    }
    if (!is_dir) {
      path += "/" + parts.back();
      if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        ++g_refused;
        continue;
      }
      if (!WriteEntry(a, path)) {
        failed = true;
        continue;
      }
    }
    ++extracted;
    if (progress) {
      std::string shown = nesk::ToProcessText(name);
      progress(shown.c_str(), static_cast<int>(shown.size()));
    }
  }
  if (r != ARCHIVE_EOF) failed = true;
  archive_read_free(a);
  if (mode == Mode::OneEntry) return r == ARCHIVE_EOF || seen > 0 ? seen : -1;
  return failed || g_refused > 0 ? -1 : extracted;
}

}  // namespace

extern "C" {

int UnzipFile(const char* archive, const char* entry, const char* dest) {
  return Extract(archive, dest, Mode::OneEntry, entry, nullptr);
}

int Unzip(const char* archive, const char* dest, ArcProgressFn progress) {
  return Extract(archive, dest, Mode::All, nullptr, progress);
}

int UnzipFolder(const char* archive, const char* folder, const char* dest, ArcProgressFn progress) {
  return Extract(archive, dest, Mode::Folder, folder, progress);
}

int md5file(const char* path, char* buf) {
  if (!path || !buf) return -1;
  std::FILE* f = std::fopen(nesk::NativePath(nesk::FromProcessText(path)).c_str(), "rb");
  if (!f) return -1;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) EVP_DigestUpdate(ctx, chunk, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  if (!ok) return -1;
  static const char hex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < len && i < 16; ++i) {
    buf[2 * i] = hex[md[i] >> 4];
    buf[2 * i + 1] = hex[md[i] & 15];
  }
  buf[32] = '\0';
  return 0;
}

int ArcRefusedCount(void) { return g_refused; }

}  // extern "C"
