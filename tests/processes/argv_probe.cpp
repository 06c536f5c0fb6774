// A tiny program for the process tests. It appends one record to the file
// named by ARGV_PROBE_OUT: "arg:" and each argument after the program name,
// "env:NAME=value" for each name listed (comma-separated) in ARGV_PROBE_ENV,
// "cwd:" and its working folder when ARGV_PROBE_CWD is set, "fd:N" for every
// open descriptor above 2 when ARGV_PROBE_FDS is set, then "end".
// Then, when set: ARGV_PROBE_REWRITE replaces the file named by its first
// argument with that text (as a plug-in would), ARGV_PROBE_DELETE deletes
// that file, ARGV_PROBE_WAIT_FOR waits until the named file exists, and
// ARGV_PROBE_EXIT gives the exit status.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  std::string rec;
  for (int i = 1; i < argc; ++i) rec += std::string("arg:") + argv[i] + "\n";
  if (const char* names = std::getenv("ARGV_PROBE_ENV")) {
    std::string list = names;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(start, end - start);
      start = end + 1;
      if (name.empty()) continue;
      const char* v = std::getenv(name.c_str());
      rec += "env:" + name + (v ? "=" + std::string(v) : std::string(" unset")) + "\n";
    }
  }
  if (std::getenv("ARGV_PROBE_CWD")) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) rec += std::string("cwd:") + buf + "\n";
  }
  if (std::getenv("ARGV_PROBE_FDS")) {
    if (DIR* d = opendir("/proc/self/fd")) {
      int own = dirfd(d);
      while (dirent* e = readdir(d)) {
        int fd = std::atoi(e->d_name);
        if (e->d_name[0] != '.' && fd > 2 && fd != own) rec += "fd:" + std::to_string(fd) + "\n";
      }
      closedir(d);
    }
  }
  rec += "end\n";
  if (const char* out = std::getenv("ARGV_PROBE_OUT")) {
    if (std::FILE* f = std::fopen(out, "ab")) {
      std::fwrite(rec.data(), 1, rec.size(), f);
      std::fclose(f);
    }
  }
  if (argc > 1) {
    if (const char* text = std::getenv("ARGV_PROBE_REWRITE")) {
      if (std::FILE* f = std::fopen(argv[1], "wb")) {
        std::fputs(text, f);
        std::fclose(f);
      }
    }
    if (std::getenv("ARGV_PROBE_DELETE")) std::remove(argv[1]);
  }
  if (const char* wait = std::getenv("ARGV_PROBE_WAIT_FOR")) {
    for (int i = 0; i < 6000 && access(wait, F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const char* code = std::getenv("ARGV_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
