#include <gtest/gtest.h>

#include <cmath>

#include "services/EditorSettings.h"
#include "songdata/Mode2Pitch.h"
#include "songdata/NoteData.h"
#include "songdata/NoteSequence.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

struct Note {
  int32_t num;
  int32_t length;  // 1920 = a quarter note = 500 ms at tempo 120
  std::string lyric;
  std::string timing;   // "pre:ovl"
  std::string options;  // NoteOptions, items joined by backslash-n
};

NoteSequence Song(const std::vector<Note>& notes) {
  NoteSequence s;
  for (const Note& n : notes) {
    s.Notes.push_back(n.num);
    s.Lengs.push_back(n.length);
    s.Words.push_back(n.lyric);
    s.Datas.push_back(n.timing + "\t\t\t\t\t" + n.options);
  }
  return s;
}

std::vector<std::string> Pitches(const NoteSequence& s, int32_t i) {
  return SplitText(GetNoteOption(s.Datas[static_cast<size_t>(i)], "pitches"), " ");
}

std::string RoundedText(double v) { return std::to_string(static_cast<int>(std::floor(v + 0.5))); }

constexpr double kPi = 3.14159265358979323846;

class Mode2 : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEditorSettings();
    ClearVoiceData();  // timings come from the notes themselves
  }
};

TEST_F(Mode2, StepIsFiveTicksInWholeSamples) {
  EXPECT_DOUBLE_EQ(Mode2Step(120), 230.0 / 44100 * 1000);
  EXPECT_DOUBLE_EQ(Mode2Step(60), 459.0 / 44100 * 1000);
}

TEST_F(Mode2, LimitedPreOverlap) {
  struct Case {
    const char* prevLyric;
    int32_t prevLength;
    float pre, ovl, stp;
  };
  const Case cases[] = {
      {"R", 576, 225, 75, 75},    // 150 ms rest: all of it, factor 0.75
      {"あ", 1152, 225, 75, 75},  // 300 ms sung note: half of it
      {"あ", 1536, 300, 100, 0},  // 400 ms sung note: 200 ms is within the limit
  };
  for (const Case& c : cases) {
    NoteSequence s = Song({{36, c.prevLength, c.prevLyric, "", ""}, {36, 1920, "あ", "300:100", ""}});
    float pre, ovl, stp;
    GetLimitedPreOverlap(120, s, 1, pre, ovl, stp);
    EXPECT_FLOAT_EQ(pre, c.pre) << c.prevLyric << c.prevLength;
    EXPECT_FLOAT_EQ(ovl, c.ovl);
    EXPECT_FLOAT_EQ(stp, c.stp);
  }
  // The first note is never limited; its stp option is taken as it stands.
  NoteSequence s = Song({{36, 1920, "あ", "300:100", "stp=12.5"}});
  float pre, ovl, stp;
  GetLimitedPreOverlap(120, s, 0, pre, ovl, stp);
  EXPECT_FLOAT_EQ(pre, 300);
  EXPECT_FLOAT_EQ(stp, 12.5f);
}

TEST_F(Mode2, PortamentoFromTheNoteBelow) {
  // Pre-utterance 60: the note starts at t = 60, its curve 40 ms earlier.
  NoteSequence s = Song({{35, 1920, "あ", "60:20", ""},
                         {36, 1920, "い", "60:20", "PBS=-40\\nPBW=80\\nPBY=0\\nPBM="}});
  CalcPortamentoPitches(120, 120, 120, 1, s);
  std::vector<std::string> p = Pitches(s, 1);
  ASSERT_EQ(p.size(), 109u);  // Int(560 / d) + 2
  EXPECT_EQ(p[0], "-100Q120");
  for (int n : {1, 2, 3, 4}) EXPECT_EQ(p[n], "-100") << n;
  EXPECT_EQ(p[12], "-45");  // half-cosine rise
  EXPECT_EQ(p[19], "-1");
  for (size_t n = 20; n < p.size(); ++n) EXPECT_EQ(p[n], "") << n;
  for (int n = 5; n < 19; ++n) EXPECT_LE(std::stoi(p[n]), std::stoi(p[n + 1])) << n;
}

