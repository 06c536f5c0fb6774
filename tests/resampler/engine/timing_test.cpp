#include <gtest/gtest.h>

#include <cmath>

#include "resampler/flags.h"
#include "resampler/resample.h"

using namespace resampler;

namespace {

struct TimingCase {
  const char* name;
  TimingInput in;
  double pitch_percent;
  int64_t offset, used, out_len;
  double fixed, time_percent;
};

TimingInput note(int argc, int32_t rate, int64_t count, double velocity, double offset,
                 double length, double fixed, double end_blank, double consonant = 1.0) {
  TimingInput in;
  in.argc = argc;
  in.rate = rate;
  in.sample_count = count;
  in.velocity = velocity;
  in.offset = offset;
  in.length_require = length;
  in.fixed_length = fixed;
  in.end_blank = end_blank;
  in.consonant_flag = consonant;
  return in;
}

TEST(NoteTiming, UsedPartStretchAndOutputLength) {
  const double stretch = 44144.1 / 22049 * 100;
  const TimingCase cases[] = {
      // 501 ms needed, a second available: the source is cut, not compressed.
      {"cut", note(14, 44100, 44100, 100, 0, 500, 0, 0), 150, 1, 22094, 22094, 0, 100},
      // Half a second stretched to a second.
      {"stretch", note(14, 44100, 22050, 100, 0, 1000, 0, 0), 150, 1, 22049, 44144, 0, stretch},
      // No length: velocity sets the speed of the whole used part.
      {"velocity 200", note(14, 44100, 44100, 200, 0, 0, 0, 0), 100, 1, 44099, 22050, 0, 50},
      {"velocity 50", note(14, 44100, 44100, 50, 0, 0, 0, 0), 100, 1, 44099, 62365, 0,
       100 * std::sqrt(2.0)},
      // A fixed part of 100 ms is not stretched.
      {"fixed", note(14, 44100, 44100, 100, 0, 1000, 100, 0), 150, 1, 44099, 44144, 4410,
       (44144.1 - 4410) / (44099 - 4410) * 100},
      // Flag a200 plays the consonant at double speed.
      {"consonant a200", note(14, 44100, 44100, 100, 0, 1000, 100, 0, 2.0), 150, 1, 44099, 44144,
       4410, (44144.1 - 2205) / (44099 - 4410) * 100},
      // A note shorter than its sped-up consonant is all consonant.
      {"inside consonant", note(14, 44100, 44100, 100, 0, 20, 100, 0, 2.0), 150, 1, 1852, 926,
       4410, 100},
      // 2 ms (88 samples) is below 128 samples: no fixed part.
      {"short fixed", note(14, 44100, 44100, 200, 0, 0, 2, 0), 100, 1, 44099, 22050, 0, 50},
      // Negative end blank: the 500 ms after the offset.
      {"end blank -500", note(14, 44100, 44100, 100, 100, 0, 0, -500), 100, 4411, 22050, 22050, 0,
       100},
      // Positive end blank: cut from the end of the file.
      {"end blank 250", note(14, 44100, 44100, 100, 0, 0, 0, 250), 100, 1, 33074, 33074, 0, 100},
      // End blank without room: the whole file.
      {"end blank too long", note(14, 44100, 44100, 100, 0, 0, 0, 2000), 100, 1, 44099, 44099, 0,
       100},
      // A 22050 Hz source fills twice as many output samples.
      {"22050 Hz", note(14, 22050, 22050, 100, 0, 0, 0, 0), 100, 1, 22049, 44098, 0, 100},
      // Only the four required arguments: the whole file from its first sample.
      {"four arguments", note(5, 44100, 44100, 100, 300, 500, 100, -200), 120, 0, 44100, 44100, 0,
       100},
      // Offset and length without the later arguments: no fixed part, no end blank.
      {"seven arguments", note(8, 44100, 44100, 100, 100, 0, 100, -200), 100, 4411, 39689, 39689, 0,
       100},
      // An offset beyond the file leaves nothing to play.
      {"offset past the end", note(14, 44100, 44100, 100, 5000, 0, 0, 0), 100, 220501, -176401, 0,
       0, 100},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = compute_timing(c.in, c.pitch_percent);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->offset, c.offset);
    EXPECT_EQ(t->used, c.used);
    EXPECT_EQ(t->used_end, c.offset + c.used);
    EXPECT_EQ(t->out_len, c.out_len);
    EXPECT_DOUBLE_EQ(t->fixed, c.fixed);
    EXPECT_NEAR(t->time_percent, c.time_percent, 1e-9);
  }
}

TEST(NoteTiming, FixedPartAndConsonantFactor) {
  auto t = compute_timing(note(14, 22050, 22050, 100, 0, 1000, 100, 0, 2.0), 100);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->fixed, 2205);
  EXPECT_DOUBLE_EQ(t->fixed_out, 4410);  // at natural speed, in output samples
  EXPECT_DOUBLE_EQ(t->consonant, 2.0);
  // Without flag a the factor follows the velocity when a length is given.
  t = compute_timing(note(14, 44100, 44100, 200, 0, 1000, 100, 0), 100);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->consonant, 2.0);
  // Without a length the consonant is not sped up, even with flag a.
  t = compute_timing(note(14, 44100, 44100, 200, 0, 0, 100, 0, 4.0), 100);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->consonant, 1.0);
}

TEST(NoteTiming, ExactlyNaturalNotesAreNotStretched) {
  auto t = compute_timing(note(14, 44100, 44100, 100, 0, 0, 0, 0), 100);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ(t->stretch, 1.0);
  EXPECT_EQ(t->out_len, 44099);
}

TEST(NoteTiming, HostileValuesGiveAnEmptyNoteOrNoNote) {
  struct Case {
    const char* name;
    TimingInput in;
    bool renders;
  };
  const Case cases[] = {
      {"huge length", note(14, 44100, 44100, 100, 0, 1e12, 0, 0), false},
      {"infinite length", note(14, 44100, 44100, 100, 0, INFINITY, 0, 0), false},
      {"velocity far below", note(14, 44100, 44100, -1e6, 0, 0, 0, 0), false},
      {"velocity far above", note(14, 44100, 44100, 1e6, 0, 0, 0, 0), true},
      {"negative offset", note(14, 44100, 44100, 100, -1000, 0, 0, 0), true},
      {"huge offset", note(14, 44100, 44100, 100, 1e300, 500, 0, 0), true},
      {"huge fixed part", note(14, 44100, 44100, 100, 0, 500, 1e300, 0), true},
      {"huge end blank", note(14, 44100, 44100, 100, 0, 0, 0, -1e300), true},
      {"consonant factor 0", note(14, 44100, 44100, 100, 0, 500, 100, 0, 0.0), true},
      {"consonant factor inf", note(14, 44100, 44100, 100, 0, 500, 100, 0, INFINITY), true},
      {"not a number", note(14, 44100, 44100, NAN, NAN, NAN, NAN, NAN), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = compute_timing(c.in, 100);
    EXPECT_EQ(t.has_value(), c.renders);
    if (t) {
      EXPECT_GE(t->out_len, 0);
      EXPECT_LE(t->out_len, kMaxOutputSamples);
    }
  }
}

}  // namespace
