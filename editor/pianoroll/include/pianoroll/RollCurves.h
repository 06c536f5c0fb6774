// The curve view of the roll: each note drawn as the sound it makes (its
// intensity, its volume envelope over the time the sample sounds, its
// pitch-bend line, optionally its modulation and flags), and the Mode2
// portamento and vibrato curves with the editing handles of the first
// selected note. Every number read from a note is read leniently, and every
// curve is walked only over the visible width, so no note text can stop or
// stall the redraw.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/DisplayList.h"
#include "pianoroll/RollView.h"
#include "services/EditorSettings.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// "bre " and the number after the first "B" of a flag text; empty without "B".
std::string BreathText(std::string_view flags);
// The flag text without its first "B" and the digits after it.
std::string FlagsWithoutBreath(std::string_view flags);

// What every curve of one pass shares.
struct CurveContext {
  const RollView& view;
  const NoteSequence& song;
  const EditorSettingsData& colours;
  bool mode2 = false;   // chkAutoPitchMode2
  bool trace = false;   // chkTraceMode: the pitch-bend line under the Mode2 curves, in grey
  bool marker = false;  // the pass was asked for with a marker: no handles
};

// One note in the curve view, drawn at x (the note's start) and y (its row
// top). Reads the note's preutterance, overlap and envValues (and the next
// note's timings) from the layout; records the handles of note SelStart.
void DrawNote(canvas::DisplayList& out, RollLayout& layout, const CurveContext& c, float tempo,
              int32_t i, double x, double y, bool selected);

// The portamento of note i (options PBS, PBW, PBY, PBM).
void DrawMode2Curve(canvas::DisplayList& out, RollLayout& layout, const CurveContext& c, int32_t i,
                    double x, double y, double twipsPerMs, canvas::Colour colour);

// One portamento segment in the shape of a PBM letter: "r", "j", or the S
// curve for any other; walked in pixel steps from x0 rightwards, only over
// [clipLeft, clipRight].
void DrawCurveSegment(canvas::DisplayList& out, double x0, double y0, double x1, double y1,
                      canvas::Colour colour, std::string_view shape, double clipLeft,
                      double clipRight);

// Where a VBR text puts the vibrato of a note W twips wide starting at x.
struct VibratoShape {
  bool drawn = false;  // false: no vibrato (too short a note, bad length or period)
  double xStart = 0, xEnd = 0;
  double period = 0, depth = 0;
  double fadeIn = 0, fadeOut = 0;
  double A = 0, B = 0;  // the body between the fades
  double phasePercent = 0, phase = 0, offset = 0, lift = 0;
};
VibratoShape VibratoGeometry(std::string_view vbr, double W, double x, double twipsPerMs,
                             double rowHeight);

// The vibrato of note i (option VBR); handles for i == selStart.
void DrawVibrato(canvas::DisplayList& out, RollLayout& layout, const CurveContext& c, int32_t i,
                 int32_t selStart, double x, double y, double twipsPerMs, canvas::Colour colour);

}  // namespace nesk
