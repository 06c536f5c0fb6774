// Internal helpers for the services' text files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_util.h"

namespace nesk::services_detail {

using nesk::SplitTextLines;

// The CP932 code of every character of a UTF-8 text, in order: the byte of a
// single-byte character, lead byte * 256 + trail byte of a double-byte one, the
// code of "?" for a character CP932 cannot hold.
std::vector<uint32_t> Cp932CharCodes(std::string_view text);

}  // namespace nesk::services_detail
