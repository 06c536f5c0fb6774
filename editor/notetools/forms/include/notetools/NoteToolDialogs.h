// The automatic note tools' dialogs: thin Qt forms over the models of
// notetools/core. Each Show function runs the dialog modally over owner and,
// on OK, the tool's pass over notes st..en of the song (tempos: one per note).
#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "notetools/Omakase.h"
#include "notetools/SuffixBroker.h"
#include "notetools/ToolSettings.h"
#include "notetools/VolumeScaler.h"
#include "songdata/NoteSequence.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSlider;
class QWidget;

namespace nesk {

bool ShowAutoVibratoDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                           const std::vector<float>& tempos);
bool ShowAutoCombineDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                           const std::vector<float>& tempos);
bool ShowAutoPitchDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                         const std::vector<float>& tempos);
// 0 cancelled, 1 all notes, 2 the selection.
int32_t ShowOmakaseDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                          const std::vector<float>& tempos, const RandomSource& random);
bool ShowSuffixBrokerDialog(QWidget* owner, std::vector<std::string>& words, int32_t st, int32_t en);
bool ShowVolumeScalerDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en);

// frmAutoBibrato, frmAutoCombine and frmAutoPitch: one control per row of the
// tool's table, the preset controls, OK and Cancel.
class frmToolSettings : public QDialog {
 public:
  frmToolSettings(NoteTool tool, QWidget* parent = nullptr);
  ToolSettingsModel& Model() { return model_; }
  // Loads the settings file into the controls (the load handler).
  void LoadSettings();
  // Takes the controls into the model and writes the file (the unload handler).
  void SaveSettings();
  bool Ok() const { return ok_; }
  // The joining dialog's two heights: with or without the envelope shapes.
  void ShowFullHeight(bool full);

 private:
  void ShowValues();
  void TakeValues();
  void FillCombo(int32_t selected);
  void SavePreset();
  void LoadPreset();
  void DeletePreset();
  void SwitchHeight();
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  const char* Title() const;

  ToolSettingsModel model_;
  QComboBox* combo_ = nullptr;
  QWidget* envelopeArea_ = nullptr;
  bool ok_ = false;
};

class ModulationLabel;
class PortamentoPreviewBox;

class frmOmakase : public QDialog {
 public:
  explicit frmOmakase(QWidget* parent = nullptr);
  OmakaseModel& Model() { return model_; }
  void LoadSettings();
  void SaveSettings();
  int32_t Result() const { return result_; }
  void ShowChoices();
  void TakeChoices();

 private:
  void AddNamed();
  void DeleteNamed();
  void ApplySelectedNamed();
  void RedrawPreviews();

  OmakaseModel model_;
  QListWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  ModulationLabel* label4_ = nullptr;
  PortamentoPreviewBox* up_ = nullptr;
  PortamentoPreviewBox* down_ = nullptr;
  int32_t result_ = 0;
};

class frmRarivazIzariz : public QDialog {
 public:
  explicit frmRarivazIzariz(QWidget* parent = nullptr);
  SuffixBrokerModel& Model() { return model_; }
  void LoadSettings();
  void SaveSettings() { model_.Save(); }
  bool Ok() const { return ok_; }
  std::string Suffix() const;
  QuestionMode Mode() const;

 private:
  void FillList(const std::string& keepText);

  SuffixBrokerModel model_;
  QComboBox* suffix_ = nullptr;
  QComboBox* question_ = nullptr;
  bool ok_ = false;
};

class frmDuzaviDovirurerivo : public QDialog {
 public:
  explicit frmDuzaviDovirurerivo(QWidget* parent = nullptr);
  VolumeScalerModel& Model() { return model_; }
  void LoadSettings();
  void SaveSettings() { model_.Save(); }
  bool Ok() const { return ok_; }

 private:
  void ShowModel();

  VolumeScalerModel model_;
  QLineEdit* text_ = nullptr;
  QSlider* slider_ = nullptr;
  bool guard_ = false;
  bool ok_ = false;
};

}  // namespace nesk
