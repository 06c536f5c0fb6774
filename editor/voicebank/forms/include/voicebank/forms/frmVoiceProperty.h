// The voice property dialog ("原音のプロフィール"): a bank's name, picture,
// read-me and statistics, with optional register buttons. A thin Qt dialog
// over the VoiceProfile model.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "voicebank/VoiceProfile.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace nesk {

class frmVoiceProperty : public QDialog {
 public:
  explicit frmVoiceProperty(QWidget* parent = nullptr);
  // Shows the profile of the bank in Folder modally; the profile's name
  // replaces Name. True only after "登録する". Marks the read-me as shown
  // for the folder passed in.
  bool ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons, QWidget* owner);

  // The statistics, as the timer runs them 100 ms after loading.
  void Timer1_Timer();
  // A click on "Sample".
  void PlaySample();

  QLabel *Picture1 = nullptr, *txtName = nullptr, *Label1 = nullptr, *Label2 = nullptr;
  QPlainTextEdit *txtStatics = nullptr, *txtReadme = nullptr;
  QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;
  QTimer* Timer1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Load(const std::string& folder, bool showButtons);
  VoiceProfileView profile_;
  std::vector<std::string> samples_;
  bool stop_ = false;
  bool result_ = false;
};

}  // namespace nesk
