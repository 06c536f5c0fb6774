// The ruler's note finding and popup, the label box, the tempo box, and the
// label and tempo-mark commands, headless.
#include <string>
#include <vector>

#include "mainwindow/RulerLabels.h"
#include "model_fixture.h"
#include "songdata/NoteData.h"

namespace nesk {
namespace {

// Drives the main window model through pointer events and menu commands, then reads back popups,
// note options and the undo count.
class RulerTest : public test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    NoteSequence& s = M().Song();
    s.Words = {"a", "b", "c"};
    s.Notes = {36, 38, 40};
    s.Lengs = {480, 480, 480};
    s.Datas = {"", "", ""};
    s.SelStart = s.SelEnd = 0;
    LayOut();
    // SetUp writes the song directly, so the modified mark is cleared here; a mark seen later then
    // comes from the command under test.
    M().Editor().SetModified(false);
  }
  // Boxes at 100-300, 300-500, 500-700 twips.
  void LayOut() {
    // assign replaces whatever layout was there, so calling LayOut again gives the same three
    // boxes.
    M().Roll().Layout.NoteLayout.assign(3, NoteLayoutRec{});
    for (int i = 0; i < 3; ++i) {
      M().Roll().Layout.NoteLayout[i].left = 100.0f + 200.0f * i;
      M().Roll().Layout.NoteLayout[i].width = 200;
    }
  }
  // Writes straight into the note's option string, so preparing a label adds no undo step and
  // Steps() still counts just the commands.
  void Label(int32_t note, const std::string& label) {
    SetNoteOption(M().Song().Datas[static_cast<size_t>(note)], "label", label);
  }
  // A label or tempo that was removed reads back as an empty string.
  std::string Option(int32_t note, const char* key) {
    return GetNoteOption(M().Song().Datas[static_cast<size_t>(note)], key);
  }
  // Lays the boxes out again before pressing, so x means the same place whatever earlier commands
  // did to the layout.
  void RightClick(double x) {
    LayOut();
    canvas::PointerEvent e;
    e.button = canvas::kButtonRight;
    e.x = x;
    e.y = 200;
    RulerPress(M(), e);
    RulerRelease(M(), e);
  }
  int32_t Steps() { return M().Editor().History().UndoCount; }
  // Returned by reference so a test can choose the note a popup command works on without pressing
  // the ruler; -1 stands for no note.
  int32_t& PopupNote() { return M().Gestures().State().PopupNote; }
  // The items of the last ruler popup that were shown, outside "移動".
  std::vector<std::string> TopItemsShown() {
    std::vector<std::string> shown;
    // back() needs at least one recorded popup, so callers check for that first. Items keep their
    // recorded order, which the expected lists rely on.
    for (const auto& [name, visible] : View().popups.back().visible) {
      const bool inJumper = name == "mnSeparator35" || name == "mnNoteSelectTop2" || name == "mnNoteSelectEnd2";
      if (visible && !inJumper) shown.push_back(name);
    }
    return shown;
  }
};

TEST_F(RulerTest, APressFindsTheNoteStrictlyInsideItsBox) {
  // Note 1 gets both a label and a tempo, so its popup offers renaming and deleting; note 0 has
  // neither and offers adding a label and setting a tempo.
  Label(1, "L");
  SetNoteOption(M().Song().Datas[1], "tempo", "140.00");
  struct Case {
    double x;
    int32_t note;
    std::vector<std::string> shown;
  } cases[] = {
      {300, -1, {"mnJumper"}},  // the boundary between two notes
      {700, -1, {"mnJumper"}},  // right edge of the last note
      {900, -1, {"mnJumper"}},  // past the last note
      {150, 0, {"mnJumper", "mnLabelAdd", "mnSeparator32", "mnSetTempo2"}},
      {301, 1, {"mnJumper", "mnLabelName", "mnLabelDel", "mnSeparator32", "mnSetTempo2", "mnTempoDel"}},
  };
  // Both edges are excluded: 300 ends note 0 and begins note 1 yet finds neither, while 301 finds
  // note 1. Without a note, just the jump submenu is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    RightClick(c.x);
    EXPECT_EQ(PopupNote(), c.note);
    ASSERT_FALSE(View().popups.empty());
    EXPECT_EQ(View().popups.back().menu, "mnLabelTempo");
    EXPECT_EQ(TopItemsShown(), c.shown);
  }
}

TEST_F(RulerTest, ARightPressFramesTheNoteUntilTheRelease) {
  LayOut();
  canvas::PointerEvent e;
  e.button = canvas::kButtonRight;
  e.x = 350;
  RulerPress(M(), e);
  EXPECT_TRUE(M().Ruler().frameVisible);
  // 350 lies in note 1's box, 300 to 500. The frame starts 15 before the box (285) and is 15
  // narrower than it (185).
  EXPECT_EQ(M().Ruler().frameLeft, 285);
  EXPECT_EQ(M().Ruler().frameWidth, 185);
  RulerRelease(M(), e);
  EXPECT_FALSE(M().Ruler().frameVisible);
  EXPECT_EQ(View().popups.size(), 1u);
}

