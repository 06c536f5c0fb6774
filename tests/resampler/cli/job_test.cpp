// Whole jobs through the library's exports and through the program.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "note_util.h"
#include "synth.h"

using namespace note_test;
namespace rt = resampler_test;

namespace {

// A one-second voiced sample at 220 Hz (44100 Hz), with its stored table
// made by the first job.
class Job : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can take the library and
  // the folder as given. No job runs yet, which lets a test replace input_ before its table is
  // made, as the vibrato test does.
  void SetUp() override {
    ASSERT_NE(library().exec, nullptr) << "resamplerlib.so not built";
    ASSERT_FALSE(dir_.path.empty());
    input_ = dir_ / "voice.wav";
    write_wav_file(input_, rt::voice(44100, 44100, rt::constant(220.0)), 44100);
  }
  // The reference pitch lives in the loaded library and outlasts a test, so it goes back to 440 Hz
  // even after a test that failed halfway.
  void TearDown() override { library().set_scale_base(440.0); }

  // Renders with exec and reads the result.
  Wave render(std::vector<std::string> args, const std::string& name = "out.wav") {
    const std::string out = dir_ / name;
    args.insert(args.begin(), {input_, out});
    // ASSERT cannot be used in a function that returns a value, so a failed job is recorded here
    // and the read goes on; ok tells whether there is a wave to measure.
    EXPECT_EQ(run_exec(args), 0);
    return read_wav_file(out);
  }

  TempDir dir_;
  std::string input_;
};

// Equal temperament from A4, worked out apart from the library. "A4" gives 9 + 48 - 57 = 0
// semitones and 440 Hz; "Bb4" gives 11 - 1 + 48 - 57 = 1 and about 466.16 Hz. The name must be a
// capital A to G, an optional sign and an octave number.
double note_frequency(const std::string& name) {
  static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int s = semitones[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') ++s, ++i;
  if (name[i] == 'b') --s, ++i;
  const int octave = std::stoi(name.substr(i));
  return 440.0 * std::pow(2.0, (s + 12 * octave - 57) / 12.0);
}

TEST_F(Job, NoteNamesAcrossTheRangeAtTheirPitchAndLength) {
  // 600 ms from a second of source: the source is cut, the note is 601 ms.
  for (const char* name : {"C2", "G2", "A3", "C4", "F#4", "A4", "Bb4", "E5", "C6"}) {
    SCOPED_TRACE(name);
    // The order after input and output is pitch, velocity, flags, offset, length, fixed part, end
    // blank, volume, modulation, bend head and bend data; times are in milliseconds.
    const Wave w = render({name, "100", "", "0", "600", "0", "0", "100", "100", "", ""});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.samples.size(), 26504u);  // trunc(601 * 44.1)
    const double f = note_frequency(name);
    EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, f), f), 0.0, 5.0);
  }
}

TEST_F(Job, WithoutTheFilterThePitchIsTheSame) {
  const Wave w = render({"E5", "100", "N", "0", "600", "0", "0", "100", "0", "", ""});
  ASSERT_TRUE(w.ok);
  const double f = note_frequency("E5");
  EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, f), f), 0.0, 5.0);
}

TEST_F(Job, SawFlagGivesTheTargetPitch) {
  const Wave w = render({"E5", "100", "WN", "0", "600", "0", "0", "100", "100", "", ""});
  ASSERT_TRUE(w.ok);
  const double f = note_frequency("E5");
  EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, f), f), 0.0, 5.0);
}

TEST_F(Job, OtherRatesAndStereoInputs) {
  struct Case {
    const char* name;
    int32_t rate;
    int32_t channels;
  };
  for (const Case& c : {Case{"22050 Hz", 22050, 1}, Case{"48000 Hz", 48000, 1}, Case{"stereo", 44100, 2}}) {
    SCOPED_TRACE(c.name);
    auto mono = rt::voice(c.rate, c.rate, rt::constant(220.0));
    std::vector<int16_t> samples;
    for (int16_t v : mono) {
      samples.push_back(v);
      if (c.channels == 2) samples.push_back(static_cast<int16_t>(v / 3));  // the right channel is not used
    }
    const std::string input = dir_ / (std::string(c.name) + ".wav");
    write_wav_file(input, samples, c.rate, c.channels);
    const std::string out = dir_ / "rate.wav";
    ASSERT_EQ(run_exec({input, out, "A4", "100", "", "0", "600", "0", "0", "100", "100", "", ""}), 0);
    const Wave w = read_wav_file(out);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.samples.size(), 26504u);
    EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, 440.0), 440.0), 0.0, 5.0);
  }
}

