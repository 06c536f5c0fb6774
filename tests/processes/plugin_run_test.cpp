// Plug-in runs through the exchange file; argv_probe plays the plug-in.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include "platform/paths.h"
#include "platform/text_codec.h"
#include "probe_records.h"
#include "services/PluginRun.h"

namespace nesk {
namespace {

using testing_processes::ReadFileBytes;
using testing_processes::ReadRecords;
using testing_processes::ScratchTest;
using testing_processes::WriteFileBytes;

// This is UTF-8 with CRLF line ends; in the exchange file the kana becomes the CP932 bytes 82 A0.
const char* const kExchange = "[#SETTING]\r\nTempo=120.00\r\n[#0000]\r\nLyric=あ\r\n";

class FakeEvents : public WaitEvents {
 public:
  std::function<void(int)> onCall;
  int calls = 0;
  void LetEventsThrough() override {
    ++calls;
    // The callback gets the count after the increment, so the first call passes 1.
    if (onCall) onCall(calls);
  }
};

class PluginRuns : public ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    std::filesystem::create_directories(Path("tmp"));
    std::filesystem::create_directories(Path("plug"));
    // The probe is steered through variables it inherits from this process. They would last into
    // the next test, so TearDown unsets them, including those that single tests set.
    setenv("ARGV_PROBE_OUT", records_.c_str(), 1);
    setenv("ARGV_PROBE_CWD", "1", 1);
    // The flag is global and one test sets it; a value left over could abandon a run that should
    // finish.
    AbortRequested = 0;
  }
  void TearDown() override {
    for (const char* v : {"ARGV_PROBE_OUT", "ARGV_PROBE_CWD", "ARGV_PROBE_REWRITE", "ARGV_PROBE_DELETE",
                          "ARGV_PROBE_WAIT_FOR"}) {
      unsetenv(v);
    }
    AbortRequested = 0;
    ScratchTest::TearDown();
  }
  bool TempFolderEmpty() const { return std::filesystem::is_empty(Path("tmp")); }
};

TEST_F(PluginRuns, ProcessRunGivesBackTheChangedText) {
  setenv("ARGV_PROBE_REWRITE", "[#0000]\r\nLyric=\x82\xa2\r\n", 1);  // CP932
  std::string program = ARGV_PROBE;  // unquoted: quoted once
  std::string folder = Path("plug");
  FakeEvents events;
  // The program is passed as a variable because the call changes it: the checks below expect the
  // quotes to have been added to it.
  std::string result = CreateProcessAndExchange(program, kExchange, folder, Path("tmp"), events);
  EXPECT_EQ(result, "[#0000]\r\nLyric=い\r\n");
  EXPECT_EQ(program, "\"" + std::string(ARGV_PROBE) + "\"");
  // The number of calls depends on how long the probe runs, so only a lower bound is checked.
  EXPECT_GE(events.calls, 1);
  EXPECT_TRUE(TempFolderEmpty());  // the exchange file is deleted

  auto records = ReadRecords(records_);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].args.size(), 1u);  // the exchange file's path, in quotes
  EXPECT_EQ(FolderPart(records[0].args[0]), Path("tmp"));
  // A result of 0 from rfind with start 0 means that the name begins with "tmp".
  EXPECT_EQ(FileNamePart(records[0].args[0]).rfind("tmp", 0), 0u);
  EXPECT_EQ(records[0].cwd, folder);  // runs in the plug-in's folder

  std::string quoted = program;  // already quoted: used as it is
  CreateProcessAndExchange(quoted, kExchange, folder, Path("tmp"), events);
  EXPECT_EQ(quoted, program);
  // The probe adds to the records file, so the first run's record is still there and the second
  // makes two.
  EXPECT_EQ(ReadRecords(records_).size(), 2u);
}

TEST_F(PluginRuns, UnchangedTextGivesTheEmptyText) {
  struct Case {
    const char* name;
    const char* rewrite;  // nullptr: the plug-in leaves the file alone
  };
  // Both rewrites hold the lines of kExchange and differ only in line ends: bare LF in one, a
  // missing final CRLF in the other. Neither may count as a change.
  const Case cases[] = {
      {"untouched", nullptr},
      {"same lines, Unix line ends", "[#SETTING]\nTempo=120.00\n[#0000]\nLyric=\x82\xa0\n"},
      {"same lines, last one unterminated", "[#SETTING]\r\nTempo=120.00\r\n[#0000]\r\nLyric=\x82\xa0"},
  };
  for (const auto& c : cases) {
    if (c.rewrite) {
      setenv("ARGV_PROBE_REWRITE", c.rewrite, 1);
    } else {
      // Keeps a rewrite set by an earlier case out of this one, whatever the order of the cases.
      unsetenv("ARGV_PROBE_REWRITE");
    }
    std::string program = ARGV_PROBE;
    std::string folder = Path("plug");
    FakeEvents events;
    EXPECT_EQ(CreateProcessAndExchange(program, kExchange, folder, Path("tmp"), events), "") << c.name;
    EXPECT_TRUE(TempFolderEmpty()) << c.name;
  }
}

