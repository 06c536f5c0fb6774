// The lines a failed batch render shows from what its programs complained.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "render/BatchErrorLog.h"

namespace nesk {
namespace {

// Each row hands raw bytes straight to LastErrorLines, so no log file is involved. The expected
// text holds at most three lines, joined by CR LF with no break after the last.
TEST(BatchErrorLog, ShowsTheLastNonEmptyLinesAsAWindowShowsThem) {
  const std::string long_line(300, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    // True when the bytes may start inside a line: everything up to the first newline is then
    // dropped. "ail: half\nwhole\n" gives "whole", and "no end", which has no newline, gives
    // nothing.
    bool cut;
    std::string shown;
  } cases[] = {
      {"nothing", "", false, ""},
      {"the last three, blank lines skipped", "one\ntwo\n\n  \nthree\r\nfour\n\n", false, "two\r\nthree\r\nfour"},
      {"a file name in CP932", "copy failed: \x8D\xEC\x95\x69.wav: File too large\n", false,
       "copy failed: 作品.wav: File too large"},
      {"a file name in UTF-8", "tapejoin: cannot write 歌🎵.dat\n", false, "tapejoin: cannot write 歌🎵.dat"},
      {"bytes of neither", "bad \xFF\xFE name\n", false, "bad \xEF\xBF\xBD\xEF\xBF\xBD name"},
      {"controls dropped, tabs as blanks", "a\tb\x1B[1mc\x07\n", false, "a b[1mc"},
      {"a long line cut", long_line + "\n", false, std::string(200, 'x') + "…"},
      {"notes of nothing to do left out",
       "Could Not Find /w/out.wav\nA subdirectory or file /w/a.cache already exists.\ncopy failed: x\n"
       "Could Not Find /w/x.whd\n",
       false, "copy failed: x"},
      {"the resampler's progress prints left out, its complaints kept",
       "tapejoin: cannot write /w/out.wav.dat: File too large\nfixed:3528.000 3528.000\nvalue=13274.000000\n"
       "velocity=1.000000\nssize=13274\ntempo=100.000000\n\xE9\x95\xB7\xE3\x81\x95 13274 \xE2\x86\x92 13274\n"
       "frequency table could not be written: /v/a_wav.frq\nfixed:1.000 2.000\n",
       false, "tapejoin: cannot write /w/out.wav.dat: File too large\r\nfrequency table could not be written: /v/a_wav.frq"},
      {"a read begun part-way through a line", "ail: half\nwhole\n", true, "whole"},
      {"a read part-way through the only line", "no end", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LastErrorLines(c.bytes, c.cut), c.shown) << c.what;
}

TEST(BatchErrorLog, IsAFileOfItsOwnThatGoesWithTheRun) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("nesk-error-log-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Declared outside the block so the name outlives the log and can be checked once its destructor
  // has run.
  std::string path;
  {
    BatchErrorLog log(folder.string());
    path = log.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), folder);
    EXPECT_EQ(fs::file_size(path), 0u);
    // The temporary stream closes at the end of this statement, so its text is on disk before
    // LastLines reads it. The file has three non-empty lines, yet only two are expected: the read
    // covers just the file's tail, begins among the 5000 y's and drops that partial line.
    std::ofstream(path, std::ios::app) << std::string(5000, 'y') << "\nfirst\nsecond\n";
    EXPECT_EQ(log.LastLines(), "first\r\nsecond");
    BatchErrorLog other(folder.string());
    EXPECT_NE(other.Path(), path);
    // Another editor's start-up removes the run files of killed renders
    // only: these live.
    BatchLineRecord lines(folder.string());
    EXPECT_EQ(RemoveKilledRunFiles(folder.string()), 0);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(other.Path()));
    EXPECT_TRUE(fs::exists(lines.Path()));
  }
  EXPECT_FALSE(fs::exists(path));
  // An empty folder shows that the second log and the line record removed their files too.
  EXPECT_TRUE(fs::is_empty(folder));
  // A log that cannot create its file reports an empty path instead of throwing.
  EXPECT_EQ(BatchErrorLog((folder / "missing").string()).Path(), "");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace nesk
