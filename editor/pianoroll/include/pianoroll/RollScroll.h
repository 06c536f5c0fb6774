// Scrolling the roll so that a note comes into view.
#pragma once
#include <cstdint>

#include "pianoroll/RollView.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// Start of note index in length units (the sum of the lengths before it).
int64_t NoteStart(const NoteSequence& song, int32_t index);

// Scrolls so that the note's start stands margin quarter notes right of the
// left edge (the margin is rounded, halves to even, so 0.5 is 0); the value is
// kept within HScroll1's range. True when the value changed.
bool ScrollToNote(RollView& view, const NoteSequence& song, int32_t index, double margin = 1);

// Scrolls only when the note is not comfortably inside the view (its start
// left of or at the left edge, or its end within 1650 twips of the right
// edge): the view then starts at the note's quarter note. True when it
// scrolled. An index outside the song does nothing.
bool NoteToInSideWindow(RollView& view, const NoteSequence& song, int32_t index,
                        double vscrollWidth = 255);

// Scrolls the rows so that the sung notes of the song lie in the whole rows
// of a roll height twips high: nothing moves when they do already; otherwise
// their rows are centred, or, when they need more rows than there are, the
// highest note goes to the top row. The value is kept within VScroll1's
// range. True when the value changed; a song without sung notes does nothing.
bool ScrollRowsToSong(RollView& view, const NoteSequence& song, double height);

}  // namespace nesk
