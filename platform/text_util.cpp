/*
 * Helpers for UTF-8 strings: splitting, joining, replacing, trimming, case-blind tests of either
 * end, and a loose search. The plain helpers work on bytes. The search decodes both texts to code
 * points, folds width, ASCII case and katakana to one spelling, then compares the results. No
 * state is kept between calls.
 */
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
      // "\r\n" is one break: in "a\r\nb" i steps from 1 to 2 here, and the next line starts at 3.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text that ends in a break adds no empty last line: "a\n" gives one line, "a\n\n" gives "a" and
  // "".
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view sep) {
  std::vector<std::string> items;
  // An empty separator would be found at start each time without moving it, so the loop would
  // never end.
  if (sep.empty()) {
    items.emplace_back(text);
    return items;
  }
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      items.emplace_back(text.substr(start));
      return items;
    }
    items.emplace_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

std::string JoinText(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Going on behind the inserted text keeps a `to` that contains `from` from being replaced
    // again without end.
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
  // Without this test the subtraction below would wrap around and substr would throw.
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

// Needs i < text.size(). A stray, cut-off or broken sequence counts as 1, so a caller stepping by
// the result always moves on.
size_t Utf8CharLength(std::string_view text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (n == 1 || i + n > text.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

char32_t Utf8CodePoint(std::string_view text, size_t i, size_t n) {
  auto c = static_cast<unsigned char>(text[i]);
  if (n == 1) return c;
  // The lead byte gives its low bits, each later byte six more: E3 82 AB gives 3, 2 and 0x2B,
  // which is U+30AB.
  char32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return cp;
}

namespace {

// Decodes UTF-8; a byte that does not start a whole, valid sequence stands
// for itself.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t n = Utf8CharLength(s, i);
    out.push_back(Utf8CodePoint(s, i, n));
    i += n;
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
    // Must follow the full-width step: U+FF21 becomes "A" there and "a" here.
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
      // Kana already in `out` are hiragana, while the tests below use katakana. For ｶﾞ, U+304B
      // goes back to U+30AB, is voiced to U+30AC and stored as U+304C.
      const char32_t base = k >= 0x3041 && k <= 0x3096 ? k + 0x60 : k;  // back to katakana
      char32_t voiced = 0;
      // ヴ does not follow ウ directly, so it must be caught before the general base + 1 case, which
      // accepts ウ too.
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

// An empty needle is found in every text.
bool ContainsLoosely(std::string_view text, std::string_view needle) {
  return FoldForLooseSearch(text).find(FoldForLooseSearch(needle)) != std::u32string::npos;
}

}  // namespace nesk
