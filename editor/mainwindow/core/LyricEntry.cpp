/*
 * Turns one typed line into lyrics with pitches and lengths and puts them into the song.
 * ParseLyricLine reads the line without touching the song; ApplyLyricLine then inserts its tokens
 * as notes or lays them over existing ones, collecting undo and redo text for a single history
 * step. RefuseUnsavableLyric is a separate check for one lyric.
 */
#include "mainwindow/LyricEntry.h"

#include <algorithm>

#include "mainwindow/UiPort.h"
#include "platform/text_util.h"
#include "services/Messages.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"
#include "songdata/SavedText.h"

namespace nesk {

namespace {

// The line split into UTF-8 characters.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length: 0xE3 shifted right by 4 is 0xE, so three bytes. A stray byte
    // counts as one character, which keeps the loop moving.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A character cut off at the end of the text is taken as far as it goes.
    n = std::min(n, text.size() - i);
    out.emplace_back(text.substr(i, n));
    i += n;
  }
  return out;
}

bool IsDigit(const std::string& ch) { return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9'; }

// Length of the "/L" command's number; 0 for a number outside the table.
int32_t TableLength(int number) {
  // Each number times its length is 7680, so 16 gives 480.
  switch (number) {
    case 1: return 7680;
    case 2: return 3840;
    case 3: return 2560;
    case 4: return 1920;
    case 6: return 1280;
    case 8: return 960;
    case 12: return 640;
    case 16: return 480;
    case 24: return 320;
    case 32: return 240;
    default: return 0;
  }
}

}  // namespace

std::vector<LyricToken> ParseLyricLine(std::string_view line, int32_t defaultLength) {
  const std::vector<std::string> c = Characters(TrimBlanks(line));
  const size_t n = c.size();
  std::vector<LyricToken> out;
  // Pitch and length carry over from token to token until a command changes them.
  int32_t note = 36;
  int32_t length = defaultLength;
  auto emit = [&](std::string lyric) { out.push_back({std::move(lyric), note, length}); };

  for (size_t p = 0; p < n;) {
    const std::string& ch = c[p];
    if (ch == " ") {
      ++p;
    } else if (ch == "\"") {
      if (p + 1 == n) {
        emit("\"");
        ++p;
        continue;
      }
      // Everything up to the closing quote is one lyric, so blanks and slashes inside it neither
      // split it nor start a command.
      std::string lyric;
      size_t q = p + 1;
      while (q < n && c[q] != "\"") lyric += c[q++];
      emit(lyric);
      p = q + 1;  // past the closing quote, or the end of the line
    } else if (ch == "/") {
      if (p + 1 == n) {
        emit("/");
        ++p;
        continue;
      }
      const std::string& command = c[p + 1];
      p += 2;
      if (command == "L") {
        if (p < n) {
          const bool digit = IsDigit(c[p]);
          int number = digit ? c[p][0] - '0' : -1;
          ++p;  // taken even when it is no digit
          // At most two digits are read: "/L123" sets the length for 12, which is 640, and leaves
          // "3" to become a lyric.
          if (digit && p < n && IsDigit(c[p])) number = number * 10 + (c[p++][0] - '0');
          if (const int32_t l = TableLength(number); digit && l > 0) length = l;
        }
      } else if (command.size() == 1 && command[0] >= 'A' && command[0] <= 'G') {
        std::string name = command;
        if (p < n) {
          std::string next = c[p++];
          if (next == "#" || next == "b") {
            name += next;
            // After a sharp or flat the octave is the next character; at the end of the line it is
            // empty and the pitch stays.
            next = p < n ? c[p++] : std::string();
          }
          if (IsDigit(next)) {
            const int16_t number = NoteNameToNum(name + next);
            if (number >= 0) note = number;
          }
        }
      }
    } else {
      if (p + 1 < n && IsSmallKana(c[p + 1])) {
        emit(ch + c[p + 1]);
        p += 2;
      } else {
        emit(ch);
        ++p;
      }
    }
  }
  return out;
}

void ApplyLyricLine(SongEditorHost& host, SongEditor& editor, bool insert, bool noCheckSetLyrics) {
  const std::string line = TrimBlanks(host.EntryLineText());
  if (line.empty()) return;
  NoteSequence& song = host.Song();
  song.EqualizeArrays();
  const int32_t count = song.NoteCount();
  const int32_t first = std::min(song.SelStart, song.SelEnd);
  const int32_t high = std::max(song.SelStart, song.SelEnd);
  // A selection that reaches the place after the last note sets no limit, so the lyrics may run on
  // to the end of the song.
  const int32_t limit = high == count ? 99999 : high;
  song.SelStart = first;
  int32_t i = first;
  const bool inserting = insert || count == 0;
  const bool modifiedBefore = editor.ProjectModified();
  std::string undo, redo;

  for (const LyricToken& token : ParseLyricLine(line, host.DefaultLength())) {
    if (inserting) {
      int32_t at = std::max(i, 0);
      editor.InsertNoteAt(at, token.Length, token.Lyric, token.Note, false);
      // Deletions are put in front, so notes inserted at 5 and 6 are undone as 6, then 5, and each
      // index still fits when its line runs.
      undo = DelLine(at, at) + "\r\n" + undo;
      redo += editor.InsLine(at) + "\r\n";
      i = at + 1;
      continue;
    }
    const int32_t notes = song.NoteCount();
    if (i >= notes || (!noCheckSetLyrics && i > limit)) break;
    while (i < notes && IsRestLyric(song.Words[i])) ++i;
    if (i < notes) {
      undo += editor.PropLine(i) + "\r\n";
      host.SetNoteLyric(i, token.Lyric);
      redo += editor.PropLine(i) + "\r\n";
      ++i;
    } else {
      // Only rests were left. The next token stops the loop, and SelEnd becomes the place after
      // the last note: with 10 notes i is 11 and SelEnd 10.
      i = notes + 1;
    }
  }
  song.SelEnd = i - 1;
  if (undo.empty()) return;
  host.DrawRollGrid();
  host.RedrawNotes();
  // Setting lyrics has already marked the project modified, so the flag goes back to its state
  // before the edit and SetModified starts from there.
  editor.History().ProjectModified = modifiedBefore;
  editor.SetModified(true);
  editor.PushUndoStep(undo, redo, GetMessageText(inserting ? "挿入" : "歌詞の置換え"));
}

bool RefuseUnsavableLyric(UiPort& ui, std::string& lyric) {
  // The caller's lyric is replaced by its converted form even when it is then refused.
  lyric = WithCp932LookAlikes(lyric);
  const std::string refusal = LyricRefusal(lyric);
  if (refusal.empty()) return false;
  ui.MessageBox(refusal, "", UiButtons::Ok, UiIcon::Warning);
  return true;
}

}  // namespace nesk
