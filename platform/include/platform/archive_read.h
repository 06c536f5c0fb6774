// Archives opened for reading: every compression and every format the
// archive library knows.
#pragma once
#include <string>

struct archive;

namespace nesk {

// The archive at path opened for reading, or nullptr when it cannot be
// opened. The caller frees it with archive_read_free.
archive* OpenArchiveForReading(const std::string& path);

}  // namespace nesk
