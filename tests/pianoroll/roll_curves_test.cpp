#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "canvas/DisplayList.h"
#include "pianoroll/RollCurves.h"
#include "pianoroll/RollDrawing.h"
#include "roll_test_util.h"
#include "services/EditorSettings.h"

using namespace nesk;
using nesk::rolltest::N;
using nesk::rolltest::RollPass;
using nesk::rolltest::DumpLines;
using nesk::rolltest::Song;

namespace {

// The note pass with the curve view on.
struct CurvePass : RollPass {
  CurvePass() { view.ShowCurve = true; }
  NotesFrame Notes(const NoteSequence& s, bool mode2 = false, bool marker = false) {
    return Draw(RollSong{s, 120, 0, 0, mode2, false, marker});
  }
};

// The lines of a dump that hold the text.
std::vector<std::string> Lines(const canvas::DisplayList& list, const std::string& has) {
  std::vector<std::string> out;
  for (const std::string& line : DumpLines(list))
    if (line.find(has) != std::string::npos) out.push_back(line);
  return out;
}

// Timings given in the note itself, so no voice bank is consulted.
std::string Data(const std::string& intensity, const std::string& options,
                 const std::string& timing = "0:0", const std::string& pitchList = "") {
  return timing + "\t" + intensity + "\t\t" + pitchList + "\t\t" + options;
}

}  // namespace

TEST(CurveTexts, BreathAndFlags) {
  struct Case {
    const char* flags;
    const char* breath;
    const char* without;
  } cases[] = {
      {"B50", "bre 50", ""},       {"g-5", "", "g-5"},          {"Bx", "bre 0", "x"},
      {"g-5B40H10", "bre 40", "g-5H10"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BreathText(c.flags), c.breath) << c.flags;
    EXPECT_EQ(FlagsWithoutBreath(c.flags), c.without) << c.flags;
  }
}

TEST(CurveNote, IntensityEnvelopeAndOverlapWarning) {
  struct Case {
    const char* lyric;
    std::string data;
    const char* intensityText;  // "" when none is printed
    bool warning;
  } cases[] = {
      {"a", Data("", ""), "\"100\"", false},
      {"a", Data("50", ""), "\"50\"", false},
      {"a", Data("", "env=0 5 35 0 100 100 0"), "\"100\"", false},
      // Head and tail longer than the note: the red "!" box.
      {"a", Data("", "env=0 600 600 0 100 100 0"), "\"100\"", true},
      {"R", Data("", "env=0 600 600 0 100 100 0"), "", false},
  };
  for (const Case& c : cases) {
    CurvePass p;
    // Row top of note 60 with VScroll1 at 28 is (84 - 60 - 28) * 210 = -840:
    // use note 50 (row top 1260).
    const NoteSequence s = Song({{50, 480, c.lyric, c.data}, {50, 480, "b", Data("", "")}});
    const NotesFrame f = p.Notes(s);
    const auto texts = Lines(f.roll, "text 0 1080 ");  // (x, y - 180) of the first note
    if (*c.intensityText) {
      ASSERT_EQ(texts.size(), 1u) << c.data;
      EXPECT_NE(texts[0].find(c.intensityText), std::string::npos) << texts[0];
    } else {
      EXPECT_TRUE(texts.empty()) << c.data;
    }
    const auto warn = Lines(f.roll, "\"!\"");
    EXPECT_EQ(warn.size(), c.warning ? 1u : 0u) << c.data;
    if (c.warning) {
      // Box just above the note's row: its lower edge 90 twips above the row top.
      EXPECT_EQ(Lines(f.roll, "fill 0 960 135 210 #FFFFE0").size(), 1u);
      EXPECT_EQ(Lines(f.roll, "box 0 960 135 210 #FF0000").size(), 1u);
    }
  }
}

