// The prefix map of a voice bank (prefix.map): per note, a prefix and a
// suffix put around a lyric to give the alias sung at that pitch.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

struct PrefixMapEntry {
  std::string NoteName;
  std::string Prefix;
  std::string Suffix;
};

class PrefixMap {
 public:
  // Reads prefix.map of a voice folder (CP932, one "note<TAB>prefix<TAB>suffix"
  // line per entry); returns the number of entries read, 0 without the file.
  int32_t Load(std::string_view voiceFolder);
  // The single empty entry and no mapping.
  void Clear();
  // Whether a load or a Clear has happened.
  bool IsSetUp() const { return setUp_; }

  // The alias to look up for a lyric at a note: prefix + lyric + suffix of
  // the note's entry. A lyric beginning with "?" is returned without it and
  // unmapped ("?" alone gives "。").
  std::string Apply(int32_t noteNum, std::string_view lyric) const;
  // The lyric that Apply turns into the alias at this note; an alias that
  // does not carry the note's prefix and suffix gives "?" + alias.
  std::string Strip(int32_t noteNum, std::string_view alias) const;

  const std::vector<PrefixMapEntry>& Entries() const { return entries_; }
  // The entry number mapping a note number, or -1.
  int32_t EntryOfNote(int32_t noteNum) const;

 private:
  std::vector<PrefixMapEntry> entries_{PrefixMapEntry{}};
  std::vector<int32_t> index_;  // by note number; -1 = no mapping
  bool setUp_ = false;
};

// The process-wide prefix map of the project's voice folder.
PrefixMap& CurrentPrefixMap();

int32_t LoadPrefixMap(std::string_view voiceFolder);
// When the map was never set up, these show an error box (title
// "プリフィックスが読み込まれていません") and give "".
std::string ApplyPrefixMap(int32_t noteNum, std::string_view lyric);
std::string StripPrefixMap(int32_t noteNum, std::string_view alias);

}  // namespace nesk
