/*
 * Carries out the callbacks through which rendering, archive installation and plug-in runs act on
 * the main window. Calls come in through an interface and go on to the form, the progress panel or
 * a modal box, so the calling code needs no knowledge of the widgets. IconOf and AnswerOf
 * translate enum values at this border, and PanelValue clamps the progress values that come with a
 * text. Both EndProgress methods close the panel and then enable the form, so a run that calls
 * StartProgress has to end with EndProgress.
 */
#include "Form1Sides.h"

#include <QCoreApplication>
#include <QTableWidget>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "forms/FormSupport.h"
#include "platform/paths.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "songdata/CharacterFile.h"

namespace nesk {

namespace {

// The switch has no default label, and None shares the final return with any value outside the
// enum, so an unexpected icon shows as a plain box.
BoxIcon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Warning: return BoxIcon::Warning;
    case MessageIcon::Critical: return BoxIcon::Critical;
    case MessageIcon::None: break;
  }
  return BoxIcon::None;
}

// Cancel is the fallback: an answer that is not Ok, Yes or No reaches the installer as Cancel, the
// choice that agrees to nothing.
InstallAnswer AnswerOf(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Ok: return InstallAnswer::Ok;
    case BoxAnswer::Yes: return InstallAnswer::Yes;
    case BoxAnswer::No: return InstallAnswer::No;
    case BoxAnswer::Cancel: break;
  }
  return InstallAnswer::Cancel;
}

// The progress panel's value is a 16-bit number.
int16_t PanelValue(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }

}  // namespace

// ---------------------------------------------------------------------------
// Rendering, generating and the audition

void Form1::RenderSide::StartProgress(int32_t min, int32_t max, int32_t slide_ms, bool show) {
  progress_.StartProgress(min, max, slide_ms, form_.lstNotes, &form_, show);
}

void Form1::RenderSide::UpdateProgress(std::string_view text, int32_t value) {
  // PanelValue saturates where a plain cast would wrap: 40000 arrives as 32767 and not as -25536.
  progress_.UpdateProgress(text, PanelValue(value));
}

void Form1::RenderSide::EndProgress() {
  progress_.EndProgress();
  // The form is enabled whatever its state was before, so a caller that wants it to stay disabled
  // must call EnableMainWindow(false) afterwards.
  form_.setEnabled(true);
}

bool Form1::RenderSide::ProgressShown() { return progress_.IsShow; }
void Form1::RenderSide::SetProgressShown(bool shown) { progress_.IsShow = shown; }
void Form1::RenderSide::ShowProgressPanel() { progress_.ShowOverOwner(); }
void Form1::RenderSide::SetProgressMax(int32_t max) { progress_.SetBarMax(max); }
// Unlike UpdateProgress, this passes the value on without PanelValue's clamp.
void Form1::RenderSide::SetProgressValue(int32_t value) { progress_.SetBarValue(value); }
void Form1::RenderSide::SetProgressLabel(std::string_view text) { progress_.SetLabelText(text); }
void Form1::RenderSide::EnableMainWindow(bool enabled) { form_.setEnabled(enabled); }
// Pending user input is handled here too, so other handlers of the program can run before this
// returns; callers must not rely on form state staying the same across the call.
void Form1::RenderSide::LetEventsThrough() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// The roll's "Mode2" check box follows the setting it switches.
bool Form1::RenderSide::AutoPitchMode2Checked() { return EditorSettings().Mode2; }

void Form1::RenderSide::RedrawRoll() {
  form_.DrawRollGrid();
  form_.RedrawNotes();
}

// The list grows on demand and new entries start at 0. With 3 marks, index 5 resizes it to 6,
// leaves entries 3 and 4 at 0 and then sets entry 5. Negative indexes are ignored.
void Form1::RenderSide::SetSampleMissingMark(int32_t index, int16_t mark) {
  if (index < 0) return;
  auto& marks = form_.sampleMissing_;
  if (static_cast<size_t>(index) >= marks.size()) marks.resize(static_cast<size_t>(index) + 1, 0);
  marks[static_cast<size_t>(index)] = mark;
}

bool Form1::RenderSide::ConfirmProjectTools(const std::vector<RenderToolPath>& tools) {
  std::vector<ToolPathChange> changes;
  // The order must match ToolPathChange's members: label, then the project's path, then the
  // configured one. Swapping the two paths would still compile.
  for (const RenderToolPath& t : tools) changes.push_back({t.Label, t.ProjectPath, t.ConfiguredPath});
  return frmConfirmTools::ConfirmToolPaths(changes, &form_);
}

void Form1::RenderSide::UpdateTitle() { form_.UpdateTitle(); }

void Form1::RenderSide::SetRenderCommandsEnabled(bool enabled) {
  form_.mnGenerate->setEnabled(enabled);
  form_.mnPlayTemp->setEnabled(enabled);
  form_.btnPlay->setEnabled(enabled);
}

// Activation comes first because Qt gives keyboard focus to a widget only while its window is
// active.
void Form1::RenderSide::FocusMainWindow() {
  form_.activateWindow();
  form_.setFocus();
}

void Form1::RenderSide::ShowMessage(std::string_view text, MessageIcon icon, std::string_view title) {
  const std::string caption = title.empty() ? ProgramTitle() : std::string(title);
  ShowMessageBox(&form_, text, caption, BoxButtons::Ok, IconOf(icon));
}

