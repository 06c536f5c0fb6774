#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace nesk {
namespace {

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

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932, bool* ok) {
  bool ascii = true;
  for (unsigned char c : cp932) {
    if (c >= 0x80) { ascii = false; break; }
  }
  if (ascii) {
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
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x80) { ascii = false; break; }
  }
  if (ascii) {
    if (ok) *ok = true;
    return std::string(utf8);
  }
  return Convert("CP932", "UTF-8", utf8, ok, [](std::string& out, char* in, size_t left) {
    out.push_back('?');
    size_t n = Utf8SeqLen(static_cast<unsigned char>(*in));
    return n <= left ? n : left;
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

bool ReadUtf16File(std::string_view path, std::string& utf8) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  utf8 = Utf16leToUtf8(bytes);
  return true;
}

bool WriteUtf16File(std::string_view path, std::string_view utf8) {
  std::string bytes("\xFF\xFE", 2);
  bytes += Utf8ToUtf16le(utf8);
  return WriteFileAtomic(path, bytes);
}

bool ReadCp932File(std::string_view path, std::string& utf8) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  utf8 = Cp932ToUtf8(bytes);
  return true;
}

bool WriteCp932File(std::string_view path, std::string_view utf8) {
  return WriteFileAtomic(path, Utf8ToCp932(utf8));
}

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
