#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "tapejoin/tapejoin.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nesk::tapejoin::RunJoin;
using Texts = std::vector<std::string>;

const std::string kFlat = "0 0 0 100 100 100 100";  // full level throughout

Texts Split(const std::string& s) {
  Texts out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

void PutLe(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A WAV file's bytes from raw frames; data_size_field overrides the data
// chunk's size.
std::string WavBytes(uint32_t rate, uint16_t channels, uint16_t bits, uint16_t tag,
                     const std::string& frames, int64_t data_size_field = -1) {
  std::string s = "RIFF";
  PutLe(s, 36 + frames.size(), 4);
  s += "WAVEfmt ";
  PutLe(s, 16, 4);
  PutLe(s, tag, 2);
  PutLe(s, channels, 2);
  PutLe(s, rate, 4);
  PutLe(s, uint64_t{rate} * channels * bits / 8, 4);
  PutLe(s, channels * bits / 8, 2);
  PutLe(s, bits, 2);
  s += "data";
  PutLe(s, data_size_field >= 0 ? uint64_t(data_size_field) : frames.size(), 4);
  s += frames;
  return s;
}

void WriteWav(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits,
              uint16_t tag, const std::string& frames, int64_t data_size_field = -1) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << WavBytes(rate, channels, bits, tag, frames, data_size_field);
}

std::string Pcm16(const std::vector<int>& v) {
  std::string s;
  for (int x : v) PutLe(s, static_cast<uint16_t>(static_cast<int16_t>(x)), 2);
  return s;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  nesk::ReadWholeFile(path, bytes);
  return bytes;
}

class TapejoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tapejoinXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    out_ = dir_ + "/song.wav";
    constant_ = dir_ + "/const.wav";
    ramp_ = dir_ + "/ramp.wav";
    WriteWav(constant_, 44100, 1, 16, 1, Pcm16(std::vector<int>(44100, 10000)));
    std::vector<int> ramp(20000);
    for (int i = 0; i < 20000; ++i) ramp[i] = i;
    WriteWav(ramp_, 44100, 1, 16, 1, Pcm16(ramp));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The two parts joined, checked as a 16-bit mono 44100 Hz WAV whose sizes
  // agree with its length; the samples come back.
  std::vector<int16_t> Samples(const std::string& out) {
    std::string whd = ReadFile(out + ".whd"), dat = ReadFile(out + ".dat");
    EXPECT_EQ(whd, nesk::tapejoin::MakeHeader(static_cast<uint32_t>(dat.size())));
    EXPECT_EQ(dat.size() % 2, 0u);
    std::vector<int16_t> v(dat.size() / 2);
    std::memcpy(v.data(), dat.data(), v.size() * 2);
    return v;
  }
  std::vector<int16_t> Samples() { return Samples(out_); }

  std::string dir_, out_, constant_, ramp_;
};

TEST(LengthSpecTest, BothFormsAndBadTexts) {
  struct Case {
    const char* text;
    bool ok;
    double ms;
  } cases[] = {
      {"480@120.00+25.0", true, 525},  {"480@120", true, 500},     {"960@60.00-.5", true, 1999.5},
      {"480@120.00+.0", true, 500},    {"1@480.00+0.125", true, 0.385416666667},
      {"525.000", true, 525},          {"0.5", true, 0.5},         {" 480@120.00+25.0 ", true, 525},
      {"", false, 0},                  {"abc", false, 0},          {"480@0", false, 0},
      {"480@-120", false, 0},          {"480@120x", false, 0},     {"@120", false, 0},
      {"480@120.00+", false, 0},       {"525ms", false, 0},        {"480@@120", false, 0},
  };
  for (const Case& c : cases) {
    double ms = -1;
    EXPECT_EQ(nesk::tapejoin::ParseLengthSpec(c.text, ms), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(ms, c.ms, 1e-9) << c.text;
    }
  }
}

