#include <gtest/gtest.h>

#include <cmath>

#include "notedialogs/PitchEditor.h"

namespace nesk {
namespace {

class FakePorts : public PitchEditorPorts {
 public:
  std::string clipboard;
  std::string edited;
  bool confirm = true;
  std::string shown;
  std::string ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& t) override { clipboard = t; }
  std::string EditText(const std::string& t) override {
    shown = t;
    return edited;
  }
  bool ConfirmApply() override { return confirm; }
};

// A note of 500 ms at tempo 120 without a sample: 44100 Hz, points every 230
// samples.
PitchEditorInput Input(std::string pitches, float tempo = 120) {
  PitchEditorInput in;
  in.pTempo = tempo;
  in.Pitches = std::move(pitches);
  in.otoFileName = "/nonexistent/voice/a.wav";
  in.pLength = 500;
  in.Offset2 = 50;
  return in;
}

TEST(PitchEditorData, ListsComeBackInTheirForm) {
  struct Case {
    const char* in;
    float tempo;
    bool comp;
    const char* out;
  };
  const Case cases[] = {
      {"0Q120 15 -22 0 0", 120, true, "0Q120 15 -22"},
      {"10Q100", 150, true, "10Q150"},
      {"5P 3 3", 120, true, "5Q120 3 3"},
      {"40 20 0", 120, true, "40 20"},
      {"3000", 120, true, "2047"},
      {"0Q120 13", 120, false, "0Q120 12.99"},
      {"0Q120 13 -7", 120, true, "0Q120 13 -7"},
      {"", 120, true, ""},
      {"0Q120 0 0", 120, true, ""},
  };
  for (const Case& c : cases) {
    PitchEditorModel m;
    m.Setup(Input(c.in, c.tempo));
    EXPECT_EQ(m.ResultText(c.comp), c.out) << c.in;
  }
}

TEST(PitchEditorData, EditorValuesAreWrittenByTheCompressionSetting) {
  PitchEditorModel m;
  m.Setup(Input("0Q120"));
  ASSERT_GE(m.PointValues.size(), 5u);
  m.PointValues[1] = 1.5f;
  m.PointValues[2] = -2.25f;
  EXPECT_EQ(m.ResultText(true), "0Q120 15 -22");
  EXPECT_EQ(m.ResultText(false), "0Q120 15 -22.5");
  EXPECT_EQ(m.Caption(), "ピッチエディタ /nonexistent/voice/a.wav");
}

TEST(PitchEditorData, PointCountCoversTheNoteAndStaysBounded) {
  PitchEditorModel m;
  m.Setup(Input("0Q120"));
  // (500 + 50) ms at 230 samples a point: 44100 * 0.55 / 230 + 1 = 106.5 -> 105 or 106.
  EXPECT_NEAR(m.LastPoint, 106, 1);
  PitchEditorInput huge = Input("0Q120");
  huge.pLength = 100000000;
  m.Setup(huge);
  EXPECT_EQ(m.LastPoint, kMaxPitchPoints - 1);
  EXPECT_EQ(m.PointValues.size(), size_t(kMaxPitchPoints));
  // A tempo so fast that a point spans no sample does not divide by zero.
  m.Setup(Input("0Q120", 1e9f));
  EXPECT_GE(m.SamplesPerPoint, 1.f);
}

class PitchEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    m.Setup(Input("0Q120"));
    for (size_t i = 0; i < m.PointValues.size(); ++i) m.PointValues[i] = float(i % 7) - 3;
    orig = m.PointValues;
  }
  void Select(int32_t a, int32_t b) {
    m.SelFirst = a;
    m.SelLast = b;
  }
  // Points outside first..last are unchanged.
  void ExpectOnlyChanged(int32_t first, int32_t last, const char* what) {
    for (int32_t i = 0; i < int32_t(orig.size()); ++i)
      if (i < first || i > last) {
        EXPECT_EQ(m.PointValues[i], orig[i]) << what << " point " << i;
      }
  }
  float CenterX(int32_t i) { return m.MarkerLeft(i) + 20; }
  float CenterY(int32_t i) { return m.MarkerTop(i) + 20; }
  PitchEditorModel m;
  FakePorts ports;
  std::vector<float> orig;
};

TEST_F(PitchEditing, VibratoFollowsTheSineOfTheWholeListIndex) {
  Select(10, 20);
  m.VibratoMore();  // one half-wave at the default depth 6
  EXPECT_NEAR(m.PointValues[10], 0, 1e-5);
  EXPECT_NEAR(m.PointValues[15], -6, 1e-5);
  EXPECT_NEAR(m.PointValues[20], 0, 1e-5);
  ExpectOnlyChanged(10, 20, "vibrato");
  // As many half-waves as steps: the cosine form alternates +depth and -depth.
  m.VibratoHalfWaves = 9;
  m.VibratoMore();
  EXPECT_NEAR(m.PointValues[10], 6, 1e-4);
  EXPECT_NEAR(m.PointValues[11], -6, 1e-4);
  // One point selected: nothing happens.
  Select(3, 3);
  m.VibratoMore();
  m.StraightLineCommand();
  m.SetZeroCommand();
  EXPECT_EQ(m.PointValues[3], orig[3]);
}

