// The Edit menu's whole-song commands: transposing the selection, joining
// notes, pasting the copy buffer, quantising lengths and removing short
// rests. Each records one history step through the song editor, marks the
// project modified and redraws the roll through the host. They work on the
// host's song and selection and ask for numbers through an input box.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "songdata/SongEditor.h"
#include "songdata/SongEditorHost.h"

namespace nesk {

// The input box: shows value with the caption; true with value replaced on OK.
using InputBoxFn = std::function<bool(std::string& value, const std::string& caption)>;

// Adds delta semitones to the selected notes (0..83). Unless noHistory, one
// step "キーの変更": its redo shifts again, its undo gives every note of the
// range back its own number, also one that stopped at an edge of the roll.
void TransposeNotes(SongEditorHost& host, SongEditor& editor, int16_t delta, bool noHistory);
// mnMoveNote: asks for the number of semitones; 0, Cancel or no number
// change nothing. An amount beyond a 16-bit number throws std::overflow_error.
void MoveNotesByNumber(SongEditorHost& host, SongEditor& editor, const InputBoxFn& inputBox);

// mnNoteMerge: joins the selected notes into the first (lengths added,
// sung lyrics joined).
void MergeNotes(SongEditorHost& host, SongEditor& editor);

// What the paste asks of the roll.
struct PasteScroll {
  std::function<bool(int32_t index)> IsNoteVisible;
  std::function<void(int32_t index)> ScrollToNote;  // with the default margin
};
// mnPaste (the notes of the copy buffer, after the focus test of the
// caller): inserts them at the selection's anchor and selects them.
void PasteNotes(SongEditorHost& host, SongEditor& editor, const PasteScroll& scroll);

// mnQuontize: lengths of the range (the whole song with nothing selected) to
// a grid asked for in 480ths of a quarter note, carrying the rounding on.
// A note rounded to nothing is removed. Throws std::domain_error for a unit
// of 0.
void QuantizeNotes(SongEditorHost& host, SongEditor& editor, const InputBoxFn& inputBox);

// mnRemoveR: rests not longer than a value asked for (in 480ths) are joined
// to the note before them.
void RemoveShortRests(SongEditorHost& host, SongEditor& editor, const InputBoxFn& inputBox);

}  // namespace nesk
