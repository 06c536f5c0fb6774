// The lookups that join the entry table, the prefix map and a note.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/numfmt.h"
#include "services/EditorSettings.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"

namespace nesk {

void ClearVoiceData() {
  CurrentOtoTable().Clear();
  CurrentPrefixMap().Clear();
}

namespace {

// The entry of name (a lyric already through the prefix map), else of the
// plain lyric when the setting CheckVoiceFile is on. This is the timing
// lookup: it retries when the table has no entry. The render's sample lookup
// retries when no sample file exists instead.
std::vector<std::string> OtoEntryOfMapped(std::string name, std::string_view lyric, float& pre, float& ovl) {
  std::vector<std::string> entry = FindOtoEntry(name);
  if (entry[0].empty() && EditorSettings().CheckVoiceFile) {
    std::string plain(lyric);
    entry = FindOtoEntry(plain);
  }
  entry.resize(8);
  pre = static_cast<float>(BoundTime(Val(entry[5])));
  ovl = static_cast<float>(BoundTime(Val(entry[6])));
  return entry;
}

}  // namespace

std::vector<std::string> GetNoteOtoEntry(int32_t noteNum, std::string_view lyric, float& pre,
                                         float& ovl) {
  return OtoEntryOfMapped(ApplyPrefixMap(noteNum, lyric), lyric, pre, ovl);
}

std::vector<std::string> GetLyricOtoEntry(int32_t noteNum, std::string_view lyric, float& pre,
                                          float& ovl) {
  std::string name = ApplyPrefixMap(noteNum, lyric);
  std::erase_if(name, [](char c) { return c == '\r' || c == '\n'; });
  return OtoEntryOfMapped(std::move(name), lyric, pre, ovl);
}

void GetPreOverlap(std::string_view noteData, int32_t noteNum, std::string_view lyric, float& pre,
                   float& ovl) {
  if (IsRestLyric(lyric)) {
    pre = 0;
    ovl = 0;
    return;
  }
  // The parts of the timing field as SplitNoteTiming gives them.
  std::string_view timing[3];
  const std::string_view field = NoteDataFieldView(noteData, kNoteTiming);
  for (size_t k = 0, start = 0; k < 3; ++k) {
    const size_t at = field.find(':', start);
    timing[k] = field.substr(start, at == std::string_view::npos ? at : at - start);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (timing[0].empty() || timing[1].empty()) GetNoteOtoEntry(noteNum, lyric, pre, ovl);
  if (!timing[0].empty()) pre = static_cast<float>(BoundTime(Val(timing[0])));
  if (!timing[1].empty()) ovl = static_cast<float>(BoundTime(Val(timing[1])));
  const double velocity = timing[2].empty() ? 100.0 : std::clamp(Val(timing[2]), 0.0, 200.0);
  const double factor = std::pow(2.0, 1.0 - velocity * 0.01);
  pre = static_cast<float>(pre * factor);
  ovl = static_cast<float>(ovl * factor);
}

}  // namespace nesk
