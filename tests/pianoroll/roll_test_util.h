// Small songs, the standard view and the note pass for the roll's tests.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "canvas/DisplayList.h"
#include "pianoroll/RollDrawing.h"
#include "services/EditorSettings.h"
#include "songdata/NoteSequence.h"

namespace nesk::rolltest {

struct N {
  int32_t note;
  int32_t length;
  std::string lyric;
  std::string data;
};

inline NoteSequence Song(const std::vector<N>& notes, int32_t selStart = -1, int32_t selEnd = -1) {
  NoteSequence s;
  for (const N& n : notes) {
    s.Notes.push_back(n.note);
    s.Lengs.push_back(n.length);
    s.Words.push_back(n.lyric);
    s.Datas.push_back(n.data);
  }
  s.SelStart = selStart < 0 ? s.NoteCount() : selStart;
  s.SelEnd = selEnd < 0 ? s.NoteCount() : selEnd;
  return s;
}

// A NoteData record whose options are the given text.
inline std::string WithOptions(const std::string& options) { return "\t\t\t\t\t" + options; }

// The roll at the main window's first size, scrolled to row 28.
inline RollView StandardView() {
  RollView v;
  v.RollWidth = 8640;
  v.RollHeight = 5295;
  v.KeyboardHeight = 5295;
  v.RulerWidth = 8895;
  v.VScroll1 = {28, 1, 60};
  return v;
}

// One note pass: the view, the layout it fills, the default colours and a
// fixed text measure.
struct RollPass {
  RollView view = StandardView();
  RollLayout layout;
  EditorSettingsData colours;
  canvas::FixedTextMeasure measure{120, 180};
  NotesFrame Draw(const RollSong& song) { return RedrawNotes(view, layout, song, colours, measure); }
};

// Every line of a display list's dump.
inline std::vector<std::string> DumpLines(const canvas::DisplayList& list) {
  std::vector<std::string> out;
  std::istringstream in(canvas::DumpDisplayList(list));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace nesk::rolltest
