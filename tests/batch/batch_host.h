// A host for the render and generate routes that records what they ask of
// the main window: messages, window and command states, tool questions, Save
// dialogs, redraws and title updates. Tests without a window use it as a
// quiet host too.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/Generate.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk::test {

struct ShownMessage {
  std::string text;
  MessageIcon icon;
  std::string title;
};

class FakeHost : public GenerateHost {
 public:
  // ---- RenderHost ----
  void StartProgress(int32_t, int32_t, int32_t, bool) override {}
  void UpdateProgress(std::string_view, int32_t) override {}
  void EndProgress() override {}
  bool ProgressShown() override { return false; }
  void SetProgressShown(bool) override {}
  void ShowProgressPanel() override {}
  void SetProgressMax(int32_t) override {}
  void SetProgressValue(int32_t) override {}
  void SetProgressLabel(std::string_view) override {}
  void EnableMainWindow(bool enabled) override { events.push_back(enabled ? "window enabled" : "window disabled"); }
  void LetEventsThrough() override {
    ++events_let_through;
    if (on_events) on_events();
  }
  bool AutoPitchMode2Checked() override { return false; }
  void RedrawRoll() override { ++redraws; }
  void SetSampleMissingMark(int32_t, int16_t) override {}
  bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) override {
    tool_questions.push_back(tools);
    return allow_tools;
  }

  // ---- BatchHost ----
  void UpdateTitle() override { ++title_updates; }
  void SetRenderCommandsEnabled(bool enabled) override {
    events.push_back(enabled ? "commands enabled" : "commands disabled");
  }
  void FocusMainWindow() override { events.push_back("focus"); }
  // The window records into whichever host hands it out, so a host copied
  // out of a helper never writes into the one it was copied from.
  ShowRunningWindow& RunningWindow() override {
    running.host = this;
    return running;
  }
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override {
    messages.push_back({std::string(text), icon, std::string(title)});
  }

  // ---- GenerateHost ----
  DialogOutcome ShowSaveDialog(SaveFileDialog& dialog, std::string& error) override {
    dialogs.push_back(dialog);
    if (dialog_outcome == DialogOutcome::Ok && !dialog_choice.empty()) dialog.FileName = dialog_choice;
    if (dialog_outcome == DialogOutcome::Failed) error = dialog_error;
    return dialog_outcome;
  }
  ProjectState& Project() override { return project; }
  NoteSequence& Song() override { return song; }

  class Running : public ShowRunningWindow {
   public:
    void Show() override { host->events.push_back("running shown"); }
    void Unload() override { host->events.push_back("running unloaded"); }
    void ShowProgress(int32_t done, int32_t total) override { host->progress.emplace_back(done, total); }
    FakeHost* host = nullptr;
  };

  ProjectState project;
  NoteSequence song;
  std::vector<ShownMessage> messages;
  std::vector<std::string> events;
  // What the running window was told: notes done, of notes.
  std::vector<std::pair<int32_t, int32_t>> progress;
  std::vector<SaveFileDialog> dialogs;
  std::vector<std::vector<RenderToolPath>> tool_questions;
  int redraws = 0;
  int title_updates = 0;
  int events_let_through = 0;
  // The Save dialog's answer.
  DialogOutcome dialog_outcome = DialogOutcome::Ok;
  std::string dialog_choice;  // "" keeps the offered name
  std::string dialog_error;
  bool allow_tools = true;
  // Called whenever events are let through.
  std::function<void()> on_events;
  Running running;
};

}  // namespace nesk::test
