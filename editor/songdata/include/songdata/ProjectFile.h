// The project file (.nks): the project settings and one key=value block per
// note, as text in CP932 with CR LF line ends. A note block (NoteSection) is
// also the unit of the plug-in exchange, hence FormatNoteSection and
// ParseNoteSection.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "songdata/NoteSequence.h"

namespace nesk {

// A project file that cannot be read or written, or a setting line of a
// known key without "=". The message says why.
class ProjectFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The project settings a project file carries.
struct ProjectSettings {
  std::string ProjectName;
  std::string VoiceDir;  // in the form the caller chooses to store
  std::string OutFile;
  std::string CacheDir;
  std::string Tool1;  // wave tool
  std::string Tool2;  // resampler
  std::string Flags;  // project flags
  float Tempo = 120;
  bool Mode2 = false;
};

// Internal length of the "no length" note a file block gets (1/32 of a quarter).
constexpr int32_t kDefaultBlockLength = 60;

// One note block headed "[#" + name + "]", every line ended by CR LF (UTF-8).
std::string FormatNoteSection(std::string_view name, int32_t length, std::string_view lyric,
                              int32_t note, std::string_view data);
// Applies the key lines of a note block onto an existing note. Absent keys and
// values that fail their test leave the note's value as it was. Lines may be
// separated by CR LF, LF, CR or backslash-n.
void ParseNoteSection(std::string_view text, int32_t& length, std::string& lyric, int32_t& note,
                      std::string& data);

// The whole file as UTF-8 text (what WriteProjectFile writes before the
// conversion to CP932).
std::string FormatProjectText(const ProjectSettings& settings, const NoteSequence& song);
// The whole file as it is written: FormatProjectText in CP932.
std::string FormatProjectBytes(const ProjectSettings& settings, const NoteSequence& song);
// Creates or replaces the file, atomically: a failed write leaves any old file
// as it was. Throws ProjectFileError.
void WriteProjectFile(std::string_view path, const ProjectSettings& settings,
                      const NoteSequence& song);

// Reads a project file. Settings whose lines are missing keep the values
// passed in, except Mode2, which starts off. Notes are stored from firstIndex
// on (the arrays grow as needed); returns the index after the last note read,
// also written to firstIndex. Throws ProjectFileError when the file cannot be
// opened or a known setting line has no "="; the notes stored until then stay.
int32_t ReadProjectFile(std::string_view path, ProjectSettings& settings, int32_t& firstIndex,
                        NoteSequence& song);
// The same on file bytes already in memory.
int32_t ReadProjectBytes(std::string_view bytes, ProjectSettings& settings, int32_t& firstIndex,
                         NoteSequence& song);

}  // namespace nesk
