/*
 * Sets up a libarchive reader before opening the path in 64 KiB blocks, and frees it when opening
 * fails.
 */
#include "platform/archive_read.h"

#include <archive.h>

namespace nesk {

archive* OpenArchiveForReading(const std::string& path) {
  archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_all(a);
  if (archive_read_open_filename(a, path.c_str(), 65536) != ARCHIVE_OK) {
    archive_read_free(a);
    return nullptr;
  }
  return a;
}

}  // namespace nesk
