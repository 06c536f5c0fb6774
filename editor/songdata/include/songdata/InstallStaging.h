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

// A staging folder ".<name>.nesk-installXXXXXX" in parent, made with the
// mode any new folder gets there, removed with what it holds unless Commit
// put it in place of parent\name. This process holds a lock on it meanwhile.
class InstallStaging {
 public:
  // Recovers what an installation into parent cut short by a crash left
  // (RecoverInterruptedInstalls) before making the staging folder.
  InstallStaging(const std::string& parent, const std::string& name);
  ~InstallStaging();
  InstallStaging(const InstallStaging&) = delete;
  InstallStaging& operator=(const InstallStaging&) = delete;

  // The staging folder ("" when it could not be made).
  const std::string& Path() const { return staging_; }
  // Puts the staged files in place. A destination that exists keeps the
  // entries the archive did not bring (files are linked, or copied, into
  // the staging folder first; links are copied as links, never followed)
  // and is then swapped for it in one rename, so the folder is the old one
  // or the new one whole at every moment. On a file system that cannot swap
  // two names, the old folder is first renamed to ".<name>.nesk-oldXXXXXX"
  // beside it and the staging folder then takes the name: a crash between
  // the two leaves the name missing, the old folder whole under its hidden
  // name and the new one in the staging folder, which
  // RecoverInterruptedInstalls mends by putting the old one back. False (the old destination as it
  // was) when that cannot be done; error says why.
  bool Commit(std::string* error);

 private:
  std::string parent_, name_, staging_;
  int lock_ = -1;
};

// A private folder "install.XXXXXX" made in parent for one installation's
// look into its archive, so that two installations at once never read or
// delete each other's files; removed with what it holds. Path() is "" when
// it could not be made.
class InstallScratch {
 public:
  explicit InstallScratch(const std::string& parent);
  ~InstallScratch();
  InstallScratch(const InstallScratch&) = delete;
  InstallScratch& operator=(const InstallScratch&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Puts back what installations into parent that a crash cut short left, for
// every hidden folder no running installation holds: an old folder moved
// aside whose name is missing goes back to its name; other old folders and
// staging folders are removed. Run when the voice root or the plug-in folder
// is scanned and before each installation.
void RecoverInterruptedInstalls(const std::string& parent);

}  // namespace nesk
