/*
 * Carries out the main window's requests for message boxes, file dialogs, small forms and progress
 * display by translating them into the forms' own types and handing the answer back. Several
 * dialogs live on the stack for one call, while the progress panel and the running window are
 * built with the port and reused. The splash exists only from ShowSplash until UnloadSplash, and
 * MessageBox and OpenWithShell both have to reckon with it.
 */
#include "mainwindow/QtUiPort.h"

#include "mainwindow/ShellPaths.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/DataForms.h"
#include "forms/FormSupport.h"
#include "services/Messages.h"
#include "forms/SmallForms.h"
#include "forms/frmOptions.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "songdata/CharacterFile.h"

namespace nesk {

namespace {

// There is no default case, so a compiler that checks enum switches can point out a new button
// set; a value outside the list falls through to a plain Ok box.
BoxButtons ButtonsOf(UiButtons b) {
  switch (b) {
    case UiButtons::OkCancel: return BoxButtons::OkCancel;
    case UiButtons::YesNo: return BoxButtons::YesNo;
    case UiButtons::YesNoCancel: return BoxButtons::YesNoCancel;
    case UiButtons::Ok: break;
  }
  return BoxButtons::Ok;
}

BoxIcon IconOf(UiIcon i) {
  switch (i) {
    case UiIcon::Information: return BoxIcon::Information;
    case UiIcon::Warning: return BoxIcon::Warning;
    case UiIcon::Critical: return BoxIcon::Critical;
    case UiIcon::Question: return BoxIcon::Question;
    case UiIcon::None: break;
  }
  return BoxIcon::None;
}

// Any answer but Ok, Yes or No comes back as Cancel, so callers must be ready for Cancel even from
// a box that offered only Yes and No.
UiAnswer AnswerOf(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::Ok: return UiAnswer::Ok;
    case BoxAnswer::Yes: return UiAnswer::Yes;
    case BoxAnswer::No: return UiAnswer::No;
    case BoxAnswer::Cancel: break;
  }
  return UiAnswer::Cancel;
}

// Copies just the fields that opening and saving share; each caller then sets its own flag,
// fileMustExist or promptOverwrite.
void CopyFileRequest(const FileRequest& from, FileDialogRequest& to) {
  to.title = from.Title;
  to.filter = from.Filter;
  to.filterIndex = from.FilterIndex;
  to.proposedName = from.FileName;
  to.pathMustExist = from.PathMustExist;
}

// The progress panel's value is a 16-bit number.
int16_t PanelValue(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }

// Lets a plain callable stand where the plugin window expects a PluginRunner. Both string
// arguments are ignored, so the callable must already hold whatever it needs.
class FunctionRunner : public PluginRunner {
 public:
  explicit FunctionRunner(const std::function<std::string()>& run) : run_(run) {}
  std::string RunPlugin(const std::string&, const std::string&) override { return run_(); }

 private:
  // Held by reference, not copied: the callable must outlive the runner.
  const std::function<std::string()>& run_;
};

}  // namespace

// The progress panel is built without an owner and is handed owner_ and anchor_ at each
// StartProgress, whereas the running window takes its owner here.
QtUiPort::QtUiPort(QWidget* owner, QWidget* anchor)
    : owner_(owner), anchor_(anchor), progress_(std::make_unique<frmProgress>()),
      running_(std::make_unique<frmShowRunning>(owner)) {}

// Defined where the form headers are included, because unique_ptr can delete a form only when its
// type is complete.
QtUiPort::~QtUiPort() = default;

bool QtUiPort::Offers(UiDialog dialog) const {
  switch (dialog) {
    case UiDialog::NoteProperty:
    case UiDialog::PitchEditor:
    case UiDialog::Mode2:
    case UiDialog::Envelope:
    case UiDialog::DefaultProperty:
    case UiDialog::FromList:
    case UiDialog::VoicesetManager:
    case UiDialog::PrefixMap:
    case UiDialog::AutoVibrato:
    case UiDialog::AutoCombine:
    case UiDialog::AutoPitch:
    case UiDialog::Omakase:
    case UiDialog::SuffixBroker:
    case UiDialog::VolumeScaler:
      return true;
  }
  return false;
}

