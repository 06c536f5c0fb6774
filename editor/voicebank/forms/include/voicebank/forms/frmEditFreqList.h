// The frequency-table editor's window: the frame list, the command labels
// (run by a double-click), the key and value boxes and the graph, over
// FrqEditorModel.
#pragma once
#include <QDialog>
#include <string>

#include "voicebank/FrqEditor.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace nesk {

class frmEditFreqList : public QDialog {
 public:
  // Opens the editor on a sample's table; false at once (nothing shown) when
  // the table cannot be read, otherwise whether the table was written.
  static bool ShowDialog(const std::string& pFileName, QWidget* owner);

  frmEditFreqList(FrqEditorModel& model, QWidget* owner);
  FrqEditorModel& Model() { return model_; }

  // The commands, as their labels and buttons run them.
  void RunCommand(const QString& name);
  void CloseButton();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refresh();
  void SelectionToModel();

  FrqEditorModel& model_;
  QListWidget* List1 = nullptr;
  QLineEdit* txtFreqAvg = nullptr;
  QLineEdit* txtFrequency = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QLabel* lbHelp = nullptr;
  bool updatingKey_ = false;
};

}  // namespace nesk
