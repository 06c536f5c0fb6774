// The roll's two drawing passes. DrawRollGrid paints the key rows, the
// keyboard and the ruler's beat lines and measure numbers; RedrawNotes lays
// out every note and draws the visible ones with their lyrics, the ruler's
// labels, tempo marks and selection band, and the play line. Each returns
// display lists (twips) for the surfaces to replay, in that order; only what
// can be seen is listed.
#pragma once
#include <cstdint>
#include <string>

#include "canvas/DisplayList.h"
#include "canvas/TextMeasure.h"
#include "pianoroll/RollView.h"
#include "services/EditorSettings.h"
#include "songdata/NoteSequence.h"

namespace nesk {

// The 13-character key pattern: row r takes character ((r + 11) mod 12):
// '1' a black key, '2' a white key whose upper neighbour is white (B, E),
// '0' any other white key.
char KeyPatternOfRow(int32_t row);

struct GridFrame {
  canvas::DisplayList roll;
  canvas::DisplayList keyboard;
  canvas::DisplayList ruler;
};

// Sets the scroll bars' maxima (a value above its maximum is pulled back),
// and draws the grid. The key label is hidden by the caller (lblTone).
GridFrame DrawRollGrid(RollView& view, const EditorSettingsData& colours);

// What the note pass reads besides the view.
struct RollSong {
  const NoteSequence& song;
  float tempo = 120.0f;          // the project's tempo
  int32_t playPosMs = 0;         // audition position, 0 when not playing
  int32_t playStartNote = 0;     // first note of the audition
  bool mode2 = false;            // chkAutoPitchMode2: the curve view draws the Mode2 curves
  bool trace = false;            // chkTraceMode: and the pitch-bend line under them
  bool marker = false;           // drawn for another window's selection: no handles
};

struct NotesFrame {
  canvas::DisplayList roll;
  canvas::DisplayList ruler;
  std::string selectionStatus;  // status panel 2: "<seconds> sec"
  bool playLineShown = false;   // Line3 is to be shown at playLineX
  double playLineX = 0;
};

// The note pass: rewrites layout.NoteLayout (grown or shrunk to the song,
// keeping earlier values of notes it does not lay out), resets the handle
// rectangles to one zeroed entry, and sets view.TotalTicks,
// view.PlayFollowNote and HScroll1's maximum. rulerMeasure measures the
// ruler's label texts.
NotesFrame RedrawNotes(RollView& view, RollLayout& layout, const RollSong& in,
                       const EditorSettingsData& colours, const canvas::TextMeasure& rulerMeasure);

// The key label lblTone over the keyboard key of KeyLabelRow.
struct KeyLabelRec {
  bool visible = false;
  double left = 0;
  double top = 0;
  double width = 0;
  std::string caption;
  bool operator==(const KeyLabelRec&) const = default;
};
KeyLabelRec ShowKeyLabel(const RollView& view, const canvas::TextMeasure& keyboardMeasure);

}  // namespace nesk
