// The sound list's model: the samples of a voice folder listed by alias,
// what a click plays and what a double-click inserts (the note and length
// of the sample, read from its frequency table).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nesk {

// The note number and length (1920 per quarter at tempo) of a sample, from
// its frequency table (frames of 256 samples at 44100 Hz). Without a table,
// or with an average frequency of 0 or less, the note is -1 and length 0.
int32_t SampleNoteFromFrq(const std::string& samplePath, float tempo, int32_t& length);

class SoundListModel {
 public:
  // The listed voice folder ("" when nothing is listed).
  std::string listedFolder;
  float tempo = 120;
  std::vector<std::string> items;

  // Opening: the tempo shown by the main window (0 gives 120); true when the
  // folder differs from the one listed and the list is to be filled again.
  bool Open(const std::string& otoPath, double shownTempo);
  // The list's names, in the order the folder's samples are found.
  static std::vector<std::string> ListNames(const std::string& folder);
  // The sample file of an item: its entry's, or the name with ".wav".
  static std::string SampleFileOf(const std::string& name);
  // Full path of an item's sample.
  std::string SamplePath(const std::string& name) const;
  // What a double-click inserts: the note (36 when the table gives none) and
  // the length (0 lets the main window take its default).
  void InsertValues(const std::string& name, int32_t& note, int32_t& length) const;
  // The close box: the list is forgotten.
  void Unloaded() { listedFolder.clear(); items.clear(); }
};

}  // namespace nesk
