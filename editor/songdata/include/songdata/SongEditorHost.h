// What the song editing code (history, autosave, note insertion and
// deletion, copy buffer) needs of the main window and its piano roll. The
// main window implements it; tests use a fake.
#pragma once
#include <cstdint>
#include <string>

#include "songdata/NoteSequence.h"
#include "songdata/ProjectFile.h"

namespace nesk {

class SongEditorHost {
 public:
  virtual ~SongEditorHost() = default;

  // The song the main window holds (arrays and selection).
  virtual NoteSequence& Song() = 0;
  // The project as it stands, for the recovery file: VoiceDir the full path
  // held in memory, Mode2 the state of the roll's Mode2 check box.
  virtual ProjectSettings RecoveryProject() const = 0;
  // The per-instance temporary folder.
  virtual std::string TempDir() const = 0;
  // The length of a new note, chosen in the toolbar.
  virtual int32_t DefaultLength() const = 0;

  // The redraw pair: grid, keyboard and ruler, then the notes.
  virtual void DrawRollGrid() = 0;
  virtual void RedrawNotes() = 0;
  // Cuts the per-note screen layout to count entries (rebuilt at the next redraw).
  virtual void ResizeNoteLayout(int32_t count) = 0;

  // Sets a note's lyric, taking its timing from the voice bank as the
  // settings say, and sets the modified mark. Does nothing outside the song.
  virtual void SetNoteLyric(int32_t& index, const std::string& lyric) = 0;
  // The lyric entry line.
  virtual std::string EntryLineText() const = 0;
  virtual void SetEntryLineText(const std::string& text) = 0;
  // Adds delta to the note numbers of the selected range; without noHistory
  // it records a step of its own.
  virtual void TransposeRange(int16_t delta, bool noHistory) = 0;
  // Deletes the cached renders of a note.
  virtual void DeleteNoteCache(int32_t index) = 0;

  // The Edit menu's Undo and Redo items.
  virtual void SetUndoMenu(const std::string& caption, bool enabled) = 0;
  virtual void SetRedoMenu(const std::string& caption, bool enabled) = 0;
  // Rewrites the window title (it shows the modified mark).
  virtual void UpdateTitle() = 0;

  // When the keyboard focus is in the lyric entry line, the in-place lyric
  // box or the tempo box, sends Ctrl+letter ('C' or 'X') to it and returns
  // true; otherwise returns false.
  virtual bool SendEditKeyToTextBox(char letter) = 0;
  // A message box (an empty title gives a box without one).
  virtual void ShowMessage(const std::string& text, const std::string& title) = 0;
  // Opens the voice bank's sample list with the project's voice folder; it
  // inserts through SongEditor::InsertTonePub.
  virtual void ShowNoteListDialog() = 0;
};

// The redraw pair after a change of the song: the grid, then the notes.
inline void RedrawPair(SongEditorHost& host) {
  host.DrawRollGrid();
  host.RedrawNotes();
}

}  // namespace nesk
