// Stand-ins for the render tools in the batch tests. Built twice:
// STUB_RESAMPLER writes a short WAV whose samples depend on every argument's
// value (so two routes that pass the same values in different spellings give
// the same file); STUB_WAVE_TOOL hands its arguments unchanged to the real
// wave tool. Both append one line per call to the file named by
// NESK_BATCH_TEST_LOG: the kind, the arguments and the environment variables
// named (comma-separated) by NESK_BATCH_TEST_ENV, TAB-separated.
// The resampler fails on the notes test_failing_notes.h names. It writes
// the notes NESK_TEST_SHORT_NOTES names cut short (the header promises more
// than the file holds). On the notes NESK_TEST_HOLD_NOTES names it is a slow
// resampler: it adds its process id as a line to NESK_TEST_HOLD_FILE + ".pids"
// and goes on only once the file NESK_TEST_HOLD_FILE exists (or after a
// minute). The wave tool leaves its data part one sample longer than its
// header says when NESK_TEST_LONG_DATA is set.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "test_failing_notes.h"
#include "test_wav.h"

extern char** environ;

namespace {

void Log(const char* kind, int argc, char** argv) {
  const char* log = std::getenv("NESK_BATCH_TEST_LOG");
  if (!log) return;
  std::string line = kind;
  for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
  if (const char* names = std::getenv("NESK_BATCH_TEST_ENV")) {
    std::string list = names;
    size_t at = 0;
    while (at <= list.size()) {
      size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      const std::string name = list.substr(at, end - at);
      if (!name.empty()) {
        const char* value = std::getenv(name.c_str());
        line += "\tENV:" + name + "=" + (value ? value : "<unset>");
      }
      at = end + 1;
    }
  }
  std::ofstream(log, std::ios::app) << line << "\n";
}

#ifdef STUB_RESAMPLER
uint64_t Mix(uint64_t h, const std::string& text) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return (h ^ 0xFF) * 1099511628211ull;
}

uint64_t MixValue(uint64_t h, const char* text) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", std::strtod(text, nullptr));
  return Mix(h, buf);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef STUB_RESAMPLER
  Log("resampler", argc, argv);
  if (argc < 12) return 2;
  std::string input = argv[1];
  for (char& c : input)
    if (c == '\\') c = '/';
  if (!std::ifstream(input)) return 1;
  if (nesk::testing_fail::FailsFor(argv[2])) return 1;
  if (nesk::testing_fail::NoteListed("NESK_TEST_HOLD_NOTES", argv[2])) {
    const std::string hold = std::getenv("NESK_TEST_HOLD_FILE");
    std::ofstream(hold + ".pids", std::ios::app) << getpid() << "\n" << std::flush;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(hold) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  uint64_t h = 1469598103934665603ull;
  h = Mix(h, input);
  h = Mix(h, argv[3]);  // note name
  h = Mix(h, argv[5]);  // flags
  for (int i : {4, 6, 7, 8, 9, 10, 11}) h = MixValue(h, argv[i]);
  for (int i = 12; i < argc; ++i) h = Mix(h, argv[i]);
  const double ms = std::strtod(argv[7], nullptr);
  const uint32_t count = static_cast<uint32_t>(std::max(0.0, ms) * 44.1);
  std::vector<int16_t> samples;
  for (uint32_t k = 0; k < count; ++k) {
    const double v = std::sin(k * (0.01 + (h % 97) * 0.001)) * (2000 + h % 3000);
    samples.push_back(static_cast<int16_t>(v));
  }
  std::string output = argv[2];
  for (char& c : output)
    if (c == '\\') c = '/';
  nesk::testing_wav::WritePcmWav(output, samples);
  if (nesk::testing_fail::NoteListed("NESK_TEST_SHORT_NOTES", argv[2]))
    std::filesystem::resize_file(output, std::filesystem::file_size(output) - 2);
  return 0;
#else
  Log("tool", argc, argv);
  std::vector<char*> args{const_cast<char*>(NESK_REAL_WAVE_TOOL)};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, NESK_REAL_WAVE_TOOL, nullptr, nullptr, args.data(), environ) != 0) return 127;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (std::getenv("NESK_TEST_LONG_DATA") && argc > 1) {
    std::string data = std::string(argv[1]) + ".dat";
    for (char& c : data)
      if (c == '\\') c = '/';
    std::ofstream(data, std::ios::binary | std::ios::app) << std::string(2, '\0');
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
#endif
}