TEST(EnvelopeTest, GainAlongTheCurve) {
  struct Case {
    const char* env;
    double length, t, gain;
  } cases[] = {
      // default: 5 ms rise from 0, 35 ms fall to 0 at the end
      {"0 5 35 0 100 100 0", 100, 0, 0},
      {"0 5 35 0 100 100 0", 100, 2.5, 0.5},
      {"0 5 35 0 100 100 0", 100, 50, 1},
      {"0 5 35 0 100 100 0", 100, 82.5, 0.5},
      {"0 5 35 0 100 100 0", 100, 100, 0},
      // flat before the first point, p4 keeps the last point off the end,
      // (p5, v5) adds a point after the rise
      {"10 10 20 0 100 80 0 0 10 30 50", 200, 5, 0},
      {"10 10 20 0 100 80 0 0 10 30 50", 200, 35, 0.75},
      {"10 10 20 0 100 80 0 0 10 30 50", 200, 110, 0.65},
      {"10 10 20 0 100 80 0 0 10 30 50", 200, 195, 0},
      // spans longer than the piece: points never run backwards
      {"0 80 80 0 100 100 0", 100, 90, 0.5},
      // levels above 100 amplify; missing levels are silence
      {"0 0 0 200 200 200 200", 50, 25, 2},
      {"0 0", 50, 25, 0},
  };
  for (const Case& c : cases) {
    auto env = nesk::tapejoin::ParseEnvelope(Split(c.env));
    EXPECT_NEAR(nesk::tapejoin::EnvelopeGain(env, c.t, c.length), c.gain, 1e-9)
        << c.env << " at " << c.t;
  }
}

// Sequences of calls and what the joined output holds afterwards. After
// every call the parts must form a valid WAV.
TEST_F(TapejoinTest, JoinSequences) {
  struct Sample {
    size_t index;
    int value;
  };
  struct Case {
    const char* name;
    std::vector<std::string> calls;  // "<input> <stp> <length> <envelope...>"
    size_t count;
    std::vector<Sample> samples;
  } cases[] = {
      {"first call creates the parts", {"C 0 100 " + kFlat}, 4410, {{0, 10000}, {4409, 10000}}},
      {"ticks form", {"C 0 96@120 " + kFlat}, 4410, {{4409, 10000}}},
      {"ticks form with adjust", {"C 0 96@120.00+10.0 " + kFlat}, 4851, {{4850, 10000}}},
      {"overlap adds the new note onto the tail",
       {"C 0 100 " + kFlat, "C 0 100 " + kFlat + " 10"},
       4410 + 4410 - 441,
       {{3968, 10000}, {3969, 20000}, {4409, 20000}, {4410, 10000}, {8378, 10000}}},
      {"overlap longer than the material starts at the beginning",
       {"C 0 100 " + kFlat + " 20"}, 4410, {{0, 10000}}},
      {"a note shorter than its overlap leaves the rest of the tail alone",
       {"C 0 100 " + kFlat, "C 0 10 " + kFlat + " 50"},
       4410,
       {{2204, 10000}, {2205, 20000}, {2645, 20000}, {2646, 10000}, {4409, 10000}}},
      {"negative overlap leaves a gap", {"C 0 100 " + kFlat, "C 0 100 " + kFlat + " -10"},
       4410 + 441 + 4410, {{4409, 10000}, {4410, 0}, {4850, 0}, {4851, 10000}}},
      {"default envelope", {"C 0 100 0 5 35 0 100 100 0"}, 4410,
       {{0, 0}, {441, 10000}, {2205, 10000}, {3969, 2857}, {4409, 6}}},
      {"stp skips the start of the input", {"R 10 100 " + kFlat}, 4410, {{0, 441}, {100, 541}}},
      {"input shorter than the length ends in silence", {"R 0 1000 " + kFlat}, 44100,
       {{19999, 19999}, {20000, 0}, {44099, 0}}},
      {"stp before the input's start is silence", {"R -1 100 " + kFlat}, 4410,
       {{0, 0}, {44, 0}, {45, 1}, {1000, 956}}},
      {"rest, program form", {"C 0 100 " + kFlat, "X 0 480@120 0 0"}, 4410 + 22050,
       {{4409, 10000}, {4410, 0}, {26459, 0}}},
      {"rest, library form", {"C 0 100 " + kFlat, "X 0 480@120.00-.0 0 0 0 0 100 100 0 0   "},
       4410 + 22050, {{4410, 0}, {26459, 0}}},
      {"missing input joins silence of the note's length", {"X 0 100 0 5 35 0 100 100 0"}, 4410,
       {{0, 0}, {2205, 0}}},
      {"zero and negative lengths add nothing", {"C 0 100 " + kFlat, "C 0 0 " + kFlat, "C 0 480@120.00-600.0 " + kFlat},
       4410, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_ + ".whd");
    fs::remove(out_ + ".dat");
    for (const std::string& call : c.calls) {
      Texts t = Split(call);
      t[0] = t[0] == "C" ? constant_ : t[0] == "R" ? ramp_ : dir_ + "\\R.wav";
      t.insert(t.begin(), out_);
      ASSERT_EQ(RunJoin(t), 0) << call;
      Samples();
    }
    std::vector<int16_t> s = Samples();
    ASSERT_EQ(s.size(), c.count);
    for (const Sample& x : c.samples) {
      ASSERT_LT(x.index, s.size());
      EXPECT_NEAR(s[x.index], x.value, 1) << "sample " << x.index;
    }
  }
}

