#include "songdata/ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/FileMessages.h"
#include "platform/temp_files.h"
#include "platform/text_codec.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "platform/text_util.h"

namespace nesk {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Option keys that the file spells differently from memory.
struct KeyName {
  std::string_view memory;
  std::string_view file;
};
constexpr KeyName kRenamedKeys[] = {
    {"tempo", "Tempo"}, {"label", "Label"}, {"env", "Envelope"}, {"stp", "StartPoint"}};

// Option keys that a note block carries over as they are.
constexpr std::string_view kPlainOptionKeys[] = {"PBW",  "PBS",  "PBY",  "PBM", "VBR", "EQZ",
                                                 "EXPS", "EQLS", "BRES", "GEFS", "EHS", "EHV"};

void AddLine(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  out += value;
  out += kCrLf;
}

// One option item as a file line: the key renamed, every blank a comma. Only
// the key is renamed, so a value holding "stp" or "env" stays as it is.
std::string OptionLine(std::string_view item) {
  size_t eq = item.find('=');
  std::string_view key = item.substr(0, eq);
  std::string line;
  for (const KeyName& k : kRenamedKeys) {
    if (key == k.memory) {
      line = k.file;
      break;
    }
  }
  if (line.empty()) line = key;
  if (eq != std::string_view::npos) line += item.substr(eq);
  for (char& c : line)
    if (c == ' ') c = ',';
  return line;
}

// A text as a number when the whole of it is one (blanks around allowed).
bool Numeric(std::string_view text, double& v) { return ParseDecimal(text, v); }

// "0.###" of the value taken as a 32-bit float.
std::string FloatMs(double v) { return FormatNumber(static_cast<float>(v), "0.###"); }

bool IsPlainOptionKey(std::string_view key) {
  if (!key.empty() && (key[0] == '@' || key[0] == '$')) return true;
  for (std::string_view k : kPlainOptionKeys)
    if (key == k) return true;
  return false;
}

// The timing values a block accepts: pre-utterance and overlap strictly
// inside +-60000 ms, velocity 0..200 percent.
void ApplyTiming(std::string& part, std::string_view value, double lo, double hi, bool inclusive) {
  if (value.empty()) {
    part.clear();
    return;
  }
  double v;
  if (!Numeric(value, v)) return;
  bool ok = inclusive ? (v >= lo && v <= hi) : (v > lo && v < hi);
  if (ok) part = FloatMs(v);
}

// A list value as its readers read each item: the text between the
// separators without the blanks around it. Of an item with a blank inside,
// a number is read up to the blank and the rest is no part of it, and a
// portamento shape (shapes) names none, so it is the empty item of the S
// curve. A blank kept beside a comma or inside an item would be written back
// as a separator, and the list would read back with more items.
std::string ListItems(std::string_view value, std::string_view seps, bool shapes = false) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t end = std::min(value.find_first_of(seps, at), value.size());
    const std::string item = TrimBlanks(value.substr(at, end - at));
    const size_t blank = item.find_first_of(" \t");
    if (blank == std::string::npos)
      out += item;
    else if (!shapes)
      out.append(item, 0, blank);
    if (end == value.size()) return out;
    out += value[end];
    at = end + 1;
  }
}

bool IsListOptionKey(std::string_view key) {
  return key == "PBS" || key == "PBW" || key == "PBY" || key == "PBM" || key == "VBR";
}

// The Piches list: items beyond +-10800 cents are replaced by the mean of
// their neighbours (the left one as already corrected), or 0 at either end
// and where that mean is beyond the range too (the right neighbour was), so
// that a list read once reads the same the next time. The first item is kept
// as its number, as the writer puts it down, and carries the pitch marker.
std::string RepairPitches(std::string_view value, std::string_view marker) {
  constexpr double kLimit = 10800;
  std::vector<std::string> items = SplitText(ListItems(value, ","), ",");
  size_t n = items.size();
  for (size_t k = 0; k < n; ++k) {
    if (!(std::fabs(Val(items[k])) > kLimit)) continue;
    const double mean = k == 0 || k == n - 1 ? 0 : (Val(items[k - 1]) + Val(items[k + 1])) / 2;
    items[k] = std::fabs(mean) > kLimit ? "0" : DoubleText(mean);
  }
  items[0] = DoubleText(Val(items[0])) + std::string(marker);
  return JoinText(items, " ");
}

}  // namespace