// "Bk#200#" stands for the value and 200 repeats: 201 values of 230 samples cover 46230 samples,
// more than the 26504 of the note, so the bend holds to the end. With "#19#" there are 20 values,
// which end at sample 4600.
TEST_F(Job, EncodedBendMovesThePitch) {
  // "!120": one value per 230 output samples; "Bk" is 100 cents, repeated.
  const Wave w = render({"A3", "100", "", "0", "600", "0", "0", "100", "0", "!120", "Bk#200#"});
  ASSERT_TRUE(w.ok);
  const double f = note_frequency("A3") * std::pow(2.0, 100 / 1200.0);
  EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, f), f), 0.0, 5.0);
  // A bend that runs out returns to the note: 100 cents for 20 steps, then 0.
  const Wave w2 = render({"A3", "100", "", "0", "600", "0", "0", "100", "0", "!120", "Bk#19#"}, "2.wav");
  ASSERT_TRUE(w2.ok);
  // 3000 samples from 200 end at 3200, inside the 4600 bent ones. The window is short, so the
  // tolerance is wider than for the long windows.
  EXPECT_NEAR(cents(measure_pitch(w2.samples, 200, 3000, f), f), 0.0, 8.0);
  EXPECT_NEAR(cents(measure_pitch(w2.samples, 12000, 8192, 220.0), 220.0), 0.0, 5.0);
}

// The input must be replaced before the first render: a table stored for the steady voice would
// otherwise be read for this one.
TEST_F(Job, ModulationZeroRemovesTheSourceVibrato) {
  // 220 Hz with a 60-cent vibrato at 5 Hz.
  write_wav_file(input_, rt::voice(44100, 44100, rt::vibrato(220.0, 60.0, 5.0)), 44100);
  // Finds the lowest and highest pitch in cents from 220 Hz. A 1500-sample window is about 34 ms,
  // a sixth of the 200 ms vibrato cycle, so the swing is not averaged out; both ends of the note
  // are left out.
  auto spread = [](const Wave& w) {
    double lo = 1e9, hi = -1e9;
    for (size_t from = 2048; from + 2048 < w.samples.size() - 4096; from += 1024) {
      const double c = cents(measure_pitch(w.samples, from, 1500, 220.0), 220.0);
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    return std::make_pair(lo, hi);
  };
  const Wave flat = render({"A3", "100", "", "0", "800", "0", "0", "100", "0", "", ""});
  ASSERT_TRUE(flat.ok);
  const auto [lo, hi] = spread(flat);
  EXPECT_GT(lo, -6.0);
  EXPECT_LT(hi, 6.0);
  // With modulation 100 the same source must swing past 30 cents both ways, which shows that the
  // flat result above comes from the 0 and not from a source without vibrato.
  const Wave kept = render({"A3", "100", "", "0", "800", "0", "0", "100", "100", "", ""}, "kept.wav");
  ASSERT_TRUE(kept.ok);
  const auto [klo, khi] = spread(kept);
  EXPECT_LT(klo, -30.0);
  EXPECT_GT(khi, 30.0);
}

// 442 Hz against 440 Hz is about 7.85 cents, so the 3-cent tolerance tells the two references
// apart.
TEST_F(Job, ScaleBaseMovesNoteNamesForLaterJobs) {
  library().set_scale_base(442.0);
  for (const char* name : {"A4", "C4"}) {
    SCOPED_TRACE(name);
    const Wave w = render({name, "100", "", "0", "600", "0", "0", "100", "0", "", ""});
    const double f = note_frequency(name) * 442.0 / 440.0;
    EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, f), f), 0.0, 3.0);
  }
  // A value that is no frequency leaves the reference alone.
  library().set_scale_base(0.0);
  library().set_scale_base(-5.0);
  library().set_scale_base(NAN);
  const Wave w = render({"A4", "100", "", "0", "600", "0", "0", "100", "0", "", ""});
  EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, 442.0), 442.0), 0.0, 3.0);
}

