// Text files in the ANSI code page and in UTF-16, read and written whole
// through the one converter (platform/text_codec.cpp).
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

namespace nesk {
namespace {

// The whole file, converted to UTF-8 by decode; false when it cannot be read.
template <typename Decode>
bool ReadDecoded(std::string_view path, std::string& utf8, Decode decode) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  utf8 = decode(bytes);
  return true;
}

}  // namespace

bool ReadUtf16File(std::string_view path, std::string& utf8) {
  return ReadDecoded(path, utf8, [](std::string_view bytes) { return Utf16leToUtf8(bytes); });
}

bool WriteUtf16File(std::string_view path, std::string_view utf8) {
  std::string bytes("\xFF\xFE", 2);
  bytes += Utf8ToUtf16le(utf8);
  return WriteFileAtomic(path, bytes);
}

bool ReadCp932File(std::string_view path, std::string& utf8) {
  return ReadDecoded(path, utf8, [](std::string_view bytes) { return Cp932ToUtf8(bytes); });
}

bool WriteCp932File(std::string_view path, std::string_view utf8) {
  return WriteFileAtomic(path, Utf8ToCp932(utf8));
}

}  // namespace nesk
