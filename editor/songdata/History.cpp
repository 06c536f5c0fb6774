/*
 * Keeps the song's undo and redo steps as text and replays them. Each step is a pair of texts, one
 * for each direction, made of lines whose TAB-separated fields start with an operation name.
 * UndoCount is the position in the list: steps below it can be undone, those from it on can be
 * redone. Undoing or redoing moves that position first and applies the text afterwards, because
 * the modified flag comes from comparing UndoCount with SavedUndoCount, the position of the saved
 * state, or -1 when no position matches it.
 */
#include <algorithm>

#include "platform/numfmt.h"
#include "services/Messages.h"
#include "songdata/InputBounds.h"
#include "songdata/NoteData.h"
#include "songdata/SongEditor.h"

namespace nesk {

namespace {

constexpr const char* kUndoCaption = "{1}を元に戻す(&U)";
constexpr const char* kRedoCaption = "{1}をやり直す(&Y)";
constexpr const char* kUndoPlain = "元に戻す(&U)";
constexpr const char* kRedoPlain = "やり直す(&Y)";

// Clamps before narrowing, so a number too large for int32_t stops at the limit: 3000000000
// becomes 2147483647.
int32_t Whole(std::string_view field) {
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(Val(field)), INT32_MIN, INT32_MAX));
}

}  // namespace

void SongEditor::SetUndoMenuFor(int32_t step) {
  if (step < 0 || step >= static_cast<int32_t>(history_.UndoCaptions.size()))
    host_.SetUndoMenu(GetMessageText(kUndoPlain), false);
  else
    host_.SetUndoMenu(GetMessageText(kUndoCaption, history_.UndoCaptions[step]), true);
}

// Reads UndoCaptions too, since a step has one caption for both directions. The step to redo is
// the one at the position itself, while the undo menu gets the position minus one.
void SongEditor::SetRedoMenuFor(int32_t step) {
  if (step < 0 || step >= static_cast<int32_t>(history_.UndoCaptions.size()))
    host_.SetRedoMenu(GetMessageText(kRedoPlain), false);
  else
    host_.SetRedoMenu(GetMessageText(kRedoCaption, history_.UndoCaptions[step]), true);
}

// Stores the texts without applying them. A push after some undos drops the steps that could still
// be redone: with five steps and UndoCount 3, the lists are cut to 3 and the new step makes 4.
void SongEditor::PushUndoStep(const std::string& undoText, const std::string& redoText,
                              const std::string& caption) {
  UndoHistory& h = history_;
  if (h.UndoCount >= kMaxUndoSteps) {
    // The oldest step drops out: every position moves down by one, the saved
    // one with them, so it keeps naming the same state (the state before the
    // dropped step can no longer be reached: -1).
    h.UndoTexts.erase(h.UndoTexts.begin());
    h.RedoTexts.erase(h.RedoTexts.begin());
    h.UndoCaptions.erase(h.UndoCaptions.begin());
    h.UndoTexts.resize(kMaxUndoSteps - 1);
    h.RedoTexts.resize(kMaxUndoSteps - 1);
    h.UndoCaptions.resize(kMaxUndoSteps - 1);
    h.UndoTexts.push_back(undoText);
    h.RedoTexts.push_back(redoText);
    h.UndoCaptions.push_back(caption);
    h.UndoCount = kMaxUndoSteps;
    if (h.SavedUndoCount >= 0) --h.SavedUndoCount;
  } else {
    size_t keep = static_cast<size_t>(std::max(h.UndoCount, 0));
    h.UndoTexts.resize(keep);
    h.RedoTexts.resize(keep);
    h.UndoCaptions.resize(keep);
    h.UndoTexts.push_back(undoText);
    h.RedoTexts.push_back(redoText);
    h.UndoCaptions.push_back(caption);
    h.UndoCount = static_cast<int32_t>(keep) + 1;
  }
  // The saved state may have been among the redo steps just dropped: saved at 5, undone to 3,
  // pushed to 4, and 5 >= 4 gives -1. Equality counts too, because position 4 now names a
  // different state.
  if (h.SavedUndoCount >= h.UndoCount) h.SavedUndoCount = -1;
  host_.SetUndoMenu(GetMessageText(kUndoCaption, caption), true);
  host_.SetRedoMenu(GetMessageText(kRedoPlain), false);
  AutosaveProject();
}