std::string FormatNoteSection(std::string_view name, int32_t length, std::string_view lyric,
                              int32_t note, std::string_view data) {
  std::string out = "[#";
  out += name;
  out += ']';
  out += kCrLf;
  AddLine(out, "Length", std::to_string(length / 4));
  AddLine(out, "Lyric", lyric);
  AddLine(out, "NoteNum", std::to_string(static_cast<int64_t>(note) + 24));
  NoteDataFields f = SplitNoteData(data);
  if (!f[kNoteTiming].empty()) {
    std::array<std::string, 3> t = SplitNoteTiming(f[kNoteTiming]);
    AddLine(out, "PreUtterance", t[0]);
    if (!t[1].empty()) AddLine(out, "VoiceOverlap", t[1]);
    if (!t[2].empty()) AddLine(out, "Velocity", t[2]);
  }
  if (!f[kIntensity].empty()) AddLine(out, "Intensity", f[kIntensity]);
  if (!f[kModulation].empty()) AddLine(out, "Moduration", f[kModulation]);
  if (!f[kPitchList].empty()) {
    std::vector<std::string> values = SplitText(f[kPitchList], " ");
    AddLine(out, "PBType", values[0].find('Q') != std::string::npos ? "5" : "OldData");
    values[0] = DoubleText(Val(values[0]));
    AddLine(out, "Piches", JoinText(values, ","));
  }
  if (!f[kFlags].empty()) AddLine(out, "Flags", f[kFlags]);
  if (!f[kNoteOptions].empty()) {
    for (const std::string& item : SplitText(f[kNoteOptions], kOptionSeparator)) {
      out += OptionLine(item);
      out += kCrLf;
    }
  }
  return out;
}

