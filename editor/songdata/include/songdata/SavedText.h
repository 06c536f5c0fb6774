// Texts that the song's files keep in the ANSI code page (CP932): the project
// file and the exported sequences. A character CP932 cannot hold would be
// written as "?", so it is refused where the user types it, and a save that
// would still change a text asks first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk {

// The lyric with the characters a Japanese text means as a CP932
// character of the same look (〜 U+301C, — U+2014, − U+2212, ¢, £, ¬, ‖)
// turned into that character (～ U+FF5E, ― U+2015, － U+FF0D, ￠, ￡, ￢, ∥),
// which a project file keeps.
std::string WithCp932LookAlikes(std::string_view lyric);

// The message that refuses a lyric holding characters CP932 cannot hold
// (naming them), or "" when the lyric can be saved as it is.
std::string LyricRefusal(std::string_view lyric);

// The notes whose lyric or data would change when written in CP932.
std::vector<int32_t> NotesWithUnsavableText(const NoteSequence& song);

// The question asked before writing a song whose notes' texts would change
// ("" when none would): which notes, with their lyrics.
std::string UnsavableTextQuestion(const NoteSequence& song);

}  // namespace nesk
