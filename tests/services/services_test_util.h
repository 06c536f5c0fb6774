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
#include "test_files.h"
#include "services/EditorSettings.h"

namespace nesk::test {

using testing_files::ScratchFolder;
using testing_files::WriteBytes;
using testing_files::ReadBytes;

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

// The bytes of a string literal, NULs included (the closing one left out).
template <size_t N>
std::string Bytes(const char (&s)[N]) { return std::string(s, N - 1); }

}  // namespace nesk::test
