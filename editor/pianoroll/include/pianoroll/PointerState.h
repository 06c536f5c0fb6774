// What the roll remembers of the pointer between one mouse event and the
// next: the note a press took, where inside it, the pitch point or vibrato
// handle under the pointer, and the note the popup menu acts on. The fields
// keep the names the rest of the editor's state uses for them.
#pragma once
#include <cstdint>

namespace nesk {

struct PointerState {
  int32_t ActiveNote = -1;      // note of the last press on a box or the band below one
  bool PressBelowNote = false;  // that press fell in the band below the box
  int32_t PressX = 0;           // note press: offsets inside the box; Mode2 drags: the pointer
  int32_t PressY = 0;
  int32_t HotPitchPoint = -1;
  int32_t HotVibratoHandle = -1;
  int32_t PopupNote = -1;       // the note the popup commands act on
  bool GroupMove = false;       // the note drag moves the whole selection
};

}  // namespace nesk
