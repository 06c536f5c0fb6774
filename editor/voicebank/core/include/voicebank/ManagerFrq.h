// The voice-set manager's frequency-table commands: editing a row's table,
// making tables again (one row, the selected rows, or the whole bank after
// ten presses in a row), MakeFrequencyTable for the estimation, and the menu
// commands that reload the list, open a settings file or another voice
// folder, show a folder and play a sample. The resampler runs are argument
// vectors (no batch file, no shell), run through the window's waiting runner.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "voicebank/BatchFrq.h"
#include "voicebank/ParamEstimate.h"
#include "voicebank/VoiceSetManager.h"

namespace nesk {

// What the table commands need of the window besides the manager's own port.
class ManagerFrqUi {
 public:
  virtual ~ManagerFrqUi() = default;
  // The frequency-table editor on a sample; true when it wrote the table.
  virtual bool EditFrequencyTable(const std::string& samplePath) = 0;
  // The batch generation dialog on the voice folder.
  virtual void OpenFrequencyGenerator(const std::string& otoFolder) = 0;
  // Runs the resampler runs one after another and waits for the last; the
  // user may stop them.
  virtual void RunTableJobs(const std::vector<ProcessArgs>& runs) = 0;
  // The button 周波数表を初期化 is disabled while its runs go on.
  virtual void SetInitButtonEnabled(bool on) = 0;
};

// The run that makes a sample's table, the sound going nowhere ("nul") or to
// a scratch file.
ProcessArgs FrqTableRun(const std::string& resampler, const std::string& samplePath,
                        const std::string& output = "nul");

// Whether a sample's table exists and reads back whole (never for an empty
// path, which is how a row outside the bank names its sample).
bool FrqTableReadable(const std::string& samplePath);

class ManagerFrq {
 public:
  ManagerFrq(VoiceSetManager& manager, VoiceSetManagerUi& ui, ManagerFrqUi& frqUi)
      : m_(manager), ui_(ui), frq_(frqUi) {}

  // 周波数表の編集 (button and menu item).
  void cmdFreqList();
  // 周波数表を初期化 (button and menu item).
  void cmdDeleteFreqList();
  // The double-click on the space between the two buttons.
  void Label18DoubleClick();
  // Makes the table of a row's sample (output to temp.wav in TempDir); true
  // only when the table then exists and reads back.
  bool MakeFrequencyTable(const std::string& rowText);

  // リロード.
  void mnReload();
  // 設定を開く with the chosen file.
  void OpenSettingsFile(const std::string& chosen);
  // 別の音源を開く with the chosen sample file.
  void OpenOtherVoice(const std::string& chosenSample);
  // フォルダを開く: the folder to show (the selected row's sample folder in
  // single-row mode, else the folder shown), only when it lies inside the
  // voice folder; "" for nothing.
  std::string FolderToOpen() const;
  // The double-click on the list: the sample to play, "" for nothing.
  std::string SampleToPlay() const;

  // パラメータの推定 (the double-click on the window's background); the
  // Yes/No/Cancel questions go to ask; shown (when given) is told of each
  // row the run makes the selected one, so that the list can follow.
  void Estimate(const std::function<EstimateHost::CreateAnswer(const std::string&)>& ask,
                const std::function<void(int32_t)>& shown = {});

 private:
  VoiceSetManager& m_;
  VoiceSetManagerUi& ui_;
  ManagerFrqUi& frq_;
};

// The manager's list as the estimation sees it. Yes/No/Cancel questions go
// to `ask`.
class ManagerEstimateHost : public EstimateHost {
 public:
  ManagerEstimateHost(VoiceSetManager& m, VoiceSetManagerUi& ui, ManagerFrq& frq,
                      std::function<CreateAnswer(const std::string&)> ask,
                      std::function<void(int32_t)> shown = {})
      : m_(m), ui_(ui), frq_(frq), ask_(std::move(ask)), shown_(std::move(shown)) {}
  bool MultiSelect() override { return m_.MultiSelect(); }
  int32_t RowCount() override { return m_.RowCount(); }
  std::string RowText(int32_t row) override { return m_.Row(row).name(); }
  bool RowSelected(int32_t row) override { return m_.Row(row).Selected; }
  void SelectAndShow(int32_t row) override {
    m_.SelectRow(row);
    if (shown_) shown_(row);
  }
  int32_t FurtherColumns(int32_t) override { return kManagerColumns - 1; }
  std::string Column(int32_t row, int32_t column) override { return m_.Row(row).Cells[column]; }
  void SetColumn(int32_t row, int32_t column, const std::string& text) override {
    m_.Row(row).Cells[column] = text;
  }
  std::string SamplePath(const std::string& rowText) override { return m_.SamplePathOfName(rowText); }
  bool Confirm(const std::string& text) override { return ui_.AskOkCancel(text, ManagerIcon::None); }
  CreateAnswer AskCreate(const std::string& text) override { return ask_ ? ask_(text) : CreateAnswer::Cancel; }
  bool MakeFrequencyTable(const std::string& rowText) override { return frq_.MakeFrequencyTable(rowText); }

 private:
  VoiceSetManager& m_;
  VoiceSetManagerUi& ui_;
  ManagerFrq& frq_;
  std::function<CreateAnswer(const std::string&)> ask_;
  std::function<void(int32_t)> shown_;
};

}  // namespace nesk