TEST_F(TapejoinTest, InputFormatsAreMixedToMono44100) {
  auto le32f = [](float f) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &f, 4);
    return s;
  };
  std::string stereo, u8, f32, s24, s32;
  for (int i = 0; i < 4410; ++i) {
    stereo += Pcm16({10000, 0});
    u8.push_back(static_cast<char>(192));
    f32 += le32f(0.25f);
    PutLe(s24, 0x200000, 3);  // 0.25
    PutLe(s32, 0x20000000, 4);
  }
  struct Case {
    const char* name;
    uint32_t rate;
    uint16_t channels, bits, tag;
    std::string frames;
    int value;
    size_t count;  // samples the 100 ms call yields from the file
  } cases[] = {
      {"stereo", 44100, 2, 16, 1, stereo, 5000, 4410},
      {"8-bit", 44100, 1, 8, 1, u8, 16384, 4410},
      {"float", 44100, 1, 32, 3, f32, 8192, 4410},
      {"24-bit", 44100, 1, 24, 1, s24, 8192, 4410},
      {"32-bit", 44100, 1, 32, 1, s32, 8192, 4410},
      {"22050 Hz lasts twice as long", 22050, 1, 16, 1, Pcm16(std::vector<int>(2205, 10000)), 10000, 4409},
      {"88200 Hz lasts half as long", 88200, 1, 16, 1, Pcm16(std::vector<int>(4410, 10000)), 10000, 2205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = dir_ + "/in.wav";
    WriteWav(in, c.rate, c.channels, c.bits, c.tag, c.frames);
    std::vector<float> got;
    ASSERT_TRUE(nesk::tapejoin::ReadInputWave(in, 0, 4410, got));
    ASSERT_EQ(got.size(), c.count);
    EXPECT_NEAR(got.front() * 32768, c.value, 1);
    EXPECT_NEAR(got.back() * 32768, c.value, 1);
  }
}

TEST_F(TapejoinTest, DamagedInputsAreReadOnlyAsFarAsTheyGo) {
  std::string in = dir_ + "/in.wav";
  // The data chunk claims far more than the file holds.
  WriteWav(in, 44100, 1, 16, 1, Pcm16(std::vector<int>(100, 10000)), 0x7FFFFFF0);
  ASSERT_EQ(RunJoin(Split(out_ + " " + in + " 0 100 " + kFlat)), 0);
  std::vector<int16_t> s = Samples();
  ASSERT_EQ(s.size(), 4410u);
  EXPECT_EQ(s[99], 10000);
  EXPECT_EQ(s[100], 0);

  // Not a WAV, a header cut short, a format without channels, an unknown
  // sample format: each joins silence of the length.
  const std::string bad[] = {"not a wave file at all", WavBytes(44100, 1, 16, 1, "").substr(0, 30),
                             WavBytes(44100, 0, 16, 1, Pcm16({1, 2, 3, 4})),
                             WavBytes(44100, 1, 16, 2, Pcm16({1, 2, 3, 4}))};
  for (const std::string& bytes : bad) {
    std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(RunJoin(Split(out_ + " " + in + " 0 10 " + kFlat)), 0);
  }
  s = Samples();
  ASSERT_EQ(s.size(), 4410u + 4 * 441);
  EXPECT_EQ(s.back(), 0);
}

