/*
 * Checks the conversions between note numbers, names and frequencies, and two small helpers for
 * quoting and ranges, mostly through tables. Number 0 is C1 and an octave is 12 steps, so A4 at
 * 440 Hz is 9 + 3 * 12 = 45. Note names depend on the global SharpFlat setting, so the fixture
 * resets the settings on both sides of each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "services/EditorSettings.h"
#include "services/NoteNames.h"

namespace nesk {
namespace {

class NoteNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEditorSettings(); }
  void TearDown() override { ResetEditorSettings(); }
};

TEST_F(NoteNamesTest, NumberToName) {
  struct Case { int32_t n; const char* name; };
  // C0 at -12 is the lowest note with a name; -13 gives an empty text.
  for (auto c : {Case{0, "C1"}, Case{36, "C4"}, Case{45, "A4"}, Case{-1, "B0"}, Case{-12, "C0"},
                 Case{-13, ""}, Case{83, "B7"}, Case{12, "C2"}, Case{37, "C#4"}}) {
    EXPECT_EQ(NoteNumToName(c.n), c.name) << c.n;
  }
  struct Spelling { const char* setting; const char* name; };
  // A flat sign names 37 from the note above, D. An unknown or empty setting falls back to "#".
  for (auto s : {Spelling{"♭", "D♭4"}, Spelling{"b", "Db4"}, Spelling{"♯", "C♯4"}, Spelling{"#", "C#4"},
                 Spelling{"x", "C#4"}, Spelling{"", "C#4"}}) {
    EditorSettings().SharpFlat = s.setting;
    EXPECT_EQ(NoteNumToName(37), s.name) << s.setting;
  }
}

TEST_F(NoteNamesTest, NameToNumber) {
  struct Case { const char* name; int16_t n; };
  // Db4 is 2 - 1 + 36 = 37. Spellings that are not known, such as E#4, count as the C of their
  // octave. A missing or unreadable octave counts as 0, so Ax is 9 - 12 = -3, and A4.6 rounds to
  // octave 5.
  for (auto c : {Case{"C4", 36}, Case{"A4", 45}, Case{"C#4", 37}, Case{"C♯4", 37}, Case{"Db4", 37},
                 Case{"D♭4", 37}, Case{"B0", -1}, Case{"", -1}, Case{"c4", 36}, Case{"Cb4", 36},
                 Case{"E#4", 36}, Case{"Bb3", 34}, Case{"G#7", 80}, Case{"C", -12}, Case{"A4.6", 57},
                 Case{"Ax", -3}, Case{"ド4", 36}}) {
    EXPECT_EQ(NoteNameToNum(c.name), c.n) << c.name;
  }
  // (4000 - 1) * 12 = 47988 does not fit in 16 bits. In the next line the exponent is read as part
  // of the octave.
  EXPECT_THROW(NoteNameToNum("C4000"), std::overflow_error);
  EXPECT_THROW(NoteNameToNum("C1e300"), std::overflow_error);
}

TEST_F(NoteNamesTest, Frequencies) {
  EXPECT_EQ(FreqToNoteNum(440), 45);
  EXPECT_EQ(FreqToNoteName(440), "A4");
  EXPECT_EQ(FreqToNoteNum(65.4063913251497), 12);
  EXPECT_NEAR(NoteNumToFreq(45), 440.0, 1e-9);
  EXPECT_NEAR(FreqToNoteReal(440), 45.0, 1e-9);
  EXPECT_NEAR(FreqToNoteReal(NoteNumToFreq(30.25)), 30.25, 1e-9);
  // Nearest note either side of the half-way point between A4 and A#4.
  EXPECT_EQ(FreqToNoteNum(452), 45);
  // The half-way point is about 453.1 Hz, so 452 rounds down and 454 rounds up.
  EXPECT_EQ(FreqToNoteNum(454), 46);
  EXPECT_EQ(FreqToNoteName(454), "A#4");
  // Zero and negative frequencies have no logarithm.
  for (double bad : {0.0, -1.0}) {
    EXPECT_THROW(FreqToNoteReal(bad), std::domain_error);
    EXPECT_THROW(FreqToNoteNum(bad), std::domain_error);
    EXPECT_THROW(FreqToNoteName(bad), std::domain_error);
  }
}

TEST(QuotePath, Table) {
  struct Case { const char* in; const char* out; };
  // A quote at either end is enough to leave the text alone; even an empty text gets a pair.
  for (auto c : {Case{"C:\\a b\\x.wav", "\"C:\\a b\\x.wav\""}, Case{"\"a\"", "\"a\""}, Case{"a\"", "a\""},
                 Case{"\"a", "\"a"}, Case{"", "\"\""}}) {
    EXPECT_EQ(QuotePath(c.in), c.out) << c.in;
  }
}

TEST(IsBetween, Table) {
  struct Case { double a, x, b; bool exclusive, result; };
  // The bounds may come in either order. Exclusive leaves out both ends, so equal bounds then hold
  // nothing.
  for (auto c : {Case{3, 2, 1, false, true}, Case{1, 1, 3, true, false}, Case{1, 1, 3, false, true},
                 Case{1, 3, 3, true, false}, Case{1, 2, 3, true, true}, Case{3, 2, 1, true, true},
                 Case{2, 2, 2, false, true}, Case{2, 2, 2, true, false}, Case{1, 4, 3, false, false},
                 Case{1, 0.5, 3, false, false}}) {
    EXPECT_EQ(IsBetween(c.a, c.x, c.b, c.exclusive), c.result) << c.a << " " << c.x << " " << c.b;
  }
}

}  // namespace
}  // namespace nesk
