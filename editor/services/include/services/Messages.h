// The localisation table: every user-visible text passes through
// GetMessageText. The key is the Japanese source text; the translation from
// res\message.txt replaces it when one is loaded (see Localisation.h).
#pragma once
#include <string>
#include <string_view>

namespace nesk {

// The translation of key (or key itself when there is none), with "{1}"-"{4}"
// replaced by a1-a4 and every backslash-n pair turned into CR LF. An argument
// left out keeps its placeholder; an empty text given removes it. A
// placeholder brought in by an earlier argument is replaced too.
std::string GetMessageText(std::string_view key, std::string_view a1 = {}, std::string_view a2 = {},
                           std::string_view a3 = {}, std::string_view a4 = {});

// The one wording of a refused number: what it is and the range it must lie
// in ("テンポは 3.5 から 600 の範囲で指定してください。").
std::string RangeMessage(std::string_view what, std::string_view low, std::string_view high);

}  // namespace nesk
