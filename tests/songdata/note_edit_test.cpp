/*
 * Exercises the editor's note commands against a fake host and clipboard: inserting, deleting,
 * copying, cutting, and taking lyrics from the entry line. A test loads a song with SetSong, sets
 * the selection or the entry text, calls the editor, then reads back the parallel song arrays, the
 * history texts and what the host recorded. The selection is a pair of indexes that may come in
 * either order, and a pair equal to the note count means nothing is selected. SetSong gives note i
 * a length of 480 * (i + 1), so the lengths show which notes moved.
 */
#include <gtest/gtest.h>

#include "fake_song_host.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"

namespace nesk {
namespace {

class NoteEdit : public EditorRigTest {};

TEST_F(NoteEdit, InsertBeyondTheEndAppendsAndCorrectsTheIndex) {
  rig.SetSong({"a", "b"});
  int32_t index = 7;
  // The index goes in by reference and comes back as the place used: 7 in a song of two notes
  // becomes 2, the append position. The note number is clamped too, so -3 is stored as 0.
  ed.InsertNoteAt(index, 960, "c", -3, true);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(song.Notes[2], 0);
  EXPECT_EQ(song.Lengs[2], 960);
  EXPECT_TRUE(ed.ProjectModified());
  EXPECT_EQ(rig.host.redraws, 1);
  index = -2;
  ed.InsertNoteAt(index, 10, "R", 5, false);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(song.Words[0], "R");
}

TEST_F(NoteEdit, NewNoteDefaults) {
  EditorSettingsData& set = EditorSettings();
  set.DefaultVolume = 80;
  set.DefaultModulation = 10;
  set.DefaultFlags = "g-2";
  set.DefaultEnv = "0,5,35,0,100,100,0";
  rig.SetSong({"a"});
  int32_t i = 1;
  ed.InsertNoteAt(i, 480, "か", 40, false);  // the fake voice bank gives "か" its timing
  // TABs separate the fields: the bank's timing, volume, modulation, an empty field, flags, and
  // the extras. The envelope's commas turn into blanks on the way in.
  EXPECT_EQ(song.Datas[1], "50:20\t80\t10\t\tg-2\tenv=0 5 35 0 100 100 0");
  i = 2;
  // The leading blank and the lower case do not stop " r" from counting as a rest.
  ed.InsertNoteAt(i, 480, " r", 40, false);  // a rest takes no defaults
  EXPECT_EQ(song.Datas[2], "");
}

TEST_F(NoteEdit, Mode2Portamento) {
  EditorSettingsData& set = EditorSettings();
  set.Mode2 = true;
  set.Mode2PBS = "-40";
  set.Mode2PBW = "80";
  set.Mode2VBR = "65 180 35 20 20 0 0";
  set.Mode2VBRExclude = 480;
  struct Case {
    const char* prevLyric;  // nullptr: the note is the first
    int32_t prevNote;
    int32_t length;
    const char* pbs;
    const char* pbw;
    const char* vbr;
  } cases[] = {
      {"a", 48, 481, "-80", "160", "65 180 35 20 20 0 0"},
      {"a", 36, 480, "-40", "80", ""},   // exactly the exclusion length: no vibrato
      {"a", 43, 480, "-60", "119", ""},  // 2^(7/12) = 1.498
      {"R", 48, 960, "", "", "65 180 35 20 20 0 0"},
      {nullptr, 0, 960, "", "", "65 180 35 20 20 0 0"},
  };
  for (const Case& c : cases) {
    rig.SetSong(c.prevLyric ? std::vector<std::string>{c.prevLyric} : std::vector<std::string>{});
    if (c.prevLyric) song.Notes[0] = c.prevNote;
    // Appending makes the loaded note, if there is one, the predecessor whose pitch counts.
    int32_t i = song.NoteCount();
    ed.InsertNoteAt(i, c.length, "a", 36, false);
    EXPECT_EQ(GetNoteOption(song.Datas[i], "PBS"), c.pbs) << c.prevNote;
    EXPECT_EQ(GetNoteOption(song.Datas[i], "PBW"), c.pbw) << c.prevNote;
    EXPECT_EQ(GetNoteOption(song.Datas[i], "VBR"), c.vbr) << c.length;
  }
}

TEST_F(NoteEdit, DeleteMovesTheSelection) {
  struct Case {
    int32_t selStart, selEnd, first, last;
    int32_t count, wantStart, wantEnd;
  } cases[] = {
      {4, 8, 2, 5, 6, 2, 4},         // ends inside and after the range
      {8, 9, 2, 5, 6, 4, 5},         // both after it
      {0, 1, 2, 5, 6, 0, 1},         // both before it
      {10, 10, 2, 5, 6, 6, 6},       // nothing selected stays so
      {3, 4, 2, 5, 6, 6, 6},         // the whole selection removed: none
      {1, 9, 0, 99, 0, 0, 0},        // every note removed; last clipped to the song
      {10, 10, 10, 10, 10, 10, 10},  // both at the count: nothing happens
      {2, 3, 5, 4, 10, 2, 3},        // last < first removes nothing
  };
  // A selection end after the removed range moves down by the number of notes removed, and one
  // inside it falls to an edge of the gap. With 4..8 selected, deleting 2..5 takes out four notes:
  // 4 lies inside and becomes 2, and 8 becomes 4. When nothing of the selection survives, both
  // ends become the new note count.
  for (const Case& c : cases) {
    rig.SetSong({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    song.SelStart = c.selStart;
    song.SelEnd = c.selEnd;
    ed.DeleteNotes(c.first, c.last, false);
    EXPECT_EQ(song.NoteCount(), c.count) << c.first << ".." << c.last;
    EXPECT_EQ(song.Lengs.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(song.SelStart, c.wantStart) << c.first << ".." << c.last << " sel " << c.selStart;
    EXPECT_EQ(song.SelEnd, c.wantEnd) << c.first << ".." << c.last << " sel " << c.selEnd;
  }
  rig.SetSong({"0", "1", "2", "3", "4", "5"});
  ed.DeleteNotes(1, 2, false);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"0", "3", "4", "5"}));
  // Notes 1 and 2 had 960 and 1920 - wait
  EXPECT_EQ(song.Lengs, (std::vector<int32_t>{480, 1920, 2400, 2880}));
  EXPECT_EQ(rig.host.layoutCount, 4);
}

TEST_F(NoteEdit, CopyPutsEntryLineTextOnTheClipboard) {
  rig.SetSong({"あ", "きゃ", "R", "ちゃう", "x"});
  song.SelStart = 3;  // the selection in either order
  song.SelEnd = 0;
  ed.CopyCommand();
  // The rest is written as a blank, and a lyric that the entry line would split into several is
  // quoted. "きゃ" is read as one lyric and needs no quotes.
  EXPECT_EQ(rig.clipboard.text, "あきゃ \"ちゃう\"");
  EXPECT_EQ(ed.Clip().ClipCount, 4);
  EXPECT_EQ(ed.Clip().ClipWords[3], "ちゃう");
  EXPECT_EQ(ed.Clip().ClipLengs[3], 1920);
  song.Words[0] = "changed";  // the buffer holds copies
  EXPECT_EQ(ed.Clip().ClipWords[0], "あ");

  // A text box with the focus gets the key instead.
  rig.host.textBoxFocused = true;
  ed.CopyCommand();
  ed.CutCommand();
  // One key per command, C for copy and X for cut; neither the buffer nor the song changes.
  EXPECT_EQ(rig.host.keysSent, "CX");
  EXPECT_EQ(ed.Clip().ClipCount, 4);
  EXPECT_EQ(song.NoteCount(), 5);
  rig.host.textBoxFocused = false;

  // Without a selection the buffer empties and the clipboard stays.
  song.SelStart = song.SelEnd = song.NoteCount();
  ed.CopyCommand();
  EXPECT_EQ(ed.Clip().ClipCount, 0);
  EXPECT_EQ(rig.clipboard.sets, 1);

  // An empty lyric is written as a blank like a rest. "いぇ" stays bare because the small kana joins
  // the one before it, whereas "いえ" would be read as two lyrics.
  EXPECT_EQ(LyricsToEntryText({"", "a", "ab", "いぇ", "いえ", "ア"}), " a\"ab\"いぇ\"いえ\"ア");
}

TEST_F(NoteEdit, CutAndDeleteRecordOneStep) {
  rig.SetSong({"a", "b", "c", "d"});
  // Timing and a label give the undo something in the data field that it has to bring back.
  song.Datas[2] = "1:2\t\t\t\t\tlabel=x";
  song.SelStart = 2;
  song.SelEnd = 1;
  NoteSequence before = song;
  ed.CutCommand();
  EXPECT_EQ(ed.Clip().ClipCount, 2);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "d"}));
  // Two notes are left, so 2 is the note count and nothing is selected.
  EXPECT_EQ(song.SelStart, 2);
  EXPECT_EQ(song.SelEnd, 2);
  EXPECT_EQ(ed.History().UndoCount, 1);
  // The step names the first and last note in ascending order, although the selection was set
  // backwards.
  EXPECT_EQ(ed.History().RedoTexts[0], "DEL\t1\t2");
  EXPECT_EQ(rig.host.undoMenu, "ノートの削除を元に戻す(&U)");
  ed.UndoLast();
  EXPECT_EQ(song.Words, before.Words);
  EXPECT_EQ(song.Datas, before.Datas);
  EXPECT_EQ(song.SelStart, 1);  // the restored notes are selected
  EXPECT_EQ(song.SelEnd, 2);

  // A selection reaching past the end deletes what exists.
  song.SelStart = 3;
  song.SelEnd = 9;
  ed.DeleteCommand();
  EXPECT_EQ(song.NoteCount(), 3);
  // The recorded range is the clipped one, 3..3 and not 3..9, so a redo names only notes that
  // exist.
  EXPECT_EQ(ed.History().RedoTexts.back(), "DEL\t3\t3");
  ed.UndoLast();
  EXPECT_EQ(song.Words, before.Words);
}

