// The keyboard strip left of the roll: pressing a key sounds its note,
// dragging with the button held sounds each key the pointer enters, and the
// pointer moves the key label over the key under it.
#pragma once
#include <cstdint>

#include "pianoroll/RollView.h"

namespace nesk {

// Where the strip's previews go (MIDI out, or the note's tone sample).
class NotePreview {
 public:
  virtual ~NotePreview() = default;
  virtual void PreviewNoteOn(int32_t note) = 0;
  virtual void PreviewNoteOff() = 0;
};

// A press sounds the key under the pointer and marks the button held. A key
// below 0 or above 84 (the strip can be taller than the rows below the top
// row) sounds nothing.
void KeyboardPress(const RollView& view, double y, bool& mouseIsDown, NotePreview& preview);
// A move puts KeyLabelRow on the key under the pointer (limited to 0..84);
// with the button held, a new key ends the sounding preview and starts its
// own. The caller then shows the key label.
void KeyboardMove(RollView& view, double y, bool mouseIsDown, NotePreview& preview);
// A release ends the preview when the press was on the strip.
void KeyboardRelease(bool& mouseIsDown, NotePreview& preview);

}  // namespace nesk
