/*
 * Turns argument bytes into UTF-8 text. Bytes that already form valid UTF-8 pass through
 * unchanged; otherwise they are read as CP932, one or two bytes per character, and re-encoded. The
 * conversion is all or nothing: a pair missing from the tables, or a lead byte with nothing after
 * it, gives back the original bytes.
 */
#include "resampler/job_text.h"

#include <cstdint>
#include <optional>

namespace resampler {
namespace {

// Writes at most three bytes, so cp must stay below 0x10000, as the table targets and the
// half-width katakana do. 0x3042 becomes E3 81 82.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code point of a CP932 double-byte character, when the engine knows it.
std::optional<uint32_t> double_byte(uint8_t lead, uint8_t trail) {
  const uint32_t code = (static_cast<uint32_t>(lead) << 8) | trail;
  struct Range { uint32_t first, last, to; };
  static constexpr Range ranges[] = {
      {0x824F, 0x8258, 0xFF10},  // full-width digits
      {0x8260, 0x8279, 0xFF21},  // full-width capitals
      {0x8281, 0x829A, 0xFF41},  // full-width small letters
      {0x829F, 0x82F1, 0x3041},  // hiragana
      {0x8340, 0x837E, 0x30A1},  // katakana up to ミ
      {0x8380, 0x8396, 0x30E0},  // katakana from ム
  };
  // Both encodings keep the same order within a range, so the distance from its start carries
  // over: 0x82A0 is one past 0x829F and gives 0x3042.
  for (const Range& r : ranges)
    if (code >= r.first && code <= r.last) return r.to + (code - r.first);
  struct Single { uint32_t code, to; };
  static constexpr Single singles[] = {
      {0x8140, 0x3000}, {0x8141, 0x3001}, {0x8142, 0x3002}, {0x8143, 0xFF0C}, {0x8144, 0xFF0E},
      {0x8145, 0x30FB}, {0x8146, 0xFF1A}, {0x8147, 0xFF1B}, {0x8148, 0xFF1F}, {0x8149, 0xFF01},
      {0x814A, 0x309B}, {0x814B, 0x309C}, {0x8152, 0x30FD}, {0x8153, 0x30FE}, {0x8154, 0x309D},
      {0x8155, 0x309E}, {0x815B, 0x30FC}, {0x815E, 0xFF0F}, {0x8160, 0xFF5E}, {0x8169, 0xFF08},
      {0x816A, 0xFF09}, {0x8175, 0x300C}, {0x8176, 0x300D}, {0x817B, 0xFF0B}, {0x817C, 0xFF0D},
      {0x8181, 0xFF1D}, {0x8193, 0xFF05}, {0x8194, 0xFF03}, {0x8195, 0xFF06}, {0x8196, 0xFF0A},
      {0x8197, 0xFF20}, {0x8151, 0xFF3F},
  };
  for (const Single& s : singles)
    if (s.code == code) return s.to;
  return std::nullopt;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      // Continuation bytes, 0xC0 and 0xC1 (which could only start overlong forms) and 0xF5 upward
      // cannot begin a character.
      return false;
    }
    // A character cut off by the end is invalid; this also keeps the reads below in bounds.
    if (i + len > bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<uint8_t>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string argument_text(std::string_view bytes) {
  // UTF-8 has to be tried first, because some bytes fit both encodings: C2 B1 is one UTF-8
  // character but also two half-width katakana.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A double-byte pair grows to at most three bytes; half-width katakana grow from one to three,
  // so the string may still reallocate.
  out.reserve(bytes.size() * 3 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xA1 && c <= 0xDF) {
      put_utf8(out, 0xFF61 + (c - 0xA1));  // half-width katakana
    } else if (i + 1 < bytes.size()) {
      const auto code = double_byte(c, static_cast<uint8_t>(bytes[i + 1]));
      if (!code) return std::string(bytes);
      put_utf8(out, *code);
      // The trail byte must be skipped, since it can look like ASCII: 0x8341 ends in 0x41, the
      // letter A.
      ++i;
    } else {
      return std::string(bytes);
    }
  }
  return out;
}

}  // namespace resampler
