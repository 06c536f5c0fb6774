/*
 * Checks how a job's argument texts become a target pitch and a pitch-bend table. The first test
 * resolves the pitch alone, against a grid built for a reference frequency. The other two follow
 * one path: choose_bend_mode reads the bend head and two counts into a plan of mode, step and
 * split, and build_bend_table turns that plan, the arguments and a target frequency into a list of
 * frequencies. Both calls need the same argument list, which Args holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "resampler/bend.h"
#include "grid_at.h"

using namespace resampler;
using resampler_test::grid_at;

namespace {

// The two results go together: frequency = avg * percent / 100, so "150" gives 220 * 1.5 = 330 Hz.
// A4 is step 360 of the grid, so 5 tenths more read step 365.
TEST(TargetPitch, FromStepNoteNameOrPercentage) {
  const PitchGrid g = grid_at(440.0);
  const double avg = 220.0;
  const struct {
    const char* text;
    int32_t tenths;
    double hz, percent;
    bool named;
  } cases[] = {
      {"n360", 0, 440.0, 200.0, false},
      {"n0", 0, 220.0, 100.0, false},       // step 0 or none: the source's own pitch
      {"n", 0, 220.0, 100.0, false},
      {"n901", 0, 220.0, 100.0, false},     // outside the grid: likewise
      {"A4", 0, 440.0, 200.0, true},
      {"A4", 5, g.freq[365], g.freq[365] * 100 / 220, true},
      {"E9", 0, 220.0, 100.0, false},       // past the grid: read as a percentage, unreadable
      {"a4", 0, 220.0, 100.0, false},
      {"150", 0, 330.0, 150.0, false},
      {" 50.5", 0, 111.1, 50.5, false},
      {"0", 0, 220.0, 100.0, false},        // 0 % means 100 %
      {"-20", 0, -44.0, -20.0, false},      // negative: used unchanged
      {"", 0, 220.0, 100.0, false},
  };
  for (const auto& c : cases) {
    const TargetPitch t = resolve_target_pitch(g, c.text, c.tenths, avg);
    EXPECT_NEAR(t.frequency, c.hz, 1e-9) << c.text;
    EXPECT_NEAR(t.percent, c.percent, 1e-9) << c.text;
    EXPECT_EQ(t.from_note_name, c.named) << c.text;
  }
  EXPECT_DOUBLE_EQ(resolve_target_pitch(grid_at(442.0), "A4", 0, avg).frequency, 442.0);
}

// The pointers lead into the strings of the same object, so texts must not change after
// construction, and a copy would still point into the object it came from.
struct Args {
  std::vector<std::string> texts;
  std::vector<const char*> ptrs;
  explicit Args(std::vector<std::string> t) : texts(std::move(t)) {
    ptrs.push_back(nullptr);  // position 0 is never read
    for (const auto& s : texts) ptrs.push_back(s.c_str());
  }
  int argc() const { return static_cast<int>(ptrs.size()); }
  const char* const* argv() const { return ptrs.data(); }
};

// Thirteen texts and the unread position 0 make fourteen arguments, the fewest for which the head
// is looked at; it stands at position 12 and the data at 13.
Args job_args(const std::string& head, const std::string& data) {
  return Args({"in.wav", "out.wav", "A4", "100", "", "0", "0", "0", "0", "100", "100", head, data});
}

// split is a count divided by step, rounded down, plus 1. P, Q and "!" take the first count (1000
// / 230 + 1 = 5), legacy the second (5000 / 256 + 1 = 20). In "xPQ120" the P wins over the Q, and
// a missing or zero tempo leaves the step at 256.
TEST(BendMode, ChosenFromTheBendHead) {
  const struct {
    const char* head;
    BendMode mode;
    int32_t step, split;
    const char* message;
  } cases[] = {
      {"P", BendMode::p, 256, 1000 / 256 + 1, "P split=4\n"},
      {"xPQ120", BendMode::p, 256, 4, "P split=4\n"},
      {"Q120", BendMode::q, 230, 1000 / 230 + 1, "Q split=5 step=230\n"},
      {"Q0", BendMode::q, 256, 4, "Q split=4 step=256\n"},
      {"Q", BendMode::q, 256, 4, "Q split=4 step=256\n"},
      {"!120", BendMode::encoded, 230, 5, ""},
      {"!", BendMode::encoded, 256, 4, ""},
      {"10", BendMode::legacy, 256, 5000 / 256 + 1, " split=20\n"},
  };
  for (const auto& c : cases) {
    const Args a = job_args(c.head, "AA");
    const BendPlan plan = choose_bend_mode(a.argc(), a.argv(), 1000, 5000);
    EXPECT_EQ(plan.mode, c.mode) << c.head;
    EXPECT_EQ(plan.step, c.step) << c.head;
    EXPECT_EQ(plan.split, c.split) << c.head;
    EXPECT_EQ(plan.message, c.message) << c.head;
  }
  // With fewer than fourteen arguments the mode is legacy, silently.
  const Args short_args({"in.wav", "out.wav", "A4", "100", "", "0", "0", "0", "0", "100", "100", "P"});
  const BendPlan plan = choose_bend_mode(short_args.argc(), short_args.argv(), 1000, 5000);
  EXPECT_EQ(plan.mode, BendMode::legacy);
  EXPECT_EQ(plan.split, 20);
  EXPECT_EQ(plan.message, "");
}

TEST(BendTable, EncodedCentsOrPlainValues) {
  const double f = 220.0;
  {
    const Args a = job_args("!120", "AAA8#2#");  // 0, 60, 60, 60 cents
    const BendPlan plan = choose_bend_mode(a.argc(), a.argv(), 1000, 0);
    // The table has split + 1 entries: 1000 / 230 + 1 = 5, so 6 here.
    const auto table = build_bend_table(plan, a.argc(), a.argv(), f);
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0], f);  // 0 cents is exactly the target
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(table[i], f * std::pow(2.0, 60.0 / 1200), 1e-9);
    EXPECT_EQ(table[4], f);  // missing values count 0
    EXPECT_EQ(table[5], f);
  }
  {
    const Args a = job_args("-100", "1200");
    const BendPlan plan = choose_bend_mode(a.argc(), a.argv(), 0, 1000);
    const auto table = build_bend_table(plan, a.argc(), a.argv(), f);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_NEAR(table[0], f * std::pow(2.0, -100.0 / 1200), 1e-9);
    EXPECT_NEAR(table[1], 2 * f, 1e-9);
    EXPECT_EQ(table[2], f);
  }
  {
    // A "Q" head that does not start with a number is a first value of 0.
    const Args a = job_args("Q120", "x");
    const BendPlan plan = choose_bend_mode(a.argc(), a.argv(), 460, 0);
    const auto table = build_bend_table(plan, a.argc(), a.argv(), f);
    ASSERT_EQ(table.size(), 4u);
    for (double v : table) EXPECT_EQ(v, f);
  }
}

}  // namespace
