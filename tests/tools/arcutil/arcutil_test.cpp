/*
 * Runs the archive functions against small zips built on the spot and compares their return
 * values, the files that land on disk and the names handed to the progress callback. SetUp gives
 * each ArcutilTest case an empty folder holding a destination; the case writes its zip there,
 * extracts it and reads the results back with Slurp. Reported names collect in one global list,
 * which must be cleared before an extraction whose names are compared. The MD5 case needs no
 * archive and makes its own temporary file.
 */
#include "arcutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/paths.h"
#include "test_zip.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

using Entry = nesk::testing_zip::ZipEntry;

// A failed ASSERT returns from this helper only: the calling test goes on, already marked as
// failed.
void MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  ASSERT_TRUE(nesk::testing_zip::WriteZip(path, entries));
}

std::string Slurp(const fs::path& p) {
  std::string s;
  nesk::ReadWholeFile(p.string(), s);
  return s;
}

// Progress is a plain function with no context argument, so the names it receives go into a
// global.
std::vector<std::string> g_progress;
void Progress(const char* name, int len) { g_progress.emplace_back(name, static_cast<size_t>(len)); }

class ArcutilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test name plus process id keeps cases run in parallel apart; a folder left by an earlier
    // process with the same id is removed first.
    root_ = fs::temp_directory_path() /
            (std::string("nesk_arcutil_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "dest");
    zip_ = (root_ / "a.zip").string();
    dest_ = (root_ / "dest").string();
    g_progress.clear();
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
  std::string zip_, dest_;
};

const std::string kSjisA = "\x82\xa0";  // あ in CP932

TEST_F(ArcutilTest, UnzipExtractsTreeWithCp932Names) {
  MakeZip(zip_, {{"install.txt", "type=voiceset\r\n"},
                 {"bank/", "", Entry::Dir},
                 {"bank/" + kSjisA + ".wav", "RIFF"},
                 {"bank/sub/oto.ini", "x=y"}});
  // The count includes the folder entry "bank/"; bank/sub has no entry of its own and has to be
  // made for oto.ini.
  EXPECT_EQ(Unzip(zip_.c_str(), dest_.c_str(), Progress), 4);
  EXPECT_EQ(Slurp(root_ / "dest/bank/\xE3\x81\x82.wav"), "RIFF");
  EXPECT_EQ(Slurp(root_ / "dest/bank/sub/oto.ini"), "x=y");
  ASSERT_EQ(g_progress.size(), 4u);
  EXPECT_EQ(g_progress[2], "bank/" + kSjisA + ".wav");  // reported in CP932
}

TEST_F(ArcutilTest, PathsAndNamesCp932CannotHoldCrossInUtf8) {
  // The editor passes a destination CP932 cannot hold in UTF-8, and one it
  // can hold in CP932; an entry named in UTF-8 is reported back in UTF-8.
  MakeZip(zip_, {{"\xED\x95\x9C.wav", "RIFF"}, {kSjisA + ".wav", "WAVE"}});
  // First the folder's name on disk in UTF-8, then the bytes passed to Unzip: 声 is 90 BA, ① is 87
  // 40 and ｱ the single byte B1.
  const std::pair<std::string, std::string> dests[] = {
      {"목적地", "목적地"},
      {"声①ｱ", "\x90\xBA\x87\x40\xB1"},
  };
  for (const auto& [folder, passed] : dests) {
    SCOPED_TRACE(folder);
    g_progress.clear();
    const std::string dest = (root_ / "dest").string() + "/" + passed;
    fs::create_directories(root_ / "dest" / folder);
    EXPECT_EQ(Unzip(zip_.c_str(), dest.c_str(), Progress), 2);
    EXPECT_EQ(Slurp(root_ / "dest" / folder / "한.wav"), "RIFF");
    EXPECT_EQ(Slurp(root_ / "dest" / folder / "あ.wav"), "WAVE");
    EXPECT_EQ(g_progress, (std::vector<std::string>{"한.wav", kSjisA + ".wav"}));
  }
}

TEST_F(ArcutilTest, UnzipFileTakesOneEntryAndCountsAll) {
  MakeZip(zip_, {{"install.txt", "i"}, {"c/character.txt", "name=X"}, {"c/a.wav", "w"}});
  // The result is the number of entries in the archive, 3, not the one file written.
  EXPECT_EQ(UnzipFile(zip_.c_str(), "c/character.txt", dest_.c_str()), 3);
  EXPECT_EQ(Slurp(root_ / "dest/c/character.txt"), "name=X");
  EXPECT_FALSE(fs::exists(root_ / "dest/install.txt"));
  EXPECT_FALSE(fs::exists(root_ / "dest/c/a.wav"));
  // A missing entry still gives the total; nothing arrives.
  EXPECT_EQ(UnzipFile(zip_.c_str(), "nothere.txt", dest_.c_str()), 3);
  EXPECT_EQ(UnzipFile((root_ / "missing.zip").string().c_str(), "x", dest_.c_str()), -1);
}

TEST_F(ArcutilTest, UnzipFolderDropsTheFolderName) {
  // contentsX begins with the requested folder's name, so matching the bare prefix would give 3
  // and write c.wav.
  MakeZip(zip_, {{"install.txt", "i"}, {"contents/a.wav", "A"}, {"contents/s/b.wav", "B"},
                 {"contentsX/c.wav", "C"}, {"other.txt", "o"}});
  EXPECT_EQ(UnzipFolder(zip_.c_str(), "contents", dest_.c_str(), Progress), 2);
  EXPECT_EQ(Slurp(root_ / "dest/a.wav"), "A");
  EXPECT_EQ(Slurp(root_ / "dest/s/b.wav"), "B");
  EXPECT_FALSE(fs::exists(root_ / "dest/c.wav"));
  EXPECT_FALSE(fs::exists(root_ / "dest/other.txt"));
  EXPECT_EQ(UnzipFolder(zip_.c_str(), "../x", dest_.c_str(), nullptr), -1);
}

TEST_F(ArcutilTest, HostileEntriesWriteNothingOutside) {
  fs::create_directories(root_ / "outside");
  MakeZip(zip_, {{"../escape.txt", "bad"},
                 {"ok/../../escape2.txt", "bad"},
                 {(root_ / "abs.txt").string(), "bad"},
                 {"C:/drive.txt", "bad"},
                 {"link", "", Entry::Symlink, (root_ / "outside").string()},
                 {"link/through.txt", "bad"},
                 {"hard", "", Entry::Hardlink, "/etc/passwd"},
                 {"good.txt", "good"}});
  // A refused entry makes the whole call give -1, yet extraction goes on: good.txt, the last
  // entry, must still arrive.
  EXPECT_EQ(Unzip(zip_.c_str(), dest_.c_str(), nullptr), -1);
  EXPECT_GE(ArcRefusedCount(), 5);
  EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
  EXPECT_FALSE(fs::exists(root_ / "escape2.txt"));
  EXPECT_FALSE(fs::exists(root_ / "abs.txt"));
  // link/through.txt would land here if the link had been made and then followed.
  EXPECT_TRUE(fs::is_empty(root_ / "outside"));
  EXPECT_FALSE(fs::is_symlink(root_ / "dest/link"));
  EXPECT_EQ(Slurp(root_ / "dest/good.txt"), "good");
}

TEST_F(ArcutilTest, DamagedArchiveFails) {
  std::ofstream(zip_, std::ios::binary) << "PK\x03\x04garbage";
  EXPECT_EQ(Unzip(zip_.c_str(), dest_.c_str(), nullptr), -1);
}

TEST(ArcutilMd5, DigestOfKnownText) {
  fs::path p = fs::temp_directory_path() / ("nesk_arcutil_md5-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(p, std::ios::binary) << "abc";
  char buf[33];
  // The dashes show whether buf was written: after the failed call the first must still be there.
  std::fill(buf, buf + 33, '-');
  EXPECT_EQ(md5file(p.string().c_str(), buf), 0);
  EXPECT_EQ(std::string(buf, 32), "900150983cd24fb0d6963f7d28e17f72");
  fs::remove(p);
  std::fill(buf, buf + 33, '-');
  EXPECT_EQ(md5file("/no/such/file", buf), -1);
  EXPECT_EQ(buf[0], '-');
}

}  // namespace
