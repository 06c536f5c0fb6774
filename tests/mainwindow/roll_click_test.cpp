// Clicks and drags on notes whose neighbours lie out of view, headless
// through the main window's model.
#include <string>
#include <vector>

#include "model_fixture.h"
#include "song_words.h"

namespace nesk {
namespace {

class RollClickTest : public test::ModelTest {
 protected:
  // Notes of one length on the given keys; the view at the song's start with
  // key row 28 at the top, so keys above 56 lie above the visible rows.
  void SetSong(const std::vector<int32_t>& keys) {
    std::vector<std::string> words;
    for (size_t k = 0; k < keys.size(); ++k) words.push_back(std::string(1, static_cast<char>('a' + k)));
    test::FillSong(M().Song(), words, 1920, 40);
    M().Song().Notes = std::vector<int32_t>(keys.begin(), keys.end());
    RollView& v = M().Roll().View;
    v.RollWidth = 12000;
    v.RollHeight = 6000;
    v.VScroll1 = {28, 1, 60};
    v.HScroll1 = {0, 0, 1000};
    M().RedrawRoll();
    M().Editor().SetModified(false);
  }
  const NoteLayoutRec& Box(int32_t i) { return M().Roll().Layout.NoteLayout[static_cast<size_t>(i)]; }
  // Presses on note i's box, moves by dy and releases there.
  void Drag(int32_t i, double dy) {
    canvas::PointerEvent e;
    e.button = canvas::kButtonLeft;
    e.x = Box(i).left + 30;
    e.y = Box(i).top + 100;
    M().RollPress(e);
    e.y += dy;
    if (dy != 0) M().RollMove(e);
    M().RollRelease(e);
  }
  int32_t Steps() { return M().Editor().History().UndoCount; }
};

TEST_F(RollClickTest, AClickBesideAHiddenNoteSelectsAndRecordsNothing) {
  struct Case {
    const char* what;
    std::vector<int32_t> keys;
    int32_t clicked;
  } cases[] = {
      {"the first note, the second's row above the view", {40, 82, 40}, 0},
      {"a later note, the next one's row above the view", {40, 40, 82, 40}, 1},
      {"the first note, its own neighbour shown", {40, 40, 82}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetSong(c.keys);
    M().Editor().ClearUndoSteps();
    const std::vector<std::string> words = M().Song().Words;
    Drag(c.clicked, 0);
    EXPECT_EQ(M().Song().Words, words);
    EXPECT_EQ(M().Song().Notes, c.keys);
    EXPECT_EQ(Steps(), 0);
    EXPECT_FALSE(M().Editor().ProjectModified());
    EXPECT_EQ(M().Song().SelStart, c.clicked);
    EXPECT_EQ(M().Song().SelEnd, c.clicked);
  }
}

// A press and release without a move on a Mode2 pitch point or vibrato
// handle changes nothing: no step, the note's text as it was and the title
// without the modified mark.
TEST_F(RollClickTest, AClickWithoutAMoveOnAPitchPointOrVibratoHandleRecordsNothing) {
  SetSong({36, 38, 38});
  const std::string data = "\t\t\t\t\tPBS=-40;0\\nPBW=80 120\\nPBY=10\\nPBM=s\\nVBR=65 180 35 20 20 0 0 100";
  M().Song().Datas[1] = data;
  M().Song().SelStart = M().Song().SelEnd = 1;
  EditorSettings().Mode2 = true;
  M().Roll().View.ShowCurve = true;
  M().RedrawRoll();
  M().Editor().ClearUndoSteps();
  M().Editor().SetModified(false);
  const RollLayout& layout = M().Roll().Layout;
  ASSERT_EQ(layout.PitchPointRects.size(), 3u);
  ASSERT_EQ(layout.VibratoHandleRects.size(), 8u);
  struct Target {
    std::string what;
    double x, y;
    RollDragKind kind;
  };
  std::vector<Target> targets;
  for (size_t k = 0; k < layout.PitchPointRects.size(); ++k) {
    const RollRect& p = layout.PitchPointRects[k];
    targets.push_back({"pitch point " + std::to_string(k), p.left, p.top, RollDragKind::PitchPoint});
  }
  for (size_t k = 0; k < layout.VibratoHandleRects.size(); ++k) {
    const RollRect& h = layout.VibratoHandleRects[k];
    targets.push_back({"vibrato handle " + std::to_string(k), h.left + 1, h.top + 1, RollDragKind::Vibrato});
  }
  for (const Target& t : targets) {
    SCOPED_TRACE(t.what);
    canvas::PointerEvent e;
    e.button = canvas::kButtonLeft;
    e.x = t.x;
    e.y = t.y;
    M().RollPress(e);
    ASSERT_EQ(M().Gestures().ActiveDrag(), t.kind);
    M().RollRelease(e);
    EXPECT_EQ(M().Song().Datas[1], data);
    EXPECT_EQ(Steps(), 0);
    EXPECT_FALSE(M().Editor().ProjectModified());
    EXPECT_EQ(View().title.find("(*)"), std::string::npos) << View().title;
    EXPECT_EQ(M().Song().SelStart, 1);
  }
}

TEST_F(RollClickTest, AGroupDragFromTheFirstNoteMovesTheGroupUp) {
  EditorSettings().MultiMove = true;
  SetSong({40, 82, 40});
  M().Song().SelStart = 0;
  M().Song().SelEnd = 2;
  Drag(0, -2.0 * M().Roll().View.RowHeight);
  EXPECT_EQ(M().Song().Words, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(M().Song().Notes, (std::vector<int32_t>{42, 83, 42}));
  EXPECT_EQ(Steps(), 1);
  M().Trigger("mnUndo");
  EXPECT_EQ(M().Song().Notes, (std::vector<int32_t>{40, 82, 40}));
}

}  // namespace
}  // namespace nesk