TEST_F(PitchEditing, CopyThenPasteOverTheSameSelectionChangesNothing) {
  Select(4, 6);
  m.Key(PitchKey::Copy, ports);
  EXPECT_EQ(ports.clipboard, "1.00 2.00 3.00 ");
  m.Key(PitchKey::Paste, ports);
  EXPECT_EQ(m.PointValues, orig);
  EXPECT_EQ(m.SelFirst, 4);
  EXPECT_EQ(m.SelLast, 6);
  // Pasting two values over three shifts the rest towards the start; the
  // array keeps its size and its last element.
  ports.clipboard = "9 8 ";
  m.Key(PitchKey::Paste, ports);
  EXPECT_EQ(m.PointValues[4], 9);
  EXPECT_EQ(m.PointValues[5], 8);
  EXPECT_EQ(m.PointValues[6], orig[7]);
  EXPECT_EQ(m.PointValues.size(), orig.size());
  EXPECT_EQ(m.SelLast, 5);
}

TEST_F(PitchEditing, CutRemovesAndPasteWithoutSelectionInsertsAtTheMark) {
  Select(2, 3);
  m.Key(PitchKey::Cut, ports);
  EXPECT_EQ(m.PointValues[2], orig[4]);
  EXPECT_EQ(m.PointValues.back(), 0);
  EXPECT_EQ(m.SelFirst, -1);
  m.InsertAt = 2;
  m.Key(PitchKey::Paste, ports);
  EXPECT_EQ(m.PointValues[2], orig[2]);
  EXPECT_EQ(m.PointValues[3], orig[3]);
  EXPECT_EQ(m.PointValues[4], orig[4]);
}

TEST_F(PitchEditing, TextEditKeepsPointsWhoseItemIsNotANumber) {
  ports.edited = "1.5 abc 7";
  m.EditAsText(ports);
  EXPECT_EQ(ports.shown.substr(0, 12), "-3.00 -2.00 ");
  EXPECT_EQ(m.PointValues[0], 1.5f);
  EXPECT_EQ(m.PointValues[1], orig[1]);
  EXPECT_EQ(m.PointValues[2], 7);
  // Declining the question leaves everything.
  ports.edited = "5";
  ports.confirm = false;
  m.EditAsText(ports);
  EXPECT_EQ(m.PointValues[0], 1.5f);
}

TEST_F(PitchEditing, EachDragToolChangesOnlyThePointsItCovers) {
  for (int tool = 0; tool < 7; ++tool) {
    SCOPED_TRACE(tool);
    m.PointValues = orig;
    Select(10, 20);
    m.SetTool(PitchTool(tool));
    ASSERT_TRUE(m.MarkerVisible(15));
    float x = CenterX(15), y = CenterY(15);
    m.Press(x, y);
    ASSERT_EQ(m.DragPoint, 15);
    m.Move(x, y - 3 * m.VZoom);
    m.Release();
    // Markers stand on whole twips: a value moves by the drag within half a twip.
    EXPECT_NEAR(m.PointValues[15], orig[15] + 3, 0.5 / m.VZoom);
    if (tool == 0 || tool == 6) {
      ExpectOnlyChanged(15, 15, "point");
    } else {
      ExpectOnlyChanged(10, 20, "range");
      if (tool == 1) {
        EXPECT_NEAR(m.PointValues[10], orig[10] + 3, 0.5 / m.VZoom);
      } else {
        EXPECT_EQ(m.PointValues[10], orig[10]);  // the ends keep their values
        EXPECT_EQ(m.PointValues[20], orig[20]);
      }
    }
    if (tool == 2) {
      EXPECT_NEAR(m.PointValues[13] - m.PointValues[12], m.PointValues[12] - m.PointValues[11], 1e-3);
    }
  }
  // A point outside the selection moves alone.
  m.PointValues = orig;
  m.SetTool(PitchTool::Shift);
  m.Press(CenterX(30), CenterY(30));
  m.Move(CenterX(30), CenterY(30) - 45);
  m.Release();
  ExpectOnlyChanged(30, 30, "outside");
}

TEST_F(PitchEditing, AnAbortedGestureChangesNothing) {
  Select(10, 20);
  m.SetTool(PitchTool::Shift);
  m.Press(CenterX(15), CenterY(15));
  m.Move(CenterX(15), CenterY(15) - 300);
  m.Abort();
  EXPECT_EQ(m.PointValues, orig);
  EXPECT_EQ(m.DragPoint, -1);
}

