#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/numfmt.h"
#include "render/CrossFade.h"
#include "render/DirectRender.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "test_wav.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

// Note 45 is A4 (440 Hz): one period is round(44100 / 440) = 100 samples.
constexpr int32_t kA4 = 45;

// A 16-bit mono 44100 Hz WAV file.
void WriteWave(const fs::path& path, const std::vector<int16_t>& samples) {
  testing_wav::WritePcmWav(path.string(), samples);
}

using testing_wav::Tone;

// Two sung A4 notes. Note 0 is 480 long (125 ms at tempo 120) with
// pre-utterance 0; note 1 has pre-utterance 25 and an overlap of 20 ms, so
// the second render begins 100 ms = 4410 samples into the first (4410 is 10
// past a whole number of periods) and the overlap is 882 samples.
class CrossFadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nesk_crossfade_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The cached renders as the render names them: index, lyric, note name.
  void Renders(const std::vector<int16_t>& first, const std::vector<int16_t>& second) {
    WriteWave(dir_ / "0_a_A4_125.wav", first);
    WriteWave(dir_ / "1_i_A4_125.wav", second);
  }
  bool Optimize(double tempo = 120) {
    return OptimizeCrossFade(dir_.string(), tempo, 0, words_, notes_, lengs_, datas_);
  }
  std::string Stp(int note) { return GetNoteOption(datas_[static_cast<size_t>(note)], "stp"); }

  fs::path dir_;
  std::vector<std::string> words_{"a", "i"};
  std::vector<int32_t> notes_{kA4, kA4};
  std::vector<int32_t> lengs_{480, 480};
  std::vector<std::string> datas_{"0:20\t\t\t\t\t", "25:20\t\t\t\t\t"};
};

// The chosen start point puts the second render in phase with the first: the
// start point s + j satisfies s + j = 4410 + stp1 + delay (mod 100) within the
// searched period, which begins half a period before the current start point
// once there is room for that.
TEST_F(CrossFadeTest, StartPointLinesTheWavesUp) {
  struct Case {
    const char* stp1;
    const char* stp2;
    int delay;  // of the second render against the first
    const char* expected;
  };
  const Case cases[] = {
      {"", "", 0, "0.227"},       // 10 samples
      {"", "", 30, "0.907"},      // 40
      {"10", "", 0, "1.156"},     // stp1 moves the second render 441 samples on: 51
      {"", "3", 0, "2.494"},      // s = 132 starts the search at 82: 110, not 210
      {"", "1", 10, "2.721"},     // s = 44 is within half a period: search from 44, 120
      {"", "-5", 0, "-4.308"},    // s = -220: only the part inside the render counts, -190
      {"", "0.1", 0, "0.227"},    // s = 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stp1=") + c.stp1 + " stp2=" + c.stp2 + " delay=" + std::to_string(c.delay));
    datas_ = {"0:20\t\t\t\t\t", "25:20\t\t\t\t\t"};
    SetNoteOption(datas_[0], "stp", c.stp1);
    SetNoteOption(datas_[1], "stp", c.stp2);
    Renders(Tone(8000), Tone(3000, c.delay));
    EXPECT_TRUE(Optimize());
    EXPECT_EQ(Stp(1), c.expected);
    EXPECT_EQ(Stp(0), c.stp1);
  }
}

