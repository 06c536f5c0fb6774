/*
 * Checks the arithmetic that needs no drawing: turning twips into notes and lengths and back,
 * holding scroll values in range, placing the window's parts, and scrolling to a song or a note.
 * The tests set up plain views and sequences, call one function and compare the numbers. A
 * ScrollRange is written as value, minimum, maximum, and a TwipRect as left, top, width, height.
 */
#include <gtest/gtest.h>

#include "pianoroll/RollScroll.h"
#include "pianoroll/RollView.h"

using namespace nesk;

TEST(RollView, MapsRowsKeysAndLengths) {
  RollView v;
  v.VScroll1 = {1, 1, 60};
  EXPECT_EQ(v.NoteRowTop(84), -210);  // row 0 lies above the view at value 1
  EXPECT_EQ(v.NoteRowTop(83), 0);
  // A y goes to the row that contains it, rounding towards the top: 209 is still in the row of 83,
  // and -1 is already in the row of 84.
  EXPECT_EQ(v.NoteAtY(0), 83);
  EXPECT_EQ(v.NoteAtY(209), 83);
  EXPECT_EQ(v.NoteAtY(210), 82);
  EXPECT_EQ(v.NoteAtY(-1), 84);
  EXPECT_EQ(v.NoteRowCentre(83), 105);
  // A dragged box's top goes to the nearest row, halves to the even note.
  EXPECT_EQ(v.NoteAtRowTop(104), 83);
  EXPECT_EQ(v.NoteAtRowTop(106), 82);
  EXPECT_EQ(v.NoteAtRowTop(105), 82);
  EXPECT_EQ(v.NoteAtRowTop(-105), 84);
  EXPECT_EQ(v.BeatWidth(), 960);
  v.HScroll1 = {3, 0, 32};
  // At two length units a twip, 480 twips are 960 units, and three scroll steps of a quarter note
  // are added.
  EXPECT_EQ(v.LengthAtX(480), 960 + 3 * 1920);
  EXPECT_EQ(v.RollFontPoints(), 9);
  v.RowHeight = 360;
  EXPECT_EQ(v.RollFontPoints(), 14);
}

TEST(RollView, ScrollValueStaysWithinItsRange) {
  ScrollRange r{50, 1, 60};
  // The result tells whether Value had to change. Raising the maximum again later does not bring
  // the old 50 back.
  EXPECT_TRUE(r.SetMax(40));
  EXPECT_EQ(r.Value, 40);
  EXPECT_FALSE(r.SetMax(80));
  EXPECT_EQ(r.Value, 40);
  EXPECT_TRUE(r.SetValue(0));
  EXPECT_EQ(r.Value, 1);
  r.SetMax(0);  // a maximum below the minimum keeps the minimum
  EXPECT_EQ(r.Value, 1);
}

TEST(RollWindowLayout, FollowsTheWindowSize) {
  struct Case {
    double w, h;
    // For 12000 by 9000 the roll is 12000 - 1320 - 255 = 10425 wide and 9000 - 1200 - 255 - 375 =
    // 7170 high, 375 being the last argument. The vertical bar gives up 2 * 255 of that height to
    // the two buttons below it.
    canvas::TwipRect roll, keyboard, ruler, hbar, vbar, small, large, view;
  } cases[] = {
      {12000, 9000,
       {1320, 1200, 10425, 7170}, {0, 1200, 1320, 7170}, {1320, 780, 10680, 420},
       {1440, 8370, 10425, 255}, {11745, 1200, 255, 6660}, {11745, 7860, 255, 255},
       {11745, 8115, 255, 255}, {840, 8370, 255, 255}},
      {6000, 4000,
       {1320, 1200, 4425, 2170}, {0, 1200, 1320, 2170}, {1320, 780, 4680, 420},
       {1440, 3370, 4425, 255}, {5745, 1200, 255, 1660}, {5745, 2860, 255, 255},
       {5745, 3115, 255, 255}, {840, 3370, 255, 255}},
  };
  for (const Case& c : cases) {
    const RollWindowLayout l = ResizeRollWindow(InitialRollWindowLayout(), c.w, c.h, 375);
    EXPECT_EQ(l.Picture2, c.roll) << c.w;
    EXPECT_EQ(l.Picture3, c.keyboard) << c.w;
    EXPECT_EQ(l.Picture4, c.ruler) << c.w;
    EXPECT_EQ(l.HScroll1, c.hbar) << c.w;
    EXPECT_EQ(l.VScroll1, c.vbar) << c.w;
    EXPECT_EQ(l.cmdHeightSmall, c.small) << c.w;
    EXPECT_EQ(l.cmdHeightLarge, c.large) << c.w;
    EXPECT_EQ(l.chkView, c.view) << c.w;
    EXPECT_EQ(l.chkCurve.top, c.view.top) << c.w;
    EXPECT_EQ(l.line3Y2, c.roll.height) << c.w;
  }
}

