/*
 * Lists the names of the regular files or of the sub-folders directly inside a folder, sorted by
 * byte value; both public functions share one directory walk.
 */
#include "songdata/VoiceBankText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace nesk::voicebank {

namespace {

std::vector<std::string> ListEntries(std::string_view folder, bool folders) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(FsPath(folder), ec);
  // A folder that cannot be opened gives an empty list, just as an empty folder does.
  if (ec) return names;
  for (const auto& entry : it) {
    std::error_code e2;
    bool match = folders ? entry.is_directory(e2) : entry.is_regular_file(e2);
    if (match && !e2) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> ListFiles(std::string_view folder) { return ListEntries(folder, false); }
std::vector<std::string> ListFolders(std::string_view folder) { return ListEntries(folder, true); }

}  // namespace nesk::voicebank