TEST(CurveNote, DefaultEnvelopePoints) {
  CurvePass p;
  const NoteSequence s = Song({{50, 480, "a", Data("", "")}});
  const NotesFrame f = p.Notes(s);
  EXPECT_EQ(p.layout.NoteLayout[0].envValues[10], 100);  // v5 missing: v2
  // P0 (0, 1470) to P1 (0, 1470), then P2 5 ms later (9.6 twips) at full height.
  EXPECT_EQ(Lines(f.roll, "line 0 1470 0 1470").size(), 1u);
  EXPECT_EQ(Lines(f.roll, "line 0 1470 9.6 1260").size(), 1u) << canvas::DumpDisplayList(f.roll);
}

TEST(VibratoShape, Geometry) {
  // 960 twips at tempo 120 and Zoom 2: 1.92 twips per ms.
  const VibratoShape v = VibratoGeometry("65 180 35 20 20 0 0 100", 960, 0, 1.92, 210);
  ASSERT_TRUE(v.drawn);
  EXPECT_NEAR(v.xEnd - v.xStart, 624, 1e-9);
  EXPECT_NEAR(v.period, 345.6, 1e-9);
  EXPECT_NEAR(v.depth, 73.5, 1e-9);
  EXPECT_NEAR(v.fadeIn, 124.8, 1e-9);
  EXPECT_NEAR(v.fadeOut, 124.8, 1e-9);

  struct Case {
    const char* vbr;
    double W;
  } none[] = {{"0 180 35 20 20", 960},  {"101 180 35 20 20", 960}, {"65 0 35 20 20", 960},
              {"65 180 35 20", 960},    {"65 180 35 20 20", 50},   {"", 960},
              {"x y z w v", 960},       {"65 -180 35 20 20", 960}, {"65 1e999 35 20 20", 960}};
  for (const Case& c : none) EXPECT_FALSE(VibratoGeometry(c.vbr, c.W, 0, 1.92, 210).drawn) << c.vbr;
  // Fades that meet: the body is the middle third.
  const VibratoShape m = VibratoGeometry("100 100 50 80 80", 900, 0, 1, 210);
  EXPECT_NEAR(m.A, 300, 1e-9);
  EXPECT_NEAR(m.B, 600, 1e-9);
}

TEST(Mode2Curve, HandlesOnlyForTheFirstSelectedNoteWithoutMarker) {
  const std::string opts = "PBS=-40;0\\nPBW=40 40\\nPBY=-5 \\nPBM=s r\\nVBR=65 180 35 20 20 0 0";
  const NoteSequence s = Song({{50, 960, "a", Data("", "")}, {52, 960, "b", Data("", opts)}}, 1, 1);
  {
    CurvePass p;
    p.Notes(s, true);
    EXPECT_EQ(p.layout.PitchPointRects.size(), 3u);
    EXPECT_EQ(p.layout.VibratoHandleRects.size(), 8u);
    // The curve starts 40 ms before the note (76.8 twips) at the previous note's pitch.
    EXPECT_FLOAT_EQ(p.layout.PitchPointRects[0].left, 480 - 76.8f);
    EXPECT_FLOAT_EQ(p.layout.PitchPointRects[0].top, 1260 - 420 + 105 + 420);
  }
  {
    CurvePass p;
    p.Notes(s, true, true);
    EXPECT_EQ(p.layout.PitchPointRects.size(), 1u);
    EXPECT_EQ(p.layout.VibratoHandleRects.size(), 1u);
  }
  {
    // No PBW: no portamento and no pitch point, even with PBS set.
    const NoteSequence t = Song({{50, 960, "a", Data("", "PBS=-40;0")}}, 0, 0);
    CurvePass p;
    p.Notes(t, true);
    EXPECT_EQ(p.layout.PitchPointRects.size(), 1u);
  }
}