int32_t calls = 0;
// Returns 1, which cancels the job, on a call of kind 0 alone; other kinds are let through.
int32_t cancel_first(int32_t kind, int32_t) {
  ++calls;
  return kind == 0 ? 1 : 0;
}
int32_t count_calls(int32_t, int32_t) {
  ++calls;
  return 0;
}

std::string nested_input;
int32_t nested_result = 0;
int32_t start_another_job(int32_t kind, int32_t) {
  if (kind == 1) nested_result = run_exec({nested_input, "nul", "A4", "100"});
  return 0;
}

// nested_result starts at 0, the status of a job that worked, so -1 proves both that the callback
// ran and that the inner job was refused. The input must have no table yet, since a stored one
// makes no calls.
TEST_F(Job, JobStartedFromTheCallbackFailsAndTheRunningOneGoesOn) {
  nested_input = input_;
  nested_result = 0;
  EXPECT_EQ(run_exec({input_, dir_ / "out.wav", "A4", "100"}, start_another_job), 0);
  EXPECT_EQ(nested_result, -1);
  EXPECT_TRUE(read_wav_file(dir_ / "out.wav").ok);
}

// The order matters: the cancelled job must leave no table, or the next run would read it and make
// no calls. The third run in turn depends on the table the second one stored.
TEST_F(Job, CallbackCancelsTheTableAndStoredTablesMakeNoCalls) {
  const std::string out = dir_ / "out.wav";
  calls = 0;
  EXPECT_EQ(run_exec({input_, out, "A4", "100"}, cancel_first), -1);
  EXPECT_EQ(calls, 2);  // the start, then the first step
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir_ / "voice_wav.frq"));
  calls = 0;
  EXPECT_EQ(run_exec({input_, out, "A4", "100"}, count_calls), 0);
  EXPECT_GT(calls, 2);
  EXPECT_TRUE(fs::exists(dir_ / "voice_wav.frq"));
  // The second job reads the stored table.
  calls = 0;
  EXPECT_EQ(run_exec({input_, out, "A4", "100"}, count_calls), 0);
  EXPECT_EQ(calls, 0);
  // G builds it again, with the callback.
  EXPECT_EQ(run_exec({input_, out, "A4", "100", "G"}, count_calls), 0);
  EXPECT_GT(calls, 2);
}

// The relative names are tried with the temporary folder as the current one, so that a file made
// by mistake would land where the checks look.
TEST_F(Job, NulOutputStoresTheTableAndWritesNothing) {
  const fs::path here = fs::current_path();
  fs::current_path(dir_.path);
  for (const char* nul : {"nul", "NUL", "nul.wav"}) {
    SCOPED_TRACE(nul);
    // EXPECT lets the loop go on to the line that restores the current folder, which holds for the
    // whole process; an ASSERT would return before it.
    EXPECT_EQ(run_exec({input_, nul, "100", "100", "", "0", "100"}), 0);
  }
  fs::current_path(here);
  EXPECT_TRUE(fs::exists(dir_ / "voice_wav.frq"));
  EXPECT_FALSE(fs::exists(dir_ / "nul"));
  EXPECT_FALSE(fs::exists(dir_ / "NUL"));
  EXPECT_FALSE(fs::exists(dir_ / "nul.wav"));
}

TEST_F(Job, VolumeTexts) {
  const Wave loud = render({"A4", "100", "", "0", "300", "0", "0", "100", "0", "", ""}, "a.wav");
  const Wave quiet = render({"A4", "100", "", "0", "300", "0", "0", "x", "0", "", ""}, "b.wav");
  ASSERT_TRUE(loud.ok && quiet.ok);
  // An unreadable volume plays the note at 1 %.
  EXPECT_NEAR(peak_of(quiet.samples), peak_of(loud.samples) / 100.0, 1.0);
}

