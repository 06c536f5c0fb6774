/*
 * Loads and saves setting.ini, a CP932 text of "key=value" lines, and keeps the list of recent
 * files. LoadSettings first puts defaults into the global EditorSettings and then lets the file
 * override them, with kKeys telling how each key is read. SettingsText writes the keys by hand,
 * apart from the colours, and leaves out many values that equal their default. A new setting
 * therefore needs a table row, a line there and a matching default.
 */
#include "services/SettingsStore.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <variant>
#include <vector>

#include "TextLines.h"
#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/text_path.h"
#include "platform/text_codec.h"

namespace nesk {

namespace {

using S = EditorSettingsData;

// SettingsText writes no DefaultEnv line when the setting equals this text.
constexpr const char* kDefaultEnv = "0 5 35 0 100 100 0";
constexpr size_t kMaxHistoryAdds = 30;

// How a value is read back.
enum class Rule {
  FlagOne,       // on exactly for "1"
  FlagTrue,      // on exactly for "True"
  FlagNotEmpty,  // on for any non-empty value
  Lenient,       // the number at the start of the value ("&H" hexadecimal too), 0 when none
  Colour,        // like Lenient, "&H" introducing up to eight hex digits
  Text,          // the value as it stands
  WholeRest,     // the whole rest of the line after "key="
  Strict,        // the value must be one decimal number
};

using Member = std::variant<bool S::*, int16_t S::*, int32_t S::*, uint32_t S::*, std::string S::*>;

// Ties a key of the file to a member and the way to read it. Rule and member type must agree:
// ApplyValue's std::get throws on a wrong type, and StoreNumber takes only the two signed integer
// types.
struct KeyRule {
  const char* key;
  Rule rule;
  Member member;
};

// The key in the file is spelled exactly like the member.
#define NESK_COLOUR(k) {#k, Rule::Colour, &S::k}
// Keys match exactly, letter case included. The order of the rows is also the order in which
// SettingsText writes the colours. OtoList, History and MainWindow are handled in LoadSettings
// itself.
const KeyRule kKeys[] = {
    {"CacheEnable", Rule::FlagOne, &S::CacheEnable},
    {"CacheDeleteOnUnload", Rule::FlagOne, &S::CacheDeleteOnUnload},
    {"CacheDeleteBySize", Rule::FlagOne, &S::CacheDeleteBySize},
    {"CacheDeleteSize", Rule::Lenient, &S::CacheDeleteSize},
    {"CacheDeleteByDate", Rule::FlagOne, &S::CacheDeleteByDate},
    {"CacheDeleteInterval", Rule::Lenient, &S::CacheDeleteInterval},
    {"Tool1Path", Rule::Text, &S::Tool1Path},
    {"Tool2Path", Rule::Text, &S::Tool2Path},
    {"DebugMode", Rule::FlagTrue, &S::DebugMode},
    {"PropExpandDetail", Rule::FlagOne, &S::PropExpandDetail},
    NESK_COLOUR(COLOR_PIANO1),
    NESK_COLOUR(COLOR_PIANO2),
    NESK_COLOUR(COLOR_ROLL1),
    NESK_COLOUR(COLOR_ROLL2),
    NESK_COLOUR(COLOR_SEPA1),
    NESK_COLOUR(COLOR_SEPA2),
    NESK_COLOUR(COLOR_BACK),
    NESK_COLOUR(COLOR_FORE),
    NESK_COLOUR(COLOR_SHADOW),
    NESK_COLOUR(COLOR_NOTE_NOR),
    NESK_COLOUR(COLOR_NOTE_TOP),
    NESK_COLOUR(COLOR_NOTE_SEL),
    NESK_COLOUR(COLOR_NOTE_TNOR),
    NESK_COLOUR(COLOR_NOTE_TTOP),
    NESK_COLOUR(COLOR_NOTE_TSEL),
    NESK_COLOUR(COLOR_NOTE_RNOR),
    NESK_COLOUR(COLOR_NOTE_RTOP),
    NESK_COLOUR(COLOR_NOTE_RSEL),
    NESK_COLOUR(COLOR_PTCH_SEL),
    NESK_COLOUR(COLOR_PTCH_NOR),
    NESK_COLOUR(COLOR_TEMPO_NOR),
    NESK_COLOUR(COLOR_TEMPO_ALL),
    {"TransformTitle", Rule::Text, &S::TransformTitle},
    {"FormIcon", Rule::Text, &S::FormIcon},
    {"CheckVoiceFile", Rule::FlagOne, &S::CheckVoiceFile},
    {"NonBatchMode", Rule::FlagOne, &S::NonBatchMode},
    {"UseDLL", Rule::FlagOne, &S::UseDLL},
    {"CompPitchDatas", Rule::FlagOne, &S::CompPitchDatas},
    {"EncPitchDatas", Rule::FlagOne, &S::EncPitchDatas},
    {"OldTime", Rule::FlagOne, &S::OldTime},
    {"NoCopyVoiceParam", Rule::FlagOne, &S::NoCopyVoiceParam},
    {"ExcludeVowelOnSetParam", Rule::FlagOne, &S::ExcludeVowelOnSetParam},
    {"VoiceRoot", Rule::Text, &S::VoiceRoot},
    {"DefaultVoice", Rule::Text, &S::DefaultVoice},
    {"MultiMove", Rule::FlagTrue, &S::MultiMove},
    {"OnlyConcat", Rule::FlagTrue, &S::OnlyConcat},
    {"MidiInDevName", Rule::WholeRest, &S::MidiInDevName},
    {"MidiOutDevName", Rule::WholeRest, &S::MidiOutDevName},
    {"MidiSendNote", Rule::FlagNotEmpty, &S::MidiSendNote},
    {"MidiProgramChange", Rule::Lenient, &S::MidiProgramChange},
    {"Mode2", Rule::FlagNotEmpty, &S::Mode2},
    {"Mode2PBS", Rule::Text, &S::Mode2PBS},
    {"Mode2PBW", Rule::Text, &S::Mode2PBW},
    {"Mode2VBR", Rule::Text, &S::Mode2VBR},
    {"Mode2VBRExclude", Rule::Strict, &S::Mode2VBRExclude},
    {"DefaultEnv", Rule::Text, &S::DefaultEnv},
    {"DefaultVolume", Rule::Strict, &S::DefaultVolume},
    {"DefaultModulation", Rule::Strict, &S::DefaultModulation},
    {"DefaultFlags", Rule::Text, &S::DefaultFlags},
    {"SyncScroll", Rule::FlagNotEmpty, &S::SyncScroll},
    {"MTCFrameRate", Rule::Lenient, &S::MTCFrameRate},
    {"NoOtoReport", Rule::FlagNotEmpty, &S::NoOtoReport},
    {"NoCheckSetLyrics", Rule::FlagNotEmpty, &S::NoCheckSetLyrics},
    {"SharpFlat", Rule::Text, &S::SharpFlat},
};
#undef NESK_COLOUR

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
  return s.substr(0, prefix.size()) == prefix;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value without the blanks before it.
std::string_view SkipBlanks(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  return value.substr(i);
}

bool IsHexStart(std::string_view v) {
  return v.size() >= 2 && v[0] == '&' && (v[1] == 'H' || v[1] == 'h');
}

// The hexadecimal digits after "&H" (v starts with it): their value, and in
// end the position after the last digit. False when it exceeds 32 bits.
bool ReadHexDigits(std::string_view v, uint64_t& n, size_t& end) {
  n = 0;
  // Without any digit after "&H" the value is 0 and end stays at 2.
  end = 2;
  for (; end < v.size(); ++end) {
    const int d = HexDigit(v[end]);
    if (d < 0) break;
    n = n * 16 + static_cast<uint64_t>(d);
    // Tested after each digit, so n never gets past 36 bits and cannot wrap, while any number of
    // leading zeros is allowed.
    if (n > 0xFFFFFFFFull) return false;
  }
  return true;
}

// The lenient reading of a number: the leading decimal number (0 when none),
// or after "&H" hexadecimal digits, which up to FFFF are a 16-bit value
// ("&HFF00" is -256) unless an "&" follows them, and else a 32-bit value
// ("&H10000" is 65536, "&HFFFFFFFF" is -1). False when it exceeds 32 bits.
bool ReadLenientNumber(std::string_view value, double& out) {
  const std::string_view v = SkipBlanks(value);
  if (!IsHexStart(v)) {
    out = Val(v);
    return true;
  }
  uint64_t n;
  size_t end;
  if (!ReadHexDigits(v, n, end)) return false;
  // "&HFF00" is -256, but "&HFF00&" is 65280.
  const bool long_suffix = end < v.size() && v[end] == '&';
  out = n <= 0xFFFF && !long_suffix ? static_cast<int16_t>(static_cast<uint16_t>(n))
                                    : static_cast<int32_t>(static_cast<uint32_t>(n));
  return true;
}

// The lenient reading of a colour value: the value with "&" appended, where
// "&H" introduces hexadecimal digits whose "&"-suffixed form is a 32-bit
// value ("&HFF00" is 65280, "&HFFFFFFFF" is -1); without "&H" the leading
// decimal number. False when the number does not fit 32 bits.
bool ReadColourNumber(std::string_view value, int64_t& out) {
  std::string_view v = SkipBlanks(value);
  if (IsHexStart(v)) {
    uint64_t n;
    size_t end;
    if (!ReadHexDigits(v, n, end)) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(n));
    return true;
  }
  const double x = Val(v);
  // The negated test refuses NaN as well, and keeps huge values away from the rounding.
  if (!(x >= -2147483648.5 && x <= 2147483647.5)) return false;
  out = RoundHalfEven(x);
  // The half at the edge still matters: 2147483647.5 passes the test above but rounds to
  // 2147483648, which is refused here.
  return out >= std::numeric_limits<int32_t>::min() && out <= std::numeric_limits<int32_t>::max();
}

template <typename T>
bool FitsIn(int64_t v) {
  return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

// Stores a whole number in an integer member of its width; false when it does not fit.
bool StoreNumber(S& s, const Member& m, double x) {
  // NaN fails both comparisons and is refused along with values far too large.
  if (!(x > -9.3e18 && x < 9.3e18)) return false;
  // Halves go to the even neighbour: 2.5 is stored as 2 and 3.5 as 4.
  const int64_t v = RoundHalfEven(x);
  // The member's type decides the permitted range: 70000 is refused for an int16_t member but
  // stored in an int32_t one.
  if (auto p = std::get_if<int16_t S::*>(&m)) {
    if (!FitsIn<int16_t>(v)) return false;
    s.**p = static_cast<int16_t>(v);
    return true;
  }
  if (auto p = std::get_if<int32_t S::*>(&m)) {
    if (!FitsIn<int32_t>(v)) return false;
    s.**p = static_cast<int32_t>(v);
    return true;
  }
  // Reached when the member is neither of the two integer types.
  return false;
}

// Reads one line's value into its setting; false (and the setting unchanged)
// when the value cannot be read.
bool ApplyValue(S& s, const KeyRule& k, std::string_view value, std::string_view rest) {
  switch (k.rule) {
    case Rule::FlagOne:
      // Everything but "1" switches the flag off, "True" included.
      s.*std::get<bool S::*>(k.member) = value == "1";
      return true;
    case Rule::FlagTrue:
      s.*std::get<bool S::*>(k.member) = value == "True";
      return true;
    case Rule::FlagNotEmpty:
      // Here even "0" switches the flag on; off is an empty value or, as SettingsText does it, no
      // line at all.
      s.*std::get<bool S::*>(k.member) = !value.empty();
      return true;
    case Rule::Text:
      s.*std::get<std::string S::*>(k.member) = std::string(value);
      return true;
    case Rule::WholeRest:
      // Unlike value, rest is not cut at a second "=", so a device name that contains one
      // survives.
      s.*std::get<std::string S::*>(k.member) = std::string(rest);
      return true;
    case Rule::Lenient: {
      double x;
      if (!ReadLenientNumber(value, x)) return false;
      return StoreNumber(s, k.member, x);
    }
    case Rule::Strict: {
      double x;
      if (!ParseDecimal(value, x)) return false;
      return StoreNumber(s, k.member, x);
    }
    case Rule::Colour: {
      int64_t n;
      if (!ReadColourNumber(value, n)) return false;
      // Keeps the 32 bits as they are: "&HFFFFFFFF" is read as -1 and stored as 0xFFFFFFFF.
      s.*std::get<uint32_t S::*>(k.member) = static_cast<uint32_t>(static_cast<int32_t>(n));
      return true;
    }
  }
  return false;
}

// A "MainWindow" value: exactly four comma-separated decimal numbers (pixels).
// Any other count of parts is ignored; a part that is not a number is an error.
bool ApplyMainWindow(std::string_view value, SettingsWindow* window) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = value.find(',', start);
    // Empty parts count too, so "1,2,3,4," has five parts and is ignored.
    parts.push_back(value.substr(start, p == std::string_view::npos ? std::string_view::npos
                                                                    : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  if (parts.size() != 4) return true;
  double v[4];
  for (int i = 0; i < 4; ++i)
    if (!ParseDecimal(parts[i], v[i])) return false;
  // Called only after all four parts are read, so a bad value does not move the window. Without a
  // window the numbers are still checked.
  if (window) window->PlaceWindow(v[0], v[1], v[2], v[3]);
  return true;
}

std::string Replaced(std::string_view s, char from, char to) {
  std::string r(s);
  std::replace(r.begin(), r.end(), from, to);
  return r;
}

// A value is one line of the file: a line break inside it would end the line
// and let the rest pose as further settings, so the value stops before it.
std::string_view OneLine(std::string_view v) {
  const size_t p = v.find_first_of("\r\n");
  return p == std::string_view::npos ? v : v.substr(0, p);
}

std::string Hex(uint32_t v) {
  // "%X" writes no leading zeros, so 255 gives "FF"; eight digits and the NUL fit easily.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

}  // namespace

std::string SettingsFilePath() { return ProgramFolder() + "\\setting.ini"; }

void SetDefaultColors() {
  // A freshly constructed object supplies the default colours.
  const S d;
  S& s = EditorSettings();
  for (const KeyRule& k : kKeys)
    if (k.rule == Rule::Colour) {
      auto m = std::get<uint32_t S::*>(k.member);
      s.*m = d.*m;
    }
}

// Sets only the members named here; the others keep what they held, which in LoadSettings is what
// ResetEditorSettings left. Several of these values are repeated as tests in SettingsText, and the
// two must change together.
void SetDefaultSettings() {
  S& s = EditorSettings();
  s.CacheEnable = s.CacheDeleteOnUnload = s.CacheDeleteBySize = s.CacheDeleteByDate = false;
  s.NonBatchMode = s.UseDLL = s.OldTime = s.ExcludeVowelOnSetParam = false;
  s.MidiSendNote = s.NoOtoReport = s.NoCheckSetLyrics = false;
  // These are on by default, so SettingsText has to write them when they are off.
  s.CompPitchDatas = s.EncPitchDatas = s.NoCopyVoiceParam = s.MultiMove = true;
  s.MidiInDevName.clear();
  s.MidiOutDevName.clear();
  s.Mode2VBR.clear();
  s.DefaultEnv.clear();
  s.MidiProgramChange = 0;
  s.Mode2VBRExclude = 0;
  s.Mode2PBS = "-40";
  s.Mode2PBW = "80";
  s.DefaultVolume = 100;
  s.MTCFrameRate = 30;
  s.SharpFlat = "#";
}

// Returns true only when the file was read and every value in it was understood. A bad value does
// not stop the loading: its setting keeps the default, later lines still apply, and error names
// the first bad line.
bool LoadSettings(SettingsWindow* window, std::string* error) {
  // The resets must come before the file is read, or settings without a line would keep their
  // values from before the load.
  ResetEditorSettings();
  SetDefaultColors();
  SetDefaultSettings();
  S& s = EditorSettings();
  bool ok = true;
  const std::string path = SettingsFilePath();
  std::string bytes;
  // A file that exists but cannot be read counts as not found.
  const bool found = FileExists(path) && ReadWholeFile(path, bytes);
  if (found) {
    int line_no = 0;
    for (const std::string& line : services_detail::SplitTextLines(Cp932ToUtf8(bytes))) {
      ++line_no;
      const size_t eq = line.find('=');
      // Blank lines and others without "=" are skipped without an error.
      if (eq == std::string::npos) continue;
      const std::string_view l(line);
      const std::string_view key = l.substr(0, eq);
      const std::string_view rest = l.substr(eq + 1);
      // The value ends at a second "=": "Tool1Path=a=b" has the value "a" and the rest "a=b".
      const std::string_view value = rest.substr(0, rest.find('='));
      bool read = true;
      // Only the start of the key is compared, so the number after it is ignored and the lines'
      // order in the file gives the list's order.
      if (StartsWith(key, "OtoList")) {
        // The file has commas where the list in memory has tabs; SettingsText turns them back.
        s.OtoList.push_back(Replaced(value, ',', '\t'));
      } else if (StartsWith(key, "History")) {
        s.History.emplace_back(value);
      } else if (key == "MainWindow") {
        read = ApplyMainWindow(value, window);
      } else {
        // A key found nowhere in the table is ignored and does not count as an error. When a key
        // comes twice, the later readable value wins.
        for (const KeyRule& k : kKeys)
          if (key == k.key) {
            read = ApplyValue(s, k, value, rest);
            break;
          }
      }
      if (!read && ok) {
        ok = false;
        if (error)
          *error = "setting.ini line " + std::to_string(line_no) + ": cannot read the value of " +
                   std::string(key);
      }
    }
    // A tool that is no longer there is cleared, so that the fallback below replaces it.
    for (std::string* tool : {&s.Tool1Path, &s.Tool2Path})
      if (!tool->empty() && !FileExists(*tool)) tool->clear();
  } else if (error) {
    *error = "setting.ini not found";
  }
  // Stands outside the file branch, so both tools get a path even without a setting.ini.
  if (s.Tool1Path.empty()) s.Tool1Path = TextPath(ProgramFolder()) + "\\tapejoin";
  if (s.Tool2Path.empty()) s.Tool2Path = TextPath(ProgramFolder()) + "\\resampler";
  return found && ok;
}

std::string SettingsText(const S& s, const SettingsWindow* window) {
  std::string t;
  auto line = [&t](std::string_view key, std::string_view value) {
    t += key;
    t += '=';
    t += OneLine(value);
    t += "\r\n";
  };
  // A flag that is off gets no line, which leaves it at its default on the next load.
  auto flag_one = [&](const char* key, bool on) {
    if (on) line(key, "1");
  };
  // The number is the list position, so an empty entry leaves a gap, which does no harm because
  // loading ignores the numbers.
  for (size_t i = 0; i < s.OtoList.size(); ++i)
    if (!s.OtoList[i].empty()) line("OtoList" + std::to_string(i), Replaced(s.OtoList[i], '\t', ','));
  flag_one("CacheEnable", s.CacheEnable);
  flag_one("CacheDeleteOnUnload", s.CacheDeleteOnUnload);
  // The size is written only while its switch is on; otherwise it is not kept for the next start.
  // The date interval below works the same way.
  if (s.CacheDeleteBySize) {
    line("CacheDeleteBySize", "1");
    line("CacheDeleteSize", std::to_string(s.CacheDeleteSize));
  }
  if (s.CacheDeleteByDate) {
    line("CacheDeleteByDate", "1");
    line("CacheDeleteInterval", std::to_string(s.CacheDeleteInterval));
  }
  line("Tool1Path", s.Tool1Path);
  line("Tool2Path", s.Tool2Path);
  // Counted from 1, while OtoList counts from 0.
  for (size_t i = 0; i < s.History.size(); ++i) line("History" + std::to_string(i + 1), s.History[i]);
  if (s.DebugMode) line("DebugMode", "True");
  flag_one("PropExpandDetail", s.PropExpandDetail);
  // Every colour is written, default or not: 65280 becomes "&HFF00", which the Colour rule reads
  // back as 65280 and not as a negative 16-bit number.
  for (const KeyRule& k : kKeys)
    if (k.rule == Rule::Colour) line(k.key, "&H" + Hex(s.*std::get<uint32_t S::*>(k.member)));
  if (!s.TransformTitle.empty()) line("TransformTitle", s.TransformTitle);
  if (!s.FormIcon.empty()) line("FormIcon", s.FormIcon);
  flag_one("CheckVoiceFile", s.CheckVoiceFile);
  flag_one("NonBatchMode", s.NonBatchMode);
  flag_one("UseDLL", s.UseDLL);
  line("CompPitchDatas", s.CompPitchDatas ? "1" : "0");
  line("EncPitchDatas", s.EncPitchDatas ? "1" : "0");
  flag_one("OldTime", s.OldTime);
  // Written only when off, since on is the default; the FlagOne rule reads "0" as off.
  if (!s.NoCopyVoiceParam) line("NoCopyVoiceParam", "0");
  flag_one("ExcludeVowelOnSetParam", s.ExcludeVowelOnSetParam);
  if (window) {
    const WindowPlacement p = window->GetWindowPlacement();
    const int64_t l = RoundHalfEven(p.Left), tp = RoundHalfEven(p.Top);
    const int64_t w = RoundHalfEven(p.Width), h = RoundHalfEven(p.Height);
    // Only a window with WindowState 0 and larger than 320 by 240 has its place saved. In other
    // cases there is no line, and the next load does not place the window.
    if (p.WindowState == 0 && w > 320 && h > 240)
      line("MainWindow", std::to_string(l) + "," + std::to_string(tp) + "," + std::to_string(w) +
                             "," + std::to_string(h));
  }
  if (!s.VoiceRoot.empty()) line("VoiceRoot", s.VoiceRoot);
  if (!s.DefaultVoice.empty()) line("DefaultVoice", s.DefaultVoice);
  // The FlagTrue rule turns the flag off for anything but "True"; the line is needed because the
  // default is on.
  if (!s.MultiMove) line("MultiMove", "False");
  if (s.OnlyConcat) line("OnlyConcat", "True");
  if (!s.MidiInDevName.empty()) line("MidiInDevName", s.MidiInDevName);
  if (!s.MidiOutDevName.empty()) line("MidiOutDevName", s.MidiOutDevName);
  flag_one("MidiSendNote", s.MidiSendNote);
  // Zero is the default and needs no line. A negative number is not written either and comes back
  // as 0.
  if (s.MidiProgramChange > 0) line("MidiProgramChange", std::to_string(s.MidiProgramChange));
  flag_one("Mode2", s.Mode2);
  // Written even when empty: without the line, loading would bring back the default "-40". The
  // same holds for Mode2PBW and, further down, SharpFlat.
  line("Mode2PBS", s.Mode2PBS);
  line("Mode2PBW", s.Mode2PBW);
  if (!s.Mode2VBR.empty()) line("Mode2VBR", s.Mode2VBR);
  if (s.Mode2VBRExclude != 0) line("Mode2VBRExclude", std::to_string(s.Mode2VBRExclude));
  // An empty text and the standard envelope both leave the line out, so after a load either one
  // comes back as empty.
  if (!s.DefaultEnv.empty() && s.DefaultEnv != kDefaultEnv) line("DefaultEnv", s.DefaultEnv);
  if (s.DefaultVolume != 100) line("DefaultVolume", std::to_string(s.DefaultVolume));
  if (s.DefaultModulation != 0) line("DefaultModulation", std::to_string(s.DefaultModulation));
  if (!s.DefaultFlags.empty()) line("DefaultFlags", s.DefaultFlags);
  flag_one("SyncScroll", s.SyncScroll);
  line("MTCFrameRate", std::to_string(s.MTCFrameRate));
  flag_one("NoOtoReport", s.NoOtoReport);
  flag_one("NoCheckSetLyrics", s.NoCheckSetLyrics);
  line("SharpFlat", s.SharpFlat);
  return t;
}

// Throws when the file cannot be written; CloseMainWindow holds that exception back until its
// clean-up is done.
void SaveSettings(const SettingsWindow* window) {
  std::string error;
  if (!WriteFileAtomic(SettingsFilePath(), Utf8ToCp932(SettingsText(EditorSettings(), window)), &error))
    throw std::runtime_error(CannotWriteText(SettingsFilePath(), error));
}

// Keeps the most recent path first and each added path only once. Paths are compared as exact
// text, so another letter case makes another entry.
void AddHistory(std::string_view path) {
  std::vector<std::string>& h = EditorSettings().History;
  auto it = std::find(h.begin(), h.end(), path);
  if (it != h.end()) {
    // Moves the found entry to the front and keeps the order of the others: adding c to a, b, c
    // gives c, a, b.
    std::rotate(h.begin(), it, it + 1);
    return;
  }
  h.insert(h.begin(), std::string(path));
  // Drops one entry per new path, so a longer list loaded from the file stays at its length
  // instead of shrinking to 30.
  if (h.size() > kMaxHistoryAdds) h.pop_back();
}

void RemoveHistory(std::string_view path) {
  std::vector<std::string>& h = EditorSettings().History;
  auto it = std::find(h.begin(), h.end(), path);
  // An unknown path changes nothing; of equal entries from the file only the first is removed.
  if (it != h.end()) h.erase(it);
}

}  // namespace nesk