TEST_F(Mode2, PortamentoStartHeights) {
  struct Case {
    std::vector<Note> notes;
    int32_t index;
    const char* first;  // item 0
    size_t n;
    const char* item;
  };
  const std::string curve = "PBW=80\\nPBY=5";
  const Case cases[] = {
      // The first note starts from its own pitch and rises to +50 cents.
      {{{36, 1920, "あ", "60:20", "PBS=-40\\n" + curve}}, 0, "0Q120", 12, "27"},
      // After a rest the start height is PBS's y (tenths of a semitone) ...
      {{{0, 1920, "R", "", ""}, {36, 1920, "あ", "60:20", "PBS=-40;-20\\n" + curve}}, 1, "-200Q120", 3,
       "-200"},
      {{{0, 1920, "R", "", ""}, {36, 1920, "あ", "60:20", "PBS=-40;-2.55\\n" + curve}}, 1, "-25.5Q120",
       1, "-25.5"},
      // ... unless the curve starts at or after the note's start.
      {{{0, 1920, "R", "", ""}, {36, 1920, "あ", "60:20", "PBS=80;-20\\n" + curve}}, 1, "0Q120", 3, "0"},
  };
  for (const Case& c : cases) {
    NoteSequence s = Song(c.notes);
    CalcPortamentoPitches(120, 120, 120, c.index, s);
    std::vector<std::string> p = Pitches(s, c.index);
    ASSERT_GT(p.size(), c.n);
    EXPECT_EQ(p[0], c.first);
    EXPECT_EQ(p[c.n], c.item) << c.first;
  }
}

TEST_F(Mode2, ASegmentShorterThanTheStepIsLeftOneItemLate) {
  NoteSequence s = Song({{36, 1920, "あ", "60:20", "PBS=-40\\nPBW=80 3 80\\nPBY=0 5 0"}});
  CalcPortamentoPitches(120, 120, 120, 0, s);
  std::vector<std::string> p = Pitches(s, 0);
  ASSERT_GT(p.size(), 21u);
  EXPECT_EQ(p[19], "0");
  EXPECT_EQ(p[20], "50");  // still on the 3 ms segment: its end height
  EXPECT_EQ(p[21], "49");  // on the third segment, falling from 50
}

TEST_F(Mode2, NextNotesCurveAddsAtTheEnd) {
  NoteSequence s = Song({{36, 1920, "あ", "60:20", ""},
                         {38, 1920, "い", "30:10", "PBS=-40\\nPBW=80\\nPBY=0"}});
  CalcPortamentoPitches(120, 120, 120, 0, s);
  std::vector<std::string> p = Pitches(s, 0);
  ASSERT_EQ(p.size(), 105u);  // span 500 + 60 - 30 + 10
  EXPECT_EQ(p[11], "0");      // before this note's start: its own height
  EXPECT_EQ(p[12], "");       // no curve of its own
  EXPECT_EQ(p[99], "");       // before the next curve's start (t = 520)
  EXPECT_EQ(p[100], "0");
  EXPECT_EQ(p[104], "36");
}

TEST_F(Mode2, RestsAndNotesWithoutATempoAreLeftAlone) {
  struct Case {
    const char* lyric;
    float tempo;
  };
  // Above a tempo of 55125, 5 ticks round to no whole sample: no step. The
  // note lasts 200 ms at tempo 60000, so its vibrato is longer than 50 ms.
  const Case cases[] = {{"R", 120}, {"あ", 0}, {"あ", 60000}};
  for (const Case& c : cases) {
    NoteSequence s = Song({{36, 384000, c.lyric, "", "pitches=1 2 3\\nVBR=50 100 20 0 0 0 0"},
                           {36, 1920, "い", "60:0", "stp=10"}});
    CalcPortamentoPitches(c.tempo, c.tempo, c.tempo, 0, s);
    EXPECT_EQ(GetNoteOption(s.Datas[0], "pitches"), "1 2 3") << c.lyric << c.tempo;
    ApplyVibratoPitches(c.tempo, 0, s, VibratoMode::ThisOnly);
    EXPECT_EQ(GetNoteOption(s.Datas[0], "pitches"), "1 2 3") << c.lyric << c.tempo;
    ApplyVibratoPitches(c.tempo, 0, s, VibratoMode::NextOnly);
    EXPECT_EQ(GetNoteOption(s.Datas[1], "pitches"), "") << c.lyric << c.tempo;
  }
}

