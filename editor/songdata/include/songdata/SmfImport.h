// Reading Standard MIDI Files of format 0 or 1: the header, the tracks with
// their tempo events and texts, the list of tracks offered to the user, the
// import of one chosen track as notes, and the older project format (".wsq",
// the layout the exporter writes). The note conversion itself is in
// SmfNoteTrack.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/NoteSequence.h"
#include "songdata/SmfBytes.h"

namespace nesk {

// One tempo event: its absolute tick within its own track and its value in
// microseconds per quarter note (at least 1). Entry 0 of a list is the
// starting tempo; later entries are changes in the order they were read.
struct SmfTempoEntry {
  int64_t tick = 0;
  double micros = 500000;
};
using SmfTempoList = std::vector<SmfTempoEntry>;

// The tempo (quarter notes per minute) of a tempo value.
float TempoOfMicros(double micros);

// What the MIDI readers need of the main window: a plain message box. The
// main window implements it; without a host the readers stay silent.
class MidiFileHost {
 public:
  virtual ~MidiFileHost() = default;
  virtual void ShowMessage(std::string_view text) = 0;
};
void SetMidiFileHost(MidiFileHost* host);
MidiFileHost* GetMidiFileHost();

// The message shown when a track uses running status, which is not read.
inline constexpr std::string_view kRunningStatusMessage = "Running status is not supported.";

struct SmfHeader {
  int16_t format = 0;
  int16_t tracks = 0;
  int16_t division = 0;  // ticks per quarter note
};
// Reads "MThd", the header length (taken as 6) and the three numbers. False
// for a file that is not a Standard MIDI File of format 0 or 1, and for a
// time-code division (top bit set) or a division of 0, which the note
// conversion cannot measure.
bool ReadSmfHeader(SmfReader& file, SmfHeader& header);

// Reads one track chunk from the current position: its tempo events join
// tempos, its text events (meta type 1) join texts, and trackName becomes the
// text of its last name event. The track ends at its end-of-track event, at
// the end of the file or at running status (after the message). Returns 0, or
// -1 when the chunk does not begin with "MTrk". With rawTexts the texts keep
// their file bytes (CP932) instead of being decoded one by one.
int32_t ReadSmfTrack(SmfReader& file, SmfTempoList& tempos, std::vector<std::string>& texts,
                     std::string& trackName, bool rawTexts = false);

// One line per track, "n: name"; empty when the file is not a Standard MIDI
// File of format 0 or 1 (or cannot be read). Tracks after a damaged chunk
// are left out.
std::vector<std::string> ListSmfTracks(std::string_view path);

// Converts track number track (1-based) into entries from index count on,
// after reading the tempo map of track 1. Returns the new count (the song is
// cut to it), or -1 when the file is not usable; tempo becomes the starting
// tempo. Throws std::runtime_error when the file cannot be read.
int32_t ImportSmfTrack(std::string_view path, int16_t track, int32_t& count, float& tempo,
                       NoteSequence& song);

// Reads a project of the older format: the texts and tempo events of the
// first track (and of the second when there are more than two), then the
// notes of the next track, from index 0. Returns the number of entries, 0
// when there is no note track, -1 when the file is not usable. Throws
// std::runtime_error when the file cannot be read or holds no tempo event
// before its note track.
int32_t ImportSmf(float& tempo, std::vector<std::string>& texts, NoteSequence& song,
                  std::string_view path);

}  // namespace nesk
