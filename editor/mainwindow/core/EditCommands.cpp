#include "mainwindow/EditCommands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/numfmt.h"
#include "services/Messages.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

constexpr const char* kCrLf = "\r\n";

// The ending of the commands whose note routines already set the modified
// mark: the mark from before the command is put back first, so the history
// remembers it as the previous one.
void FinishStep(SongEditorHost& host, SongEditor& editor, bool modifiedBefore, const std::string& undo,
                const std::string& redo, const std::string& caption) {
  editor.History().ProjectModified = modifiedBefore;
  editor.SetModified(true);
  editor.PushUndoStep(undo, redo, caption);
  RedrawPair(host);
}

// Asks until the text is a number; false on Cancel.
bool AskNumber(const InputBoxFn& inputBox, std::string value, const std::string& caption, double& number) {
  for (;;) {
    if (!inputBox(value, caption)) return false;
    if (ParseDecimal(value, number)) return true;
  }
}

// The history texts of a step that changes or deletes notes one at a time:
// the undo lines run newest first, the redo lines oldest first.
struct NoteByNoteStep {
  SongEditor& editor;
  std::string undo, redo;

  void SetLength(NoteSequence& song, int32_t i, int32_t length) {
    undo = editor.PropLine(i) + kCrLf + undo;
    song.Lengs[i] = length;
    redo += editor.PropLine(i) + kCrLf;
  }
  void Delete(int32_t i) {
    undo = editor.InsLine(i) + kCrLf + undo;
    editor.DeleteNotes(i, i, false);
    redo += DelLine(i, i) + kCrLf;
  }
};

// The selected notes, or every note when the selection lies past the song.
std::pair<int32_t, int32_t> SelectionOrAll(const NoteSequence& song) {
  const int32_t count = song.NoteCount();
  if (song.SelStart >= count && song.SelEnd >= count) return {0, count - 1};
  return {std::min(song.SelStart, song.SelEnd), std::max(song.SelStart, song.SelEnd)};
}

