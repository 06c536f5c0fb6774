// The main window's offscreen tests: a scratch program folder (from
// FormsTest), the single-instance map and TEMP of this test process only.
#pragma once
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "forms_test_util.h"
#include "mainwindow/Form1.h"
#include "services/Instance.h"

namespace nesk::test {

class Form1Fixture : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    map_ = "/nesk-form1-test-" + std::to_string(getpid());
    SetInstanceMapName(map_);
    std::filesystem::create_directory(In("tmp"));
    if (const char* old = getenv("TEMP")) oldTemp_ = old;
    setenv("TEMP", In("tmp").c_str(), 1);
  }
  void TearDown() override {
    if (oldTemp_) {
      setenv("TEMP", oldTemp_->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    CloseInstanceMap();
    shm_unlink(map_.c_str());
    FormsTest::TearDown();
  }

  std::string map_;
  std::optional<std::string> oldTemp_;
};

}  // namespace nesk::test
