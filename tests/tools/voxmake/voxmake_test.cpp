#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/ProjectFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kVoxmake = std::string(NESK_BIN_DIR) + "/voxmake";

bool HaveEspeak() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t i = 0;
  while (i <= dirs.size()) {
    size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    if (j > i && access((dirs.substr(i, j - i) + "/espeak-ng").c_str(), X_OK) == 0) return true;
    i = j + 1;
  }
  return false;
}

// Runs voxmake in folder with the given environment; its standard error goes
// to folder/../stderr.txt. Returns the exit status.
int RunVoxmake(const std::string& folder, char** env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const std::string err = folder + "/../stderr.txt";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string prog = kVoxmake;
  char* argv[] = {prog.data(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find("\r\n", i);
    if (j == std::string::npos) {
      lines.push_back(text.substr(i));  // a line without CR LF
      break;
    }
    lines.push_back(text.substr(i, j - i));
    i = j + 2;
  }
  return lines;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    size_t j = s.find(sep, i);
    out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return out;
    i = j + 1;
  }
}

uint32_t Le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

class VoxmakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "voxmakeXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    bank_ = root_ + "/mevo";
    fs::create_directory(bank_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_, bank_;
};

// A bank written again over an earlier one: the frequency tables renders
// made from the old samples go with them; a table of a sample the bank does
// not write stays.
TEST_F(VoxmakeTest, WritingASampleAgainRemovesTheTablesOfTheOldOne) {
  if (!HaveEspeak()) GTEST_SKIP() << "espeak-ng is not installed";
  const std::vector<std::string> old = {"あ_wav.frq", "か_wav.frq", "ん_wav.frt"};
  for (const std::string& table : old) nesk::WriteFileAtomic(bank_ + "/" + table, "old table", nullptr);
  nesk::WriteFileAtomic(bank_ + "/mine_wav.frq", "a table of another sample", nullptr);
  ASSERT_EQ(RunVoxmake(bank_, environ), 0);
  for (const std::string& table : old) EXPECT_FALSE(fs::exists(bank_ + "/" + table)) << table;
  EXPECT_TRUE(fs::exists(bank_ + "/mine_wav.frq"));
  EXPECT_TRUE(fs::exists(bank_ + "/あ.wav"));
}

TEST_F(VoxmakeTest, WithoutEspeakItFailsClearlyAndWritesNothing) {
  std::string path = "PATH=" + root_;  // a folder without espeak-ng
  char* env[] = {path.data(), nullptr};
  EXPECT_NE(RunVoxmake(bank_, env), 0);
  std::string err;
  nesk::ReadWholeFile(root_ + "/stderr.txt", err);
  EXPECT_NE(err.find("espeak-ng was not found"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(bank_));
}

// The bank: every oto.ini line names a sample that exists and is a 44100 Hz
// 16-bit mono WAV, with timing values that fit inside it; and the demo song's
// lyrics all have an entry.
TEST_F(VoxmakeTest, WritesABankWhoseEntriesFitTheirSamples) {
  if (!HaveEspeak()) GTEST_SKIP() << "espeak-ng is not installed";
  ASSERT_EQ(RunVoxmake(bank_, environ), 0);

  std::string raw;
  ASSERT_TRUE(nesk::ReadWholeFile(bank_ + "/oto.ini", raw));
  bool ok = false;
  const std::string oto = nesk::Cp932ToUtf8(raw, &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(raw.size() >= 2 && raw.compare(raw.size() - 2, 2, "\r\n") == 0);
  std::map<std::string, std::string> aliases;  // alias -> file
  for (const std::string& line : SplitCrLf(oto)) {
    SCOPED_TRACE(line);
    std::vector<std::string> kv = Split(line, '=');
    ASSERT_EQ(kv.size(), 2u);
    std::vector<std::string> v = Split(kv[1], ',');
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(kv[0], v[0] + ".wav");
    aliases[v[0]] = kv[0];
    double offset, consonant, blank, pre, overlap;
    ASSERT_TRUE(nesk::ParseDecimal(v[1], offset) && nesk::ParseDecimal(v[2], consonant) &&
                nesk::ParseDecimal(v[3], blank) && nesk::ParseDecimal(v[4], pre) &&
                nesk::ParseDecimal(v[5], overlap));

    std::string wav;
    ASSERT_TRUE(nesk::ReadWholeFile(bank_ + "/" + kv[0], wav));
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 20, 2), 1u);      // PCM
    EXPECT_EQ(Le(wav, 22, 2), 1u);      // mono
    EXPECT_EQ(Le(wav, 24, 4), 44100u);  // rate
    EXPECT_EQ(Le(wav, 34, 2), 16u);     // bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le(wav, 40, 4), wav.size() - 44);
    const double ms = (wav.size() - 44) / 2 / 44.1;

    // The entry checks of the editor: a fixed part that is not zero, the
    // overlap inside the pre-utterance, the pre-utterance inside the fixed
    // part; and the used part lies within the sample with room to stretch.
    EXPECT_GE(offset, 0);
    EXPECT_GE(blank, 0);
    EXPECT_GT(consonant, 0);
    EXPECT_LE(overlap, pre);
    EXPECT_LE(pre, consonant);
    EXPECT_LT(offset + consonant, ms - blank);
  }
  for (const char* kana : {"あ", "か", "さ", "を", "ん"}) EXPECT_TRUE(aliases.count(kana)) << kana;

  // The editor's loader reads the bank without a single report line, and
  // finds an entry for every sung lyric of the demo song.
  nesk::OtoTable table;
  EXPECT_EQ(table.Load(bank_, nullptr), "");
  nesk::ProjectSettings settings;
  nesk::NoteSequence song;
  int32_t first = 0;
  nesk::ReadProjectFile(DEMO_SONG, settings, first, song);
  ASSERT_GT(song.NoteCount(), 0);
  for (const std::string& lyric : song.Words) {
    if (nesk::IsRestLyric(lyric)) continue;
    std::string name = lyric;
    EXPECT_EQ(table.Find(name)[0], name + ".wav") << lyric;
  }
}

