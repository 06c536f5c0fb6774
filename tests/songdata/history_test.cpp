/*
 * Drives the editor's undo history through a fake host and compares the song, the menus and the
 * autosave file with what each step should leave. A step is a pair of texts, one to undo and one
 * to redo, made of TAB-separated lines such as KEY, DEL, INS and PROP. UndoCount is the current
 * position among the steps, and SavedUndoCount is the position at which the project counts as
 * unmodified. Undo and redo move the position; a push cuts off what lies after it, and at the
 * limit drops the oldest step, which shifts the saved position down too.
 */
#include <gtest/gtest.h>

#include <random>

#include "fake_song_host.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "song_fixtures.h"
#include "songdata/NoteData.h"

namespace nesk {
namespace {

class History : public EditorRigTest {
 protected:
  UndoHistory& h = rig.editor.History();

  void Push(int k) {
    // Undo text, redo text and caption carry the same number, so a test can tell which step sits
    // at a place or shows in a menu.
    ed.PushUndoStep("u" + std::to_string(k), "r" + std::to_string(k), "c" + std::to_string(k));
  }
};

TEST_F(History, FullHistoryDropsTheOldestStep) {
  for (int k = 0; k < 1025; ++k) Push(k);
  EXPECT_EQ(h.UndoCount, 1024);
  EXPECT_EQ(h.UndoTexts.size(), 1024u);
  // Steps 0 to 1024 are one more than fits, so step 0 is gone and step 1 is now the oldest.
  EXPECT_EQ(h.UndoTexts.front(), "u1");
  EXPECT_EQ(h.RedoTexts.back(), "r1024");
  EXPECT_EQ(rig.host.undoMenu, "c1024を元に戻す(&U)");
  EXPECT_FALSE(rig.host.redoEnabled);
}

TEST_F(History, MenusFollowUndoAndRedo) {
  Push(0);
  Push(1);
  Push(2);
  EXPECT_EQ(ed.PopUndoText(), "u2");
  EXPECT_EQ(rig.host.undoMenu, "c1を元に戻す(&U)");
  EXPECT_EQ(rig.host.redoMenu, "c2をやり直す(&Y)");
  EXPECT_TRUE(rig.host.redoEnabled);
  ed.PopUndoText();
  ed.PopUndoText();
  EXPECT_EQ(rig.host.undoMenu, "元に戻す(&U)");
  EXPECT_FALSE(rig.host.undoEnabled);
  EXPECT_EQ(ed.PopRedoText(), "r0");
  EXPECT_EQ(rig.host.undoMenu, "c0を元に戻す(&U)");
  EXPECT_EQ(rig.host.redoMenu, "c1をやり直す(&Y)");
  // A push after undos discards the steps that could be redone.
  Push(9);
  // One step was undoable before the push, c0, so the new step is the second and c1 and c2 are
  // gone.
  EXPECT_EQ(h.UndoCount, 2);
  EXPECT_EQ(h.UndoTexts.size(), 2u);
  EXPECT_FALSE(rig.host.redoEnabled);
  ed.RedoNext();  // nothing to redo
  EXPECT_EQ(h.UndoCount, 2);
  ed.ClearUndoSteps();
  EXPECT_EQ(h.UndoCount, 0);
  EXPECT_EQ(rig.host.undoMenu, "元に戻す(&U)");
  EXPECT_EQ(rig.host.redoMenu, "やり直す(&Y)");
  EXPECT_FALSE(rig.host.undoEnabled || rig.host.redoEnabled);
  ed.UndoLast();  // nothing to undo
  EXPECT_EQ(h.UndoCount, 0);
}

TEST_F(History, ModifiedMarkFollowsTheSavedPosition) {
  rig.SetSong({"a", "b"});
  ed.SetModified(false);  // saved
  song.SelStart = song.SelEnd = 0;
  ed.InsertRestCommand();
  EXPECT_TRUE(ed.ProjectModified());
  ed.UndoLast();
  EXPECT_FALSE(ed.ProjectModified());
  ed.RedoNext();
  EXPECT_TRUE(ed.ProjectModified());

  // Saving, undoing and pushing makes the saved state unreachable.
  ed.SetModified(false);
  ed.UndoLast();
  ed.InsertRestCommand();
  // Position 1 was saved, then its step was replaced by a different one. Without the -1 the count
  // would be 1 again, equal to the saved position, and the changed song would pass for saved.
  EXPECT_EQ(h.SavedUndoCount, -1);
  ed.UndoLast();
  EXPECT_TRUE(ed.ProjectModified());
  ed.RedoNext();
  EXPECT_TRUE(ed.ProjectModified());
}

TEST_F(History, SavedPositionSurvivesTheOldestStepDropping) {
  rig.SetSong({"a"});
  for (int k = 0; k < 1024; ++k) ed.InsertRestCommand();
  ed.SetModified(false);
  EXPECT_EQ(h.SavedUndoCount, 1024);
  for (int k = 0; k < 30; ++k) {
    // The selection is set back to the first note so that each command deletes exactly one.
    song.SelStart = song.SelEnd = 0;
    ed.DeleteCommand();
  }
  // The history was already full, so each of the 30 deletions drops one old step and lowers the
  // saved position: 1024 - 30 = 994. The current position stays at 1024, so 30 undos lead back to
  // the saved state and 29 are not enough.
  EXPECT_EQ(h.SavedUndoCount, 994);
  for (int k = 0; k < 29; ++k) {
    ed.UndoLast();
    EXPECT_TRUE(ed.ProjectModified()) << k;
  }
  ed.UndoLast();
  EXPECT_FALSE(ed.ProjectModified());
  EXPECT_EQ(song.NoteCount(), 1025);
  ed.UndoLast();
  EXPECT_TRUE(ed.ProjectModified());

  // A saved state before the dropped step is gone for good.
  ed.ClearUndoSteps();
  ed.SetModified(false);
  for (int k = 0; k < 1025; ++k) Push(k);
  // The saved position was 0. The first 1024 pushes keep it within reach; the next one drops the
  // step that led away from it.
  EXPECT_EQ(h.SavedUndoCount, -1);
}

TEST_F(History, PropChangeRecordsOnlyRealChanges) {
  rig.SetSong({"a", "b", "c"});
  ed.BeginPropChange(0, 1, "プロパティ");
  // The end call compares the range with its state at the begin call, and records nothing when
  // they are equal.
  EXPECT_FALSE(ed.EndPropChange());
  EXPECT_EQ(h.UndoCount, 0);
  EXPECT_FALSE(ed.ProjectModified());

  ed.BeginPropChange(1, 2, "プロパティ");
  SetNoteOption(song.Datas[2], "label", "x");
  song.Lengs[1] = 7;
  EXPECT_TRUE(ed.EndPropChange());
  EXPECT_TRUE(ed.ProjectModified());
  // The fields are index, length, lyric, note and data. The data comes last because it holds TABs
  // itself: the label in the redo text is its sixth field, behind five TABs.
  EXPECT_EQ(h.UndoTexts[0], "PROP\t1\t960\tb\t37\t\r\nPROP\t2\t1440\tc\t38\t\r\n");
  EXPECT_EQ(h.RedoTexts[0], "PROP\t1\t7\tb\t37\t\r\nPROP\t2\t1440\tc\t38\t\t\t\t\t\tlabel=x\r\n");
  ed.UndoLast();
  EXPECT_EQ(song.Lengs[1], 960);
  EXPECT_EQ(song.Datas[2], "");
  EXPECT_EQ(rig.host.cacheDeleted, (std::vector<int32_t>{1, 2}));
}

TEST_F(History, KeyLinesKeepTheSelectionAndBadLinesAreSkipped) {
  rig.SetSong({"a", "b", "c"});
  song.SelStart = 2;
  song.SelEnd = 2;
  ed.ApplyUndoText(
      "KEY\t5\t0\t1\r\nBOGUS\t1\r\n\r\nPROP\t99\t1\tx\t1\r\nDEL\tx\r\nDEL\t9\t1e30\r\nPROP\t-1");
  // KEY raises notes 0 and 1 by 5, giving 41, 42, 38, and "DEL x" then removes the first. The
  // lines naming notes that do not exist change nothing.
  EXPECT_EQ(song.Notes, (std::vector<int32_t>{42, 38}));
  EXPECT_EQ(song.Words, (std::vector<std::string>{"b", "c"}));  // "DEL x" reads 0..0
  EXPECT_EQ(song.SelStart, 1);  // moved down with the deletion
  EXPECT_EQ(song.SelEnd, 1);

  rig.SetSong({"a", "b", "c"});
  song.SelStart = 2;
  song.SelEnd = 0;
  // The host puts the reversed selection in order, so the recorded lines cover notes 0 to 2.
  // Undoing them must leave the selection made afterwards alone.
  rig.host.TransposeRange(3, false);
  song.SelStart = song.SelEnd = 1;
  ed.UndoLast();
  EXPECT_EQ(song.Notes, (std::vector<int32_t>{36, 37, 38}));
  EXPECT_EQ(song.SelStart, 1);
  EXPECT_EQ(song.SelEnd, 1);
}

// The song's arrays and the entry line, compared whole.
struct Snapshot {
  // The selection is left out, so two states with the same notes match wherever the selection
  // stands.
  std::vector<int32_t> notes, lengs;
  std::vector<std::string> words, datas;
  std::string entry;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const FakeSongHost& host) {
  return {host.song.Notes, host.song.Lengs, host.song.Words, host.song.Datas, host.entry};
}

TEST_F(History, LongRunOfStepsUndoesAndRedoesExactly) {
  TempFolder dir(true);
  rig.host.tempDir = dir.path;
  rig.host.project = GoldenSettings();
  rig.host.mode2Box = true;
  EditorSettings().DefaultEnv = "0,5,35,0,100,100,0";
  EditorSettings().Mode2 = true;
  EditorSettings().Mode2VBR = "65 180 35";
  rig.SetSong({"あ", "い", "R"});
  std::string entry;
  // The mix of one-kana and two-kana lyrics makes the steps take differing lengths off the entry
  // line. Undo has to give that text back as well, since the snapshots include it.
  for (int k = 0; k < 700; ++k) entry += k % 3 ? "か" : "きゃ";
  rig.host.entry = entry;
  ed.ClearUndoSteps();
  ed.SetModified(false);

  auto autosaved = [&] {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(ed.AutosavePath(), bytes));
    return bytes;
  };

