// Editing the song with history: the undo history and its modified mark, the
// crash-recovery autosave, the two primitive note edits (insert one note,
// delete a range) and the Edit-menu commands built on them (Copy, Cut,
// Delete, Insert rest, the note list, and the insertion entry used by the
// note list and MIDI step input). The main window owns one SongEditor and
// reaches it for every change of the song.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songdata/Clipboard.h"
#include "songdata/CopyBuffer.h"
#include "songdata/History.h"
#include "songdata/SongEditorHost.h"

namespace nesk {

class SongEditor {
 public:
  SongEditor(SongEditorHost& host, Clipboard& clipboard) : host_(host), clipboard_(clipboard) {}

  // --- History ------------------------------------------------------------
  // Records a step (dropping every step that could be redone, and the oldest
  // one beyond kMaxUndoSteps), updates the menus, writes the recovery file.
  void PushUndoStep(const std::string& undoText, const std::string& redoText,
                    const std::string& caption);
  // Applies the undo text of the last applied step, then redraws.
  void UndoLast();
  // Applies the redo text of the next step, then redraws.
  void RedoNext();
  // Steps back and returns that step's undo text; updates the menus.
  std::string PopUndoText();
  // Returns the redo text of the next step and steps forward; updates the menus.
  std::string PopRedoText();
  // Applies the lines of an undo or redo text in order; the modified mark
  // then says whether the history stands at the saved position.
  void ApplyUndoText(const std::string& text);
  // One PROP or INS line of note index (empty outside the song).
  std::string MakeUndoLine(const std::string& op, int32_t index) const;
  // MakeUndoLine of each note first..last that exists, each followed by CR LF.
  std::string MakeUndoLines(const std::string& op, int32_t first, int32_t last) const;
  // The PROP (overwrite) and INS (insert) lines of one note, and of each note
  // first..last that exists, each followed by CR LF.
  std::string PropLine(int32_t index) const { return MakeUndoLine("PROP", index); }
  std::string InsLine(int32_t index) const { return MakeUndoLine("INS", index); }
  std::string PropLines(int32_t first, int32_t last) const { return MakeUndoLines("PROP", first, last); }
  std::string InsLines(int32_t first, int32_t last) const { return MakeUndoLines("INS", first, last); }
  // Empties the history and resets both menu items.
  void ClearUndoSteps();
  // Brackets a change of note properties: Begin stores the PROP lines of the
  // range; End records a step when they changed (and returns true).
  void BeginPropChange(int32_t first, int32_t last, const std::string& caption);
  bool EndPropChange();
  // Sets the modified mark; false also marks the current position as saved.
  void SetModified(bool modified);
  // Writes the recovery file; every error is ignored.
  void AutosaveProject();
  // The recovery file's path (in the host's temporary folder).
  std::string AutosavePath() const;

  // --- Notes -------------------------------------------------------------
  // Inserts one note with the defaults of a new note at index (an index
  // beyond the song becomes its end and is written back).
  void InsertNoteAt(int32_t& index, int32_t length, const std::string& lyric, int32_t note,
                    bool redraw);
  // Removes notes first..last (clipped to the song) and moves the selection.
  void DeleteNotes(int32_t first, int32_t last, bool redraw);
  // Inserts a note at the selection, or with rep replaces the selected
  // note's lyric; an empty word takes the next lyric of the entry line.
  void InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep);
  // Takes the next lyric from the lyric entry line; gives the LYRIC redo and
  // undo lines (both empty when the entry line was left as it was).
  std::string NextEntryLyric(std::string& redoLine, std::string& undoLine);

  // The Edit-menu commands.
  void CopyCommand();        // mnCopy
  void CutCommand();         // mnCut
  void DeleteCommand();      // mnDelete
  void InsertRestCommand();  // mnInsert
  void InsertFromCommand();  // mnInsertFrom

  UndoHistory& History() { return history_; }
  const UndoHistory& History() const { return history_; }
  CopyBuffer& Clip() { return clip_; }
  const CopyBuffer& Clip() const { return clip_; }
  bool ProjectModified() const { return history_.ProjectModified; }

 private:
  void Redraw();
  void SetUndoMenuFor(int32_t step);
  void SetRedoMenuFor(int32_t step);
  void InsertNoteAtChecked(int32_t& index, int32_t length, const std::string& lyric,
                           int32_t note, bool redraw);
  void DeleteNotesChecked(int32_t first, int32_t last, bool redraw);
  void CopyChecked();
  void DeleteChecked();
  void InsertTonePubChecked(std::string& word, int32_t note, int32_t leng, bool rep);

  SongEditorHost& host_;
  Clipboard& clipboard_;
  UndoHistory history_;
  CopyBuffer clip_;
};

// The clipboard text of a run of lyrics, in the syntax of the lyric entry
// line: a blank for a rest, a one-character lyric (or two characters with a
// small kana second) as it is, any other lyric between double quotes.
std::string LyricsToEntryText(const std::vector<std::string>& lyrics);

// Whether one character (UTF-8) is a small kana of "ぁぃぅぇぉゃゅょァィゥェォャュョ",
// which joins the character before it into one lyric.
bool IsSmallKana(std::string_view ch);

}  // namespace nesk