TEST_F(RulerTest, TheLabelBoxCommitsOneStepOnFocusLoss) {
  PopupNote() = 1;
  ASSERT_TRUE(M().Trigger("mnLabelAdd"));
  // A reference, so the checks after each commit see the box's current state.
  const LabelEditorState& box = M().Ruler().labelEditor;
  EXPECT_TRUE(box.visible);
  EXPECT_EQ(box.tag, "1");
  // The box opens 15 right of the note's left edge at 300; 900 is its width for a short or empty
  // label.
  EXPECT_EQ(box.left, 315);
  EXPECT_EQ(box.width, 900);
  EXPECT_EQ(box.text, "");

  // Outer spaces are trimmed and the comma becomes a space, which next to the existing one leaves
  // two between the words.
  CommitLabelEditor(M(), "  verse, one ");
  EXPECT_EQ(Option(1, "label"), "verse  one");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(M().Editor().History().UndoCaptions.back(), GetMessageText("ラベルの変更"));
  EXPECT_TRUE(M().Editor().ProjectModified());
  EXPECT_FALSE(box.visible);
  EXPECT_EQ(box.tag, "");

  // A second focus loss after the commit does nothing.
  CommitLabelEditor(M(), "other");
  EXPECT_EQ(Option(1, "label"), "verse  one");

  // Unchanged text records nothing; an empty text removes the label.
  ASSERT_TRUE(M().Trigger("mnLabelName"));
  EXPECT_EQ(box.text, "verse  one");
  CommitLabelEditor(M(), "verse  one");
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(M().Trigger("mnLabelName"));
  // A lone space is trimmed to nothing, so it counts as an empty label and removes the old one in
  // one undoable step.
  CommitLabelEditor(M(), " ");
  EXPECT_EQ(Option(1, "label"), "");
  EXPECT_EQ(Steps(), 2);
  M().Trigger("mnUndo");
  EXPECT_EQ(Option(1, "label"), "verse  one");
}

TEST_F(RulerTest, TheLabelBoxGrowsWithALongLabel) {
  Label(0, std::string(200, 'x'));
  PopupNote() = 0;
  ASSERT_TRUE(M().Trigger("mnLabelName"));
  const double w = M().RulerMeasure().TextWidth(std::string(200, 'x'), 0);
  // 840 plus the margin of 60 is 900, the usual width. Below that the minimum would apply and the
  // next check would not test growth.
  ASSERT_GE(w, 840);
  EXPECT_EQ(M().Ruler().labelEditor.width, w + 60);
}

