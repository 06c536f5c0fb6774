// The passes of the automatic note tools over small songs: worked examples,
// the note before the range, rests, tempo marks and widths of 0 or less.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "notetools/AutoCombine.h"
#include "notetools/AutoPitch.h"
#include "notetools/AutoVibrato.h"
#include "notetools/OmakasePasses.h"
#include "notetools/Omakase.h"
#include "notetools/SuffixBroker.h"
#include "notetools/ToolCommon.h"
#include "notetools/VolumeScaler.h"
#include "platform/numfmt.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"

namespace nesk {
namespace {

// Notes of (lyric, note number, length, data); every note's timing comes
// from its data, so no voice bank is needed.
NoteSequence Song(const std::vector<std::tuple<std::string, int32_t, int32_t, std::string>>& notes) {
  // The voice data is shared by the whole process, so each song starts by clearing it; entries
  // left by an earlier test could otherwise change the timings.
  ClearVoiceData();
  NoteSequence s;
  for (const auto& [w, n, l, d] : notes) {
    s.Words.push_back(w);
    s.Notes.push_back(n);
    s.Lengs.push_back(l);
    s.Datas.push_back(d);
  }
  return s;
}

// Every point is a separate text. Point 0 also carries the tempo the list was made for, as in
// "0Q120", so tests that need its number alone have to cut at the Q.
std::vector<std::string> Points(const std::string& data) { return SplitPoints(GetNoteDataField(data, kPitchList)); }

// Both ends are included, hence the + 1: 87 to 97 gives eleven points. The range is not checked,
// so a test asserts the size of the list before it slices.
std::vector<std::string> Slice(const std::vector<std::string>& v, size_t from, size_t to) {
  return std::vector<std::string>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(to) + 1);
}

std::vector<std::string> Items(const char* text) { return SplitText(text, " "); }

// A length of 1920 is one beat, 500 ms at tempo 120, and a point comes about every 5.2 ms, so the
// note spans some 96 steps and its list holds 98 points.
TEST(AutoVibrato, WorkedExampleAndThePeriodOfZero) {
  NoteSequence song = Song({{"あ", 36, 1920, "0:0"}});
  const std::vector<float> tempos = NoteTempos(song, 120);
  RunAutoVibrato(song, 0, 0, tempos, VibratoSettings{});
  const std::vector<std::string> p = Points(song.Datas[0]);
  ASSERT_EQ(p.size(), 98u);
  EXPECT_EQ(p[0], "0Q120");
  for (size_t k = 1; k < p.size(); ++k) {
    // The vibrato covers the last 70 percent of the note, 350 of 500 ms, so it starts at 150 ms.
    // 150 / 5.2 is 28.8, which makes point 29 the first that may leave 0; point 96 already lies at
    // the note's end.
    if (k < 29 || k > 95) {
      EXPECT_EQ(p[k], "0") << k;
    }
  }
  // Two points well inside the vibrato show that something was drawn; the loop above would also
  // pass for a list of nothing but zeros.
  EXPECT_NE(p[40], "0");
  EXPECT_NE(p[90], "0");
  // The first three items are the length in percent, the period in ms and the depth.
  EXPECT_EQ(GetNoteOption(song.Datas[0], "VBR"), "70 150 100 50 50 50 0 0");

  // A period of 0 or less is replaced by 200, which is also what VBR records; the default of 150
  // is not used for this.
  for (double period : {0.0, -30.0}) {
    NoteSequence again = Song({{"あ", 36, 1920, "0:0"}});
    VibratoSettings s;
    s.Period = period;
    RunAutoVibrato(again, 0, 0, tempos, s);
    EXPECT_EQ(GetNoteOption(again.Datas[0], "VBR"), "70 200 100 50 50 50 0 0") << period;
  }
}

TEST(AutoVibrato, NotesLeftAlone) {
  // Each row breaks one condition for a vibrato and keeps the others. The limit of 480 is met at a
  // length of 1920, so 1919 is just too short; in the last row 20 percent of 500 ms is exactly 100
  // ms, which is still too little.
  struct Case {
    const char* what;
    std::string lyric;
    int32_t length;
    VibratoSettings settings;
  } cases[] = {
      {"shorter than the limit", "あ", 1919, {}},
      {"a rest", "R", 1920, {}},
      {"an empty lyric", " ", 1920, {}},
      {"a vibrato of 100 ms or less", "あ", 1920, {20, 100, 150, 480, 0, false}},
  };
  for (const Case& c : cases) {
    NoteSequence song = Song({{c.lyric, 36, c.length, "0:0"}});
    RunAutoVibrato(song, 0, 0, NoteTempos(song, 120), c.settings);
    // The whole data text is compared, so a skipped note may not even gain an empty option or a
    // trailing tab.
    EXPECT_EQ(song.Datas[0], "0:0") << c.what;
  }
}

TEST(AutoVibrato, RideAddsToThePointsAndOutsidePointsKeepTheirValues) {
  // The pitch list is the fourth tab-separated field. With the 120 points added below it holds
  // 121, more than the 98 the note needs.
  std::string data = "0:0\t\t\t7Q120";
  for (int k = 0; k < 120; ++k) data += " 7";
  NoteSequence song = Song({{"あ", 36, 1920, data}});
  VibratoSettings plain;
  // Both runs need the same old points, so the copy is taken before either pass changes the song.
  NoteSequence replaced = song;
  RunAutoVibrato(replaced, 0, 0, NoteTempos(song, 120), plain);
  VibratoSettings ride;
  ride.Ride = true;
  RunAutoVibrato(song, 0, 0, NoteTempos(song, 120), ride);
  const auto r = Points(replaced.Datas[0]);
  const auto a = Points(song.Datas[0]);
  ASSERT_EQ(a.size(), 121u);  // a longer list is never shortened
  // Points 10 and 100 lie before and after the vibrato, which spans points 29 to 95, and keep
  // their old 7 even when the pass replaces rather than adds.
  EXPECT_EQ(r[10], "7");
  EXPECT_EQ(r[100], "7");
  // With Ride the old 7 is added to the vibrato's value; without it the value stands alone. The
  // two runs therefore differ by 7 inside the vibrato.
  EXPECT_EQ(std::stoi(a[60]), std::stoi(r[60]) + 7);
}

TEST(AutoCombine, TargetsJoinTheNoteBeforeAndChainTheirVolumes) {
  NoteSequence song = Song({{"か", 36, 960, "0:0"}, {"あ", 36, 960, ""}, {"い", 36, 960, ""},
                            {"う", 36, 960, ""}, {"え", 36, 960, ""}});
  RunAutoCombine(song, 1, 4, NoteTempos(song, 120), CombineSettings{});
  // The overlap takes the full width of 100 and the pre-utterance half of it, so the crossfade is
  // centred on the start of the note.
  EXPECT_EQ(GetNoteDataField(song.Datas[1], kNoteTiming), "50:100");
  EXPECT_EQ(GetNoteOption(song.Datas[1], "env"), "100 5 100 100 100 100 0");  // p3 from the next one's pass
  EXPECT_EQ(GetNoteOption(song.Datas[4], "env"), "100 5 35 100 100 100 0");
  // Note 0 lies before the range, but the pass of note 1 still writes to it: its item 2 becomes
  // 100, the fade-out that matches the overlap of the note that joins it.
  EXPECT_EQ(GetNoteOption(song.Datas[0], "env"), "0 5 100 0 100 100 0");
  std::vector<std::string> volumes;
  for (int i = 1; i <= 4; ++i) volumes.push_back(GetNoteDataField(song.Datas[i], kIntensity));
  // Each volume builds on that of the note before instead of starting from 100 again. Repeated
  // factors of 0.95 give 95, 90.25, 85.74 and 81.45, and the list shows their whole parts.
  EXPECT_EQ(volumes, (std::vector<std::string>{"95", "90", "85", "81"}));
}

TEST(AutoCombine, EnvelopeShapesAndNotesLeftAlone) {
  // Both shapes are on. In the results below, items 3 to 5 tell which one a note got: 95 115 75
  // for the first shape and 130 100 75 for the other.
  CombineSettings s;
  s.EnvType1 = true;
  s.EnvOther = true;
  NoteSequence song = Song({{"R", 36, 960, ""},
                            {"あ", 36, 960, ""},  // after a rest: unchanged
                            {"さ", 36, 1920, "80:0"},
                            {"か", 36, 960, "60:0\t\t\t\t\tenv=0 5 35 0 100 100 0 % 1 2 3 4"},
                            {"し", 36, 960, "25:0"}});
  RunAutoCombine(song, 0, 4, NoteTempos(song, 120), s);
  EXPECT_EQ(GetNoteOption(song.Datas[0], "env"), "0 62 35 130 100 75 0");  // a rest is an other note
  EXPECT_EQ(song.Datas[1], "");
  // In the first shape item 0 stays at 5 and item 1 takes the rest of the pre-utterance: 80 - 5 =
  // 75 here, and 25 - 5 = 20 for the last note. The other shape puts the whole pre-utterance in
  // item 0, as the 60 of note 3 shows.
  EXPECT_EQ(GetNoteOption(song.Datas[2], "env"), "5 75 35 95 115 75 0");
  // Eleven items: the last five stay, the twelfth is dropped.
  EXPECT_EQ(GetNoteOption(song.Datas[3], "env"), "60 62 35 130 100 75 0 % 1 2 3");
  // The last note has no next-note terms; 250 - 25 leaves item 2 at 35.
  EXPECT_EQ(GetNoteOption(song.Datas[4], "env"), "5 20 35 95 115 75 0");
  // A short second target: item 2 is half of what is left.
  NoteSequence short_song = Song({{"さ", 36, 240, "37.5:0"}, {"R", 36, 960, ""}});
  RunAutoCombine(short_song, 0, 0, NoteTempos(short_song, 120), s);
  // Half of those 25 ms is 12.5, which is written as the whole number 12.
  EXPECT_EQ(EnvelopeItems(short_song.Datas[0])[2], "12");  // 62.5 - 37.5 = 25
}

TEST(AutoPitch, WorkedExampleAndLargerSteps) {
  NoteSequence song = Song({{"あ", 36, 1920, "0:0"}, {"い", 37, 1920, "0:0"}});
  RunAutoPitch(song, 0, 1, NoteTempos(song, 120), AutoPitchSettings{});
  const auto prev = Points(song.Datas[0]);
  ASSERT_EQ(prev.size(), 98u);
  EXPECT_EQ(prev[0], "0Q120");
  // The glide is 100 ms wide and starts 50 ms before the boundary, at 450 of 500 ms, so point 87
  // is the first one inside it and still rounds to 0. Values are in cents above this note's own
  // pitch.
  EXPECT_EQ(Slice(prev, 87, 97), Items("0 2 5 9 14 20 27 35 43 51 59"));
  EXPECT_EQ(prev[86], "0");
  const auto cur = Points(song.Datas[1]);
  ASSERT_EQ(cur.size(), 11u);
  // The second half of the same glide, now measured from the higher note: 50 cents above note 36
  // is 50 below note 37. The two lists therefore meet at the boundary, and this one ends at 0
  // after about 50 ms.
  EXPECT_EQ(Slice(cur, 0, 10), Items("-50Q120 -42 -34 -26 -20 -13 -8 -4 -2 0 0"));
  EXPECT_EQ(GetNoteOption(song.Datas[1], "PBS"), "-50");
  EXPECT_EQ(GetNoteOption(song.Datas[1], "PBW"), "100");

  // Every semitone after the first moves the start by -10 and widens the glide by 20. Five
  // semitones give -50 - 4 × 10 = -90 and 100 + 4 × 20 = 180; three down give -50 - 2 × 10 = -70
  // and 100 + 2 × 20 = 140.
  struct Case {
    int32_t step;
    const char* pbs;
    const char* pbw;
  } cases[] = {{5, "-90", "180"}, {-3, "-70", "140"}};
  for (const Case& c : cases) {
    NoteSequence s = Song({{"あ", 36, 1920, "0:0"}, {"い", 36 + c.step, 1920, "0:0"}});
    RunAutoPitch(s, 1, 1, NoteTempos(s, 120), AutoPitchSettings{});
    EXPECT_EQ(GetNoteOption(s.Datas[1], "PBS"), c.pbs) << c.step;
    EXPECT_EQ(GetNoteOption(s.Datas[1], "PBW"), c.pbw) << c.step;
  }
}

TEST(AutoPitch, SavedParametersResetAndRests) {
  AutoPitchSettings s;
  // With ResetPitch the old list of a note in the range is emptied even where no new glide is
  // drawn, as for the rest and for the note that follows it.
  s.ResetPitch = true;
  NoteSequence song = Song({{"あ", 36, 1920, "0:0\t\t\t1 2 3"}, {"R", 38, 960, "\t\t\t5 5"},
                            {"い", 40, 1920, "0:0\t\t\t1 1\t\tPBS=-20\\nPBW=40"}});
  RunAutoPitch(song, 0, 2, NoteTempos(song, 120), s);
  EXPECT_EQ(GetNoteDataField(song.Datas[0], kPitchList), "1 2 3");  // note 0 has no pass of its own
  EXPECT_EQ(GetNoteDataField(song.Datas[1], kPitchList), "");       // emptied, nothing else
  EXPECT_EQ(GetNoteDataField(song.Datas[2], kPitchList), "");
  // The note's own PBS and PBW win over the settings, which would give -60 and 120 for a step of
  // two semitones.
  NoteSequence used = Song({{"あ", 36, 1920, "0:0"}, {"い", 38, 1920, "0:0\t\t\t\t\tPBS=-20\\nPBW=40"}});
  RunAutoPitch(used, 1, 1, NoteTempos(used, 120), AutoPitchSettings{});
  EXPECT_EQ(GetNoteOption(used.Datas[1], "PBS"), "-20");
  EXPECT_EQ(GetNoteOption(used.Datas[1], "PBW"), "40");
}

TEST(AutoPitch, AWidthOfZeroOrLessIsAJump) {
  for (double width : {0.0, -40.0}) {
    AutoPitchSettings s;
    s.UpWidth = width;
    // A start of 0 puts the jump exactly on the boundary, so the second note is already at its own
    // pitch at its first point.
    s.UpStart = 0;
    NoteSequence song = Song({{"あ", 36, 1920, "0:0"}, {"い", 37, 1920, "0:0"}});
    RunAutoPitch(song, 1, 1, NoteTempos(song, 120), s);
    for (const std::string& p : Points(song.Datas[0])) {
      const double v = Val(p);
      // The points may hold only the pitch of one note or of the other, 100 cents apart. A value
      // in between would mean that a glide was still drawn.
      EXPECT_TRUE(v == 0 || v == 100) << width << " " << p;
    }
    const auto cur = Points(song.Datas[1]);
    EXPECT_EQ(cur[0], "0Q120");
    for (const std::string& p : cur) EXPECT_TRUE(Val(p) == 0 || Val(p) == -100) << width << " " << p;
  }
}

TEST(NoteTools, EveryNoteAtItsOwnTempoAcrossATempoMark) {
  NoteSequence song = Song({{"あ", 36, 1920, "0:0"}, {"い", 37, 1920, "0:0\t\t\t\t\ttempo=60"}});
  // The tempo list has one entry per note: a mark in the options takes effect at its own note and
  // leaves the notes before it alone.
  const std::vector<float> tempos = NoteTempos(song, 120);
  EXPECT_EQ(tempos, (std::vector<float>{120, 60}));
  NoteSequence pitch = song;
  RunAutoPitch(pitch, 1, 1, tempos, AutoPitchSettings{});
  // Only note 1 is in the range, but its glide begins in note 0, whose points must be spaced and
  // tagged at 120 and not at the 60 of the note being worked on.
  EXPECT_EQ(Points(pitch.Datas[0]).size(), 98u);
  EXPECT_EQ(Points(pitch.Datas[0])[0], "0Q120");
  // At 60 the step is 10.43 ms: 50 ms is 4.8 steps.
  EXPECT_EQ(Points(pitch.Datas[1]).size(), 6u);
  EXPECT_EQ(Points(pitch.Datas[1])[0], "-50Q60");
  NoteSequence vibrato = song;
  RunAutoVibrato(vibrato, 0, 1, tempos, VibratoSettings{});
  // The count is the same as at 120, because at half the tempo both the note and the step between
  // points last twice as long.
  EXPECT_EQ(Points(vibrato.Datas[1]).size(), 98u);  // 1000 ms at 60
  EXPECT_EQ(Points(vibrato.Datas[1])[0], "0Q60");
  NoteSequence all = song;
  OmakaseModel m;
  RunOmakasePasses(m.Params(), 2, 1, 1, all, tempos, [] { return 0.25; });
  EXPECT_EQ(Points(all.Datas[0])[0], "0Q120");
  // Only the tag from the Q onwards is compared, not the pitch before it. If there were no Q, find
  // would return npos and substr would throw std::out_of_range.
  EXPECT_EQ(Points(all.Datas[1])[0].substr(Points(all.Datas[1])[0].find('Q')), "Q60");
  // A tempo mark of 0 keeps the tempo before it.
  NoteSequence zero = Song({{"あ", 36, 1920, ""}, {"い", 37, 1920, "\t\t\t\t\ttempo=0"}});
  EXPECT_EQ(NoteTempos(zero, 120), (std::vector<float>{120, 120}));
}

// ---- The all-in-one passes ----

OmakaseParams ParamsFor(int32_t comb, int32_t speed, int32_t rise, bool vibrato = false) {
  // Choices that are not set here keep the model's defaults. Vibrato is on in those, so it is
  // switched off unless a test asks for it; otherwise its points would mix with the portamento's.
  OmakaseModel m;
  m.Choices.Comb = comb;
  m.Choices.Speed = speed;
  m.Choices.RiseTiming = rise;
  m.Choices.Vibrato = vibrato;
  return m.Params();
}

// Tempos beyond the range (which once rounded the point step to no samples)
// and absurd times (which once asked for millions of points) give every tool
// finite, bounded pitch lists.
TEST(NoteTools, AbsurdTemposAndTimesGiveBoundedLists) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    double projectTempo;
    std::string first, second;
  } cases[] = {
      {"project tempo above the range", 55126, "0:0", "0:0"},
      {"project tempo of 1e30", 1e30, "0:0", "0:0"},
      {"project tempo below minus the range", -55126, "0:0", "0:0"},
      {"project tempo NaN", nan, "0:0", "0:0"},
      {"tempo mark above the range", 120, "0:0", "0:0\t\t\t\t\ttempo=120120"},
      {"pre-utterance and overlap of 1e8", 120, "1e8:1e8", "1e9:-1e9"},
      {"start point and portamento of 1e17", 120, "0:0\t\t\t\t\tstp=1e15",
       "0:0\t\t\t\t\tPBS=-1e17\\nPBW=1e17\\nstp=-1e15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NoteSequence song = Song({{"あ", 36, 1920, c.first}, {"い", 48, 1920, c.second}});
    // 1e30 still fits in a float, so it arrives as a huge finite number and not as infinity.
    const std::vector<float> tempos = NoteTempos(song, static_cast<float>(c.projectTempo));
    for (float t : tempos) {
      // A comparison with NaN is false, so these two checks also fail for a tempo that stayed NaN.
      EXPECT_GE(t, 3.5f);
      EXPECT_LE(t, 600.0f);
      EXPECT_GT(PitchPointStep(t), 0.0f);
    }
    AutoPitchSettings pitchSettings;
    pitchSettings.UseParams = true;
    // Each tool gets its own copy, so none of them works on points that another has already
    // bounded.
    NoteSequence runs[4] = {song, song, song, song};
    RunAutoPitch(runs[0], 0, 1, tempos, pitchSettings);
    RunAutoVibrato(runs[1], 0, 1, tempos, VibratoSettings{});
    RunOmakasePasses(ParamsFor(1, 1, 2, true), 2, 0, 1, runs[2], tempos, [] { return 0.5; });
    RunOmakasePasses(ParamsFor(0, 0, 0, true), 1, 0, 1, runs[3], tempos, [] { return 0.5; });
    for (const NoteSequence& r : runs) {
      for (const std::string& data : r.Datas) {
        const std::vector<std::string> points = Points(data);
        EXPECT_LE(points.size(), static_cast<size_t>(kMaxToolPoints) + 2);
        for (const std::string& p : points) {
          // The points are text, so a value that is not finite would show up as these letters.
          // ASSERT leaves the test at the first one instead of reporting a whole list.
          ASSERT_EQ(p.find("nan"), std::string::npos) << p;
          ASSERT_EQ(p.find("inf"), std::string::npos) << p;
        }
      }
    }
  }
  // A tempo mark beyond the range counts as the range's edge.
  const NoteSequence marked = Song({{"あ", 36, 1920, ""}, {"い", 37, 1920, "\t\t\t\t\ttempo=120120"}});
  EXPECT_EQ(NoteTempos(marked, 1e30f), (std::vector<float>{600, 600}));
}