// The bank the build wrote holds no program, so that zipping or sharing the
// folder ships none: every entry is a plain file that cannot be run and is
// neither a compiled program nor a script. What renders add beside the
// samples (their frequency tables) belongs there.
TEST(DefaultBankTest, TheBuiltBankFolderHoldsNoProgram) {
  const fs::path bank = fs::path(NESK_BIN_DIR) / "voice" / "mevo";
  if (!fs::exists(bank / "oto.ini")) GTEST_SKIP() << "no default bank built";
  for (const auto& e : fs::directory_iterator(bank)) {
    SCOPED_TRACE(e.path().string());
    EXPECT_TRUE(e.is_regular_file());
    EXPECT_EQ(access(e.path().c_str(), X_OK), -1);
    std::string bytes;
    ASSERT_TRUE(nesk::ReadWholeFile(e.path().string(), bytes));
    EXPECT_NE(bytes.substr(0, 4), "\x7f" "ELF");
    EXPECT_NE(bytes.substr(0, 2), "#!");
  }
  EXPECT_TRUE(fs::exists(fs::path(NESK_BIN_DIR) / "voxmake"));
}

// The demo song is a project file as the editor reads it: CP932 with CR LF
// line ends, 8 to 16 notes with a rest, the default bank as its voice.
TEST(DemoSongTest, IsAProjectFileForTheDefaultBank) {
  std::string raw;
  ASSERT_TRUE(nesk::ReadWholeFile(DEMO_SONG, raw));
  bool ok = false;
  nesk::Cp932ToUtf8(raw, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), std::count(raw.begin(), raw.end(), '\r'));
  EXPECT_EQ(raw.find("\n"), raw.find("\r\n") + 1);
  EXPECT_EQ(raw.rfind("[#TRACKEND]\r\n"), raw.size() - 13);

  nesk::ProjectSettings settings;
  settings.Tempo = 0;
  nesk::NoteSequence song;
  int32_t first = 0;
  ASSERT_NO_THROW(nesk::ReadProjectFile(DEMO_SONG, settings, first, song));
  EXPECT_EQ(settings.VoiceDir, "voice\\mevo");
  EXPECT_EQ(settings.Tempo, 120.0f);
  EXPECT_GE(song.NoteCount(), 8);
  EXPECT_LE(song.NoteCount(), 16);
  int rests = 0;
  for (int32_t i = 0; i < song.NoteCount(); ++i) {
    if (nesk::IsRestLyric(song.Words[i])) ++rests;
    EXPECT_GE(song.Lengs[i], 480 * 4);  // every block's Length was read
  }
  EXPECT_GE(rests, 1);
  EXPECT_LT(rests, song.NoteCount());
}

}  // namespace
