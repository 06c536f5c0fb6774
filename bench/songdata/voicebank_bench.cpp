// Loading a voice bank of 10,000 oto.ini entries and resolving 10,000 lyrics
// through the prefix map and the entry index, as the editor does when a
// project is opened and rendered.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"

namespace {

const char* const kKana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し",
                             "す", "せ", "そ", "た", "ち", "つ", "て", "と", "な", "に", "ぬ", "ね",
                             "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み", "む", "め", "も", "や",
                             "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん", "が", "ぎ",
                             "ぐ", "げ", "ご", "ざ", "じ", "ず", "ぜ", "ぞ", "だ", "で", "ど", "ば"};
constexpr int kKanaCount = sizeof(kKana) / sizeof(kKana[0]);
constexpr int kEntries = 10000;
constexpr int kLyrics = 10000;

// "a か" style aliases: a vowel, a blank and a kana, numbered to stay unique.
std::string Alias(int i) {
  return std::string(kKana[i % 5]) + " " + kKana[(i / 5) % kKanaCount] +
         (i / (5 * kKanaCount) ? std::to_string(i / (5 * kKanaCount)) : std::string());
}

struct Bank {
  std::string folder;
  std::vector<std::string> lyrics;
  std::vector<int32_t> notes;

  Bank() {
    folder = (std::filesystem::temp_directory_path() / "nesk-voicebank-bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string oto;
    for (int i = 0; i < kEntries; ++i) {
      oto += "_" + std::string(kKana[i % kKanaCount]) + std::to_string(i) + ".wav=" + Alias(i) +
             ",120.5,80,-250,60,25\r\n";
    }
    std::ofstream(folder + "/oto.ini", std::ios::binary) << nesk::Utf8ToCp932(oto);
    // Every note of the lower half maps to itself; the upper half has no mapping.
    std::string map;
    for (int n = 0; n < 42; ++n) map += std::to_string(n) + "\t\t\r\n";
    std::ofstream(folder + "/prefix.map", std::ios::binary) << map;
    // Nine lyrics in ten are aliases of the bank, one is not.
    for (int i = 0; i < kLyrics; ++i) {
      lyrics.push_back(i % 10 == 9 ? "ない" + std::to_string(i) : Alias((i * 7919) % kEntries));
      notes.push_back(i % 84);
    }
  }
  ~Bank() { std::filesystem::remove_all(folder); }
};

void BM_LoadOtoAndResolveLyrics(benchmark::State& state) {
  static Bank bank;
  nesk::ResetEditorSettings();
  nesk::EditorSettings().NoOtoReport = true;
  int64_t found = 0;
  for (auto _ : state) {
    nesk::LoadOtoIni(bank.folder);
    nesk::LoadPrefixMap(bank.folder);
    for (size_t i = 0; i < bank.lyrics.size(); ++i) {
      float pre = 0, ovl = 0;
      std::vector<std::string> e = nesk::GetNoteOtoEntry(bank.notes[i], bank.lyrics[i], pre, ovl);
      found += !e[0].empty();
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["entries"] = static_cast<double>(nesk::CurrentOtoTable().Entries().size());
}
BENCHMARK(BM_LoadOtoAndResolveLyrics)->Unit(benchmark::kMillisecond);

}  // namespace
