/*
 * Checks how a sample's frequency table is named, laid out on disk, read back, built and reused.
 * Each fixture test works in a fresh temporary folder with its own pitch grid; it either writes a
 * table directly or lets `load` find or build one, then inspects the files and the recorded
 * progress calls. Those calls tell the two routes apart: an empty list means the table came from
 * disk, a filled one that it was built. `make_sample` must run before `load`, which passes the
 * fixture's samples on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "resampler/frequency_table.h"
#include "synth.h"

using namespace resampler;
using namespace resampler_test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" and zero bytes as they are on disk. A file that cannot be opened gives
// an empty string, just like an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes can be read back at once.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TableFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/nesk_frq_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    build_pitch_grid(grid_, 440.0, 44100, kLargestWindow);
    // The call list and the cancel index are static and outlive a fixture object; without this
    // reset one test's calls would count in the next.
    calls().clear();
    cancel_at() = -1;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // A voiced sample of `frames` frames with the zero room the job adds.
  void make_sample(int32_t frames, double f0 = 220.0) {
    samples_ = voice(44100, frames, constant(f0));
    frames_ = frames;
    // `frames_` keeps the length without this padding, so the view holds more samples than the
    // frame count it states.
    samples_.resize(frames + kExtraFrames, 0);
  }
  SampleView view() const { return SampleView{samples_, frames_, 44100, 1}; }

  std::optional<FreqTable> load(const std::string& sample, const std::string& flags) {
    return load_freq_table(sample, flags, view(), grid_, &record, nullptr);
  }

  struct Call { int32_t kind, value; };
  // Static because `record` is handed over as a plain function and has no fixture object to reach.
  static std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
  }
  // Index in `calls()` from which a progress step is answered with a stop; a negative value never
  // stops.
  static int32_t& cancel_at() {
    static int32_t at = -1;
    return at;
  }
  // The call is stored before the decision, so its own index is size - 1. With `cancel_at()` at 1,
  // the start call has index 0 and returns 0, and the first step has index 1 and returns 1. Calls
  // of another kind never stop the job.
  static int32_t record(int32_t kind, int32_t value) {
    calls().push_back({kind, value});
    const bool stop = kind == PROGRESS_STEP && cancel_at() >= 0 &&
                      static_cast<int32_t>(calls().size()) - 1 >= cancel_at();
    return stop ? 1 : 0;
  }

  std::string dir_;
  PitchGrid grid_;
  std::vector<int16_t> samples_;
  int32_t frames_ = 0;
};

TEST(TableNames, WavSamplesGetAnUnderscoreOthersKeepTheirName) {
  // Only a final, lower-case ".wav" becomes "_wav", and only once in "b.wav.wav"; other names just
  // get the new extension appended.
  const struct { const char* sample; const char* frq; const char* frt; } cases[] = {
      {"voice.wav", "voice_wav.frq", "voice_wav.frt"},
      {"a.aiff", "a.aiff.frq", "a.aiff.frt"},
      {"a.WAV", "a.WAV.frq", "a.WAV.frt"},
      {"dir\\x.wav", "dir\\x_wav.frq", "dir\\x_wav.frt"},
      {"b.wav.wav", "b.wav_wav.frq", "b.wav_wav.frt"},
      {"c.wave", "c.wave.frq", "c.wave.frt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frq_file_name(c.sample), c.frq);
    EXPECT_EQ(frt_file_name(c.sample), c.frt);
  }
}

TEST_F(TableFiles, FrqLayoutIsBytewise) {
  FreqTable t;
  // These values are exact in binary, so the doubles can be compared with plain equality below.
  t.freq = {220.5, 55.0};
  t.amp = {1234.25, 0.0};
  t.average = 219.75;
  ASSERT_TRUE(write_frq(path("s.wav"), t));
  const std::string bytes = slurp(path("s_wav.frq"));
  // A 40-byte header, then 16 bytes per frame: frequency, then amplitude. Two frames give 72
  // bytes, and the second frequency starts at 40 + 16 = 56.
  ASSERT_EQ(bytes.size(), 40u + 16u * 2);
  EXPECT_EQ(bytes.substr(0, 8), "FREQ0003");
  int32_t step, length;
  double avg, f0, a0, f1;
  // Copied out bytewise because the doubles do not all lie at aligned offsets; the average starts
  // at byte 12.
  std::memcpy(&step, bytes.data() + 8, 4);
  std::memcpy(&avg, bytes.data() + 12, 8);
  std::memcpy(&length, bytes.data() + 36, 4);
  std::memcpy(&f0, bytes.data() + 40, 8);
  std::memcpy(&a0, bytes.data() + 48, 8);
  std::memcpy(&f1, bytes.data() + 56, 8);
  EXPECT_EQ(step, 256);
  EXPECT_EQ(avg, 219.75);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(bytes.substr(20, 16), std::string(16, '\0'));
  EXPECT_EQ(f0, 220.5);
  EXPECT_EQ(a0, 1234.25);
  EXPECT_EQ(f1, 55.0);

  auto back = read_frq(path("s.wav"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->freq, t.freq);
  EXPECT_EQ(back->amp, t.amp);
  EXPECT_EQ(back->average, t.average);
}

TEST_F(TableFiles, FrtLayoutAndReadBack) {
  FreqTable t;
  t.freq = {440.0, 55.0};
  t.amp = {12.5, 0.0};
  t.average = 440.0;
  ASSERT_TRUE(write_frt(path("s.wav"), t, grid_));
  // Five decimals hold these values exactly, which is why the read-back below can ask for
  // equality.
  EXPECT_EQ(slurp(path("s_wav.frt")),
            "frequencies list Ver0.03\r\n"
            "freq_avg: 440.00000Hz (A4)\r\n"
            "step: 256\r\n"
            "length: 2\r\n"
            "\r\n"
            "12.50000\t440.00000Hz\t(A4)\r\n"
            "0.00000\t55.00000Hz\t(A1)\r\n");
  auto back = read_frt(path("s.wav"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->freq, t.freq);
  EXPECT_EQ(back->amp, t.amp);
  EXPECT_EQ(back->average, 440.0);
}

TEST_F(TableFiles, DamagedStoredTablesCountAsAbsent) {
  FreqTable t;
  t.freq = {220.0, 221.0, 222.0};
  t.amp = {1.0, 2.0, 3.0};
  t.average = 221.0;
  ASSERT_TRUE(write_frq(path("s.wav"), t));
  const std::string good = slurp(path("s_wav.frq"));
  // Overwrites bytes in place without changing the length, so the rest of the file stays valid and
  // each such case tests one field.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string damaged[] = {
      with(0, "FREQ0002"),            // magic
      with(8, i32(512)),              // step
      with(36, i32(4)),               // more frames than the file holds
      with(36, i32(-1)),              // negative length
      with(36, i32(0)),               // no frames
      good.substr(0, good.size() - 1),  // cut short
      good.substr(0, 20),             // header cut short
      "",
  };
  for (size_t k = 0; k < std::size(damaged); ++k) {
    spit(path("s_wav.frq"), damaged[k]);
    EXPECT_FALSE(read_frq(path("s.wav"))) << k;
  }

  // In order: another version, another step, no frames, two frames announced but one row present,
  // and a row without numbers.
  const std::string frt_damaged[] = {
      "frequencies list Ver0.02\r\nstep: 256\r\nlength: 1\r\n\r\n1.0\t220.0Hz\t(A3)\r\n",
      "frequencies list Ver0.03\r\nstep: 128\r\nlength: 1\r\n\r\n1.0\t220.0Hz\t(A3)\r\n",
      "frequencies list Ver0.03\r\nstep: 256\r\nlength: 0\r\n\r\n",
      "frequencies list Ver0.03\r\nstep: 256\r\nlength: 2\r\n\r\n1.0\t220.0Hz\t(A3)\r\n",
      "frequencies list Ver0.03\r\nstep: 256\r\nlength: 1\r\n\r\nabc\r\n",
  };
  for (size_t k = 0; k < std::size(frt_damaged); ++k) {
    spit(path("s_wav.frt"), frt_damaged[k]);
    EXPECT_FALSE(read_frt(path("s.wav"))) << k;
  }
}

TEST_F(TableFiles, BuildingStoresTheTableAndReportsProgressInThreePasses) {
  make_sample(44100);  // N = 172
  // 44100 / 256 gives 172. Frames 0 to 172 make 173 stored ones, and the returned table repeats
  // the last, hence 174 in memory.
  const int32_t n = 44100 / 256;
  auto table = load(path("voice.wav"), "");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->frames(), n + 2);
  EXPECT_EQ(table->freq[n + 1], table->freq[n]);
  EXPECT_EQ(table->amp[n + 1], table->amp[n]);
  EXPECT_NEAR(cents(table->average, 220.0), 0.0, 3.0);

  // The total is 3 * 172 = 516. Each pass reports every tenth frame from its own base, so the
  // second starts at 172 and the third at 344: 18 steps a pass, 55 calls with the start.
  std::vector<Call> expected = {{PROGRESS_START, 3 * n}};
  for (int pass = 0; pass < 3; ++pass)
    for (int32_t i = 0; i <= n; i += 10) expected.push_back({PROGRESS_STEP, pass * n + i});
  ASSERT_EQ(calls().size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(calls()[k].kind, expected[k].kind) << k;
    EXPECT_EQ(calls()[k].value, expected[k].value) << k;
  }

  const std::string bytes = slurp(path("voice_wav.frq"));
  // The repeated last frame is not written: the file holds n + 1 frames.
  EXPECT_EQ(bytes.size(), 40u + 16u * (n + 1));
  EXPECT_EQ(bytes.substr(20, 16), std::string(16, '\0'));
  EXPECT_FALSE(fs::exists(path("voice_wav.frt")));

  // The next job reads the stored table: same values, no progress at all.
  calls().clear();
  auto again = load(path("voice.wav"), "");
  ASSERT_TRUE(again);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(again->freq, table->freq);
  EXPECT_EQ(again->amp, table->amp);
  EXPECT_EQ(again->average, table->average);

  // "G" builds anew although a table is stored.
  calls().clear();
  ASSERT_TRUE(load(path("voice.wav"), "G"));
  EXPECT_FALSE(calls().empty());
}

TEST_F(TableFiles, TextTableOnRequestAndConvertedOnFirstUse) {
  make_sample(3000);  // N = 11
  auto built = load(path("voice.wav"), "T");
  ASSERT_TRUE(built);
  const std::string text = slurp(path("voice_wav.frt"));
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find("\r\n", pos);
    // Also guards the loop: without a line end, `end + 2` would wrap round and the scan would
    // start over.
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  // Five header lines, the blank one included, then a row for each of the 12 stored frames.
  ASSERT_EQ(lines.size(), 5u + 12u);
  EXPECT_EQ(lines[3], "length: 12");
  EXPECT_EQ(lines[4], "");
  EXPECT_NE(lines[5].find("Hz\t("), std::string::npos);
  EXPECT_EQ(lines[5].back(), ')');

  // With only the text table present it is read and stored in binary form.
  fs::remove(path("voice_wav.frq"));
  calls().clear();
  auto converted = load(path("voice.wav"), "");
  ASSERT_TRUE(converted);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(fs::exists(path("voice_wav.frq")));
  EXPECT_TRUE(fs::exists(path("voice_wav.frt")));
  // The text holds five decimals, so a converted frequency may differ from the built one by
  // rounding, up to 0.000005.
  for (int32_t i = 0; i < converted->frames(); ++i)
    EXPECT_NEAR(converted->freq[i], built->freq[i], 1e-5);
}

TEST_F(TableFiles, CancelAtTheFirstStepGivesNothingAndWritesNothing) {
  make_sample(44100);
  cancel_at() = 1;  // the call after PROGRESS_START
  // Flag "T" asks for the text table too, so the absence of both files below means something.
  EXPECT_FALSE(load(path("voice.wav"), "T"));
  // Exactly two calls: nothing more is reported once a step has been answered with a stop.
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].kind, PROGRESS_STEP);
  EXPECT_EQ(calls()[1].value, 0);
  EXPECT_FALSE(fs::exists(path("voice_wav.frq")));
  EXPECT_FALSE(fs::exists(path("voice_wav.frt")));
}

TEST_F(TableFiles, ShortSampleHasOneFrame) {
  make_sample(200);
  auto table = load(path("voice.wav"), "");
  ASSERT_TRUE(table);
  // 200 / 256 is 0, so only frame 0 is analysed and then repeated; the announced total is 3 * 0.
  EXPECT_EQ(table->frames(), 2);
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls()[0].kind, PROGRESS_START);
  EXPECT_EQ(calls()[0].value, 0);
}

TEST_F(TableFiles, StoredTablesThatDoNotFitTheSampleAreRebuilt) {
  make_sample(3000);  // needs 12 frames
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Stored { std::vector<double> freq, amp; double average; };
  // After the two wrong lengths, each case has the right 12 frames but unusable contents: NaN or
  // zero frequencies, negative amplitudes, or a zero average.
  const Stored stored[] = {
      {std::vector<double>(11, 220.0), std::vector<double>(11, 1.0), 220.0},  // too few frames
      {std::vector<double>(13, 220.0), std::vector<double>(13, 1.0), 220.0},  // too many
      {std::vector<double>(12, nan), std::vector<double>(12, 1.0), 220.0},
      {std::vector<double>(12, 0.0), std::vector<double>(12, 1.0), 220.0},
      {std::vector<double>(12, 220.0), std::vector<double>(12, -1.0), 220.0},
      {std::vector<double>(12, 220.0), std::vector<double>(12, 1.0), 0.0},
  };
  for (size_t k = 0; k < std::size(stored); ++k) {
    FreqTable t;
    t.freq = stored[k].freq;
    t.amp = stored[k].amp;
    t.average = stored[k].average;
    ASSERT_TRUE(write_frq(path("voice.wav"), t));
    calls().clear();
    auto table = load(path("voice.wav"), "");
    ASSERT_TRUE(table) << k;
    // Progress calls prove a rebuild, since a table taken from disk reports none.
    EXPECT_FALSE(calls().empty()) << k;
    EXPECT_EQ(table->frames(), 13) << k;
    // The rebuilt table also replaces the stored one: 12 frames on disk against 13 in memory.
    EXPECT_EQ(read_frq(path("voice.wav"))->frames(), 12) << k;
  }
}

TEST_F(TableFiles, UnwritableFolderStillGivesTheTable) {
  make_sample(3000);
  // The folder does not exist, so neither table can be stored; the job must still return its
  // result and must not create the folder.
  auto table = load(path("missing/voice.wav"), "T");
  ASSERT_TRUE(table);
  EXPECT_EQ(table->frames(), 13);
  EXPECT_FALSE(fs::exists(path("missing")));
}

}  // namespace
