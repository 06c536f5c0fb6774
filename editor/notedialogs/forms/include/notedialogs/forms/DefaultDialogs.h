// The default note properties dialog and the sound list window.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "notedialogs/DefaultProperty.h"
#include "notedialogs/SoundList.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSlider;
class QTimer;

namespace nesk {

class frmDefaultProperty : public QDialog {
 public:
  explicit frmDefaultProperty(QWidget* owner);
  // Shows the dialog modally; OK stores the defaults.
  static bool ShowModal(QWidget* owner);
  DefaultPropertyModel model;
  void Refresh();
  QSlider* sld[kDefaultSliderCount];
  QLineEdit *txtVolume, *txtModulation, *txtOtherFlags;
  QCheckBox *chkBre, *chkNoFilter, *chkGFactor, *chkYFlag;
  QLabel* lblFlagResult;
  QPushButton *cmdClear, *cmdOK, *cmdCancel;

 private:
  bool eventFilter(QObject* o, QEvent* e) override;
  bool refreshing_ = false;
};

// The sound list: stays open beside the main window; a click plays a
// sample, a double-click inserts it through insert(lyric, note, length, replace).
class frmFromList : public QDialog {
 public:
  using InsertFn = std::function<void(std::string& word, int32_t note, int32_t leng, bool replace)>;
  explicit frmFromList(QWidget* owner);
  void ShowDialog(const std::string& otoPath, double shownTempo, InsertFn insert);
  void Fill();
  SoundListModel model;
  QListWidget* List1;
  QCheckBox *chkReplace, *chkSilent;
  QPushButton* CancelButton;
  QTimer* Timer1;
  bool stop = false;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  InsertFn insert_;
};

}  // namespace nesk