TEST_F(Job, FailuresGiveMinusOneAndNoFile) {
  const std::string out = dir_ / "out.wav";
  // An AIFF file (mono, 16 bits, 44100 Hz) under an upper-case name.
  std::string aiff = "FORM";
  // Appends 32 bits with the highest byte first, as AIFF stores them: 4410 becomes 00 00 11 3A.
  auto be32 = [&](uint32_t v) { for (int k = 3; k >= 0; --k) aiff += static_cast<char>(v >> (8 * k)); };
  const uint32_t frames = 4410;
  // The form size counts what follows it: 4 for "AIFF", 26 for the COMM chunk (8 + 18), 16 for the
  // SSND header and its two fields, then 2 bytes a sample, 8866 in all.
  be32(4 + 26 + 16 + frames * 2);
  aiff += "AIFFCOMM";
  be32(18);
  // The explicit length keeps the zero byte; a plain literal would end the string there.
  aiff += std::string("\x00\x01", 2);
  be32(frames);
  aiff += std::string("\x00\x10\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 12);
  aiff += "SSND";
  be32(8 + frames * 2);
  be32(0);
  be32(0);
  aiff += std::string(frames * 2, '\x10');
  std::ofstream(dir_ / "upper.AIFF", std::ios::binary) << aiff;
  std::ofstream(dir_ / "lower.aiff", std::ios::binary) << aiff;
  std::string eight_bit = slurp(input_);
  // Byte 34 is the low byte of the bits per sample in a WAV file whose fmt chunk comes first; the
  // samples themselves are unchanged.
  eight_bit[34] = 8;
  std::ofstream(dir_ / "eight.wav", std::ios::binary) << eight_bit;
  struct Case {
    const char* name;
    std::string input, output;
  };
  const Case cases[] = {
      {"missing input", dir_ / "none.wav", out},
      {"upper-case AIFF goes to the WAV reader", dir_ / "upper.AIFF", out},
      {"8-bit samples", dir_ / "eight.wav", out},
      {"output folder missing", input_, dir_ / "no/such/out.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_exec({c.input, c.output, "A4", "100"}), -1);
    EXPECT_FALSE(fs::exists(c.output));
  }
  // The same file under a lower-case name is read as AIFF.
  EXPECT_EQ(run_exec({dir_ / "lower.aiff", out, "A4", "100"}), 0);
  EXPECT_EQ(read_wav_file(out).samples.size(), 4409u);  // an offset of 0 ms starts at sample 1
  fs::remove(out);
  // Null texts from a host.
  EXPECT_EQ(library().exec(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(library().exec(input_.c_str(), out.c_str(), "A4", "100", nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  fs::remove(out);
  // A far too long note.
  EXPECT_EQ(run_exec({input_, out, "A4", "100", "", "0", "1e12"}), -1);
  EXPECT_FALSE(fs::exists(out));
}

// The values are not meant to give a particular sound. What is fixed is that the job succeeds and
// writes a readable file of bounded length, however large or odd the numbers are.
TEST_F(Job, HostileArgumentsGiveASaneNote) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after input and output
  };
  const Case cases[] = {
      {"negative offset", {"A4", "100", "", "-500", "600", "0", "0", "100", "100", "", ""}},
      {"offset past the end", {"A4", "100", "", "5000", "600", "0", "0", "100", "100", "", ""}},
      {"odd flags", {"A4", "100", "a-1e308g1e308Y-5P1e9F99999999K-3L-5w999999s-99x1e9u-5v1e308h1e9c-1", "0", "600", "100", "0", "100", "100", "", ""}},
      {"huge consonant speed", {"A4", "100", "a1e308", "0", "600", "100", "0", "100", "100", "", ""}},
      {"saw wave", {"A4", "100", "W", "0", "600", "0", "0", "100", "100", "", ""}},
      {"zero tempo Q", {"A4", "100", "", "0", "600", "0", "0", "100", "100", "Q0", "5"}},
      {"zero tempo !", {"A4", "100", "", "0", "600", "0", "0", "100", "100", "!0", "AA"}},
      {"huge tempo", {"A4", "100", "", "0", "600", "0", "0", "100", "100", "Q1e300", "5"}},
      {"huge bend", {"A4", "100", "", "0", "600", "0", "0", "100", "100", "1e9", "-1e9"}},
      {"velocity far above", {"A4", "1e6", "", "0", "0", "100", "0", "100", "100", "", ""}},
      {"grid step out of range", {"n99999", "100", "", "0", "300", "0", "0", "100", "100", "", ""}},
      {"negative percent", {"-100", "100", "", "0", "300", "0", "0", "100", "100", "", ""}},
      {"tiny percent", {"1e-300", "100", "", "0", "300", "0", "0", "100", "100", "", ""}},
      {"huge fixed part", {"A4", "100", "", "0", "600", "1e300", "0", "100", "100", "", ""}},
      {"huge end blank", {"A4", "100", "", "100", "600", "0", "-1e300", "100", "100", "", ""}},
      {"empty texts", {"", "", "", "", "", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    const std::string out = dir_ / "hostile.wav";
    args.insert(args.begin(), {input_, out});
    ASSERT_EQ(run_exec(args), 0);
    const Wave w = read_wav_file(out);
    ASSERT_TRUE(w.ok);
    // Four seconds, 176400 samples, is far above both the 600 ms that the cases ask for at most
    // and the one second of the source, so it catches a length taken from a huge argument.
    EXPECT_LE(w.samples.size(), 44100u * 4);
  }
}

// Each case patches one header field and leaves the samples alone. Except for rate 0 the job must
// succeed, even where channel count and block size contradict each other.
TEST_F(Job, OddFormatFieldsStayInsideTheSamples) {
  const std::string original = slurp(input_);
  struct Case {
    const char* name;
    size_t offset;
    std::string bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"rate 0", 24, std::string(4, '\0'), -1},
      {"two channels, block of one", 22, std::string("\x02\x00", 2), 0},
      {"no channels", 22, std::string("\x00\x00", 2), 0},
      {"block of 4 for one channel", 32, std::string("\x04\x00", 2), 0},
      {"rate 8 Hz", 24, std::string("\x08\x00\x00\x00", 4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = original;
    bytes.replace(c.offset, c.bytes.size(), c.bytes);
    const std::string input = dir_ / "odd.wav";
    std::ofstream(input, std::ios::binary) << bytes;
    // The cases share one input name, so the table of the case before would be read instead of
    // being built from this header.
    fs::remove(dir_ / "odd_wav.frq");
    EXPECT_EQ(run_exec({input, dir_ / "odd_out.wav", "A4", "100", "", "0", "300"}), c.result);
  }
}

TEST_F(Job, OverlappingCallsGiveTheSameNotesAsOneAfterAnother) {
  const std::string other = dir_ / "other.wav";
  write_wav_file(other, rt::voice(44100, 30000, rt::constant(300.0)), 44100);
  const std::vector<std::vector<std::string>> jobs = {
      {input_, dir_ / "s1.wav", "C4", "100", "", "0", "500", "50", "0", "100", "100", "", ""},
      {other, dir_ / "s2.wav", "E5", "100", "g20", "0", "400", "0", "0", "100", "0", "", ""},
  };
  // These runs give the reference files and also store both tables, so the threads find the tables
  // ready.
  for (const auto& j : jobs) ASSERT_EQ(run_exec(j), 0);
  const std::string first = slurp(dir_ / "s1.wav"), second = slurp(dir_ / "s2.wav");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Threads 0 and 2 render the first job, 1 and 3 the second, so equal and different jobs can
  // overlap. Each thread has its own output name, so no two write the same file.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        auto j = jobs[t % 2];
        j[1] = dir_ / ("t" + std::to_string(t) + ".wav");
        if (run_exec(j) != 0) ++failures;
        if (slurp(j[1]) != (t % 2 == 0 ? first : second)) ++failures;
      }
    });
  }
  // Nothing between the start of the threads and here may return early: destroying a thread that
  // has not been joined ends the program.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

// A thread keeps its working memory from one note to the next: notes of
// other lengths and flags rendered before a note in the same thread leave it
// as it is when rendered first in a thread of its own.
TEST_F(Job, NotesOfOneThreadComeOutAsEachFirstInAThread) {
  const std::string other = dir_ / "other.wav";
  write_wav_file(other, rt::voice(44100, 30000, rt::constant(300.0)), 44100);
  // The lengths run from 30 to 2000 ms, and pitch, flags, source and bend vary, so leftovers of
  // one job would not suit the next. The empty output is filled in for each run.
  const std::vector<std::vector<std::string>> jobs = {
      {input_, "", "C4", "100", "", "0", "2000", "50", "0", "100", "100", "", ""},
      {other, "", "E5", "100", "B0", "0", "150", "0", "0", "100", "0", "", ""},
      {input_, "", "A3", "200", "Y50g-15", "20", "700", "120", "-300", "80", "50", "!120", "AA#5#"},
      {other, "", "G2", "50", "B80u10", "0", "1200", "0", "0", "150", "100", "", ""},
      {input_, "", "F#4", "100", "N", "0", "400", "0", "0", "100", "100", "", ""},
      {input_, "", "D5", "100", "C50H30", "0", "30", "0", "0", "100", "100", "", ""},
      // Its read passes the used end before the last sample.
      {input_, "", "F#4", "150", "e", "0", "1100", "120", "-300", "150", "100", "!120", "AA#5#"},
  };
  // Renders the jobs in the given order on one new thread and returns the file bytes by job
  // number, not by turn. A failed job leaves its text empty.
  auto render_in_turn = [&](const std::vector<size_t>& order, const std::string& tag) {
    std::vector<std::string> notes(jobs.size());
    std::thread([&] {
      for (size_t i : order) {
        auto j = jobs[i];
        j[1] = dir_ / (tag + std::to_string(i) + ".wav");
        if (run_exec(j) == 0) notes[i] = slurp(j[1]);
      }
    }).join();
    return notes;
  };
  std::vector<std::string> alone(jobs.size());
  // One thread for each job gives the reference: nothing was rendered on that thread before. These
  // runs also store the tables, so the later orders read them.
  for (size_t i = 0; i < jobs.size(); ++i) alone[i] = render_in_turn({i}, "alone")[i];
  for (const auto& order : {std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}, std::vector<size_t>{6, 5, 4, 3, 2, 1, 0},
                            std::vector<size_t>{3, 1, 0, 6, 5, 2, 4}}) {
    const auto notes = render_in_turn(order, "turn");
    for (size_t i = 0; i < jobs.size(); ++i) {
      // Two failed jobs would both be empty and compare equal, so an empty reference stops the
      // test.
      ASSERT_FALSE(alone[i].empty()) << "job " << i;
      // A plain comparison keeps a failure from printing both files in full.
      EXPECT_TRUE(notes[i] == alone[i]) << "job " << i << " after " << testing::PrintToString(order);
    }
  }
}

// The files are created under UTF-8 names while the job gets the CP932 bytes of the same names, so
// it finds its input only if the path is converted.
TEST_F(Job, Cp932PathsReachTheFileSystemByProgramAndExecAlike) {
  struct Case {
    const char* what;
    std::string folder, folder_cp932, file, file_cp932;
  };
  // The last case has to be converted by character, not by byte: the second byte of both names is
  // 0x5C, which read alone is a backslash and could be taken for a path separator.
  const Case cases[] = {
      {"kana", "あ", "\x82\xa0", "い", "\x82\xa2"},
      {"JIS level 1 and 2 kanji", "声檗", "\x90\xBA\x9F\x40", "躓", "\xE7\x54"},
      {"NEC and IBM rows, half-width kana", "①ⅰ", "\x87\x40\xFA\x40", "ｱﾞ", "\xB1\xDE"},
      {"a trail byte that is a backslash", "表", "\x95\x5C", "ソ", "\x83\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(dir_ / c.folder);
    fs::copy_file(input_, dir_ / (c.folder + "/" + c.file + ".wav"));
    const std::string folder = dir_.path + "/" + c.folder_cp932 + "/";
    std::vector<std::string> args = {folder + c.file_cp932 + ".wav", folder + "lib.wav", "A4", "100", "",
                                     "0", "500", "50", "0", "100", "100", "", ""};
    ASSERT_EQ(run_exec(args), 0);
    // The library ran first and stored the table, so the program starts from the same table and
    // the two files can be compared byte for byte.
    args[1] = folder + "prog.wav";
    const ProgramRun run = run_program(args, dir_.path);
    EXPECT_EQ(run.status, 0);
    // The file it made is named in UTF-8, not in the bytes it was given.
    EXPECT_NE(run.out.find("生成ファイル：" + dir_.path + "/" + c.folder + "/prog.wav\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(fs::exists(dir_ / (c.folder + "/" + c.file + "_wav.frq")));
    const std::string lib = slurp(dir_ / (c.folder + "/lib.wav"));
    EXPECT_EQ(slurp(dir_ / (c.folder + "/prog.wav")), lib);
    const Wave w = read_wav_file(dir_ / (c.folder + "/lib.wav"));
    ASSERT_TRUE(w.ok);
    // Two silent files would be equal too, so the level shows that the note has sound.
    int peak = 0;
    for (int16_t v : w.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 1000);
  }
}

// The program runs the same job: same files, usage, exit status.
TEST_F(Job, ProgramAndExecWriteTheSameFile) {
  const std::vector<std::vector<std::string>> notes = {
      {"C4", "100", "", "0", "500", "50", "0", "100", "100", "", ""},
      {"G#4", "150", "g-20B70b30", "20", "700", "80", "-400", "80", "50", "!150", "AAAfAz#5#BkBkBk"},
      {"A3", "100", "N", "0", "0", "0", "0", "100", "100", "Q120", "30"},
  };
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::string> args = notes[i];
    args.insert(args.begin(), {input_, dir_ / "lib.wav"});
    ASSERT_EQ(run_exec(args), 0);
    args[1] = dir_ / "prog.wav";
    const ProgramRun run = run_program(args, dir_.path);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("完了しました。"), std::string::npos);
    EXPECT_EQ(slurp(dir_ / "prog.wav"), slurp(dir_ / "lib.wav"));
  }
}

// The usage as printed by a program called `name`.
std::string UsageOf(const std::string& name) {
  // The text is compared whole with what the program prints, odd spellings and version included,
  // so a change in one place needs the same change in the other.
  return "Voice resampler tool Ver10.41r\n"
         "Usage is ...\n" +
         name +
         " <input wavfile> <output file> <pitch_percent> <velocity> [<flags> "
         "[<offset> <length_require> [<fixed length> [<end_blank> [<volume> [<modulation> "
         "[<pich bend>...]]]]]]]\n"
         "flags:\n"
         "    N : No formant filter\n"
         "    G : (Re)Generate frequency list\n"
         "    T : Export text frequency list\n"
         "    B : Bressiness parameter. B0..B100, default B50\n"
         "ex :\n" +
         name + " infile.wav outfile.wav 120 100 GB60\n";
}

TEST_F(Job, ProgramUsageAndShortCommandLines) {
  // Too few arguments fail (-1) with the usage; --help alone succeeds. Either
  // way the usage names the program as it was called.
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // An exit status keeps 8 bits, so -1 arrives as 255.
  const Case cases[] = {{{}, 255}, {{"only"}, 255}, {{"a.wav", "b.wav", "100"}, 255}, {{"--help"}, 0}};
  for (const std::string called : {"./bin/resampler", "tool"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(called + " with " + std::to_string(c.args.size()) + " arguments");
      const ProgramRun run = run_program(c.args, dir_.path, {}, called);
      EXPECT_EQ(run.status, c.status);
      EXPECT_EQ(run.out, UsageOf(called));
    }
  }
  // Four arguments: the whole file at C4, as long as the input.
  ProgramRun run = run_program({input_, dir_ / "four.wav", "C4", "100"}, dir_.path);
  EXPECT_EQ(run.status, 0);
  const Wave w = read_wav_file(dir_ / "four.wav");
  EXPECT_EQ(w.samples.size(), 44100u);
  EXPECT_NEAR(cents(measure_pitch(w.samples, 10000, 8192, note_frequency("C4")), note_frequency("C4")),
              0.0, 5.0);
  // A failed job exits with -1 and says why.
  const std::string wav = slurp(input_);
  // Bytes 0 to 11 are the RIFF header, 12 to 35 the fmt chunk (8 + 16) and the rest the data
  // chunk; the last two change places.
  const std::string data_first = wav.substr(0, 12) + wav.substr(36) + wav.substr(12, 24);
  std::string eight_bit = wav, rate_zero = wav;
  eight_bit[34] = 8;
  rate_zero.replace(24, 4, std::string(4, '\0'));
  struct Failure {
    const char* name;
    std::string bytes;  // empty: no input file
    const char* message;
  };
  const Failure failures[] = {
      {"missing input", "", "file load error.\n"},
      {"not a RIFF file", "RIFX" + wav.substr(4), "file format error.\n\nfile load error.\n"},
      {"8-bit samples", eight_bit, "file format error.(16 bit only.\n\n"},
      // Its format is never read, so the width test refuses it.
      {"data before fmt", data_first, "file format error.(16 bit only.\n\n"},
      {"16-bit without a rate", rate_zero, "file load error.\n"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const std::string input = dir_ / "bad.wav";
    fs::remove(input);
    if (!f.bytes.empty()) std::ofstream(input, std::ios::binary) << f.bytes;
    run = run_program({input, dir_ / "x.wav", "C4", "100"}, dir_.path);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, f.message);
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
  }
}

TEST_F(Job, ProgramRebuildsTheTableForNulAndIgnoresTheLibraryCurves) {
  ProgramRun run = run_program({input_, "nul", "100", "100", "GN", "0", "100"}, dir_.path);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("周波数表作成中"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "voice_wav.frq"));
  EXPECT_FALSE(fs::exists(dir_ / "nul"));
  const std::vector<std::string> note = {input_, dir_ / "plain.wav", "A4", "100", "", "0", "400",
                                         "0",    "0",                 "100", "100"};
  ASSERT_EQ(run_program(note, dir_.path).status, 0);
  std::vector<std::string> curved = note;
  curved[1] = dir_ / "curved.wav";
  // The two runs differ in output name and environment alone. The library takes both variables, as
  // the next test shows, so equal files mean that the program leaves them out.
  ASSERT_EQ(run_program(curved, dir_.path, {"gfactors=120 AAgA#50#", "expressions=120 gA#50#"}).status, 0);
  EXPECT_EQ(slurp(dir_ / "curved.wav"), slurp(dir_ / "plain.wav"));
}

// The library is already loaded when the variables are set, so they have to be read for each job
// and not once at load.
TEST_F(Job, LibraryReadsTheEnvironmentCurves) {
  const std::vector<std::string> note = {"A4", "100", "", "0", "400", "0", "0", "100", "100", "", ""};
  render(note, "plain.wav");
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"expressions", "120 gA#500#"},  // voiced part at 10^(-2048/2000) against the noise
      {"breath", "120 gA#500#"},       // noise only
      {"gfactors", "120 gA#500#"},     // other grains and filter factor
      {"equalizer", nullptr},          // 512 characters: a tilt of the gains
  };
  const std::string tilt = std::string(256, '0') + std::string(256, 'f');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(c.name, c.value ? c.value : tilt.c_str(), 1);
    render(note, "curved.wav");
    // The variable is removed before the check, so neither the next case nor a later test carries
    // it along. render records a failure without leaving the loop, so this line is reached.
    unsetenv(c.name);
    EXPECT_NE(slurp(dir_ / "curved.wav"), slurp(dir_ / "plain.wav"));
  }
  // Without them the note is as before.
  render(note, "again.wav");
  EXPECT_EQ(slurp(dir_ / "again.wav"), slurp(dir_ / "plain.wav"));
}