TEST(OmakasePasses, JoiningByStrength) {
  struct Case {
    int32_t comb;
    const char* timing;
    const char* env;
    const char* intensity;
  } cases[] = {
      {1, "50:100", "100 0 35 100 100 100 0", "97"},
      {0, "75:125", "125 0 35 100 100 100 0", "95"},  // 0.7 × 250 / 2 limits the region: w = 125 - 75... see J4
  };
  for (const Case& c : cases) {
    NoteSequence song = Song({{"か", 36, 960, "0:0"}, {"あ", 36, 1920, ""}});
    RunOmakasePasses(ParamsFor(c.comb, 1, 2), 2, 1, 1, song, NoteTempos(song, 120), [] { return 0.0; });
    EXPECT_EQ(GetNoteDataField(song.Datas[1], kIntensity), c.intensity) << c.comb;
    if (c.comb == 1) {
      EXPECT_EQ(GetNoteDataField(song.Datas[1], kNoteTiming), c.timing);
      EXPECT_EQ(GetNoteOption(song.Datas[1], "env"), c.env);
      // The note before the range again gets the matching fade-out: its item 2 equals the overlap
      // of 100.
      EXPECT_EQ(EnvelopeItems(song.Datas[0])[2], "100");
    }
  }
}

TEST(OmakasePasses, PortamentoStartWidthAndTheDirectionBoxes) {
  NoteSequence song = Song({{"か", 36, 1920, "0:0"}, {"き", 38, 1920, "0:0\t\t\t1 2 3\t\tPBS=1\\nPBW=2"}});
  NoteSequence up = song;
  RunOmakasePasses(ParamsFor(1, 1, 0), 2, 1, 1, up, NoteTempos(up, 120), [] { return 0.0; });
  // The start and the width cancel out, -110 + 110 = 0, so the glide ends exactly where the note
  // begins. The saved PBS=1 and PBW=2 are overwritten.
  EXPECT_EQ(GetNoteOption(up.Datas[1], "PBS"), "-110");
  EXPECT_EQ(GetNoteOption(up.Datas[1], "PBW"), "110");
  EXPECT_EQ(Points(up.Datas[1]), (std::vector<std::string>{"0Q120"}));  // the transition ends at the note's start
  // The whole step of two semitones, 200 cents, is done within the note before.
  EXPECT_EQ(Points(up.Datas[0]).back(), "200");
  EXPECT_EQ(GetNoteDataField(up.Datas[0], kModulation), "0");

  OmakaseModel m;
  // With both directions off no glide is drawn. The old pitch list is still emptied, while PBS,
  // PBW and the modulation stay as they were.
  m.Choices.Upper = m.Choices.Down = false;
  m.Choices.Vibrato = false;
  NoteSequence off = song;
  RunOmakasePasses(m.Params(), 2, 1, 1, off, NoteTempos(off, 120), [] { return 0.0; });
  EXPECT_EQ(GetNoteDataField(off.Datas[1], kPitchList), "");
  EXPECT_EQ(GetNoteOption(off.Datas[1], "PBS"), "1");
  EXPECT_EQ(GetNoteOption(off.Datas[1], "PBW"), "2");
  EXPECT_EQ(GetNoteDataField(off.Datas[1], kModulation), "");
}

