// Turning one track of a Standard MIDI File into entries of the song: each
// sounding MIDI note becomes a note, the gaps become rests, tempo changes
// become tempo options, lyric events become lyrics, the editor's own text
// events restore a note's pre-utterance, tempo, start point, envelope and
// pitch list, and pitch-bend events become a pitch list. The song is
// monophonic: a note on while a note sounds ends that note.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "songdata/NoteSequence.h"
#include "songdata/SmfBytes.h"
#include "songdata/SmfImport.h"

namespace nesk {

// Converts the track chunk at the current position of file, writing entries
// from index count on (the arrays grow as needed; count is the number of
// entries on return). tempos must hold at least the starting tempo; the
// track's own tempo events join it. Returns the final count, or -1 when the
// chunk does not begin with "MTrk" or division is not positive.
int32_t ParseSmfTrackNotes(SmfReader& file, int16_t division, int32_t& count, SmfTempoList& tempos,
                           NoteSequence& song);

// True when text contains key followed by "="; value is then the text after
// that "=" up to the next blank. False leaves value unchanged.
bool GetTextValue(std::string_view text, std::string_view key, std::string& value);

// The pitch list of a note from its bends ("ticks value" items since the
// note's start, joined by ","): one value in cents every 1/96 quarter note,
// the first followed by "Q" and the tempo, the last repeated twice. Fewer
// than two bends give an empty text. range is the bend range in semitones.
std::string ParsePitchText(std::string_view bends, int16_t division, int16_t range, float tempo);

// The most points ParsePitchText writes for one note (1024 quarter notes).
inline constexpr int64_t kMaxPitchPoints = 96 * 1024;

// Gives imported note n the default note properties of the settings
// (mode-2 portamento and vibrato, envelope, intensity, modulation, flags);
// tempo is the tempo in force at the note.
void ApplyImportedNoteDefaults(NoteSequence& song, int32_t n, float tempo);
// The mode-2 portamento part of those defaults: PBS and PBW scaled by the
// interval from the previous note and limited to half of the previous note
// (at prevTempo) and of this note (at ownTempo). Nothing happens for the
// first entry, after a rest, or while either setting is empty.
void SetImportedPortamento(NoteSequence& song, int32_t n, float prevTempo, float ownTempo);

}  // namespace nesk