TEST_F(TapejoinTest, BadCallsLeaveNothingBehind) {
  const Texts bad[] = {
      {out_, constant_, "0"},                               // too few items
      {out_, constant_, "0", "480@"},                       // no tempo
      {"", constant_, "0", "100"},                          // no output
      {dir_ + "/no/such/folder/x.wav", constant_, "0", "100"},  // folder missing
  };
  for (const Texts& t : bad) {
    SCOPED_TRACE(t[0] + " " + t[2]);
    EXPECT_EQ(RunJoin(t), -1);
    EXPECT_FALSE(fs::exists(out_ + ".whd"));
    EXPECT_FALSE(fs::exists(out_ + ".dat"));
  }
  EXPECT_FALSE(fs::exists(dir_ + "/no"));
}

TEST_F(TapejoinTest, PartsThatDisagreeAreMendedFromTheHeader) {
  ASSERT_EQ(RunJoin(Split(out_ + " " + constant_ + " 0 100 " + kFlat)), 0);
  // Bytes past what the header vouches for (an append that never finished)
  // are dropped before the next note.
  std::ofstream(out_ + ".dat", std::ios::binary | std::ios::app) << "torn";
  ASSERT_EQ(RunJoin(Split(out_ + " " + constant_ + " 0 100 " + kFlat)), 0);
  EXPECT_EQ(Samples().size(), 8820u);

  // Without a header the data is taken as it stands (an odd byte dropped).
  fs::remove(out_ + ".whd");
  std::ofstream(out_ + ".dat", std::ios::binary | std::ios::app) << "x";
  ASSERT_EQ(RunJoin(Split(out_ + " " + constant_ + " 0 100 " + kFlat)), 0);
  EXPECT_EQ(Samples().size(), 13230u);
}

TEST_F(TapejoinTest, FailedAppendLeavesThePartsAsTheyWere) {
  ASSERT_EQ(RunJoin(Split(out_ + " " + constant_ + " 0 100 " + kFlat)), 0);
  const std::string dat = ReadFile(out_ + ".dat");
  // A folder where the header goes: the header cannot be replaced, so the
  // overlapped tail and the length of the data must be restored.
  fs::remove(out_ + ".whd");
  fs::create_directory(out_ + ".whd");
  EXPECT_EQ(RunJoin(Split(out_ + " " + constant_ + " 0 100 " + kFlat + " 50")), -1);
  EXPECT_EQ(ReadFile(out_ + ".dat"), dat);

  // An output that would outgrow a WAV file's 4 GB is refused unchanged.
  fs::remove(out_ + ".whd");
  fs::remove(out_ + ".dat");
  std::ofstream(out_ + ".dat", std::ios::binary).close();
  ASSERT_EQ(truncate((out_ + ".dat").c_str(), 0xFFFFFF00LL), 0);  // sparse
  EXPECT_EQ(RunJoin(Split(out_ + " " + constant_ + " 0 100 " + kFlat)), -1);
  EXPECT_EQ(fs::file_size(out_ + ".dat"), 0xFFFFFF00u);
  EXPECT_FALSE(fs::exists(out_ + ".whd"));
}

