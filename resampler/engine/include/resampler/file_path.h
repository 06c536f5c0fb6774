#pragma once
// The engine's boundary to the file system. Paths arrive as the host wrote
// them (possibly with "\" separators); every file access goes through
// native_path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resampler {

// The path with every "\" turned into "/".
std::string native_path(std::string_view path);

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::vector<uint8_t>> read_whole_file(std::string_view path);

// Writes the bytes to a new file in the same folder and renames it over
// `path`, so readers never see a half-written file. A target that exists and
// is not a regular file (a device such as /dev/null) is written in place.
// Returns false when anything fails; the previous file is then untouched.
// With `flush` the data reaches the disk before the rename (frequency tables,
// which are read without further checks); a note's wave is not flushed: the
// editor checks a cached note's sizes before it reuses it.
bool write_file_atomic(std::string_view path, const void* data, size_t size, bool flush = true);

// The same for a file made of two parts written one after the other (a
// header and the data), without joining them first.
bool write_file_atomic(std::string_view path, const void* head, size_t head_size, const void* data,
                       size_t data_size, bool flush);

// Writes the two parts into a file that does not exist yet, created in place
// without a temporary file and a rename (a note's wave: its readers check the
// RIFF and data sizes, so a file cut short is never taken for a whole one).
// A file that fails to be written whole is removed again. When something is
// already at `path`, it is replaced as write_file_atomic does, so a failed
// write leaves the previous file untouched.
bool write_new_file(std::string_view path, const void* head, size_t head_size, const void* data,
                    size_t data_size);

}  // namespace resampler
