// The voice property dialog's model (frmVoiceProperty): a bank's profile from
// character.txt, its read-me, statistics over its samples, and the read-me
// marker written when the dialog closes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

struct VoiceProfileView {
  std::string folder;      // the folder read (character.txt may redirect it)
  std::string name;        // profile name, else the folder's last part
  std::string imagePath;   // inside the folder, existing; "" otherwise
  std::string samplePath;  // inside the folder; "" when none is named
  std::string readme;      // "" when there is none
  std::string description, author, web;
};

// Reads a bank's profile and read-me. A picture or sample named outside the
// bank's folder (absolute, with "..") is ignored.
VoiceProfileView LoadVoiceProfile(std::string_view folder);

// The read-me of a folder ("readme.txt", else "read me.txt"), each line
// followed by CR LF; "" without one.
std::string ReadVoiceReadme(std::string_view folder, bool* exists = nullptr);

struct VoiceStatisticsResult {
  int32_t voices = 0;
  int64_t bytes = 0;
  int32_t tables = 0;
  double freqSum = 0;
  std::string Text() const;
};
// Counts the bank's samples (the full-load listing), their sizes and their
// readable frequency tables. keepGoing is called after every file and ends
// the walk when it returns false. samples receives the listing.
VoiceStatisticsResult VoiceStatistics(std::string_view folder, std::vector<std::string>& samples,
                                      const std::function<bool()>& keepGoing = {});
// "#,##0": the whole number with digit groups of three.
std::string GroupedNumber(int64_t n);
// The text the statistics box shows.
std::string VoiceStatisticsBoxText(const VoiceProfileView& profile, const std::string& statistics);

// Records that the folder's read-me was shown, by the same marker rule as the
// editor's start-up check; nothing without a read-me.
void MarkReadmeShown(std::string_view folder);

}  // namespace nesk
