// The edit and lyric commands run by name on the model, with the fake window
// and user.
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace nesk::test {
namespace {

class EditMenuTest : public ModelTest {
 protected:
  void SetSong(const std::vector<std::string>& words, const std::vector<int32_t>& lengths) {
    NoteSequence& s = M().Song();
    s.Clear();
    s.Words = words;
    s.Lengs = lengths;
    s.Notes.assign(words.size(), 36);
    s.Datas.assign(words.size(), "");
    s.SelStart = s.SelEnd = s.NoteCount();
  }
  void Select(int32_t a, int32_t b) {
    M().Song().SelStart = a;
    M().Song().SelEnd = b;
  }
};

TEST_F(EditMenuTest, CommandsByName) {
  SetSong({"あ", "R", "い"}, {480, 240, 960});
  Select(0, 2);
  ASSERT_TRUE(M().Trigger("mnNoteMerge"));
  EXPECT_EQ(M().Song().Words, std::vector<std::string>{"あい"});
  EXPECT_EQ(M().Song().Lengs, std::vector<int32_t>{1680});
  EXPECT_EQ(M().Commands().Caption("mnUndo"), GetMessageText("{1}を元に戻す(&U)", GetMessageText("ノート結合")));

  SetSong({"a", "b"}, {500, 500});
  Ui().inputAnswers = {"120"};
  ASSERT_TRUE(M().Trigger("mnQuontize"));
  EXPECT_EQ(M().Song().Lengs, (std::vector<int32_t>{480, 480}));
  EXPECT_EQ(Ui().inputCaptions.back(), GetMessageText("クォンタイズ単位の入力"));

  SetSong({"a"}, {480});
  M().Song().Notes = {82};
  Select(0, 0);
  Ui().inputAnswers = {"5"};
  ASSERT_TRUE(M().Trigger("mnMoveNote"));
  EXPECT_EQ(M().Song().Notes[0], 83);
  ASSERT_TRUE(M().Trigger("mnUndo"));
  EXPECT_EQ(M().Song().Notes[0], 82);
  ASSERT_TRUE(M().Trigger("mnMoveDown"));
  EXPECT_EQ(M().Song().Notes[0], 81);

  ASSERT_TRUE(M().Trigger("mnSelectAll"));
  EXPECT_EQ(M().Song().SelEnd, 0);
  ASSERT_TRUE(M().Trigger("mnReleaseSelect"));
  EXPECT_EQ(M().Song().SelStart, 1);
}

TEST_F(EditMenuTest, TextBoxesTakeTheEditKeys) {
  SetSong({"a", "b"}, {480, 480});
  Select(0, 0);
  ASSERT_TRUE(M().Trigger("mnCopy"));
  View().focused = "Text2";
  ASSERT_TRUE(M().Trigger("mnPaste"));
  ASSERT_TRUE(M().Trigger("mnSelectAll"));
  EXPECT_EQ(M().Song().NoteCount(), 2);
  EXPECT_EQ(View().keysSent, (std::vector<std::string>{"Text2+V", "Text2+A"}));
  View().focused.clear();
  ASSERT_TRUE(M().Trigger("mnPaste"));
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"a", "a", "b"}));
}

// A paste whose first note lies out of view scrolls the view to one quarter
// note before it; one in view leaves the view where it is.
TEST_F(EditMenuTest, PasteBringsThePastedNotesIntoView) {
  struct Case {
    const char* command;
    int32_t at;
    int32_t scroll;
  } cases[] = {{"mnPaste", 30, 29}, {"mnTonePaste", 30, 29}, {"mnNotePaste", 20, 19}, {"mnPaste", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " at " + std::to_string(c.at));
    SetSong(std::vector<std::string>(40, "a"), std::vector<int32_t>(40, 1920));  // quarter notes
    M().Song().Words[0] = "x";
    RollView& v = M().Roll().View;
    v.RollWidth = 6000;
    v.HScroll1 = {0, 0, 100};
    M().RedrawRoll();
    Select(0, 0);
    ASSERT_TRUE(M().Trigger("mnCopy"));
    Select(c.at, c.at);
    View().scrollValues.clear();
    ASSERT_TRUE(M().Trigger(c.command));
    EXPECT_EQ(M().Song().Words[static_cast<size_t>(c.at)], "x");
    EXPECT_EQ(v.HScroll1.Value, c.scroll);
    if (c.scroll != 0) {
      EXPECT_EQ(View().scrollValues["HScroll1"], c.scroll);
    }
  }
}

TEST_F(EditMenuTest, LyricLineButtonsAndDialog) {
  SetSong({}, {});
  M().SetEntryLineText("/L8 /E4 きゃ");
  ASSERT_TRUE(M().Trigger("cmdLyricIns"));
  ASSERT_EQ(M().Song().NoteCount(), 1);
  EXPECT_EQ(M().Song().Words[0], "きゃ");
  EXPECT_EQ(M().Song().Lengs[0], 960);
  EXPECT_EQ(M().Song().Notes[0], 40);
  EXPECT_EQ(View().lastFocus, "Picture2");

  Select(0, 0);
  M().SetEntryLineText("か");
  ASSERT_TRUE(M().Trigger("cmdLyricRepl"));
  EXPECT_EQ(M().Song().Words[0], "か");

  M().SetEntryLineText("あ い う");
  std::string shown;
  Ui().editBox = [&](std::string& text) { shown = text; };
  ASSERT_TRUE(M().Trigger("Text2.DblClick"));
  EXPECT_EQ(shown, "あ\r\nい\r\nう");
  EXPECT_EQ(M().EntryLine(), "あ い う");
  EXPECT_EQ(View().texts["Text2"], "あ い う");
}

}  // namespace
}  // namespace nesk::test