void ParseNoteSection(std::string_view text, int32_t& length, std::string& lyric, int32_t& note,
                      std::string& data) {
  // Every line break becomes the option separator, then the block is split at it.
  std::string norm;
  norm.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      norm += kOptionSeparator;
    } else {
      // A TAB would split the note's record and the history's lines.
      norm += c == '\t' ? ' ' : c;
    }
  }
  NoteDataFields f = SplitNoteData(data);
  std::array<std::string, 3> timing = SplitNoteTiming(f[kNoteTiming]);
  std::string marker = "Q";

  for (const std::string& line : SplitText(norm, kOptionSeparator)) {
    size_t eq = line.find('=');
    std::string_view key = std::string_view(line).substr(0, eq);
    // The value ends at a second "="; a lyric or a flag text, which the
    // writer puts down verbatim, keeps everything after the first one.
    std::string_view rest = eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
    std::string_view value = rest.substr(0, rest.find('='));
    double v;
    if (key == "Length") {
      if (Numeric(value, v)) {
        int64_t r = RoundHalfEven(v);
        if (r >= 1 && r <= 3455999) length = static_cast<int32_t>(r * 4);
      }
    } else if (key == "Lyric") {
      if (!rest.empty()) lyric = Utf8Left(rest, 255);
    } else if (key == "NoteNum") {
      if (Numeric(value, v) && v >= 12 && v <= 180) note = static_cast<int32_t>(RoundHalfEven(v - 24));
    } else if (key == "PreUtterance") {
      ApplyTiming(timing[0], value, -60000, 60000, false);
    } else if (key == "VoiceOverlap") {
      ApplyTiming(timing[1], value, -60000, 60000, false);
    } else if (key == "Velocity") {
      ApplyTiming(timing[2], value, 0, 200, true);
    } else if (key == "Intensity") {
      if (Numeric(value, v)) f[kIntensity] = std::to_string(std::clamp<int64_t>(RoundHalfEven(v), 0, 200));
    } else if (key == "Moduration") {
      if (Numeric(value, v)) f[kModulation] = std::to_string(std::clamp<int64_t>(RoundHalfEven(v), -100, 200));
    } else if (key == "PBType") {
      marker = value == "OldData" ? "" : "Q";
    } else if (key == "Piches") {
      if (!value.empty()) f[kPitchList] = RepairPitches(value, marker);
    } else if (key == "Flags") {
      f[kFlags] = Utf8Left(rest, 1024);
    } else if (key == "Tempo") {
      if (Numeric(value, v)) {
        // The number as it was read, without the blanks around it: the
        // writer turns blanks into commas, which no reader takes back.
        if (IsTempoInRange(v)) SetListOption(f[kNoteOptions], "tempo", TrimBlanks(value));
      }
    } else if (key == "Label") {
      std::string t = TrimBlanks(value);
      if (!t.empty()) SetListOption(f[kNoteOptions], "label", Utf8Left(t, 20));
    } else if (key == "Envelope") {
      // At least seven items; each is read by the number at its start, as
      // the render and the envelope editor read it, an empty item as 0.
      const std::string_view seps = TimeItemSeparators("env");
      const std::string items = ListItems(value, seps);
      if (std::count(items.begin(), items.end(), ',') >= 6 && TimeItemsInRange(items, seps))
        SetListOption(f[kNoteOptions], "env", items);
    } else if (key == "StartPoint" || key == "PitchStart") {
      if (Numeric(value, v) && v >= -60000 && v <= 60000)
        SetListOption(f[kNoteOptions], key == "StartPoint" ? "stp" : "PitchStart", FloatMs(v));
    } else if (IsListOptionKey(key)) {
      // Portamento and vibrato times: every item within the time range.
      const std::string_view times = TimeItemSeparators(key);
      const std::string items = ListItems(value, ",;", key == "PBM");
      if (!items.empty() && (times.empty() || TimeItemsInRange(items, times))) SetListOption(f[kNoteOptions], key, items);
    } else if (IsPlainOptionKey(key)) {
      if (!value.empty()) SetListOption(f[kNoteOptions], key, value);
    }
  }
  f[kNoteTiming] = timing[0] + ":" + timing[1] + ":" + timing[2];
  data = JoinNoteData(f);
}

std::string FormatProjectText(const ProjectSettings& s, const NoteSequence& song) {
  std::string out = "[#SETTING]";
  out += kCrLf;
  AddLine(out, "Tempo", FormatNumber(s.Tempo, "0.00"));
  AddLine(out, "Tracks", "1");
  AddLine(out, "ProjectName", s.ProjectName);
  AddLine(out, "VoiceDir", s.VoiceDir);
  AddLine(out, "OutFile", s.OutFile);
  AddLine(out, "CacheDir", s.CacheDir);
  AddLine(out, "Tool1", s.Tool1);
  AddLine(out, "Tool2", s.Tool2);
  if (s.Mode2) AddLine(out, "Mode2", "True");
  if (!s.Flags.empty()) AddLine(out, "Flags", s.Flags);
  static const std::string kEmpty;
  for (size_t i = 0; i < song.Words.size(); ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "%04zu", i);
    out += FormatNoteSection(name, i < song.Lengs.size() ? song.Lengs[i] : 0, song.Words[i],
                             i < song.Notes.size() ? song.Notes[i] : 0,
                             i < song.Datas.size() ? song.Datas[i] : kEmpty);
  }
  out += "[#TRACKEND]";
  out += kCrLf;
  return out;
}

std::string FormatProjectBytes(const ProjectSettings& settings, const NoteSequence& song) {
  return Utf8ToCp932(FormatProjectText(settings, song));
}

void WriteProjectFile(std::string_view path, const ProjectSettings& settings,
                      const NoteSequence& song) {
  // Scratch files that a killed save left beside the project go first.
  RemoveStaleTempFiles(FolderWithSeparator(path));
  std::string error;
  if (!WriteFileAtomic(NativePath(path), FormatProjectBytes(settings, song), &error))
    throw ProjectFileError(CannotWriteText(path, error));
}

