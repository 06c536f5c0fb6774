/*
 * Edits the note list of the host's song: it inserts, replaces, copies and deletes notes and
 * records undo steps for the editing commands. Several calls wrap a Checked version, so that an
 * error can be shown in a message box. A command changes the parallel arrays of pitch, length,
 * lyric and data, pushes undo and redo text, moves the selection and redraws. Deletion builds its
 * undo text before the edit, because the notes are gone afterwards. SelStart and SelEnd steer the
 * commands, and both being equal to the note count means that nothing is selected.
 */
#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/numfmt.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "songdata/NoteData.h"
#include "songdata/SongEditor.h"
#include "platform/text_util.h"

namespace nesk {

// The small kana that join the character before them into one lyric.
constexpr std::string_view kSmallKana = "ぁぃぅぇぉゃゅょァィゥェォャュョ";

bool IsSmallKana(std::string_view ch) {
  if (ch.empty()) return false;
  // Each kana takes three bytes in UTF-8, so the list is read in steps of three; a character of
  // another length never matches.
  for (size_t i = 0; i < kSmallKana.size(); i += 3)
    if (kSmallKana.substr(i, 3) == ch) return true;
  return false;
}

namespace {

// Byte length of the UTF-8 character at the start of s.
size_t CharBytes(std::string_view s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  // The top bits of the lead byte give the length: 0xE3, the start of "あ", gives 3. A stray
  // continuation byte counts as 1, and the min below keeps a cut-off character inside the string.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  return std::min(n, s.size());
}

// Runs body; an error shows its description in a box with the "unexpected
// error" title, or, with DebugMode on, goes on to the caller.
template <typename Body>
void WithErrorBox(SongEditorHost& host, Body body) {
  ShowingErrors(body, [&](const char* what) { host.ShowMessage(what, GetMessageText("予期せぬエラー")); });
}

}  // namespace

std::string LyricsToEntryText(const std::vector<std::string>& lyrics) {
  std::string out;
  for (const std::string& w : lyrics) {
    if (IsRestLyric(w)) {
      out += ' ';
      continue;
    }
    size_t chars = Utf8Length(w);
    size_t first = CharBytes(w);
    // "か" and "きゃ" go in bare because NextEntryLyric can split them off by itself. A longer lyric
    // such as "ka" needs the quotes to come back as one lyric.
    if (chars == 1 || (chars == 2 && IsSmallKana(std::string_view(w).substr(first))))
      out += w;
    else
      out += "\"" + w + "\"";
  }
  return out;
}

void SongEditor::InsertNoteAt(int32_t& index, int32_t length, const std::string& lyric,
                              int32_t note, bool redraw) {
  WithErrorBox(host_, [&] { InsertNoteAtChecked(index, length, lyric, note, redraw); });
}

void SongEditor::InsertNoteAtChecked(int32_t& index, int32_t length, const std::string& lyric,
                                     int32_t note, bool redraw) {
  NoteSequence& song = host_.Song();
  song.EqualizeArrays();
  if (note < 0) note = 0;
  // index is the caller's variable, so the clamping corrects the caller's position too: with 5
  // notes, 9 becomes 5 and the note is appended.
  if (index > song.NoteCount()) index = song.NoteCount();
  if (index < 0) index = 0;
  song.Notes.insert(song.Notes.begin() + index, note);
  song.Lengs.insert(song.Lengs.begin() + index, length);
  song.Words.insert(song.Words.begin() + index, std::string());
  song.Datas.insert(song.Datas.begin() + index, std::string());
  host_.SetNoteLyric(index, lyric);

  if (!IsRestLyric(lyric) && index >= 0 && index < song.NoteCount()) {
    const EditorSettingsData& set = EditorSettings();
    std::string& data = song.Datas[index];
    if (set.Mode2) {
      if (!set.Mode2PBS.empty() && !set.Mode2PBW.empty() && index > 0 &&
          !IsRestLyric(song.Words[index - 1])) {
        // The pitch jump scales both values by 2^(difference / 12): from 60 to 72 the factor is 2,
        // so a Mode2PBW of 50 is stored as 100.
        double f = std::pow(2.0, std::abs(static_cast<double>(song.Notes[index - 1]) - note) / 12.0);
        SetNoteOption(data, "PBS", std::to_string(Floor(Val(set.Mode2PBS) * f)));
        SetNoteOption(data, "PBW", std::to_string(Floor(f * Val(set.Mode2PBW))));
      }
      if (length > set.Mode2VBRExclude) SetNoteOption(data, "VBR", set.Mode2VBR);
    }
    // The split comes after the options above are set, so that they are among the fields and
    // survive the join.
    NoteDataFields fields = SplitNoteData(data);
    fields[kIntensity] = std::to_string(set.DefaultVolume);
    fields[kModulation] = std::to_string(set.DefaultModulation);
    fields[kFlags] = set.DefaultFlags;
    data = JoinNoteData(fields);
    if (!set.DefaultEnv.empty()) SetNoteOption(data, "env", set.DefaultEnv);
  }
  if (redraw) Redraw();
  SetModified(true);
}

void SongEditor::DeleteNotes(int32_t first, int32_t last, bool redraw) {
  WithErrorBox(host_, [&] { DeleteNotesChecked(first, last, redraw); });
}

void SongEditor::DeleteNotesChecked(int32_t first, int32_t last, bool redraw) {
  NoteSequence& song = host_.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  if (first == count && last == count) return;
  if (first < 0) first = 0;
  // last is inclusive and d is one past it. The sum is done in 64 bits because last + 1 would
  // overflow at INT32_MAX.
  int32_t d = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(last) + 1));
  if (d > first) {
    song.Notes.erase(song.Notes.begin() + first, song.Notes.begin() + d);
    song.Lengs.erase(song.Lengs.begin() + first, song.Lengs.begin() + d);
    song.Words.erase(song.Words.begin() + first, song.Words.begin() + d);
    song.Datas.erase(song.Datas.begin() + first, song.Datas.begin() + d);
  } else {
    d = first;  // nothing removed
  }
  const int32_t newCount = song.NoteCount();
  host_.ResizeNoteLayout(newCount);

  // Ends after the removed range move down; ends inside it move to its edges.
  int32_t& s = song.SelStart;
  int32_t& e = song.SelEnd;
  // With notes 2 to 4 removed, first is 2 and d is 5: a selection of 6 to 8 becomes 3 to 5, and 1
  // to 3 becomes 1 to 1. A selection of 3 to 4 becomes 2 to 1, which is crossed and so ends as
  // "none".
  if (s >= d) s -= d - first;
  else if (s >= first) s = first;
  if (e >= d) e -= d - first;
  else if (e >= first) e = first - 1;
  // A selection left crossed, negative or past the end becomes "none".
  if (e < s || s < 0 || e < 0 || s > newCount || e > newCount) s = e = newCount;

  SetModified(true);
  if (redraw) Redraw();
}

