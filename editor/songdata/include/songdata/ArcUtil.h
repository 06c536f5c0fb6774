// The archive library arcutil.so, loaded by name from the program folder at
// its first use. Texts are given here in UTF-8 and reach the library in the
// ANSI code page (CP932); entry names inside an archive use "/".
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace nesk {

// The library or one of its functions cannot be bound, or a text cannot be
// given to it in the ANSI code page. what() says which.
class ArcUtilError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library's progress call: an entry name in CP932 and its length in bytes.
using ArcProgressCall = void (*)(const char* name, int length);

// Extracts one entry under dest; the number of entries in the archive, -1
// when it cannot be read.
int32_t ArcUnzipFile(std::string_view archive, std::string_view entry, std::string_view dest);
// Extracts every entry under dest; the number extracted, -1 when the archive
// cannot be read or an entry was refused or failed.
int32_t ArcUnzip(std::string_view archive, std::string_view dest, ArcProgressCall progress);
// Extracts the entries below folder (inside the archive) into dest, without
// the folder's own name; results as ArcUnzip.
int32_t ArcUnzipFolder(std::string_view archive, std::string_view folder, std::string_view dest,
                       ArcProgressCall progress);
// The entries the last call refused because they would have led outside the
// destination or were links or special files (0 when the library does not
// count them).
int32_t ArcRefusedEntries();

}  // namespace nesk
