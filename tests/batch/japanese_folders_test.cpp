// The demo song sung from a voice bank and a project whose folders are named
// with kanji of both JIS levels, NEC special characters and half-width kana,
// with lyrics in kanji and kana, through the batch, program and library
// routes with the built resampler and wave tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "batch_fixture.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "render/BatchFile.h"
#include "render/DirectRender.h"
#include "services/EditorSettings.h"
#include "services/ProcessRunner.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/ProjectFile.h"
#include "test_files.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

// The RMS of 16-bit mono samples [from, to) of a WAV file's bytes (data
// after a 44-byte header, as the wave tools write it); -1 when not a WAV.
double Rms(const std::string& wav, size_t from, size_t to) {
  if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0) return -1;
  const size_t frames = (wav.size() - 44) / 2;
  to = std::min(to, frames);
  if (from >= to) return 0;
  double sum = 0;
  for (size_t k = from; k < to; ++k) {
    const auto lo = static_cast<unsigned char>(wav[44 + 2 * k]);
    const auto hi = static_cast<unsigned char>(wav[45 + 2 * k]);
    const double v = static_cast<int16_t>(lo | hi << 8);
    sum += v * v;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

class JapaneseFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path bin = NESK_BIN_DIR;
    const fs::path mevo = bin / "voice" / "mevo";
    demo_ = (bin / "demo" / "demo.nks").string();
    for (const char* tool : {"resampler", "resamplerlib.so", "tapejoin", "tapejoin2.so"}) {
      if (!fs::exists(bin / tool)) GTEST_SKIP() << tool << " is not built";
    }
    if (!fs::exists(mevo / "oto.ini") || !fs::exists(demo_)) GTEST_SKIP() << "no default bank or demo song built";
    // 声 (JIS level 1), 檗 (level 2), ① (NEC row 13), ｱ (half-width).
    bank_ = world_.root / "声檗①ｱ" / "ﾃｰﾏ";
    project_ = world_.root / "作品①" / "歌ﾃﾞﾓ";
    fs::create_directories(bank_);
    fs::create_directories(project_);
    fs::copy(mevo, bank_, fs::copy_options::recursive);
    // A kanji sample file and a kanji alias of a kana sample.
    fs::copy_file(bank_ / "ひ.wav", bank_ / "光.wav");
    std::ofstream(bank_ / "oto.ini", std::ios::binary | std::ios::app)
        << Utf8ToCp932("光.wav=光,10,80,80,20,7\r\nそ.wav=空,10,80,80,20,7\r\n");
    LoadOtoIni(bank_.string());
    LoadPrefixMap(bank_.string());

    ProjectSettings settings;
    int32_t first = 0;
    ASSERT_EQ(ReadProjectFile(demo_, settings, first, song_), 15);
    ASSERT_EQ(song_.Words[0], "ひ");
    ASSERT_EQ(song_.Words[8], "そ");
    song_.Words[0] = "光";
    song_.Words[8] = "空";
    project_state_.VoiceDir = bank_.string();
    project_state_.Tool1 = (bin / "tapejoin").string();
    project_state_.Tool2 = (bin / "resampler").string();
    project_state_.Tempo = settings.Tempo;
    project_state_.CacheDir = (project_ / "デモ.cache").string();
    EditorSettings().CacheEnable = true;
  }

  // Renders the song by one route into the project folder; the output path.
  std::string Render(const std::string& route) {
    fs::remove_all(project_state_.CacheDir);
    test::FakeHost host;
    NoteSequence song = song_;
    const std::string name = "デモ①" + route;
    std::string output = (project_ / (name + ".wav")).string();
    if (route == "batch") {
      const std::string batch = (project_ / (name + ".bat")).string();
      WriteBatchFile(host, song, project_state_, name, batch, 0, song.NoteCount() - 1, output);
      EXPECT_TRUE(RunBatch(host, batch, output));
    } else {
      EditorSettings().UseDLL = route == "library";
      RenderDirect(host, song, project_state_, (project_ / (name + ".nks")).string(), 0,
                   song.NoteCount() - 1, output);
    }
    return output;
  }

  test::BatchWorld world_;
  std::string demo_;
  fs::path bank_, project_;
  NoteSequence song_;
  ProjectState project_state_;
};