// The step stays in the lists, so PopRedoText can still find it. From UndoCount 3 this returns
// entry 2, and the menus then offer entry 1 to undo and entry 2 to redo.
std::string SongEditor::PopUndoText() {
  UndoHistory& h = history_;
  if (h.UndoCount <= 0) return {};
  --h.UndoCount;
  SetUndoMenuFor(h.UndoCount - 1);
  SetRedoMenuFor(h.UndoCount);
  return h.UndoTexts[h.UndoCount];
}

std::string SongEditor::PopRedoText() {
  UndoHistory& h = history_;
  if (h.UndoCount < 0 || h.UndoCount >= static_cast<int32_t>(h.RedoTexts.size())) return {};
  std::string text = h.RedoTexts[h.UndoCount];
  ++h.UndoCount;
  SetRedoMenuFor(h.UndoCount);
  SetUndoMenuFor(h.UndoCount - 1);
  return text;
}

void SongEditor::UndoLast() {
  if (history_.UndoCount <= 0) return;
  ApplyUndoText(PopUndoText());
  Redraw();
  // The recovery file follows the song back too.
  AutosaveProject();
}

void SongEditor::RedoNext() {
  if (history_.UndoCount < 0 || history_.UndoCount >= static_cast<int32_t>(history_.RedoTexts.size()))
    return;
  ApplyUndoText(PopRedoText());
  Redraw();
  AutosaveProject();
}

void SongEditor::ApplyUndoText(const std::string& text) {
  NoteSequence& song = host_.Song();
  const int32_t selStart = song.SelStart;
  const int32_t selEnd = song.SelEnd;
  int32_t firstIns = -1, lastIns = -1;
  for (const std::string& line : SplitText(text, "\r\n")) {
    std::vector<std::string> f = SplitText(line, "\t");
    const std::string op = f[0];
    if (op == "LYRIC") {
      // The entry line's text is everything after the first TAB.
      host_.SetEntryLineText(line.size() > 6 ? line.substr(6) : std::string());
      continue;
    }
    f.resize(std::max<size_t>(f.size(), 11));
    if (op == "PROP" || op == "INS") {
      int32_t index = Whole(f[1]);
      int32_t length = Whole(f[2]);
      int32_t note = Whole(f[4]);
      // The record is the rest of the line after the fifth TAB, as it was.
      size_t at = 0;
      // These five TABs end the operation, index, length, lyric and note fields. Taking f[5]
      // instead would cut short a record with TABs of its own; with fewer than five TABs the
      // record is empty.
      for (int k = 0; k < 5 && at != std::string::npos; ++k) {
        at = line.find('\t', at);
        if (at != std::string::npos) ++at;
      }
      std::string data = at == std::string::npos ? std::string() : line.substr(at);
      if (op == "PROP") {
        if (index < 0 || index >= song.NoteCount()) continue;
        song.EqualizeArrays();
        song.Lengs[index] = length;
        song.Words[index] = f[3];
        song.Notes[index] = note;
        song.Datas[index] = data;
        host_.DeleteNoteCache(index);
      } else {
        InsertNoteAt(index, length, f[3], note, false);
        // The note comes back exactly as it was recorded: inserting a note
        // for the user lifts a note below 0 and may look the lyric up.
        if (index >= 0 && index < song.NoteCount()) {
          song.Notes[index] = note;
          song.Words[index] = f[3];
          song.Datas[index] = data;
        }
        if (firstIns < 0) firstIns = index;
        lastIns = index;
      }
    } else if (op == "DEL") {
      DeleteNotes(Whole(f[1]), Whole(f[2]), false);
    } else if (op == "KEY") {
      int32_t delta = Whole(f[1]);
      // TransposeRange is given no range, so the recorded one is lent to it through the selection,
      // which is put back afterwards.
      song.SelStart = Whole(f[2]);
      song.SelEnd = Whole(f[3]);
      host_.TransposeRange(static_cast<int16_t>(std::clamp(delta, -32768, 32767)), true);
      song.SelStart = selStart;
      song.SelEnd = selEnd;
    }
  }
  // Selects the notes that came back: INS lines for 3, 4 and 5 leave 3 to 5 selected. This relies
  // on ascending indexes, the order in which MakeUndoLines writes them.
  if (firstIns >= 0) {
    song.SelStart = firstIns;
    song.SelEnd = lastIns;
  }
  SetModified(history_.SavedUndoCount != history_.UndoCount);
}

