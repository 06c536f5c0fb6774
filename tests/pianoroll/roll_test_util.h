// Small songs for the roll's tests.
#pragma once
#include <string>
#include <vector>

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

}  // namespace nesk::rolltest