TEST_F(JapaneseFoldersTest, EveryNoteIsSungByEveryRoute) {
  int32_t sung = 0;
  for (const std::string& w : song_.Words) sung += IsRestLyric(w) ? 0 : 1;
  for (const std::string route : {"batch", "program", "library"}) {
    SCOPED_TRACE(route);
    const std::string output = Render(route);
    const std::string wav = testing_files::ReadBytes(output);
    ASSERT_GT(wav.size(), 44u) << output;
    // Each note's own render in the cache, and its span of the song.
    int32_t cached = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(project_state_.CacheDir, ec)) {
      if (e.path().extension() != ".wav") continue;
      ++cached;
      const std::string note = testing_files::ReadBytes(e.path().string());
      EXPECT_GT(Rms(note, 0, note.size()), 100.0) << e.path();
    }
    EXPECT_EQ(cached, sung);
    double at = 0;  // seconds
    const double unitSeconds = 60.0 / (project_state_.Tempo * 1920.0);  // 1920 to the quarter
    for (int32_t i = 0; i < song_.NoteCount(); ++i) {
      const double length = song_.Lengs[static_cast<size_t>(i)] * unitSeconds;
      if (!IsRestLyric(song_.Words[static_cast<size_t>(i)])) {
        const auto from = static_cast<size_t>((at + length * 0.25) * 44100);
        const auto to = static_cast<size_t>((at + length * 0.75) * 44100);
        EXPECT_GT(Rms(wav, from, to), 100.0) << "note " << i << " " << song_.Words[static_cast<size_t>(i)];
      }
      at += length;
    }
  }
}

}  // namespace
// The notes' levels in a rendered song: RMS over the middle half of each
// sung note, in dB.
std::vector<double> NoteLevels(const std::string& wav, const NoteSequence& song, double tempo) {
  std::vector<double> levels;
  double at = 0;  // seconds
  const double unitSeconds = 60.0 / (tempo * 1920.0);  // 1920 to the quarter
  for (int32_t i = 0; i < song.NoteCount(); ++i) {
    const double length = song.Lengs[static_cast<size_t>(i)] * unitSeconds;
    if (!IsRestLyric(song.Words[static_cast<size_t>(i)])) {
      const auto from = static_cast<size_t>((at + length * 0.25) * 44100);
      const auto to = static_cast<size_t>((at + length * 0.75) * 44100);
      levels.push_back(20.0 * std::log10(std::max(Rms(wav, from, to), 1e-3)));
    }
    at += length;
  }
  return levels;
}

TEST_F(JapaneseFoldersTest, TheNotesSingAtOneLevelAtTheSongsPitchAndAnOctaveUp) {
  // Through the library; an octave up the notes of the vowel i (ひ, り, し)
  // lie an octave above their samples.
  const NoteSequence original = song_;
  for (const int32_t transpose : {0, 12}) {
    SCOPED_TRACE(transpose);
    song_ = original;
    for (auto& note : song_.Notes) note += transpose;
    const std::string wav = testing_files::ReadBytes(Render("library"));
    const std::vector<double> levels = NoteLevels(wav, song_, project_state_.Tempo);
    ASSERT_FALSE(levels.empty());
    const auto [quietest, loudest] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LE(*loudest - *quietest, 6.0) << "spread of the notes' levels (dB)";
  }
}

// Our standard output and error, pointed at a file while it lives; what
// reached them then is Text().
class TerminalCapture {
 public:
  explicit TerminalCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~TerminalCapture() { Restore(); }
  TerminalCapture(const TerminalCapture&) = delete;
  TerminalCapture& operator=(const TerminalCapture&) = delete;
  std::string Text() {
    Restore();
    return testing_files::ReadBytes(path_);
  }

 private:
  void Restore() {
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }
  std::string path_;
  int saved_out_ = -1, saved_err_ = -1;
};

TEST_F(JapaneseFoldersTest, TheTerminalHearsARenderOnlyWhenAskedAndThenInUtf8) {
  struct Case {
    const char* what;
    bool asked;       // NESK_CONSOLE set
    bool quieted;     // QuietConsoleUnlessWanted called first, as nesk does
    const char* route;
  };
  const Case cases[] = {
      // The programs' output goes nowhere by itself; the library, which
      // prints in our process, is quiet once the editor has quieted it.
      {"not asked", false, false, "batch"},   {"not asked", false, false, "program"},
      {"not asked", false, true, "batch"},    {"not asked", false, true, "program"},
      {"not asked", false, true, "library"},  {"asked", true, true, "batch"},
      {"asked", true, true, "program"},       {"asked", true, true, "library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.quieted ? ", quieted, " : ", ") + c.route);
    if (c.asked) {
      setenv("NESK_CONSOLE", "1", 1);
    } else {
      unsetenv("NESK_CONSOLE");
    }
    std::string printed;
    {
      TerminalCapture capture(world_.Work("terminal.txt"));
      if (c.quieted) QuietConsoleUnlessWanted();
      Render(c.route);
      printed = capture.Text();
    }
    unsetenv("NESK_CONSOLE");
    if (!c.asked) {
      EXPECT_EQ(printed, "");
    } else {
      // Every route's resampler names the note it made, in the project's
      // cache folder, "作品①" converted from the CP932 it was given.
      EXPECT_TRUE(IsValidUtf8(printed)) << printed;
      EXPECT_NE(printed.find("作品①"), std::string::npos) << printed;
    }
  }
}

}  // namespace nesk
