// A surface on a screen of two device pixels per pixel keeps its picture at
// that ratio: what a list paints is drawn in device pixels, not a small
// picture stretched on the screen.
#include <QApplication>
#include <gtest/gtest.h>

#include "canvas/CanvasSurface.h"

using namespace nesk::canvas;

class CanvasDprTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_SCALE_FACTOR", "2");
    static int argc = 1;
    static char arg0[] = "canvas_dpr_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST_F(CanvasDprTest, ThePictureHoldsDevicePixels) {
  CanvasSurface s;
  s.resize(20, 10);
  ASSERT_EQ(s.devicePixelRatioF(), 2.0);
  DisplayList list;
  list.FillBox(0, 0, 300, 150, Rgb(255, 255, 255));
  list.Line(135, 0, 135, 150, Rgb(0, 255, 0));  // pixel column 9
  s.Replay(list);
  const QImage& img = s.Picture();
  EXPECT_EQ(img.size(), QSize(40, 20));
  EXPECT_EQ(img.devicePixelRatio(), 2.0);
  EXPECT_EQ(QColor(img.pixel(17, 5)), Qt::white);
  EXPECT_EQ(QColor(img.pixel(18, 5)), Qt::green);
  EXPECT_EQ(QColor(img.pixel(19, 5)), Qt::green);
  EXPECT_EQ(QColor(img.pixel(20, 5)), Qt::white);

  // A larger surface keeps what it held, still at the ratio.
  s.resize(30, 10);
  s.Replay(DisplayList());
  EXPECT_EQ(s.Picture().size(), QSize(60, 20));
  EXPECT_EQ(QColor(s.Picture().pixel(19, 5)), Qt::green);
  EXPECT_EQ(s.Composed().size(), QSize(60, 20));
}
