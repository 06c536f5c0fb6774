/*
 * Runs the code that numbers running editors through a shared memory block, picks and makes their
 * private temporary and runtime folders, keeps the readme marker and digests files. The tests use
 * real processes, shared memory, environment variables and files, so each fixture puts back what
 * it changes. InstanceTest names a fresh block before a number is asked for and closes it before
 * removing it. TempDirTest saves TEMP, and RuntimeFolderTest builds on it and saves
 * XDG_RUNTIME_DIR too. Cases that need a foreign owner run only as root.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <optional>
#include <set>

#include "services/Instance.h"
#include "services_test_util.h"

namespace nesk {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Each test gets a block of its own name, removed at the end.
class InstanceTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    test::ProgramFolderTest::SetUp();
    // The process id keeps two runs of the test program apart and the serial keeps tests of one
    // run apart: the second test in process 500 uses /nesk-test-500-2.
    static int serial = 0;
    name_ = "/nesk-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    SetInstanceMapName(name_);
  }
  void TearDown() override {
    // Lets go of the block first, then removes its name. A test that never made a block has
    // nothing to unlink, so the result is not looked at.
    CloseInstanceMap();
    shm_unlink(name_.c_str());
    test::ProgramFolderTest::TearDown();
  }

  // Another editor: takes a number in a child process and lets go at once.
  static int32_t NumberInOtherProcess() {
    // The number comes back through a pipe, because memory the child writes after the fork is not
    // seen by the parent.
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const int32_t n = GetInstanceNumber();
      (void)!write(fds[1], &n, sizeof n);
      CloseInstanceMap();
      // _exit leaves without running exit handlers or flushing buffers copied from the parent,
      // which would otherwise happen a second time in the child.
      _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing makes the read return 0
    // instead of waiting forever, and n stays -1.
    close(fds[1]);
    int32_t n = -1;
    EXPECT_EQ(read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
    close(fds[0]);
    int status = 0;
    // Once this returns the child is gone, so the next call meets only the holders that still run.
    waitpid(pid, &status, 0);
    return n;
  }

  std::string name_;
};

// Three pipes steer the children: one is the start signal, one carries the numbers back and one
// keeps every child alive until all numbers are in. Nothing is written to the first or the last;
// closing their write ends ends the waiting reads.
TEST_F(InstanceTest, EditorsStartedTogetherGetDistinctNumbers) {
  constexpr int kEditors = 8;
  int go[2], results[2], release[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(results), 0);
  ASSERT_EQ(pipe(release), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kEditors; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A read on a pipe ends only when all copies of the write end are closed. A child that kept
      // its own copies would wait for itself, and would hold up its siblings as well.
      close(go[1]);
      close(release[1]);
      close(results[0]);
      char c;
      (void)!read(go[0], &c, 1);  // all start when the parent closes the pipe
      const int32_t n = GetInstanceNumber();
      (void)!write(results[1], &n, sizeof n);
      (void)!read(release[0], &c, 1);  // hold the block until released
      CloseInstanceMap();
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(release[0]);
  close(results[1]);
  // The last write end in the parent: from here the children race for their numbers.
  close(go[1]);
  std::set<int32_t> numbers;
  for (int i = 0; i < kEditors; ++i) {
    int32_t n = 0;
    // Pipe writes this small are atomic, so numbers from several children cannot mix and each read
    // gets one whole number.
    ASSERT_EQ(read(results[0], &n, sizeof n), static_cast<ssize_t>(sizeof n));
    numbers.insert(n);
  }
  close(results[0]);
  // The set drops duplicates, so eight entries with 1 as the least and 8 as the greatest can only
  // be 1 to 8, each given once.
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kEditors));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), kEditors);
  // Must come before the waits: the children end only after this pipe closes, so waiting first
  // would never finish.
  close(release[1]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  // Nobody holds the block any more: counting starts again.
  EXPECT_EQ(GetInstanceNumber(), 1);
}

// The count is not lowered when an editor ends while another still holds the block, so after 1 and
// 2 comes 3. Only when the last holder lets go does it restart, which is why both of the final
// children get 1.
TEST_F(InstanceTest, CountGrowsWhileHeldAndRestartsWhenFree) {
  EXPECT_EQ(GetInstanceNumber(), 1);
  EXPECT_EQ(NumberInOtherProcess(), 2);
  EXPECT_EQ(NumberInOtherProcess(), 3);  // the second has ended, the first still runs
  CloseInstanceMap();
  EXPECT_EQ(NumberInOtherProcess(), 1);
  EXPECT_EQ(NumberInOtherProcess(), 1);
}

// Looks at the raw block through a second mapping: two length bytes, low byte first, then the
// text. "EXEC_COUNT=1" has 12 characters, hence 12 and 0.
TEST_F(InstanceTest, BlockLayoutAndPrivacy) {
  ASSERT_EQ(GetInstanceNumber(), 1);
  // Opened without O_CREAT, so this succeeds only if GetInstanceNumber has made the block under
  // this name.
  const int fd = shm_open(name_.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kInstanceBlockSize));
  auto* block = static_cast<unsigned char*>(mmap(nullptr, kInstanceBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
  ASSERT_NE(block, MAP_FAILED);
  EXPECT_EQ(block[0], 12);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 2), 12), "EXEC_COUNT=1");
  // A stored length beyond the block is read as the whole block.
  std::memcpy(block + 2, "EXEC_COUNT=41", 13);
  // Both bytes at FF state a length of 65535. This process still holds the block, so the child
  // counts on from the planted 41, and storing 42 sets the low length byte to 13 again.
  block[0] = block[1] = 0xFF;
  EXPECT_EQ(NumberInOtherProcess(), 42);
  EXPECT_EQ(block[0], 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 2), 13), "EXEC_COUNT=42");
  munmap(block, kInstanceBlockSize);
  close(fd);
}

// A block owned by another user gives the number 0, the value for which FormTempDir adds the
// process id to the folder name.
TEST_F(InstanceTest, AnotherUsersBlockIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the block away";
  const int fd = shm_open(name_.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fchown(fd, 4321, 4321), 0);
  close(fd);
  EXPECT_EQ(GetInstanceNumber(), 0);
}

// Saves TEMP and clears the remembered temporary folder afterwards, so that neither reaches a
// later test.
class TempDirTest : public test::ProgramFolderTest {
 protected:
  void SetUp() override {
    test::ProgramFolderTest::SetUp();
    const char* t = std::getenv("TEMP");
    // The optional tells an unset variable from an empty one, so that TearDown can restore either.
    saved_ = t ? std::optional<std::string>(t) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) setenv("TEMP", saved_->c_str(), 1); else unsetenv("TEMP");
    SetTempDir("");
    test::ProgramFolderTest::TearDown();
  }
  // Permission bits only, or 0 if nothing is there. lstat reports on a link itself, not on the
  // place it leads to.
  static unsigned Mode(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
  }
  std::optional<std::string> saved_;
};

// An empty variable counts as unset: with TEMP empty and TMPDIR at /var/t, number 1 gives
// /var/t\nesk1. Number 0 is shared by all editors that got no number, so the process id keeps
// their folders apart.
TEST_F(TempDirTest, FolderName) {
  // TEMP, then TMPDIR, then /tmp: never the program folder.
  struct Case { const char* temp; const char* tmpdir; int32_t n; std::string want; };
  const std::string pid = std::to_string(getpid());
  const Case cases[] = {
      {"C:\\Temp", "/var/t", 1, "C:\\Temp\\nesk1"}, {"/tmp/x", nullptr, 12, "/tmp/x\\nesk12"},
      {"", "/var/t", 1, "/var/t\\nesk1"},  {nullptr, "/var/t", 2, "/var/t\\nesk2"},
      {nullptr, "", 3, "/tmp\\nesk3"},     {nullptr, nullptr, 1, "/tmp\\nesk1"},
      {"/tmp/x", nullptr, 0, "/tmp/x\\nesk0-" + pid},
  };
  // The fixture restores only TEMP, so this test looks after TMPDIR itself.
  const char* t = std::getenv("TMPDIR");
  const std::optional<std::string> saved_tmpdir = t ? std::optional<std::string>(t) : std::nullopt;
  for (const Case& c : cases) {
    if (c.temp) setenv("TEMP", c.temp, 1); else unsetenv("TEMP");
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1); else unsetenv("TMPDIR");
    EXPECT_EQ(FormTempDir(c.n), c.want) << (c.temp ? c.temp : "(unset)") << " " << c.n;
  }
  if (saved_tmpdir) setenv("TMPDIR", saved_tmpdir->c_str(), 1); else unsetenv("TMPDIR");
}

TEST_F(TempDirTest, AFolderThatCannotBeMadeIsReported) {
  // A file where the parent folder should be: no user, root included, can
  // make the folder there.
  WriteBytes(In("file"), "x");
  setenv("TEMP", In("file").c_str(), 1);
  // Starting with a text shows that the failing call replaces it and that the later successful
  // call empties it.
  std::string error = "stale";
  InitTempDir(1, &error);
  EXPECT_EQ(error, std::strerror(ENOTDIR));
  setenv("TEMP", dir_.path().c_str(), 1);
  InitTempDir(1, &error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(RemoveTempDir());
}

TEST_F(TempDirTest, CreatedPrivateAndRemovedWhenEmpty) {
  setenv("TEMP", dir_.path().c_str(), 1);
  // The formed path joins with a backslash while In() is given slashes; both name the same folder.
  EXPECT_EQ(InitTempDir(1), dir_.path() + "\\nesk1");
  EXPECT_EQ(TempDir(), dir_.path() + "\\nesk1");
  EXPECT_EQ(Mode(In("nesk1")), 0700u);
  // An existing folder of ours is reused, and made private.
  chmod(In("nesk1").c_str(), 0755);
  // The file proves that the second call takes the folder over as it stands instead of deleting
  // and remaking it.
  WriteBytes(In("nesk1/kept"), "x");
  EXPECT_EQ(InitTempDir(1), dir_.path() + "\\nesk1");
  EXPECT_EQ(Mode(In("nesk1")), 0700u);
  EXPECT_EQ(ReadBytes(In("nesk1/kept")), "x");
  EXPECT_FALSE(RemoveTempDir());  // not empty
  std::filesystem::remove(In("nesk1/kept"));
  EXPECT_TRUE(RemoveTempDir());
  EXPECT_FALSE(std::filesystem::exists(In("nesk1")));
}

// A link, a plain file and, as root, another user's folder stand where the temporary folder would
// go. None may be used or changed; a new private folder with a longer name is made instead.
TEST_F(TempDirTest, UnsafeExistingPlacesAreNotUsed) {
  setenv("TEMP", dir_.path().c_str(), 1);
  std::filesystem::create_directory(In("elsewhere"));
  std::filesystem::create_directory_symlink(In("elsewhere"), In("nesk1"));
  WriteBytes(In("nesk2"), "a file");
  std::vector<int32_t> numbers = {1, 2};
  if (geteuid() == 0) {
    std::filesystem::create_directory(In("nesk3"));
    ASSERT_EQ(chown(In("nesk3").c_str(), 4321, 4321), 0);
    numbers.push_back(3);
  }
  for (int32_t n : numbers) {
    const std::string formed = dir_.path() + "\\nesk" + std::to_string(n);
    const std::string got = InitTempDir(n);
    EXPECT_NE(got, formed);
    // A starts-with test: the name is the formed one, a dot and an ending that is not fixed here.
    EXPECT_EQ(got.rfind(formed + ".", 0), 0u) << got;  // a fresh folder beside it
    const std::string native = NativePath(got);
    // symlink_status does not follow links, so a link to a folder would fail this check.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(native))) << got;
    EXPECT_EQ(Mode(native), 0700u);
  }
  EXPECT_TRUE(std::filesystem::is_empty(In("elsewhere")));
  EXPECT_EQ(ReadBytes(In("nesk2")), "a file");
}

// The runtime folder the window system looks for, given only when none is
// named; XDG_RUNTIME_DIR is put back afterwards.
class RuntimeFolderTest : public TempDirTest {
 protected:
  // The base class must save TEMP before it is pointed at the test folder, or TearDown would
  // restore the wrong value. The runtime folder is then expected there, named after the effective
  // user id.
  void SetUp() override {
    TempDirTest::SetUp();
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    saved_runtime_ = v ? std::optional<std::string>(v) : std::nullopt;
    setenv("TEMP", dir_.path().c_str(), 1);
    folder_ = In("runtime-" + std::to_string(geteuid()));
  }
  void TearDown() override {
    if (saved_runtime_) setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    TempDirTest::TearDown();
  }
  static std::string Named() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    return v ? v : "(unset)";
  }
  std::optional<std::string> saved_runtime_;
  std::string folder_;
};

TEST_F(RuntimeFolderTest, MadePrivateWhenNoneIsNamed) {
  // The cast gives both entries the same type, without which the list has no type to deduce. Null
  // stands for unset; an empty value is treated the same way.
  for (const char* before : {static_cast<const char*>(nullptr), ""}) {
    // Each round starts without the folder, so the second one cannot pass on what the first one
    // made.
    std::filesystem::remove_all(folder_);
    if (before) setenv("XDG_RUNTIME_DIR", before, 1); else unsetenv("XDG_RUNTIME_DIR");
    ProvideRuntimeFolder();
    EXPECT_EQ(Named(), folder_);
    EXPECT_EQ(Mode(folder_), 0700u);
  }
  // A folder of ours from an earlier start is taken again, made private.
  chmod(folder_.c_str(), 0755);
  WriteBytes(folder_ + "/socket", "x");
  unsetenv("XDG_RUNTIME_DIR");
  ProvideRuntimeFolder();
  EXPECT_EQ(Named(), folder_);
  EXPECT_EQ(Mode(folder_), 0700u);
  EXPECT_EQ(ReadBytes(folder_ + "/socket"), "x");
}

// A value that is already set is kept, and no folder is made in the usual place.
TEST_F(RuntimeFolderTest, ANamedFolderIsLeftAsItIs) {
  setenv("XDG_RUNTIME_DIR", "/run/user/4321", 1);
  ProvideRuntimeFolder();
  EXPECT_EQ(Named(), "/run/user/4321");
  EXPECT_FALSE(std::filesystem::exists(folder_));
}

TEST_F(RuntimeFolderTest, APlaceTakenByAnotherIsNotNamed) {
  std::filesystem::create_directory(In("elsewhere"));
  // A fixed mode, whatever the umask. If it were still 0755 only by luck the later check would say
  // little; a change to 0700 would show that the mode was set through the link.
  chmod(In("elsewhere").c_str(), 0755);
  struct Place { const char* what; std::function<void()> make; };
  std::vector<Place> places = {
      {"a link", [&] { std::filesystem::create_directory_symlink(In("elsewhere"), folder_); }},
      {"a file", [&] { WriteBytes(folder_, "a file"); }},
  };
  if (geteuid() == 0) {
    places.push_back({"another user's folder", [&] {
                        std::filesystem::create_directory(folder_);
                        chmod(folder_.c_str(), 0777);
                        ASSERT_EQ(chown(folder_.c_str(), 4321, 4321), 0);
                      }});
  }
  // On failure the variable stays unset, so no caller is pointed at a place that belongs to
  // something else.
  for (const Place& place : places) {
    // Clears the place made in the round before. For a link this removes the link and leaves its
    // target alone.
    std::filesystem::remove(folder_);
    place.make();
    unsetenv("XDG_RUNTIME_DIR");
    ProvideRuntimeFolder();
    EXPECT_EQ(Named(), "(unset)") << place.what;
    EXPECT_EQ(Mode(In("elsewhere")), 0755u) << place.what;
  }
  // This place was added last, so after the loop folder_ is still the foreign folder.
  if (geteuid() == 0) {
    EXPECT_EQ(Mode(folder_), 0777u);  // another user's folder keeps its mode
  }
}

// True means that the marker was missing or different, and that same call writes the current one,
// so asking again gives false. Only the first line is compared, and a changed or deleted marker
// starts the cycle anew.
TEST_F(InstanceTest, ReadmeMarker) {
  const std::string marker = In("$read");
  EXPECT_TRUE(CheckReadmeMarker(ProgramFolder()));  // no file yet
  EXPECT_EQ(ReadBytes(marker), kReadmeMarker);
  EXPECT_FALSE(CheckReadmeMarker(ProgramFolder()));
  WriteBytes(marker, std::string(kReadmeMarker) + "\r\nmore lines\r\n");
  EXPECT_FALSE(CheckReadmeMarker(ProgramFolder()));  // the first line counts
  WriteBytes(marker, "an older installation");
  EXPECT_TRUE(CheckReadmeMarker(ProgramFolder()));
  EXPECT_EQ(ReadBytes(marker), kReadmeMarker);
  std::filesystem::remove(marker);
  EXPECT_TRUE(CheckReadmeMarker(ProgramFolder()));
  EXPECT_FALSE(CheckReadmeMarker(ProgramFolder()));
}

// A file that cannot be read, or a folder, gives 32 dashes, the same length as a real digest.
// Paths are taken with slashes or backslashes, and names may hold characters outside ASCII.
TEST_F(InstanceTest, FileDigest) {
  WriteBytes(In("abc"), "abc");
  WriteBytes(In("empty"), "");
  WriteBytes(In("声.wav"), std::string(100000, '\x01'));
  EXPECT_EQ(FileMD5(In("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FileMD5(In("empty")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(FileMD5(ProgramFolder() + "\\abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FileMD5(In("声.wav")).size(), 32u);
  EXPECT_EQ(FileMD5(In("missing")), std::string(32, '-'));
  EXPECT_EQ(FileMD5(dir_.path()), std::string(32, '-'));
}

// The digests of the MD5 test suite and of lengths around the 64-byte
// block and its 56-byte padding limit.
TEST_F(InstanceTest, FileDigestMatchesKnownDigests) {
  // MD5 adds one marker byte and eight length bytes before it fills up the last block: 55 + 1 + 8
  // = 64 still fits in one, while 56 bytes need a second.
  const std::pair<std::string, const char*> cases[] = {
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, '\x01'), "f9816b5d5363d15f14bb98d548309dcc"},
      {std::string(56, '\x01'), "5e99dfddfb51c18cfc55911dee24ae7b"},
      {std::string(63, '\x01'), "0871ffa021e2bc4da87eb93ac22d293c"},
      {std::string(64, '\x01'), "784d68ba9112308689114a6816c628ce"},
      {std::string(65, '\x01'), "225b21d45d72899f16a71fd09019160e"},
      {std::string(100000, '\x01'), "cc460fba267d95454aded54bc620c772"},
  };
  for (const auto& [bytes, digest] : cases) {
    SCOPED_TRACE(bytes.size());
    WriteBytes(In("digest"), bytes);
    EXPECT_EQ(FileMD5(In("digest")), digest);
  }
}

}  // namespace
}  // namespace nesk