// Renders that do not cover the whole overlap are compared where they exist.
TEST_F(CrossFadeTest, ShortRendersAndNegativeStartsStayInsideTheFiles) {
  struct Case {
    const char* name;
    const char* pre2;
    int firstSize;
    int secondSize;
    bool changes;
    const char* expected;
  };
  const Case cases[] = {
      // The first render ends 200 samples into the overlap.
      {"short first", "25", 4610, 3000, true, "0.227"},
      // The first render ends before the overlap begins.
      {"first ends before", "25", 4000, 3000, false, ""},
      // The second render is shorter than the overlap and the period.
      {"short second", "25", 8000, 150, true, "0.227"},
      // The second render holds two samples: only the shift 0 compares a
      // sample with a weight above 0.
      {"two samples", "25", 8000, 2, true, "0.0"},
      // Pre-utterance 135: the second render begins 441 samples before the
      // first one; only the last 442 samples of the overlap are compared.
      {"begins before first", "135", 8000, 3000, true, "1.338"},
      // Pre-utterance 200: the overlap lies wholly before the first render.
      {"wholly before first", "200", 8000, 3000, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    datas_ = {"0:20\t\t\t\t\t", std::string(c.pre2) + ":20\t\t\t\t\t"};
    std::vector<int16_t> second = Tone(c.secondSize);
    if (c.secondSize == 2) second = {5000, 5000};
    Renders(Tone(c.firstSize), second);
    EXPECT_TRUE(Optimize());
    EXPECT_EQ(Stp(1), c.changes ? c.expected : "");
  }
}

TEST_F(CrossFadeTest, NoPositiveScoreKeepsTheStartPoint) {
  SetNoteOption(datas_[1], "stp", "3");
  Renders(Tone(8000), std::vector<int16_t>(3000, 0));
  EXPECT_TRUE(Optimize());
  EXPECT_EQ(Stp(1), "3");
}

TEST_F(CrossFadeTest, OverlapMustBeTenMilliseconds) {
  Renders(Tone(8000), Tone(3000));
  datas_[1] = "25:9.9\t\t\t\t\t";
  EXPECT_FALSE(Optimize());
  EXPECT_EQ(datas_[1], "25:9.9\t\t\t\t\t");
  datas_[1] = "25:10\t\t\t\t\t";
  EXPECT_TRUE(Optimize());
  EXPECT_EQ(Stp(1), "0.227");
  // Velocity 200 halves the overlap to 10 ms.
  datas_[1] = "25:20:200\t\t\t\t\t";
  EXPECT_TRUE(Optimize());
}

TEST_F(CrossFadeTest, MissingOrUnreadableRendersChangeNothing) {
  const std::vector<std::string> before = datas_;
  WriteWave(dir_ / "1_i_A4_125.wav", Tone(3000));
  EXPECT_FALSE(Optimize()) << "first render missing";
  fs::remove(dir_ / "1_i_A4_125.wav");
  WriteWave(dir_ / "0_a_A4_125.wav", Tone(8000));
  EXPECT_FALSE(Optimize()) << "second render missing";
  // A render of another note number is not this note's.
  WriteWave(dir_ / "1_i_B4_125.wav", Tone(3000));
  EXPECT_FALSE(Optimize()) << "render of another pitch";
  // A data size the file does not hold.
  std::string bytes;
  {
    WriteWave(dir_ / "1_i_A4_125.wav", Tone(3000));
    std::ifstream in(dir_ / "1_i_A4_125.wav", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::ofstream(dir_ / "1_i_A4_125.wav", std::ios::binary) << bytes.substr(0, 1000);
  EXPECT_FALSE(Optimize()) << "truncated render";
  std::ofstream(dir_ / "1_i_A4_125.wav", std::ios::binary) << "RIFF";
  EXPECT_FALSE(Optimize()) << "header only";
  EXPECT_EQ(datas_, before);
}

TEST_F(CrossFadeTest, PairOutsideTheSongOrWithoutTempoIsLeftAlone) {
  Renders(Tone(8000), Tone(3000));
  const std::vector<std::string> before = datas_;
  for (int32_t i : {-1, 1, 2}) {
    EXPECT_FALSE(OptimizeCrossFade(dir_.string(), 120, i, words_, notes_, lengs_, datas_)) << i;
  }
  EXPECT_FALSE(Optimize(0));
  EXPECT_FALSE(Optimize(-120));
  // Arrays shorter than the lyrics.
  std::vector<int32_t> oneNote{kA4};
  EXPECT_FALSE(OptimizeCrossFade(dir_.string(), 120, 0, words_, oneNote, lengs_, datas_));
  EXPECT_EQ(datas_, before);
}

// The renders the direct route keeps in its cache are found under the names
// it gives them and compared.
TEST(CrossFadeOnRenderCache, RendersOfTheDirectRoute) {
  test::RenderWorld world;
  world.MakeDefaultVoiceBank();
  EditorSettings().UseDLL = true;
  EditorSettings().CacheEnable = true;
  NoteSequence song = test::MakeSong({{"a", 1920, ""}, {"ka", 1920, ""}, {"R", 960, ""}, {"sa", 960, ""}});
  const ProjectState project = world.Project();
  std::string output = (world.work / "song.wav").string();
  NullRenderHost host;
  ASSERT_TRUE(RenderDirect(host, song, project, project.ProjectPath, 0, 3, output).OutputExists);
  const std::string cache = DirectCacheFolder(project.CacheDir, project.ProjectPath);

  // "ka" overlaps "a" by 10 ms. At C4 one period is 169 samples, so the
  // start point moves within the first 3.832 ms.
  EXPECT_TRUE(OptimizeCrossFade(cache, 120, 0, song.Words, song.Notes, song.Lengs, song.Datas));
  const std::string stp = GetNoteOption(song.Datas[1], "stp");
  ASSERT_FALSE(stp.empty());
  double ms = -1;
  ASSERT_TRUE(ParseDecimal(stp, ms)) << stp;
  EXPECT_GE(ms, 0.0);
  EXPECT_LE(ms, 169 / 44.1);
  // The rest has no render.
  EXPECT_FALSE(OptimizeCrossFade(cache, 120, 1, song.Words, song.Notes, song.Lengs, song.Datas));
  EXPECT_FALSE(OptimizeCrossFade(cache, 120, 2, song.Words, song.Notes, song.Lengs, song.Datas));
  ResetEditorSettings();
}

// ---------------------------------------------------------------------------

struct EnvelopeCase {
  const char* name;
  CrossFadeForm form;
  const char* env1;  // "" : no env option
  const char* env2;
  const char* out1;
  const char* out2;
};

TEST(CrossFadeEnvelope, BothForms) {
  using F = CrossFadeForm;
  const EnvelopeCase cases[] = {
      {"default p2/p3", F::P2P3, "", "", "0 5 12.5 0 100 100 0", "0 12.5 35 0 100 100 0"},
      {"eleven items p2/p3", F::P2P3, "0 5 35 0 100 100 0 % 10 10 50", "1 2 3 4 5 6 7 % 10 10 50",
       "0 5 12.5 0 100 100 0 % 0 10 50", "0 12.5 3 0 5 6 7 % 10"},
      {"eight items p2/p3", F::P2P3, "0 5 35 0 100 100 0 %", "0 5 35 0 100 100 0 %",
       "0 5 12.5 0 100 100 0 %", "0 12.5 35 0 100 100 0 %"},
      {"short p2/p3", F::P2P3, "10 20", "7", "0 10 12.5 0 100 100 0", "0 12.5 35 0 100 100 0"},
      {"default p1/p4", F::P1P4, "", "", "0 5 5 0 100 100 100 % 12.5", "12.5 5 35 100 100 100 0"},
      {"eleven items p1/p4", F::P1P4, "1 2 3 4 5 6 7 % 10 10 50", "1 2 3 4 5 6 7 % 10 10 50",
       "1 2 5 4 5 100 100 % 12.5", "12.5 5 3 100 5 6 7 % 10 10 50"},
      {"short p1/p4", F::P1P4, "10 20", "", "0 10 5 0 100 100 100 % 12.5", "12.5 5 35 100 100 100 0"},
  };
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> datas{"\t\t\t\t\t", "30:12.5\t\t\t\t\t"};
    SetNoteOption(datas[0], "env", c.env1);
    SetNoteOption(datas[1], "env", c.env2);
    SetCrossFadeEnvelope(0, {"a", "i"}, {kA4, kA4}, datas, c.form);
    EXPECT_EQ(GetNoteOption(datas[0], "env"), c.out1);
    EXPECT_EQ(GetNoteOption(datas[1], "env"), c.out2);
  }
}

TEST(CrossFadeEnvelope, PairsThatDoNotQualifyAreLeftAlone) {
  struct Case {
    const char* name;
    int32_t i;
    std::vector<std::string> words;
    const char* timing2;
  };
  const Case cases[] = {
      {"rest first", 0, {"R", "i"}, "30:12.5"},
      {"rest second", 0, {"a", " r "}, "30:12.5"},
      {"empty lyric", 0, {"a", ""}, "30:12.5"},
      {"overlap 9.9", 0, {"a", "i"}, "30:9.9"},
      {"before the song", -1, {"a", "i"}, "30:12.5"},
      {"last note", 1, {"a", "i"}, "30:12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (CrossFadeForm form : {CrossFadeForm::P2P3, CrossFadeForm::P1P4}) {
      std::vector<std::string> datas{"\t\t\t\t\tenv=1 2 3 4 5 6 7",
                                     std::string(c.timing2) + "\t\t\t\t\tenv=1 2 3 4 5 6 7"};
      const std::vector<std::string> before = datas;
      SetCrossFadeEnvelope(c.i, c.words, {kA4, kA4}, datas, form);
      EXPECT_EQ(datas, before);
    }
  }
  // Overlap exactly 10 ms qualifies.
  std::vector<std::string> datas{"\t\t\t\t\t", "30:10\t\t\t\t\t"};
  SetCrossFadeEnvelope(0, {"a", "i"}, {kA4, kA4}, datas);
  EXPECT_EQ(GetNoteOption(datas[1], "env"), "0 10 35 0 100 100 0");
}

}  // namespace
}  // namespace nesk
