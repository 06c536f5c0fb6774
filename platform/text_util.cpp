#include "platform/text_util.h"

namespace nesk {

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string TrimBlanks(std::string_view text) {
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

bool StartsWithNoCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && AsciiLower(text.substr(0, head.size())) == AsciiLower(head);
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  return AsciiLower(text.substr(text.size() - tail.size())) == AsciiLower(tail);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Decodes UTF-8; a byte that does not start a whole, valid sequence stands
// for itself.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    char32_t cp = c;
    if (c >= 0xC0 && c < 0xE0) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c < 0xF0) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c < 0xF8) {
      extra = 3;
      cp = c & 0x07;
    }
    bool ok = i + extra < s.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(s[i + k]);
      ok = (n & 0xC0) == 0x80;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Half-width katakana U+FF66..U+FF9D as full-width katakana.
constexpr char32_t kHalfKana[] = U"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";

bool TakesVoicing(char32_t k) {
  return (k >= U'カ' && k <= U'ト' && (k - U'カ') % 2 == 0 && k != U'ッ') || (k >= U'ハ' && k <= U'ホ' && (k - U'ハ') % 3 == 0) ||
         k == U'ウ' || k == U'ツ' || k == U'テ' || k == U'ト';
}

}  // namespace

std::u32string FoldForLooseSearch(std::string_view utf8) {
  std::u32string out;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
    if (c == 0x3000) c = U' ';
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    if (c >= 0xFF66 && c <= 0xFF9D) c = kHalfKana[c - 0xFF66];
    if (c == 0xFF61) c = U'。';
    if (c == 0xFF62) c = U'「';
    if (c == 0xFF63) c = U'」';
    if (c == 0xFF64) c = U'、';
    if (c == 0xFF65) c = U'・';
    if ((c == 0xFF9E || c == 0xFF9F) && !out.empty()) {
      // A half-width voicing mark joins the kana before it.
      char32_t& k = out.back();
      const char32_t base = k >= 0x3041 && k <= 0x3096 ? k + 0x60 : k;  // back to katakana
      char32_t voiced = 0;
      if (c == 0xFF9E && base == U'ウ') voiced = U'ヴ';
      else if (c == 0xFF9E && base >= U'ハ' && base <= U'ホ' && (base - U'ハ') % 3 == 0) voiced = base + 1;
      else if (c == 0xFF9F && base >= U'ハ' && base <= U'ホ' && (base - U'ハ') % 3 == 0) voiced = base + 2;
      else if (c == 0xFF9E && TakesVoicing(base) && !(base >= U'ハ' && base <= U'ホ')) voiced = base + 1;
      if (voiced != 0) {
        k = voiced;
        if (k >= 0x30A1 && k <= 0x30F6) k -= 0x60;
        continue;
      }
      c = c == 0xFF9E ? U'゛' : U'゜';
    }
    if (c >= 0x30A1 && c <= 0x30F6) c -= 0x60;  // katakana to hiragana
    out.push_back(c);
  }
  return out;
}

bool ContainsLoosely(std::string_view text, std::string_view needle) {
  return FoldForLooseSearch(text).find(FoldForLooseSearch(needle)) != std::u32string::npos;
}

}  // namespace nesk
