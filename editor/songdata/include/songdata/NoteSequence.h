// The song in memory: four parallel arrays indexed by note, and the
// selection. A rest is a note whose lyric is empty or "R".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nesk {

struct NoteSequence {
  std::vector<int32_t> Notes;      // MIDI note number - 24 (36 is C4)
  std::vector<int32_t> Lengs;      // 1/1920 of a quarter note
  std::vector<std::string> Words;  // lyrics
  std::vector<std::string> Datas;  // one NoteData record per note
  // Selection anchor and end, in either order; both equal to NoteCount()
  // means no selection.
  int32_t SelStart = 0;
  int32_t SelEnd = 0;

  // Number of notes: the number of entries of Words.
  int32_t NoteCount() const { return static_cast<int32_t>(Words.size()); }
  // Brings the four arrays to NoteCount() entries (missing entries: note 0,
  // length 0, empty data).
  void EqualizeArrays();
  // Empties the song and clears the selection.
  void Clear();
};

// Length in milliseconds at a tempo (quarter notes per minute): a quarter
// note of 1920 units lasts 60000 / tempo ms.
double LengthToMs(int32_t length, double tempo);
// The same worked out in single precision, for the computations that keep
// to floats.
float LengthToMsF(int32_t length, float tempo);

// Moves the entries after i down by one and shrinks the arrays by one. A song
// of a single note, or an index outside the song, is left unchanged.
void RemoveNoteAt(int32_t i, NoteSequence& song);
// Grows the arrays by one and moves entries i and later up by one; entry i
// keeps a copy of the entry that moved up (length 0, empty lyric, note 0 and
// empty data when i is the end). An index beyond the song is taken as its end;
// a negative one as 0.
void InsertEmptyNoteAt(int32_t i, NoteSequence& song);

// The tempo in force at note index: projectTempo replaced in order by the
// tempo option of every note from 0 to index that has one. An index outside
// the song gives projectTempo.
float GetTempo(const NoteSequence& song, float projectTempo, int32_t index);

}  // namespace nesk
