#include "platform/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <vector>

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


// A byte of a CP932 text that did not decode and that, kept as it is, would
// read as part of a UTF-8 character, is kept as the lone surrogate
// U+DC00 + byte (ED B2 80 to ED B3 BF), which is never valid UTF-8 and
// never comes out of a decoded text.
void AppendEscapedByte(std::string& out, unsigned char b) {
  out.push_back(static_cast<char>(0xED));
  out.push_back(static_cast<char>(0xB0 | (b >> 6)));
  out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
}

// The byte escaped at text[i], or -1 when there is no escape there.
int EscapedByteAt(std::string_view text, size_t i) {
  if (i + 3 > text.size() || static_cast<unsigned char>(text[i]) != 0xED) return -1;
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  const auto b2 = static_cast<unsigned char>(text[i + 2]);
  if ((b1 != 0xB2 && b1 != 0xB3) || (b2 & 0xC0) != 0x80) return -1;
  return 0x80 | ((b1 & 1) << 6) | (b2 & 0x3F);
}

// The text with every escaped byte put back as the byte itself.
std::string WithEscapedBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const int b = EscapedByteAt(text, i); b >= 0) {
      out.push_back(static_cast<char>(b));
      i += 3;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// One character at a time through a converter kept open.
class OneCharacter {
 public:
  OneCharacter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~OneCharacter() {
    if (ok()) iconv_close(cd_);
  }
  OneCharacter(const OneCharacter&) = delete;
  OneCharacter& operator=(const OneCharacter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // False when the character does not convert.
  bool Convert(std::string_view ch, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[32];
    char* in = const_cast<char*>(ch.data());
    size_t in_left = ch.size();
    char* o = buf;
    size_t o_left = sizeof buf;
    if (iconv(cd_, &in, &in_left, &o, &o_left) == static_cast<size_t>(-1) || in_left != 0) return false;
    if (iconv(cd_, nullptr, nullptr, &o, &o_left) == static_cast<size_t>(-1)) return false;
    out.assign(buf, static_cast<size_t>(o - buf));
    return true;
  }

 private:
  iconv_t cd_;
};

// The double-byte forms of the characters CP932 holds more than once (the
// NEC-selected and the IBM rows hold the same kanji and signs), found once
// by reading every double-byte code.
const std::map<std::string, std::vector<std::string>>& DoubleHeld() {
  static const std::map<std::string, std::vector<std::string>> forms = [] {
    std::map<std::string, std::vector<std::string>> all;
    OneCharacter back("UTF-8", "CP932");
    if (!back.ok()) return all;
    std::string ch;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (lead > 0x9F && lead < 0xE0) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
        if (back.Convert(code, ch)) all[ch].push_back(code);
      }
    }
    std::erase_if(all, [](const auto& item) { return item.second.size() < 2; });
    return all;
  }();
  return forms;
}

// Whether a kept byte followed by a character's bytes reads back as the
// byte and then the character: the byte must not pair with the first of them.
bool StaysApart(OneCharacter& back, char kept, std::string_view bytes) {
  std::string pair;
  return bytes.empty() || !back.Convert(std::string{kept, bytes[0]}, pair);
}

// A character's bytes after a kept byte. Of the forms of a character CP932
// holds twice, the one that does not pair with the byte before it: the file
// held that one, since the reader found the byte alone.
void AfterKeptByte(OneCharacter& back, char kept, std::string_view ch, std::string& bytes) {
  if (StaysApart(back, kept, bytes)) return;
  const auto& forms = DoubleHeld();
  const auto it = forms.find(std::string(ch));
  if (it == forms.end()) return;
  for (const std::string& form : it->second) {
    if (StaysApart(back, kept, form)) {
      bytes = form;
      return;
    }
  }
}