int32_t SumLength(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

void TransposeNotes(SongEditorHost& host, SongEditor& editor, int16_t delta, bool noHistory) {
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  if (song.SelStart >= count && song.SelEnd >= count) return;
  const int32_t first = std::max(0, std::min(song.SelStart, song.SelEnd));
  const int32_t last = std::min(std::max(song.SelStart, song.SelEnd), count - 1);
  // The notes as they were, for an undo that gives back notes stopped at an
  // edge of the roll.
  const std::string before = noHistory ? std::string() : editor.PropLines(first, last);
  bool clamped = false;
  for (int32_t i = first; i <= last; ++i) {
    const int32_t shifted = song.Notes[i] + delta;
    song.Notes[i] = std::clamp(shifted, 0, 83);
    clamped = clamped || song.Notes[i] != shifted;
  }
  if (!noHistory) {
    editor.SetModified(true);
    editor.PushUndoStep(clamped ? before : KeyLine(-delta, first, last), KeyLine(delta, first, last),
                        GetMessageText("キーの変更"));
  }
  RedrawPair(host);
}

void MoveNotesByNumber(SongEditorHost& host, SongEditor& editor, const InputBoxFn& inputBox) {
  std::string value = "0";
  if (!inputBox(value, GetMessageText("移動量を半音単位で入力"))) return;
  double amount = 0;
  if (!LeadingNumber(value, amount)) return;
  const int64_t delta = RoundHalfEven(amount);
  if (delta == 0) return;
  if (delta < std::numeric_limits<int16_t>::min() || delta > std::numeric_limits<int16_t>::max())
    throw std::overflow_error("Overflow");
  TransposeNotes(host, editor, static_cast<int16_t>(delta), false);
}

void MergeNotes(SongEditorHost& host, SongEditor& editor) {
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  if (song.SelStart == song.SelEnd) return;
  const int32_t count = song.NoteCount();
  const int32_t first = std::min(song.SelStart, song.SelEnd);
  const int32_t last = std::min(std::max(song.SelStart, song.SelEnd), count - 1);
  if (first < 0 || first >= last) return;

  std::string undo = editor.PropLine(first);
  for (int32_t i = first + 1; i <= last; ++i) {
    song.Lengs[first] = SumLength(song.Lengs[first], song.Lengs[i]);
    if (!IsRestLyric(song.Words[i])) song.Words[first] += song.Words[i];
    undo += kCrLf + editor.InsLine(i);
  }
  // A rest followed by sung notes gives their lyrics alone.
  std::string& joined = song.Words[first];
  if (joined.size() > 1 && joined[0] == 'R') joined.erase(0, 1);
  const std::string redo = editor.PropLine(first) + kCrLf + DelLine(first + 1, last);

  song.SelEnd = song.SelStart;
  editor.DeleteNotes(first + 1, last, true);
  editor.PushUndoStep(undo, redo, GetMessageText("ノート結合"));
}

void PasteNotes(SongEditorHost& host, SongEditor& editor, const PasteScroll& scroll) {
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  // A selection past the end (after a deletion) pastes before the last note,
  // and at the start of a song that has none.
  if (song.SelStart > count) song.SelStart = std::max(0, count - 1);
  if (song.SelStart < 0) song.SelStart = 0;
  const CopyBuffer& clip = editor.Clip();
  if (clip.ClipCount <= 0) return;

  const int32_t at = song.SelStart;
  const int32_t n = clip.ClipCount;
  song.Notes.insert(song.Notes.begin() + at, clip.ClipNotes.begin(), clip.ClipNotes.begin() + n);
  song.Lengs.insert(song.Lengs.begin() + at, clip.ClipLengs.begin(), clip.ClipLengs.begin() + n);
  song.Words.insert(song.Words.begin() + at, clip.ClipWords.begin(), clip.ClipWords.begin() + n);
  song.Datas.insert(song.Datas.begin() + at, clip.ClipDatas.begin(), clip.ClipDatas.begin() + n);
  std::string redo;
  for (int32_t j = 0; j < n; ++j) redo += editor.InsLine(at + j) + kCrLf;
  song.SelEnd = at + n - 1;

  editor.SetModified(true);
  editor.PushUndoStep(DelLine(song.SelStart, song.SelEnd), redo, GetMessageText("ノートの貼付け"));
  if (scroll.IsNoteVisible && !scroll.IsNoteVisible(song.SelStart) && scroll.ScrollToNote)
    scroll.ScrollToNote(song.SelStart);
  RedrawPair(host);
}

void QuantizeNotes(SongEditorHost& host, SongEditor& editor, const InputBoxFn& inputBox) {
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  auto [first, last] = SelectionOrAll(song);
  if (last > count - 1 || last < first || first < 0) return;

  double unit = 0;
  if (!AskNumber(inputBox, "120", GetMessageText("クォンタイズ単位の入力"), unit)) return;
  const float grid = static_cast<float>(unit * 4);
  if (grid == 0 || !std::isfinite(grid)) throw std::domain_error("Division by zero");

  const bool modifiedBefore = editor.ProjectModified();
  NoteByNoteStep step{editor, {}, {}};
  int64_t carry = 0;
  int32_t i = first;
  while (i <= last) {
    const double steps = std::floor(static_cast<double>(carry + song.Lengs[i]) / grid + 0.5);
    const int64_t snapped = RoundHalfEven(grid * steps);
    if (snapped < std::numeric_limits<int32_t>::min() || snapped > std::numeric_limits<int32_t>::max())
      throw std::overflow_error("Overflow");
    if (snapped > 0 && snapped == song.Lengs[i]) {
      ++i;
    } else if (snapped > 0) {
      carry = song.Lengs[i] - snapped;
      step.SetLength(song, i, static_cast<int32_t>(snapped));
      ++i;
    } else {
      step.Delete(i);
      --last;
      carry = snapped;
    }
  }
  if (step.undo.empty()) return;
  song.SelStart = first;
  song.SelEnd = last;
  FinishStep(host, editor, modifiedBefore, step.undo, step.redo, GetMessageText("クォンタイズ"));
}

void RemoveShortRests(SongEditorHost& host, SongEditor& editor, const InputBoxFn& inputBox) {
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  // From the first chosen note to the one before the last: each note looks
  // at the rest after it.
  auto [k, last] = SelectionOrAll(song);
  --last;
  if (last >= count - 1 || last < k || k < 0) return;

  double value = 0;
  if (!AskNumber(inputBox, "20", GetMessageText("入力値以下の休符を除去します"), value)) return;

  const bool modifiedBefore = editor.ProjectModified();
  NoteByNoteStep step{editor, {}, {}};
  while (k <= last) {
    const int32_t n = k + 1;
    if (song.Lengs[n] <= value * 4 && IsRestLyric(song.Words[n])) {
      step.SetLength(song, k, SumLength(song.Lengs[k], song.Lengs[n]));
      step.Delete(n);
      --last;
    }
    k = n;
  }
  if (step.undo.empty()) return;
  FinishStep(host, editor, modifiedBefore, step.undo, step.redo, GetMessageText("休符の除去"));
}

}  // namespace nesk
