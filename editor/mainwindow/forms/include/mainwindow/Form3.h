// The project settings dialog "プロジェクトの設定": the project's name,
// output file, voice bank, flags and tools, the render cache button and the
// voice menu. Its logic is Form3Model; this class shows it.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "mainwindow/Form3Model.h"
#include "mainwindow/UiPort.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace nesk {

class Form3 : public QDialog {
 public:
  // ui shows the voice profile, the options dialog and folders.
  Form3(QWidget* owner, UiPort& ui);

  // Shows the dialog modally over its owner: -1 after OK with args written
  // back (all but CacheDir, and the setting UseDLL set), 0 after Cancel or
  // the close box with nothing changed.
  int32_t ShowDialog(ProjectSettingsArgs& args);

  // Loads the dialog from args without showing it (the screenshots).
  void LoadFrom(const ProjectSettingsArgs& args);

 private:
  void BuildControls();
  void BuildMenu();
  void ShowModel();
  void RefillVoices(bool rescan);
  void BrowseVoiceFolder();
  void BrowseTool(QLineEdit* box);
  static void ColourBox(QLineEdit* box, bool red);

  UiPort& ui_;
  Form3Model model_;
  bool accepted_ = false;
  int menuHeight_ = 0;  // pixels

  QMenuBar* menuBar_;
  QMenu* mnFile;
  QMenu* mnGen;
  std::vector<QAction*> mnVoice;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLineEdit* txtProjectName;
  QLineEdit* txtOutputWavName;
  QComboBox* cboVoiceName;
  QPushButton* cmdInfo;
  QLineEdit* txtOtoFolder;
  QPushButton* cmdBrowsOtoDir;
  QLineEdit* txtFlags;
  QPushButton* cmdDeleteCache;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
  QLineEdit* txtTool1Path;
  QPushButton* cmdBrowsTool1;
  QLineEdit* txtTool2Path;
  QPushButton* cmdBrowsTool2;
  QPushButton* cmdDefault;
  QCheckBox* chkUseReamplerDll;
};

}  // namespace nesk
