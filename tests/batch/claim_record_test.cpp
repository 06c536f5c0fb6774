// The record a render keeps beside its output: what a kill at any moment
// leaves of it, what a start-up may do with a record left behind, and a
// record that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "render/RenderClaim.h"
#include "test_files.h"
#include "test_wav.h"
#include "test_write_limit.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;
using testing_files::ReadBytes;
using testing_files::WriteBytes;

class ClaimRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderIndexFolder(scratch / "index");
    fs::create_directories(songs);
  }
  void TearDown() override { SetRenderIndexFolder(""); }

  // Leaves a record as a killed render leaves it: steps run in a child that
  // ends without letting the claim go.
  void LeaveRecord(const std::string& output, const std::function<bool(OutputClaim&)>& steps) const {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto* claim = new OutputClaim(output);
      _exit(claim->Held() && steps(*claim) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(songs)) names.insert(e.path().filename().string());
    return names;
  }

  testing_files::ScratchFolder scratch{"nesk-claim"};
  const std::string songs = scratch / "songs";
  const std::string out = songs + "/song.wav";
};

enum class Traced { Killed, Finished, NotAllowed };

// Runs the claim's steps of a render over an old WAV in a traced child and
// kills it (SIGKILL) as it enters its stop-th system call.
Traced RenderStepsKilledAt(const std::string& out, const std::string& new_wave, int stop) {
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
    raise(SIGSTOP);
    // As the batch route: record, set the old WAV aside, write the new one
    // in place, record it, drop the old one, let go.
    OutputClaim claim(out);
    const std::string aside = claim.File() + ".keep00c0de";
    if (!claim.Held() || !claim.Record(aside, false) || rename(out.c_str(), aside.c_str()) != 0) _exit(1);
    WriteBytes(out, new_wave);
    if (!claim.RecordWritten()) _exit(1);
    unlink(aside.c_str());
    claim.Release();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return Traced::NotAllowed;
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool entering = false;
  int calls = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    entering = !entering;
    if (entering && ++calls == stop) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Traced::Killed;
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return Traced::Finished;
}

TEST_F(ClaimRecordTest, NoKillAtAnyStepLeavesAHalfRecordOrLosesTheOldWave) {
  const std::string old_wave = "the old wave";
  const std::string new_wave = testing_wav::PcmWavBytes(testing_wav::Tone(600));
  bool finished = false;
  for (int stop = 1; !finished; ++stop) {
    SCOPED_TRACE("killed at system call " + std::to_string(stop));
    fs::remove_all(songs);
    fs::create_directories(songs);
    WriteBytes(out, old_wave);
    const Traced run = RenderStepsKilledAt(out, new_wave, stop);
    if (run == Traced::NotAllowed) GTEST_SKIP() << "processes cannot be traced here";
    finished = run == Traced::Finished;
    if (fs::exists(out + ".claim")) {
      const std::string record = ReadBytes(out + ".claim");
      EXPECT_TRUE(!record.empty() && record.back() == '\n') << "[" << record << "]";
    }
    // Put back by a start-up, or by the next render into the output.
    if (stop % 2 == 0) {
      RecoverKilledRenders();
    } else {
      OutputClaim next(out);
      EXPECT_TRUE(next.Held());
    }
    const std::string now = ReadBytes(out);
    EXPECT_TRUE(now == old_wave || now == new_wave) << now.size() << " bytes";
    EXPECT_EQ(Names(), std::set<std::string>{"song.wav"});
    if (finished) {
      EXPECT_EQ(now, new_wave);
    }
    if (HasFailure()) break;
  }
}

