// A cache deletion that has to wait for another editor's render: the
// window thread goes on letting its events through and says what it waits
// for, and the deletion happens once the other process lets go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/temp_files.h"
#include "probe_records.h"
#include "render/RenderCache.h"

namespace nesk {
namespace {
namespace fs = std::filesystem;

// Another process rendering from a folder: it holds the folder's lock shared
// until Release() (or for half a minute at most).
class OtherRender {
 public:
  // The ready pipe carries one byte from the child once its flock call has returned, so the
  // constructor blocks until then. The release pipe never carries data: closing its write end is
  // the signal. If a pipe can't be made, pid_ stays -1 and Held() is false.
  explicit OtherRender(const std::string& folder) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      alarm(30);
      close(ready[0]);
      // A pipe reports end of file only when every write end is closed, so with this copy open the
      // child would never see the release.
      close(release[1]);
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      flock(fd, LOCK_SH);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(1);
      // End of file gives 0 and ends the loop, while an interrupted read gives -1 and is tried
      // again. Exiting then closes fd, which drops the lock.
      while (read(release[0], &c, 1) < 0) {
      }
      _exit(0);
    }
    // Without this close, the read below would hang if the child ended before writing its byte.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c;
    held_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  // Release() has to come before waitpid, or the child would stay in its read until the alarm ends
  // it.
  ~OtherRender() {
    Release();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool Held() const { return held_; }
  void Release() {
    if (release_ >= 0) close(release_);
    // The -1 lets the destructor call this again after a test has already released the lock.
    release_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

class RecordingWaiter : public FolderLockWaiter {
 public:
  void BeginLockWait(std::string_view folder) override { log.push_back("wait for " + std::string(folder)); }
  void LetEventsThrough() override {
    ++events;
    if (on_events) on_events(events);
  }
  void EndLockWait() override { log.push_back("had"); }
  std::vector<std::string> log;
  int events = 0;
  std::function<void(int)> on_events;
};

class LockWait : public testing_processes::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    // The registered pointer leads to a member of this fixture, so TearDown takes it back before
    // the fixture is destroyed.
    SetFolderLockWaiter(&waiter);
  }
  void TearDown() override {
    SetFolderLockWaiter(nullptr);
    ScratchTest::TearDown();
  }
  RecordingWaiter waiter;
};

TEST_F(LockWait, ACacheDeletionLetsTheWindowsEventsThroughUntilTheOtherRenderLetsGo) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> remove;
    std::vector<std::string> left;
  } cases[] = {
      {"a note's renders", [](const std::string& f) { DeleteNoteCache(f, 1); }, {"10_ka_C4_100.wav", "2_ka_C4_100.wav"}},
      {"a sample's renders", [](const std::string& f) { DeleteSampleCache(f, "ka"); }, {"1_a_C4_100.wav"}},
      {"every render", [](const std::string& f) { DeleteAllCacheFiles(f); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Path("song.cache");
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"1_a_C4_100.wav", "10_ka_C4_100.wav", "2_ka_C4_100.wav"})
      std::ofstream(folder + "/" + name) << "render";
    OtherRender other(folder);
    ASSERT_TRUE(other.Held());
    // Assigning in place clears the log and count of the previous case while the registered
    // pointer stays good.
    waiter = RecordingWaiter();
    // The window's events go on; the third time round the other render ends.
    waiter.on_events = [&](int n) {
      if (n == 3) other.Release();
    };
    c.remove(folder);
    // Not exactly 3: the other process may need more rounds to exit after its pipe is closed.
    EXPECT_GE(waiter.events, 3);
    EXPECT_EQ(waiter.log, (std::vector<std::string>{"wait for " + folder, "had"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    // Directory order is unspecified. The expected lists are in string order, where "10_ka" comes
    // before "2_ka".
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

TEST_F(LockWait, AFreeFolderIsTakenWithoutAWait) {
  const std::string folder = Path("free.cache");
  fs::create_directories(folder);
  std::ofstream(folder + "/1_a_C4_100.wav") << "render";
  DeleteNoteCache(folder, 1);
  EXPECT_TRUE(waiter.log.empty());
  EXPECT_EQ(waiter.events, 0);
  EXPECT_FALSE(fs::exists(folder + "/1_a_C4_100.wav"));
}

}  // namespace
}  // namespace nesk
