// Event-level helpers shared by the MIDI track readers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "songdata/NoteSequence.h"
#include "songdata/SmfBytes.h"

namespace nesk {

// Drops the data bytes of an event that the reader does not interpret:
// system exclusive up to its F7, F7 with its length, one byte after C0-DF,
// F1 and F3, two after the other channel messages and F2, F4, F5, none after
// F6 and F8-FE.
void SkipSmfEvent(SmfReader& file, uint8_t status);

// The tempo value of a tempo event's data (its first three bytes), at least 1
// microsecond; false when the event holds fewer than three bytes.
bool TempoEventMicros(const std::string& data, double& micros);

// Shows the running-status message through the host.
void ReportRunningStatus();

// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadMidiFileBytes(std::string_view path);

// Cuts (or grows) the four arrays of the song to count entries.
void CutSong(NoteSequence& song, int32_t count);

// ParsePitchText that writes at most budget points (and at most
// kMaxPitchPoints), and takes the points written off the budget.
std::string ParsePitchTextWithin(std::string_view bends, int16_t division, int16_t range,
                                 float tempo, int64_t& budget);

// A conversion may write this many pitch points over all its notes; the
// notes after that of a hostile file get shorter lists instead of exhausting
// memory.
inline constexpr int64_t kPitchPointBudget = 64 * 96 * 1024;

}  // namespace nesk
