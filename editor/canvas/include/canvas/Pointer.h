// A mouse event as the drawing code sees it: positions in twips of the
// surface, the button and the modifier keys as small bit sets.
#pragma once

namespace nesk::canvas {

enum PointerButton : int { kButtonNone = 0, kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4 };
enum PointerShift : int { kShiftKey = 1, kCtrlKey = 2, kAltKey = 4 };

struct PointerEvent {
  int button = kButtonNone;  // the button pressed or released; held buttons for a move
  int shift = 0;             // kShiftKey + kCtrlKey + kAltKey, added
  double x = 0;              // twips from the surface's left edge
  double y = 0;              // twips from the surface's top edge
};

}  // namespace nesk::canvas
