#include "songdata/InstallStaging.h"

#include <archive.h>
#include <archive_entry.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/archive_read.h"
#include "platform/paths.h"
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

InstallStaging::InstallStaging(const std::string& parent, const std::string& name) : parent_(parent), name_(name) {
  std::string tmpl = NativePath(parent) + "/." + name + ".installXXXXXX";
  if (mkdtemp(tmpl.data())) staging_ = std::move(tmpl);
}

InstallStaging::~InstallStaging() {
  if (staging_.empty()) return;
  std::error_code ec;
  fs::remove_all(staging_, ec);
}

namespace {

// Links (or copies) every file of `from` that `to` lacks into `to`.
bool KeepOldFiles(const fs::path& from, const fs::path& to, std::error_code& ec) {
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), from, ec);
    if (ec) return false;
    const fs::path there = to / rel;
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
  const std::string dest = NativePath(parent_) + "/" + name_;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dest, ec))) {
    if (rename(staging_.c_str(), dest.c_str()) != 0) return fail(errno);
    staging_.clear();
    return true;
  }
  if (!KeepOldFiles(dest, staging_, ec)) return fail(ec.value());
  std::string aside = NativePath(parent_) + "/." + name_ + ".oldXXXXXX";
  if (!mkdtemp(aside.data())) return fail(errno);
  if (rename(dest.c_str(), aside.c_str()) != 0) {
    const int err = errno;
    rmdir(aside.c_str());
    return fail(err);
  }
  if (rename(staging_.c_str(), dest.c_str()) != 0) {
    const int err = errno;
    rename(aside.c_str(), dest.c_str());
    return fail(err);
  }
  staging_.clear();
  fs::remove_all(aside, ec);
  return true;
}

}  // namespace nesk