TEST_F(PitchEditing, SweepSelectsThePointsBetweenTheLines) {
  float a = m.MarkerLeft(5) + 10, b = m.MarkerLeft(8) + 10;
  m.Press(a, 10);
  m.Move(b, 10);
  m.Release();
  EXPECT_EQ(m.SelFirst, 5);
  EXPECT_EQ(m.SelLast, 8);
  // A sweep between two markers selects nothing and leaves the insertion mark.
  float gap = m.MarkerLeft(5) + 76;
  m.Press(gap, 10);
  m.Release();
  EXPECT_EQ(m.SelFirst, -1);
  EXPECT_EQ(m.InsertAt, 6);
  EXPECT_TRUE(m.Line1Visible);
  // With the markers hidden, freehand changes nothing while a sweep still selects.
  for (int i = 0; i < 4; ++i) m.ZoomOut();
  ASSERT_FALSE(m.ShowMarkers());
  m.SetTool(PitchTool::Freehand);
  std::vector<float> before = m.PointValues;
  m.Press(m.MarkerLeft(2) + 10, 0);
  m.Move(m.MarkerLeft(4) + 10, 0);
  m.Release();
  EXPECT_EQ(m.PointValues, before);
  EXPECT_EQ(m.SelFirst, 1);  // markers 45 twips apart: the 75-twip reach takes point 1 in
  EXPECT_EQ(m.SelLast, 4);
}

TEST_F(PitchEditing, ResetAndZeroAndRemoval) {
  Select(1, 3);
  m.SetZeroCommand();
  EXPECT_EQ(m.PointValues[2], 0);
  ExpectOnlyChanged(1, 3, "zero");
  m.Key(PitchKey::Delete, ports);
  EXPECT_EQ(m.PointValues[1], orig[4]);
  m.ResetCommand();
  for (float v : m.PointValues) EXPECT_EQ(v, 0);
  EXPECT_EQ(PitchEditorModel::MarkerText(0), "+00.0");
  EXPECT_EQ(PitchEditorModel::MarkerText(-2.25f), "-02.3");
  EXPECT_EQ(PitchEditorModel::MarkerText(12.3f), "+12.3");
}

}  // namespace
}  // namespace nesk

namespace nesk {
namespace {

// Values beyond what a pitch list keeps, pasted or typed, stay within
// -204.8..204.7 semitones, so the straight line over the selection and the
// list written back hold only finite, bounded numbers.
TEST_F(PitchEditing, ValuesBeyondTheListsRangeAreBrought) {
  struct Case {
    const char* what;
    bool typed;
    const char* text;
    float first, second;
  } cases[] = {
      {"pasted beyond float", false, "1e39 -1e39 ", 204.7f, -204.8f},
      {"typed beyond float", true, "1e39 -1e39", 204.7f, -204.8f},
      {"pasted within", false, "12.5 -3 ", 12.5f, -3},
      {"pasted not a number", false, "nan 1e400 ", 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Select(3, 4);
    if (c.typed) {
      std::string text;
      for (size_t i = 0; i < m.PointValues.size(); ++i) text += i == 3 ? "1e39 " : i == 4 ? "-1e39 " : "0 ";
      ports.edited = text;
      m.EditAsText(ports);
    } else {
      ports.clipboard = c.text;
      m.Key(PitchKey::Paste, ports);
    }
    EXPECT_EQ(m.PointValues[3], c.first) << c.what;
    EXPECT_EQ(m.PointValues[4], c.second) << c.what;
    Select(2, 6);
    m.StraightLineCommand();
    for (float v : m.PointValues) ASSERT_TRUE(std::isfinite(v) && v >= -204.8f && v <= 204.7f) << c.what;
    const std::string out = m.ResultText(true);
    EXPECT_EQ(out.find("inf"), std::string::npos) << c.what;
    EXPECT_EQ(out.find("nan"), std::string::npos) << c.what;
    EXPECT_EQ(out.find("922337"), std::string::npos) << c.what;
  }
}

// A tempo of 0 (or none that makes sense) once made the point step endless
// and OK kept only the first points.
TEST(PitchEditorData, ATempoOutOfRangeKeepsEveryPoint) {
  struct Case {
    float tempo;
    const char* out;
  } cases[] = {{0, "0Q120 10 20 30 40"}, {-5, "0Q120 10 20 30 40"}, {std::nanf(""), "0Q120 10 20 30 40"},
               {120, "0Q120 10 20 30 40"}};
  for (const Case& c : cases) {
    PitchEditorModel m;
    m.Setup(Input("0Q120 10 20 30 40", c.tempo));
    EXPECT_GT(m.LastPoint, 4) << c.tempo;
    EXPECT_EQ(m.ResultText(true), c.out) << c.tempo;
  }
}

}  // namespace
}  // namespace nesk
