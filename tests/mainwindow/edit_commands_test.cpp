// The Edit menu's whole-song commands and the lyric entry line, on a fake
// main window: song in, song, selection and history out.
#include <gtest/gtest.h>

#include <deque>

#include "../songdata/fake_song_host.h"
#include "mainwindow/EditCommands.h"
#include "mainwindow/LyricEntry.h"

namespace nesk {
namespace {

// Answers the input box with the given texts in turn; runs out: Cancel.
struct Answers {
  std::deque<std::string> texts;
  std::vector<std::string> shown;  // what each box was opened with
  InputBoxFn Fn() {
    return [this](std::string& value, const std::string&) {
      shown.push_back(value);
      if (texts.empty()) return false;
      value = texts.front();
      texts.pop_front();
      return true;
    };
  }
};

void SetLengths(EditorRig& rig, const std::vector<std::string>& words, const std::vector<int32_t>& lengths) {
  rig.SetSong(words);
  rig.host.song.Lengs = lengths;
}

TEST(EditCommands, MergeJoinsLyricsAndLengths) {
  EditorRig rig;
  SetLengths(rig, {"x", "あ", "R", "い", "y"}, {100, 480, 240, 960, 100});
  rig.host.song.Datas[1] = "10:5\t\t\t\t\t";
  rig.host.song.SelStart = 1;
  rig.host.song.SelEnd = 3;
  MergeNotes(rig.host, rig.editor);
  const NoteSequence& s = rig.host.song;
  ASSERT_EQ(s.NoteCount(), 3);
  EXPECT_EQ(s.Words[1], "あい");
  EXPECT_EQ(s.Lengs[1], 1680);
  EXPECT_EQ(s.Datas[1], "10:5\t\t\t\t\t");
  EXPECT_EQ(s.SelStart, 1);
  EXPECT_EQ(s.SelEnd, 1);
  rig.editor.UndoLast();
  EXPECT_EQ(s.Words, (std::vector<std::string>{"x", "あ", "R", "い", "y"}));
  EXPECT_EQ(s.Lengs[3], 960);

  // A rest followed by a sung note gives the sung lyric; a reversed
  // selection leaves nothing selected.
  SetLengths(rig, {"R", "か"}, {480, 480});
  rig.host.song.SelStart = 1;
  rig.host.song.SelEnd = 0;
  MergeNotes(rig.host, rig.editor);
  EXPECT_EQ(rig.host.song.Words, std::vector<std::string>{"か"});
  EXPECT_EQ(rig.host.song.SelStart, rig.host.song.SelEnd);
}

TEST(EditCommands, PasteSelectsThePastedNotes) {
  EditorRig rig;
  rig.SetSong({"a", "b", "c", "d"});
  rig.host.song.SelStart = 0;
  rig.host.song.SelEnd = 1;
  rig.editor.CopyCommand();
  rig.host.song.SelStart = rig.host.song.SelEnd = 2;
  std::vector<int32_t> scrolled;
  PasteNotes(rig.host, rig.editor, {[](int32_t) { return false; }, [&](int32_t i) { scrolled.push_back(i); }});
  const NoteSequence& s = rig.host.song;
  EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "a", "b", "c", "d"}));
  EXPECT_EQ(s.SelStart, 2);
  EXPECT_EQ(s.SelEnd, 3);
  EXPECT_EQ(scrolled, std::vector<int32_t>{2});
  EXPECT_EQ(rig.editor.History().UndoTexts.back(), "DEL\t2\t3");
  rig.editor.UndoLast();
  EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "c", "d"}));

  // After every note was deleted, the paste goes to index 0.
  rig.host.song.SelStart = 0;
  rig.host.song.SelEnd = 3;
  rig.editor.DeleteCommand();
  rig.host.song.SelStart = rig.host.song.SelEnd = rig.host.song.NoteCount() + 1;
  PasteNotes(rig.host, rig.editor, {});
  EXPECT_EQ(rig.host.song.Words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rig.editor.History().UndoTexts.back(), "DEL\t0\t1");
}

