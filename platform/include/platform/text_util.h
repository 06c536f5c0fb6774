// Small text operations shared across the editor.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// Splits a text into lines ended by CR LF, CR or LF, as a line reader of text
// files does; a last line without an ending is kept, an empty tail is not.
std::vector<std::string> SplitTextLines(std::string_view text);
// The text with every occurrence of from replaced by to (from empty: unchanged).
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
// The text without leading and trailing blanks (spaces only, as the editor's
// text files mean them).
std::string TrimBlanks(std::string_view text);
// Whether text begins with head, ASCII letters compared without regard to case.
bool StartsWithNoCase(std::string_view text, std::string_view head);
// Whether text ends with tail, ASCII letters compared without regard to case.
bool EndsWithNoCase(std::string_view text, std::string_view tail);
// ASCII letters in lower case; other bytes unchanged.
std::string AsciiLower(std::string_view text);

}  // namespace nesk