// A note of absurd length (about 180 days at tempo 120), or a next note that
// starts absurdly late, gives a curve of bounded length in bounded time.
TEST_F(Mode2, AnAbsurdlyLongNoteGivesABoundedCurve) {
  NoteSequence s = Song({{36, 1920, "あ", "0:0", "VBR=65 180 35 20 20 0 0"},
                         {36, 2000000000, "い", "0:0", "PBS=-40\\nPBW=80\\nVBR=65 180 35 20 20 0 0"},
                         {36, 1920, "う", "0:0", "stp=1e12"}});
  for (int32_t i : {0, 1, 2}) {
    CalcPortamentoPitches(120, 120, 120, i, s);
    ApplyVibratoPitches(120, i, s, VibratoMode::ThisOnly);
    ApplyVibratoPitches(120, i, s, VibratoMode::NextOnly);
  }
  for (int32_t i : {0, 1, 2}) {
    const size_t points = Pitches(s, i).size();
    EXPECT_GT(points, 1u) << i;
    EXPECT_LE(points, static_cast<size_t>(kMaxMode2Points)) << i;
  }
}

// A 500 ms note at tempo 120 with pre-utterance 0: the vibrato over its last
// half runs from t = 250 to 500 with a 100 ms cycle and a depth of 20 cents.
std::vector<Note> VibratoSong(const std::string& vbr) {
  return {{36, 1920, "あ", "0:0", "VBR=" + vbr}, {36, 1920, "い", "60:0", ""}};
}

TEST_F(Mode2, VibratoThisNote) {
  NoteSequence s = Song(VibratoSong("50 100 20 0 0 0 0 100"));
  ApplyVibratoPitches(120, 0, s, VibratoMode::ThisOnly);
  std::vector<std::string> p = Pitches(s, 0);
  ASSERT_EQ(p.size(), 86u);  // 0 .. ceil((500 - 60) / d)
  EXPECT_EQ(p[0], "0Q120");
  EXPECT_EQ(p[47], "0");
  EXPECT_EQ(p[53], "20");
  EXPECT_EQ(p[60], "-15");
  EXPECT_EQ(p[85], RoundedText(std::sin(2 * kPi / 100 * (85 * Mode2Step(120) - 250)) * 20));
  std::vector<std::string> e = SplitText(GetNoteOption(s.Datas[0], "expression"), " ");
  ASSERT_EQ(e.size(), p.size());
  EXPECT_EQ(e[47], "0");
  EXPECT_EQ(e[53], "40");  // factor 100 * 0.02 = 2
  EXPECT_EQ(e[60], "-29");
}

TEST_F(Mode2, VibratoParameters) {
  auto item53 = [](const std::string& vbr, std::string* expression = nullptr) {
    NoteSequence s = Song(VibratoSong(vbr));
    SetNoteOption(s.Datas[0], "expression", "9 9");
    ApplyVibratoPitches(120, 0, s, VibratoMode::ThisOnly);
    if (expression) *expression = GetNoteOption(s.Datas[0], "expression");
    std::vector<std::string> p = Pitches(s, 0);
    return p.size() > 53 ? p[53] : std::string("(none)");
  };
  // Cycle 0 behaves like 200 ms.
  EXPECT_EQ(item53("50 0 20 0 0 0 0"), item53("50 200 20 0 0 0 0"));
  // The expression factor is limited to -2 .. 2; 0 removes the option.
  std::string ex;
  item53("50 100 20 0 0 0 0 150", &ex);
  EXPECT_EQ(SplitText(ex, " ")[53], "40");
  item53("50 100 20 0 0 0 0 -150", &ex);
  EXPECT_EQ(SplitText(ex, " ")[53], "-40");
  item53("50 100 20 0 0 0 0", &ex);
  EXPECT_EQ(ex, "");
  // Fewer than 7 items, or a vibrato of 50 ms or less: nothing changes.
  EXPECT_EQ(item53("50 100 20 0 0 0", &ex), "(none)");
  EXPECT_EQ(ex, "9 9");
  EXPECT_EQ(item53("10 100 20 0 0 0 0", &ex), "(none)");
  EXPECT_EQ(ex, "9 9");
  // Height 100 shifts the sine by the whole depth.
  EXPECT_EQ(item53("50 100 20 0 0 0 100"), "40");
}

