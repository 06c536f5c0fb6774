// The caption files' view of a Qt window: the window's controls in a fixed
// order (the order in which the form registers them), each with its name,
// control-array index and kind, and the texts the caption files read and set.
#pragma once
#include <QPointer>
#include <string>
#include <vector>

#include "services/Localisation.h"

class QObject;
class QWidget;

namespace nesk {

class QtLocalizableForm : public LocalizableForm {
 public:
  // form: the window whose title is the form caption; name: the form's name.
  QtLocalizableForm(QWidget* form, std::string name);

  // Registers a control under its objectName. Menu items are QActions (a
  // submenu through its menuAction()); tab strips QTabBar or QTabWidget; list
  // views QTreeWidget or QTableWidget; combo boxes QComboBox; list boxes
  // QListWidget; frames QGroupBox; labels QLabel; buttons, check boxes and
  // option buttons QAbstractButton. element >= 0 marks an element of a
  // control array.
  void AddControl(QObject* control, ControlKind kind, int element = -1);

  std::string FormName() const override { return name_; }
  std::string FormCaption() const override;
  void SetFormCaption(std::string_view caption) override;
  std::vector<LocalizableControl> Controls() const override;
  void SetControlText(const CaptionText& text) override;

 private:
  struct Entry {
    QPointer<QObject> object;
    std::string name;
    int element;
    ControlKind kind;
  };
  QWidget* form_;
  std::string name_;
  std::vector<Entry> entries_;
};

}  // namespace nesk
