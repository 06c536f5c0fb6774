// A scratch program folder with its own instance counter and TEMP, and a
// model wired to the fakes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fakes.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "songdata/OtoEntries.h"
#include "test_files.h"

namespace nesk::test {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::WriteBytes;

// Gives each test a scratch program folder, reset editor settings, an instance map and TEMP of its
// own, then a model on fakes. TearDown destroys the model before it undoes the state that would
// outlive the fixture: shared memory, environment, voice data and settings.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramFolder(dir_.path());
    ResetEditorSettings();
    // The process id keeps test programs running side by side from sharing one map.
    map_ = "/nesk-mainwindow-test-" + std::to_string(getpid());
    SetInstanceMapName(map_);
    std::filesystem::create_directories(In("tmp"));
    if (const char* old = getenv("TEMP")) oldTemp_ = old;
    setenv("TEMP", In("tmp").c_str(), 1);
    // Built last, so the model starts with the folder, map name and TEMP in place.
    rig = std::make_unique<ModelRig>();
  }
  void TearDown() override {
    rig.reset();
    CloseInstanceMap();
    shm_unlink(map_.c_str());
    SetTempDir("");
    // Empty only if TEMP was unset before; it is then removed again, not left as an empty string.
    if (oldTemp_) {
      setenv("TEMP", oldTemp_->c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    ClearVoiceData();
    ResetEditorSettings();
  }
  std::string In(const std::string& name) const { return dir_ / name; }
  MainWindowModel& M() { return *rig->model; }
  FakeView& View() { return rig->view; }
  FakeUi& Ui() { return rig->ui; }

  ScratchFolder dir_{"nesk-mainwindow"};
  std::string map_;
  std::optional<std::string> oldTemp_;
  std::unique_ptr<ModelRig> rig;
};

}  // namespace nesk::test
