// The lyric entry line: a line of lyrics poured onto the song, inserting
// new notes or replacing the lyrics of the selected notes.
//
// The line, read left to right after its outer blanks are cut: a blank
// separates lyrics; one character is a lyric, two when the second is a small
// kana; text between double quotes is one lyric (blanks included; without a
// closing quote the rest of the line); "/" and a note name such as "D#4"
// sets the note of the notes inserted after it, "/L" and one or two digits
// their length (1 whole, 2 half, 3, 4 quarter, 6, 8, 12, 16, 24, 32); "/"
// and any other character is ignored with it; a "/" or a double quote at the
// end of the line is a lyric of its own.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/SongEditor.h"
#include "songdata/SongEditorHost.h"

namespace nesk {

struct LyricToken {
  std::string Lyric;
  int32_t Note = 36;
  int32_t Length = 0;
};

// The lyrics of a line with the note and length in force for each; each
// line starts on note 36 with defaultLength.
std::vector<LyricToken> ParseLyricLine(std::string_view line, int32_t defaultLength);

// Pours the host's lyric entry line onto the song: insert mode (or an empty
// song) inserts one note per lyric at the lower end of the selection; replace
// mode gives the selected sung notes the lyrics in turn, stopping after the
// selection unless noCheckSetLyrics. The notes reached end up selected; one
// history step "挿入" or "歌詞の置換え".
void ApplyLyricLine(SongEditorHost& host, SongEditor& editor, bool insert, bool noCheckSetLyrics);

class UiPort;
// Readies a typed lyric (or lyric line) for the project file (CP932): the
// characters meant as a CP932 look-alike (the wave dash 〜 as ～, and so on)
// become it in lyric, which the caller shows; then true, after telling the
// user which characters, when lyric still holds characters the project file
// cannot keep.
bool RefuseUnsavableLyric(UiPort& ui, std::string& lyric);

}  // namespace nesk
