// A small world for the batch tests: a voice folder of a few tones with an
// oto.ini, a work folder, the per-instance folder, the stand-in tools, and a
// host that records what the batch route and the generate command ask of the
// main window.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "render/Generate.h"
#include "services/MainWindowServices.h"
#include "songdata/NoteSequence.h"

namespace nesk::test {

class BatchWorld {
 public:
  BatchWorld();
  ~BatchWorld();
  BatchWorld(const BatchWorld&) = delete;
  BatchWorld& operator=(const BatchWorld&) = delete;

  // Project state pointing at the voice folder and the stand-in tools.
  ProjectState Project() const;
  // Path texts inside the world.
  std::string Work(const std::string& name) const { return (work / name).string(); }

  // The logged calls of one kind ("resampler" or "tool"), each split at TAB.
  std::vector<std::vector<std::string>> Calls(const std::string& kind) const;
  void ClearCalls() const;

  std::filesystem::path root, voice, work, temp;
  std::string log;
};

// A song of (lyric, length, NoteData) triples, note 36 (C4).
NoteSequence MakeSong(const std::vector<std::tuple<std::string, int32_t, std::string>>& notes);

std::string FileBytes(const std::string& path);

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
  void EnableMainWindow(bool enabled) override;
  void LetEventsThrough() override;
  bool AutoPitchMode2Checked() override { return false; }
  void RedrawRoll() override { ++redraws; }
  void SetSampleMissingMark(int32_t, int16_t) override {}
  bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) override;

  // ---- BatchHost ----
  void UpdateTitle() override { ++title_updates; }
  void SetRenderCommandsEnabled(bool enabled) override;
  void FocusMainWindow() override { events.push_back("focus"); }
  ShowRunningWindow& RunningWindow() override { return running; }
  void ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) override;

  // ---- GenerateHost ----
  DialogOutcome ShowSaveDialog(SaveFileDialog& dialog, std::string& error) override;
  ProjectState& Project() override { return project; }
  NoteSequence& Song() override { return song; }

  class Running : public ShowRunningWindow {
   public:
    explicit Running(FakeHost& host) : host_(host) {}
    void Show() override { host_.events.push_back("running shown"); }
    void Unload() override { host_.events.push_back("running unloaded"); }

   private:
    FakeHost& host_;
  };

  ProjectState project;
  NoteSequence song;
  std::vector<ShownMessage> messages;
  std::vector<std::string> events;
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
  Running running{*this};
};

}  // namespace nesk::test
