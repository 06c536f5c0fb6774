// The batch generation of a voice bank's frequency tables: the dialog with
// its three options, and the window that shows the runs going on beside the
// editor and stops them when it is closed.
#pragma once
#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>

#include "voicebank/BatchFrq.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace nesk {

// The runs of one batch, beside the editor (in place of a console window):
// the sample in progress, a bar, and a button that stops the runs. Closing
// the window stops them too. It deletes itself when closed.
class frmFreqGenRun : public QWidget {
 public:
  frmFreqGenRun(FrqPlan plan, bool closeAtEnd);
  ~frmFreqGenRun() override;
  FrqRunner& Runner() { return runner_; }
  // One step of the runs (the timer calls it).
  void Step();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  FrqRunner runner_;
  bool closeAtEnd_;
  QLabel* lblSample = nullptr;
  QProgressBar* barRuns = nullptr;
  QPushButton* cmdStop = nullptr;
  QTimer* timer_ = nullptr;
};

class frmFreqGen : public QDialog {
 public:
  static void ShowDialog(const std::string& otoFolder, QWidget* owner = nullptr);

  explicit frmFreqGen(const std::string& otoFolder, QWidget* owner = nullptr);
  // "実行する": builds the plan, deletes the old tables when asked, starts the
  // runs and hides the dialog. The run window it opened, or null.
  frmFreqGenRun* WriteRegenBatch();

 private:
  std::string otoFolder_;
  QRadioButton* optUpdateAll = nullptr;
  QRadioButton* optUpdateAfterDelete = nullptr;
  QRadioButton* optGanerateAsNoFile = nullptr;
  QCheckBox* chkCloseWindowAtEnd = nullptr;
};

}  // namespace nesk
