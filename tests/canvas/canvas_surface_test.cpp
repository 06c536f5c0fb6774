/*
 * Paints display lists on a surface and reads single pixels back, so each expectation rests on 15
 * twips making one pixel. Replay changes the lasting picture, while an overlay shows up only in
 * the composed image. Further tests send a mouse press through Qt, to see it arrive in twips, and
 * measure text with Qt's fonts.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "canvas/CanvasSurface.h"

using namespace nesk::canvas;

namespace {
QColor At(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }
}  // namespace

class CanvasSurfaceTest : public ::testing::Test {};

TEST_F(CanvasSurfaceTest, ReplaysAtFifteenTwipsPerPixelByFloor) {
  CanvasSurface s;
  s.resize(20, 10);
  DisplayList list;
  list.FillBox(0, 0, 300, 150, Rgb(255, 255, 255));
  // Twips 15..45 cover pixels 1..3, both corners included.
  list.FillBox(15, 15, 30, 0, Rgb(255, 0, 0));
  // A box left of zero stays off the surface: -20..-10 is pixels -2..-1.
  list.FillBox(-20, 60, 10, 0, Rgb(0, 0, 255));
  // A vertical line at x 149 is pixel 9.
  list.Line(149, 75, 149, 120, Rgb(0, 255, 0));
  // Floor puts x -1 in pixel column -1, off the surface. Rounding towards zero would blacken
  // column 0 of row 9 (135 / 15), which the last check expects white.
  list.Dot(-1, 135, Rgb(0, 0, 0));
  s.Replay(list);
  const QImage& img = s.Picture();
  EXPECT_EQ(At(img, 0, 1), Qt::white);
  EXPECT_EQ(At(img, 1, 1), Qt::red);
  EXPECT_EQ(At(img, 3, 1), Qt::red);
  EXPECT_EQ(At(img, 4, 1), Qt::white);
  EXPECT_EQ(At(img, 0, 4), Qt::white);
  EXPECT_EQ(At(img, 9, 5), Qt::green);
  EXPECT_EQ(At(img, 9, 8), Qt::green);
  EXPECT_EQ(At(img, 9, 9), Qt::white);
  EXPECT_EQ(At(img, 0, 9), Qt::white);
}

TEST_F(CanvasSurfaceTest, KeepsItsPictureAndDrawsTheOverlayOverIt) {
  CanvasSurface s;
  s.resize(10, 10);
  DisplayList bg;
  bg.FillBox(0, 0, 150, 150, Rgb(0, 0, 255));
  s.Replay(bg);
  DisplayList later;
  later.Dot(0, 0, Rgb(255, 0, 0));
  s.Replay(later);  // paints over, the rest stays
  EXPECT_EQ(At(s.Picture(), 0, 0), Qt::red);
  EXPECT_EQ(At(s.Picture(), 5, 5), Qt::blue);

  DisplayList overlay;
  // The corners fall on pixels 2 and 6 (30 / 15 and 90 / 15), both painted.
  overlay.Box(30, 30, 60, 60, Rgb(255, 0, 0), 2);
  s.SetOverlay(overlay);
  // The overlay must not leak into the lasting picture.
  EXPECT_EQ(At(s.Picture(), 2, 2), Qt::blue);
  const QImage shown = s.Composed();
  EXPECT_EQ(At(shown, 2, 2), Qt::red);
  EXPECT_EQ(At(shown, 3, 3), Qt::red);  // two pixels thick, inside the box
  EXPECT_EQ(At(shown, 4, 4), Qt::blue);
  EXPECT_EQ(At(shown, 6, 6), Qt::red);
}

TEST_F(CanvasSurfaceTest, PassesMouseEventsInTwips) {
  CanvasSurface s;
  s.resize(100, 100);
  PointerEvent got;
  int presses = 0;
  s.onPress = [&](const PointerEvent& e) {
    got = e;
    ++presses;
  };
  s.show();
  QTest::mousePress(&s, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(10, 4));
  ASSERT_EQ(presses, 1);
  EXPECT_EQ(got.button, kButtonRight);
  EXPECT_EQ(got.shift, kShiftKey | kCtrlKey);
  EXPECT_EQ(got.x, 150);
  EXPECT_EQ(got.y, 60);
}

TEST_F(CanvasSurfaceTest, MeasuresTextInWholePixels) {
  QtTextMeasure m;
  const double w = m.TextWidth("C4", 9);
  EXPECT_GT(w, 0);
  // Widths are in twips, so a whole number of pixels is a multiple of 15.
  EXPECT_EQ(static_cast<int>(w) % 15, 0);
  EXPECT_GT(m.TextWidth("C4C4", 9), w);
  EXPECT_EQ(m.TextWidth("", 9), 0);
}