// The tempos the project file takes back: nearest whole number (halves to
// even) 4..600. A refusal says the range; a value that is not new is no
// refusal and changes nothing.
TEST_F(RulerTest, TheTempoBoxTakesTheProjectFilesTempiAndSaysWhyItRefuses) {
  const std::string refusal = "テンポは 3.5 から 600 の範囲で指定してください。";
  // The range check uses the rounded value but the tempo is kept as typed: 2.5 rounds to 2 and is
  // refused, 3.5 rounds to 4 and stays 3.5, 600.5 rounds to 600 and stays 600.5. Text after a
  // leading number is ignored, so 150x gives 150.
  struct Case {
    const char* answer;
    float tempo;
    bool refused;
  } cases[] = {
      {"3.4", 120, true},  {"2.5", 120, true},     {"600.6", 120, true}, {"601", 120, true},
      {"-60", 120, true},  {"abc", 120, true},     {"120", 120, false},  {"3.5", 3.5f, false},
      {"600", 600, false}, {"600.5", 600.5f, false}, {"10", 10, false},  {"150x", 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case starts again from 120 and an unmodified project, so the mark below depends on that
    // case alone.
    M().Project().Tempo = 120;
    M().Editor().SetModified(false);
    Ui().messages.clear();
    Ui().inputAnswers = {std::string(c.answer)};
    TempoBoxClick(M());
    EXPECT_EQ(Ui().inputShown.back(), "120");
    EXPECT_EQ(M().Project().Tempo, c.tempo);
    EXPECT_EQ(M().Editor().ProjectModified(), c.tempo != 120);
    EXPECT_EQ(Ui().Texts(), c.refused ? std::vector<std::string>{refusal} : std::vector<std::string>{});
    // The project's tempo is changed outside the undo history, unlike a note's tempo mark, and the
    // focus returns to Picture2 even after a refusal.
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(View().lastFocus, "Picture2");
  }
  // Cancel changes nothing.
  M().Project().Tempo = 120;
  Ui().inputAnswers = {std::nullopt};
  TempoBoxClick(M());
  EXPECT_EQ(M().Project().Tempo, 120);
}

TEST_F(RulerTest, TheTempoStatusShowsTheQuarterNoteInSeconds) {
  // A quarter note lasts 60 / tempo seconds: 60 / 120 = 0.5 and 60 / 150 = 0.4.
  M().ShowTempoStatus(120);
  EXPECT_EQ(View().panels[1], "0.500000 sec");
  EXPECT_EQ(View().texts["txtTempo"], "120.00");
  M().ShowTempoStatus(150);
  EXPECT_EQ(View().panels[1], "0.400000 sec");
}

TEST_F(RulerTest, TheJumpListFollowsTheLabels) {
  Label(0, "A");
  Label(2, "B");
  // A press past the last note still rebuilds the jump list, and leaves PopupNote at -1.
  RightClick(900);
  EXPECT_EQ(M().Ruler().jumpList, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(View().menuLists["mnJump"], (std::vector<std::string>{"A", "B"}));

  // Jumping to B scrolls the roll to note 2 and leaves the selection.
  M().Song().SelStart = M().Song().SelEnd = 1;
  // The index counts list entries from 1, not notes: B is the second entry of A, B.
  ASSERT_TRUE(M().Trigger("mnJump", 2));
  EXPECT_EQ(M().Song().SelStart, 1);

  // The last press found no note, so the note to delete from has to be set by hand.
  PopupNote() = 0;
  ASSERT_TRUE(M().Trigger("mnLabelDel"));
  EXPECT_EQ(M().Editor().History().UndoCaptions.back(), GetMessageText("ラベルの削除"));
  RightClick(900);
  EXPECT_EQ(View().menuLists["mnJump"], (std::vector<std::string>{"B"}));

  // The list still says B while note 2's label is gone: the jump finds nothing.
  Label(2, "");
  // A copy, not a reference, so a scroll made by the jump would show as a difference.
  const auto scrollsBefore = View().scrollValues;
  ASSERT_TRUE(M().Trigger("mnJump", 1));
  EXPECT_EQ(View().scrollValues, scrollsBefore);

  // Building the menu again drops the stale entry; with no labels left it returns 0.
  EXPECT_EQ(ShowRulerMenu(M()), 0);
  EXPECT_EQ(View().menuLists["mnJump"], (std::vector<std::string>{}));

  // Go to label with no label pops nothing up; with one it shows the list alone.
  const size_t popups = View().popups.size();
  ASSERT_TRUE(M().Trigger("mnGotoLabel"));
  EXPECT_EQ(View().popups.size(), popups);
  Label(1, "C");
  ASSERT_TRUE(M().Trigger("mnGotoLabel"));
  ASSERT_EQ(View().popups.size(), popups + 1);
  EXPECT_EQ(View().popups.back().menu, "mnJumper");
}

TEST_F(RulerTest, ATempoMarkIsSetWithinTheProjectFilesRangeAndDeleted) {
  // The cases build on each other: mark and steps are running totals, so a refused or cancelled
  // answer must leave the previous row's values in place.
  struct Case {
    std::optional<std::string> answer;
    std::string mark;
    int32_t steps;
    bool refused;
  } cases[] = {
      {std::nullopt, "", 0, false},  // Cancel
      {"140", "140.00", 1, false},
      {"-60", "140.00", 1, true},    // no negative tempo enters the song
      {"3.4", "140.00", 1, true},
      {"600.6", "140.00", 1, true},
      {"3.5", "3.50", 2, false},     // the reader rounds it to 4
      {"600", "600.00", 3, false},
      {"abc", "", 4, false},         // no number removes the mark
  };
  PopupNote() = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or("cancel"));
    Ui().messages.clear();
    Ui().inputAnswers = {c.answer};
    ASSERT_TRUE(M().Trigger("mnSetTempo"));
    EXPECT_EQ(Option(1, "tempo"), c.mark);
    EXPECT_EQ(Steps(), c.steps);
    EXPECT_EQ(Ui().Texts(), c.refused ? std::vector<std::string>{"テンポは 3.5 から 600 の範囲で指定してください。"}
                                      : std::vector<std::string>{});
  }
  EXPECT_EQ(Ui().inputCaptions.back(), GetMessageText("テンポの設定"));
  // Undoes the last row, where abc removed the mark, so the 600.00 set before it comes back.
  M().Trigger("mnUndo");
  EXPECT_EQ(Option(1, "tempo"), "600.00");
  EXPECT_EQ(View().texts["txtTempo"], "600.00");

  ASSERT_TRUE(M().Trigger("mnTempoDel"));
  EXPECT_EQ(Option(1, "tempo"), "");
  EXPECT_EQ(M().Editor().History().UndoCaptions.back(), GetMessageText("テンポ設定を削除"));
  M().Trigger("mnUndo");
  EXPECT_EQ(Option(1, "tempo"), "600.00");
}

TEST_F(RulerTest, SettingATempoWithoutANoteIsAnError) {
  // With no note chosen the command must report a message and leave the undo history alone, rather
  // than index the song with -1.
  PopupNote() = -1;
  M().Trigger("mnSetTempo2");
  EXPECT_FALSE(Ui().messages.empty());
  EXPECT_EQ(Steps(), 0);
}

}  // namespace
}  // namespace nesk