TEST(EditCommands, SelectionEndsPastTheLastNote) {
  // A copy whose selection ends at the note count takes the notes up to the
  // last one; a paste whose start lies past the last note goes before it.
  EditorRig rig;
  rig.SetSong({"a", "b", "c", "d"});
  rig.host.song.SelStart = 2;
  rig.host.song.SelEnd = 4;
  rig.editor.CopyCommand();
  EXPECT_EQ(rig.editor.Clip().ClipWords, (std::vector<std::string>{"c", "d"}));
  rig.host.song.SelStart = rig.host.song.SelEnd = 7;
  PasteNotes(rig.host, rig.editor, {});
  EXPECT_EQ(rig.host.song.Words, (std::vector<std::string>{"a", "b", "c", "c", "d", "d"}));
  rig.editor.UndoLast();
  EXPECT_EQ(rig.host.song.Words, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(EditCommands, TransposeUndoGivesBackClampedNotes) {
  EditorRig rig;
  rig.SetSong({"a", "b"});
  rig.host.song.Notes = {82, 10};
  rig.host.song.SelStart = 0;
  rig.host.song.SelEnd = 1;
  TransposeNotes(rig.host, rig.editor, 5, false);
  EXPECT_EQ(rig.host.song.Notes, (std::vector<int32_t>{83, 15}));
  rig.editor.UndoLast();
  EXPECT_EQ(rig.host.song.Notes, (std::vector<int32_t>{82, 10}));
  rig.editor.RedoNext();
  EXPECT_EQ(rig.host.song.Notes, (std::vector<int32_t>{83, 15}));

  // Unclamped: the KEY lines, over the selection up to the last note.
  rig.host.song.SelStart = 1;
  rig.host.song.SelEnd = 2;  // nothing beyond the last note
  TransposeNotes(rig.host, rig.editor, -1, false);
  EXPECT_EQ(rig.editor.History().UndoTexts.back(), "KEY\t1\t1\t1");
  EXPECT_EQ(rig.host.song.Notes[1], 14);
}

TEST(EditCommands, MoveByNumberReadsARoundedAmount) {
  struct Case {
    std::deque<std::string> answers;
    int32_t note;
  };
  const Case cases[] = {{{"2.5"}, 42}, {{"3.5x"}, 44}, {{"abc"}, 40}, {{"0"}, 40}, {{}, 40}};
  for (const Case& c : cases) {
    EditorRig rig;
    rig.SetSong({"a"});
    rig.host.song.Notes = {40};
    rig.host.song.SelStart = rig.host.song.SelEnd = 0;
    Answers a{c.answers, {}};
    MoveNotesByNumber(rig.host, rig.editor, a.Fn());
    EXPECT_EQ(rig.host.song.Notes[0], c.note);
  }
  EditorRig rig;
  rig.SetSong({"a"});
  rig.host.song.SelStart = rig.host.song.SelEnd = 0;
  Answers big{{"40000"}, {}};
  EXPECT_THROW(MoveNotesByNumber(rig.host, rig.editor, big.Fn()), std::overflow_error);
}

TEST(EditCommands, QuantiseCarriesTheRounding) {
  EditorRig rig;
  SetLengths(rig, {"a", "b", "c"}, {500, 500, 500});
  rig.editor.SetModified(false);
  Answers a{{"x", "120"}, {}};
  QuantizeNotes(rig.host, rig.editor, a.Fn());
  EXPECT_EQ(a.shown, (std::vector<std::string>{"120", "x"}));  // letters reopen the box with them
  EXPECT_EQ(rig.host.song.Lengs, (std::vector<int32_t>{480, 480, 480}));
  EXPECT_EQ(rig.host.song.SelStart, 0);  // the whole song ends up selected
  EXPECT_EQ(rig.host.song.SelEnd, 2);
  EXPECT_FALSE(rig.editor.History().PrevModified);
  EXPECT_TRUE(rig.editor.ProjectModified());

  // What a note loses to the grid is carried into the next: 700 gives 480
  // and carries 220, so 220 becomes 440 and rounds up instead of vanishing.
  SetLengths(rig, {"a", "b"}, {700, 220});
  Answers carry{{"120"}, {}};
  QuantizeNotes(rig.host, rig.editor, carry.Fn());
  EXPECT_EQ(rig.host.song.Lengs, (std::vector<int32_t>{480, 480}));
  EXPECT_EQ(rig.host.song.Words, (std::vector<std::string>{"a", "b"}));

  // A note rounded to nothing goes; the next one starts with no carry.
  SetLengths(rig, {"a", "b", "c"}, {100, 500, 480});
  const int32_t steps = rig.editor.History().UndoCount;
  Answers b{{"120"}, {}};
  QuantizeNotes(rig.host, rig.editor, b.Fn());
  EXPECT_EQ(rig.host.song.Lengs, (std::vector<int32_t>{480, 480}));
  rig.editor.UndoLast();
  EXPECT_EQ(rig.host.song.Lengs, (std::vector<int32_t>{100, 500, 480}));
  EXPECT_EQ(rig.editor.History().UndoCount, steps);

  // Lengths already on the grid: no step.
  SetLengths(rig, {"a"}, {960});
  Answers c{{"120"}, {}};
  QuantizeNotes(rig.host, rig.editor, c.Fn());
  EXPECT_EQ(rig.editor.History().UndoCount, steps);

  Answers zero{{"0"}, {}};
  EXPECT_THROW(QuantizeNotes(rig.host, rig.editor, zero.Fn()), std::domain_error);
}

TEST(EditCommands, RemoveShortRests) {
  EditorRig rig;
  SetLengths(rig, {"a", "R", "b", "R", "c", "R", "R", "R", "d"}, {480, 80, 480, 81, 480, 40, 40, 40, 480});
  Answers a{{"20"}, {}};
  RemoveShortRests(rig.host, rig.editor, a.Fn());
  const NoteSequence& s = rig.host.song;
  EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "R", "c", "R", "d"}));
  EXPECT_EQ(s.Lengs, (std::vector<int32_t>{560, 480, 81, 520, 80, 480}));
  rig.editor.UndoLast();
  EXPECT_EQ(s.Lengs, (std::vector<int32_t>{480, 80, 480, 81, 480, 40, 40, 40, 480}));
}

