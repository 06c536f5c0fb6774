/*
 * Recognises the wave tool by device and inode rather than by name, so a link or another spelling
 * of the path still matches. For records that identity once, Runs checks a program line and its
 * folder against it, and Run does the join in this process.
 */
#include "wave_tool_builtin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/text_codec.h"
#include "tapejoin/tapejoin.h"

namespace nesk::cmd {
namespace {

bool SameFile(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

}  // namespace

std::optional<WaveToolBuiltin> WaveToolBuiltin::For(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  WaveToolBuiltin tool;
  tool.dev_ = st.st_dev;
  tool.ino_ = st.st_ino;
  return tool;
}

std::string WaveToolBuiltin::BesideInterpreter() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // For turns this empty path into no builtin.
  if (ec) return {};
  return (self.parent_path() / "tapejoin").string();
}

bool WaveToolBuiltin::IsFile(const std::string& program) const {
  struct stat st {};
  return stat(program.c_str(), &st) == 0 && SameFile(st, dev_, ino_);
}

bool WaveToolBuiltin::Runs(const std::string& program, const std::string& folder) const {
  if (!IsFile(program)) return false;
  struct stat here {}, there {};
  // Relative paths in the join resolve against this process's current folder, so a different
  // `folder` would reach different files.
  return stat(".", &here) == 0 && stat(folder.c_str(), &there) == 0 && SameFile(here, there.st_dev, there.st_ino);
}

int WaveToolBuiltin::Run(const std::vector<std::string>& argv) const {
  if (argv.size() < 5) {
    std::fputs(tapejoin::kUsage, stderr);
    return 1;
  }
  // As the program reads its arguments.
  std::vector<std::string> texts;
  for (size_t i = 1; i < argv.size() && texts.size() < tapejoin::kArgCount; ++i)
    texts.push_back(FromProcessText(argv[i]));
  int status = 1;
  // An exception becomes status 1, like RunJoin's -1, instead of unwinding into the interpreter.
  try {
    status = tapejoin::RunJoin(texts) == 0 ? 0 : 1;
  } catch (...) {
    status = 1;
  }
  std::fflush(stderr);
  return status;
}

}  // namespace nesk::cmd
