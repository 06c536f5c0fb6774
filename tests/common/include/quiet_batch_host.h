// A render-batch host with no window and nothing to ask: every question is
// answered yes, every message and progress report goes nowhere. For renders
// run where only the files they leave matter (benchmarks, output comparisons).
#pragma once
#include <string_view>
#include <vector>

#include "render/BatchFile.h"

namespace nesk::test {

class QuietBatchHost : public BatchHost {
 public:
  void StartProgress(int32_t, int32_t, int32_t, bool) override {}
  void UpdateProgress(std::string_view, int32_t) override {}
  void EndProgress() override {}
  bool ProgressShown() override { return false; }
  void SetProgressShown(bool) override {}
  void ShowProgressPanel() override {}
  void SetProgressMax(int32_t) override {}
  void SetProgressValue(int32_t) override {}
  void SetProgressLabel(std::string_view) override {}
  void EnableMainWindow(bool) override {}
  void LetEventsThrough() override {}
  bool AutoPitchMode2Checked() override { return false; }
  void RedrawRoll() override {}
  void SetSampleMissingMark(int32_t, int16_t) override {}
  bool ConfirmProjectTools(const std::vector<RenderToolPath>&) override { return true; }
  void UpdateTitle() override {}
  void SetRenderCommandsEnabled(bool) override {}
  void FocusMainWindow() override {}
  ShowRunningWindow& RunningWindow() override { return running_; }
  void ShowMessage(std::string_view, MessageIcon, std::string_view) override {}

 private:
  class Running : public ShowRunningWindow {
   public:
    void Show() override {}
    void Unload() override {}
  } running_;
};

}  // namespace nesk::test
