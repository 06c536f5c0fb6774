// VSQ sequences: Standard MIDI Files of format 1 whose voice tracks describe
// their notes with an INI-like text cut into text events that each begin
// "DM:" and a four-digit chunk number. Export writes one voice track with the
// lyrics and their phonetic symbols; import reads the notes, lyrics and
// pitch-bend points of one voice track.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "songdata/NoteSequence.h"
#include "songdata/SmfBytes.h"

namespace nesk {

// Writes the song as a VSQ (replacing an existing file). A song without
// entries writes nothing. Throws std::runtime_error when the file cannot be
// written; the previous file is then left as it was.
void ExportVsq(float tempo, const NoteSequence& song, std::string_view path);
// The bytes ExportVsq writes (empty for a song without entries).
SmfBuffer BuildVsq(float tempo, const NoteSequence& song);

// Reads voice track number track (1-based; below 2 or beyond the last track
// it becomes 2) into the song from index 0 on and returns the number of
// entries (the song is cut to it): -1 when the file is not a Standard MIDI
// File of format 0 or 1, 0 when its tracks cannot be read. tempo becomes the
// file's starting tempo when the first track has a tempo event. Throws
// std::runtime_error when the file cannot be read or no tempo event comes
// before the chosen track.
int32_t ImportVsq(std::string_view path, float& tempo, NoteSequence& song, int16_t& track);

// The phonetic symbols of a lyric from the built-in kana table ("a" for a
// lyric that is not a key of the table).
std::string KanaToPhoneme(std::string_view lyric);

}  // namespace nesk
