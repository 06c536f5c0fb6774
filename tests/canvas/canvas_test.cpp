/*
 * Checks the drawing code through plain numbers and text, with no window or real font. Display
 * lists are compared by their dump, one line a command, so a change in the dump's wording or in
 * the order of commands fails here too. A text measure of fixed character size makes the feedback
 * label's box predictable.
 */
#include <gtest/gtest.h>

#include "canvas/DisplayList.h"
#include "canvas/Feedback.h"
#include "canvas/Geometry.h"
#include "canvas/TextMeasure.h"

using namespace nesk::canvas;

TEST(CanvasGeometry, PixelsComeFromTwipsByFloor) {
  struct Case {
    double twips;
    int pixel;
  } cases[] = {{0, 0}, {14, 0}, {15, 1}, {29.9, 1}, {-1, -1}, {-15, -1}, {-16, -2}, {-45, -3}};
  for (const Case& c : cases) EXPECT_EQ(TwipsToPixels(c.twips), c.pixel) << c.twips;
}

// A half goes up: 7.5 twips is half a pixel and snaps to 15. Below zero, -7 is nearer 0 and -8
// nearer -15.
TEST(CanvasGeometry, SnapToPixelRoundsToNearestEdge) {
  struct Case {
    double twips;
    double snapped;
  } cases[] = {{0, 0}, {7, 0}, {7.5, 15}, {8, 15}, {960, 960}, {967, 960}, {-8, -15}, {-7, 0}};
  for (const Case& c : cases) EXPECT_EQ(SnapToPixel(c.twips), c.snapped) << c.twips;
}

TEST(CanvasGeometry, RectContainsLeftAndTopEdgesOnly) {
  const TwipRect r{100, 200, 60, 30};
  EXPECT_TRUE(r.Contains(100, 200));
  EXPECT_TRUE(r.Contains(159, 229));
  EXPECT_FALSE(r.Contains(160, 200));
  EXPECT_FALSE(r.Contains(100, 230));
  EXPECT_FALSE(r.Contains(99.5, 210));
}

TEST(DisplayListDump, EveryCommandKindHasAStableLine) {
  DisplayList list;
  list.FillBox(0, 210, 945, 120, Rgb(192, 192, 192));
  list.Box(15, 30, 60.5, -45, Rgb(255, 0, 0), 2, LineStyle::Dash);
  list.Line(-45, 0, -45, 5295, Rgb(0, 128, 255));
  // Red is the lowest byte of a colour number, so 0x123456 dumps as #563412. Pen width 1 and a
  // solid style are left out of the dump.
  list.Line(0, 0, 10, 10, 0x123456, 1, LineStyle::Dot);
  // The size holds for the texts that follow and has no dump line of its own; after a size of 0
  // the texts name none.
  list.SetFontPoints(9);
  list.Text(30, 15, "さ\"くら", 0);
  list.SetFontPoints(0);
  list.Text(500, 0, "1", Rgb(1, 2, 3), TextAlign::Center);
  list.Text(500, 0, "x", Rgb(1, 2, 3), TextAlign::Right);
  list.Dot(7.25, 3, Rgb(255, 255, 255));
  EXPECT_EQ(DumpDisplayList(list),
            "fill 0 210 945 120 #C0C0C0\n"
            "box 15 30 60.5 -45 #FF0000 pen=2 dash\n"
            "line -45 0 -45 5295 #0080FF\n"
            "line 0 0 10 10 #563412 dot\n"
            "text 30 15 #000000 9pt \"さ\"くら\"\n"
            "text 500 0 #010203 center \"1\"\n"
            "text 500 0 #010203 right \"x\"\n"
            "dot 7.25 3 #FFFFFF\n");
}

TEST(DisplayListDump, AppendKeepsOrder) {
  DisplayList a, b;
  a.Dot(1, 1, 0);
  b.Dot(2, 2, 0);
  b.Dot(3, 3, 0);
  a.Append(b);
  EXPECT_EQ(DumpDisplayList(a), "dot 1 1 #000000\ndot 2 2 #000000\ndot 3 3 #000000\n");
}

TEST(TextMeasureFixed, CountsCharactersNotBytes) {
  FixedTextMeasure m(120, 180);
  EXPECT_EQ(m.TextWidth("", 9), 0);
  EXPECT_EQ(m.TextWidth("abc", 9), 360);
  // Three characters, though nine bytes in UTF-8: 3 * 120 = 360.
  EXPECT_EQ(m.TextWidth("さくら", 9), 360);
  EXPECT_EQ(m.TextHeight(20), 180);
}

TEST(FeedbackControls, OnlyVisibleControlsAreDrawnInTheirDesign) {
  FeedbackControls fb;
  FixedTextMeasure m(100, 180);
  DisplayList list;
  AppendFeedback(fb, m, 9, list);
  EXPECT_TRUE(list.empty());

  // Border colour and thickness are passed back unchanged, so the dump shows the defaults. The box
  // comes out 15 twips smaller each way (975 to 960, 225 to 210), because its far corner pixel is
  // painted too.
  fb.Shape1 = {true, {960, 420, 975, 225}, fb.Shape1.border, fb.Shape1.borderPixels};
  fb.lbNumber.visible = true;
  fb.lbNumber.left = 960;
  fb.lbNumber.top = 210;
  // The wide space counts as a character: 4 * 100 = 400 twips, less one pixel gives the fill width
  // of 385.
  fb.lbNumber.caption = "100\u3000";
  fb.Line1 = {true, 300, 0, 300, 5295, fb.Line1.colour};
  fb.Line3.visible = true;
  AppendFeedback(fb, m, 9, list);
  EXPECT_EQ(DumpDisplayList(list),
            "box 960 420 960 210 #808080 pen=2\n"
            "fill 960 210 385 165 #FFFFFF\n"
            "text 960 210 #000000 9pt \"100\u3000\"\n"
            "line 300 0 300 5295 #FF0000\n"
            "line 0 0 0 0 #000000\n");

  fb.HideDragFeedback();
  // AppendFeedback adds to the list, so the earlier commands must go first.
  list.Clear();
  AppendFeedback(fb, m, 9, list);
  EXPECT_EQ(DumpDisplayList(list), "line 0 0 0 0 #000000\n");  // the play line stays
}
