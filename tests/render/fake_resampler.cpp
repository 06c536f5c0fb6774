// A stand-in for the resampler in render tests, built both as the program
// "resampler" (FAKE_RESAMPLER_PROGRAM) and as the library "resamplerlib.so".
// It does no pitch work: it copies the input's 16-bit mono samples from
// `offset` ms on for `length_require` ms (silence past the input's end),
// scaled by `volume` percent, into a 16-bit mono 44100 Hz WAV. Both forms
// give the same bytes for the same arguments.
//
// Environment:
//   NESK_FAKE_RESAMPLER_LOG    a file that gets one line per call: the output path
//   NESK_FAKE_RESAMPLER_TABLE  when set, the first call for an input "builds a
//                              frequency table": the progress callback gets a
//                              start (total 30) and three steps, and a table
//                              marker "<input>.frq" is written; a non-zero
//                              answer to a step fails the call.
//   NESK_FAKE_RESAMPLER_HANG   a text: a call whose input path holds it writes
//                              its process id to "<log>.hang" and sleeps a
//                              minute (a render to be killed part-way)
//   NESK_TEST_FAIL_NOTES       the notes on which calls fail (test_failing_notes.h)
//   NESK_FAKE_RESAMPLER_SLOW   a text: a call whose input path holds it takes
//                              50 ms longer (notes that end after later ones)
//   NESK_FAKE_RESAMPLER_EMPTY  a text: a call whose input path holds it writes
//                              a WAV without samples and reports success
//   NESK_FAKE_RESAMPLER_HOLD   a text: a call whose output path holds it waits,
//                              once logged, until the file named by
//                              NESK_FAKE_RESAMPLER_HOLD_UNTIL exists (a minute
//                              at most)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
// By its path from here: the benchmarks build this file too.
#include "../common/include/test_failing_notes.h"
#include "../common/include/test_wav.h"

namespace {

using Callback = int32_t (*)(int32_t, int32_t);

std::string Path(const char* text) {
  std::string p = nesk::FromProcessText(text ? text : "");
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

double Num(const char* text) { return text ? std::atof(text) : 0.0; }

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(k)]);
  return v;
}

bool ReadSamples(const std::string& path, std::vector<int16_t>& samples) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = U32(b, at + 4);
    if (b.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
      samples.resize(n);
      std::memcpy(samples.data(), b.data() + at + 8, n * 2);
      return true;
    }
    at += 8 + size + (size & 1u);
  }
  return false;
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& samples) {
  const std::string b = nesk::testing_wav::PcmWavBytes(samples);
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(b.data(), static_cast<std::streamsize>(b.size()))) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

void Log(const std::string& output) {
  const char* log = std::getenv("NESK_FAKE_RESAMPLER_LOG");
  if (!log || !*log) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  const std::string line = output + "\n";
  if (write(fd, line.data(), line.size()) < 0) { /* the log is best effort */ }
  close(fd);
}

// texts: input, output, pitch, velocity, flags, offset, length_require,
// fixed_length, end_blank, volume, modulation, bend_head, bend_data.
int Run(const char* const* texts, int count, Callback progress) {
  if (count < 2) return -1;
  const std::string input = Path(texts[0]);
  const std::string output = Path(texts[1]);
  Log(output);
  const char* hang = std::getenv("NESK_FAKE_RESAMPLER_HANG");
  const char* log = std::getenv("NESK_FAKE_RESAMPLER_LOG");
  if (hang && *hang && log && input.find(hang) != std::string::npos) {
    std::ofstream(std::string(log) + ".hang") << getpid() << "\n";
    sleep(60);
  }
  const char* hold = std::getenv("NESK_FAKE_RESAMPLER_HOLD");
  const char* until = std::getenv("NESK_FAKE_RESAMPLER_HOLD_UNTIL");
  if (hold && *hold && until && output.find(hold) != std::string::npos) {
    for (int k = 0; k < 30000 && access(until, F_OK) != 0; ++k) usleep(2000);
  }
  if (nesk::testing_fail::FailsFor(output)) return -1;
  const char* slow = std::getenv("NESK_FAKE_RESAMPLER_SLOW");
  if (slow && *slow && input.find(slow) != std::string::npos) usleep(50000);
  const char* empty = std::getenv("NESK_FAKE_RESAMPLER_EMPTY");
  if (empty && *empty && input.find(empty) != std::string::npos) return WriteWave(output, {}) ? 0 : -1;
  std::vector<int16_t> source;
  if (!ReadSamples(input, source)) return -1;
  if (std::getenv("NESK_FAKE_RESAMPLER_TABLE") && progress) {
    const std::string table = input + ".frq";
    if (access(table.c_str(), F_OK) != 0) {
      progress(1, 30);
      for (int32_t step = 10; step <= 30; step += 10)
        if (progress(0, step) != 0) return -1;
      std::ofstream(table) << "table\n";
    }
  }
  const double offset = count > 5 ? Num(texts[5]) : 0;
  const double length = count > 6 ? Num(texts[6]) : 0;
  const double volume = count > 9 ? Num(texts[9]) : 100;
  const auto first = static_cast<size_t>(std::max(0.0, std::round(offset * 44.1)));
  const auto n = static_cast<size_t>(std::max(0.0, std::round(length * 44.1)));
  std::vector<int16_t> out(n, 0);
  for (size_t k = 0; k < n && first + k < source.size(); ++k) {
    const double v = source[first + k] * volume / 100.0;
    out[k] = static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
  }
  return WriteWave(output, out) ? 0 : -1;
}

}  // namespace

#ifdef FAKE_RESAMPLER_PROGRAM
int main(int argc, char** argv) {
  return Run(argv + 1, argc - 1, nullptr) == 0 ? 0 : 1;
}
#else
extern "C" __attribute__((visibility("default"))) int exec(
    const char* a1, const char* a2, const char* a3, const char* a4, const char* a5, const char* a6,
    const char* a7, const char* a8, const char* a9, const char* a10, const char* a11, const char* a12,
    const char* a13, Callback progress) {
  const char* texts[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13};
  return Run(texts, 13, progress);
}
#endif
