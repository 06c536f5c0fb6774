// Text conversions at the file and process boundaries. In memory all text is
// UTF-8; files and outside programs that speak the ANSI code page get CP932
// (Windows-31J); localisation files are UTF-16LE with a byte-order mark.
#pragma once
#include <string>
#include <string_view>

namespace nesk {

// CP932 bytes to UTF-8. Bytes that do not decode are kept as they are when
// keep_bad is set (so a round trip gives back the same bytes); ok, when given,
// tells whether every byte decoded.
std::string Cp932ToUtf8(std::string_view cp932, bool* ok = nullptr);
// UTF-8 to CP932. Characters CP932 cannot hold become "?"; ok tells whether
// every character converted.
std::string Utf8ToCp932(std::string_view utf8, bool* ok = nullptr);

// UTF-16LE (a leading byte-order mark is skipped when present) to UTF-8.
std::string Utf16leToUtf8(std::string_view bytes, bool* ok = nullptr);
// UTF-8 to UTF-16LE, without a byte-order mark.
std::string Utf8ToUtf16le(std::string_view utf8);

// Reads a whole UTF-16 text file (byte-order mark optional) into UTF-8.
bool ReadUtf16File(std::string_view path, std::string& utf8);
// Writes UTF-8 text as a UTF-16LE file with a byte-order mark, atomically.
bool WriteUtf16File(std::string_view path, std::string_view utf8);

// Reads a whole CP932 text file into UTF-8.
bool ReadCp932File(std::string_view path, std::string& utf8);
// Writes UTF-8 text as CP932, atomically.
bool WriteCp932File(std::string_view path, std::string_view utf8);

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view utf8);
// The first n characters of a UTF-8 text (all of it when shorter).
std::string Utf8Left(std::string_view utf8, size_t n);
// Characters [start, start + n) of a UTF-8 text.
std::string Utf8Mid(std::string_view utf8, size_t start, size_t n = std::string::npos);

}  // namespace nesk
