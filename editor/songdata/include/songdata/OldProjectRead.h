// Reading the two other kinds of file the editor opens as a project: the
// older project format (".wsq", a Standard MIDI File whose first track
// carries setting lines as text events) and the render batch (".bat"), read
// back line by line into notes. A batch can also be appended to a song.
//
// The readers work on a song and a set of project settings that the caller
// hands in, so a caller can read into a fresh project and keep its own one
// when the reading fails.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/NoteSequence.h"
#include "songdata/ProjectFile.h"

namespace nesk {

// A batch line that cannot be turned into a note (a length in milliseconds
// while no tempo is known, a length beyond the range of a length).
class OldProjectReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The voice bank as the readers need it. The default one works on the
// process-wide entries and prefix map.
class OldProjectVoice {
 public:
  virtual ~OldProjectVoice() = default;
  // Loads the bank of a folder named by the file ("@set oto="): its entries,
  // and its prefix map when withPrefixMap.
  virtual void LoadBank(const std::string& folder, bool withPrefixMap);
  // The prefix map of the project's own bank, before an append.
  virtual void LoadPrefixMapOnly(const std::string& folder);
  virtual std::string AliasOfFile(std::string_view sampleName);
  virtual std::string StripPrefixMap(int32_t note, std::string_view alias);
};

// The characters a flag text never holds: blank ; : " < > | & / \ * ? %.
// Typed flags lose them, and so do flags read from a file.
std::string CleanFlagText(std::string_view flags);

// What the setting lines of an older project set, applied in order to
// settings: "@rem project=", "@set tempo=", "@rem tempo=", "@set oto=" (the
// bank's entries are loaded through voice), "@set tool=", "@set resamp=",
// "@set output=", "@set flag=". Other lines are ignored.
void ApplyOldProjectLines(const std::vector<std::string>& lines, ProjectSettings& settings,
                          OldProjectVoice& voice);

// Reads a ".wsq" file into song (from index 0) and settings. Returns the note
// count, or -1 when the file is no usable Standard MIDI File (song then
// empty). Throws std::runtime_error when the file cannot be read.
int32_t ReadOldProject(std::string_view path, ProjectSettings& settings, NoteSequence& song,
                       OldProjectVoice& voice);

// Reads a render batch's text (UTF-8 lines) into a project that was just
// emptied: settings from its setting lines, notes from index 0. Returns the
// note count. Throws OldProjectReadError; the song may then hold partial
// notes, which the caller drops with the project it read into.
int32_t ReadRenderBatchText(std::string_view text, ProjectSettings& settings, NoteSequence& song,
                            OldProjectVoice& voice);
// The same from a file (CP932). Throws std::runtime_error when it cannot be read.
int32_t ReadRenderBatch(std::string_view path, ProjectSettings& settings, NoteSequence& song,
                        OldProjectVoice& voice);

// Appends the notes of a render batch's text to the song: only its tempo
// lines, note blocks and rest lines are read; "@rem tempo=" also sets
// projectTempo. projectFlags are the project's flags (a note's flags equal to
// them are stored empty). Returns the new note count. On any error the song
// is left exactly as it was (no partial notes) and the error is rethrown.
int32_t AppendRenderBatchText(std::string_view text, const std::string& voiceDir,
                              const std::string& projectFlags, float& projectTempo,
                              NoteSequence& song, OldProjectVoice& voice);
int32_t AppendRenderBatch(std::string_view path, const std::string& voiceDir,
                          const std::string& projectFlags, float& projectTempo, NoteSequence& song,
                          OldProjectVoice& voice);

}  // namespace nesk
