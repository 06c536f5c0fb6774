// Small helpers shared by the services tests: a private scratch folder that
// serves as the program folder, and whole-file reads and writes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paths.h"
#include "services/EditorSettings.h"

namespace nesk::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nesk-svc-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A fixture whose program folder is a fresh scratch folder and whose settings
// start at their defaults.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(dir_.path());
    ResetEditorSettings();
  }
  void TearDown() override { ResetEditorSettings(); }
  std::string In(const std::string& name) const { return dir_ / name; }

  ScratchFolder dir_;
};

}  // namespace nesk::test
