// The voice-set manager window ("原音設定"): a thin Qt dialog over
// VoiceSetManager. It shows the model's rows in ListView1, keeps the edit
// boxes and the selection in step with the model, and turns buttons, menu
// items and list events into the model's commands.
#pragma once
#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "voicebank/VoiceSetManager.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;

namespace nesk {

class QtLocalizableForm;

// The rows of the model as a Qt table (nine columns; the last almost hidden).
class ManagerTableModel : public QAbstractTableModel {
 public:
  explicit ManagerTableModel(VoiceSetManager& manager) : manager_(manager) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Reset();
  void RowChanged(int row);

 private:
  VoiceSetManager& manager_;
};

class frmVoicesetManager : public QDialog, public VoiceSetManagerUi {
 public:
  explicit frmVoicesetManager(QWidget* parent = nullptr);
  ~frmVoicesetManager() override;

  // Opens the manager on a voice folder modally; true when the list was
  // confirmed and written to oto.ini.
  bool ShowDialog(const std::string& otoFolder, const std::string& Target, const std::string& Target2,
                  const std::string& CacheDir, const std::string& tool2Path, bool noFolderMatching,
                  QWidget* owner);

  VoiceSetManager& Model() { return model_; }
  QTableView* List() const { return ListView1; }
  // The main window's status-bar panel for the loading texts.
  std::function<void(std::string_view)> statusSink;
  // エディタを起動: opens the graphical entry editor on the selected row and
  // gives its result (1, 0 or -1); set by whoever provides the editor.
  std::function<int16_t(frmVoicesetManager&)> openEditor;

  // VoiceSetManagerUi
  void ShowLoadStatus(std::string_view text) override;
  bool AskOkCancel(std::string_view text, ManagerIcon icon) override;
  bool AskYesNo(std::string_view text, ManagerIcon icon) override;
  void ShowMessage(std::string_view text) override;
  void ShowError(std::string_view title, std::string_view text) override;

  // The model's state into the widgets (rows, selection, boxes, menus).
  void SyncFromModel();
  void ShowParams();
  // The edit boxes into the model.
  void BoxesToModel();
  // エディタを起動 (also the quick mode of ShowDialog).
  void cmdEditGUI_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 public:
  // Esc and キャンセル.
  void reject() override;

 private:
  void BuildWindow();
  void BuildMenus();
  void Run(const std::function<void()>& command, const char* title = "予期しないエラー");
  void SelectionToModel();
  void SelectionFromModel();

  VoiceSetManager model_;
  std::unique_ptr<ManagerTableModel> table_;
  std::unique_ptr<QtLocalizableForm> localizable_;
  bool syncing_ = false;
  bool unloaded_ = false;

 public:
  // Controls, named as the window's design names them.
  QMenuBar* menuBar = nullptr;
  QLineEdit* txtOtoPath = nullptr;
  QTableView* ListView1 = nullptr;
  QLineEdit *txtName = nullptr, *txtAlias = nullptr, *txtOffset = nullptr, *txtFixedLen = nullptr,
            *txtEndBlank = nullptr, *txtOffset2 = nullptr, *txtOverlap = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label18 = nullptr;
  QPushButton *cmdSet = nullptr, *cmdClear = nullptr, *cmdCopy = nullptr, *cmdEditGUI = nullptr, *cmdDel = nullptr,
              *cmdFreqList = nullptr, *cmdDeleteFreqList = nullptr, *cmdOK = nullptr, *cmdClose = nullptr;
  QMenu *mnFile = nullptr, *mnSettei = nullptr, *mnTools = nullptr;
  QAction *mnOpen = nullptr, *mnSaveAs = nullptr, *mnReload = nullptr, *mnOpenFolder = nullptr,
          *mnOpenOther = nullptr, *mnQuit = nullptr, *mnEdit = nullptr, *mnClear = nullptr, *mnDup = nullptr,
          *mnDel = nullptr, *mnEditFreq = nullptr, *mnInitFreq = nullptr, *mnMultiSelect = nullptr,
          *mnSelectAll = nullptr, *mnReloadEntry = nullptr;
};

}  // namespace nesk
