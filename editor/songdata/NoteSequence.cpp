/*
 * Holds the basic operations on a song's parallel arrays: levelling, clearing, adding and removing
 * notes, and working out lengths in milliseconds and the tempo at a note.
 */
#include "songdata/NoteSequence.h"

#include <algorithm>

#include "songdata/NoteData.h"

namespace nesk {

// Words decides the note count: the other arrays are cut to its length or filled with zeros and
// empty texts. To add notes, grow Words first.
void NoteSequence::EqualizeArrays() {
  size_t n = Words.size();
  Notes.resize(n, 0);
  Lengs.resize(n, 0);
  Datas.resize(n);
}

void NoteSequence::Clear() {
  Notes.clear();
  Lengs.clear();
  Words.clear();
  Datas.clear();
  SelStart = SelEnd = 0;
}

namespace {
constexpr double kMsPerUnitAtTempo1 = 60000.0 / 1920;  // 31.25
}  // namespace

// At tempo 120 a length of 1920 gives 1920 * 31.25 / 120 = 500 ms.
double LengthToMs(int32_t length, double tempo) { return length * kMsPerUnitAtTempo1 / tempo; }

float LengthToMsF(int32_t length, float tempo) {
  return static_cast<float>(length) * static_cast<float>(kMsPerUnitAtTempo1) / tempo;
}

void RemoveNoteAt(int32_t i, NoteSequence& song) {
  song.EqualizeArrays();
  int32_t n = song.NoteCount();
  // The last remaining note is kept, so a song with notes does not become empty here.
  if (n <= 1 || i < 0 || i >= n) return;
  song.Notes.erase(song.Notes.begin() + i);
  song.Lengs.erase(song.Lengs.begin() + i);
  song.Words.erase(song.Words.begin() + i);
  song.Datas.erase(song.Datas.begin() + i);
}

void InsertEmptyNoteAt(int32_t i, NoteSequence& song) {
  song.EqualizeArrays();
  int32_t n = song.NoteCount();
  if (i < 0) i = 0;
  if (i >= n) {
    song.Notes.push_back(0);
    song.Lengs.push_back(0);
    song.Words.emplace_back();
    song.Datas.emplace_back();
    return;
  }
  // Inside the song the new note is a copy of the one at i; only an index past the end adds a
  // blank one.
  song.Notes.insert(song.Notes.begin() + i, song.Notes[i]);
  song.Lengs.insert(song.Lengs.begin() + i, song.Lengs[i]);
  song.Words.insert(song.Words.begin() + i, std::string(song.Words[i]));
  song.Datas.insert(song.Datas.begin() + i, std::string(song.Datas[i]));
}

float GetTempo(const NoteSequence& song, float projectTempo, int32_t index) {
  if (index < 0 || index >= song.NoteCount()) return projectTempo;
  float tempo = projectTempo;
  float stp = 0;
  std::string env;
  int32_t last = std::min<int32_t>(index, static_cast<int32_t>(song.Datas.size()) - 1);
  // Tempo is handed from note to note, so a change made at an earlier note still holds at index.
  for (int32_t k = 0; k <= last; ++k) GetOptions(song.Datas[k], tempo, stp, env);
  return tempo;
}

}  // namespace nesk
