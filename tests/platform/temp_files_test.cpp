// Our scratch files left by killed processes, and the lock that editors
// sharing a render cache take on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "platform/temp_files.h"
#include "test_wait.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nesk_tempfiles_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A file last written an hour before this process started.
  void MakeOld(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(dir_ / name) << bytes;
    const timespec times[2] = {{ProcessStartTime() - 3600, 0}, {ProcessStartTime() - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / name).c_str(), times, 0), 0);
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

TEST(TempNames, OnlyOurScratchNames) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {"song.nks.tmpAb3xZ9", true},       // a whole-file write
      {"3_a_C4_500.wav.tmp4242_0", true},  // the resampler's note
      {".copy-Qw12Er", true},              // the interpreter's copy
      {"song.nks", false},
      {"song.nks.tmpAb3xZ", false},    // five characters
      {"song.nks.tmpAb3x-9", false},   // not a random tail
      {".tmpAb3xZ9", false},           // nothing before it
      {"3_a_C4_500.wav.tmp4242_", false},
      {"3_a_C4_500.wav.tmp_0", false},  // no process id
      {"3_a_C4_500.wav.tmp42x2_0", false},
      {"3_a_C4_500.wav", false},
      {".copy-Qw12E", false},
      {"a.copy-Qw12Er", false},
      {"notes.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOwnTempName(c.name), c.ours) << c.name;
}

TEST_F(TempFilesTest, OnlyOurStaleScratchFilesGo) {
  MakeOld("song.nks.tmpAb3xZ9", std::string(1000, 'p'));
  MakeOld("3_a_C4_500.wav.tmp4242_0");
  MakeOld(".copy-Qw12Er");
  MakeOld("old-but-not-ours.tmp");
  MakeOld("song.nks", "the project");
  // Written since this process started: perhaps another editor at work.
  std::ofstream(dir_ / "other.nks.tmpZZ99zz") << "in progress";
  // Only regular files go: an old link of our name shape is neither followed
  // nor removed, nor is a pipe.
  fs::create_symlink(dir_ / "song.nks", dir_ / "link.nks.tmpLk0000");
  fs::create_symlink(dir_ / "song.nks", dir_ / "4_a_C4_500.wav.tmp4242_1");
  ASSERT_EQ(mkfifo((dir_ / "pipe.nks.tmpPp0000").c_str(), 0600), 0);
  const timespec old[2] = {{ProcessStartTime() - 3600, 0}, {ProcessStartTime() - 3600, 0}};
  for (const char* name : {"link.nks.tmpLk0000", "4_a_C4_500.wav.tmp4242_1", "pipe.nks.tmpPp0000"})
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0) << name;
  EXPECT_EQ(RemoveStaleTempFiles(dir_.string()), 3);
  EXPECT_EQ(Names(), (std::set<std::string>{"old-but-not-ours.tmp", "song.nks", "other.nks.tmpZZ99zz",
                                            "link.nks.tmpLk0000", "4_a_C4_500.wav.tmp4242_1",
                                            "pipe.nks.tmpPp0000"}));
  EXPECT_EQ(RemoveStaleTempFiles(dir_.string()), 0);
}

// A second editor: a process of its own that takes the lock and reports
// through a pipe when it holds it; it lets go when told to.
class OtherEditor {
 public:
  OtherEditor(const std::string& folder, FolderLockMode mode) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      {
        FolderLock lock(folder, mode, true);
        char c = lock.Held() ? 'y' : 'n';
        if (write(ready_[1], &c, 1) != 1) _exit(2);
        if (read(release_[0], &c, 1) < 0) _exit(2);
      }
      _exit(0);
    }
    char c = 0;
    if (read(ready_[0], &c, 1) != 1 || c != 'y') throw std::runtime_error("the other editor has no lock");
  }
  void Release() {
    if (pid_ <= 0) return;
    char c = 'r';
    if (write(release_[1], &c, 1) != 1) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~OtherEditor() { Release(); }

 private:
  int ready_[2]{}, release_[2]{};
  pid_t pid_ = -1;
};

// Whether a thread of this process sleeps in the kernel.
bool Sleeping(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(") ");
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

using test::WaitFor;

TEST_F(TempFilesTest, ALockOnTheFolderKeepsOtherEditorsWaiting) {
  const std::string folder = dir_.string();
  {
    // Another editor renders: renders share the folder, deletions that may
    // wait do so until it is done, and those that may not give up.
    OtherEditor render(folder, FolderLockMode::Shared);
    EXPECT_TRUE(FolderLock(folder, FolderLockMode::Shared, false).Held());
    EXPECT_FALSE(FolderLock(folder, FolderLockMode::Exclusive, false).Held());
    std::atomic<pid_t> deleting_thread{0};
    std::atomic<bool> deleting_done{false}, released{false}, held_after_release{false};
    std::thread deleting([&] {
      deleting_thread = static_cast<pid_t>(syscall(SYS_gettid));
      FolderLock lock(folder, FolderLockMode::Exclusive, true);
      held_after_release = lock.Held() && released.load();
      deleting_done = true;
    });
    // Until the deletion blocks in the lock (or, wrongly, is done).
    ASSERT_TRUE(WaitFor([&] { return deleting_done || (deleting_thread && Sleeping(deleting_thread)); }));
    EXPECT_FALSE(deleting_done.load());
    released = true;
    render.Release();
    deleting.join();
    EXPECT_TRUE(held_after_release.load());
  }
  {
    // Another editor deletes: a render waits for it.
    OtherEditor deleting(folder, FolderLockMode::Exclusive);
    EXPECT_FALSE(FolderLock(folder, FolderLockMode::Shared, false).Held());
  }
  // Within one editor the holders never wait for each other.
  FolderLock render(folder, FolderLockMode::Shared, true);
  EXPECT_TRUE(FolderLock(folder, FolderLockMode::Exclusive, false).Held());
  // A folder that is not there needs no lock.
  EXPECT_TRUE(FolderLock((dir_ / "none").string(), FolderLockMode::Exclusive, false).Held());
}

}  // namespace
}  // namespace nesk