struct PourResult {
  std::vector<std::string> words;
  std::vector<int32_t> notes, lengths;
  int32_t selStart = 0, selEnd = 0;
};

TEST(LyricEntry, LineSyntax) {
  struct Case {
    const char* line;
    std::vector<std::string> lyrics;
    std::vector<int32_t> notes, lengths;
  };
  const Case cases[] = {
      {"/L8 /E4 きゃ", {"きゃ"}, {40}, {960}},
      {" さ く ら ", {"さ", "く", "ら"}, {36, 36, 36}, {1920, 1920, 1920}},
      {"/c4", {"4"}, {36}, {1920}},
      {"/L64あ", {"あ"}, {36}, {1920}},
      {"/Lxか/Cxき/C#xく", {"か", "き", "く"}, {36, 36, 36}, {1920, 1920, 1920}},
      {"/L16/Bb3a/L2/D#4b", {"a", "b"}, {34, 39}, {480, 3840}},
      {"あ/", {"あ", "/"}, {36, 36}, {1920, 1920}},
      {"\"\"", {""}, {36}, {1920}},
      {"\"a b\" あ", {"a b", "あ"}, {36, 36}, {1920, 1920}},
      {"\"abc", {"abc"}, {36}, {1920}},
      {"x\"", {"x", "\""}, {36, 36}, {1920, 1920}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<LyricToken> tokens = ParseLyricLine(c.line, 1920);
    ASSERT_EQ(tokens.size(), c.lyrics.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].Lyric, c.lyrics[i]);
      EXPECT_EQ(tokens[i].Note, c.notes[i]);
      EXPECT_EQ(tokens[i].Length, c.lengths[i]);
    }
  }
}

TEST(LyricEntry, InsertAppendsAndOneUndoRemovesAll) {
  EditorRig rig;
  rig.SetSong({"a"});
  rig.host.entry = "さ く ら";
  ApplyLyricLine(rig.host, rig.editor, true, false);
  const NoteSequence& s = rig.host.song;
  EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "さ", "く", "ら"}));
  EXPECT_EQ(s.SelStart, 1);
  EXPECT_EQ(s.SelEnd, 3);
  EXPECT_EQ(rig.editor.History().UndoTexts.back().substr(0, 8), "DEL\t3\t3\r");
  rig.editor.UndoLast();
  EXPECT_EQ(s.Words, std::vector<std::string>{"a"});
  EXPECT_EQ(rig.host.entry, "さ く ら");  // a pour reads the line without taking it
}

TEST(LyricEntry, ReplaceStopsAfterTheSelection) {
  for (bool noCheck : {false, true}) {
    SCOPED_TRACE(noCheck);
    EditorRig rig;
    rig.SetSong({"a", "b", "c", "R", "e", "f", "g"});
    rig.host.song.SelStart = 2;
    rig.host.song.SelEnd = 4;
    rig.host.entry = "1 2 3 4";
    ApplyLyricLine(rig.host, rig.editor, false, noCheck);
    const NoteSequence& s = rig.host.song;
    if (noCheck) {
      EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "1", "R", "2", "3", "4"}));
      EXPECT_EQ(s.SelEnd, 6);
    } else {
      EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "1", "R", "2", "f", "g"}));
      EXPECT_EQ(s.SelEnd, 4);
    }
    rig.editor.UndoLast();
    EXPECT_EQ(s.Words, (std::vector<std::string>{"a", "b", "c", "R", "e", "f", "g"}));
  }
  // Nothing selected: no note changes and no step, but the selection end moves.
  EditorRig rig;
  rig.SetSong({"a", "b"});
  rig.host.entry = "x";
  ApplyLyricLine(rig.host, rig.editor, false, false);
  EXPECT_EQ(rig.host.song.Words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(rig.host.song.SelEnd, 1);
  EXPECT_EQ(rig.editor.History().UndoCount, 0);
}

}  // namespace
}  // namespace nesk