TEST_F(NoteEdit, InsertRest) {
  rig.SetSong({"a", "b"});
  rig.host.defaultLength = 960;
  song.SelStart = song.SelEnd = 1;
  ed.InsertRestCommand();
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "R", "b"}));
  EXPECT_EQ(song.Notes[1], 36);
  EXPECT_EQ(song.Lengs[1], 960);
  EXPECT_EQ(song.Datas[1], "");
  // The rest goes in before the selected note, and the selection moves on to 2, where "b" now
  // stands.
  EXPECT_EQ(song.SelStart, 2);
  EXPECT_EQ(song.SelEnd, 2);
  EXPECT_EQ(ed.History().UndoTexts[0], "DEL\t1\t1");
  // The fields are index, length, lyric, note number and data; the data of a rest is empty, hence
  // the TAB at the end.
  EXPECT_EQ(ed.History().RedoTexts[0], "INS\t1\t960\tR\t36\t");
  EXPECT_EQ(rig.host.undoMenu, "休符の挿入を元に戻す(&U)");
  ed.UndoLast();
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "b"}));
  ed.RedoNext();
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "R", "b"}));
}

TEST_F(NoteEdit, InsertTonePubLengthsAndReplace) {
  struct Case {
    int32_t leng;
    // Lengths are rounded to the nearest multiple of 120, halves upward: 1020 / 120 is 8.5 and
    // gives 9 * 120 = 1080, while 59 falls to 0. A length of zero or less is replaced by 480
    // before any rounding could make it 0.
    int32_t want;
  } cases[] = {{1000, 960}, {1020, 1080}, {59, 0}, {60, 120}, {0, 480}, {-5, 480}};
  for (const Case& c : cases) {
    rig.SetSong({});
    std::string word = "a";
    ed.InsertTonePub(word, 40, c.leng, false);
    ASSERT_EQ(song.NoteCount(), 1);
    EXPECT_EQ(song.Lengs[0], c.want) << c.leng;
  }
  rig.SetSong({"a", "b"});
  song.SelStart = song.SelEnd = 0;
  std::string word = "か";
  // With true as the last argument the selected note gets the new lyric and the bank's timing for
  // it, and the song does not grow. The selection then steps to the next note.
  ed.InsertTonePub(word, 40, 480, true);
  EXPECT_EQ(song.Words, (std::vector<std::string>{"か", "b"}));
  EXPECT_EQ(song.Datas[0], "50:20\t\t\t\t\t");
  EXPECT_EQ(song.SelStart, 1);
  EXPECT_EQ(rig.host.undoMenu, "歌詞を元に戻す(&U)");
  ed.UndoLast();
  EXPECT_EQ(song.Words[0], "a");
  EXPECT_EQ(song.Datas[0], "");
  EXPECT_EQ(rig.host.cacheDeleted, (std::vector<int32_t>{0}));
}

