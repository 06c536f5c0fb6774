// Internal helpers for the services' text files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk::services_detail {

// The CP932 code of every character of a UTF-8 text, in order: the byte of a
// single-byte character, lead byte * 256 + trail byte of a double-byte one, the
// code of "?" for a character CP932 cannot hold.
std::vector<uint32_t> Cp932CharCodes(std::string_view text);

// Splits a text into lines ended by CR LF, CR or LF, as a line reader of text
// files does; a last line without an ending is kept, an empty tail is not.
inline std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

inline void ReplaceAll(std::string& t, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = t.find(from, pos)) != std::string::npos) {
    t.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace nesk::services_detail