int32_t ReadProjectBytes(std::string_view bytes, ProjectSettings& s, int32_t& firstIndex,
                         NoteSequence& song) {
  s.Mode2 = false;
  song.EqualizeArrays();
  int32_t i = firstIndex < 0 ? 0 : firstIndex;
  std::string text = Cp932ToUtf8(bytes);

  bool inSettings = true;
  bool pending = false;
  std::string block;
  auto store = [&] {
    if (!pending) return;
    if (song.NoteCount() <= i) {
      song.Words.resize(static_cast<size_t>(i) + 1);
      song.EqualizeArrays();
    }
    ParseNoteSection(block, song.Lengs[i], song.Words[i], song.Notes[i], song.Datas[i]);
    if (song.Lengs[i] < 1) song.Lengs[i] = kDefaultBlockLength;
    ++i;
    pending = false;
    block.clear();
  };

  size_t pos = 0;
  bool ended = false;
  while (pos < text.size() && !ended) {
    // A line ends at CR LF or CR.
    size_t cr = text.find('\r', pos);
    std::string_view line(text.data() + pos, (cr == std::string::npos ? text.size() : cr) - pos);
    pos = cr == std::string::npos ? text.size() : cr + 1;
    if (cr != std::string::npos && pos < text.size() && text[pos] == '\n') ++pos;

    if (line.substr(0, 2) == "[#") {
      if (line == "[#SETTING]") {
        inSettings = true;
      } else if (line == "[#TRACKEND]") {
        ended = true;
      } else {
        store();
        inSettings = false;
        pending = true;
        block = line;
        block += kCrLf;
      }
      continue;
    }
    if (!inSettings) {
      block += line;
      block += kCrLf;
      continue;
    }
    if (line.empty()) continue;
    size_t eq = line.find('=');
    std::string_view key = line.substr(0, eq);
    static constexpr std::string_view kKnown[] = {"Tempo",    "Tracks", "ProjectName", "VoiceDir",
                                                  "OutFile",  "CacheDir", "Tool1",     "Tool2",
                                                  "Mode2",    "Flags"};
    bool known = false;
    for (std::string_view k : kKnown) known = known || key == k;
    if (!known) continue;
    if (eq == std::string_view::npos) {
      store();
      firstIndex = i;
      throw ProjectFileError("setting line without \"=\": " + std::string(key));
    }
    // Texts kept verbatim take everything after the first "=", so a path
    // holding "=" survives; a number ends at a second "=".
    std::string_view rest = line.substr(eq + 1);
    std::string_view value = rest.substr(0, rest.find('='));
    if (key == "Tempo") s.Tempo = static_cast<float>(Val(value));
    else if (key == "ProjectName") s.ProjectName = rest;
    else if (key == "VoiceDir") s.VoiceDir = rest;
    else if (key == "OutFile") s.OutFile = rest;
    else if (key == "CacheDir") s.CacheDir = rest;
    else if (key == "Tool1") s.Tool1 = rest;
    else if (key == "Tool2") s.Tool2 = rest;
    else if (key == "Mode2") s.Mode2 = value == "True";
    else if (key == "Flags") s.Flags = rest;
  }
  // A file cut off before its end marker still gives its last note.
  store();
  if (s.Tempo == 0) s.Tempo = 120;
  // A tempo beyond the range a note's tempo may take is brought to its edge.
  s.Tempo = BoundTempo(s.Tempo);
  firstIndex = i;
  return i;
}

int32_t ReadProjectFile(std::string_view path, ProjectSettings& settings, int32_t& firstIndex,
                        NoteSequence& song) {
  std::string bytes;
  if (!ReadWholeFile(NativePath(path), bytes))
    throw ProjectFileError("cannot open " + std::string(path));
  return ReadProjectBytes(bytes, settings, firstIndex, song);
}

}  // namespace nesk
