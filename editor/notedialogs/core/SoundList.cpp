// The sound list's model: a voice folder's samples listed by alias, and the
// note and length a sample is inserted with, read from its frequency table.

#include "notedialogs/SoundList.h"

#include "platform/numfmt.h"
#include "services/NoteNames.h"
#include "songdata/FreqTableFile.h"
#include "songdata/OtoEntries.h"

namespace nesk {

int32_t SampleNoteFromFrq(const std::string& samplePath, float tempo, int32_t& length) {
  FrqHeader header;
  std::vector<double> values;
  if (!ReadFrqFile(header, values, samplePath) || !(header.freq_avg > 0)) return -1;
  // The table has one value per 256 frames at 44100 Hz; a beat is 1920 units.
  length = ClampTo<int32_t>(RoundHalfEven(header.length * 256.0 / 44100.0 * tempo / 60.0 * 1920.0));
  return FreqToNoteNum(header.freq_avg);
}

bool SoundListModel::Open(const std::string& otoPath, double shownTempo) {
  tempo = shownTempo == 0 ? 120.f : static_cast<float>(shownTempo);
  if (otoPath == listedFolder) return false;
  listedFolder = otoPath;
  return true;
}

std::vector<std::string> SoundListModel::ListNames(const std::string& folder) {
  std::vector<std::string> names;
  for (std::string f : ListSampleFiles(folder)) {
    for (const char* ext : {".wav", ".aiff"}) {
      size_t n = std::char_traits<char>::length(ext);
      if (f.size() >= n && f.compare(f.size() - n, n, ext) == 0) {
        f.resize(f.size() - n);
        break;
      }
    }
    names.push_back(AliasOfFile(f));
  }
  return names;
}

std::string SoundListModel::SampleFileOf(const std::string& name) {
  std::string n = name;
  std::vector<std::string> entry = FindOtoEntry(n);
  return entry[0].empty() ? name + ".wav" : entry[0];
}

std::string SoundListModel::SamplePath(const std::string& name) const {
  return listedFolder + "\\" + SampleFileOf(name);
}

void SoundListModel::InsertValues(const std::string& name, int32_t& note, int32_t& length) const {
  length = 0;
  note = SampleNoteFromFrq(SamplePath(name), tempo, length);
  if (note <= 0) note = 36;
}

}  // namespace nesk
