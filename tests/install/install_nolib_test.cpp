// Without arcutil.so in the program folder the installation ends with an
// error for the caller to show; no box is shown and nothing is extracted.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/paths.h"
#include "services/Instance.h"
#include "songdata/ArcUtil.h"
#include "songdata/Install.h"

namespace fs = std::filesystem;

namespace nesk {
namespace {

// A host that counts each box, question, status text and profile dialog in one number, so a single
// comparison with zero shows that the user saw nothing. Progress and event calls are ignored
// because they are not part of that claim.
class SilentHost : public InstallHost, public VoicePropertyDialog {
 public:
  void ShowWarningBox(const std::string&) override { ++boxes; }
  void ShowMessageBox(const std::string&) override { ++boxes; }
  // The comma expression counts the call and then agrees, so a question asked by mistake would let
  // the installation go on and be noticed.
  InstallAnswer AskOkCancel(const std::string&) override { return ++boxes, InstallAnswer::Ok; }
  InstallAnswer AskYesNoCancel(const std::string&, const std::string&) override {
    return ++boxes, InstallAnswer::Yes;
  }
  void StartProgress(int32_t, int32_t, int32_t) override {}
  void UpdateProgress(const std::string&, int32_t) override {}
  void EndProgress() override {}
  void LetEventsThrough() override {}
  void SetStatusText(const std::string&) override { ++boxes; }
  void InitPlugins() override {}
  VoicePropertyDialog& VoiceProperty() override { return *this; }
  bool ShowDialog(std::string&, std::string&, bool) override { return ++boxes, false; }
  int boxes = 0;
};

TEST(InstallWithoutLibrary, TheErrorReachesTheCaller) {
  const fs::path root = fs::temp_directory_path() / ("nesk_install_nolib-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "tmp");
  // The program folder is a new directory without arcutil.so, which is the condition under test.
  SetProgramFolder(root.string());
  SetTempDir((root / "tmp").string());
  SilentHost host;
  try {
    // The archive does not exist either, yet the error has to name the library and not the
    // archive.
    InstallArchive((root / "a.zip").string(), host);
    ADD_FAILURE() << "no error";
  } catch (const ArcUtilError& e) {
    EXPECT_NE(std::string(e.what()).find("arcutil.so"), std::string::npos) << e.what();
  }
  EXPECT_EQ(host.boxes, 0);
  // The voice folder was not created above, so its absence shows that the installation had not
  // begun to prepare a destination.
  EXPECT_FALSE(fs::exists(root / "voice"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace nesk
