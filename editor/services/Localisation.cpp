/*
 * Translates the editor's messages and form captions from text files in the res folder, and
 * exports captions to such files. LoadMessages fills one shared map that GetMessageText looks up,
 * falling back to the key itself. Caption files are read into a list of texts, which is then
 * applied to a form. Form and control names appear in them as letters: the name's CP932 bytes are
 * taken as one big number and rewritten in base 26. The exporters write the alias and string lines
 * that the reader takes apart, so the two sides must change together.
 */
#include "services/Localisation.h"

#include <cstdio>
#include <stdexcept>

#include "TextLines.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"

namespace nesk {


namespace {

// The lines of a localisation file: UTF-16LE units; U+FEFF is dropped wherever
// it stands; a CR ends a line and the unit after it is dropped as its LF; text
// after the last CR is not a line.
std::vector<std::string> ReadUtf16Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string units;  // UTF-16LE bytes of the current line
  // Halving the size leaves an odd last byte unread.
  const size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const unsigned lo = static_cast<unsigned char>(bytes[2 * i]);
    const unsigned hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    const unsigned u = lo | (hi << 8);
    if (u == 0xFEFF) continue;
    if (u == 0x000D) {
      lines.push_back(Utf16leToUtf8(units));
      units.clear();
      ++i;  // the LF
      continue;
    }
    // Units are gathered and converted a whole line at a time, so a surrogate pair reaches the
    // converter undivided.
    units.push_back(static_cast<char>(lo));
    units.push_back(static_cast<char>(hi));
  }
  return lines;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string ResFolder() { return ProgramFolder() + "\\res"; }

}  // namespace

clsMap& MessageMap() {
  static clsMap map;
  return map;
}

void LoadMessages() {
  clsMap& map = MessageMap();
  // Clearing comes before the file is looked for, so without a file the map is empty and messages
  // show their keys.
  map.Clear();
  const std::string path = ResFolder() + "\\message.txt";
  std::string bytes;
  if (!FileExists(path) || !ReadWholeFile(path, bytes)) return;
  for (const std::string& line : ReadUtf16Lines(bytes)) {
    if (line.empty()) continue;
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '#') continue;
    // The first tab parts key from text; later tabs belong to the text. A line without a tab is
    // skipped.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string_view l(line);
    map.add(Unquote(TrimBlanks(l.substr(0, tab))), Unquote(TrimBlanks(l.substr(tab + 1))));
  }
}