// Takes one lyric off the front of the entry line and gives back the line texts for undo and redo.
// A blank line or an unclosed quote yields "あ", leaves the line as it is and both texts empty.
std::string SongEditor::NextEntryLyric(std::string& redoLine, std::string& undoLine) {
  redoLine.clear();
  undoLine.clear();
  const std::string before = host_.EntryLineText();
  const std::string text = TrimBlanks(before);
  std::string lyric, after;
  if (text.empty()) return "あ";
  if (text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string::npos) return "あ";
    lyric = text.substr(1, close - 1);
    after = text.substr(close + 1);
  } else {
    size_t n = CharBytes(text);
    size_t n2 = CharBytes(std::string_view(text).substr(n));
    // At the end of the text n2 is 0, and the empty piece is no small kana, so the single
    // character stands alone.
    if (IsSmallKana(std::string_view(text).substr(n, n2))) n += n2;
    lyric = text.substr(0, n);
    after = text.substr(n);
  }
  host_.SetEntryLineText(after);
  undoLine = LyricLine(before);
  redoLine = LyricLine(after);
  return lyric;
}

void SongEditor::InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) {
  try {
    InsertTonePubChecked(word, note, leng, rep);
  } catch (const std::exception& e) {
    host_.ShowMessage(e.what(), "");
  }
}

