// A resampler stand-in for the look-ahead tests. It writes a short WAV whose
// samples depend on every argument but the output path, and appends
// "start <pid> <arguments>" (the two paths by file name) and
// "end <pid> <flags>" to the file NESK_LOOKAHEAD_LOG names.
// Its flags (the fifth argument) steer it: "F" fails without writing, "S"
// sleeps a moment first, so that notes after it finish before it, and "W"
// sleeps long enough to be stopped on the way. A missing input
// fails, as the resampler does.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_codec.h"
#include "test_wav.h"

namespace {

void Log(const std::string& line) {
  if (const char* log = std::getenv("NESK_LOOKAHEAD_LOG")) std::ofstream(log, std::ios::app) << line << "\n";
}

// Paths arrive in the ANSI code page, as the resampler gets them.
std::string Native(const char* text) {
  std::string path = nesk::FromProcessText(text);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = std::to_string(getpid());
  std::string call;
  for (int i = 1; i < argc; ++i) {
    std::string arg = i <= 2 ? Native(argv[i]) : argv[i];
    if (i <= 2) arg = arg.substr(arg.find_last_of('/') + 1);  // the file names, not their folders
    call += " " + arg;
  }
  Log("start " + self + call);
  const std::string flags = argc > 5 ? argv[5] : "";
  auto finish = [&](int code) {
    Log("end " + self + " " + flags);
    return code;
  };
  if (flags.find('S') != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (flags.find('W') != std::string::npos) std::this_thread::sleep_for(std::chrono::seconds(60));
  if (argc < 12 || flags.find('F') != std::string::npos) return finish(1);
  if (!std::ifstream(Native(argv[1]))) return finish(1);
  uint64_t h = 1469598103934665603ull;
  for (int i = 1; i < argc; ++i) {
    if (i == 2) continue;
    for (const char* p = argv[i]; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  const double ms = std::strtod(argv[7], nullptr);
  std::vector<int16_t> samples(static_cast<size_t>(std::max(0.0, ms) * 44.1));
  for (size_t k = 0; k < samples.size(); ++k)
    samples[k] = static_cast<int16_t>(std::sin(static_cast<double>(k) * (0.01 + (h % 97) * 0.001)) * (2000 + h % 3000));
  nesk::testing_wav::WritePcmWav(Native(argv[2]), samples);
  return finish(0);
}
