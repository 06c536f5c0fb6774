// Writing the song as a Standard MIDI File of format 1 with a control track
// (tempo map and setting texts) and a voice track (one MIDI note per note).
// Three flavours share the writer: plain ("", lyrics and the editor's own
// note texts, readable again by the importer), "TM" (a program change per
// note from songtm.cfg) and "AQ" (controller 10 per note from aquestone.cfg).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/NoteSequence.h"
#include "songdata/SmfBytes.h"

namespace nesk {

// Writes the file (replacing an existing one). A song without entries writes
// nothing. Throws std::runtime_error when a table code is not a byte or the
// file cannot be written; the previous file is then left as it was.
void ExportSmf(float tempo, const std::vector<std::string>& settingLines, const NoteSequence& song,
               std::string_view path, std::string_view flavour);
// The bytes ExportSmf writes (empty for a song without entries).
SmfBuffer BuildSmf(float tempo, const std::vector<std::string>& settingLines,
                   const NoteSequence& song, std::string_view flavour);

// (Re)load the lyric table of a flavour from the program folder
// ("songtm.cfg", "aquestone.cfg"); a missing file gives an empty table.
void LoadSongTmTable();
void LoadAquesToneTable();
// The code of a syllable: the last table line whose third TAB field begins
// the lyric gives its first field; 0 when none does. The "AQ" lookup drops
// every "?" from the lyric first. Throws std::runtime_error for a code that
// does not round to 0..255.
uint8_t SongTmCodeOfLyric(std::string_view lyric);
uint8_t AquesToneCodeOfLyric(std::string_view lyric);

// Microseconds per quarter note of a tempo (quarter notes per minute), as the
// 24-bit field holds it: a tempo too slow for 24 bits gives FFFFFF.
int32_t TempoMicros(double micros);
// The 24-bit value of the project tempo (FFFFFF for a tempo of 0 or less).
int32_t StartTempoMicros(float tempo);
// The tempo map of the song: a tempo event at the start of every entry whose
// data holds "tempo=", each delta counted from the previous one.
void AppendSmfTempoMap(SmfBuffer& track, const NoteSequence& song);

}  // namespace nesk
