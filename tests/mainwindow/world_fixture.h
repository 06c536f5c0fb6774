// The model in a world to render in (tests/render's RenderWorld: a private
// program folder with the wave tool and the resampler stand-ins, a voice
// bank and a work folder), with the silent sound device on the test's clock,
// its own instance counter and TEMP.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "media/MciEngine.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "render_fixture.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/MciSound.h"
#include "services/SettingsStore.h"
#include "songdata/ProjectFile.h"
#include "test_files.h"

namespace nesk::test {

namespace fs = std::filesystem;

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<RenderWorld>();
    map_ = "/nesk-world-test-" + std::to_string(getpid());
    SetInstanceMapName(map_);
    fs::create_directories(world->root / "tmp");
    if (const char* old = getenv("TEMP")) oldTemp_ = old;
    setenv("TEMP", (world->root / "tmp").c_str(), 1);
    if (const char* old = getenv("HOME")) oldHome_ = old;
    setenv("HOME", world->root.c_str(), 1);
    sound_ = CreateNullSoundDevice([this] { return now_us; });
    SetSoundDevice(sound_.get());
  }
  void TearDown() override {
    rig.reset();
    SetSoundDevice(nullptr);
    Restore("TEMP", oldTemp_);
    Restore("HOME", oldHome_);
    CloseInstanceMap();
    shm_unlink(map_.c_str());
    SetTempDir("");
    world.reset();
    ResetEditorSettings();
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  // A model started as the program starts it, with the settings the test
  // chose stored in setting.ini for the start-up to read, and the path
  // opened by path; the recent files are emptied afterwards.
  MainWindowModel& Start(const std::string& path = {}, MidiPorts* ports = nullptr) {
    // A model of an earlier case shuts down without a question, so that no
    // autosave is left to recover.
    if (rig) {
      rig->model->Editor().SetModified(false);
      rig->model->CloseMainWindow();
    }
    rig.reset();
    CloseInstanceMap();
    shm_unlink(map_.c_str());
    rig = std::make_unique<ModelRig>(ports);
    SaveSettings();
    rig->model->InitMainWindow("");
    if (!path.empty()) rig->model->OpenByPath(path);
    EditorSettings().History.clear();
    return *rig->model;
  }
  MainWindowModel& M() { return *rig->model; }
  FakeUi& Ui() { return rig->ui; }
  FakeView& View() { return rig->view; }

  // A project in the work folder singing a, rest, ka with the world's bank.
  std::string WriteSong(const ProjectSettings& extra = {}, const std::string& name = "song.nks") {
    world->MakeDefaultVoiceBank();
    ProjectSettings settings = extra;
    if (settings.ProjectName.empty()) settings.ProjectName = "うた";
    if (settings.VoiceDir.empty()) settings.VoiceDir = world->voice.string();
    if (settings.OutFile.empty()) settings.OutFile = "song.wav";
    const std::string path = (world->work / name).string();
    WriteProjectFile(path, settings, MakeSong({{"a", 960, ""}, {"R", 480, ""}, {"ka", 960, ""}}));
    return path;
  }
  std::string Lyrics() const { return Join(rig->model->Song()); }
  static std::string FileLyrics(const std::string& path) {
    ProjectSettings settings;
    NoteSequence song;
    int32_t first = 0;
    ReadProjectFile(path, settings, first, song);
    return Join(song);
  }
  static std::string Join(const NoteSequence& song) {
    std::string out;
    for (int32_t i = 0; i < song.NoteCount(); ++i) out += (i ? " " : "") + song.Words[i];
    return out;
  }
  // Installs the test plug-in "answer" under the menu name, answering with text.
  void MakePlugin(const std::string& menuName, const std::string& answer) {
    const fs::path dir = world->program / "plugins" / "answer";
    fs::create_directories(dir.parent_path());
    fs::copy(fs::path(NESK_TEST_DATA) / "plugins/answer", dir,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    testing_files::WriteBytes((dir / "plugin.txt").string(), Utf8ToCp932("name=" + menuName + "\r\nexecute=run.sh\r\n"));
    testing_files::WriteBytes((dir / "answer.txt").string(), Utf8ToCp932(answer));
  }
  // Runs the plug-in menu item with this caption.
  void RunPlugin(const std::string& caption) {
    const std::vector<std::string>& items = View().menuLists["mnPlugin"];
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == caption) {
        M().Trigger("mnPlugin", static_cast<int32_t>(i) + 1);
        return;
      }
    }
    ADD_FAILURE() << "no plug-in item " << caption;
  }

  std::unique_ptr<RenderWorld> world;
  std::unique_ptr<ModelRig> rig;
  int64_t now_us = 0;
  std::string map_;
  std::optional<std::string> oldTemp_, oldHome_;
  std::unique_ptr<SoundDevice> sound_;
};

}  // namespace nesk::test
