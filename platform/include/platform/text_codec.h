// Text conversions at the file and process boundaries. In memory all text is
// UTF-8; files and outside programs that speak the ANSI code page get CP932
// (Windows-31J); localisation files are UTF-16LE with a byte-order mark.
#pragma once
#include <string>
#include <string_view>

namespace nesk {

// CP932 bytes to UTF-8. Bytes that do not decode are kept as they are; ok,
// when given, tells whether every byte decoded. Where kept bytes would read
// as a UTF-8 character (EB A0 80, for one), the first of them is kept as
// the lone surrogate U+DC00 + byte instead, which no valid UTF-8 text holds.
std::string Cp932ToUtf8(std::string_view cp932, bool* ok = nullptr);
// UTF-8 to CP932. A character CP932 holds is one whose CP932 bytes read
// back as the same character: any other character becomes "?" (also the
// ones CP932 would keep only as a look-alike, such as 〜 U+301C as ～
// U+FF5E, or drop); bytes that are not UTF-8 and kept bytes (both from
// Cp932ToUtf8) are written back as the bytes they were, so a text read from
// a file is written back byte for byte; ok tells whether every character
// converted.
std::string Utf8ToCp932(std::string_view utf8, bool* ok = nullptr);

// Whether a text written in CP932 reads back as the same text (kept bytes
// included).
bool Cp932Keeps(std::string_view utf8);

// The text with every kept byte in its escaped form (from Cp932ToUtf8) put
// back as the byte itself: the bytes a file name read from a CP932 file held.
std::string WithKeptBytes(std::string_view text);
// The text as a window or the clipboard may show it: valid UTF-8, with each
// kept byte (escaped or not) shown as U+FFFD.
std::string ShownText(std::string_view text);

// For one character that CP932 keeps only as another character, that other
// character as it reads back (～ for 〜, ― for —, a backslash for ¥); ""
// for a character CP932 holds as itself, drops or cannot hold at all.
std::string Cp932LookAlike(std::string_view ch);

// The characters of a UTF-8 text that CP932 cannot hold, each once, in the
// order of their first appearance ("" when CP932 holds the whole text).
std::string CharactersOutsideCp932(std::string_view utf8);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates, cut
// sequences or values beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Texts that cross to another program (arguments, environment, batch lines)
// or that name files in a file another program reads. The sender writes the
// ANSI code page (CP932) when every character has a place in it and the bytes
// cannot be taken for UTF-8, and the UTF-8 text unchanged otherwise, so that
// nothing is lost; the reader takes valid UTF-8 as it is and reads anything
// else as CP932, giving back bytes that are neither unchanged.
std::string ToProcessText(std::string_view utf8);
std::string FromProcessText(std::string_view bytes);
// The same, line by line ("\n" separated), for a text file of many lines.
std::string ToProcessLines(std::string_view utf8);
std::string FromProcessLines(std::string_view bytes);

// UTF-16LE (a leading byte-order mark is skipped when present) to UTF-8.
std::string Utf16leToUtf8(std::string_view bytes, bool* ok = nullptr);
// UTF-8 to UTF-16LE, without a byte-order mark.
std::string Utf8ToUtf16le(std::string_view utf8);

// The text files below are written in platform/text_file.cpp, with the file
// functions of the platform library.
// Reads a whole UTF-16 text file (byte-order mark optional) into UTF-8.
bool ReadUtf16File(std::string_view path, std::string& utf8);
// Writes UTF-8 text as a UTF-16LE file with a byte-order mark, atomically.
bool WriteUtf16File(std::string_view path, std::string_view utf8);

// Reads a whole CP932 text file into UTF-8.
bool ReadCp932File(std::string_view path, std::string& utf8);
// Writes UTF-8 text as CP932, atomically.
bool WriteCp932File(std::string_view path, std::string_view utf8);

// Number of characters (code points) of a UTF-8 text; a byte kept from a
// CP932 text that did not decode (escaped or not) counts as one character.
size_t Utf8Length(std::string_view utf8);
// The first n characters of a UTF-8 text (all of it when shorter).
std::string Utf8Left(std::string_view utf8, size_t n);
// Characters [start, start + n) of a UTF-8 text.
std::string Utf8Mid(std::string_view utf8, size_t start, size_t n = std::string::npos);

}  // namespace nesk
