// Small text and folder helpers shared by the voice-bank readers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk::voicebank {

// Splits at every occurrence of sep (an empty text gives one empty part).
std::vector<std::string> Split(std::string_view text, char sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// Whether name ends with the extension, compared without regard to ASCII case
// (the "*.wav" patterns of the file system).
bool HasExtensionNoCase(std::string_view name, std::string_view ext);

// Names of the regular files and of the folders directly inside a folder,
// each sorted by name ("." and ".." never appear). A missing folder gives
// nothing.
std::vector<std::string> ListFiles(std::string_view folder);
std::vector<std::string> ListFolders(std::string_view folder);

// The characters of a UTF-8 text as code points; a byte that does not start a
// valid sequence stands for itself.
std::vector<char32_t> DecodeUtf8(std::string_view text);
// The byte length of the UTF-8 character starting at text[i] (1 for a stray byte).
size_t CharLength(std::string_view text, size_t i);

}  // namespace nesk::voicebank