TEST(CurveNote, HostileTextsDrawBoundedFiniteLists) {
  const char* bad[] = {"", " ", "x", "-1", "1e999", "-1e999", "nan", "99999999999999999999",
                       "1 1 1 1 1 1 1 1 1 1 1 1 1 1", ";;;", "  ;  "};
  for (const char* b : bad) {
    const std::string t = b;
    const std::string opts = "PBS=" + t + "\\nPBW=" + t + "\\nPBY=" + t + "\\nPBM=" + t +
                             "\\nVBR=" + t + " " + t + " " + t + " " + t + " " + t + " " + t +
                             "\\nenv=" + t + " " + t + " " + t;
    const NoteSequence s = Song({{50, 480, "R", Data(t, opts, t + ":" + t, t + " " + t)},
                                 {50, 2000000000, "a", Data(t, opts, t + ":" + t, t + " " + t)},
                                 {50, 480, "b", Data(t, opts, t + ":" + t, t)}},
                                1, 1);
    CurvePass p;
    const NotesFrame f = p.Notes(s, true);
    const std::string dump = canvas::DumpDisplayList(f.roll);
    EXPECT_EQ(dump.find("nan"), std::string::npos) << b;
    EXPECT_EQ(dump.find("inf"), std::string::npos) << b;
    EXPECT_LT(f.roll.Commands().size(), 20000u) << b;
  }
}

// A curve segment walks whole pixel steps over the visible part only, however
// far left of the view it starts (beyond 2^53 steps a step count kept as a
// double stops growing) and however long it is.
TEST(CurveSegment, WalksTheVisibleStepsOfAnyRange) {
  struct Case {
    const char* what;
    double x0, x1;
    size_t least, most;  // lines: one per 15-twip step shown, from the step before the view
  } cases[] = {
      {"inside the view", 0, 150, 11, 11},
      {"starts left of the view", -150, 150, 13, 13},
      {"starts 2^54 steps left", -15 * 18014398509481984.0, 150, 1, 20},
      {"starts and ends far away", -1e300, 1e300, 1, 8640 / 15 + 6},
      {"from far left across the view", -1e12, 1e5, 8640 / 15 + 1, 8640 / 15 + 6},
      {"right of the view", 9000, 1e18, 0, 0},
      {"backwards", 150, 0, 0, 0},
  };
  for (const Case& c : cases) {
    canvas::DisplayList out;
    DrawCurveSegment(out, c.x0, 100, c.x1, 200, 0, "", -30, 8640 + 30);
    EXPECT_GE(out.Commands().size(), c.least) << c.what;
    EXPECT_LE(out.Commands().size(), c.most) << c.what;
    const std::string dump = canvas::DumpDisplayList(out);
    EXPECT_EQ(dump.find("nan"), std::string::npos) << c.what;
  }
}

// The ten-line project that once hung the editor: a tempo of 1e30 (as a note
// may still carry one in memory) or an absurd portamento draws its note with
// a bounded list.
TEST(CurveNote, AbsurdTempoOrPortamentoDrawsBoundedLists) {
  struct Case {
    float tempo;
    const char* options;
  } cases[] = {
      {1e30f, "PBS=-30\\nPBW=40"},
      {120, "PBS=-1e17\\nPBW=1e17"},
      {1e30f, "PBS=-1e17\\nPBW=1e17 -1e17 1e17\\nVBR=65 1e-30 35 20 20 0 0"},
      {-1e30f, "PBS=-30\\nPBW=40\\nVBR=65 180 35 20 20 0 0"},
  };
  for (const Case& c : cases) {
    const NoteSequence s = Song({{36, 1920, "a", Data("", c.options)}}, 0, 0);
    CurvePass p;
    const NotesFrame f = p.Draw(RollSong{s, c.tempo, 0, 0, true, false, false});
    EXPECT_LT(f.roll.Commands().size(), 5000u) << c.options;
    EXPECT_EQ(canvas::DumpDisplayList(f.roll).find("nan"), std::string::npos) << c.options;
  }
}
