/*
 * Reads projects and render batches into a note sequence and project settings. ReadOldProject lets
 * ImportSmf fill the song and then applies the setting lines it returns. The batch functions split
 * the text into lines and run a BatchReader over them, which turns each block of lines into a note
 * and carries tempo, flags and timing from one note to the next. Opening replaces the song and
 * takes over the settings; appending works on a copy of the song and passes back only the tempo.
 * The voice object supplies aliases, and its bank or prefix map has to be loaded before notes that
 * need it are read.
 */
#include "songdata/OldProjectRead.h"

#include <cmath>
#include <limits>

#include "platform/numfmt.h"
#include "platform/text_codec.h"
#include "platform/text_util.h"
#include "services/CurveCode.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/SmfImport.h"

namespace nesk {

void OldProjectVoice::LoadBank(const std::string& folder, bool withPrefixMap) {
  LoadOtoIni(folder);
  if (withPrefixMap) LoadPrefixMap(folder);
}

void OldProjectVoice::LoadPrefixMapOnly(const std::string& folder) { LoadPrefixMap(folder); }

std::string OldProjectVoice::AliasOfFile(std::string_view sampleName) { return nesk::AliasOfFile(sampleName); }

std::string OldProjectVoice::StripPrefixMap(int32_t note, std::string_view alias) {
  return nesk::StripPrefixMap(note, alias);
}

// Drops the listed characters and keeps the rest in order: "g-5 B0;" becomes "g-5B0".
std::string CleanFlagText(std::string_view flags) {
  static constexpr std::string_view kDropped = " ;:\"<>|&/\\*?%";
  std::string out;
  out.reserve(flags.size());
  for (char c : flags) {
    if (kDropped.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

namespace {

// A whole number that a length can hold, else the reading stops.
int32_t ToLength(double value) {
  const double rounded = static_cast<double>(RoundHalfEven(value));
  // The range is tested on doubles because converting a value that int32_t cannot hold would be
  // undefined.
  if (!std::isfinite(value) || rounded < std::numeric_limits<int32_t>::min() ||
      rounded > std::numeric_limits<int32_t>::max()) {
    throw OldProjectReadError("Overflow");
  }
  return static_cast<int32_t>(rounded);
}

// Milliseconds at tempo t as a length on the grid of 1/48 quarter note,
// halves rounded up to the grid.
int32_t MsToLength(double ms, double tempo) {
  if (tempo == 0) throw OldProjectReadError("Division by zero");
  // 500 ms at tempo 120 is one quarter note: 48 steps, times 40 gives a length of 1920. With 506
  // ms the sum is 49.08, so the result is 49 steps, or 1960.
  const double quarters48 = ms * 0.001 / (60.0 / tempo) * 48.0 + 0.5;
  if (!std::isfinite(quarters48)) throw OldProjectReadError("Overflow");
  return ToLength(std::floor(quarters48) * 40.0);
}

// The rest of a line after a prefix of known length.
std::string After(const std::string& line, std::string_view prefix) { return line.substr(prefix.size()); }

// A line that names one of the project's files or texts ("@rem project=",
// "@set oto=", "tool=", "resamp=", "output=", "flag=") into its setting; the
// oto line loads the bank it names (with its prefix map when withPrefixMap).
// False for any other line.
bool ProjectSettingLine(const std::string& line, ProjectSettings& settings, OldProjectVoice& voice,
                        bool withPrefixMap) {
  if (StartsWithNoCase(line, "@rem project=")) {
    settings.ProjectName = After(line, "@rem project=");
  } else if (StartsWithNoCase(line, "@set oto=")) {
    settings.VoiceDir = After(line, "@set oto=");
    // An empty folder name is stored, but the bank already loaded stays in place.
    if (!settings.VoiceDir.empty()) voice.LoadBank(settings.VoiceDir, withPrefixMap);
  } else if (StartsWithNoCase(line, "@set tool=")) {
    settings.Tool1 = After(line, "@set tool=");
  } else if (StartsWithNoCase(line, "@set resamp=")) {
    settings.Tool2 = After(line, "@set resamp=");
  } else if (StartsWithNoCase(line, "@set output=")) {
    settings.OutFile = After(line, "@set output=");
  } else if (StartsWithNoCase(line, "@set flag=")) {
    settings.Flags = After(line, "@set flag=");
  } else {
    return false;
  }
  return true;
}

// Positions 0..10 of a call or rest line, split at every single blank.
std::vector<std::string> CallFields(const std::string& line) {
  std::vector<std::string> fields = SplitText(line, " ");
  // Short lines are padded with empty texts, so the readers can index up to position 10 without
  // checking. Both line prefixes fill positions 0 and 1, which puts the length at position 4 in
  // either kind.
  if (fields.size() < 11) fields.resize(11);
  return fields;
}

bool HasAt(const std::string& text) { return text.find('@') != std::string::npos; }

constexpr std::string_view kCallLine = "call %helper%";
constexpr std::string_view kRestLine = "\"%tool%\" \"%output%\"";

// One reading of a batch's lines, for opening or for appending.
class BatchReader {
 public:
  BatchReader(const std::vector<std::string>& lines, bool opening, ProjectSettings& settings,
              NoteSequence& song, OldProjectVoice& voice, int32_t first)
      : lines_(lines), opening_(opening), settings_(settings), song_(song), voice_(voice),
        first_(first), i_(first) {}

  int32_t Read() {
    while (k_ < lines_.size()) {
      const std::string line = lines_[k_++];
      // Settings are tried first; a block then takes its own following lines through NextLine. The
      // line that ends a block is used up even if it makes no note.
      if (SettingLine(line)) continue;
      if (StartsWithNoCase(line, "@set params=")) {
        ParamsBlock(After(line, "@set params="));
      } else if (StartsWithNoCase(line, "@set pitches=")) {
        PitchesBlock(After(line, "@set pitches="));
      } else if (StartsWithNoCase(line, kRestLine)) {
        RestLine(line);
      }
    }
    return i_;
  }

 private:
  // The next line; past the end an empty line, which ends any block.
  std::string NextLine() { return k_ < lines_.size() ? lines_[k_++] : std::string(); }

  bool SettingLine(const std::string& line) {
    if (StartsWithNoCase(line, "@set tempo=")) {
      tempo_ = Val(After(line, "@set tempo="));
      // Before the first note this is the project's tempo; later it only changes the running tempo
      // for the notes that follow.
      if (opening_ && i_ == first_) settings_.Tempo = static_cast<float>(tempo_);
      return true;
    }
    if (StartsWithNoCase(line, "@rem tempo=")) {
      // lastNoteTempo_ moves along too, so a following rest does not record this tempo as a
      // change.
      tempo_ = lastNoteTempo_ = Val(After(line, "@rem tempo="));
      settings_.Tempo = static_cast<float>(tempo_);
      return true;
    }
    if (!opening_ || !ProjectSettingLine(line, settings_, voice_, true)) return false;
    // Empty carried flags stand for the project's flags, so a new project value ends whatever
    // earlier notes had set.
    if (StartsWithNoCase(line, "@set flag=")) carriedFlags_.clear();
    return true;
  }

  int32_t NewNote() {
    const int32_t i = i_;
    // Words has to grow first because EqualizeArrays takes its length. i_ is advanced by the
    // caller once the note is filled.
    if (song_.NoteCount() <= i) {
      song_.Words.resize(i + 1);
      song_.EqualizeArrays();
    }
    return i;
  }

  // Reads one note: the params text, an optional flag line, any "@set " lines and the call line.
  // Without a call line at the end no note is made, though tempo and flags already read stay in
  // force.
  void ParamsBlock(std::string params) {
    // intensity TAB modulation TAB pitch list; a text without two blanks
    // leaves all three empty.
    const size_t first = params.find(' ');
    const size_t second = first == std::string::npos ? first : params.find(' ', first + 1);
    if (second == std::string::npos) {
      params = "\t\t";
    } else {
      params[first] = '\t';
      params[second] = '\t';
      if (second + 1 < params.size() && params[second + 1] == '!')
        params = params.substr(0, second + 1) + DecodePitchLine(params.substr(second + 1));
    }

    std::string line = NextLine();
    if (StartsWithNoCase(line, "@set flag=")) {
      const std::string flags = After(line, "@set flag=");
      // Flags equal to the project's are stored as empty. The value stays for later notes until
      // another flag line changes it.
      carriedFlags_ = flags == settings_.Flags ? std::string() : flags;
      line = NextLine();
    }

    double overlap = 0;
    std::vector<std::string> options;
    while (line.rfind("@set ", 0) == 0) {
      if (StartsWithNoCase(line, "@set tempo=")) {
        tempo_ = lastNoteTempo_ = Val(After(line, "@set tempo="));
        options.push_back("tempo=" + FormatNumber(tempo_, "0.00"));
      } else if (StartsWithNoCase(line, "@set env=")) {
        std::vector<std::string> items = SplitText(After(line, "@set env="), " ");
        // The eighth item is the overlap, so it must be read before the list is cut to seven. "0 5
        // 35 0 100 100 0 12" gives an overlap of 12 and an envelope equal to the first default,
        // which is not stored. The second default is what "5 35" becomes when padded to seven
        // items.
        overlap = items.size() >= 8 ? Val(items[7]) : 0;
        items.resize(7);
        const std::string env = JoinText(items, " ");
        if (env != "0 5 35 0 100 100 0" && env != "5 35     ") options.push_back("env=" + env);
      } else {
        options.push_back(After(line, "@set "));
      }
      line = NextLine();
    }
    if (!StartsWithNoCase(line, kCallLine)) return;

    const std::vector<std::string> pos = CallFields(line);
    const int32_t i = NewNote();
    song_.Notes[i] = NoteNameToNum(pos[3]);
    // The alias is stripped by the note's pitch, so Notes[i] must be set first.
    song_.Words[i] = voice_.StripPrefixMap(song_.Notes[i], voice_.AliasOfFile(pos[2]));
    if (HasAt(pos[4])) {
      // A length with '@' is in units of a quarter of ours: 480 gives 1920, independent of the
      // tempo. Zero is replaced by 20.
      song_.Lengs[i] = ToLength(Val(pos[4]) * 4);
      if (song_.Lengs[i] == 0) song_.Lengs[i] = 20;
    } else {
      const double pre = Val(pos[5]);
      // This note's lead-in, less the overlap, was taken from the note before, so it is given
      // back. If 400 ms remained there, a lead-in of 110 with overlap 10 makes it 500 ms, or 1920
      // at tempo 120. remainder_ must be used before the next line replaces it. The first note
      // read has no predecessor in this batch.
      if (pre - overlap != 0 && i != first_) song_.Lengs[i - 1] = MsToLength(remainder_ + pre - overlap, tempo_);
      remainder_ = Val(pos[4]) - pre;
      song_.Lengs[i] = MsToLength(remainder_, tempo_);
    }
    // params already holds two TABs, so the options land in the sixth field, after the flags.
    song_.Datas[i] = pos[5] + ":" + DoubleText(overlap) + "\t" + params + "\t" + carriedFlags_ + "\t" +
                     JoinText(options, kOptionSeparator);
    ++i_;
  }

  // Reads the form in which the call line directly follows the pitches; the other values come from
  // positions 5, 9 and 10 of that line. The length is in milliseconds.
  void PitchesBlock(const std::string& pitches) {
    const std::string line = NextLine();
    if (!StartsWithNoCase(line, kCallLine)) return;
    const std::vector<std::string> pos = CallFields(line);
    const int32_t i = NewNote();
    song_.Words[i] = voice_.AliasOfFile(pos[2]);
    song_.Notes[i] = NoteNameToNum(pos[3]);
    song_.Lengs[i] = MsToLength(Val(pos[4]), tempo_);
    song_.Datas[i] = pos[5] + "\t" + pos[9] + "\t" + pos[10] + "\t" + pitches;
    ++i_;
  }

  void RestLine(const std::string& line) {
    const std::vector<std::string> pos = CallFields(line);
    const double length = Val(pos[4]);
    if (length <= 0) return;
    const int32_t i = NewNote();
    song_.Notes[i] = 36;
    song_.Words[i] = "R";
    song_.Lengs[i] = HasAt(pos[4]) ? ToLength(length * 4) : MsToLength(length, tempo_);
    if (lastNoteTempo_ != tempo_) {
      // Five TABs put the tempo in the same options field that ParamsBlock uses.
      song_.Datas[i] = "\t\t\t\t\ttempo=" + FormatNumber(tempo_, "0.00");
      lastNoteTempo_ = tempo_;
    } else {
      song_.Datas[i].clear();
    }
    // Kept so that the next note can add its lead-in to this rest.
    remainder_ = length;
    ++i_;
  }

  // Held by reference, so the lines must outlive the reader.
  const std::vector<std::string>& lines_;
  size_t k_ = 0;
  const bool opening_;
  ProjectSettings& settings_;
  NoteSequence& song_;
  OldProjectVoice& voice_;
  const int32_t first_;
  int32_t i_;
  double tempo_ = 0;
  double lastNoteTempo_ = 0;
  std::string carriedFlags_;
  double remainder_ = 0;
};

std::string ReadBatchFileText(std::string_view path) {
  std::string text;
  if (!ReadCp932File(path, text)) throw std::runtime_error("File not found: " + std::string(path));
  return text;
}

}  // namespace

// Later lines win over earlier ones, and both tempo forms set the project tempo. The bank is
// loaded without its prefix map.
void ApplyOldProjectLines(const std::vector<std::string>& lines, ProjectSettings& settings,
                          OldProjectVoice& voice) {
  for (const std::string& line : lines) {
    if (ProjectSettingLine(line, settings, voice, false)) continue;
    if (StartsWithNoCase(line, "@set tempo=")) {
      settings.Tempo = static_cast<float>(Val(After(line, "@set tempo=")));
    } else if (StartsWithNoCase(line, "@rem tempo=")) {
      settings.Tempo = static_cast<float>(Val(After(line, "@rem tempo=")));
    }
  }
}

// Returns the note count, or -1 with an empty song when the import fails. With 0 notes the
// settings stay as they were.
int32_t ReadOldProject(std::string_view path, ProjectSettings& settings, NoteSequence& song,
                       OldProjectVoice& voice) {
  float fileTempo = 0;
  std::vector<std::string> lines;
  song.Clear();
  const int32_t n = ImportSmf(fileTempo, lines, song, path);
  if (n < 0) {
    song.Clear();
    return -1;
  }
  if (n > 0) ApplyOldProjectLines(lines, settings, voice);
  return n;
}

int32_t ReadRenderBatchText(std::string_view text, ProjectSettings& settings, NoteSequence& song,
                            OldProjectVoice& voice) {
  song.Clear();
  const std::vector<std::string> lines = SplitTextLines(text);
  const int32_t count = BatchReader(lines, true, settings, song, voice, 0).Read();
  song.Words.resize(count);
  song.EqualizeArrays();
  return count;
}

int32_t ReadRenderBatch(std::string_view path, ProjectSettings& settings, NoteSequence& song,
                        OldProjectVoice& voice) {
  return ReadRenderBatchText(ReadBatchFileText(path), settings, song, voice);
}

// Returns the count of the whole song, including the notes it had before. If reading throws, song
// and projectTempo keep their values, but the voice already has the new prefix map.
int32_t AppendRenderBatchText(std::string_view text, const std::string& voiceDir,
                              const std::string& projectFlags, float& projectTempo,
                              NoteSequence& song, OldProjectVoice& voice) {
  voice.LoadPrefixMapOnly(voiceDir);
  const int32_t before = song.NoteCount();
  NoteSequence appended = song;
  appended.EqualizeArrays();
  ProjectSettings scratch;
  // The reader compares note flags with these to decide whether a note needs its own.
  scratch.Flags = projectFlags;
  scratch.Tempo = projectTempo;
  const std::vector<std::string> lines = SplitTextLines(text);
  const int32_t count = BatchReader(lines, false, scratch, appended, voice, before).Read();
  appended.Words.resize(count);
  appended.EqualizeArrays();
  // Only a whole reading reaches the song.
  song = std::move(appended);
  projectTempo = scratch.Tempo;
  return count;
}

int32_t AppendRenderBatch(std::string_view path, const std::string& voiceDir, const std::string& projectFlags,
                          float& projectTempo, NoteSequence& song, OldProjectVoice& voice) {
  return AppendRenderBatchText(ReadBatchFileText(path), voiceDir, projectFlags, projectTempo, song, voice);
}

}  // namespace nesk
