// The small shared windows: the progress panel, the input box, the about box,
// the splash screen and the stop window of a running render batch.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "services/WaitProcess.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace nesk {

// Lets the pending window events through (the waits of plug-in runs and
// render batches call it between their slices).
class QtWaitEvents : public WaitEvents {
 public:
  void LetEventsThrough() override;
};

// A label that reports a click (the progress panel's close mark).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

// A borderless panel that slides open over a control of the calling window,
// shows a text and a bar while a long operation runs, offers a close mark that
// asks the operation to stop (AbortRequested), and slides shut at the end.
class frmProgress : public QWidget {
 public:
  frmProgress();

  void StartProgress(int32_t Min, int32_t Max, int32_t ms, QWidget* Ctrl, QWidget* owner, bool shw);
  void UpdateProgress(std::string_view Text, int16_t value);
  void EndProgress();
  // Slides the panel open / shut over the slide time.
  void ShowThis();
  void HideThis();
  // For a panel loaded without being shown: shows it over its owner and
  // slides it open.
  void ShowOverOwner();
  // The bar's maximum and value and the text, each on its own.
  void SetBarMax(int32_t Max);
  void SetBarValue(int32_t value);
  void SetLabelText(std::string_view Text);

  bool IsShow = false;
  int PanelHeight() const { return fullHeight_; }

 private:
  void SetSlide(int h);

  QWidget* Picture1;
  QLabel* Image1;
  QProgressBar* ProgressBar1;
  QLabel* Label1;
  ClickLabel* Label2;
  int ms_ = 200;
  QWidget* anchor_ = nullptr;
  QWidget* owner_ = nullptr;
  int fullHeight_ = 0;
};

// The modal one-line text prompt.
class InputBoxDialog : public QDialog {
 public:
  explicit InputBoxDialog(QWidget* owner);
  // Shows Value (all selected) under the title Caption; true on OK, and Value
  // then holds the entered text; false on Cancel.
  static bool InputBox(std::string& Value, QWidget* owner, std::string_view Caption);

 private:
  QLineEdit* txtInput;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  bool result_ = false;
  std::string text_;
};

// The about box.
class Dialog : public QDialog {
 public:
  explicit Dialog(QWidget* owner);
  // The load handler: product line, version and picture from the settings.
  void LoadForm();
  static void ShowDialog(QWidget* owner);
  // "Ver 0.2.05".
  static std::string VersionLine();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* Picture1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label4;
  QLabel* Image1;
  QPushButton* OKButton;
};

// The splash screen shown while the editor starts; any key closes it.
class frmSplash : public QWidget {
 public:
  frmSplash();
  // "ﾊﾞｰｼﾞｮﾝ 0.2.5".
  static std::string VersionLine();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* lblProductName;
  QLabel* lblVersion;
  QLabel* imgLogo;
  QLabel* Image1;
};

// The stop window of a running render batch: its button sets StopWaiting.
class frmShowRunning : public QDialog, public ShowRunningWindow {
 public:
  explicit frmShowRunning(QWidget* owner);
  void Show() override;
  void Unload() override;
  void ShowProgress(int32_t done, int32_t total) override;

 protected:
  // Esc does not close it: only the caller takes it down.
  void reject() override {}

 private:
  QWidget* owner_;
  QLabel* Label1;
  QLabel* lblNotes;
  QPushButton* Command1;
};

// The program's built-in picture (icon of the windows, about box).
QPixmap ProgramPicture(int size);
// A stretched background picture for the panels.
QPixmap BackgroundPicture(QSize size);

}  // namespace nesk
