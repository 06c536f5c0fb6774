#pragma once
// Helpers of the note tests: a temporary folder, WAV files in and out, pitch
// measurement, the library's exports and the program.

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// By its path from here: the benchmarks include this header too.
#include "../../common/include/test_wav.h"

namespace note_test {
namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/nesk_note_XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void write_wav_file(const std::string& path, const std::vector<int16_t>& samples,
                           int32_t rate, int32_t channels = 1) {
  nesk::testing_wav::WritePcmWav(path, samples, static_cast<uint32_t>(rate),
                                 static_cast<uint16_t>(channels));
}

struct Wave {
  bool ok = false;
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0;
  std::vector<int16_t> samples;
};

// A canonical 44-byte-header WAV as the engine writes it.
inline Wave read_wav_file(const std::string& path) {
  Wave w;
  const std::string b = slurp(path);
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      b.compare(36, 4, "data") != 0)
    return w;
  uint32_t size;
  std::memcpy(&w.channels, b.data() + 22, 2);
  std::memcpy(&w.rate, b.data() + 24, 4);
  std::memcpy(&w.bits, b.data() + 34, 2);
  std::memcpy(&size, b.data() + 40, 4);
  if (b.size() != 44u + size) return w;
  w.samples.resize(size / 2);
  if (size >= 2) std::memcpy(w.samples.data(), b.data() + 44, size / 2 * 2);
  w.ok = true;
  return w;
}

// The pitch of x[from .. from + length) near `expected` Hz: the lag of the
// best normalised correlation around a whole number of periods (about 1000
// samples), refined by a parabola and divided by that number.
inline double measure_pitch(const std::vector<int16_t>& x, size_t from, size_t length,
                            double expected, int32_t rate = 44100) {
  const double period = rate / expected;
  const int periods = std::max(1, static_cast<int>(std::lround(1000.0 / period)));
  const double centre = periods * period;
  const int lo = static_cast<int>(std::floor(centre - period / 3));
  const int hi = static_cast<int>(std::ceil(centre + period / 3));
  auto corr = [&](int lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = from; i < from + length && i + lag < x.size(); ++i) {
      const double a = x[i], b = x[i + lag];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  };
  int best = lo;
  double best_value = -2;
  for (int lag = lo; lag <= hi; ++lag) {
    const double v = corr(lag);
    if (v > best_value) best_value = v, best = lag;
  }
  const double a = corr(best - 1), b = best_value, c = corr(best + 1);
  const double denom = a - 2 * b + c;
  const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0.0;
  return rate / ((best + shift) / periods);
}

inline double cents(double measured, double expected) {
  return 1200.0 * std::log2(measured / expected);
}

inline int peak_of(const std::vector<int16_t>& x) {
  int p = 0;
  for (int16_t v : x) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

// The exports of resamplerlib.so, bound as a host binds them.
using Callback = int32_t (*)(int32_t, int32_t);
using ExecFn = int32_t (*)(const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, const char*, const char*,
                           const char*, const char*, const char*, Callback);
using ScaleFn = int32_t (*)(double);

struct Library {
  void* handle = nullptr;
  ExecFn exec = nullptr;
  ScaleFn set_scale_base = nullptr;
  Library() {
    handle = dlopen((std::string(NESK_BIN_DIR) + "/resamplerlib.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    exec = reinterpret_cast<ExecFn>(dlsym(handle, "exec"));
    set_scale_base = reinterpret_cast<ScaleFn>(dlsym(handle, "setScaleBase"));
  }
};

inline Library& library() {
  static Library lib;  // stays loaded: its job state lives in it
  return lib;
}

// The thirteen texts of a note; fewer are filled with "".
inline int32_t run_exec(std::vector<std::string> args, Callback callback = nullptr) {
  args.resize(13);
  const auto& a = args;
  return library().exec(a[0].c_str(), a[1].c_str(), a[2].c_str(), a[3].c_str(), a[4].c_str(),
                        a[5].c_str(), a[6].c_str(), a[7].c_str(), a[8].c_str(), a[9].c_str(),
                        a[10].c_str(), a[11].c_str(), a[12].c_str(), callback);
}

struct ProgramRun {
  int status = -1;     // exit status (0 .. 255)
  std::string out;     // standard output
};

// Runs the resampler program with the arguments; standard error is dropped.
// `called` is the name the program is called by (argv[0]; empty: its path).
inline ProgramRun run_program(const std::vector<std::string>& args, const std::string& dir,
                              const std::vector<std::string>& env_extra = {}, const std::string& called = {}) {
  ProgramRun run;
  const std::string program = std::string(NESK_BIN_DIR) + "/resampler";
  const std::string out_path = dir + "/stdout.txt";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(called.empty() ? program.c_str() : called.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  for (const std::string& e : env_extra) env_texts.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = slurp(out_path);
  return run;
}

}  // namespace note_test