// Asks the window system for the keys held right now; keyboardModifiers() would give the state as
// of the last events Qt received.
bool QtUiPort::ControlKeyHeld() {
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

UiAnswer QtUiPort::MessageBox(const std::string& text, const std::string& title, UiButtons buttons, UiIcon icon) {
  // The splash stays above every window, so a question asked during start-up
  // would open hidden under it: the splash steps aside while the box is up.
  const bool splashShown = splash_ && splash_->isVisible();
  if (splashShown) splash_->hide();
  const UiAnswer answer = AnswerOf(ShowMessageBox(owner_, text, title, ButtonsOf(buttons), IconOf(icon)));
  if (splashShown) splash_->show();
  return answer;
}

bool QtUiPort::InputBox(std::string& value, const std::string& caption) {
  return InputBoxDialog::InputBox(value, owner_, caption);
}

std::optional<std::string> QtUiPort::OpenFileDialog(const OpenRequest& request) {
  OpenFileRequest r;
  CopyFileRequest(request, r);
  r.fileMustExist = request.FileMustExist;
  return GetOpenFileName(owner_, r);
}

std::optional<std::string> QtUiPort::SaveFileDialog(const SaveRequest& request) {
  SaveFileRequest r;
  CopyFileRequest(request, r);
  r.promptOverwrite = request.PromptOverwrite;
  return GetSaveFileName(owner_, r);
}

int16_t QtUiPort::ChooseTrack(const std::vector<std::string>& tracks) {
  frmSelectTrack dialog(owner_);
  return dialog.ShowDialog(tracks);
}

// A path that IsShellOpenablePath refuses is dropped without a message; only a failed launch is
// reported.
void QtUiPort::OpenWithShell(const std::string& path) {
  // Only a folder or a text file: the desktop never runs what a path names.
  if (!IsShellOpenablePath(path)) return;
  // A desktop without a program for the file says so rather than nothing
  // (the read-me at start-up included: the splash would cover the box).
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(NativePath(path))))) {
    UnloadSplash();
    ShowMessageBox(owner_, GetMessageText("{1} を開くプログラムが見つかりません。", NativePath(path)), "NESK",
                   BoxButtons::Ok, BoxIcon::Warning);
  }
}

void QtUiPort::ShowSplash() {
  splash_ = std::make_unique<frmSplash>();
  splash_->show();
  // Handles the pending events so that the splash can be drawn now, rather than when control next
  // reaches the event loop.
  QCoreApplication::processEvents();
}

// Does nothing when no splash is up, so OpenWithShell can call it at any time.
void QtUiPort::UnloadSplash() { splash_.reset(); }
void QtUiPort::ShowAbout() { Dialog::ShowDialog(owner_); }
bool QtUiPort::ShowOptions(int16_t tab) { return frmOptions::ShowDialog(tab, owner_); }
void QtUiPort::ShowOtoReport(const std::string& report) { frmOtoReport::ShowDialog(report, owner_); }

bool QtUiPort::ConfirmProjectTools(const std::vector<RenderToolPath>& tools) {
  std::vector<ToolPathChange> changes;
  // The braces fill ToolPathChange by position: label, then the project's path, then the
  // configured one. Both paths go in side by side, so keep this order in step with the struct.
  for (const RenderToolPath& t : tools) changes.push_back({t.Label, t.ProjectPath, t.ConfiguredPath});
  return frmConfirmTools::ConfirmToolPaths(changes, owner_);
}

void QtUiPort::StartProgress(int32_t min, int32_t max, int32_t slideMs, bool show) {
  progress_->StartProgress(min, max, slideMs, anchor_, owner_, show);
}
void QtUiPort::UpdateProgress(std::string_view text, int32_t value) {
  // Clamped before narrowing: 40000 arrives as 32767, where a bare cast would wrap it to -25536.
  // SetProgressValue passes its number on without this limit.
  progress_->UpdateProgress(text, PanelValue(value));
}
void QtUiPort::EndProgress() { progress_->EndProgress(); }
bool QtUiPort::ProgressShown() { return progress_->IsShow; }
void QtUiPort::SetProgressShown(bool shown) { progress_->IsShow = shown; }
void QtUiPort::ShowProgressPanel() { progress_->ShowOverOwner(); }
void QtUiPort::SetProgressMax(int32_t max) { progress_->SetBarMax(max); }
void QtUiPort::SetProgressValue(int32_t value) { progress_->SetBarValue(value); }
void QtUiPort::SetProgressLabel(std::string_view text) { progress_->SetLabelText(text); }
void QtUiPort::ShowRunning() { running_->Show(); }
void QtUiPort::UnloadRunning() { running_->Unload(); }
void QtUiPort::ShowRunningProgress(int32_t done, int32_t total) { running_->ShowProgress(done, total); }

std::string QtUiPort::RunPluginWindow(const std::string& name, const std::string& datas,
                                      const std::function<std::string()>& run) {
  // Declared before the window, so the runner is destroyed after the window that was given it.
  FunctionRunner runner(run);
  frmPluginExecute window(owner_, runner);
  return window.go(name, datas);
}

}  // namespace nesk