// tune is set for the program alone, and the library loaded in this process keeps its own
// reference. A program that ignored it would be 7.85 cents off, outside the tolerance of 3.
TEST_F(Job, ProgramTakesTheReferencePitchFromTune) {
  const ProgramRun run =
      run_program({input_, dir_ / "tuned.wav", "A4", "100", "", "0", "600"}, dir_.path, {"tune=442"});
  ASSERT_EQ(run.status, 0);
  const Wave w = read_wav_file(dir_ / "tuned.wav");
  EXPECT_NEAR(cents(measure_pitch(w.samples, 8000, 8192, 442.0), 442.0), 0.0, 3.0);
}

TEST_F(Job, VoiceBankNoteRenders) {
  const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
  if (!fs::exists(bank / "あ.wav")) GTEST_SKIP() << "the voice bank is not built";
  // The copy brings the stored table into the temporary folder; a job on the original would write
  // it next to the voice bank's own file.
  fs::copy_file(bank / "あ.wav", dir_ / "a.wav");
  // oto.ini: あ.wav=あ,10,80,80,20,7 (offset, consonant, blank, pre-utterance, overlap).
  const std::string out = dir_ / "note.wav";
  ASSERT_EQ(run_exec({dir_ / "a.wav", out, "G4", "100", "", "10", "500", "80", "80", "100", "100",
                      "!120", "AAAKAUAeAo#20#"}),
            0);
  const Wave w = read_wav_file(out);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.samples.size(), 22094u);  // trunc(501 * 44.1)
  EXPECT_GT(peak_of(w.samples), 10000);
}

}  // namespace
