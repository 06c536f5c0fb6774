// The nesk program as started from a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_files.h"

extern char** environ;

namespace {

using nesk::testing_files::ReadBytes;
using nesk::testing_files::ScratchFolder;

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
};

// Runs build/bin/nesk with `args` and no display at all (nor the offscreen
// platform of the tests), so that a window it tried to open would fail, and
// without the runtime folder or the temporary folder of the environment;
// `settings` ("NAME=value") are added.
ProgramRun RunNesk(const std::vector<std::string>& args, std::vector<std::string> settings = {}) {
  ScratchFolder scratch;
  const std::string program = std::string(NESK_BIN_DIR) + "/nesk";
  std::vector<std::string> texts = {program};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    const bool dropped = entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
                         entry.starts_with("QT_QPA_PLATFORM=") || entry.starts_with("XDG_RUNTIME_DIR=") ||
                         entry.starts_with("TEMP=");
    if (!dropped) envp.push_back(*e);
  }
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  const std::string out = scratch / "out", err = scratch / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProgramRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadBytes(out);
  run.err = ReadBytes(err);
  return run;
}

TEST(NeskProgram, HelpPrintsTheUsageWithoutAWindow) {
  const ProgramRun run = RunNesk({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.starts_with("usage: nesk [FILE]\n")) << run.out;
  EXPECT_NE(run.out.find("NESK_CONSOLE=1"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(NeskProgram, StartsQuietlyWhenNoRuntimeFolderIsNamed) {
  // Qt warns on the terminal when it finds no runtime folder named; the
  // editor names a private one of its own first. "/Commit" ends the start-up
  // once the window system is up.
  ScratchFolder temp;
  const ProgramRun run = RunNesk({"/Commit"}, {"QT_QPA_PLATFORM=offscreen", "TEMP=" + temp.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_directory(temp / ("runtime-" + std::to_string(geteuid()))));
}

}  // namespace
