// The pitch-bend point editor's model: the note's mode-1 pitch points read
// from and written back to its PitchList text, the time axis they lie on
// (in twips, over the voice sample), the view's zoom and scroll, and the
// editing: selection by sweep, dragging a point with one of seven tools,
// freehand drawing, the shape commands, the clipboard and editing as text.
// Mouse input arrives as events in client twips; each gesture (press to
// release) is one step that an abort takes back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/DisplayList.h"

namespace nesk {

// The most points the editor holds; a note that would need more is shown
// with this many (indices stay within 16 bits).
constexpr int32_t kMaxPitchPoints = 30000;

// What the editor is opened with (the arguments of its ShowDialog).
struct PitchEditorInput {
  float pTempo = 120;
  std::string Pitches;      // the note's PitchList
  std::string otoFileName;  // full path of the voice sample
  std::string cacheName;    // full path of the note's cached render, or empty
  int32_t pOffset = 0;      // entry offset, ms
  int32_t pFixed = 0;       // entry consonant, ms
  int32_t pTail = 0;        // entry end blank, ms (only a positive value is used)
  int32_t pLength = 0;      // note length, ms
  int16_t Offset2 = 0;      // note pre-utterance, ms
  int32_t ovr = 0;          // next note's overlap minus its pre-utterance, ms
  float stp = 0;            // note start point, ms
};

// Text services the editor calls out to: the system clipboard, the text
// input dialog and the OK/Cancel question before applying an edited text.
class PitchEditorPorts {
 public:
  virtual ~PitchEditorPorts() = default;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // Shows the text for editing; gives back the text the dialog closed with.
  virtual std::string EditText(const std::string& text) = 0;
  // "データが変更されています。変更を適用しますか？" with OK and Cancel; true for OK.
  virtual bool ConfirmApply() = 0;
};

// The drag tools, in the order of the option buttons optTool 0..6.
enum class PitchTool : int { Point, Shift, Straight, SineSoft, Smooth, SineSharp, Freehand };

// Keys the editor handles.
enum class PitchKey { SelectAll, Copy, Cut, Paste, Delete, Plus, Minus, OtherChar };

class PitchEditorModel {
 public:
  // ---- opening and result ----
  // Reads the sample, its frequency table and the list; resets the view.
  void Setup(const PitchEditorInput& in);
  // The PitchList text to write back on OK (the input unchanged when the
  // editor holds no points).
  std::string ResultText(bool compPitchDatas) const;
  std::string Caption() const;

  // ---- state ----
  std::vector<float> PointValues;  // editor units (tenths of a cent value)
  int32_t LastPoint = 0;
  std::vector<int16_t> WaveData;
  int32_t SampleRate = 44100;
  int16_t Channels = 1;
  int32_t SampleFrames = 1;
  float SamplesPerPoint = 256;
  float EditTempo = 120;
  float TwipsPerSecond = 0;
  float OffsetTwips = 0, ConsonantTwips = 0, PreTwips = 0, LengthTwips = 0, OvrTwips = 0, StpTwips = 0;
  double SpanTwips = 0;
  float WaveOrigin = 0;
  bool OldForm = false;
  bool ShowOldDataBox = false;
  int16_t ZoomDivisor = 2;
  int16_t VZoom = 45;
  float ScrollX = 0;
  float ZeroY = 0;
  int32_t SelFirst = 0, SelLast = 0;
  int32_t InsertAt = 0;
  PitchTool Tool = PitchTool::Point;
  int16_t VibratoHalfWaves = 0;
  int VibratoDepth = 6;
  std::string InputPitches;
  std::string otoFileName;

  // ---- view geometry (client twips) ----
  float ClientWidth = 11970, ClientHeight = 4515;
  int HScrollMax = 0, HScrollLarge = 1, HScrollValue = 0;
  int VScrollValue = 0;  // -12..12
  // Sets the client size: the zero line, then a re-zoom.
  void Resize(float width, float height);
  void Rezoom();
  void SetHScroll(int value);
  void SetVScroll(int value);
  void ZoomIn();
  void ZoomOut();
  void VZoomIn();
  void VZoomOut();
  bool ShowMarkers() const { return ZoomDivisor < 6; }
  float PointSize() const { return ZoomDivisor <= 2 ? 75.f : 45.f; }
  float PointOffset() const { return ZoomDivisor <= 2 ? 30.f : 15.f; }
  // The axis position of point i (twips at zoom 1).
  double AxisX(int32_t i) const;
  // The marker's top-left corner on screen, and whether it is in view.
  float MarkerLeft(int32_t i) const;
  float MarkerTop(int32_t i) const;
  bool MarkerInView(int32_t i) const;
  bool MarkerVisible(int32_t i) const { return ShowMarkers() && MarkerInView(i); }
  bool Selected(int32_t i) const { return i >= SelFirst && i <= SelLast && SelFirst >= 0; }
  // Screen x of an axis position.
  float ScreenX(double axis) const { return static_cast<float>(axis / ZoomDivisor - ScrollX); }
  // Extends PointValues with zeros to LastPoint + 1 entries (bounded).
  void EnsurePoints();

  // The background (regions, waveform, zero and grid lines, time labels) and
  // the points over it (lines, markers, sweep lines), in client twips.
  canvas::DisplayList DrawBackground() const;
  canvas::DisplayList DrawPoints() const;

  // ---- sweep lines (drawn while sweeping, Line1 stays as the insertion mark) ----
  bool Line1Visible = false, Line2Visible = false, Line1Red = false;
  float Line1X = 0, Line2X = 0;
  // The point being dragged (its marker enlarged), -1 for none.
  int32_t DragPoint = -1;

  // ---- gestures (left button; positions in client twips) ----
  // The point whose marker lies under the position, or -1.
  int32_t HitMarker(float x, float y) const;
  void Press(float x, float y);
  void Move(float x, float y);
  void Release();
  // Ends the gesture and puts the points back as they were at the press.
  void Abort();
  bool InGesture() const { return dragging_ || sweeping_; }

  // ---- commands ----
  void StraightLineCommand();
  void SmoothCurveCommand();
  void SetZeroCommand();
  void ResetCommand();
  void VibratoMore();   // "<"
  void VibratoLess();   // ">"
  void SetVibratoDepth(int depth);  // choosing a list item re-runs the vibrato
  void ApplyVibrato();
  void SetTool(PitchTool t) { Tool = t; }
  void OldDataChanged(bool ticked);
  void EditAsText(PitchEditorPorts& ports);
  void Key(PitchKey key, PitchEditorPorts& ports);

  // Shapes from point p to point q (either order).
  enum class Shape { Straight, Smooth, SineSharp, SineSoft };
  void ApplyShape(Shape shape, int32_t p, int32_t q);

  // The values in "0.00" format, each followed by a blank.
  std::string ValuesText(int32_t first, int32_t last) const;
  // A marker's text: "+00.0;-00.0".
  static std::string MarkerText(float v);

 private:
  void RecomputeSelection();
  void FreehandStep(float x, float y);
  void RemoveSelection();
  void Paste(const std::string& text);

  bool dragging_ = false;
  bool sweeping_ = false;
  float grabY_ = 0;
  std::vector<float> before_;
  int32_t beforeFirst_ = 0, beforeLast_ = 0, beforeInsert_ = 0;
};

}  // namespace nesk
