/*
 * Checks how cached note renders are named, picked for deletion and judged whole. The fixture
 * gives each of its tests a private temp folder, Make fills it with files of a chosen size and
 * age, the function under test works on that folder, and Left lists what survived. Deletion goes
 * by name, age and size, so filler bytes are enough there, while the wholeness test builds real
 * WAV bytes and damages them one way at a time. One test also redirects the temp folder setting,
 * which outlives the test, and so has to put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "../common/include/test_wav.h"
#include "render/RenderCache.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "songdata/VoiceBankLyrics.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

class RenderCacheTest : public ::testing::Test {
 protected:
  // The test name and process id keep tests that run side by side out of each other's folder. The
  // folder is wiped before use because an earlier process with the same id may have left one
  // behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (std::string("nesk_cache_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary, so the file is closed before its time is set; a write finishing
  // later would replace the age asked for. The age counts back from now, so a larger number means
  // an older file.
  void Make(const std::string& name, size_t size = 1, int age_seconds = 0) {
    std::ofstream(dir_ / name, std::ios::binary) << std::string(size, 'x');
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
  }
  // Returns a sorted set because directory order is unspecified, which lets a test compare
  // everything left with one literal.
  std::set<std::string> Left() {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(dir_)) s.insert(e.path().filename().string());
    return s;
  }
  std::string folder() { return dir_.string(); }
  fs::path dir_;
};

TEST(RenderCacheName, Shape) {
  struct Case { const char* name; bool cache; };
  // A render name is a note number, a sample name, a pitch and a length, joined by underscores.
  // The sample part may hold underscores itself, as in 15_sub_ka_C#4_450.WAV, but may not be
  // empty, and the extension matches in either case. 5_a_1200.wav fails because one part is
  // missing, and temp$$$01.wav because of the leading zero.
  const Case cases[] = {
      {"5_a_C4_1200.wav", true},       {"15_sub_ka_C#4_450.WAV", true},
      {"0_\xE3\x81\x82_C\xE2\x99\xAF" "1_600.wav", true}, {"temp$$$.wav", true},
      {"song.wav", false},             {"5_a_C4_1200.txt", false},
      {"x5_a_C4_1200.wav", false},     {"5_a_C4_12x0.wav", false},
      {"5__C4_1200.wav", false},       {"5_a_1200.wav", false},
      {"mix_final_take_2.wav", false},
      // The temporary renders of notes resampled at the same time.
      {"temp$$$1.wav", true},          {"temp$$$15.wav", true},
      {"temp$$$01.wav", false},        {"temp$$$x.wav", false},
      {"temp$$$1.wav.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRenderCacheName(c.name), c.cache) << c.name;
  EXPECT_EQ(TempRenderName(0), "temp$$$.wav");
  EXPECT_EQ(TempRenderName(12), "temp$$$12.wav");
  // The default folder is joined with a backslash even for a path with forward slashes, and
  // callers compare or pass on this exact text.
  EXPECT_EQ(CacheFolderOf("", "/tmp/nesk1"), "/tmp/nesk1\\temp.cache");
  // Sample names become one plain file-name part, the same for every route.
  EXPECT_EQ(CacheSampleName("sub\\ka"), "sub_ka");
  // Separators and wildcards each turn into one underscore while dots stay, so the result can no
  // longer name another folder.
  EXPECT_EQ(CacheSampleName("../a/b*c?"), ".._a_b_c_");
  EXPECT_EQ(CacheFolderOf("/c", "/tmp/nesk1"), "/c");
}

TEST_F(RenderCacheTest, NoteAndSampleDeletionsMatchOnlyTheirFiles) {
  // The numbers 10, 15 and 19 all begin with 1, so a match on the bare prefix "1" instead of the
  // whole number would delete them too.
  for (int i : {1, 10, 15, 19}) Make(std::to_string(i) + "_a_C4_600.wav");
  Make("1_notes.wav");  // not of the cache shape
  Make("3_sub_ka_D4_450.wav");
  Make("4_ka_D4_450.wav");
  Make("5_xsub_ka_D4_450.wav");
  DeleteNoteCache(folder(), 1);
  EXPECT_EQ(Left().count("1_a_C4_600.wav"), 0u);
  EXPECT_EQ(Left().count("10_a_C4_600.wav"), 1u);
  EXPECT_EQ(Left().count("19_a_C4_600.wav"), 1u);
  EXPECT_EQ(Left().count("1_notes.wav"), 1u);
  // The argument is the raw sample name and is matched in its file-name form, sub_ka. Files 4 and
  // 5 guard both sides of the match: ka is only the tail of the name, and xsub_ka merely ends with
  // it.
  DeleteSampleCache(folder(), "sub\\ka");
  EXPECT_EQ(Left().count("3_sub_ka_D4_450.wav"), 0u);
  EXPECT_EQ(Left().count("4_ka_D4_450.wav"), 1u);
  EXPECT_EQ(Left().count("5_xsub_ka_D4_450.wav"), 1u);
}

TEST_F(RenderCacheTest, TrimBySizeDeletesOldestUntilBelowLimit) {
  // Three renders of 50 bytes make 150 in total, with the lowest note number the oldest. Counting
  // keep.txt would bring the total to 650 and set off the trim at the first limit.
  Make("0_a_C4_600.wav", 50, 300);
  Make("1_a_C4_600.wav", 50, 200);
  Make("2_a_C4_600.wav", 50, 100);
  Make("keep.txt", 500, 400);  // not a render: neither counted nor deleted
  TrimCacheBySize(folder(), 150);  // exactly at the limit: untouched
  EXPECT_EQ(Left().size(), 4u);
  // A limit of zero turns trimming off; it does not mean that the cache must be emptied.
  TrimCacheBySize(folder(), 0);
  EXPECT_EQ(Left().size(), 4u);
  // Removing note 0 leaves 100, which is not yet below the limit, so note 1 goes as well and 50
  // bytes remain.
  TrimCacheBySize(folder(), 100);  // 150 > 100: delete the oldest until below 100
  EXPECT_EQ(Left(), (std::set<std::string>{"2_a_C4_600.wav", "keep.txt"}));
}

TEST_F(RenderCacheTest, OldFilesAndShutdownRule) {
  // Ages are in seconds, 86400 to a day, so this render is three days old against an interval of
  // two. The file user.wav is older still but survives because its name is not a render's.
  Make("0_a_C4_600.wav", 1, 3 * 86400);
  Make("1_a_C4_600.wav", 1, 0);
  Make("user.wav", 1, 9 * 86400);
  EditorSettingsData s;
  s.CacheDeleteByDate = true;
  s.CacheDeleteInterval = 2;
  ApplyCacheCleanupRule(folder(), s, std::time(nullptr));
  EXPECT_EQ(Left(), (std::set<std::string>{"1_a_C4_600.wav", "user.wav"}));
  // Delete-on-unload wins over the size rule.
  Make("2_a_C4_600.wav", 10, 0);
  // Both renders left are fresh and total 11 bytes, so neither the date rule nor the size rule
  // would remove them. Only the unload rule explains their going.
  s.CacheDeleteOnUnload = true;
  s.CacheDeleteBySize = true;
  s.CacheDeleteSize = 100;
  ApplyCacheCleanupRule(folder(), s, std::time(nullptr));
  EXPECT_EQ(Left(), (std::set<std::string>{"user.wav"}));
  ApplyCacheCleanupRule("", s, std::time(nullptr));  // no CacheDir: nothing
}

TEST_F(RenderCacheTest, SelectionClampsToTheLastNote) {
  for (int i = 0; i < 6; ++i) Make(std::to_string(i) + "_a_C4_600.wav");
  // The ends come in reverse order, so they are swapped to 3..9 and then cut to 3..4, the last
  // index of five notes. The file of note 5 lies outside the song and stays.
  DeleteSelectionCache(folder(), 9, 3, 5);  // notes 3..4 of a 5-note song
  EXPECT_EQ(Left(), (std::set<std::string>{"0_a_C4_600.wav", "1_a_C4_600.wav", "2_a_C4_600.wav",
                                           "5_a_C4_600.wav"}));
  DeleteSelectionCache(folder(), 7, 9, 5);  // beyond the song: nothing
  EXPECT_EQ(Left().size(), 4u);
}

TEST_F(RenderCacheTest, AnEmptyCacheFolderIsThePerInstanceOne) {
  // The temp folder setting outlives this test, and TearDown deletes the folder it is pointed at
  // here, so the old value is kept and restored on the last line.
  const std::string saved = TempDir();
  SetTempDir(folder());
  fs::create_directories(dir_ / "temp.cache");
  for (int i = 0; i < 3; ++i) std::ofstream(dir_ / "temp.cache" / (std::to_string(i) + "_a_C4_600.wav")) << "x";
  // Left would show only the entry temp.cache itself, so this looks one level deeper.
  auto left = [&] {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(dir_ / "temp.cache")) s.insert(e.path().filename().string());
    return s;
  };
  DeleteNoteCache("", 1);
  EXPECT_EQ(left(), (std::set<std::string>{"0_a_C4_600.wav", "2_a_C4_600.wav"}));
  DeleteSelectionCache("", 2, 2, 3);
  EXPECT_EQ(left(), (std::set<std::string>{"0_a_C4_600.wav"}));
  DeleteAllCacheFiles("");
  EXPECT_TRUE(left().empty());
  DeleteCacheWaves("");  // a plain folder argument: nothing for the empty text
  SetTempDir(saved);
}

TEST_F(RenderCacheTest, OnlyWholeRendersCountAsCached) {
  using testing_wav::PcmWavBytes;
  // The name asks for 600 ms: 26460 samples at 44.1 kHz.
  const std::string whole = PcmWavBytes(std::vector<int16_t>(26460, 7));
  // A LIST chunk between fmt and data: still whole.
  std::string listed = whole.substr(0, 36) + "LIST" + std::string("\x04\0\0\0abcd", 8) + whole.substr(36);
  // The new chunk adds 12 bytes, 8 of header and 4 of content, so the RIFF size must grow by 12.
  // The low byte is 220 here, so 232 still fits without a carry.
  listed[4] = static_cast<char>(static_cast<unsigned char>(listed[4]) + 12);
  std::string riff_short = whole;
  riff_short[4] = static_cast<char>(static_cast<unsigned char>(riff_short[4]) - 2);
  std::string data_long = whole;
  data_long[40] = static_cast<char>(static_cast<unsigned char>(data_long[40]) + 2);
  std::string rifx = whole;
  rifx[3] = 'X';
  // The same samples read as 22.05 kHz last 1200 ms.
  std::string slow = PcmWavBytes(std::vector<int16_t>(13230, 7));
  // Bytes 24 and 25 are the low half of the sample rate, 0x5622 or 22050. At that rate 13230
  // samples last 600 ms, so the length has to be worked out from the file's own rate.
  slow[24] = '\x22', slow[25] = '\x56', slow[28] = '\x44', slow[29] = '\xAC';
  // The fmt chunk (24 bytes) left out, the RIFF size made to agree.
  std::string no_fmt = whole.substr(0, 12) + whole.substr(36);
  const uint32_t no_fmt_riff = static_cast<uint32_t>(no_fmt.size() - 8);
  // RIFF sizes are stored low byte first, so byte k takes bits 8k to 8k+7.
  for (int k = 0; k < 4; ++k) no_fmt[4 + k] = static_cast<char>(no_fmt_riff >> (8 * k) & 0xFF);
  const std::string header_only = PcmWavBytes({});
  // 26459 samples last about 599.98 ms, and the test wants that refused, so the length may not be
  // rounded up.
  const std::string short_by_one = PcmWavBytes(std::vector<int16_t>(26459, 7));
  struct Case { const char* what; const char* name; std::string bytes; bool cached; };
  // The length asked for is the last number in the name, and a longer render passes. Temporary
  // names carry no length, so three samples are enough for them, but none at all is still refused.
  const Case cases[] = {
      {"whole", "0_a_C4_600.wav", whole, true},
      {"with a LIST chunk", "0_a_C4_600.wav", listed, true},
      {"longer than its name asks", "0_a_C4_550.wav", whole, true},
      {"half the samples at half the rate", "0_a_C4_600.wav", slow, true},
      {"a temporary render of a few samples", "temp$$$.wav", PcmWavBytes({1, 2, 3}), true},
      {"empty", "0_a_C4_600.wav", "", false},
      {"cut inside the header", "0_a_C4_600.wav", whole.substr(0, 30), false},
      {"cut after the header", "0_a_C4_600.wav", whole.substr(0, 44), false},
      {"cut by one byte", "0_a_C4_600.wav", whole.substr(0, whole.size() - 1), false},
      {"one byte too many", "0_a_C4_600.wav", whole + "x", false},
      {"RIFF size too small", "0_a_C4_600.wav", riff_short, false},
      {"data size beyond the end", "0_a_C4_600.wav", data_long, false},
      {"not RIFF", "0_a_C4_600.wav", rifx, false},
      {"no fmt chunk", "0_a_C4_600.wav", no_fmt, false},
      {"a header without samples", "0_a_C4_600.wav", header_only, false},
      {"a temporary render without samples", "temp$$$.wav", header_only, false},
      {"a sample shorter than its name asks", "0_a_C4_600.wav", short_by_one, false},
  };
  for (const auto& c : cases) {
    const fs::path p = dir_ / c.name;
    std::ofstream(p, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(IsWholeCachedRender(p.string()), c.cached) << c.what;
    fs::remove(p);
  }
  EXPECT_FALSE(IsWholeCachedRender((dir_ / "missing.wav").string()));
  // A folder in place of a file has to give a plain false, as a missing file does.
  EXPECT_FALSE(IsWholeCachedRender(dir_.string()));
  // A length asked for directly.
  const fs::path render = dir_ / "temp$$$.wav";
  std::ofstream(render, std::ios::binary) << whole;
  EXPECT_TRUE(IsWholeNoteRender(render.string(), 600));
  EXPECT_FALSE(IsWholeNoteRender(render.string(), 601));
  fs::remove(render);

  // The batch's clean-up removes broken renders only, and only files of the
  // cache shape.
  std::ofstream(dir_ / "1_a_C4_600.wav", std::ios::binary) << whole;
  // The first 100 bytes keep a readable header, but its sizes promise far more than the 56 bytes
  // of samples that follow.
  std::ofstream(dir_ / "2_a_C4_600.wav", std::ios::binary) << whole.substr(0, 100);
  std::ofstream(dir_ / "3_a_C4_600.wav", std::ios::binary) << "";
  std::ofstream(dir_ / "4_a_C4_600.wav", std::ios::binary) << header_only;
  std::ofstream(dir_ / "notes.wav", std::ios::binary) << "x";
  DeleteBrokenCachedRenders(folder());
  EXPECT_EQ(Left(), (std::set<std::string>{"1_a_C4_600.wav", "notes.wav"}));
}

}  // namespace
}  // namespace nesk
