// Start-up of the editor with 50 installed voice banks of 200 oto.ini entries
// each: the main window model's whole load handler (settings, instance
// folder, bank scan, new project, the first bank's entries, plug-in scan)
// with a window that shows nothing; with Qt, the real window as well, built
// and shown offscreen.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mainwindow/MainWindowModel.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/SettingsStore.h"
#include "songdata/BankScan.h"
#include "songdata/OtoEntries.h"

#ifdef NESK_BENCH_QT
#include <QApplication>

#include "mainwindow/Form1.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kBanks = 50;
constexpr int kEntries = 200;

const char* const kKana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ",
                             "さ", "し", "す", "せ", "そ", "た", "ち", "つ", "て", "と"};

// A program folder with its voice banks, a setting.ini and a TEMP of its own.
struct Installation {
  fs::path root;
  std::string map = "/nesk-mainwindow-bench-" + std::to_string(getpid());

  Installation() {
    root = fs::temp_directory_path() / ("nesk-mainwindow-bench-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "tmp");
    for (int b = 0; b < kBanks; ++b) {
      const fs::path bank = root / "voice" / ("bank" + std::to_string(b));
      fs::create_directories(bank);
      std::ofstream(bank / "character.txt", std::ios::binary)
          << nesk::Utf8ToCp932("name=歌い手" + std::to_string(b) + "\r\nimage=face.bmp\r\n");
      std::string oto;
      for (int i = 0; i < kEntries; ++i) {
        oto += "_" + std::string(kKana[i % 20]) + std::to_string(i) + ".wav=" + kKana[i % 20] + std::to_string(i / 20) +
               ",120.5,80,-250,60,25\r\n";
      }
      std::ofstream(bank / "oto.ini", std::ios::binary) << nesk::Utf8ToCp932(oto);
      std::ofstream(bank / "prefix.map", std::ios::binary) << "";
    }
    nesk::SetProgramFolder(root.string());
    nesk::SetInstanceMapName(map);
    setenv("TEMP", (root / "tmp").c_str(), 1);
    nesk::ResetEditorSettings();
    nesk::CheckReadmeMarker(nesk::ProgramFolder());
    nesk::SaveSettings();
  }
  ~Installation() {
    unsetenv("TEMP");
    shm_unlink(map.c_str());
    fs::remove_all(root);
  }
  // What the previous start left: the counter and the instance folder.
  void AfterRun() {
    nesk::CloseInstanceMap();
    shm_unlink(map.c_str());
    nesk::RemoveTempDir();
    nesk::ClearVoiceData();
  }
};

class NoClipboard : public nesk::Clipboard {
 public:
  void SetText(const std::string&) override {}
};

void BM_StartUpModel(benchmark::State& state) {
  Installation install;
  nesk::MainWindowView view;
  nesk::UiPort ui;
  NoClipboard clipboard;
  for (auto _ : state) {
    nesk::MainWindowModel model(view, ui, clipboard);
    model.InitMainWindow("");
    if (model.Project().VoiceDir.empty() || nesk::VoiceBankList().size() != kBanks ||
        nesk::CurrentOtoTable().Entries().size() < kEntries) {
      state.SkipWithError("the banks were not found");
      break;
    }
    state.PauseTiming();
    install.AfterRun();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpModel)->Unit(benchmark::kMillisecond);

#ifdef NESK_BENCH_QT
void BM_StartUpWindow(benchmark::State& state) {
  Installation install;
  for (auto _ : state) {
    nesk::Form1 window;
    window.Model().InitMainWindow("");
    window.show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    window.hide();
    install.AfterRun();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpWindow)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

#ifdef NESK_BENCH_QT
int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
#else
BENCHMARK_MAIN();
#endif
