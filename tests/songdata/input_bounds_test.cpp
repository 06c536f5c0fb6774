// The one rule for numbers and texts that come into a song from outside.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "songdata/InputBounds.h"

namespace nesk {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The accepted range runs from 3.5 to a little above 600: 600.5 is taken yet brought to 600, while
// 600.6 is refused. A positive tempo outside the range goes to the nearer limit, so 2.5 gives 3.5.
// Zero, negative values and NaN have no nearest usable tempo and give 120.
TEST(InputBounds, TemposTakenAndBrought) {
  struct Case {
    double tempo;
    bool taken;
    float bounded;
  } cases[] = {
      {120, true, 120},     {3.5, true, 3.5f},   {3.4, false, 3.5f},  {600, true, 600},
      {600.5, true, 600},   {600.6, false, 600}, {55126, false, 600}, {1e30, false, 600},
      {kInf, false, 600},   {0, false, 120},     {-120, false, 120},  {-kInf, false, 120},
      {kNaN, false, 120},   {2.5, false, 3.5f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTempoInRange(c.tempo), c.taken) << c.tempo;
    EXPECT_EQ(BoundTempo(c.tempo), c.bounded) << c.tempo;
  }
}

// Both limits, -60000 and 60000 ms, belong to the range. Infinity ends at a limit, but NaN becomes
// 0.
TEST(InputBounds, TimesTakenAndBrought) {
  struct Case {
    double ms;
    bool taken;
    double bounded;
  } cases[] = {
      {0, true, 0},           {-60000, true, -60000},  {60000, true, 60000}, {60000.5, false, 60000},
      {-1e17, false, -60000}, {1e8, false, 60000},     {kInf, false, 60000}, {kNaN, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTimeInRange(c.ms), c.taken) << c.ms;
    EXPECT_EQ(BoundTime(c.ms), c.bounded) << c.ms;
  }
}

TEST(InputBounds, TimeListsAndOptionTexts) {
  struct ListCase {
    const char* list;
    bool taken;
  } lists[] = {
      {"", true},           {"40 50", true},          {"-30;5", true},    {"40,1e17", false},
      {"x 5", true},        {"60000 -60000", true},   {"1 2 60001", false}, {"-1e17;0", false},
  };
  // One bad item refuses the whole list, whichever separator stands before it. An item that is no
  // number, such as "x", does not count as out of range.
  for (const ListCase& c : lists) EXPECT_EQ(TimeItemsInRange(c.list, " ,;"), c.taken) << c.list;

  struct OptionsCase {
    const char* options;
    const char* outOfRange;  // the first key out of range
  } options[] = {
      {"", ""},
      {"tempo=120\\nlabel=1e99", ""},  // a label is no time
      {"tempo=120120", "tempo"},
      {"tempo=-55126", "tempo"},
      {"tempo=3.4", "tempo"},
      {"stp=60000\\nPBS=-30;5\\nPBW=40 50\\nVBR=65 180 35 20 20 0 0 100", ""},
      {"stp=1e15", "stp"},
      {"PBS=-30\\nPBW=40 1e17\\ntempo=0.1", "PBW"},
      {"PBS=-1e17", "PBS"},
      {"VBR=65 1e9", "VBR"},
      {"env=0 5 35 0 100 100 0 % 0 10 100", ""},
      {"env=0 5 1e39 0 100 100 0", "env"},
      {"pitches=1e99\\nEQZ=1e99", ""},
  };
  // The order of the items in the text decides which key is reported: PBW comes before tempo=0.1,
  // so PBW is the answer.
  for (const OptionsCase& c : options) EXPECT_EQ(OptionOutOfRange(c.options), c.outOfRange) << c.options;
}

TEST(InputBounds, LineSafeTexts) {
  struct Case {
    const char* text;
    const char* safe;
  } cases[] = {
      {"a\tb", "a b"}, {"a\r\nb", "ab"}, {"\n", ""}, {"あ\tい\rう", "あ いう"}, {"plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineSafeText(c.text), c.safe) << c.text;
    EXPECT_TRUE(IsLineSafeText(LineSafeText(c.text)));
    // A text counts as line-safe exactly when LineSafeText would leave it unchanged.
    EXPECT_EQ(IsLineSafeText(c.text), std::string(c.text) == c.safe);
  }
}

}  // namespace
}  // namespace nesk
