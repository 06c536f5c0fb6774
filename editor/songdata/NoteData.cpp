/*
 * Reads and edits the text that holds one note's data: tab-separated fields, one of which is
 * itself a list of key=value options. The view functions return pieces of the caller's text, valid
 * only while that text lives unchanged; the Get functions that return strings copy. Field and
 * option setters split the text, change the parts and join them again, so short data comes back
 * with its full number of fields and surplus fields are dropped. The flag functions work on a
 * flags text alone, cutting it into a B part, an N part and the rest, which can be compared and
 * replaced separately.
 */
#include "songdata/NoteData.h"

#include <algorithm>

#include "platform/numfmt.h"
#include "songdata/InputBounds.h"

namespace nesk {

namespace {

constexpr std::string_view kTab = "\t";
constexpr std::string_view kCrLf = "\r\n";

// Key and value of one option item: the text before the first "=" and the
// text between the first and a second "=".
void SplitItem(std::string_view item, std::string_view& key, std::string_view& value) {
  size_t eq = item.find('=');
  // An item without "=" is all key, so "abc" and "abc=" both give the key abc with an empty value.
  if (eq == std::string_view::npos) {
    key = item;
    value = {};
    return;
  }
  key = item.substr(0, eq);
  std::string_view rest = item.substr(eq + 1);
  size_t eq2 = rest.find('=');
  value = eq2 == std::string_view::npos ? rest : rest.substr(0, eq2);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Position and length of the letter with its number text in flags; npos when
// the letter is empty or absent.
size_t FindFlag(std::string_view flags, std::string_view letter, size_t& numberLength) {
  numberLength = 0;
  if (letter.empty()) return std::string_view::npos;
  size_t at = flags.find(letter);
  if (at == std::string_view::npos) return at;
  size_t p = at + letter.size();
  // A sign counts only directly after the letter, and digits follow: for "g-5+3" and the letter g
  // the number text is "-5".
  if (p < flags.size() && (flags[p] == '+' || flags[p] == '-' || IsDigit(flags[p]))) {
    ++p;
    while (p < flags.size() && IsDigit(flags[p])) ++p;
  }
  numberLength = p - at - letter.size();
  return at;
}

std::string RemoveAll(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    if (ch != c) out += ch;
  return out;
}

// The first N parts of a text split at sep: missing parts empty, parts after
// the Nth dropped.
template <size_t N>
std::array<std::string, N> FirstParts(std::string_view text, char sep) {
  std::array<std::string, N> parts;
  size_t start = 0;
  for (size_t k = 0; k < N; ++k) {
    size_t at = text.find(sep, start);
    // The last part has no separator after it. Leaving the loop here keeps the remaining parts
    // empty.
    if (at == std::string_view::npos) {
      parts[k] = std::string(text.substr(start));
      break;
    }
    parts[k] = std::string(text.substr(start, at - start));
    start = at + 1;
  }
  return parts;
}

}  // namespace

NoteDataFields SplitNoteData(std::string_view data) { return FirstParts<kNoteDataFieldCount>(data, '\t'); }

std::string JoinNoteData(const NoteDataFields& fields) {
  std::string out;
  for (int k = 0; k < kNoteDataFieldCount; ++k) {
    // Writes one tab fewer than there are fields, even when fields are empty, which is exactly
    // what HasAllNoteDataFields asks for.
    if (k) out += kTab;
    out += fields[k];
  }
  return out;
}

std::string GetNoteDataField(std::string_view data, int field) {
  if (field < 0 || field >= kNoteDataFieldCount) return {};
  return SplitNoteData(data)[field];
}

// The value is stored as it is, so it must hold no tab, or the fields after it would shift at the
// next split. A field number out of range leaves data untouched.
void SetNoteDataField(std::string& data, int field, std::string_view value) {
  if (field < 0 || field >= kNoteDataFieldCount) return;
  NoteDataFields f = SplitNoteData(data);
  f[field] = std::string(value);
  data = JoinNoteData(f);
}

// Counts tabs, not content: empty fields pass, and so does data with more fields than needed.
bool HasAllNoteDataFields(std::string_view data) {
  size_t at = 0;
  for (int k = 1; k < kNoteDataFieldCount; ++k) {
    at = data.find('\t', at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

// A timing of "50:20" gives "50", "20" and an empty third part.
std::array<std::string, 3> SplitNoteTiming(std::string_view timing) { return FirstParts<3>(timing, ':'); }

// The key must match a whole item key exactly, and the first match wins. An absent key and an
// empty value both give an empty view, so callers cannot tell them apart.
std::string_view ListOptionView(std::string_view options, std::string_view key) {
  size_t start = 0;
  for (;;) {
    size_t at = options.find(kOptionSeparator, start);
    std::string_view item = options.substr(start, at == std::string_view::npos ? options.npos : at - start);
    std::string_view k, v;
    SplitItem(item, k, v);
    if (k == key) return v;
    if (at == std::string_view::npos) return {};
    start = at + kOptionSeparator.size();
  }
}

std::string GetListOption(std::string_view options, std::string_view key) {
  return std::string(ListOptionView(options, key));
}

// Gives the same text as GetNoteDataField without building the other fields. Data that ends before
// the field gives an empty view.
std::string_view NoteDataFieldView(std::string_view data, int field) {
  if (field < 0 || field >= kNoteDataFieldCount) return {};
  size_t start = 0;
  for (int k = 0; k < field; ++k) {
    const size_t at = data.find('\t', start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  const size_t end = data.find('\t', start);
  return data.substr(start, end == std::string_view::npos ? end : end - start);
}

std::string_view NoteOptionView(std::string_view data, std::string_view key) {
  // ListOptionView on field 5, whose end (a sixth tab) is looked for only
  // inside the items read: a long option after the one looked up is not
  // scanned.
  size_t start = 0;
  for (int k = 0; k < kNoteOptions; ++k) {
    const size_t at = data.find('\t', start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  const std::string_view rest = data.substr(start);
  for (size_t pos = 0;;) {
    const size_t sep = rest.find(kOptionSeparator, pos);
    std::string_view item = rest.substr(pos, sep == std::string_view::npos ? sep : sep - pos);
    // A tab inside the item marks the end of the options field. The item is cut there and is the
    // last one compared, so text of later fields is not taken for an option.
    const size_t tab = item.find('\t');
    if (tab != std::string_view::npos) item = item.substr(0, tab);
    std::string_view k, v;
    SplitItem(item, k, v);
    if (k == key) return v;
    if (sep == std::string_view::npos || tab != std::string_view::npos) return {};
    pos = sep + kOptionSeparator.size();
  }
}

std::string GetNoteOption(std::string_view data, std::string_view key) {
  return std::string(NoteOptionView(data, key));
}

// Items starting with "@" keep their order, and each ends its own line: "@a=1" becomes "@a=1" plus
// CR LF.
std::string GetAtOptionLines(std::string_view data) {
  std::string out;
  for (const std::string& item : SplitText(SplitNoteData(data)[kNoteOptions], kOptionSeparator)) {
    if (!item.empty() && item[0] == '@') {
      out += item;
      out += kCrLf;
    }
  }
  return out;
}

std::string GetAtOptionResetLines(std::string_view data) {
  std::string out;
  for (const std::string& item : SplitText(SplitNoteData(data)[kNoteOptions], kOptionSeparator)) {
    if (!item.empty() && item[0] == '@') {
      // Keeps the key and drops the value, so "@a=1" becomes "@a=". An item without "=" is kept
      // whole and gets one.
      out += item.substr(0, item.find('='));
      out += "=";
      out += kCrLf;
    }
  }
  return out;
}

namespace {

// SetListOption on the items of an options text (an empty text is one empty
// item), which stay the items of the text it gives.
void SetItem(std::vector<std::string>& items, std::string_view key, std::string_view value) {
  // Finds the first item with the key; later items with the same key are neither changed nor
  // removed.
  auto match = std::find_if(items.begin(), items.end(), [&](const std::string& item) {
    std::string_view k, v;
    SplitItem(item, k, v);
    return k == key;
  });
  // An empty value means removal, so an option cannot be stored with an empty value this way.
  if (value.empty()) {
    if (match == items.end()) return;
    items.erase(match);
    // Keeps the rule that an empty text is one empty item, which the test for a first option below
    // relies on.
    if (items.empty()) items.emplace_back();
    return;
  }
  std::string item(key);
  item += '=';
  // Commas in the value are stored as blanks, so "1,2" becomes "1 2".
  for (char c : value) item += c == ',' ? ' ' : c;
  if (match != items.end()) {
    *match = std::move(item);
  } else if (items.size() == 1 && items[0].empty()) {
    // Fills the single empty item of an empty text. Appending instead would leave a separator at
    // the start of the joined text.
    items[0] = std::move(item);
  } else {
    items.push_back(std::move(item));
  }
}

}  // namespace

void SetListOption(std::string& options, std::string_view key, std::string_view value) {
  std::vector<std::string> items = SplitText(options, kOptionSeparator);
  SetItem(items, key, value);
  options = JoinText(items, kOptionSeparator);
}

// Applies the changes in order with a single split and join. Since data is assigned only at the
// end, keys and values may be views into data itself.
void SetNoteOptions(std::string& data, std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
  NoteDataFields f = SplitNoteData(data);
  std::vector<std::string> items = SplitText(f[kNoteOptions], kOptionSeparator);
  for (const auto& [key, value] : changes) SetItem(items, key, value);
  f[kNoteOptions] = JoinText(items, kOptionSeparator);
  data = JoinNoteData(f);
}

void SetNoteOption(std::string& data, std::string_view key, std::string_view value) {
  SetNoteOptions(data, {{key, value}});
}

// Replaces the whole timing field with two parts, so a third part held there before is lost.
void SetPreOverlap(std::string& data, float pre, float ovl) {
  SetNoteDataField(data, kNoteTiming, FloatText(pre) + ":" + FloatText(ovl));
}

void SetVolumeModFlags(std::string& data, int16_t intensity, int16_t modulation,
                       std::string_view flags) {
  NoteDataFields f = SplitNoteData(data);
  f[kIntensity] = std::to_string(intensity);
  f[kModulation] = std::to_string(modulation);
  f[kFlags] = std::string(flags);
  data = JoinNoteData(f);
}

// Returns the number text with its sign, as "-5" for g in "g-5B50". The result is empty both for
// an absent letter and for one without a number.
std::string GetFlagValue(std::string_view flags, std::string_view letter) {
  size_t len = 0;
  size_t at = FindFlag(flags, letter, len);
  if (at == std::string_view::npos) return {};
  return std::string(flags.substr(at + letter.size(), len));
}

// Cuts out the first occurrence and returns it with its letter: taking B from "g-5B50" returns
// "B50" and leaves "g-5".
std::string RemoveFlag(std::string& flags, std::string_view letter) {
  size_t len = 0;
  size_t at = FindFlag(flags, letter, len);
  if (at == std::string::npos) return {};
  std::string cut = flags.substr(at, letter.size() + len);
  flags.erase(at, letter.size() + len);
  return cut;
}

// Splits "g-5B50N" into "B50", "N" and "g-5", whatever order the flags came in. A part that is
// absent stays empty.
std::array<std::string, 3> SplitFlags(std::string_view flag) {
  std::array<std::string, 3> parts;
  std::string work(flag);
  size_t b = work.find('B');
  if (b != std::string::npos) {
    double v = Val(std::string_view(work).substr(b + 1));
    // The number is written anew from its value, so different spellings of one number compare
    // equal in DiffFlagParts.
    parts[0] = "B" + DoubleText(v);
    size_t end = b + 1;
    while (end < work.size() && IsDigit(work[end])) ++end;
    work.erase(b, end - b);
  }
  if (work.find('N') != std::string::npos) {
    parts[1] = "N";
    work = RemoveAll(work, 'N');
  }
  // The parts are themselves joined and split at commas, so a comma left in the rest would make an
  // extra item.
  parts[2] = RemoveAll(work, ',');
  return parts;
}

namespace {
// Three or more comma items are taken as ready parts; fewer are read as plain flags and split.
// Either way at least three items come back, so the callers can index 0 to 2.
std::vector<std::string> PartItems(std::string_view text) {
  std::vector<std::string> items = SplitText(text, ",");
  if (items.size() < 3) {
    std::array<std::string, 3> p = SplitFlags(text);
    items.assign(p.begin(), p.end());
  }
  return items;
}
}  // namespace

// An item "*" keeps the note's own part, while an empty item clears it. Flags "B50Ng-5" with parts
// "*,,g3" give "B50g3".
std::string ApplyFlagParts(std::string_view flags, std::string_view parts) {
  std::array<std::string, 3> p = SplitFlags(flags);
  std::vector<std::string> items = PartItems(parts);
  for (int k = 0; k < 3; ++k)
    if (items[k] != "*") p[k] = items[k];
  return p[0] + p[1] + p[2];
}

// Keeps the parts on which both agree and marks the others "*": "B50,N,g-5" against "B50g-5" gives
// "B50,*,g-5". The result can serve as acc for the next note, and ApplyFlagParts reads its "*" as
// leave unchanged.
std::string DiffFlagParts(std::string_view acc, std::string_view flags) {
  std::vector<std::string> items = PartItems(acc);
  std::array<std::string, 3> p = SplitFlags(flags);
  for (int k = 0; k < 3; ++k)
    if (items[k] != p[k]) items[k] = "*";
  return JoinText(items, ",");
}

// An empty or all-blank lyric is a rest too. Blanks around the letter are ignored, but a longer
// lyric such as "Ra" is not a rest.
bool IsRestLyric(std::string_view lyric) {
  size_t a = lyric.find_first_not_of(' ');
  if (a == std::string_view::npos) return true;
  size_t b = lyric.find_last_not_of(' ');
  std::string_view t = lyric.substr(a, b - a + 1);
  return t == "R" || t == "r";
}

// Writes tempo only when it returns true, so a default set by the caller survives a note without
// its own tempo.
bool GetNoteTempo(std::string_view data, float& tempo) {
  if (!HasAllNoteDataFields(data)) return false;
  const std::string_view options = NoteDataFieldView(data, kNoteOptions);
  size_t at = options.find("tempo=");
  if (at == std::string_view::npos) return false;
  tempo = static_cast<float>(Val(options.substr(at + 6)));
  return true;
}

// Incomplete data changes none of the outputs. Otherwise tempo and env keep the caller's values
// when their option is absent, but stp is set to 0.
void GetOptions(std::string_view data, float& tempo, float& stp, std::string& env) {
  if (!HasAllNoteDataFields(data)) return;
  const std::string_view o = NoteDataFieldView(data, kNoteOptions);
  size_t at = o.find("tempo=");
  if (at != std::string_view::npos) tempo = static_cast<float>(Val(o.substr(at + 6)));
  stp = 0;
  at = o.find("stp=");
  if (at != std::string_view::npos) stp = static_cast<float>(BoundTime(Val(o.substr(at + 4))));
  at = o.find("env=");
  if (at != std::string_view::npos) {
    std::string_view rest = o.substr(at + 4);
    // The envelope ends at the next separator; if there is none, find gives npos and substr takes
    // the rest.
    env = std::string(rest.substr(0, rest.find(kOptionSeparator)));
  }
}

// Rebuilds the whole options field from these three values, so other options in it are lost. A
// tempo or stp of 0 and an empty env are left out; use SetNoteOption to change one option and keep
// the others.
void SetOptions(std::string& data, float tempo, float stp, std::string_view env) {
  std::vector<std::string> items;
  if (tempo != 0) items.push_back("tempo=" + FormatNumber(tempo, "0.00"));
  if (stp != 0) items.push_back("stp=" + FloatText(stp));
  if (!env.empty()) items.push_back("env=" + std::string(env));
  SetNoteDataField(data, kNoteOptions, JoinText(items, kOptionSeparator));
}

// Moves the first tempo item out of others and puts its value in strTempo. Without one, others is
// unchanged and strTempo is empty. The two must be different strings, because strTempo is cleared
// before others is read.
void SplitTempoString(std::string& others, std::string& strTempo) {
  strTempo.clear();
  std::vector<std::string> items = SplitText(others, kOptionSeparator);
  for (size_t k = 0; k < items.size(); ++k) {
    // The comparison is limited to the first six characters, so an item shorter than that simply
    // does not match.
    if (items[k].compare(0, 6, "tempo=") != 0) continue;
    strTempo = items[k].substr(6);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(k));
    others = JoinText(items, kOptionSeparator);
    return;
  }
}

}  // namespace nesk
