// Editing notes with the mouse on the roll, as a state machine: a press
// decides what was taken and arms one drag, moves show the drag with the
// feedback controls, and the release turns it into one history step. Events
// come in as twips; what the window must do comes back as effects. The
// release changes the song, except for a vibrato handle, whose drag rewrites
// the note's vibrato while it moves; an abandoned gesture leaves the song as
// it was before the press (the vibrato drag puts the note back).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/DisplayList.h"
#include "canvas/Pointer.h"
#include "pianoroll/PianoRoll.h"
#include "pianoroll/PointerState.h"
#include "services/EditorSettings.h"
#include "songdata/NoteSequence.h"
#include "songdata/SongEditor.h"

namespace nesk {

// The drag a press has started.
enum class RollDragKind { None, Note, Area, PitchPoint, Vibrato };

enum class RollCursor { Arrow, Cross, SizeNS, SizeWE, Draw };

// A popup menu to open at the pointer, with the items to show or hide and
// captions to set first.
struct PopupRequest {
  std::string menu;
  std::vector<std::pair<std::string, bool>> visible;
  std::vector<std::pair<std::string, std::string>> captions;
  std::vector<std::pair<std::string, bool>> checked;
};

struct GestureEffects {
  bool redraw = false;       // grid, then notes
  bool redrawNotes = false;  // notes only
  bool feedback = false;     // feedback controls or the key label changed
  bool scrolled = false;     // HScroll1's value changed
  std::optional<RollCursor> cursor;
  std::optional<PopupRequest> popup;
  std::optional<float> tempoStatus;     // the tempo box and status panel 1 (ShowTempoStatus)
  std::optional<std::string> tempoBox;  // txtTempo's text alone
  std::optional<std::string> status2;   // status panel 2
  int32_t previewNote = -1;             // a key or note to sound
  int32_t previewTimerMs = -1;          // when it sounded on MIDI out: end it after this
  bool previewOff = false;
  std::optional<std::pair<int32_t, int32_t>> playSelection;  // audition these notes
  std::vector<int32_t> deleteCache;     // notes whose cached renders are stale
  canvas::DisplayList paint;            // painted over the roll after any redraw
};

// What the gestures read besides the roll and the song.
struct GestureSettings {
  float tempo = 120;           // the project's tempo
  int32_t defaultLength = 1920;  // Combo1: the length of a drawn note
  int32_t quantize = 240;      // cmbQuntize's unit
  bool multiMove = true;
  bool midiSendNote = false;
  bool mode2 = false;          // the project's Mode2 pitch mode
};

// Hit tests on the layout (twips of the roll).
void HitTestNote(const RollLayout& layout, double x, double y, float& left, float& top,
                 int32_t& index);
int32_t NoteAtX(const RollLayout& layout, int32_t noteCount, double x);
float SnapToNoteBoundary(const RollLayout& layout, int32_t noteCount, double x);
bool IsDrawMode(const RollView& view, int shift);
// The Mode2 pitch point (its 60-twip square around the centre) or vibrato
// handle under a point, -1 for none; only what the last note pass drew can be
// hit. A press takes a handle without its right and bottom edges, the hover
// with them.
int32_t HitPitchPoint(const RollLayout& layout, double x, double y);
int32_t HitVibratoHandle(const RollLayout& layout, double x, double y, bool edges);
// The intensity of a note (100 when its field is empty).
int32_t GetIntensity(const NoteSequence& song, int32_t index);
void SetIntensity(NoteSequence& song, int32_t index, int32_t value);

class RollDrag;
struct DragContext;

// Chooses the drag a press starts and hands it the moves, the release and an
// abort; presses that start no drag (menus, auditions) are answered here.
class RollGestures {
 public:
  RollGestures(NoteSequence& song, SongEditor& editor, PianoRoll& roll);
  ~RollGestures();

  GestureEffects Press(const canvas::PointerEvent& e, const GestureSettings& s);
  GestureEffects Move(const canvas::PointerEvent& e, const GestureSettings& s);
  GestureEffects Release(const canvas::PointerEvent& e, const GestureSettings& s);
  // The gesture is abandoned (Escape, focus lost, an error): the feedback is
  // hidden and the drag forgotten; the song and the history stay as they were.
  GestureEffects Abort();

  PointerState& State() { return state_; }
  const PointerState& State() const { return state_; }
  // Whether a drag is under way, and which.
  bool Dragging() const;
  RollDragKind ActiveDrag() const;

 private:
  DragContext Context();
  // A press that starts a drag abandons one still under way.
  void StartDrag(std::unique_ptr<RollDrag> drag, const canvas::PointerEvent& e,
                 const GestureSettings& s, GestureEffects& fx);
  void Audition(const canvas::PointerEvent& e, GestureEffects& fx);
  bool PressNote(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx);
  void SelectForMenu(int32_t i, GestureEffects& fx);
  void ReleaseMenus(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx);
  void NoteMenus(int32_t index, int shift, const GestureSettings& s, GestureEffects& fx);
  // Mode2 pitch points and vibrato handles of note SelStart.
  bool PressPitchPoint(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx);
  bool PressVibratoHandle(const canvas::PointerEvent& e, const GestureSettings& s,
                          GestureEffects& fx);
  void PointMenu(int32_t k, GestureEffects& fx);

  NoteSequence& song_;
  SongEditor& editor_;
  PianoRoll& roll_;
  PointerState state_;
  std::unique_ptr<RollDrag> drag_;
};

}  // namespace nesk
