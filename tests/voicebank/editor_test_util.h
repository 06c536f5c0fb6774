// Helpers for the voice-bank editor tests: a scratch voice folder with CP932
// files and wave samples, and a fake user who answers the manager's boxes.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "test_files.h"
#include "test_wav.h"
#include "voicebank/VoiceSetManager.h"

namespace nesk::test {

using testing_files::ReadBytes;
using testing_files::ScratchFolder;

inline void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testing_files::WriteBytes(path, bytes);
}
// UTF-8 lines written as CP932 with CR LF line ends.
inline void PutLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  Put(path, Utf8ToCp932(text));
}
inline void PutWav(const std::string& path, size_t frames = 4410) {
  Put(path, testing_wav::SilentPcmWavBytes(frames));
}

class FakeManagerUi : public VoiceSetManagerUi {
 public:
  void ShowLoadStatus(std::string_view text) override { status.emplace_back(text); }
  bool AskOkCancel(std::string_view text, ManagerIcon) override {
    questions.emplace_back(text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  bool AskYesNo(std::string_view text, ManagerIcon) override {
    yesNoQuestions.emplace_back(text);
    if (yesNoAnswers.empty()) return true;
    const bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
  }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void ShowError(std::string_view title, std::string_view text) override {
    errors.push_back(std::string(title) + ": " + std::string(text));
  }
  std::vector<std::string> status, questions, yesNoQuestions, messages, errors;
  std::deque<bool> answers, yesNoAnswers;
};

}  // namespace nesk::test
