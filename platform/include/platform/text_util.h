// Small text operations shared across the editor.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// Splits a text at every occurrence of sep (an empty text gives one empty
// item; an empty sep gives the whole text as one item).
std::vector<std::string> SplitText(std::string_view text, std::string_view sep);
// Joins items with sep.
std::string JoinText(const std::vector<std::string>& items, std::string_view sep);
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

// The byte length of the UTF-8 character starting at text[i]; 1 for a byte
// that does not start a whole, valid sequence (such a byte stands for itself).
size_t Utf8CharLength(std::string_view text, size_t i);
// The code point of the n-byte character at text[i], n as Utf8CharLength
// measured it (a single byte is its own value).
char32_t Utf8CodePoint(std::string_view text, size_t i, size_t n);

// The text folded for a loose search: letters in lower case, full-width
// letters, digits and signs and the ideographic space as their ASCII forms,
// half-width katakana (with their voicing marks) and katakana as hiragana.
std::u32string FoldForLooseSearch(std::string_view utf8);
// Whether needle occurs in text, ignoring letter case, character width and
// the difference between hiragana and katakana. An empty needle occurs.
bool ContainsLoosely(std::string_view text, std::string_view needle);

}  // namespace nesk
