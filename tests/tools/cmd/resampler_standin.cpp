// A resampler stand-in for the look-ahead tests. It writes a short WAV whose
// samples depend on every argument but the output path (the input by its
// file name), and appends
// "start <pid> <arguments>" (the two paths by file name) and
// "end <pid> <flags>" to the file NESK_LOOKAHEAD_LOG names.
// Its flags (the fifth argument) steer it: "F" fails without writing, "S"
// sleeps a moment first, so that notes after it finish before it, "W"
// sleeps until it is stopped (ten minutes at most), "P" first starts a
// program of its own that sleeps as "W" does and is logged as
// "spawn <pid>", and "K" is killed by a signal once it has written its note.
// A missing input fails, as the resampler does.
// It keeps its sample's frequency tables as the resampler does, in texts:
// it reads `<sample>_wav.frq`, else converts `<sample>_wav.frt` into it,
// else builds a table ("I": another way) and stores it; "G" builds anew even
// where one is stored, "T" also writes the text form. The table read or
// built goes into the note's samples. With NESK_LOOKAHEAD_STATE set it also
// logs "state <output> <signal masks and open descriptors>", from
// /proc/self/status and /proc/self/fd.
#include <dirent.h>
#include <signal.h>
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

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) : std::string();
}

// Replaces a file whole, as the resampler does, so that a reader meanwhile
// sees the old text or the new one.
void Store(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp" + std::to_string(getpid());
  std::ofstream(temp, std::ios::binary) << text;
  std::rename(temp.c_str(), path.c_str());
}

std::string TableName(const std::string& sample, const std::string& extension) {
  std::string name = sample + extension;
  const size_t at = name.find(".wav" + extension);
  if (at != std::string::npos) name[at] = '_';
  return name;
}

std::string Table(const std::string& sample, const std::string& flags) {
  const std::string frq = TableName(sample, ".frq"), frt = TableName(sample, ".frt");
  std::string table = Read(frq);
  if (table.empty() && !(table = Read(frt)).empty()) Store(frq, table);
  if (flags.find('G') != std::string::npos) table.clear();
  if (table.empty()) {
    table = (flags.find('I') != std::string::npos ? "other " : "plain ") + std::to_string(Read(sample).size());
    Store(frq, table);
  }
  if (flags.find('T') != std::string::npos) Store(frt, "text of " + table);
  return table;
}

// The signal lines of /proc/self/status and the descriptors above 2.
std::string State() {
  std::string state;
  {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
        state += " " + line;
  }
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd > 2 && fd != own) state += " fd:" + std::to_string(fd);
    }
    closedir(d);
  }
  for (char& c : state)
    if (c == '\t') c = ' ';
  return state;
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
  if (std::getenv("NESK_LOOKAHEAD_STATE") && argc > 2)
    Log("state " + Native(argv[2]).substr(Native(argv[2]).find_last_of('/') + 1) + State());
  const std::string flags = argc > 5 ? argv[5] : "";
  auto finish = [&](int code) {
    Log("end " + self + " " + flags);
    return code;
  };
  if (flags.find('P') != std::string::npos && fork() == 0) {
    Log("spawn " + std::to_string(getpid()));
    std::this_thread::sleep_for(std::chrono::minutes(10));
    _exit(0);
  }
  if (flags.find('S') != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (flags.find('W') != std::string::npos) std::this_thread::sleep_for(std::chrono::minutes(10));
  if (argc < 12 || flags.find('F') != std::string::npos) return finish(1);
  if (!std::ifstream(Native(argv[1]))) return finish(1);
  const std::string table = Table(Native(argv[1]), flags);
  uint64_t h = 1469598103934665603ull;
  for (int i = 1; i < argc; ++i) {
    if (i == 2) continue;
    // The input by its file name: runs from two copies of a voice folder agree.
    const char* text = i == 1 ? argv[1] + Native(argv[1]).find_last_of('/') + 1 : argv[i];
    for (const char* p = text; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  for (const char c : table) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  const double ms = std::strtod(argv[7], nullptr);
  std::vector<int16_t> samples(static_cast<size_t>(std::max(0.0, ms) * 44.1));
  for (size_t k = 0; k < samples.size(); ++k)
    samples[k] = static_cast<int16_t>(std::sin(static_cast<double>(k) * (0.01 + (h % 97) * 0.001)) * (2000 + h % 3000));
  nesk::testing_wav::WritePcmWav(Native(argv[2]), samples);
  if (flags.find('K') != std::string::npos) {
    Log("end " + self + " " + flags);
    raise(SIGKILL);
  }
  return finish(0);
}
