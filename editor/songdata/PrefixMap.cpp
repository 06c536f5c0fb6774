/*
 * Turns a lyric into the alias a voice uses at a given pitch, and back again. Load reads
 * prefix.map into a list of entries plus an index from note number to list position; Apply goes
 * through the index, while Strip searches the entries by note name. The free functions work on one
 * map shared by the whole program and give an empty string while it is not set up.
 */
#include "songdata/PrefixMap.h"

#include "songdata/VoiceBankText.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/NoteNames.h"
#include "songdata/VoiceBankHost.h"
#include "platform/text_util.h"

namespace nesk {
namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// A note name from a downloaded file that does not read as a note number
// (also one whose octave runs out of range) maps nothing.
int32_t ReadNoteNumber(const std::string& name) {
  try {
    std::string n = name;
    return NoteNameToNum(n);
  } catch (const std::exception&) {
    return -1;
  }
}

// True tells the caller to stop. The message appears only if a host is registered, but the result
// is the same without one.
bool ReportNotSetUp(const PrefixMap& map) {
  if (map.IsSetUp()) return false;
  if (VoiceBankHost* host = GetVoiceBankHost()) {
    host->ShowErrorBox("プリフィックスが読み込まれていません", "The prefix map has not been loaded.");
  }
  return true;
}

}  // namespace

int32_t PrefixMap::Load(std::string_view voiceFolder) {
  entries_.clear();
  index_.clear();
  // Set even if the file is missing or unreadable: a voice without prefix.map counts as loaded and
  // leaves lyrics unmapped.
  setUp_ = true;
  const std::string path = std::string(voiceFolder) + "\\prefix.map";
  std::string bytes;
  if (FileExists(path) && ReadWholeFile(path, bytes)) {
    for (const std::string& line : SplitTextLines(Cp932ToUtf8(bytes))) {
      if (line.empty()) continue;
      std::vector<std::string> cols = SplitText(line, "\t");
      // Short lines get empty columns, so a line with only a note name and a prefix has an empty
      // suffix; columns past the third are dropped.
      cols.resize(3);
      entries_.push_back(PrefixMapEntry{cols[0], cols[1], cols[2]});
      const int32_t note = ReadNoteNumber(cols[0]);
      if (note >= 0) {
        // Gaps are filled with -1, meaning no entry: if the first note read is 60, the index grows
        // to 61 places and 0 to 59 hold -1.
        if (static_cast<size_t>(note) >= index_.size()) index_.resize(static_cast<size_t>(note) + 1, -1);
        index_[static_cast<size_t>(note)] = static_cast<int32_t>(entries_.size()) - 1;
      }
    }
  }
  // Counted before the blank placeholder is added, so a missing or empty file reports 0.
  const auto count = static_cast<int32_t>(entries_.size());
  if (entries_.empty()) entries_.push_back(PrefixMapEntry{});
  return count;
}

void PrefixMap::Clear() {
  // Leaves the same state as loading an empty file: one blank entry that no note number points to.
  entries_.assign(1, PrefixMapEntry{});
  index_.clear();
  setUp_ = true;
}

int32_t PrefixMap::EntryOfNote(int32_t noteNum) const {
  if (noteNum < 0 || static_cast<size_t>(noteNum) >= index_.size()) return -1;
  return index_[static_cast<size_t>(noteNum)];
}

std::string PrefixMap::Apply(int32_t noteNum, std::string_view lyric) const {
  // A leading "?" asks for the lyric as it stands: "?a" gives "a" without prefix or suffix, and a
  // lone "?" gives "。".
  if (StartsWith(lyric, "?")) return lyric.size() == 1 ? std::string("。") : std::string(lyric.substr(1));
  const int32_t e = EntryOfNote(noteNum);
  if (e < 0) return std::string(lyric);
  const PrefixMapEntry& entry = entries_[static_cast<size_t>(e)];
  return entry.Prefix + std::string(lyric) + entry.Suffix;
}

std::string PrefixMap::Strip(int32_t noteNum, std::string_view alias) const {
  const std::string name = NoteNumToName(noteNum);
  const PrefixMapEntry* entry = nullptr;
  for (const PrefixMapEntry& e : entries_) {
    if (e.NoteName == name) {
      entry = &e;
      break;
    }
  }
  if (!entry || (entry->Prefix.empty() && entry->Suffix.empty())) return std::string(alias);
  const std::string& prefix = entry->Prefix;
  const std::string& suffix = entry->Suffix;
  const bool hasPrefix = prefix.empty() || StartsWith(alias, prefix);
  // The alias must be longer than the suffix, so that a lyric remains. With no prefix and suffix
  // "_H", "a_H" gives "a", but "_H" alone becomes "?_H", which Apply turns back into "_H".
  const bool hasSuffix = suffix.empty() || (alias.size() > suffix.size() && EndsWith(alias, suffix));
  if (hasPrefix && hasSuffix) {
    std::string_view rest = alias.substr(prefix.size());
    if (!suffix.empty() && EndsWith(rest, suffix)) rest.remove_suffix(suffix.size());
    return std::string(rest);
  }
  // Not made by this note's mapping: "?" keeps ApplyPrefixMap from mapping it
  // again, so the answer always leads back to the alias.
  return "?" + std::string(alias);
}

PrefixMap& CurrentPrefixMap() {
  // Built on the first call and kept until the program ends, so references to it stay valid when
  // another voice is loaded.
  static PrefixMap map;
  return map;
}

int32_t LoadPrefixMap(std::string_view voiceFolder) { return CurrentPrefixMap().Load(voiceFolder); }

std::string ApplyPrefixMap(int32_t noteNum, std::string_view lyric) {
  if (ReportNotSetUp(CurrentPrefixMap())) return {};
  return CurrentPrefixMap().Apply(noteNum, lyric);
}

std::string StripPrefixMap(int32_t noteNum, std::string_view alias) {
  if (ReportNotSetUp(CurrentPrefixMap())) return {};
  return CurrentPrefixMap().Strip(noteNum, alias);
}

}  // namespace nesk