// Quotes are removed only when something stands between them, so a bare pair of quotes is returned
// as it is.
std::string Unquote(std::string_view text) {
  if (Utf8Length(text) >= 3 && text.front() == '"' && text.back() == '"')
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::string GetMessageText(std::string_view key, std::string_view a1, std::string_view a2,
                           std::string_view a3, std::string_view a4) {
  const clsMap& map = MessageMap();
  // The keys are themselves readable message templates, so an untranslated key still gives a
  // usable message with its placeholders filled in.
  std::string t = map.ContainsKey(key) ? map.Value(key) : std::string(key);
  // An argument left out (a default-constructed view, data() == nullptr)
  // leaves its placeholder in place; an empty text given removes it.
  const std::string_view args[4] = {a1, a2, a3, a4};
  static const char* const marks[4] = {"{1}", "{2}", "{3}", "{4}"};
  for (int i = 0; i < 4; ++i)
    if (args[i].data() != nullptr) t = ReplaceAll(t, marks[i], args[i]);
  // A line of the message file cannot hold a real line break, so a template spells it as a
  // backslash and an n.
  t = ReplaceAll(t, "\\n", "\r\n");
  return t;
}

std::string RangeMessage(std::string_view what, std::string_view low, std::string_view high) {
  return GetMessageText("{1}は {2} から {3} の範囲で指定してください。", what, low, high);
}

// ---- Big numbers ----

bool BigIsZero(const BigNumber& x) {
  // An empty number is zero too, and so is one of several zero limbs; the loops that divide down
  // to zero rely on both.
  for (int32_t limb : x)
    if (limb != 0) return false;
  return true;
}

// Limbs hold four decimal digits each, lowest first. The carry runs upwards and may add a limb:
// {9999, 9999} + 1 gives {0, 0, 1}. An a of zero or less adds nothing.
BigNumber BigAddSmall(const BigNumber& x, int32_t a) {
  BigNumber r = x;
  int64_t carry_in = a;
  for (size_t i = 0; carry_in > 0; ++i) {
    int64_t v = carry_in + (i < x.size() ? x[i] : 0);
    int64_t carry = 0;
    if (v >= 10000) {
      carry = v / 10000;
      v %= 10000;
    }
    if (i >= r.size()) r.resize(i + 1, 0);
    r[i] = static_cast<int32_t>(v);
    carry_in = carry;
  }
  return r;
}

BigNumber BigMulSmall(const BigNumber& x, int32_t m) {
  BigNumber r(x.size(), 0);
  for (size_t i = 0; i < x.size(); ++i) {
    int64_t a = static_cast<int64_t>(x[i]) * m;
    size_t j = i;
    for (;;) {
      // r[j] may already hold a carry from lower limbs, so it is added before the split. {5000, 1}
      // * 2 first gives {0, 1}, then adds 2 to the upper limb: {0, 3}, which is 30000.
      a += r[j];
      r[j] = static_cast<int32_t>(a % 10000);
      if (a < 10000) break;
      ++j;
      if (j >= r.size()) r.resize(j + 1, 0);
      a /= 10000;
    }
  }
  return r;
}

// d goes in as the divisor and comes back as the remainder, so callers must set it again before
// each call.
BigNumber BigDivSmall(const BigNumber& x, int32_t& d) {
  if (d <= 0) {  // not a divisor: nothing to divide by
    d = 0;
    return x;
  }
  if (x.empty()) {
    d = 0;
    return {0};
  }
  BigNumber q(x.size(), 0);
  std::vector<int64_t> w(x.begin(), x.end());
  for (size_t i = x.size(); i-- > 0;) {
    q[i] = static_cast<int32_t>(w[i] / d);
    // Long division from the top limb: what is left over counts 10000 times as much one limb down.
    // {0, 3} / 256 carries 30000 into the low limb, giving 117 with remainder 48.
    if (i > 0) w[i - 1] += (w[i] % d) * 10000;
  }
  const int32_t rem = static_cast<int32_t>(w[0] % d);
  size_t len = q.size();
  while (len > 1 && q[len - 1] == 0) --len;
  if (!(len == 1 && q[0] == 0)) q.resize(len);  // an all-zero quotient keeps its length
  d = rem;
  return q;
}

BigNumber BigFromText(std::string_view text) {
  const std::string bytes = Utf8ToCp932(text);
  BigNumber x{0};
  // Reading from the last byte makes the first byte the lowest digit in base 256: "AB" becomes 66
  // * 256 + 65 = 16961.
  for (size_t i = bytes.size(); i-- > 0;) {
    x = BigMulSmall(x, 256);
    x = BigAddSmall(x, static_cast<unsigned char>(bytes[i]));
  }
  return x;
}

std::string BigToText(const BigNumber& x) {
  std::string bytes;
  BigNumber n = x;
  while (!BigIsZero(n)) {
    // Dividing yields the lowest digit first, which BigFromText made the first byte, so the bytes
    // are appended in text order.
    int32_t d = 256;
    n = BigDivSmall(n, d);
    bytes.push_back(static_cast<char>(d));
  }
  return Cp932ToUtf8(bytes);
}

std::string BigToLetters(const BigNumber& x) {
  std::string letters;
  BigNumber n = x;
  while (!BigIsZero(n)) {
    int32_t d = 26;
    n = BigDivSmall(n, d);
    // Here the highest digit must stand first, so each remainder goes in front: 16961 leaves 9, 2
    // and 25, giving "ZCJ".
    letters.insert(letters.begin(), static_cast<char>('A' + d));
  }
  return letters;
}

BigNumber BigFromLetters(std::string_view letters) {
  std::string text(letters);
  text = ReplaceAll(text, "-", "");
  BigNumber x{0};
  for (uint32_t code : services_detail::Cp932CharCodes(text)) {
    // A double-byte character has a negative code as a signed 16-bit number,
    // like every character below "A": it adds nothing.
    const int32_t c = code >= 0x8000 ? static_cast<int32_t>(code) - 65536 : static_cast<int32_t>(code);
    x = BigMulSmall(x, 26);
    // The place is shifted even when the character adds nothing. A lowercase letter would add 32
    // or more, beyond a base 26 digit, which is why DecodeName raises the case first.
    x = BigAddSmall(x, c - 65);
  }
  return x;
}

// The inverse of DecodeName for ordinary text: "AB" gives "zcj". An empty name is the number zero
// and gives an empty code.
std::string EncodeName(std::string_view text) {
  std::string code = BigToLetters(BigFromText(text));
  for (char& c : code) c = static_cast<char>(c - 'A' + 'a');
  return code;
}

std::string DecodeName(std::string_view code) {
  std::string upper(code);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return BigToText(BigFromLetters(upper));
}

// ---- Caption files ----

std::string CaptionFilePath(std::string_view form_name, std::string_view kind) {
  // At most ten letters of the code are used. They are the highest digits, which the last bytes of
  // the form name weigh on most, so forms whose codes agree in these letters share a file.
  return ResFolder() + "\\" + EncodeName(form_name).substr(0, 10) + "." + std::string(kind) +
         "string.txt";
}

// Works line by line in one pass, so an alias must stand before the lines that use it.
// "0003=zcj.2" followed by 0003.Caption="Open" gives the caption Open for element 2 of control
// "AB".
std::vector<CaptionText> ReadResourceStrings(std::string_view form_name, std::string_view kind) {
  std::vector<CaptionText> texts;
  const std::string path = CaptionFilePath(form_name, kind);
  std::string bytes;
  if (!DirectoryExists(ResFolder()) || !FileExists(path) || !ReadWholeFile(path, bytes))
    return texts;
  clsMap aliases;
  for (const std::string& line : ReadUtf16Lines(bytes)) {
    const std::vector<std::string> kv = SplitText(line, "=");
    // Section headings have no "=" and drop out here, as does a line with a second "=" in its
    // text.
    if (kv.size() != 2) continue;
    const std::string& key = kv[0];
    std::string value = kv[1];
    if (value.size() > 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (key == "Caption") {
      CaptionText t;
      t.property = CaptionProperty::FormCaption;
      t.text = value;
      texts.push_back(std::move(t));
      continue;
    }
    const std::vector<std::string> parts = SplitText(key, ".");
    if (parts.size() == 1) {
      double number;
      // The number is only a test that the key is numeric; the alias is stored under the key's
      // text, leading zeros included.
      if (ParseDecimal(key, number)) aliases.add(key, value);
      continue;
    }
    const std::string& p = parts[0];
    const std::string& prop = parts[1];
    if (p.empty()) continue;
    CaptionText t;
    // A prefix that is no known alias is taken as an encoded control name itself.
    if (aliases.ContainsKey(p)) {
      const std::vector<std::string> alias = SplitText(aliases.Value(p), ".");
      t.control = DecodeName(alias[0]);
      if (alias.size() > 1 && !alias[1].empty())
        t.element = ClampTo<int32_t>(RoundHalfEven(Val(alias[1])));
    } else {
      t.control = DecodeName(p);
    }
    if (prop == "Caption") {
      t.property = CaptionProperty::Caption;
    } else if (prop == "ToolTipText") {
      t.property = CaptionProperty::ToolTipText;
    } else if (StartsWith(prop, "List")) {
      t.property = CaptionProperty::List;
      // The digits after the property name are the item: "List3" gives 3. The exporter counts
      // lists from 0 but tabs and column headers from 1, and the number is passed on unchanged.
      t.item = ClampTo<int32_t>(RoundHalfEven(Val(prop.substr(4))));
    } else if (StartsWith(prop, "TabTitle")) {
      t.property = CaptionProperty::TabTitle;
      t.item = ClampTo<int32_t>(RoundHalfEven(Val(prop.substr(8))));
    } else if (StartsWith(prop, "ColumnHeader")) {
      t.property = CaptionProperty::ColumnHeader;
      t.item = ClampTo<int32_t>(RoundHalfEven(Val(prop.substr(12))));
    } else {
      continue;
    }
    if (t.control.empty()) continue;  // no control can carry an empty name
    t.text = value;
    texts.push_back(std::move(t));
  }
  return texts;
}

// Texts are applied in file order. A missing file gives an empty list and leaves the form as it
// was.
void ApplyResourceStrings(LocalizableForm& form, std::string_view kind) {
  for (const CaptionText& t : ReadResourceStrings(form.FormName(), kind)) {
    if (t.property == CaptionProperty::FormCaption)
      form.SetFormCaption(t.text);
    else
      form.SetControlText(t);
  }
}

void LocalizeMenus(LocalizableForm& form) { ApplyResourceStrings(form, "menu"); }
void LocalizeLabelsButtons(LocalizableForm& form) { ApplyResourceStrings(form, "labelbutton"); }

namespace {

// Pads to at least four digits; a larger index just grows wider. Alias and string lines must both
// use it, since the reader matches them by text.
std::string Number4(size_t i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04zu", i);
  return buf;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

void WriteCaptionFile(const std::string& path, const std::string& text) {
  // The result of making the folder is not looked at here: if that fails, the write below fails
  // too and throws.
  if (!DirectoryExists(ResFolder())) MakeDirectory(ResFolder());
  if (!WriteUtf16File(path, text))
    throw std::runtime_error(CannotWriteText(path));
}

// Leaves out separators, captions that begin with the test prefix, and the listed menus. Indexes
// are not closed up, so the exported numbers may have gaps.
bool ExportedMenuItem(const LocalizableControl& c) {
  static const char* const kSkipped[] = {"mnW0",    "mnCurve",     "mnPlugin",
                                         "mnVoice", "mnExtension", "mnHistory"};
  if (c.kind != ControlKind::MenuItem) return false;
  if (StartsWith(c.caption, "テスト") || c.caption == "-") return false;
  for (const char* s : kSkipped)
    if (c.name == s) return false;
  return true;
}

bool HasCaption(ControlKind k) {
  return k == ControlKind::Label || k == ControlKind::CommandButton || k == ControlKind::CheckBox ||
         k == ControlKind::OptionButton || k == ControlKind::Frame;
}

// A list counts only when the caller asks for lists and it has at least two items. Both passes of
// the export use this test, so aliases and strings agree.
bool HasExportedList(const LocalizableControl& c, bool lists) {
  return lists && (c.kind == ControlKind::ComboBox || c.kind == ControlKind::ListBox) &&
         c.items.size() >= 2;
}

}  // namespace

void ExportMenuStrings(const LocalizableForm& form) {
  // Both passes number the controls by their index in this one list, which ties each string line
  // to its alias.
  const std::vector<LocalizableControl> controls = form.Controls();
  std::string text = "[Alias]\r\n";
  for (size_t i = 0; i < controls.size(); ++i)
    if (ExportedMenuItem(controls[i])) text += Number4(i) + "=" + EncodeName(controls[i].name) + "\r\n";
  text += "[Strings]\r\n";
  // mnJump keeps its alias but gets no caption line.
  for (size_t i = 0; i < controls.size(); ++i)
    if (ExportedMenuItem(controls[i]) && controls[i].name != "mnJump")
      text += Number4(i) + ".Caption=" + Quoted(controls[i].caption) + "\r\n";
  WriteCaptionFile(CaptionFilePath(form.FormName(), "menu"), text);
}

void ExportLabelButtonStrings(const LocalizableForm& form, bool lists) {
  const std::vector<LocalizableControl> controls = form.Controls();
  std::string text = "[Alias]\r\n";
  for (size_t i = 0; i < controls.size(); ++i) {
    const LocalizableControl& c = controls[i];
    if (HasCaption(c.kind)) {
      std::string shown = c.caption + c.toolTip;
      // A control whose caption and tooltip are each empty or "..." has nothing to translate and
      // gets no alias; the second pass writes no line for it either.
      shown = ReplaceAll(shown, "...", "");
      if (shown.empty()) continue;
      text += Number4(i) + "=" + EncodeName(c.name);
      // A negative element means the control has no element number; otherwise it follows the name
      // after a dot, as in "zcj.2".
      if (c.element >= 0) text += "." + std::to_string(c.element);
      text += "\r\n";
    } else if (((c.kind == ControlKind::TabStrip || c.kind == ControlKind::ListView) &&
                !c.items.empty()) ||
               HasExportedList(c, lists)) {
      text += Number4(i) + "=" + EncodeName(c.name) + "\r\n";
    }
  }
  text += "[Strings]\r\n";
  // The form's own caption has no number in front, which is how the reader tells it from a
  // control's.
  text += "Caption=" + Quoted(form.FormCaption()) + "\r\n";
  for (size_t i = 0; i < controls.size(); ++i) {
    const LocalizableControl& c = controls[i];
    const std::string n = Number4(i);
    if (HasCaption(c.kind)) {
      if (!c.caption.empty() && c.caption != "...")
        text += n + ".Caption=" + Quoted(c.caption) + "\r\n";
      if (!c.toolTip.empty() && c.toolTip != "...")
        text += n + ".ToolTipText=" + Quoted(c.toolTip) + "\r\n";
    } else if (c.kind == ControlKind::TabStrip) {
      for (size_t k = 0; k < c.items.size(); ++k)
        text += n + ".TabTitle" + std::to_string(k + 1) + "=" + Quoted(c.items[k]) + "\r\n";
    } else if (c.kind == ControlKind::ListView) {
      for (size_t k = 0; k < c.items.size(); ++k)
        text += n + ".ColumnHeader" + std::to_string(k + 1) + "=" + Quoted(c.items[k]) + "\r\n";
    } else if (HasExportedList(c, lists)) {
      for (size_t k = 0; k < c.items.size(); ++k)
        text += n + ".List" + std::to_string(k) + "=" + Quoted(c.items[k]) + "\r\n";
    }
  }
  // Every line of the text ends in CR LF, the last included, because the reader does not count
  // text after the last CR as a line.
  WriteCaptionFile(CaptionFilePath(form.FormName(), "labelbutton"), text);
}

}  // namespace nesk
