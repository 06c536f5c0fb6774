// The prefix map editor window ("PrefixMapエディタ"), a thin Qt dialog over
// PrefixMapEditorModel.
#pragma once
#include <QDialog>
#include <string>

#include "voicebank/PrefixMapEditor.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace nesk {

class frmPrefixmap : public QDialog {
 public:
  explicit frmPrefixmap(QWidget* parent = nullptr);
  // Edits the prefix.map of a voice folder; true when OK wrote the file.
  bool ShowDialog(const std::string& otoPath, QWidget* owner);
  PrefixMapEditorModel& Model() { return model_; }

  // The list filled again from the model, and the model's selection from the
  // list.
  void FillList();
  void SelectionToModel();
  void cmdOK_Click();

  QTreeWidget* ListView1 = nullptr;
  QLineEdit *txtKey = nullptr, *txtPrefix = nullptr, *txtSuffix = nullptr;
  QPushButton *cmdReload = nullptr, *cmdSet = nullptr, *cmdClear = nullptr, *cmdSelAll = nullptr, *cmdOK = nullptr,
              *cmdCancel = nullptr;

 private:
  void ShowBoxes();
  void Localise();
  PrefixMapEditorModel model_;
  bool result_ = false;
};

}  // namespace nesk