TEST(RollWindowLayout, ATinyWindowKeepsSizesThatWouldBeNegative) {
  const RollWindowLayout before = ResizeRollWindow(InitialRollWindowLayout(), 12000, 9000, 375);
  // The width would be 500 - 1320 - 255 = -1075 and the height 1000 - 1200 - 255 - 375 = -830.
  // Both keep the value from the layout passed in, so the result depends on the previous size.
  const RollWindowLayout l = ResizeRollWindow(before, 500, 1000, 375);
  EXPECT_EQ(l.Picture2.width, before.Picture2.width);
  EXPECT_EQ(l.Picture2.height, before.Picture2.height);
  EXPECT_EQ(l.Picture4.width, before.Picture4.width);
  // The row-height buttons still sit directly below the vertical bar.
  EXPECT_EQ(l.cmdHeightSmall.top, l.VScroll1.top + l.VScroll1.height);
  EXPECT_EQ(l.cmdHeightLarge.top, l.cmdHeightSmall.top + 255);
}

// A roll 4095 twips high shows 19 whole rows of 210 twips; row r shows note
// 84 - r.
TEST(RollScroll, TheSungNotesAreBroughtIntoTheRowsShown) {
  struct Case {
    const char* what;
    std::vector<int32_t> notes;
    std::vector<std::string> words;
    int32_t max;
    bool moved;
    // At value 28 the rows 28 to 46 show notes 56 to 38. Notes 24 to 36 take rows 48 to 60; their
    // middle, 54, less 9 rows gives 45. When the span needs more than 19 rows the highest note
    // goes on top: 84 - 60 = 24.
    int32_t value;
  } cases[] = {
      {"below the view: centred", {24, 36, 30}, {"a", "b", "c"}, 66, true, 45},
      {"above the view: centred", {72, 70}, {"a", "b"}, 66, true, 4},
      {"already in view", {56, 50}, {"a", "b"}, 66, false, 28},
      {"filling the whole rows exactly", {38, 56}, {"a", "b"}, 66, false, 28},
      {"one row too many: the highest note on top", {37, 56}, {"a", "b"}, 66, false, 28},
      {"far more rows than shown", {10, 60}, {"a", "b"}, 66, true, 24},
      {"held by the scroll range", {0, 2}, {"a", "b"}, 60, true, 60},
      {"rests have no pitch", {0, 50}, {"R", "b"}, 66, false, 28},
      {"no sung note", {0, 84}, {"R", "R"}, 66, false, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoteSequence s;
    s.Notes = c.notes;
    s.Words = c.words;
    s.Lengs.assign(c.notes.size(), 1920);
    s.Datas.assign(c.notes.size(), "");
    RollView v;
    v.VScroll1 = {28, 1, c.max};
    EXPECT_EQ(ScrollRowsToSong(v, s, 4095), c.moved);
    EXPECT_EQ(v.VScroll1.Value, c.value);
  }
}

TEST(RollScroll, ScrollToNoteAndNoteToInSideWindow) {
  NoteSequence s;
  s.Lengs = {1920 * 10, 960, 1920, 30};
  s.Words = {"a", "b", "c", "d"};
  s.Notes = {0, 0, 0, 0};
  s.Datas = {"", "", "", ""};
  RollView v;
  v.RollWidth = 8640;
  v.HScroll1 = {0, 0, 40};
  ScrollToNote(v, s, 1, 1);
  // Note 1 starts after 19200 units, ten quarter notes; a margin of one leaves 9.
  EXPECT_EQ(v.HScroll1.Value, 9);
  ScrollToNote(v, s, 2, 0.5);  // a margin of 0.5 rounds to 0
  EXPECT_EQ(v.HScroll1.Value, 10);  // Int(10.5)
  ScrollToNote(v, s, 0, 1);  // Int(-1) is held at the minimum
  EXPECT_EQ(v.HScroll1.Value, 0);

  // Limit: (8640 - 255 - 1650) * 2 = 13470 length units of view.
  struct Case {
    int32_t hscroll, index;
    // True means the note counted as outside, even when the scroll value ends up the same, as in
    // the first case.
    bool moved;
    int32_t value;
  } cases[] = {
      {0, 0, true, 0},    // starts at the left edge: counts as outside
      {9, 1, false, 9},   // comfortably inside
      {3, 1, true, 10},   // its end lies past the limit
      {11, 1, true, 10},  // left of the view
      {0, 4, false, 0},   // outside the song
      {0, -1, false, 0},
  };
  for (const Case& c : cases) {
    v.HScroll1.Value = c.hscroll;
    EXPECT_EQ(NoteToInSideWindow(v, s, c.index), c.moved) << c.hscroll << " " << c.index;
    EXPECT_EQ(v.HScroll1.Value, c.value) << c.hscroll << " " << c.index;
  }
}