// Copies the dialog description into a request and reports one of three outcomes. FileName changes
// only on Ok, and error is filled only on Failed, so a cancelled dialog leaves both as they were.
DialogOutcome Form1::RenderSide::ShowSaveDialog(SaveFileDialog& dialog, std::string& error) {
  SaveFileRequest request;
  request.title = dialog.Title;
  request.filter = dialog.Filter;
  request.filterIndex = dialog.FilterIndex;
  request.proposedName = dialog.FileName;
  // Two bits of Flags are read: 2 asks before overwriting and 2048 demands an existing path. A
  // value of 2050 turns on both, and other bits have no effect here.
  request.promptOverwrite = (dialog.Flags & 2) != 0;
  request.pathMustExist = (dialog.Flags & 2048) != 0;
  try {
    std::optional<std::string> chosen = GetSaveFileName(&form_, request);
    if (!chosen) return DialogOutcome::Cancelled;
    dialog.FileName = *chosen;
    return DialogOutcome::Ok;
  } catch (const std::exception& e) {
    error = e.what();
    return DialogOutcome::Failed;
  }
}

void Form1::RenderSide::ScrollToNote(int32_t note, int16_t margin) { form_.ScrollToNote(note, margin); }
void Form1::RenderSide::DrawRollGrid() { form_.DrawRollGrid(); }
void Form1::RenderSide::RedrawNotes() { form_.RedrawNotes(); }
void Form1::RenderSide::HidePlayLine() { form_.MarkPlayingRow(-1); }

// ---------------------------------------------------------------------------
// Archive installation

void Form1::InstallSide::ShowWarningBox(const std::string& text) {
  // The nesk:: prefix is needed because this class has its own ShowMessageBox, which hides the
  // free function from an unqualified call.
  nesk::ShowMessageBox(&form_, text, ProgramTitle(), BoxButtons::Ok, BoxIcon::Warning);
}

void Form1::InstallSide::ShowMessageBox(const std::string& text) {
  nesk::ShowMessageBox(&form_, text, ProgramTitle(), BoxButtons::Ok, BoxIcon::None);
}

InstallAnswer Form1::InstallSide::AskOkCancel(const std::string& text) {
  return AnswerOf(nesk::ShowMessageBox(&form_, text, ProgramTitle(), BoxButtons::OkCancel, BoxIcon::Information));
}

InstallAnswer Form1::InstallSide::AskYesNoCancel(const std::string& text, const std::string& title) {
  return AnswerOf(nesk::ShowMessageBox(&form_, text, title, BoxButtons::YesNoCancel, BoxIcon::Warning));
}

void Form1::InstallSide::StartProgress(int32_t min, int32_t max, int32_t slideMs) {
  progress_.StartProgress(min, max, slideMs, form_.lstNotes, &form_, true);
}

void Form1::InstallSide::UpdateProgress(const std::string& text, int32_t value) {
  progress_.UpdateProgress(text, PanelValue(value));
}

void Form1::InstallSide::EndProgress() {
  progress_.EndProgress();
  form_.setEnabled(true);
}

void Form1::InstallSide::LetEventsThrough() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
void Form1::InstallSide::SetStatusText(const std::string& text) { form_.ShowLoadStatus(text); }
void Form1::InstallSide::InitPlugins() { form_.InitPlugins(); }

// Shows the bank's profile in a modal dialog and returns false however it is closed. Name is an
// output, the profile's name or else the last part of Folder, and it is set before the dialog
// opens. Folder itself is not changed, since the reading works on a copy.
bool Form1::InstallSide::ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons) {
  (void)ShowButtons;  // the profile is only shown; nothing is registered here
  std::string folder = Folder;
  CharacterProfile profile;
  ReadCharacterTxt(folder, profile);
  Name = profile.name.empty() ? FileNamePart(Folder) : profile.name;

  QDialog dialog(&form_);
  dialog.setObjectName("frmVoiceProperty");
  dialog.setWindowTitle(Q(Name));
  auto* v = new QVBoxLayout(&dialog);
  auto* lblName = new QLabel(Q(Name));
  lblName->setObjectName("lblName");
  v->addWidget(lblName);
  // The picture a downloaded profile names is read only from inside its bank.
  if (!profile.image.empty() && IsContainedRelativePath(profile.image)) {
    QPixmap picture(Q(NativePath(folder + "\\" + profile.image)));
    // A missing or unreadable picture gives a null pixmap, and the dialog then simply has no
    // image.
    if (!picture.isNull()) {
      auto* image = new QLabel;
      image->setObjectName("Image1");
      image->setPixmap(picture.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      v->addWidget(image);
    }
  }
  std::string readme = "No file.";
  // The names are tried in order and the first file that can be read wins; if neither can, the
  // text stays "No file.".
  for (const char* name : {"readme.txt", "read me.txt"}) {
    std::string bytes;
    if (ReadWholeFile(folder + "\\" + name, bytes)) {
      readme = Cp932ToUtf8(bytes);
      break;
    }
  }
  auto* text = new QPlainTextEdit(Q(readme));
  text->setObjectName("txtReadme");
  text->setReadOnly(true);
  v->addWidget(text, 1);
  auto* ok = new QPushButton(Q("OK"));
  ok->setObjectName("OKButton");
  v->addWidget(ok, 0, Qt::AlignRight);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.resize(420, 320);
  // The dialog is a local object that owns its child widgets, so they are freed when this method
  // returns.
  dialog.exec();
  return false;
}

// ---------------------------------------------------------------------------
// Plug-in runs

std::string Form1::PluginSide::go(const std::string& pName, const std::string& pDatas) {
  // The window gets this object by reference and lives just for this call, so neither outlives the
  // other.
  frmPluginExecute window(&form_, *this);
  return window.go(pName, pDatas);
}

std::string Form1::PluginSide::RunPlugin(const std::string& pName, const std::string& pDatas) {
  // Without nesk:: the name would find this method itself, which takes two arguments, and not the
  // free function that also needs events_.
  return nesk::RunPlugin(pName, pDatas, events_);
}

}  // namespace nesk