TEST_F(Mode2, FullFadesRiseLinearlyToTheEnd) {
  NoteSequence s = Song(VibratoSong("50 100 20 100 100 25 100"));
  ApplyVibratoPitches(120, 0, s, VibratoMode::ThisOnly);
  std::vector<std::string> p = Pitches(s, 0);
  // Phase 25 and height 100: v(t) = (sin(w(t - 250) - pi/2) + 1) * 20 * (t - 250) / 250.
  const double d = Mode2Step(120);
  for (int n : {60, 75, 85}) {
    const double t = n * d;
    const double v = (std::sin(2 * kPi / 100 * (t - 250) - kPi / 2) + 1) * 20 * (t - 250) / 250;
    EXPECT_EQ(p[static_cast<size_t>(n)], RoundedText(v)) << n;
  }
}

TEST_F(Mode2, FadeInRisesFromTheStartAndFadeOutFallsToTheEnd) {
  // One fade at a time over the whole 250 ms vibrato: the fade-in's depth
  // grows from its start, the fade-out's shrinks towards the note's end.
  struct Case {
    const char* vbr;
    double (*depth)(double t);
  };
  const double d = Mode2Step(120);
  for (const Case& c : {Case{"50 100 20 100 0 0 0", [](double t) { return (t - 250) / 250; }},
                        Case{"50 100 20 0 100 0 0", [](double t) { return (500 - t) / 250; }}}) {
    SCOPED_TRACE(c.vbr);
    NoteSequence s = Song(VibratoSong(c.vbr));
    ApplyVibratoPitches(120, 0, s, VibratoMode::ThisOnly);
    std::vector<std::string> p = Pitches(s, 0);
    ASSERT_EQ(p.size(), 86u);
    for (int n : {53, 60, 75, 85}) {
      const double t = n * d;
      EXPECT_EQ(p[static_cast<size_t>(n)], RoundedText(std::sin(2 * kPi / 100 * (t - 250)) * 20 * c.depth(t)))
          << n;
    }
  }
}

TEST_F(Mode2, VibratoReachesIntoTheNextNotesHead) {
  NoteSequence s = Song(VibratoSong("50 100 20 0 0 0 0"));
  SetNoteOption(s.Datas[1], "pitches", "5Q120 5");
  ApplyVibratoPitches(120, 0, s, VibratoMode::NextOnly);
  EXPECT_EQ(GetNoteOption(s.Datas[0], "pitches"), "");
  std::vector<std::string> p = Pitches(s, 1);
  // The next note's 60 ms head: 12 steps, item n at t = n * d + 500 - 60 here.
  ASSERT_EQ(p.size(), 13u);
  const double d = Mode2Step(120);
  for (int n = 0; n <= 12; ++n) {
    const double t = n * d + 440;
    const double base = n <= 1 ? 5 : 0;
    std::string want = t <= 500 ? RoundedText(base + std::sin(2 * kPi / 100 * (t - 250)) * 20)
                                : RoundedText(base);
    if (n == 0) want += "Q120";
    EXPECT_EQ(p[static_cast<size_t>(n)], want) << n;
  }
}

TEST_F(Mode2, VibratoAfterPortamento) {
  NoteSequence s = Song({{35, 1920, "あ", "60:20", ""},
                         {36, 1920, "い", "60:20", "PBS=-40\\nPBW=80\\nVBR=50 100 20 0 0 0 0"}});
  CalcPortamentoPitches(120, 120, 120, 1, s);
  const std::vector<std::string> before = Pitches(s, 1);
  ApplyVibratoPitches(120, 1, s, VibratoMode::ThisOnly);
  const std::vector<std::string> after = Pitches(s, 1);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0], "-100Q120");
  EXPECT_EQ(after[12], before[12]);  // outside the vibrato, kept
  EXPECT_EQ(before[30], "");
  EXPECT_EQ(after[30], "0");  // outside the vibrato, empty became 0
  // Inside (from t = 310): the portamento's empty items plus the vibrato.
  const double t = 70 * Mode2Step(120);
  EXPECT_EQ(after[70], RoundedText(std::sin(2 * kPi / 100 * (t - 310)) * 20));
}

}  // namespace
}  // namespace nesk