TEST_F(NoteEdit, EntryLineLyrics) {
  struct Case {
    const char* entry;
    const char* lyric;
    const char* after;  // nullptr: the entry line is left as it was
  } cases[] = {
      {"きゃあ", "きゃ", "あ"},
      {"  あい ", "あ", "い"},
      {"\"ちゃう\"あ", "ちゃう", "あ"},
      {"\"\"あ", "", "あ"},
      {"a", "a", ""},
      {"", "あ", nullptr},
      {"   ", "あ", nullptr},
      {"\"abc", "あ", nullptr},
  };
  for (const Case& c : cases) {
    rig.host.entry = c.entry;
    std::string redo, undo;
    EXPECT_EQ(ed.NextEntryLyric(redo, undo), c.lyric) << c.entry;
    if (c.after) {
      EXPECT_EQ(rig.host.entry, c.after) << c.entry;
      EXPECT_EQ(undo, std::string("LYRIC\t") + c.entry);
      EXPECT_EQ(redo, std::string("LYRIC\t") + c.after);
    } else {
      EXPECT_EQ(rig.host.entry, c.entry);
      EXPECT_EQ(undo, "");
    }
  }

  // An insertion with an empty word takes the lyric and undoes both.
  rig.SetSong({"a"});
  song.SelStart = song.SelEnd = 1;
  rig.host.entry = "かきく";
  std::string word;
  ed.InsertTonePub(word, 40, 480, false);
  // The word is passed by reference, so the caller learns which lyric was taken.
  EXPECT_EQ(word, "か");
  EXPECT_EQ(rig.host.entry, "きく");
  // Both halves sit in one step, joined by a line break; a single undo removes the note and puts
  // the entry line back.
  EXPECT_EQ(ed.History().UndoTexts[0], "DEL\t1\t1\r\nLYRIC\tかきく");
  EXPECT_EQ(rig.host.undoMenu, "挿入を元に戻す(&U)");
  ed.UndoLast();
  EXPECT_EQ(rig.host.entry, "かきく");
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a"}));
  ed.RedoNext();
  EXPECT_EQ(rig.host.entry, "きく");
  EXPECT_EQ(song.Words, (std::vector<std::string>{"a", "か"}));
}

TEST_F(NoteEdit, ErrorsGoToTheBox) {
  rig.SetSong({"a"});
  rig.host.failLyric = true;
  int32_t i = 0;
  ed.InsertNoteAt(i, 480, "b", 40, false);
  ASSERT_EQ(rig.host.messages.size(), 1u);
  // The fake host records the two parts of a message with a bar between them. InsertTonePub below
  // leaves the first part empty.
  EXPECT_EQ(rig.host.messages[0], "予期せぬエラー|lyric failed");
  std::string word = "b";
  ed.InsertTonePub(word, 40, 480, true);
  EXPECT_EQ(rig.host.messages.back(), "|lyric failed");

  EditorSettings().DebugMode = true;
  // In debug mode the exception reaches the caller instead of the message box.
  EXPECT_THROW(ed.InsertNoteAt(i, 480, "b", 40, false), std::runtime_error);
  ed.InsertFromCommand();
  EXPECT_EQ(rig.host.noteLists, 1);
}

}  // namespace
}  // namespace nesk