std::string CharacterwiseToCp932(std::string_view utf8, bool* ok) {
  if (ok) *ok = true;
  OneCharacter there("CP932", "UTF-8");
  OneCharacter back("UTF-8", "CP932");
  std::string out;
  out.reserve(utf8.size());
  std::string bytes, again;
  bool afterKept = false;  // the last byte out is a kept byte
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const bool kept = afterKept;
    afterKept = false;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (const int b = EscapedByteAt(utf8, i); b >= 0) {
      if (ok) *ok = false;
      out.push_back(static_cast<char>(b));
      afterKept = true;
      i += 3;
      continue;
    }
    const size_t n = Utf8SeqLen(c);
    const std::string_view ch = utf8.substr(i, std::min(n, utf8.size() - i));
    if (n == 1 || ch.size() < n || !IsValidUtf8(ch)) {
      if (ok) *ok = false;
      out.push_back(static_cast<char>(c));
      afterKept = true;
      ++i;
      continue;
    }
    if (there.ok() && back.ok() && there.Convert(ch, bytes) && !bytes.empty() && back.Convert(bytes, again) &&
        again == ch) {
      if (kept) AfterKeptByte(back, out.back(), ch, bytes);
      out += bytes;
    } else {
      if (ok) *ok = false;
      out.push_back('?');
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* ok) {
  if (IsAscii(cp932)) {
    if (ok) *ok = true;
    return std::string(cp932);
  }
  // A byte that does not decode is kept as it is; where kept bytes would
  // read as a UTF-8 character (EB A0 80), the first of them is kept in its
  // escaped form instead, so the writer gives back the bytes, not "?".
  std::vector<size_t> kept;
  std::string text = Convert("UTF-8", "CP932", cp932, ok, [&kept](std::string& out, char* in, size_t) {
    kept.push_back(out.size());
    out.push_back(*in);
    return size_t{1};
  });
  if (kept.empty()) return text;
  std::string out;
  out.reserve(text.size() + 8);
  size_t from = 0;
  for (size_t at : kept) {
    const size_t n = Utf8SeqLen(static_cast<unsigned char>(text[at]));
    if (n == 1 || at + n > text.size() || !IsValidUtf8(std::string_view(text).substr(at, n))) continue;
    out.append(text, from, at - from);
    AppendEscapedByte(out, static_cast<unsigned char>(text[at]));
    from = at + 1;
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::string Utf8ToCp932(std::string_view utf8, bool* ok) {
  if (IsAscii(utf8)) {
    if (ok) *ok = true;
    return std::string(utf8);
  }
  // The whole text at once; when every character went over and the bytes
  // read back as the same text, that is the answer.
  bool whole = true;
  std::string bytes = Convert("CP932", "UTF-8", utf8, &whole, [](std::string& out, char*, size_t) {
    out.push_back('?');
    return size_t{0};
  });
  if (whole && Cp932ToUtf8(bytes) == utf8) {
    if (ok) *ok = true;
    return bytes;
  }
  // Otherwise character by character: a character CP932 cannot hold, or
  // holds only as another character (the wave dash 〜 reads back as ～, ¥ as
  // a backslash) or not at all, becomes "?"; a byte that is not UTF-8 or
  // a kept byte in its escaped form (both from a CP932 text that did not
  // decode) goes back as it came.
  return CharacterwiseToCp932(utf8, ok);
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
  if (!ok || (cp932 != utf8 && IsValidUtf8(cp932))) return WithEscapedBytes(utf8);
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

bool Cp932Keeps(std::string_view utf8) { return IsAscii(utf8) || Cp932ToUtf8(Utf8ToCp932(utf8)) == utf8; }

std::string Cp932LookAlike(std::string_view ch) {
  if (IsAscii(ch) || !IsValidUtf8(ch) || Utf8Length(ch) != 1) return {};
  OneCharacter there("CP932", "UTF-8");
  OneCharacter back("UTF-8", "CP932");
  std::string bytes, again;
  if (!there.ok() || !back.ok() || !there.Convert(ch, bytes) || bytes.empty() || !back.Convert(bytes, again)) return {};
  return again == ch ? std::string() : again;
}

std::string WithKeptBytes(std::string_view text) {
  return text.find('\xED') == std::string_view::npos ? std::string(text) : WithEscapedBytes(text);
}

std::string ShownText(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t n = std::min(Utf8SeqLen(static_cast<unsigned char>(text[i])), text.size() - i);
    if (n > 1 && IsValidUtf8(text.substr(i, n))) {
      out.append(text, i, n);
      i += n;
    } else if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
    } else {
      out += "\xEF\xBF\xBD";  // a kept byte, or the three of its escaped form
      i += EscapedByteAt(text, i) >= 0 ? 3 : 1;
    }
  }
  return out;
}

std::string ToProcessLines(std::string_view utf8) { return EachLine(utf8, ToProcessText); }

std::string FromProcessLines(std::string_view bytes) { return EachLine(bytes, FromProcessText); }

namespace {

// The bytes of the character at s[i] as the converter takes it: a whole,
// valid UTF-8 sequence, a kept byte in its escaped form, or one kept byte.
// A kept byte that looks like the lead of a sequence is one character, so a
// cut after it never takes the lead bytes of the character that follows.
size_t CharacterLength(std::string_view s, size_t i) {
  if (EscapedByteAt(s, i) >= 0) return 3;
  const size_t n = Utf8SeqLen(static_cast<unsigned char>(s[i]));
  return n > 1 && i + n <= s.size() && IsValidUtf8(s.substr(i, n)) ? n : 1;
}

}  // namespace

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += CharacterLength(s, i)) ++n;
  return n;
}

std::string Utf8Mid(std::string_view s, size_t start, size_t n) {
  size_t i = 0, ch = 0;
  for (; i < s.size() && ch < start; ++ch) i += CharacterLength(s, i);
  if (i >= s.size()) return {};
  size_t j = i;
  for (size_t taken = 0; j < s.size() && taken < n; ++taken) j += CharacterLength(s, j);
  return std::string(s.substr(i, j - i));
}

std::string Utf8Left(std::string_view s, size_t n) { return Utf8Mid(s, 0, n); }

}  // namespace nesk
