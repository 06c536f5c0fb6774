#pragma once
// Argument texts as the job uses them. Hosts pass texts in the ANSI code page
// (CP932), or in UTF-8 when CP932 cannot hold them; file names reach the file
// system in UTF-8.

#include <string>
#include <string_view>

namespace resampler {

bool is_valid_utf8(std::string_view bytes);

// Valid UTF-8 as it stands; otherwise the text read as CP932. The engine
// knows the CP932 characters of file names in voice banks (ASCII, half-width
// katakana, hiragana, katakana, full-width letters and digits, the long-vowel
// mark and the common punctuation); a text holding any other double-byte
// character is kept byte for byte.
std::string argument_text(std::string_view bytes);

}  // namespace resampler
