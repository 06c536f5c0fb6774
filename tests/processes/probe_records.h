// Helpers shared by the process tests: a scratch folder and the records that
// argv_probe writes.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nesk::testing_processes {

struct ProbeRecord {
  std::vector<std::string> lines;  // every line but "end", "arg:" removed
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // "unset" for a variable not set
  std::string cwd;
  std::vector<int> fds;
};

// A file that can't be opened gives an empty string, so callers can poll for one that is not there
// yet.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Makes missing parent folders and replaces earlier content. With empty bytes it still creates the
// file, which is how tests signal a waiting probe.
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A record counts only once its "end" line is read; a trailing one without it is dropped, so
// reading while the probe writes gives no half records.
inline std::vector<ProbeRecord> ReadRecords(const std::string& path) {
  std::vector<ProbeRecord> out;
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  ProbeRecord rec;
  while (std::getline(in, line)) {
    if (line == "end") {
      out.push_back(std::move(rec));
      // A moved-from record has no specified content, so it is reset before the next one is
      // filled.
      rec = {};
      continue;
    }
    rec.lines.push_back(line.rfind("arg:", 0) == 0 ? line.substr(4) : line);
    if (line.rfind("arg:", 0) == 0) {
      rec.args.push_back(line.substr(4));
    } else if (line.rfind("env:", 0) == 0) {
      std::string e = line.substr(4);
      // Only the first '=' splits, so "env:A=b=c" gives A the value "b=c". Without one, the name
      // runs to the first space.
      size_t eq = e.find('=');
      if (eq == std::string::npos) {
        rec.env[e.substr(0, e.find(' '))] = "unset";
      } else {
        rec.env[e.substr(0, eq)] = e.substr(eq + 1);
      }
    } else if (line.rfind("cwd:", 0) == 0) {
      rec.cwd = line.substr(4);
    } else if (line.rfind("fd:", 0) == 0) {
      rec.fds.push_back(std::stoi(line.substr(3)));
    }
  }
  return out;
}

// A fresh folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nesk-proc-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer. On failure dir_
    // stays empty and TearDown removes nothing.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    // Links are resolved because tests compare these paths with the working folder the probe
    // reports.
    dir_ = std::filesystem::canonical(tmpl).string();
    records_ = dir_ + "/records.txt";
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& rel) const { return dir_ + "/" + rel; }

  std::string dir_;
  std::string records_;
};

}  // namespace nesk::testing_processes