TEST(OmakasePasses, AWidthOfZeroOrLessNeverDivides) {
  // "遅い" timing and a note of a millisecond: the width comes out at 0.
  NoteSequence song = Song({{"あ", 36, 1920, "0:0"}, {"い", 37, 4, "0:0"}});
  RunOmakasePasses(ParamsFor(1, 1, 2), 2, 1, 1, song, NoteTempos(song, 120), [] { return 0.0; });
  EXPECT_EQ(GetNoteOption(song.Datas[1], "PBW"), "0");
  // Both lists are searched, because the glide into note 1 may write to either; 0 divided by 0
  // would appear as "nan".
  for (int i = 0; i < 2; ++i)
    for (const std::string& p : Points(song.Datas[i])) EXPECT_TRUE(p.find("nan") == std::string::npos) << p;
}

TEST(OmakasePasses, VibratoPhaseFromTheRandomSource) {
  NoteSequence song = Song({{"あ", 36, 1920, "0:0"}});
  // The counter shows that one vibrato takes one random number. More draws would shift the phases
  // of later notes in a song with a fixed random sequence.
  int draws = 0;
  RunOmakasePasses(ParamsFor(1, 1, 2, true), 2, 0, 0, song, NoteTempos(song, 120), [&] {
    ++draws;
    return 0.25;
  });
  EXPECT_EQ(draws, 1);
  // The drawn 0.25 becomes item 5, a phase of 25 percent.
  EXPECT_EQ(GetNoteOption(song.Datas[0], "VBR"), "50 170 20 50 50 25 0 0");
}

