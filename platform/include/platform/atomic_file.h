// Whole-file writes that never leave a half-written file behind: the bytes go
// to a temporary file in the same folder, which is flushed and renamed over
// the target only when complete.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace nesk {

// Writes bytes to path atomically. An existing file keeps its permissions;
// a new one gets 0666 less the umask (or `mode` when given, e.g. 0600).
// On failure the old file is untouched, no temporary is left, and error
// (when given) holds the system's reason. With sync off the bytes are not flushed to the disk
// before the rename: the file is still never seen half-written by a reader,
// but a power loss may lose the new contents (for scratch files that a later
// step rewrites anyway).
bool WriteFileAtomic(std::string_view path, std::string_view bytes, std::string* error = nullptr,
                     int mode = -1, bool sync = true);

// The same for contents too large to hold in memory: fill writes them into
// the temporary file's descriptor, piece by piece, and gives false (errno
// set) when it cannot; the file then stays as it was.
bool WriteFileAtomicWith(std::string_view path, const std::function<bool(int fd)>& fill,
                         std::string* error = nullptr, int mode = -1, bool sync = true);

// Removes from folder the temporary files that whole-file writes into it
// left when their process was killed half-way ("<name>.tmpXXXXXX", plain
// files only). Only for a folder no live process writes into, such as an
// instance's own temporary folder at its start. Returns how many went.
int RemoveLeftTemporaries(const std::string& folder);

// Writes all of bytes to fd (a write cut short goes on); false with errno
// set when the system refuses.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace nesk
