// A song of one note a word, every note of one length and key, nothing
// selected.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "songdata/NoteSequence.h"

namespace nesk::test {

inline void FillSong(NoteSequence& s, const std::vector<std::string>& words, int32_t length, int32_t note) {
  s.Clear();
  s.Words = words;
  s.Lengs.assign(words.size(), length);
  s.Notes.assign(words.size(), note);
  s.Datas.assign(words.size(), "");
  s.SelStart = s.SelEnd = s.NoteCount();
}

}  // namespace nesk::test
