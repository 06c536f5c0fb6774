// The wave tool run inside the interpreter against the wave tool started as a
// program: the same batch run by nesk-cmd both ways (and in strict order)
// leaves the same files, prints the same lines and ends with the same status,
// for joins that succeed, fail or warn, reached through the tool's own path,
// a link to it, a relative name and a copy of it (which is started as a
// program either way). And a line naming the tool's file starts no program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "interpreter.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "test_wav.h"

extern char** environ;

namespace nesk {
namespace {
namespace fs = std::filesystem;


std::vector<int16_t> Tone(size_t count, double hz) {
  std::vector<int16_t> samples(count);
  for (size_t k = 0; k < count; ++k)
    samples[k] = static_cast<int16_t>(9000 * std::sin(static_cast<double>(k) * hz * 2 * M_PI / 44100));
  return samples;
}

struct Outcome {
  int status = -1;
  std::string out, err;
  std::map<std::string, std::string> files;
};

// Runs nesk-cmd on the batch in a folder of its own that holds the inputs,
// with the given variables added to the environment.
class World {
 public:
  World() {
    std::string pattern = (fs::temp_directory_path() / "nesk-wavetool-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "tools");
    fs::create_symlink(fs::path(NESK_BIN_DIR) / "tapejoin", root_ / "tools" / "linked");
    fs::copy_file(fs::path(NESK_BIN_DIR) / "tapejoin", root_ / "tools" / "copied");
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  Outcome Run(const std::string& name, const std::string& batch, const std::vector<std::string>& variables) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir / "voice");
    testing_wav::WritePcmWav((dir / "voice" / "a.wav").string(), Tone(30000, 220));
    testing_wav::WritePcmWav((dir / "voice" / "あ.wav").string(), Tone(20000, 330));
    testing_wav::WritePcmWav((dir / "voice" / "short.wav").string(), Tone(500, 440));
    std::ofstream(dir / "voice" / "text.wav", std::ios::binary) << "not a wave";
    std::ofstream(dir / "run.bat", std::ios::binary)
        << Utf8ToCp932("@set tool=" + (fs::path(NESK_BIN_DIR) / "tapejoin").string() + "\r\n@set tools=" +
                       (root_ / "tools").string() + "\r\n" + batch);
    Outcome o;
    o.status = Spawn(dir, variables);
    o.out = testing_files::ReadBytes((dir / ".." / (name + ".out")).string());
    o.err = testing_files::ReadBytes((dir / ".." / (name + ".err")).string());
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file()) o.files[fs::relative(entry.path(), dir).string()] = testing_files::ReadBytes(entry.path().string());
    return o;
  }

