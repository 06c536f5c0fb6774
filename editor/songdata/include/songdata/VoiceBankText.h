// Folder listings shared by the voice-bank readers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk::voicebank {

// Names of the regular files and of the folders directly inside a folder,
// each sorted by name ("." and ".." never appear). A missing folder gives
// nothing.
std::vector<std::string> ListFiles(std::string_view folder);
std::vector<std::string> ListFolders(std::string_view folder);

}  // namespace nesk::voicebank