// A record left by a killed render names a file set aside; a start-up moves
// back only the output's own set-aside file, whatever else the record names.
TEST_F(ClaimRecordTest, AStartUpMovesBackOnlyTheOutputsOwnSetAsideFile) {
  struct Case {
    const char* what;
    std::string aside;
    bool moved_back;
  } cases[] = {
      {"the output's set-aside file", out + ".keep0a1b2c", true},
      {"another file of the folder", songs + "/notes.txt", false},
      {"another output's set-aside file", songs + "/other.wav.keep0a1b2c", false},
      {"a set-aside name one digit short", out + ".keep0a1b2", false},
      {"a set-aside name with a letter past f", out + ".keep0a1b2g", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(songs);
    fs::create_directories(songs);
    WriteBytes(out, "the output");
    LeaveRecord(out, [&](OutputClaim& claim) { return claim.Record(c.aside, false); });
    WriteBytes(c.aside, "the named file");
    EXPECT_EQ(RecoverKilledRenders(), 1);
    EXPECT_EQ(ReadBytes(out), c.moved_back ? "the named file" : "the output");
    EXPECT_EQ(fs::exists(c.aside), !c.moved_back);
    EXPECT_FALSE(fs::exists(out + ".claim"));
  }
}

// A file at a record's name that is not a record: the start-up that finds it
// listed, and a render into the output, leave it and the files beside it.
TEST_F(ClaimRecordTest, AFileThatIsNoRecordIsLeftWithTheFilesBesideIt) {
  const std::string notes = songs + "/notes";
  for (bool by_render : {false, true}) {
    SCOPED_TRACE(by_render ? "a render into it" : "a start-up");
    fs::remove_all(songs);
    fs::create_directories(songs);
    LeaveRecord(notes, [](OutputClaim&) { return true; });
    // The same file (listed, the user's own) now holds the user's words.
    {
      FILE* f = std::fopen((notes + ".claim").c_str(), "r+");
      ASSERT_NE(f, nullptr);
      std::fputs("the user's own notes\n", f);
      std::fclose(f);
    }
    WriteBytes(notes + ".whd", "header");
    WriteBytes(notes + ".dat", "data");
    if (by_render) {
      OutputClaim claim(notes);
      EXPECT_EQ(claim.state(), OutputClaim::State::NoRecord);
    } else {
      EXPECT_EQ(RecoverKilledRenders(), 0);
    }
    EXPECT_EQ(ReadBytes(notes + ".claim").rfind("the user's own notes\n", 0), 0u);
    EXPECT_EQ(ReadBytes(notes + ".whd"), "header");
    EXPECT_EQ(ReadBytes(notes + ".dat"), "data");
  }
}

// A link at the record's name naming no file: nothing is made where it
// points, by a render or by a start-up that has it listed.
TEST_F(ClaimRecordTest, ALinkAtTheRecordsNameMakesNoFileWhereItPoints) {
  const std::string planted = scratch / "planted";
  LeaveRecord(out, [](OutputClaim&) { return true; });
  fs::remove(out + ".claim");
  fs::create_symlink(planted, out + ".claim");
  EXPECT_EQ(RecoverKilledRenders(), 0);
  OutputClaim claim(out);
  EXPECT_EQ(claim.state(), OutputClaim::State::NoRecord);
  EXPECT_EQ(claim.Why(), strerror(ELOOP));
  EXPECT_FALSE(fs::exists(planted));
  EXPECT_TRUE(fs::is_symlink(out + ".claim"));
}

// A line the record cannot take whole (here past a file-size limit) is told
// and taken back: the record keeps what it said before.
TEST_F(ClaimRecordTest, ALineThatCannotBeWrittenWholeIsTakenBack) {
  OutputClaim claim(out);
  ASSERT_TRUE(claim.Held());
  const std::string before = ReadBytes(out + ".claim");
  {
    testing_limit::WriteLimit limit(before.size() + 8);
    EXPECT_FALSE(claim.Record(out + ".keep0a1b2c", false));
  }
  EXPECT_EQ(claim.Why(), strerror(EFBIG));
  EXPECT_EQ(ReadBytes(out + ".claim"), before);
}

}  // namespace
}  // namespace nesk