// ---- Suffixes and volumes ----

TEST(SuffixBroker, Lyrics) {
  // A known suffix at the end is removed before the new one is added, so "か強" gives "か↑" and not
  // "か強↑". A plain vowel is not a known suffix, hence "ああ". "（なし）" only removes, and rests and
  // empty lyrics stay as they are, even when a "?" is asked for.
  struct Case {
    const char* lyric;
    const char* suffix;
    QuestionMode mode;
    const char* result;
  } cases[] = {
      {"か強", "↑", QuestionMode::Keep, "か↑"},       {"- あ強", "↑", QuestionMode::Keep, "- あ↑"},
      {"あ", "↑", QuestionMode::Add, "?あ↑"},         {"?あ", "↑", QuestionMode::Remove, "あ↑"},
      {"R", "↑", QuestionMode::Keep, "R"},            {"R", "↑", QuestionMode::Add, "R"},
      {"", "↑", QuestionMode::Remove, ""},            {"さ↓", "（なし）", QuestionMode::Keep, "さ"},
      {"きゃ2", "↑", QuestionMode::Keep, "きゃ↑"},    {"あ", "あ", QuestionMode::Keep, "ああ"},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplySuffix(c.lyric, c.suffix, c.mode), c.result) << c.lyric;
}

TEST(VolumeScaler, Gains) {
  // The gain is in decibels: 80 × 10^(6/20) is 159.6, written as 160. An empty intensity counts as
  // 100, 12 dB would give 398 but stops at 200, and a rest keeps its value, also when written as a
  // small "r".
  struct Case {
    const char* lyric;
    const char* intensity;
    double gain;
    const char* result;
  } cases[] = {
      {"あ", "80", 6, "80\t160"},  {"あ", "", -6, "\t50"},     {"あ", "100", 12, "\t200"},
      {"r", "80", 6, "\t80"},     {"あ", "80.4", 0, "\t80"},  {"あ", "80", -100, "\t0"},
  };
  for (const Case& c : cases) {
    NoteSequence song = Song({{c.lyric, 36, 960, std::string("\t") + c.intensity}});
    RunVolumeScaler(song, 0, 0, c.gain);
    // Only the part after the tab is the expected value, so "80\t160" stands for 160.
    const std::string expected = std::string(c.result).substr(std::string(c.result).find('\t') + 1);
    EXPECT_EQ(GetNoteDataField(song.Datas[0], kIntensity), std::string(c.lyric) == "r" ? "80" : expected)
        << c.lyric << " " << c.gain;
  }
  VolumeScalerModel m;
  m.SetText("3.5");
  // The slider has whole positions and goes to 4, but the gain is taken from the text, so the half
  // decibel is not lost.
  EXPECT_EQ(m.Slider, 4);
  EXPECT_EQ(NumberText(m.Gain()), "3.5");
  m.SetSlider(-3);
  // In the other direction the slider rewrites the text, with one decimal.
  EXPECT_EQ(m.Text, "-3.0");
}

}  // namespace
}  // namespace nesk
