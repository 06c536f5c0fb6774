// The safe half of an installation: an archive is measured before anything
// is written, and extracted into a staging folder beside its destination
// that takes the destination's place only once every entry has arrived.
#pragma once
#include <cstdint>
#include <string>

namespace nesk {

// Unpacked bytes may be at most this many times the archive's size.
inline constexpr uint64_t kMaxUnpackRatio = 200;

// Why an archive of `packed` bytes that unpacks to `unpacked` bytes may not
// be extracted where `available` bytes are free ("" when it may), in the
// user's language.
std::string ArchiveSizeRefusal(uint64_t packed, uint64_t unpacked, uint64_t available);

// Measures the archive (every entry's size; an entry whose header states
// none is counted by decompressing it, never past what could be allowed) and
// gives ArchiveSizeRefusal against the free space of the folder. A folder
// whose free space cannot be learnt is taken to have none to spare beyond
// the archive's own limit. An archive that cannot be read gives "".
std::string CheckArchiveSize(const std::string& archive, const std::string& folder);

// A staging folder ".<name>.installXXXXXX" (mode 0700) in parent, removed
// with what it holds unless Commit put it in place of parent\name.
class InstallStaging {
 public:
  InstallStaging(const std::string& parent, const std::string& name);
  ~InstallStaging();
  InstallStaging(const InstallStaging&) = delete;
  InstallStaging& operator=(const InstallStaging&) = delete;

  // The staging folder ("" when it could not be made).
  const std::string& Path() const { return staging_; }
  // Puts the staged files in place. A destination that exists keeps the
  // files the archive did not bring (they are linked, or copied, into the
  // staging folder first) and is then swapped for it, so the folder is the
  // old one or the new one whole at every moment. False (the old
  // destination as it was) when that cannot be done; error says why.
  bool Commit(std::string* error);

 private:
  std::string parent_, name_, staging_;
};

}  // namespace nesk
