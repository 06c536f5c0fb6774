/*
 * Sounds the keys of the strip through NotePreview: a press starts a note, a drag with the button
 * held changes it on each new row, and the release ends it, linked by the caller's mouseIsDown
 * flag.
 */
#include "pianoroll/KeyboardStrip.h"

#include <algorithm>

namespace nesk {

void KeyboardPress(const RollView& view, double y, bool& mouseIsDown, NotePreview& preview) {
  const int32_t k = view.NoteAtY(y);
  if (k >= 0 && k <= 84) preview.PreviewNoteOn(k);
  mouseIsDown = true;
}

void KeyboardMove(RollView& view, double y, bool mouseIsDown, NotePreview& preview) {
  const int32_t k = std::clamp(view.NoteAtY(y), 0, 84);
  // KeyLabelRow still holds the previous move's row here, so staying on one key does not restart
  // its sound.
  if (k != view.KeyLabelRow && mouseIsDown) {
    preview.PreviewNoteOff();
    preview.PreviewNoteOn(k);
  }
  view.KeyLabelRow = static_cast<int16_t>(k);
}

void KeyboardRelease(bool& mouseIsDown, NotePreview& preview) {
  if (!mouseIsDown) return;
  preview.PreviewNoteOff();
  mouseIsDown = false;
}

}  // namespace nesk