// The field order must match what ApplyUndoText reads. The record comes last because only there
// can it contain TABs.
std::string SongEditor::MakeUndoLine(const std::string& op, int32_t index) const {
  NoteSequence& song = host_.Song();
  if (index < 0 || index >= song.NoteCount()) return {};
  song.EqualizeArrays();
  std::string line = op;
  line += '\t';
  line += std::to_string(index);
  line += '\t';
  line += std::to_string(song.Lengs[index]);
  line += '\t';
  // The lyric is one field of a TAB-separated line.
  line += LineSafeText(song.Words[index]);
  line += '\t';
  line += std::to_string(song.Notes[index]);
  line += '\t';
  line += song.Datas[index];
  return line;
}

// Limits the range to existing notes: in a song of 10 notes, 8 to 20 gives lines for 8 and 9. A
// range wholly outside gives empty text.
std::string SongEditor::MakeUndoLines(const std::string& op, int32_t first, int32_t last) const {
  std::string text;
  first = std::max(first, 0);
  last = std::min(last, host_.Song().NoteCount() - 1);
  for (int32_t i = first; i <= last; ++i) {
    text += MakeUndoLine(op, i);
    text += "\r\n";
  }
  return text;
}

std::string DelLine(int32_t first, int32_t last) {
  return "DEL\t" + std::to_string(first) + "\t" + std::to_string(last);
}

std::string KeyLine(int32_t delta, int32_t first, int32_t last) {
  return "KEY\t" + std::to_string(delta) + "\t" + std::to_string(first) + "\t" + std::to_string(last);
}

std::string LyricLine(std::string_view entryLine) {
  std::string line = "LYRIC\t";
  line += entryLine;
  return line;
}

void SongEditor::ClearUndoSteps() {
  UndoHistory& h = history_;
  h.UndoCount = 0;
  h.UndoTexts.clear();
  h.RedoTexts.clear();
  h.UndoCaptions.clear();
  // Position 0 is the saved state only when nothing is unsaved.
  h.SavedUndoCount = h.ProjectModified ? -1 : 0;
  host_.SetUndoMenu(GetMessageText(kUndoPlain), false);
  host_.SetRedoMenu(GetMessageText(kRedoPlain), false);
}

// Records the range as it was before the change. EndPropChange reads the same indexes again, so no
// note may be inserted or deleted in between, and a second call replaces the first.
void SongEditor::BeginPropChange(int32_t first, int32_t last, const std::string& caption) {
  history_.PropChangeFirst = first;
  history_.PropChangeLast = last;
  history_.PropChangeCaption = caption;
  history_.PropChangeUndo = PropLines(first, last);
}

// An unchanged range pushes no step, which also keeps the steps that can still be redone.
bool SongEditor::EndPropChange() {
  std::string now = PropLines(history_.PropChangeFirst, history_.PropChangeLast);
  if (now == history_.PropChangeUndo) return false;
  PushUndoStep(history_.PropChangeUndo, now, history_.PropChangeCaption);
  SetModified(true);
  return true;
}

// Clearing the flag also marks the current position as saved, so UndoCount must be up to date by
// then. Setting it leaves the saved position alone, so that undoing can return there.
void SongEditor::SetModified(bool modified) {
  history_.PrevModified = history_.ProjectModified;
  history_.ProjectModified = modified;
  if (!modified) history_.SavedUndoCount = history_.UndoCount;
  host_.UpdateTitle();
}

void SongEditor::Redraw() {
  host_.DrawRollGrid();
  host_.RedrawNotes();
}

}  // namespace nesk