TEST_F(TapejoinTest, HeaderPartIsRewrittenInPlace) {
  const Texts note = Split(out_ + " " + constant_ + " 0 100 " + kFlat);
  ASSERT_EQ(RunJoin(note), 0);
  struct stat first {}, second {};
  ASSERT_EQ(stat((out_ + ".whd").c_str(), &first), 0);
  ASSERT_EQ(RunJoin(note), 0);
  ASSERT_EQ(stat((out_ + ".whd").c_str(), &second), 0);
  // The same file holds the new header: nothing was replaced or left aside.
  EXPECT_EQ(first.st_ino, second.st_ino);
  EXPECT_EQ(Samples().size(), 8820u);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 4u);  // the two inputs and the two parts

  // A header part longer than a header is not this tool's: the data goes by
  // its own length and the part is cut to the header.
  std::ofstream(out_ + ".whd", std::ios::binary | std::ios::app) << "trailing bytes";
  ASSERT_EQ(RunJoin(note), 0);
  EXPECT_EQ(fs::file_size(out_ + ".whd"), 44u);
  EXPECT_EQ(Samples().size(), 13230u);

  // A link in the header's place is replaced by a file, never written through.
  const std::string elsewhere = dir_ + "/elsewhere";
  std::ofstream(elsewhere, std::ios::binary) << "keep";
  fs::remove(out_ + ".whd");
  fs::create_symlink(elsewhere, out_ + ".whd");
  ASSERT_EQ(RunJoin(note), 0);
  EXPECT_EQ(ReadFile(elsewhere), "keep");
  EXPECT_FALSE(fs::is_symlink(out_ + ".whd"));
  EXPECT_EQ(Samples().size(), 17640u);
}

// The program (texts as argv, items left out) and the library (fifteen CP932
// texts, empty where absent) give the same bytes.
TEST_F(TapejoinTest, ProgramAndLibraryGiveIdenticalBytes) {
  const std::string bin = NESK_BIN_DIR;
  void* lib = dlopen((bin + "/tapejoin2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Exec = int (*)(const char*, const char*, const char*, const char*, const char*,
                       const char*, const char*, const char*, const char*, const char*,
                       const char*, const char*, const char*, const char*, const char*);
  auto exec = reinterpret_cast<Exec>(dlsym(lib, "exec"));
  ASSERT_NE(exec, nullptr);

  // Folder names that only CP932 can carry across the library's boundary,
  // and one CP932 cannot hold, which crosses in UTF-8 as the editor sends it.
  const std::string a = dir_ + "/プログラム", b = dir_ + "/ライブラリ한";
  fs::create_directory(a);
  fs::create_directory(b);
  const std::string sample = dir_ + "/あ.wav";
  fs::copy_file(ramp_, sample);
  const std::vector<Texts> calls = {
      {sample, "12.5", "480@120.00+25.0", "0", "5", "35", "0", "100", "100", "0"},
      {dir_ + "\\R.wav", "0", "240@120.00-10.0", "0", "0"},
      {sample, "0", "480@120.00+0.0", "0", "5", "35", "0", "100", "100", "0", "12.5"},
      {sample, "3", "300.000", "10", "10", "20", "0", "100", "80", "0", "20", "10", "30", "50"},
  };
  bool cp932_argv = false;  // the program takes UTF-8 and CP932 arguments alike
  for (const Texts& call : calls) {
    Texts argv_texts = {bin + "/tapejoin", a + "/song.wav"};
    argv_texts.insert(argv_texts.end(), call.begin(), call.end());
    if ((cp932_argv = !cp932_argv))
      for (size_t i = 1; i < argv_texts.size(); ++i) argv_texts[i] = nesk::Utf8ToCp932(argv_texts[i]);
    std::vector<char*> argv;
    for (std::string& s : argv_texts) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<std::string> lib_texts = {nesk::ToProcessText(b + "/song.wav")};
    for (const std::string& s : call) lib_texts.push_back(nesk::ToProcessText(s));
    lib_texts.resize(15);
    const char* p[15];
    for (int i = 0; i < 15; ++i) p[i] = lib_texts[i].c_str();
    ASSERT_EQ(exec(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12],
                   p[13], p[14]),
              0);
    EXPECT_EQ(ReadFile(a + "/song.wav.whd"), ReadFile(b + "/song.wav.whd"));
    EXPECT_EQ(ReadFile(a + "/song.wav.dat"), ReadFile(b + "/song.wav.dat"));
  }
  EXPECT_GT(Samples(a + "/song.wav").size(), 40000u);
  dlclose(lib);
}

}  // namespace
