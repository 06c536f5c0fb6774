// The options dialog: most program settings on five tabs (general, voice-bank
// registration, cache, paths, MIDI), copied from EditorSettings when the
// dialog loads and back only on OK, and the resource export of the caption
// files.
#pragma once
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/QtLocalizableForm.h"
#include "render/MidiDevices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;

namespace nesk {

// The MIDI device names offered in the device boxes.
class MidiDeviceSource {
 public:
  virtual ~MidiDeviceSource() = default;
  virtual MidiDeviceList ListMidiInDevices(const std::string& name) = 0;
  virtual MidiDeviceList ListMidiOutDevices(const std::string& name) = 0;
};
// The devices of the machine's MIDI sequencer.
std::unique_ptr<MidiDeviceSource> CreateSystemMidiDeviceSource();

struct OptionsDialogServices {
  // Null: the machine's devices.
  MidiDeviceSource* midi = nullptr;
  // Run after OK; empty: ScanVoiceBanks of the voice-bank list.
  std::function<void()> scanVoiceBanks;
};

class frmOptions : public QDialog {
 public:
  explicit frmOptions(QWidget* owner, OptionsDialogServices services = {});
  ~frmOptions() override;

  // Loads a fresh dialog, selects tab SelectTab (1-5; any other value keeps
  // the first), shows it modally over owner and returns true when it was
  // closed with OK.
  static bool ShowDialog(int16_t SelectTab, QWidget* owner, OptionsDialogServices services = {});

  // The load handler: fills the controls from the settings and shows the
  // page of tab SelectTab.
  void LoadForm(int16_t SelectTab);
  bool Result() const { return result_; }
  QtLocalizableForm& Localizable() { return form_; }

  // Enables or disables the four cache option buttons and the two number
  // boxes together.
  void EnableCacheOptions(bool enabled);
  // Fills cboMidiProgram from program.txt of the program folder.
  void LoadProgramList();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void ShowPage(int index);
  void UpdateOtoButtons();
  void OnOtoListSelect();
  void OnOtoAdd();
  void OnOtoSet();
  void OnOtoDelete();
  void OnOtoFolder();
  void OnBrowseTool(QLineEdit* box);
  void OnBrowseVoiceFolder();
  void OnResetTools();
  void OnOK();

  OptionsDialogServices services_;
  std::unique_ptr<MidiDeviceSource> ownMidi_;
  QtLocalizableForm form_;
  bool result_ = false;

  QTabBar* tbsOptions = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* picOptions[5] = {};
  // General
  QLabel *Label10, *Label13, *Label14;
  QCheckBox *chkNoCopyVoiceParam, *chkExcludeVowelOnSetParam, *chkNoCheckSetLyrics, *chkCheckVoiceFile,
      *chkEncPitchDatas, *chkOldTime, *chkNonBatchMode, *chkUseDLL, *chkNoOtoReport;
  QPushButton* cmdExportResource;
  // Voice-bank registration
  QLabel *Label5, *Label15, *Label6, *Label7;
  QListWidget* lstOtoList;
  QPushButton *cmdOtoAdd, *cmdOtoSet, *cmdOtoDelete, *cmdOtoFolder;
  QLineEdit *txtOtoName, *txtOtoPath;
  // Cache
  QLabel *Label1, *Label2, *Label3, *Label11;
  QCheckBox* chkCacheTemp;
  QRadioButton *optCacheNoDelete, *optCacheDeleteOnUnload, *optCacheDeleteBySize, *optCacheDeleteByDate;
  QLineEdit *txtCacheLimitSize, *txtCacheDeleteDays;
  // Paths
  QLabel *Label4, *Label12, *Label9, *Label8;
  QLineEdit *txtTool1Path, *txtTool2Path, *txtVoiceParent;
  QPushButton *cmdBrowsTool1, *cmdBrowsTool2, *Command1, *cmdBrowsVFolder;
  QCheckBox* chkVoiceRoot;
  // MIDI
  QLabel *lb01, *lb02, *Label16;
  QComboBox *cboMidiDev, *cboMidiOutDev, *cboMidiProgram, *cboSharpFlat;
  QCheckBox *chkMidiSendNote, *chkMidiSendPC;
  // Buttons
  QPushButton *cmdOK, *cmdCancel;
};

}  // namespace nesk
