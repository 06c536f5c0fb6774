#pragma once
// Locale-independent reading and writing of decimal numbers. The host program
// may have set a locale with a decimal comma; the engine's texts and files
// always use ".".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace resampler {

// Decimal floating-point number at the start of the text: leading blanks,
// optional sign, digits, optional decimals and exponent. `used` receives the
// number of characters read (0 when none).
std::optional<double> scan_number(std::string_view text, size_t* used = nullptr);

// Decimal integer at the start of the text: leading blanks, optional sign,
// digits. Values beyond the 32-bit range are limited to it.
std::optional<int32_t> scan_integer(std::string_view text, size_t* used = nullptr);

// The number with a fixed count of decimals ("%.Nf" in the C locale).
std::string format_fixed(double value, int decimals);

}  // namespace resampler
