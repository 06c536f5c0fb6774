// A command interpreter that will not stop, for the batch stop tests: it
// ignores SIGTERM, starts one program (itself, with the argument "child") in
// its process group, and waits. The child ignores SIGTERM too, writes its
// process id to the file NESK_TEST_STUB_CHILD_PID names, and runs on. Both
// give up after a minute.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr auto kLimit = std::chrono::minutes(1);

int Child(const std::string& pid_file) {
  std::ofstream(pid_file + ".part") << getpid() << "\n";
  std::rename((pid_file + ".part").c_str(), pid_file.c_str());
  std::this_thread::sleep_for(kLimit);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, SIG_IGN);
  const char* pid_file = std::getenv("NESK_TEST_STUB_CHILD_PID");
  if (!pid_file) return 2;
  if (argc > 1 && std::strcmp(argv[1], "child") == 0) return Child(pid_file);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 3;
  self[n] = '\0';
  char child_arg[] = "child";
  char* child_argv[] = {self, child_arg, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, child_argv, environ) != 0) return 4;
  std::this_thread::sleep_for(kLimit);
  return 0;
}