void SongEditor::InsertTonePubChecked(std::string& word, int32_t note, int32_t leng, bool rep) {
  NoteSequence& song = host_.Song();
  std::string redoLyric, undoLyric;
  if (word.empty()) word = NextEntryLyric(redoLyric, undoLyric);
  // A given length is rounded to the nearest multiple of 120: 170 gives 120, 180 gives 240. The
  // cap is the largest such multiple that fits in int32_t.
  int32_t length = leng <= 0 ? host_.DefaultLength()
                             : static_cast<int32_t>(std::min<int64_t>(
                                   Floor(leng / 120.0 + 0.5) * 120, INT32_MAX / 120 * 120));
  std::string undo, redo, caption;
  if (rep) {
    int32_t index = song.SelStart;
    // The old state must be recorded before SetNoteLyric replaces the lyric.
    undo = PropLine(index);
    host_.SetNoteLyric(index, word);
    redo = PropLine(index);
    caption = "歌詞";
  } else {
    // SelStart goes in by reference, so the two records below use the position after clamping.
    InsertNoteAt(song.SelStart, length, word, note, false);
    redo = InsLine(song.SelStart);
    undo = DelLine(song.SelStart, song.SelStart);
    caption = "挿入";
  }
  undo += "\r\n" + undoLyric;
  redo += "\r\n" + redoLyric;
  PushUndoStep(undo, redo, GetMessageText(caption));
  ++song.SelStart;
  ++song.SelEnd;
  Redraw();
}

void SongEditor::CopyCommand() {
  if (host_.SendEditKeyToTextBox('C')) return;
  WithErrorBox(host_, [&] { CopyChecked(); });
}

void SongEditor::CopyChecked() {
  NoteSequence& song = host_.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  // The old clip is dropped first, so copying without a selection empties it, while the clipboard
  // text stays as it was.
  clip_.Clear();
  if (song.SelStart == count && song.SelEnd == count) return;
  int32_t a = std::max(std::min(song.SelStart, song.SelEnd), 0);
  int32_t b = std::min(std::max(song.SelStart, song.SelEnd), count - 1);
  if (a > b) return;
  clip_.ClipNotes.assign(song.Notes.begin() + a, song.Notes.begin() + b + 1);
  clip_.ClipLengs.assign(song.Lengs.begin() + a, song.Lengs.begin() + b + 1);
  clip_.ClipWords.assign(song.Words.begin() + a, song.Words.begin() + b + 1);
  clip_.ClipDatas.assign(song.Datas.begin() + a, song.Datas.begin() + b + 1);
  clip_.ClipCount = b - a + 1;
  clipboard_.SetText(LyricsToEntryText(clip_.ClipWords));
}

void SongEditor::CutCommand() {
  if (host_.SendEditKeyToTextBox('X')) return;
  CopyCommand();
  DeleteCommand();
}

void SongEditor::DeleteCommand() { WithErrorBox(host_, [&] { DeleteChecked(); }); }

void SongEditor::DeleteChecked() {
  NoteSequence& song = host_.Song();
  int32_t a = std::min(song.SelStart, song.SelEnd);
  int32_t b = std::max(song.SelStart, song.SelEnd);
  // Both records are built while the notes still exist; DeleteNotes also shifts the selection they
  // are based on.
  std::string undo = InsLines(a, b);
  std::string redo = DelLine(a, std::min(b, song.NoteCount() - 1));
  DeleteNotes(a, b, false);
  PushUndoStep(undo, redo, GetMessageText("ノートの削除"));
  song.SelStart = song.SelEnd = song.NoteCount();
  Redraw();
}

void SongEditor::InsertRestCommand() {
  try {
    NoteSequence& song = host_.Song();
    InsertNoteAt(song.SelStart, host_.DefaultLength(), "R", 36, false);
    std::string redo = InsLine(song.SelStart);
    std::string undo = DelLine(song.SelStart, song.SelStart);
    PushUndoStep(undo, redo, GetMessageText("休符の挿入"));
    ++song.SelStart;
    ++song.SelEnd;
    Redraw();
  } catch (const std::exception&) {
    // This command ends quietly on an error.
  }
}

void SongEditor::InsertFromCommand() {
  try {
    host_.ShowNoteListDialog();
  } catch (const std::exception& e) {
    host_.ShowMessage(e.what(), "");
  }
}

}  // namespace nesk
