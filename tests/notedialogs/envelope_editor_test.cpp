#include <gtest/gtest.h>

#include "notedialogs/EnvelopeEditor.h"

namespace nesk {
namespace {

struct EnvCase {
  const char* in;
  const char* out;
};

TEST(EnvelopeEditor, TextComesBackInItsOwnForm) {
  const EnvCase cases[] = {
      {"0,5,35,0,100,100,0,%,10,20,80", "0 5 35 0 100 100 0 % 10 20 80"},
      {"", ""},
      {"0 5 35 0 100 100 0", ""},
      {"0 5 35 0 100 100 0 % 0 0 100", "0 5 35 0 100 100 0 % 0 0 100"},
      {"1 2 3 4 5 6 7 % 8 9 10 11 12", "1 2 3 4 5 6 7 % 8 9 10"},  // cut to eleven items
      {"0  5 35 0 100 100", "0 0 5 35 0 100 100"},                 // an empty item reads 0
      {"x 5 35 0 100 100 0", ""},
  };
  for (const EnvCase& c : cases) {
    EnvelopeModel m;
    ASSERT_TRUE(m.Open(120, 1920, c.in, "", "", 0, 0, 0, 0));
    std::string env = "unchanged", pre = "p", ovl = "o";
    m.Finish(env, pre, ovl);
    EXPECT_EQ(env, c.out) << c.in;
    EXPECT_EQ(pre, "");
    EXPECT_EQ(ovl, "");
  }
}

TEST(EnvelopeEditor, TailFieldsDecideThePlaceholder) {
  EnvelopeModel m;
  ASSERT_TRUE(m.Open(120, 1920, "", "30", "", 0, 0, 0, 0));
  m.FieldChanged(kEnvV5, "80");
  std::string env, pre, ovl;
  m.Finish(env, pre, ovl);
  EXPECT_EQ(env, "0 5 35 0 100 100 0 % 0  80");
  EXPECT_EQ(pre, "30");
  m.FieldChanged(kEnvV5, "");
  m.Finish(env, pre, ovl);
  EXPECT_EQ(env, "");
  m.FieldChanged(kEnvP1, "2.50abc");
  EXPECT_EQ(m.params[kEnvP1], "2.5");
  m.FieldChanged(kEnvP2, "abc");
  EXPECT_EQ(m.params[kEnvP2], "0");
  m.ResetPressed();
  m.Finish(env, pre, ovl);
  EXPECT_EQ(env, "");
  EXPECT_EQ(pre, "");
}

TEST(EnvelopeEditor, ZeroLengthOpensNothing) {
  EnvelopeModel m;
  EXPECT_FALSE(m.Open(120, 0, "", "", "", 0, 0, 0, 0));
  EXPECT_FALSE(m.Open(0, 480, "", "", "", 0, 0, 0, 0));
}

TEST(EnvelopeEditor, NormalizeScalesTheWidthsIntoTheRoom) {
  EnvelopeModel m;
  // 480 units at tempo 120: 125 ms; room 125 + 20 - 0 + 0 = 145.
  ASSERT_TRUE(m.Open(120, 480, "100 50 40 0 100 100 0", "20", "10", 20, 10, 0, 0));
  m.NormalizePressed();
  // Widths 100 + 50 + 40 = 190 into 145 ms, rounded down; the empty p4 and p5 become 0.
  EXPECT_EQ(m.params[kEnvP1], "76");
  EXPECT_EQ(m.params[kEnvP2], "38");
  EXPECT_EQ(m.params[kEnvP3], "30");
  EXPECT_EQ(m.params[kEnvP4], "0");
}

TEST(EnvelopeEditor, NormalizeWithNoRoomZeroesEveryWidth) {
  EnvelopeModel m;
  // pre 0, next note's pre-utterance 200 > the note: room below 0 becomes 0.
  ASSERT_TRUE(m.Open(120, 480, "10 5 35 0 100 100 0 % 7 3 50", "0", "", 0, 0, 200, 0));
  m.NormalizePressed();
  for (int s : {kEnvP1, kEnvP2, kEnvP3, kEnvP4, kEnvP5}) EXPECT_EQ(m.params[s], "0") << s;
  // Widths that fit stay.
  ASSERT_TRUE(m.Open(120, 1920, "0 5 35 0 100 100 0", "", "", 0, 0, 0, 0));
  m.NormalizePressed();
  EXPECT_EQ(m.params[kEnvP2], "5");
}

TEST(EnvelopeEditor, DefaultEnvelopeSpansTheNoteAndPreUtterance) {
  EnvelopeModel m;
  ASSERT_TRUE(m.Open(120, 480, "", "20", "10", 20, 10, 0, 0));
  m.Resize(7200 + 120, 2400);
  const EnvelopeGraph& g = m.Graph();
  ASSERT_TRUE(g.usable);
  EXPECT_DOUBLE_EQ(g.xScale, (7200.0 - 60) / 145);
  EXPECT_DOUBLE_EQ(g.handle[0].x, 60);
  // A window too small has no scale and ignores drags.
  m.Resize(150, 700);
  EXPECT_FALSE(m.Graph().usable);
  EXPECT_EQ(m.HitHandle(60, 60), -1);
}

TEST(EnvelopeEditor, DraggingP1StopsAtItsNeighbours) {
  EnvelopeModel m;
  ASSERT_TRUE(m.Open(120, 1920, "0 5 35 0 100 100 0 % 0 20 100", "", "", 0, 0, 0, 0));
  m.Resize(5120 + 120, 2420);  // x scale 10 twips per ms over 506 ms
  const EnvelopeGraph& g = m.Graph();
  double p3Left = g.handle[2].x;
  TwipPoint h = g.handle[0];
  m.Press(h.x + 10, h.y + 10);
  ASSERT_EQ(m.dragging(), 0);
  m.Move(h.x + 10 + 100000, h.y + 10);
  // With "連動" the widths p2 and p5 keep their values: p1 ends where p5 meets p3.
  EXPECT_NEAR(m.Graph().handle[4].x, p3Left, 10);
  EXPECT_EQ(m.params[kEnvP2], "5");
  m.Release();
  // Unlinked, p1 stops at p2's handle and p2 shrinks to 0.
  ASSERT_TRUE(m.Open(120, 1920, "0 5 35 0 100 100 0", "", "", 0, 0, 0, 0));
  m.Resize(5120 + 120, 2420);
  m.related = false;
  h = m.Graph().handle[0];
  double p2Left = m.Graph().handle[1].x;
  m.Press(h.x + 10, h.y + 10);
  m.Move(h.x + 10 + 100000, h.y - 100000);
  EXPECT_EQ(m.params[kEnvP2], "0");
  EXPECT_EQ(m.params[kEnvV1], "200");  // stops at the top
  EXPECT_NEAR(m.Graph().handle[0].x, p2Left, 1e-9);
  m.Move(h.x + 10, h.y + 100000);
  EXPECT_EQ(m.params[kEnvV1], "0");  // and at the bottom
  m.Abort();
  EXPECT_EQ(m.params[kEnvP1], "0");
  EXPECT_EQ(m.params[kEnvP2], "5");
}

}  // namespace
}  // namespace nesk
