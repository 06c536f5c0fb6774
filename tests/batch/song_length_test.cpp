// The song's length that a render expects, against what the wave tool
// makes of the same calls, and the interpreter's record of the batch lines
// whose programs failed, which tells a render which notes were lost.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "failed_lines.h"
#include "interpreter.h"
#include "platform/paths.h"
#include "render/Join.h"
#include "tapejoin/tapejoin.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "nesk-length-XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string In(const std::string& name) const { return (root / name).string(); }
  fs::path root;
};

TEST(SongLength, IsWhatTheWaveToolMakesOfTheCalls) {
  // Each call: the length item and the overlap (ms).
  using Calls = std::vector<std::pair<std::string, double>>;
  struct Case {
    const char* what;
    Calls calls;
  } cases[] = {
      {"ticks at a tempo with an adjustment, and plain ms", {{"480@120.00+25.0", 0}, {"525.000", 12.5}, {"240@97.50-3.125", 7}}},
      {"an overlap longer than what comes before takes all of it", {{"10.0", 0}, {"100.0", 30}}},
      {"the first note's overlap has nothing to take", {{"480@120.00+0.0", 40}}},
      {"a note that ends inside what came before adds nothing", {{"300.0", 0}, {"50.0", 120}, {"200.0", 0}}},
      {"a negative overlap leaves a gap", {{"100.0", 0}, {"100.0", -20.5}}},
      {"a note whose adjustment leaves nothing", {{"100.0", 0}, {"0@120.00-30.0", 0}, {"10.0", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    const std::string out = scratch.In("out.wav");
    JoinedLength length;
    for (const auto& [item, overlap] : c.calls) {
      tapejoin::JoinRequest request;
      std::string error;
      ASSERT_TRUE(tapejoin::ParseJoinArgs({out, "", "0", item, "0", "0", "0", "100", "100", "100", "100",
                                           std::to_string(overlap)},
                                          request, error))
          << error;
      ASSERT_TRUE(tapejoin::Join(request, error)) << error;
      length.AddCall(item, overlap);
    }
    EXPECT_EQ(length.Samples(), static_cast<int64_t>(fs::file_size(out + ".dat") / 2));
    EXPECT_EQ(length.Calls(), static_cast<int64_t>(c.calls.size()));
    // A song one note short is not the song.
    EXPECT_TRUE(length.Fits(static_cast<uint64_t>(length.Samples()), 44100));
    EXPECT_FALSE(length.Fits(static_cast<uint64_t>(length.Samples()) + 441, 44100));
  }
}

TEST(SongLength, AllowsEachWaveToolCallItsOwnRounding) {
  // A wave tool that rounds each call's length down where this one rounds
  // to the nearest sample: 11.35 ms is 500.535 samples, 501 here, 500 there,
  // so a long song of such notes comes out a sample a call shorter.
  JoinedLength length;
  constexpr int kCalls = 400;
  for (int k = 0; k < kCalls; ++k) length.AddCall("11.35", 0);
  const int64_t rounded_down = kCalls * static_cast<int64_t>(std::floor(11.35 * 44.1));
  ASSERT_EQ(length.Samples() - rounded_down, kCalls);
  // That song is right, whichever way its tool rounds; one missing more than
  // a sample a call is not.
  EXPECT_TRUE(length.Fits(static_cast<uint64_t>(rounded_down), 44100));
  EXPECT_FALSE(length.Fits(static_cast<uint64_t>(rounded_down - 2), 44100));
}

// Runs a batch (its lines joined) in a folder with the record asked for,
// and gives the lines recorded.
std::string RecordedLines(const Scratch& scratch, const std::vector<std::string>& main,
                          const std::vector<std::string>& helper) {
  auto write = [&](const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream file(scratch.In(name), std::ios::binary);
    for (const std::string& line : lines) file << line << "\r\n";
  };
  write("main.bat", main);
  write("helper.bat", helper);
  const std::string record = scratch.In("failed.lines");
  std::ofstream(record).close();
  std::ostringstream out, err;
  {
    cmd::Interpreter interpreter(out, err);
    interpreter.SetCurrentFolder(scratch.root.string());
    const int fd = open(record.c_str(), O_WRONLY | O_APPEND);
    interpreter.SetFailedLineRecord(std::make_unique<cmd::FailedLineRecord>(fd));
    interpreter.RunBatchFile(scratch.In("main.bat"), {});
  }
  std::string lines;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);) lines += line + ";";
  return lines;
}

TEST(FailedLines, NameTheLinesOfTheBatchDuringWhichAProgramFailed) {
  struct Case {
    const char* what;
    std::vector<std::string> main, helper;
    const char* recorded;
  } cases[] = {
      {"a program that fails, in order among ones that do not",
       {"@\"/bin/true\"", "@\"/bin/false\"", "@rem", "@\"/bin/true\""}, {}, "2;"},
      {"a helper's program: the line that called it",
       {"call helper.bat 0 /bin/true", "call helper.bat 1 /bin/false",
        "call helper.bat 2 /bin/true"},
       {"@\"%2\" x y"}, "2;"},
      {"the resampler's line without its output, and with it; another program's missing file",
       {"@set resamp=/bin/true", "@\"%resamp%\" in.wav missing.wav", "@\"%resamp%\" in.wav main.bat",
        "@\"/usr/bin/true\" in.wav missing.wav"},
       {}, "2;"},
      {"a program that cannot be found, and one in an if",
       {"@\"/nowhere/tool\"", "@if exist main.bat \"/bin/false\"", "@if exist nothing.txt \"/bin/false\""}, {},
       "1;2;"},
      // Program lines refused unrun, each after a program that succeeds.
      {"a line naming no program", {"@\"/bin/true\"", "@\"\" x"}, {}, "2;"},
      {"a batch file named as a program", {"@\"/bin/true\"", "@sub\\x.bat a"}, {}, "2;"},
      {"the resampler line with the resampler unset",
       {"@set resamp=", "@\"/bin/true\"", "@\"%resamp%\" in.wav out.wav"}, {}, "3;"},
      {"the resampler line with the resampler a batch file",
       {"@set resamp=sub\\r.bat", "@\"/bin/true\"", "@\"%resamp%\" in.wav out.wav"}, {}, "3;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    EXPECT_EQ(RecordedLines(scratch, c.main, c.helper), c.recorded);
  }
}

}  // namespace
}  // namespace nesk
