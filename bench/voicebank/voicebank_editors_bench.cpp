// The voice-set manager's full load of a 5,000-sample bank with its oto.ini,
// and the spectrogram of a 10-second sample, cold and from its cache.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "songdata/OtoEntries.h"
#include "test_files.h"
#include "test_wav.h"
#include "voicebank/Spectrogram.h"
#include "voicebank/VoiceSetManager.h"

namespace {

using namespace nesk;

// Answers both questions with yes and drops the messages and the load status, so a load runs to
// its end without waiting for a user.
class QuietUi : public VoiceSetManagerUi {
 public:
  void ShowLoadStatus(std::string_view) override {}
  bool AskOkCancel(std::string_view, ManagerIcon) override { return true; }
  bool AskYesNo(std::string_view, ManagerIcon) override { return true; }
  void ShowMessage(std::string_view) override {}
  void ShowError(std::string_view, std::string_view) override {}
};

// 5,000 samples: 4,000 with an entry in oto.ini, 1,000 without, a tenth with
// a frequency table.
void BM_ManagerFullLoad5000(benchmark::State& state) {
  testing_files::ScratchFolder dir("nesk-bench-bank");
  const std::string wav = testing_wav::SilentPcmWavBytes(10);
  std::string oto;
  for (int i = 0; i < 5000; ++i) {
    // Odd samples get a kana prefix and even ones a Latin one (sa0.wav, か1.wav), so the load meets
    // file names inside and outside ASCII.
    const std::string name = (i % 2 ? "か" : "sa") + std::to_string(i) + ".wav";
    testing_files::WriteBytes(dir / name, wav);
    // Cuts the four characters of ".wav" and adds the suffix: sample 10 gets sa10_wav.frq.
    // Multiples of ten are even, so the tables belong to Latin names only.
    if (i % 10 == 0) testing_files::WriteBytes(dir / (name.substr(0, name.size() - 4) + "_wav.frq"), "x");
    if (i < 4000) oto += name + "=あ" + std::to_string(i) + ",10,20,30,40,50\r\n";
  }
  testing_files::WriteBytes(dir / "oto.ini", Utf8ToCp932(oto));
  // Runs once ahead of the loop, so its time is not measured.
  LoadOtoIni(dir.path());
  QuietUi ui;
  for (auto _ : state) {
    // A new manager for each iteration, so no rows carry over from the load before; its
    // construction and destruction are timed too.
    VoiceSetManager m(ui);
    m.BeginDialog(dir.path(), "", "", "", "", false);
    benchmark::DoNotOptimize(m.RowCount());
  }
}
BENCHMARK(BM_ManagerFullLoad5000)->Unit(benchmark::kMillisecond);

std::vector<int16_t> TenSeconds() {
  std::vector<int16_t> s(441000);
  // The two sines together stay within 11,000 either way, so the cast to 16 bits cannot overflow.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31));
  return s;
}

void BM_SpectrogramCold10s(benchmark::State& state) {
  testing_files::ScratchFolder dir("nesk-bench-spectrogram");
  const std::string sample = dir / "a.wav";
  const std::vector<int16_t> s = TenSeconds();
  testing_wav::WritePcmWav(sample, s);
  for (auto _ : state) {
    // A result other than Built marks the run as failed, so a call that built nothing cannot pass
    // for a fast one.
    if (BuildSpectrogramCache(sample, s, 1, {}) != SpectrogramBuild::Built) state.SkipWithError("build failed");
  }
}
BENCHMARK(BM_SpectrogramCold10s)->Unit(benchmark::kMillisecond);

// Every frame of the sample read back from a valid cache.
void BM_SpectrogramFromCache10s(benchmark::State& state) {
  testing_files::ScratchFolder dir("nesk-bench-spectrogram");
  const std::string sample = dir / "a.wav";
  const std::vector<int16_t> s = TenSeconds();
  testing_wav::WritePcmWav(sample, s);
  // Built before the timed loop, which then measures opening and reading alone.
  BuildSpectrogramCache(sample, s, 1, {});
  SpectrumBins bins{};
  for (auto _ : state) {
    SpectrumSource source(sample, s, 1);
    // Without this check a source that computes its frames anew would be timed as if it had read
    // them.
    if (!source.FromCache()) state.SkipWithError("cache not used");
    const int64_t frames = SpectrumFrameCount(s.size(), 1);
    for (int64_t k = 0; k < frames; ++k) source.Frame(k, bins);
    benchmark::DoNotOptimize(bins);
  }
}
BENCHMARK(BM_SpectrogramFromCache10s)->Unit(benchmark::kMillisecond);

}  // namespace
