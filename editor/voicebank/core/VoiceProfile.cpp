// A voice bank's profile, read-me, statistics and read-me marker.
#include "voicebank/VoiceProfile.h"

#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "services/Instance.h"
#include "services/NoteNames.h"
#include "songdata/CharacterFile.h"
#include "songdata/FreqTableFile.h"
#include "voicebank/VoiceSetManager.h"

namespace nesk {

namespace {

// The first name that exists wins, so readme.txt goes before the spelling with a space.
std::string ReadmePath(std::string_view folder) {
  for (const char* name : {"readme.txt", "read me.txt"}) {
    const std::string p = std::string(folder) + "\\" + name;
    if (FileExists(p)) return p;
  }
  return "";
}

}  // namespace

// Reports existence separately from the text: a file that is there but cannot be read sets exists
// to true and returns an empty string. Line ends come out as CR LF whatever the file used.
std::string ReadVoiceReadme(std::string_view folder, bool* exists) {
  const std::string path = ReadmePath(folder);
  if (exists) *exists = !path.empty();
  std::string bytes;
  if (path.empty() || !ReadWholeFile(path, bytes)) return "";
  std::string out;
  for (const std::string& line : SplitTextLines(Cp932ToUtf8(bytes))) out += line + "\r\n";
  return out;
}

VoiceProfileView LoadVoiceProfile(std::string_view folder) {
  VoiceProfileView v;
  v.folder = std::string(folder);
  CharacterProfile profile;
  ReadCharacterTxt(v.folder, profile);
  v.readme = ReadVoiceReadme(v.folder);
  // The image is shown just when its path passes the containment test and the file exists. The
  // sample below gets the same path test, but its existence is left to whoever plays it.
  if (!profile.image.empty() && IsContainedRelativePath(profile.image) &&
      FileExists(v.folder + "\\" + profile.image)) {
    v.imagePath = v.folder + "\\" + profile.image;
  }
  // A bank without a name in its profile goes by its folder name.
  v.name = profile.name.empty() ? FileNamePart(v.folder) : profile.name;
  if (!profile.sample.empty() && IsContainedRelativePath(profile.sample)) {
    v.samplePath = v.folder + "\\" + profile.sample;
  }
  v.description = profile.description;
  v.author = profile.author;
  v.web = profile.web;
  return v;
}

std::string GroupedNumber(int64_t n) {
  const bool negative = n < 0;
  // Negating after the cast to unsigned also works for the smallest int64_t, whose positive value
  // does not fit in the signed type.
  std::string digits = std::to_string(negative ? -static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 has six left after the
    // first digit and becomes 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string VoiceStatisticsResult::Text() const {
  std::string t = "voices : " + std::to_string(voices) + "\r\n";
  t += "size : " + GroupedNumber(bytes) + "bytes\r\n";
  // The share of samples that have a frequency table: 3 tables for 8 voices give 37.5%. No voices
  // reads as unknown, which avoids dividing by zero.
  t += "uses : " + (voices > 0 ? FormatNumber(100.0 * tables / voices, "0.0") + "%" : std::string("unknown")) + "\r\n";
  if (tables > 0) {
    const double avg = freqSum / tables;
    std::string note;
    // An average that has no note name must not lose the whole report, so the brackets are left
    // empty instead.
    try {
      note = FreqToNoteName(avg);
    } catch (const std::exception&) {
      note = "";
    }
    t += "freq avg : " + FormatNumber(avg, "0.0") + " Hz (" + note + ")\r\n";
  } else {
    t += "freq avg : unknown\r\n";
  }
  return t;
}

// The samples list is complete even when keepGoing stops the count early; the result then covers
// the samples visited so far. The average later taken from freqSum weighs each table equally,
// however long its sample is.
VoiceStatisticsResult VoiceStatistics(std::string_view folder, std::vector<std::string>& samples,
                                      const std::function<bool()>& keepGoing) {
  VoiceStatisticsResult r;
  samples = ListBankSamples(folder);
  for (const std::string& s : samples) {
    if (keepGoing && !keepGoing()) break;
    const std::string path = std::string(folder) + "\\" + s;
    ++r.voices;
    const int64_t size = FileSize(path);
    // Adds positive sizes alone, so a failed size query cannot reduce the total.
    if (size > 0) r.bytes += size;
    FrqHeader header;
    std::vector<double> values;
    if (ReadFrqFile(header, values, path)) {
      r.freqSum += header.freq_avg;
      ++r.tables;
    }
  }
  return r;
}

std::string VoiceStatisticsBoxText(const VoiceProfileView& profile, const std::string& statistics) {
  std::string t = profile.description + "\r\n" + statistics;
  if (!profile.author.empty()) t += "\r\nauthor : " + profile.author;
  if (!profile.web.empty()) t += "\r\nweb : " + profile.web;
  return t;
}

// Without a read-me there is nothing to mark, so the marker is left alone.
void MarkReadmeShown(std::string_view folder) {
  if (!ReadmePath(folder).empty()) CheckReadmeMarker(folder);
}

}  // namespace nesk
