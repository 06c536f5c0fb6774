#pragma once
// The names in the folders the interpreter matches wildcards in, kept from one
// match to the next. A folder is read once, then followed through inotify:
// every creation, deletion and rename in it, by this process, by the programs
// it starts or by any other, is applied to the kept names before they are
// used, so a match gives the names a fresh reading of the folder gives at that
// moment. A render's cache folder grows by a file a note; matching one note's
// files then costs the same at the 5,000th note as at the first, where a
// fresh reading costs a pass over every file.
//
// Folders on file systems whose changes may come from elsewhere (network and
// user-space file systems), and every folder when inotify is not available,
// are read afresh for each match.

#include <string>
#include <string_view>
#include <vector>

namespace nesk::cmd::detail {

// Entries of `folder` (without "." and "..") whose names `matches` accepts
// among those that begin with `prefix`; in no particular order.
std::vector<std::string> FolderEntriesWithPrefix(const std::string& folder, std::string_view prefix,
                                                 bool (*matches)(std::string_view pattern, std::string_view name),
                                                 std::string_view pattern);

// Whether the folder's file system reports every change to inotify (local
// file systems whose changes all go through this machine's kernel): only
// then are its names kept.
bool ChangesAreReported(const std::string& folder);

// Entries of `folder` read afresh, filtered the same way.
std::vector<std::string> ReadFolderEntries(const std::string& folder, std::string_view prefix,
                                           bool (*matches)(std::string_view pattern, std::string_view name),
                                           std::string_view pattern);

}  // namespace nesk::cmd::detail
