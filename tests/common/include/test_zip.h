// Zip archives for tests, written with libarchive: files, folders, and the
// links a hostile archive may carry. Names and data are stored as the bytes
// given (tests that want CP932 convert first).
#pragma once
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace nesk::testing_zip {

struct ZipEntry {
  enum Kind { File, Dir, Symlink, Hardlink };
  ZipEntry(std::string name, std::string data, Kind kind = File, std::string target = {})
      : name(std::move(name)), data(std::move(data)), kind(kind), target(std::move(target)) {}
  std::string name;
  std::string data;
  Kind kind;
  std::string target;  // what a link points at
};

// Writes the archive; false when the file cannot be created.
inline bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    archive_write_free(a);
    return false;
  }
  for (const ZipEntry& en : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, en.name.c_str());
    switch (en.kind) {
      case ZipEntry::File: archive_entry_set_filetype(e, AE_IFREG); break;
      case ZipEntry::Dir: archive_entry_set_filetype(e, AE_IFDIR); break;
      case ZipEntry::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_copy_symlink(e, en.target.c_str());
        break;
      case ZipEntry::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_copy_hardlink(e, en.target.c_str());
        break;
    }
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(en.kind == ZipEntry::File ? en.data.size() : 0));
    archive_write_header(a, e);
    if (en.kind == ZipEntry::File) archive_write_data(a, en.data.data(), en.data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return true;
}

}  // namespace nesk::testing_zip
