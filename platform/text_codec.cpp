#include "platform/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace nesk {
namespace {

// The only converter of the system: every program, library and the engine
// reach CP932 and UTF-16 through these functions, over the C library's iconv.

// One iconv conversion of a whole buffer. Invalid or incomplete input is
// handled by on_bad, which appends a replacement for the byte at *in and
// returns how many input bytes it consumed (0 gives up).
template <typename OnBad>
std::string Convert(const char* to, const char* from, std::string_view input, bool* ok,
                    OnBad on_bad) {
  std::string out;
  if (ok) *ok = true;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (ok) *ok = false;
    return std::string(input);
  }
  out.reserve(input.size() * 2 + 16);
  char buf[4096];
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, o - buf);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      if (ok) *ok = false;
      size_t used = on_bad(out, in, in_left);
      if (used == 0 || used > in_left) break;
      in += used;
      in_left -= used;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buf;
  size_t o_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buf, o - buf);
  iconv_close(cd);
  return out;
}

size_t Utf8SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// Applies convert to each line of text; the line feeds stay where they are.
std::string EachLine(std::string_view text, std::string (*convert)(std::string_view)) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out += convert(text.substr(start, end - start));
    if (end == text.size()) return out;
    out += '\n';
    start = end + 1;
  }
}

// ASCII reads the same in every code page the converter handles, so such a
// text needs no conversion.
bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* ok) {
  if (IsAscii(cp932)) {
    if (ok) *ok = true;
    return std::string(cp932);
  }
  // A byte that does not decode is kept as it is.
  return Convert("UTF-8", "CP932", cp932, ok, [](std::string& out, char* in, size_t) {
    out.push_back(*in);
    return size_t{1};
  });
}

std::string Utf8ToCp932(std::string_view utf8, bool* ok) {
  if (IsAscii(utf8)) {
    if (ok) *ok = true;
    return std::string(utf8);
  }
  // A character CP932 cannot hold becomes "?"; a byte that is not UTF-8 (one
  // kept from a CP932 text that did not decode) goes back as it came.
  return Convert("CP932", "UTF-8", utf8, ok, [](std::string& out, char* in, size_t left) {
    const size_t n = Utf8SeqLen(static_cast<unsigned char>(*in));
    if (n > 1 && n <= left && IsValidUtf8(std::string_view(in, n))) {
      out.push_back('?');
      return n;
    }
    out.push_back(*in);
    return size_t{1};
  });
}

std::string Utf16leToUtf8(std::string_view bytes, bool* ok) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
  }
  if (bytes.size() % 2) bytes.remove_suffix(1);
  return Convert("UTF-8", "UTF-16LE", bytes, ok, [](std::string& out, char*, size_t left) {
    out += "\xEF\xBF\xBD";
    return left >= 2 ? size_t{2} : left;
  });
}

std::string Utf8ToUtf16le(std::string_view utf8) {
  return Convert("UTF-16LE", "UTF-8", utf8, nullptr, [](std::string& out, char* in, size_t left) {
    out += std::string("\xFD\xFF", 2);
    size_t n = Utf8SeqLen(static_cast<unsigned char>(*in));
    return n <= left ? n : left;
  });
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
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
      return false;
    }
    if (bytes.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto t = static_cast<unsigned char>(bytes[i + k]);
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

std::string ToProcessText(std::string_view utf8) {
  bool ok = true;
  std::string cp932 = Utf8ToCp932(utf8, &ok);
  // A CP932 text that happens to be valid UTF-8 as well (half-width katakana
  // such as "ﾃｰ" are C3 B0) would be read back as UTF-8: such a text goes as
  // UTF-8, which reads back unchanged.
  if (!ok || (cp932 != utf8 && IsValidUtf8(cp932))) return std::string(utf8);
  return cp932;
}

std::string FromProcessText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  bool ok = true;
  std::string utf8 = Cp932ToUtf8(bytes, &ok);
  // Neither UTF-8 nor CP932: raw bytes (a file name as the file system holds
  // it), given back unchanged.
  return ok ? utf8 : std::string(bytes);
}

std::string CharactersOutsideCp932(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = std::min(Utf8SeqLen(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    const std::string_view ch = utf8.substr(i, n);
    bool ok = true;
    Utf8ToCp932(ch, &ok);
    if (!ok && out.find(ch) == std::string::npos) out += ch;
    i += n;
  }
  return out;
}

std::string ToProcessLines(std::string_view utf8) { return EachLine(utf8, ToProcessText); }

std::string FromProcessLines(std::string_view bytes) { return EachLine(bytes, FromProcessText); }

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string Utf8Mid(std::string_view s, size_t start, size_t n) {
  size_t i = 0, ch = 0;
  while (i < s.size() && ch < start) {
    i += Utf8SeqLen(static_cast<unsigned char>(s[i]));
    ++ch;
  }
  if (i >= s.size()) return {};
  size_t j = i;
  size_t taken = 0;
  while (j < s.size() && taken < n) {
    j += Utf8SeqLen(static_cast<unsigned char>(s[j]));
    ++taken;
  }
  if (j > s.size()) j = s.size();
  return std::string(s.substr(i, j - i));
}

std::string Utf8Left(std::string_view s, size_t n) { return Utf8Mid(s, 0, n); }

}  // namespace nesk