 private:
  int Spawn(const fs::path& dir, const std::vector<std::string>& variables) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("NESK_CMD_", 0) != 0) env.emplace_back(*e);
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string cmd = (fs::path(NESK_BIN_DIR) / "nesk-cmd").string(), c = "/c", bat = "run.bat";
    char* argv[] = {cmd.data(), c.data(), bat.data(), nullptr};
    const std::string out = (dir.parent_path() / (dir.filename().string() + ".out")).string();
    const std::string err = (dir.parent_path() / (dir.filename().string() + ".err")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string folder = dir.string();
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int started = posix_spawn(&pid, cmd.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path root_;
};

struct Case {
  const char* name;
  const char* batch;  // after "tool" (the built wave tool) and "tools" (the folder with its link and copy) are set
};

const Case kCases[] = {
    {"a song of joins",
     "\"%tool%\" \"out.wav\" voice\\a.wav 10 480@120.00+25.0 0 5 35 0 100 100 0\r\n"
     "\"%tool%\" \"out.wav\" voice\\あ.wav 0 240@140.00-10.0 5 10 20 80 90 70 60 15 5 5 50\r\n"
     "\"%tool%\" \"out.wav\" voice\\short.wav 0 700.5\r\n"
     "\"%tool%\" \"out.wav\" voice\\a.wav 300 480@120.00+0.0 0 5 35 0 100 100 0 30\r\n"
     "copy /Y out.wav.whd /B + out.wav.dat /B out.wav\r\n"},
    {"a rest and a missing input", "\"%tool%\" out.wav nothing.wav 0 480@120.00+0.0\r\n\"%tool%\" out.wav R 0 250\r\n"},
    {"an input that is no wave", "\"%tool%\" out.wav voice\\text.wav 0 300\r\n"},
    {"too few items", "\"%tool%\" out.wav voice\\a.wav 0\r\n"},
    {"a length that cannot be read", "\"%tool%\" out.wav voice\\a.wav 0 fast\r\n"},
    {"an output in a missing folder", "\"%tool%\" none\\out.wav voice\\a.wav 0 300\r\n"},
    {"a failure, then a join", "\"%tool%\" out.wav voice\\a.wav 0 fast\r\n\"%tool%\" 歌.wav voice\\a.wav 0 300\r\n"},
    {"the tool through a link", "\"%tools%\\linked\" out.wav voice\\a.wav 0 300 0 5 35 0 100 100 0\r\n"},
    {"the tool by a relative name",
     "\"..\\tools\\linked\" out.wav voice\\あ.wav 0 300\r\n\"..\\tools\\linked\" out.wav voice\\a.wav x 300\r\n"},
    {"a copy of the tool", "\"%tools%\\copied\" out.wav voice\\a.wav 0 300\r\n\"%tools%\\copied\" out.wav\r\n"},
};

class WaveToolLines : public ::testing::TestWithParam<Case> {};

TEST_P(WaveToolLines, RunInsideTheInterpreterAsTheProgramRunsThem) {
  World world;
  const Case& c = GetParam();
  const Outcome program = world.Run("program", c.batch, {"NESK_CMD_WAVE_TOOL_AS_PROGRAM=1"});
  ASSERT_NE(-1, program.status);
  for (const auto& [name, variables] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"builtin", {}}, {"builtin-in-order", {"NESK_CMD_SEQUENTIAL=1"}}}) {
    const Outcome builtin = world.Run(name, c.batch, variables);
    EXPECT_EQ(program.status, builtin.status) << name;
    EXPECT_EQ(program.out, builtin.out) << name;
    EXPECT_EQ(program.err, builtin.err) << name;
    std::vector<std::string> programNames, builtinNames;
    for (const auto& [file, bytes] : program.files) programNames.push_back(file);
    for (const auto& [file, bytes] : builtin.files) builtinNames.push_back(file);
    ASSERT_EQ(programNames, builtinNames) << name;
    for (const auto& [file, bytes] : program.files)
      EXPECT_TRUE(builtin.files.at(file) == bytes) << name << ": " << file << " differs";
  }
}

// The interpreter run here takes the resampler stand-in's file for its wave
// tool: a line naming that file joins (which the stand-in cannot do) and
// starts nothing (the stand-in logs every start of its own).
TEST(WaveToolBuiltin, ALineNamingTheToolsFileStartsNoProgram) {
  testing_files::ScratchFolder scratch("nesk-wavetool");
  testing_wav::WritePcmWav(scratch / "a.wav", Tone(3000, 220));
  const std::string log = scratch / "starts.log";
  const std::optional<cmd::WaveToolBuiltin> tool = cmd::WaveToolBuiltin::For(STANDIN_RESAMPLER);
  ASSERT_TRUE(tool);
  const fs::path here = fs::current_path();
  fs::current_path(scratch.path());  // where the tool runs, as the program would
  std::ostringstream out, err;
  int status = -1;
  {
    cmd::Interpreter interpreter(out, err);
    interpreter.variables().Load(environ);
    interpreter.variables().Set("NESK_LOOKAHEAD_LOG", log);
    interpreter.SetCurrentFolder(scratch.path());
    interpreter.SetWaveToolBuiltin(tool);
    status = interpreter.RunCommand("\"" STANDIN_RESAMPLER "\" out.wav a.wav 0 300");
  }
  fs::current_path(here);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_TRUE(fs::exists(scratch / "out.wav.whd"));
  EXPECT_TRUE(fs::exists(scratch / "out.wav.dat"));
  EXPECT_FALSE(fs::exists(log)) << testing_files::ReadBytes(log);
}

INSTANTIATE_TEST_SUITE_P(Batches, WaveToolLines, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

}  // namespace
}  // namespace nesk
