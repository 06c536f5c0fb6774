// The drags of the roll, one object per gesture. A press starts one; every
// move goes to it until the release finishes it, recording at most one
// history step, or an abort abandons it, putting back what it changed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "pianoroll/RollGestures.h"

namespace nesk {

inline constexpr const char* kCrLf = "\r\n";

// What every drag works on.
struct DragContext {
  NoteSequence& song;
  SongEditor& editor;
  PianoRoll& roll;
  PointerState& state;
};

class RollDrag {
 public:
  explicit RollDrag(const DragContext& c) : c_(c) {}
  virtual ~RollDrag() = default;
  virtual RollDragKind Kind() const = 0;
  // The press: what was taken is shown with the feedback controls.
  virtual void Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) = 0;
  virtual void Motion(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) = 0;
  // The release: the modified mark is taken as it stands, then the drag
  // finishes.
  void Release(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx);
  // The drag is abandoned; the feedback is hidden by the caller.
  virtual void Abort(GestureEffects&) {}

 protected:
  virtual void Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) = 0;
  // The one place a drag's history step is recorded. A step that changes the
  // song (undo and redo not both empty, and different) is recorded under the
  // caption and sets the modified mark, keeping the mark from before the
  // release as its previous value (the edit itself may have set it). A
  // gesture that changes nothing records nothing and leaves the mark as it
  // is. True when a step was recorded.
  bool RecordStep(const std::string& undo, const std::string& redo, const char* caption);

  DragContext c_;

 private:
  bool modifiedBefore_ = false;  // the modified mark when the release began
};

// A press on a note box: the grip at its right end resizes the note (and
// splits or joins the next one), the band at the top of a box in the curve
// view changes the intensity, the rest of the box moves, copies or
// transposes. The release reads the edit from the feedback as it was left.
class NoteDrag : public RollDrag {
 public:
  using RollDrag::RollDrag;
  RollDragKind Kind() const override { return RollDragKind::Note; }
  void Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;
  void Motion(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 protected:
  void Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 private:
  // The undo and redo texts of the edit.
  struct Step {
    std::string undo, redo;
  };
  void Select(int32_t i, int shift, const GestureSettings& s, GestureEffects& fx);
  void SelectionBounds(int32_t index);
  void Follow(int32_t i, double dx, double dy, GestureEffects& fx);
  Step ChangeIntensity(int32_t i, GestureEffects& fx);
  Step MoveOrTranspose(int32_t i, int shift, GestureEffects& fx);
  Step MoveOrCopy(int32_t i, int32_t to, int32_t newNote, int shift);
  Step Transpose(int32_t i, int32_t newNote, GestureEffects& fx);
  Step Resize(int32_t i, int shift, const GestureSettings& s, float noteTempo);
  Step FitNextNote(int32_t i, int shift, int32_t& newLength);
  // Notes a to b, either way round, one PROP line each before and after.
  Step ChangeEach(int32_t a, int32_t b, const std::function<void(size_t)>& change,
                  GestureEffects& fx);

  float pressIntensity_ = 0;  // the pressed note's intensity times 15
};

// A press in the free part of the roll: in draw mode a new note (Alt held or
// the draw tool, read at every event), otherwise a sweep that selects the
// notes it crosses.
class AreaDrag : public RollDrag {
 public:
  using RollDrag::RollDrag;
  RollDragKind Kind() const override { return RollDragKind::Area; }
  void Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;
  void Motion(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 protected:
  void Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 private:
  void InsertDrawnNote(const GestureSettings& s, GestureEffects& fx);
  void SweepSelect(int shift, bool commit, const GestureSettings& s, GestureEffects& fx);
  void ScrollAtEdge(GestureEffects& fx);
};

// A Mode2 pitch point of note SelStart: only the handle square moves until
// the release writes PBS/PBW/PBY; a handle left where the press found it
// writes nothing.
class PitchPointDrag : public RollDrag {
 public:
  using RollDrag::RollDrag;
  RollDragKind Kind() const override { return RollDragKind::PitchPoint; }
  void Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;
  void Motion(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 protected:
  void Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 private:
  std::string undo_;  // PROP lines of the note and the one before it, taken at the press
  double pressedLeft_ = 0, pressedTop_ = 0;  // the handle square where the press put it
};

// A vibrato handle of note SelStart: VBR is rewritten at every move, and the
// release records the step from the text taken at the press.
class VibratoDrag : public RollDrag {
 public:
  using RollDrag::RollDrag;
  RollDragKind Kind() const override { return RollDragKind::Vibrato; }
  void Start(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;
  void Motion(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;
  // The note gets its data back.
  void Abort(GestureEffects& fx) override;

 protected:
  void Finish(const canvas::PointerEvent& e, const GestureSettings& s, GestureEffects& fx) override;

 private:
  std::string undo_;       // the note's PROP line taken at the press
  std::string savedData_;  // the note's data before the drag
};

// a, CR LF, b; either side may be empty.
std::string JoinLines(const std::string& a, const std::string& b);
// The intensity number shown for an intensity times 15.
std::string IntensityCaption(double v);
// The key label shows the row of Shape1.
void SetKeyLabelFromShape(PianoRoll& roll, GestureEffects& fx);
// The point or handle owner: note SelStart when it is a note of the song.
bool SelStartIsNote(const NoteSequence& song, const RollLayout& layout);
// Hovering: the pointer shape over a point, a handle or nothing, the key under
// the pointer, and overNote for a note box (with the offsets inside it).
void Hover(const DragContext& c, const canvas::PointerEvent& e, GestureEffects& fx,
           const std::function<void(int32_t i, double dx, double dy)>& overNote);

}  // namespace nesk