TEST_F(PluginRuns, AbandonedRunGivesTheEmptyTextAndLeavesThePluginRunning) {
  setenv("ARGV_PROBE_REWRITE", "half written", 1);
  // The probe does not end until this file exists, so the run can only return early by being
  // abandoned.
  setenv("ARGV_PROBE_WAIT_FOR", Path("release").c_str(), 1);
  std::string program = ARGV_PROBE;
  std::string folder = Path("plug");
  FakeEvents events;
  events.onCall = [&](int) {
    // The user abandons the run once the plug-in has written part of its answer.
    for (const auto& entry : std::filesystem::directory_iterator(Path("tmp"))) {
      // The flag is raised only once the partial answer is on disk. The empty result then shows
      // that the half-written text was dropped, not that nothing had been written yet.
      if (ReadFileBytes(entry.path().string()) == "half written") AbortRequested = -1;
    }
  };
  EXPECT_EQ(CreateProcessAndExchange(program, kExchange, folder, Path("tmp"), events), "");
  // Nothing has made the release file yet, so the call came back while the probe was still waiting
  // for it.
  EXPECT_FALSE(std::filesystem::exists(Path("release")));
  WriteFileBytes(Path("release"), "");  // lets the plug-in end
}

TEST_F(PluginRuns, FailedStartsAndLostFiles) {
  std::string missing = Path("plug/none");
  std::string folder = Path("plug");
  FakeEvents events;
  EXPECT_EQ(CreateProcessAndExchange(missing, kExchange, folder, Path("tmp"), events), "");
  EXPECT_EQ(ShellExecuteAndExchange(missing, kExchange, folder, Path("tmp"), events), "");
  EXPECT_EQ(events.calls, 0);  // nothing to wait for
  // The exchange file is removed even when the program could not be started.
  EXPECT_TRUE(TempFolderEmpty());

  // A plug-in that deletes the exchange file: an error for the caller.
  setenv("ARGV_PROBE_DELETE", "1", 1);
  std::string program = ARGV_PROBE;
  // An empty text would look the same as "nothing changed", so a lost file is told by an exception
  // instead.
  EXPECT_THROW(CreateProcessAndExchange(program, kExchange, folder, Path("tmp"), events), std::runtime_error);
}

TEST_F(PluginRuns, ShellRunPassesThePathUnquotedInOurFolder) {
  setenv("ARGV_PROBE_REWRITE", "changed\r\n", 1);
  // Already in quotes, so the path can be started as it stands, as in the second run of the first
  // test.
  std::string program = "\"" + std::string(ARGV_PROBE) + "\"";
  std::string folder = Path("plug");
  FakeEvents events;
  EXPECT_EQ(ShellExecuteAndExchange(program, kExchange, folder, Path("tmp"), events), "changed\r\n");
  auto records = ReadRecords(records_);
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].args.size(), 1u);
  EXPECT_EQ(FolderPart(records[0].args[0]), Path("tmp"));
  // Unlike the process run, which starts the program in the given folder, the shell run leaves it
  // in the folder of the test program.
  EXPECT_EQ(records[0].cwd, std::filesystem::current_path().string());  // the folder is not used
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(PluginRuns, ExchangeFileTexts) {
  std::string path = WriteTempText(Path("tmp"), "あ\r\nb");
  EXPECT_EQ(FolderPart(path), Path("tmp"));
  EXPECT_EQ(ReadFileBytes(path), "\x82\xa0\r\nb");  // as given, in CP932, nothing appended

  struct Case {
    std::string bytes, text;
  };
  // Reading turns each line end into CRLF and adds one to an unterminated last line: "a\nb"
  // becomes "a\r\nb\r\n". Blank lines stay, and an empty file gives an empty text, not a lone
  // CRLF.
  const Case cases[] = {
      {"", ""},
      {"a", "a\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
      {"\x82\xa0\r\n", "あ\r\n"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(ReadWholeText(path), c.text) << c.bytes;
  }
  std::string missing = Path("tmp/none.tmp");
  EXPECT_THROW(ReadWholeText(missing), std::runtime_error);
}

TEST_F(PluginRuns, AnExchangeFileThatCannotBeMadeNamesItsFolder) {
  const std::string folder = Path("no such folder");
  try {
    WriteTempText(folder, "a");
    // Reached only if no exception came. An exception of a type not derived from runtime_error
    // would pass the catch below and fail the test as well.
    FAIL() << "no exchange file can be made in a missing folder";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(folder), std::string::npos) << message;
    EXPECT_EQ(message.find(folder + "/"), std::string::npos) << message;  // no file that was never made
  }
}

}  // namespace
}  // namespace nesk