  // The fixed seed repeats the same run, so a step number in a failure message can be reached
  // again.
  std::mt19937 rng(11);
  // states[p] is the song at undo position p, starting with the untouched song at 0.
  std::vector<Snapshot> states{Take(rig.host)};
  const int kSteps = 1100;
  for (int k = 0; k < kSteps; ++k) {
    // UndoCount cannot show that a step was recorded, because it stops growing at the limit; the
    // number of redo menu updates can.
    const int menuSets = rig.host.redoMenuSets;
    int32_t n = song.NoteCount();
    int32_t pick = n ? static_cast<int32_t>(rng() % n) : 0;
    switch (rng() % 6) {
      case 0: {  // insert a note with a lyric from the entry line
        // The extra place n lets the insertion go after the last note.
        song.SelStart = song.SelEnd = static_cast<int32_t>(rng() % (n + 1));
        std::string word;
        ed.InsertTonePub(word, 30 + static_cast<int32_t>(rng() % 20), 480, false);
        break;
      }
      case 1:  // insert a rest
        song.SelStart = song.SelEnd = static_cast<int32_t>(rng() % (n + 1));
        ed.InsertRestCommand();
        break;
      case 2:  // delete a range
        song.SelStart = pick;
        song.SelEnd = std::max(0, std::min(n - 1, pick + static_cast<int32_t>(rng() % 3)));
        ed.DeleteCommand();
        break;
      case 3: {  // paste the copy buffer at a place
        if (n == 0) break;
        song.SelStart = pick;
        song.SelEnd = std::min(n - 1, pick + 1);
        ed.CopyCommand();
        int32_t at = static_cast<int32_t>(rng() % (n + 1));
        const CopyBuffer& clip = ed.Clip();
        for (int32_t j = 0; j < clip.ClipCount; ++j) {
          int32_t i = at + j;
          ed.InsertNoteAt(i, clip.ClipLengs[j], clip.ClipWords[j], clip.ClipNotes[j], false);
          song.Datas[i] = clip.ClipDatas[j];
        }
        // The redo lines are made from the notes in the song, so this has to come after the
        // clipped data was put in place.
        std::string redo = ed.MakeUndoLines("INS", at, at + clip.ClipCount - 1);
        std::string undo =
            "DEL\t" + std::to_string(at) + "\t" + std::to_string(at + clip.ClipCount - 1);
        ed.PushUndoStep(undo, redo, "貼り付け");
        break;
      }
      case 4: {  // change properties
        if (n == 0) break;
        int32_t last = std::min(n - 1, pick + 2);
        ed.BeginPropChange(pick, last, "プロパティ");
        for (int32_t i = pick; i <= last; ++i) {
          // The step number makes each label new, so the change is a real one and gets recorded.
          SetNoteOption(song.Datas[i], "label", "L" + std::to_string(k));
          song.Lengs[i] += 120;
        }
        ed.EndPropChange();
        break;
      }
      case 5: {  // replace a lyric from the entry line
        if (n == 0) break;
        song.SelStart = song.SelEnd = pick;
        std::string word;
        ed.InsertTonePub(word, 0, 0, true);
        break;
      }
    }
    if (rig.host.redoMenuSets != menuSets) {  // a step was recorded
      // At the limit the history has dropped its oldest step, so the oldest state goes too and the
      // indexes still match the positions: 1025 states become 1024, and the new one makes 1025
      // again.
      if (static_cast<int32_t>(states.size()) > kMaxUndoSteps) states.erase(states.begin());
      states.resize(h.UndoCount);
      states.push_back(Take(rig.host));
    } else {
      ASSERT_EQ(Take(rig.host), states[h.UndoCount]) << "step " << k;
    }
    ASSERT_EQ(autosaved(), FormatProjectBytes(rig.host.RecoveryProject(), song)) << "step " << k;
  }
  // The limit is reached only if at most 76 of the 1100 rounds recorded nothing.
  ASSERT_EQ(h.UndoCount, kMaxUndoSteps);
  ASSERT_EQ(states.size(), static_cast<size_t>(kMaxUndoSteps + 1));
  for (int32_t pos = kMaxUndoSteps; pos > 0; --pos) {
    // Comparing before each undo also checks the result of the one before it; position 0 is left
    // for the check after the loop.
    ASSERT_EQ(Take(rig.host), states[pos]) << "before undo to " << pos - 1;
    ed.UndoLast();
  }
  ASSERT_EQ(Take(rig.host), states[0]);
  ASSERT_EQ(autosaved(), FormatProjectBytes(rig.host.RecoveryProject(), song));
  for (int32_t pos = 1; pos <= kMaxUndoSteps; ++pos) {
    ed.RedoNext();
    ASSERT_EQ(Take(rig.host), states[pos]) << "after redo to " << pos;
  }
  ASSERT_EQ(autosaved(), FormatProjectBytes(rig.host.RecoveryProject(), song));
}

// Deleting a note and undoing it, and redoing the inserting of notes, gives
// every note back as it was: notes below 0 (a project keeps NoteNum 12..23 as
// -12..-1), lyrics the voice bank would look up, odd option values.
TEST_F(History, InsertLinesRestoreTheNoteExactly) {
  struct Case {
    int32_t note, length;
    std::string word, data;
  } cases[] = {
      {-12, 480, "a", "::\t\t\t\t\t"},
      {-1, 0, "R", ""},
      {0, 1920, "か", "1:2:3\t50\t5\t7Q\tF\ttempo=99"},
      {156, 60, "", "\t\t\t\t\tPBS=-30;5\\nPBW=40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    rig.SetSong({"x", "y"});
    // The note is put straight into the arrays, past the host, whose lyric lookup would write its
    // own timing for "か". The same lookup must not touch the data when undo brings the note back.
    song.Words.insert(song.Words.begin() + 1, c.word);
    song.Notes.insert(song.Notes.begin() + 1, c.note);
    song.Lengs.insert(song.Lengs.begin() + 1, c.length);
    song.Datas.insert(song.Datas.begin() + 1, c.data);
    ed.ClearUndoSteps();
    const Snapshot before = Take(rig.host);
    song.SelStart = song.SelEnd = 1;
    ed.DeleteCommand();
    const Snapshot deleted = Take(rig.host);
    ed.UndoLast();
    EXPECT_EQ(Take(rig.host), before);
    ed.RedoNext();
    EXPECT_EQ(Take(rig.host), deleted);
    ed.UndoLast();
    EXPECT_EQ(Take(rig.host), before);
    // Pasting the note after the last one, as the paste command records it.
    const std::string redo = ed.MakeUndoLines("INS", 1, 1);
    song.SelStart = song.SelEnd = 3;
    // The lines were made for note 1, and the character after "INS" and its TAB is the index, here
    // changed to 3. The song has notes 0 to 2, so undo finds no note 3 to delete, and redo is what
    // inserts it.
    ed.PushUndoStep("DEL\t3\t3", std::string(redo).replace(4, 1, "3"), "貼り付け");
    ed.UndoLast();
    ed.RedoNext();
    EXPECT_EQ(song.Notes[3], c.note);
    EXPECT_EQ(song.Words[3], c.word);
    EXPECT_EQ(song.Datas[3], c.data);
  }
}

// A lyric holding a TAB, whatever way it got into the song, cannot shift the
// fields of the history's TAB-separated lines: undo gives the note back with
// a blank in place of the TAB and everything else as it was.
TEST_F(History, ALyricWithATabKeepsTheOtherFields) {
  rig.SetSong({"a\tb", "c"});
  song.Notes[0] = 40;
  song.Datas[0] = "1:2:3\t50\t5\t7Q\tF\ttempo=99";
  ed.ClearUndoSteps();
  ed.BeginPropChange(0, 0, "ノートの変更");
  // Some field has to change or no step would be recorded. The PROP line still carries the lyric,
  // where a raw TAB would push "b" into the note field.
  song.Notes[0] = 41;
  ASSERT_TRUE(ed.EndPropChange());
  ed.UndoLast();
  EXPECT_EQ(song.Notes[0], 40);
  EXPECT_EQ(song.Words[0], "a b");
  EXPECT_EQ(song.Lengs[0], 480);
  EXPECT_EQ(song.Datas[0], "1:2:3\t50\t5\t7Q\tF\ttempo=99");
}

TEST_F(History, AutosaveErrorsAreIgnored) {
  rig.host.tempDir = "/nonexistent-folder/for/sure";
  rig.SetSong({"a"});
  // The autosave cannot be written in this folder, and the push must go through all the same.
  Push(1);  // no throw
  EXPECT_FALSE(FileExists(ed.AutosavePath()));
}

}  // namespace
}  // namespace nesk
