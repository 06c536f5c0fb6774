// What the render routes need of the main window: the progress panel that
// slides open under the piano roll, enabling and disabling the window, letting
// window events through between notes, the roll's redraw and per-note
// sample-missing marks, the roll's mode-2 check box, and the user's consent
// before a project's own tool programs run. The main window implements it;
// NullRenderHost does nothing (tests and callers without a window).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

// A tool program named by the project that differs from the configured one.
struct RenderToolPath {
  std::string Label;           // "Tool1" (wave tool) or "Tool2" (resampler)
  std::string ProjectPath;     // what the project names
  std::string ConfiguredPath;  // the setting Tool1Path or Tool2Path
};

class RenderHost {
 public:
  virtual ~RenderHost() = default;

  // ---- The progress panel (frmProgress), anchored under the piano roll ----
  // Loads the panel with the bar's range; when show is set, shows it over the
  // main window, disables the window and slides the panel open.
  virtual void StartProgress(int32_t min, int32_t max, int32_t slide_ms, bool show) = 0;
  // The panel's text and bar value.
  virtual void UpdateProgress(std::string_view text, int32_t value) = 0;
  // Slides the panel shut when shown, enables the main window, unloads it.
  virtual void EndProgress() = 0;
  // Whether the panel is shown (its IsShow flag), and setting that flag.
  virtual bool ProgressShown() = 0;
  virtual void SetProgressShown(bool shown) = 0;
  // Shows the loaded panel over the main window (not modal) and slides it
  // open.
  virtual void ShowProgressPanel() = 0;
  virtual void SetProgressMax(int32_t max) = 0;
  virtual void SetProgressValue(int32_t value) = 0;
  virtual void SetProgressLabel(std::string_view text) = 0;

  // ---- The main window ----
  virtual void EnableMainWindow(bool enabled) = 0;
  // Processes every pending window event and returns.
  virtual void LetEventsThrough() = 0;
  // Whether the roll's check box "Mode2" (chkAutoPitchMode2) is checked.
  virtual bool AutoPitchMode2Checked() = 0;
  // Redraws the roll: grid, keyboard and ruler, then the notes.
  virtual void RedrawRoll() = 0;
  // Grows the per-note screen layout until it holds note `index` (keeping the
  // records it has) and stores the note's sample-missing mark (0 found, -1
  // missing).
  virtual void SetSampleMissingMark(int32_t index, int16_t mark) = 0;
  // Asks the user whether the project's own tool programs may run. True
  // allows them; false and nothing runs.
  virtual bool ConfirmProjectTools(const std::vector<RenderToolPath>& tools) = 0;
};

// Does nothing; allows every tool; the mode-2 check box is as constructed.
class NullRenderHost : public RenderHost {
 public:
  explicit NullRenderHost(bool auto_pitch_mode2 = false) : auto_pitch_mode2_(auto_pitch_mode2) {}
  void StartProgress(int32_t, int32_t, int32_t, bool show) override { shown_ = show; }
  void UpdateProgress(std::string_view, int32_t) override {}
  void EndProgress() override { shown_ = false; }
  bool ProgressShown() override { return shown_; }
  void SetProgressShown(bool shown) override { shown_ = shown; }
  void ShowProgressPanel() override {}
  void SetProgressMax(int32_t) override {}
  void SetProgressValue(int32_t) override {}
  void SetProgressLabel(std::string_view) override {}
  void EnableMainWindow(bool) override {}
  void LetEventsThrough() override {}
  bool AutoPitchMode2Checked() override { return auto_pitch_mode2_; }
  void RedrawRoll() override {}
  void SetSampleMissingMark(int32_t, int16_t) override {}
  bool ConfirmProjectTools(const std::vector<RenderToolPath>&) override { return true; }

 private:
  bool auto_pitch_mode2_;
  bool shown_ = false;
};

}  // namespace nesk
