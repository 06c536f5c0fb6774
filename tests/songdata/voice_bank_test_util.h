// Helpers for the voice-bank tests: a scratch folder, CP932 files and a fake
// main window.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "songdata/VoiceBankHost.h"

namespace nesk::test {

inline std::string FixtureBank() { return std::string(NESK_TEST_DATA) + "/voicebank/bank"; }

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("nesk-vb-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string str() const { return path_.string(); }
  std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes UTF-8 lines as a CP932 file with CR LF line ends.
inline void WriteCp932Lines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  WriteBytes(path, Utf8ToCp932(text));
}

class FakeVoiceBankHost : public VoiceBankHost {
 public:
  void ShowLoadStatus(std::string_view text) override { status.emplace_back(text); }
  void ShowOtoReport(const std::string& report) override { reports.push_back(report); }
  void ShowErrorBox(std::string_view title, std::string_view) override { errors.emplace_back(title); }

  std::vector<std::string> status;
  std::vector<std::string> reports;
  std::vector<std::string> errors;
};

}  // namespace nesk::test
