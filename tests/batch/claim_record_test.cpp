// The record a render keeps beside its output: what a kill at any moment
// leaves of it, what a start-up may do with a record left behind, and a
// record that cannot be written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter.h"
#include "platform/atomic_file.h"
#include "render/Join.h"
#include "render/RenderClaim.h"
#include "test_files.h"
#include "test_small_disk.h"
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

// What a traced render did: how it ended, and the first change to a folder it
// made while a line written to its record or its start-up list was not yet
// on disk ("" when none).
struct TracedRender {
  Traced how = Traced::Finished;
  std::string unsynced_step;
};

// The file a descriptor of the child names ("" when none).
std::string FileOf(pid_t child, uint64_t fd) {
  char link[4096];
  const std::string at = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// The name of a system call that changes a folder (a file made, named,
// renamed or removed), "" for any other.
std::string FolderChange(const __ptrace_syscall_info& call) {
  const uint64_t* a = call.entry.args;
  switch (call.entry.nr) {
    case SYS_rename: return "rename";
    case SYS_renameat: return "renameat";
    case SYS_renameat2: return "renameat2";
    case SYS_link: return "link";
    case SYS_linkat: return "linkat";
    case SYS_unlink: return "unlink";
    case SYS_unlinkat: return "unlinkat";
    case SYS_open: return (a[1] & O_CREAT) ? "open" : "";
    case SYS_openat: return (a[2] & O_CREAT) ? "openat" : "";
    default: return "";
  }
}

// How a render puts its song at the output: the batch route sets the old
// one aside and the batch's copy joins the wave tool's parts at the
// output's name; the program and library routes join the song into a
// scratch file put in place whole.
enum class Writes { ByTheBatchCopy, WholeInPlace };

// A render's steps on the claim over an old WAV, in this process (the
// batch's lines run by the interpreter here too).
bool RenderSteps(const std::string& out, const std::string& new_wave, Writes writes) {
  OutputClaim claim(out);
  if (!claim.Held()) return false;
  if (writes == Writes::WholeInPlace)
    return WriteFileAtomicWith(claim.Target(), [&](int fd) { return WriteAll(fd, new_wave); });
  OutputSetAside old_output(claim);
  if (!old_output.Recorded()) return false;
  WriteBytes(HeaderPartOf(out), new_wave.substr(0, 44));
  WriteBytes(DataPartOf(out), new_wave.substr(44));
  std::ostringstream said;
  cmd::Interpreter batch(said, said);
  batch.RunCommand("copy /Y \"" + out + ".whd\" /B + \"" + out + ".dat\" /B \"" + out + "\"");
  if (batch.status() != 0) return false;
  DeleteWaveParts(out);
  if (!claim.RecordWritten()) return false;
  old_output.Finish(true);
  return true;
}

// Whether a file a traced render writes is its record (named, or not yet
// named: "#<inode> (deleted)") or an entry of its start-up list.
bool IsRecordOrList(const std::string& file) {
  return file.find(".claim") != std::string::npos || file.find("/index/") != std::string::npos ||
         file.find("/#") != std::string::npos;
}

// What a tracer looks at as the child enters a system call.
using Watch = std::function<void(pid_t child, const __ptrace_syscall_info& call)>;

// Runs a render's steps in a traced child and kills it (SIGKILL) as it
// enters its stop-th system call (never for 0). Each write to the record or
// the list must be synced before the child's next change to a folder.
TracedRender RenderStepsKilledAt(const std::string& out, const std::string& new_wave, Writes writes, int stop,
                                 const Watch& watch = {}) {
  TracedRender traced;
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
    raise(SIGSTOP);
    _exit(RenderSteps(out, new_wave, writes) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {Traced::NotAllowed, {}};
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  std::set<uint64_t> unsynced;  // descriptors written to since their last sync
  int calls = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info call{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0 || call.op != PTRACE_SYSCALL_INFO_ENTRY)
      continue;
    if (++calls == stop) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return {Traced::Killed, traced.unsynced_step};
    }
    if (watch) watch(child, call);
    const uint64_t fd = call.entry.args[0];
    switch (call.entry.nr) {
      case SYS_write:
      case SYS_pwrite64:
      case SYS_writev:
      case SYS_pwritev:
        if (IsRecordOrList(FileOf(child, fd))) unsynced.insert(fd);
        break;
      case SYS_fsync:
      case SYS_fdatasync:
        unsynced.erase(fd);
        break;
      default:
        if (const std::string step = FolderChange(call);
            !step.empty() && !unsynced.empty() && traced.unsynced_step.empty())
          traced.unsynced_step = step + " at system call " + std::to_string(calls);
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return traced;
}

TEST_F(ClaimRecordTest, NoKillAtAnyStepLeavesAHalfRecordOrAFileOrLosesTheOldWave) {
  const std::string old_wave = "the old wave";
  const std::string new_wave = testing_wav::PcmWavBytes(testing_wav::Tone(600));
  const std::string kept = songs + "/song.old.wav";
  for (Writes writes : {Writes::ByTheBatchCopy, Writes::WholeInPlace}) {
  bool finished = false;
  for (int stop = 1; !finished; ++stop) {
    SCOPED_TRACE(std::string(writes == Writes::ByTheBatchCopy ? "by the batch's copy" : "whole in place") +
                 ", killed at system call " + std::to_string(stop));
    fs::remove_all(songs);
    fs::remove_all(scratch / "index");
    fs::create_directories(songs);
    WriteBytes(out, old_wave);
    const TracedRender run = RenderStepsKilledAt(out, new_wave, writes, stop);
    if (run.how == Traced::NotAllowed) GTEST_SKIP() << "processes cannot be traced here";
    finished = run.how == Traced::Finished;
    if (fs::exists(out + ".claim")) {
      const std::string record = ReadBytes(out + ".claim");
      EXPECT_TRUE(!record.empty() && record.back() == '\n') << "[" << record << "]";
    }
    // Put back by a start-up, or by the next render into the output.
    std::vector<std::string> told;
    if (stop % 2 == 0) {
      RecoverKilledRenders(&told);
    } else {
      OutputClaim next(out);
      EXPECT_TRUE(next.Held());
      told = next.Notices();
    }
    const std::string now = ReadBytes(out);
    if (fs::exists(kept)) {
      // Killed while the new WAV was being written, before the record named
      // it: the file at the output may be anybody's, and the old WAV is kept.
      EXPECT_EQ(ReadBytes(kept), old_wave);
      EXPECT_EQ(Names(), (std::set<std::string>{"song.wav", "song.old.wav"}));
      EXPECT_EQ(told.size(), 1u);
    } else {
      EXPECT_TRUE(now == old_wave || now == new_wave) << now.size() << " bytes";
      EXPECT_EQ(Names(), std::set<std::string>{"song.wav"});
      EXPECT_TRUE(told.empty());
    }
    if (finished) {
      EXPECT_EQ(now, new_wave);
    }
    // Nothing is left in the start-up list once an editor has started.
    RecoverKilledRenders();
    const fs::path index = scratch / "index";
    EXPECT_TRUE(!fs::exists(index) || fs::is_empty(index));
    if (HasFailure()) return;
  }
  }
}

// A line the record or the start-up list takes is on the disk before the
// step it tells of: a power cut can lose nothing the record stands for.
TEST_F(ClaimRecordTest, EveryRecordedLineIsOnTheDiskBeforeItsStep) {
  for (Writes writes : {Writes::ByTheBatchCopy, Writes::WholeInPlace}) {
    WriteBytes(out, "the old wave");
    const TracedRender run = RenderStepsKilledAt(out, testing_wav::PcmWavBytes(testing_wav::Tone(600)), writes, 0);
    if (run.how == Traced::NotAllowed) GTEST_SKIP() << "processes cannot be traced here";
    EXPECT_EQ(run.unsynced_step, "");
    EXPECT_EQ(Names(), std::set<std::string>{"song.wav"});
  }
}

// The batch's copy is held from its first write until it has its
// destination's name: a start-up cleaning up after another render killed in
// the same folder leaves it.
TEST_F(ClaimRecordTest, TheBatchsCopyIsHeldUntilItIsInPlace) {
  WriteBytes(out, "the old wave");
  int looks = 0, unheld = 0;
  const auto copies_held = [&] {
    for (const auto& e : fs::directory_iterator(songs)) {
      if (e.path().filename().string().rfind(".copy-", 0) != 0) continue;
      ++looks;
      const int probe = open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (probe >= 0 && flock(probe, LOCK_EX | LOCK_NB) == 0) ++unheld;
      if (probe >= 0) close(probe);
    }
  };
  const TracedRender run = RenderStepsKilledAt(
      out, testing_wav::PcmWavBytes(testing_wav::Tone(600)), Writes::ByTheBatchCopy, 0,
      [&](pid_t child, const __ptrace_syscall_info& call) {
        const uint64_t nr = call.entry.nr;
        if (nr == SYS_write || nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2) copies_held();
      });
  if (run.how == Traced::NotAllowed) GTEST_SKIP() << "processes cannot be traced here";
  EXPECT_GT(looks, 1);
  EXPECT_EQ(unheld, 0);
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
    LeaveRecord(out, [&](OutputClaim& claim) { return claim.Record(c.aside, false); });
    WriteBytes(c.aside, "the named file");
    EXPECT_EQ(RecoverKilledRenders(), 1);
    EXPECT_EQ(fs::exists(out), c.moved_back);
    if (c.moved_back) {
      EXPECT_EQ(ReadBytes(out), "the named file");
    }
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

// What a kill leaves after the batch route set the old WAV aside: the
// record and the old WAV under its set-aside name.
std::function<bool(OutputClaim&)> SetAside() {
  return [](OutputClaim& claim) { return (new OutputSetAside(claim))->Recorded(); };
}

std::string KeptText(const std::string& out, const std::string& kept) {
  return out + " への合成が途中で終了していました。" + out + " にはその後に置かれたファイルがあるため上書きせず、" +
         "合成前のファイルを " + kept + " として残しました。";
}

// A file put at the output after a render was killed is somebody's: the
// start-up (or the next render into the output) leaves it, keeps the old WAV
// beside it under a free name and tells that name.
TEST_F(ClaimRecordTest, AFilePutAtTheOutputAfterAKillStaysAndTheOldWaveIsKeptBesideIt) {
  struct Case {
    const char* what;
    bool old_wave, old_name_taken, by_render;
    std::string kept;
  } cases[] = {
      {"over an old WAV", true, false, false, songs + "/song.old.wav"},
      {"over an old WAV, the first kept name taken", true, true, false, songs + "/song.old2.wav"},
      {"over an old WAV, found by the next render", true, false, true, songs + "/song.old.wav"},
      {"into a new name", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(songs);
    fs::create_directories(songs);
    std::set<std::string> names{"song.wav"};
    if (c.old_wave) WriteBytes(out, "the old wave");
    if (c.old_name_taken) WriteBytes(songs + "/song.old.wav", "an older song");
    if (c.old_name_taken) names.insert("song.old.wav");
    LeaveRecord(out, SetAside());
    WriteBytes(out, "the user's new file");
    std::vector<std::string> told;
    if (c.by_render) {
      OutputClaim next(out);
      EXPECT_TRUE(next.Held());
      told = next.Notices();
    } else {
      EXPECT_EQ(RecoverKilledRenders(&told), 1);
    }
    EXPECT_EQ(ReadBytes(out), "the user's new file");
    if (!c.kept.empty()) {
      EXPECT_EQ(ReadBytes(c.kept), "the old wave");
      EXPECT_EQ(told, std::vector<std::string>{KeptText(out, c.kept)});
      names.insert(fs::path(c.kept).filename().string());
    } else {
      EXPECT_TRUE(told.empty());
    }
    EXPECT_EQ(Names(), names);
    // Told once.
    EXPECT_EQ(RecoverKilledRenders(&told), 0);
    EXPECT_EQ(told.size(), c.kept.empty() ? 0u : 1u);
  }
}

// The old WAV cannot be moved back (the output's file system has become
// read-only): the start-up tells why, and the record stays listed until a
// later start has put the old WAV back.
TEST_F(ClaimRecordTest, ARecordStaysUntilTheOldWaveIsBack) {
  testing_disk::SmallDisk disk(songs);
  if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
  WriteBytes(out, "the old wave");
  LeaveRecord(out, SetAside());
  ASSERT_TRUE(disk.MakeReadOnly());
  std::vector<std::string> told;
  EXPECT_EQ(RecoverKilledRenders(&told), 0);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(out + " への合成が途中で終了していましたが、合成前のファイル " + out + ".keep", 0), 0u)
      << told[0];
  EXPECT_EQ(told[0].substr(told[0].size() - std::strlen(strerror(EROFS))), strerror(EROFS));
  ASSERT_TRUE(disk.MakeReadOnly(false));
  told.clear();
  EXPECT_EQ(RecoverKilledRenders(&told), 1);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(ReadBytes(out), "the old wave");
  EXPECT_EQ(Names(), std::set<std::string>{"song.wav"});
}

// A volume that shows the user's files under another owner (FAT or CIFS
// mounted with a fixed owner, an owner-mapping FUSE mount), here made by the
// super-user's file-system id: new files, records and the start-up list get
// an owner other than the user's id. A killed render's record is recovered
// by the start-up and by the next render into the output.
TEST_F(ClaimRecordTest, ARecordOnAVolumeOfMappedOwnersIsRecoveredAfterAKill) {
  if (geteuid() != 0) GTEST_SKIP() << "another owner for new files needs the super-user";
  const uid_t shown = 54321;
  fs::permissions(scratch.path(), fs::perms::all);
  fs::permissions(songs, fs::perms::all);
  for (bool by_render : {false, true}) {
    SCOPED_TRACE(by_render ? "the next render" : "a start-up");
    fs::remove_all(scratch / "index");
    WriteBytes(out, "the old wave");
    const pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      setfsuid(shown);
      if (static_cast<uid_t>(setfsuid(shown)) != shown) _exit(2);
      struct stat st;
      LeaveRecord(out, SetAside());
      if (stat((out + ".claim").c_str(), &st) != 0 || st.st_uid != shown) _exit(3);
      if (by_render) {
        OutputClaim next(out);
        const bool held = next.Held();
        next.Release();
        _exit(held ? 0 : 4);
      }
      _exit(RecoverKilledRenders() == 1 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(editor, &status, 0), editor);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadBytes(out), "the old wave");
    EXPECT_EQ(Names(), std::set<std::string>{"song.wav"});
  }
}

// A record whose owner is not the user's and whose folder takes no new file
// to compare with (a read-only volume) cannot be judged: the start-up says so
// once, with what the user can do, and leaves it.
TEST_F(ClaimRecordTest, ARecordThatCannotBeJudgedIsToldWithWhatToDo) {
  if (geteuid() != 0) GTEST_SKIP() << "another owner's record is made by the super-user";
  testing_disk::SmallDisk disk(songs);
  if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
  WriteBytes(out, "the old wave");
  LeaveRecord(out, SetAside());
  ASSERT_EQ(chown((out + ".claim").c_str(), 54321, 0), 0);
  ASSERT_TRUE(disk.MakeReadOnly());
  const std::string text = out + " の合成の記録 " + out + ".claim が誰のものか確かめられません（このフォルダにファイルを" +
                           "作成できません）。\r\n" + strerror(EROFS) + "\r\nその合成が終わっているなら、" + out +
                           ".keep で始まる名前のファイルがあれば " + out + " に戻し、" + out + ".claim を削除してください。";
  std::vector<std::string> told;
  EXPECT_EQ(RecoverKilledRenders(&told), 0);
  EXPECT_EQ(told, std::vector<std::string>{text});
  told.clear();
  EXPECT_EQ(RecoverKilledRenders(&told), 0);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(ReadBytes(out + ".claim").rfind("nesk render claim\n", 0), 0u);
}

// A render that cannot write its record's first lines leaves the record of
// the render holding the output as it is.
TEST_F(ClaimRecordTest, AClaimThatCannotWriteItsFirstLinesLeavesAnotherRendersRecord) {
  OutputClaim first(out);
  ASSERT_TRUE(first.Held());
  const std::string record = ReadBytes(out + ".claim");
  {
    testing_limit::WriteLimit limit(8);
    OutputClaim second(out);
    EXPECT_EQ(second.state(), OutputClaim::State::Unwritable);
    EXPECT_EQ(second.Why(), strerror(EFBIG));
  }
  EXPECT_EQ(ReadBytes(out + ".claim"), record);
  OutputClaim third(out);
  EXPECT_EQ(third.state(), OutputClaim::State::Busy);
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
