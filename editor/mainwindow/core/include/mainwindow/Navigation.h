// Moving the roll's view along the song and the selection from note to
// note, the view switches (zoom, row height, measure, curve view, Mode2)
// and the lyric search. None of them changes a note.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "pianoroll/RollView.h"
#include "songdata/NoteSequence.h"

namespace nesk {

class CommandTable;
class MainWindowModel;

// Scrolls so that the note's end stands at the right edge of the visible
// width (the roll less its vertical bar); never before the song's start.
// True when the value changed.
bool NoteToRightEdge(RollView& view, const NoteSequence& song, int32_t index, double vscrollWidth = 255);
// Whether any part of the note's last drawn box lies inside the roll.
bool IsNoteVisible(const RollView& view, const RollLayout& layout, int32_t index);

// Whether a lyric holds a text, by the comparison the program chooses.
using LyricMatcher = std::function<bool(std::string_view lyric, std::string_view text)>;
// The comparison the lyric search uses. Without one set: ASCII letters
// without regard to case and katakana as hiragana.
void SetLyricMatcher(LyricMatcher matcher);
const LyricMatcher& CurrentLyricMatcher();
// The note a search finds from current (the lower end of the selection, 0
// with none) forward or backward, without wrapping; -1 when none matches.
int32_t FindLyric(const NoteSequence& song, int32_t current, bool forward, std::string_view text,
                  const LyricMatcher& contains);

// Combo1's entries: the lengths offered for newly drawn notes.
struct NoteLengthChoice {
  std::string_view Text;
  int32_t Length;  // length units
};
const std::vector<NoteLengthChoice>& NoteLengthChoices();
// cmbQuntize's entries: the unit that drawing, moving and stretching notes
// snap to ("（なし）" snaps to one tick of 4 units).
const std::vector<NoteLengthChoice>& QuantizeChoices();

// Start-up and the project opener set the Mode2 box as code, not as a user
// click: the box's handler runs when its state changes, with
// SuppressClickEvents on (Mode2, the visibility of the Mode2 controls and the
// curve view follow, nothing is redrawn and no cache is deleted).
void SetMode2Box(MainWindowModel& m, bool on);

// mnNoteNext and the other navigation commands, the view switches and the
// search commands (mnSearch, mnSearchRev). The view commands also hold the
// select/draw buttons (optMode 0/1), the note length list (Combo1, by entry)
// and the status bar's click (StatusBar1, by panel number).
void RegisterNavigationCommands(MainWindowModel& m, CommandTable& t);
void RegisterViewCommands(MainWindowModel& m, CommandTable& t);

}  // namespace nesk
