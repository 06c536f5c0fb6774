// The edit and lyric commands run by name on the model, with the fake window
// and user.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "songdata/ProjectFile.h"
#include "songdata/SavedText.h"
#include "test_utf8.h"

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

TEST_F(EditMenuTest, NoTabOrLineBreakFromTheEntryLineReachesALyric) {
  // Typed or pasted into the line, or given back by the line's dialog; the
  // lyrics are what the history keeps, so redo gives the lyrics shown.
  struct Case {
    std::string line;
    std::vector<std::string> words;
    bool typed;
  };
  const Case cases[] = {
      {"\"a\tb\"", {"a b"}, true},
      {"\"a\rb\"", {"ab"}, true},
      {"\"a\r\nb\" c", {"ab", "c"}, true},
      {"あ\tい", {"あ", "い"}, true},  // a blank now: it separates
      {"\"x\ny\"", {"xy"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    SetSong({}, {});
    if (c.typed) {
      M().EntryLineEdited(c.line);
    } else {
      Ui().editBox = [&](std::string& text) { text = c.line; };
      ASSERT_TRUE(M().Trigger("Text2.DblClick"));
    }
    EXPECT_EQ(M().EntryLine().find_first_of("\t\r\n"), std::string::npos);
    EXPECT_EQ(View().texts["Text2"], M().EntryLine());  // the box shows the line as kept
    ASSERT_TRUE(M().Trigger("cmdLyricIns"));
    EXPECT_EQ(M().Song().Words, c.words);
    ASSERT_TRUE(M().Trigger("mnUndo"));
    ASSERT_TRUE(M().Trigger("mnRedo"));
    EXPECT_EQ(M().Song().Words, c.words);
  }
}

TEST_F(EditMenuTest, ACharacterTheProjectFileWouldChangeIsTurnedVisiblyOrRefused) {
  // Every character CP932 keeps only as another one (or drops). The ones a
  // Japanese lyric means as the CP932 character of the same look become it
  // in the line before it is poured; the others are refused, as are
  // characters CP932 cannot hold at all.
  struct Case {
    char32_t cp;
    std::string becomes;  // "" when refused
  };
  std::vector<Case> cases = {
      {0x301C, "～"}, {0x2014, "―"}, {0x2212, "－"}, {0x00A2, "￠"}, {0x00A3, "￡"},
      {0x00AC, "￢"}, {0x2016, "∥"}, {0x00A5, ""},  {0x203E, ""},
  };
  for (char32_t tag = 0xE0000; tag <= 0xE007F; ++tag) cases.push_back({tag, ""});

  for (const Case& c : cases) {
    const std::string ch = test::Utf8Of(c.cp);
    SCOPED_TRACE(static_cast<uint32_t>(c.cp));
    SetSong({}, {});
    Ui().messages.clear();
    M().EntryLineEdited("\"ら" + ch + "\"");
    ASSERT_TRUE(M().Trigger("cmdLyricIns"));
    if (c.becomes.empty()) {
      EXPECT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(M().Song().NoteCount(), 0);
      continue;
    }
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_EQ(View().texts["Text2"], "\"ら" + c.becomes + "\"");
    ASSERT_EQ(M().Song().NoteCount(), 1);
    EXPECT_EQ(M().Song().Words[0], "ら" + c.becomes);
    // Saved and opened again, the lyric is the one shown.
    NoteSequence again;
    ProjectSettings settings;
    int32_t first = 0;
    ASSERT_EQ(ReadProjectBytes(FormatProjectBytes(ProjectSettings{}, M().Song()), settings, first, again), 1);
    EXPECT_EQ(again.Words[0], M().Song().Words[0]);
  }
  // A song that still holds such a character (typed before, or brought in
  // by a plug-in) is named by the question asked before a save.
  SetSong({"〜", "あ", "¥"}, {480, 480, 480});
  EXPECT_EQ(NotesWithUnsavableText(M().Song()), (std::vector<int32_t>{0, 2}));
}

}  // namespace
}  // namespace nesk::test
