/*
 * Four modal dialogs: one picks a track, one waits while a plug-in runs, one shows a text report,
 * and one asks before a project's own tool paths are accepted. Each constructor builds the widgets
 * and wires the buttons. A caller then fills the dialog and blocks in exec() until it closes. The
 * answer comes from state kept beside the widgets for the track and plug-in dialogs, and from the
 * exec() code for the tool check. ProjectToolChanges makes the list that ConfirmToolPaths shows.
 */
#include "forms/DataForms.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/FormSupport.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Messages.h"
#include "services/WaitFlags.h"
#include "songdata/VoiceBankHost.h"
#include "forms/SelectTrackNames.h"
#include "forms/PluginExecuteNames.h"
#include "forms/OtoReportNames.h"
#include "forms/ConfirmToolsNames.h"

namespace nesk {

// ---------------------------------------------------------------------------
// frmSelectTrack

frmSelectTrack::frmSelectTrack(QWidget* owner) : QDialog(owner) {
  using namespace select_track_names;
  setObjectName(kWindow);
  setWindowTitle(Q(SelectTrackState::kCaption));
  setWindowFlags(kFixedDialog);
  List1 = new QListWidget;
  List1->setObjectName(kTrackList);
  OKButton = new QPushButton(Q(SelectTrackState::kOkCaption));
  OKButton->setObjectName(kOkButton);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(Q(SelectTrackState::kCancelCaption));
  CancelButton->setObjectName(kCancelButton);
  Label1 = new QLabel(Q(SelectTrackState::kLabelCaption));
  Label1->setObjectName(kHintLabel);
  Label1->setWordWrap(true);
  // A wrapped label needs a width to wrap at. With this one fixed, the list takes the extra room
  // when the dialog grows.
  Label1->setFixedWidth(120);
  auto* root = new QHBoxLayout(this);
  root->addWidget(List1, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(OKButton);
  side->addWidget(CancelButton);
  side->addWidget(Label1);
  side->addStretch();
  root->addLayout(side);
  resize(420, 240);
  // The selection counts, not the current row: the list takes a current row
  // as soon as it gets the focus, with nothing selected.
  connect(List1, &QListWidget::itemSelectionChanged, this, [this] {
    // An empty selection is passed on as -1, so clearing the list also clears the choice held in
    // state_.
    QList<QListWidgetItem*> selected = List1->selectedItems();
    state_.Select(selected.isEmpty() ? -1 : List1->row(selected.front()));
  });
  connect(OKButton, &QPushButton::clicked, this, [this] {
    // The press is recorded before accept() ends exec(), because ShowDialog takes its answer from
    // state_ and ignores the exec() code.
    state_.PressOk();
    accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    state_.PressCancel();
    reject();
  });
}

// Loads the state first, since the rows are made from state_.Lines(), and row numbers are what the
// selection handler passes back.
int16_t frmSelectTrack::ShowDialog(const std::vector<std::string>& trks) {
  state_.Load(trks);
  List1->clear();
  for (const std::string& line : state_.Lines()) List1->addItem(Q(line));
  List1->setCurrentRow(-1);
  // Set by hand as well: itemSelectionChanged is not emitted when nothing was selected before, so
  // the handler alone would not be sure to reset the choice.
  state_.Select(-1);
  exec();
  return state_.Result();
}

// ---------------------------------------------------------------------------
// frmPluginExecute

frmPluginExecute::frmPluginExecute(QWidget* owner, PluginRunner& runner) : QDialog(owner), runner_(runner) {
  using namespace plugin_execute_names;
  setObjectName(kWindow);
  setWindowTitle(Q("NESK - プラグイン実行中"));
  setWindowFlags(kFixedDialog);
  Label1 = new QLabel(Q("プラグイン実行中です"));
  Label1->setObjectName(kRunningLabel);
  Label1->setAlignment(Qt::AlignCenter);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Label1);
  setMinimumSize(260, 80);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(kWaitTimer);
  connect(Timer1, &QTimer::timeout, this, [this] { Tick(); });
}

// Runs one plug-in and returns its output. The timer is started before exec() so that its first
// tick arrives inside the dialog's event loop, with the window already up; Tick does the work and
// ends the loop. The fields are reset first because the same dialog object can be used for several
// runs.
std::string frmPluginExecute::go(const std::string& pName, const std::string& pDatas) {
  pName_ = pName;
  pDatas_ = pDatas;
  result_.clear();
  AbortRequested = 0;
  // While this is false, closeEvent asks before it lets the window go, and reject() is turned into
  // a close request.
  closingAllowed_ = false;
  if (AbortRequested == 0) {
    Timer1->setInterval(10);
    Timer1->start();
  }
  exec();
  closingAllowed_ = true;
  Timer1->stop();
  hide();
  return result_;
}

// The timer repeats every 10 ms, so it is stopped before anything else; otherwise an event loop
// running inside RunPlugin could start the plug-in again.
void frmPluginExecute::Tick() {
  Timer1->stop();
  // When RunPlugin throws and TrapErrors shows the error, the assignment does not happen, and go()
  // returns the empty string it set at the start.
  TrapErrors(this, [this] { result_ = runner_.RunPlugin(pName_, pDatas_); });
  // Reached after a trapped error too, so a failed run also ends the dialog.
  closingAllowed_ = true;
  done(QDialog::Accepted);
}

// Only the answer No closes the window during a run, and it leaves AbortRequested at -1. Yes and
// Cancel both ignore the event and keep waiting.
void frmPluginExecute::closeEvent(QCloseEvent* event) {
  if (closingAllowed_) {
    QDialog::closeEvent(event);
    return;
  }
  BoxAnswer answer = ShowMessageBox(this,
                                    "作業を再開するには実行中のプラグインを終了してください。\n"
                                    "「いいえ」をクリックするとプラグインを無視して再開します。",
                                    ProgramTitle(), BoxButtons::YesNoCancel, BoxIcon::Warning);
  if (answer == BoxAnswer::No) {
    AbortRequested = -1;
    // Must come before the base call: QDialog::closeEvent calls reject() on a visible dialog, and
    // with the flag still false reject() would call close() and ask again.
    closingAllowed_ = true;
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void frmPluginExecute::reject() {
  // Esc asks like the close box; once closing is allowed the dialog ends.
  if (!closingAllowed_) {
    close();
    return;
  }
  QDialog::reject();
}

// ---------------------------------------------------------------------------
// frmOtoReport

frmOtoReport::frmOtoReport(QWidget* owner) : QDialog(owner) {
  using namespace oto_report_names;
  setObjectName(kWindow);
  setWindowTitle(Q("原音レポート"));
  setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  Text1 = new QPlainTextEdit;
  Text1->setObjectName(kReportBox);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text1->setUndoRedoEnabled(false);
  Text1->installEventFilter(this);
  chkNoThankYou = new QCheckBox(Q("表示しない"));
  chkNoThankYou->setObjectName(kNoThankYouBox);
  OKButton = new QPushButton(Q("閉じる"));
  OKButton->setObjectName(kCloseButton);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Text1, 1);
  // Three columns of equal stretch, the last one empty, keep the button in the middle although the
  // check box stands only on the left.
  auto* row = new QGridLayout;
  row->addWidget(chkNoThankYou, 0, 0, Qt::AlignLeft);
  row->addWidget(OKButton, 0, 1, Qt::AlignCenter);
  row->setColumnStretch(0, 1);
  row->setColumnStretch(1, 1);
  row->setColumnStretch(2, 1);
  v->addLayout(row);
  resize(520, 320);
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
}

// Returning true ends the event here. That also stops Ctrl+C, and Esc does not reach the dialog
// while the text box has the focus. Input method events are included because composed text arrives
// without key presses.
bool frmOtoReport::eventFilter(QObject* watched, QEvent* event) {
  // The report cannot be changed from the keyboard.
  if (watched == Text1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                           event->type() == QEvent::InputMethod)) {
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmOtoReport::SetText(const std::string& pText) { Text1->setPlainText(Q(pText)); }

// accept() and reject() both end in done(), so the check box is reported once however the dialog
// is closed, and while the widget still exists.
void frmOtoReport::done(int r) {
  OtoReportClosed(chkNoThankYou->isChecked());
  QDialog::done(r);
}

void frmOtoReport::ShowDialog(const std::string& pText, QWidget* owner) {
  frmOtoReport report(owner);
  report.SetText(pText);
  report.exec();
}

// ---------------------------------------------------------------------------
// Tool paths of a project

std::vector<ToolPathChange> ProjectToolChanges(const std::string& tool1, const std::string& tool2) {
  // An empty project path counts as no change. With tool1 empty, tool2 "x.exe" and "y.exe" in the
  // settings, the result is the single entry Tool2, "x.exe", "y.exe". The entries keep the paths
  // as they were written; NativePath serves the comparison only.
  std::vector<ToolPathChange> changes;
  const EditorSettingsData& s = EditorSettings();
  // Either separator names the same file.
  if (!tool1.empty() && NativePath(tool1) != NativePath(s.Tool1Path)) changes.push_back({"Tool1", tool1, s.Tool1Path});
  if (!tool2.empty() && NativePath(tool2) != NativePath(s.Tool2Path)) changes.push_back({"Tool2", tool2, s.Tool2Path});
  return changes;
}

frmConfirmTools::frmConfirmTools(QWidget* owner) : QDialog(owner) {
  using namespace confirm_tools_names;
  setObjectName(kWindow);
  setWindowTitle(Q(GetMessageText("ツールの確認")));
  setWindowFlags(kFixedDialog);
  Label1 = new QLabel(Q(GetMessageText(
      "このプロジェクトは設定と異なるツールを指定しています。\\n信頼できるプロジェクトの場合だけ実行してください。")));
  Label1->setObjectName(kWarningLabel);
  Label1->setWordWrap(true);
  txtPaths = new QPlainTextEdit;
  txtPaths->setObjectName(kPathsBox);
  txtPaths->setReadOnly(true);
  txtPaths->setLineWrapMode(QPlainTextEdit::NoWrap);
  OKButton = new QPushButton(Q(GetMessageText("実行する")));
  OKButton->setObjectName(kRunButton);
  CancelButton = new QPushButton(Q("ｷｬﾝｾﾙ"));
  CancelButton->setObjectName(kCancelButton);
  // Enter cancels unless the focus is on the other button, so running the project's tools takes a
  // deliberate choice.
  CancelButton->setDefault(true);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Label1);
  v->addWidget(txtPaths, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(OKButton);
  row->addWidget(CancelButton);
  v->addLayout(row);
  resize(520, 220);
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

// Each change takes two lines, the project's path after its label and the configured one indented
// below, so the two can be compared by eye. The text replaces what the box held.
void frmConfirmTools::SetChanges(const std::vector<ToolPathChange>& changes) {
  QString text;
  for (const ToolPathChange& c : changes) {
    text += Q(c.label) + ": " + Q(c.projectPath) + "\n    " + Q(GetMessageText("（設定: {1}）", c.configuredPath)) +
            "\n";
  }
  txtPaths->setPlainText(text);
}

// With no changes there is nothing to ask and the answer is true without a window. Otherwise only
// the run button gives true; Cancel, Esc and the close box all give false.
bool frmConfirmTools::ConfirmToolPaths(const std::vector<ToolPathChange>& changes, QWidget* owner) {
  if (changes.empty()) return true;
  frmConfirmTools dialog(owner);
  dialog.SetChanges(changes);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace nesk
