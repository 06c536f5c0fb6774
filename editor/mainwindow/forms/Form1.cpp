#include "mainwindow/Form1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "forms/FormSupport.h"
#include "forms/ResourceExport.h"
#include "forms/SmallForms.h"
#include "media/MciEngine.h"
#include "media/MidiSystemPorts.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "render/Audition.h"
#include "services/Localisation.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"

namespace nesk {

namespace {

// The play highlight stays visible on selected rows: a cell painted in the
// highlight colour is drawn as not selected.
const QColor kPlayColour(255, 255, 0);

class PlayRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>() && background.value<QBrush>().color() == kPlayColour &&
        background.value<QBrush>().style() != Qt::NoBrush) {
      option->state &= ~QStyle::State_Selected;
    }
  }
};

}  // namespace

void Form1::QtClipboard::SetText(const std::string& text) { QApplication::clipboard()->setText(Q(text)); }

Form1::Form1(Form1Devices devices) : form_(this, "Form1") {
  setObjectName("Form1");
  setWindowTitle(Q("ＮＥＳＫ"));
  setWindowIcon(QIcon(ProgramPicture(64)));

  lstNotes = new QTableWidget(0, 4, this);
  lstNotes->setObjectName("lstNotes");
  lstNotes->setHorizontalHeaderLabels({"No.", Q("歌詞"), Q("音階"), Q("長さ")});
  lstNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstNotes->setSelectionMode(QAbstractItemView::ContiguousSelection);
  lstNotes->verticalHeader()->setVisible(false);
  lstNotes->horizontalHeader()->setStretchLastSection(false);
  lstNotes->setItemDelegate(new PlayRowDelegate(lstNotes));
  lstNotes->setAcceptDrops(false);
  setCentralWidget(lstNotes);
  statusBar()->setObjectName("StatusBar1");
  for (int i = 1; i <= 4; ++i) {
    auto* panel = new QLabel;
    panel->setObjectName(QString("StatusBar1Panel%1").arg(i));
    statusBar()->addWidget(panel, i == 3 ? 1 : 0);
    panels_.push_back(panel);
  }
  resize(720, 480);
  form_.AddControl(lstNotes, ControlKind::ListView);
  RegisterExportForm("Form1", [this] { return std::make_unique<BorrowedForm>(form_); });

  // No sound card and no MIDI device are normal states: the silent device
  // and empty port lists stand in.
  sound_ = devices.sound ? std::move(devices.sound) : CreateSystemSoundDevice();
  SetSoundDevice(sound_.get());
  midiPorts_ = devices.midi ? std::move(devices.midi) : CreateSystemMidiPorts();
  ui_ = std::make_unique<QtUiPort>(this, lstNotes);
  model_ = std::make_unique<MainWindowModel>(*this, *ui_, clipboard_, midiPorts_.get());

  BuildMenus();
  BuildToolBar();
  SyncCommandStates();
  connect(lstNotes, &QTableWidget::itemSelectionChanged, this, [this] { SelectionFromTable(); });

  tmrPlaying = new QTimer(this);
  tmrPlaying->setObjectName("tmrPlaying");
  tmrPlaying->setInterval(kPlayTimerIntervalMs);
  connect(tmrPlaying, &QTimer::timeout, this, [this] { model_->OnPlayTimer(); });
  tmrPlaying->start();
  tmrMidiNote = new QTimer(this);
  tmrMidiNote->setObjectName("tmrMidiNote");
  connect(tmrMidiNote, &QTimer::timeout, this, [this] { model_->OnMidiNoteTimer(); });
  setAcceptDrops(true);
}

Form1::~Form1() {
  tmrPlaying->stop();
  model_.reset();
  if (GetSoundDevice() == sound_.get()) SetSoundDevice(nullptr);
  RegisterExportForm("Form1", {});
}

// A command widget runs the model's command of its name.
QAction* Form1::Bind(QAction* action) {
  const std::string name = S(action->objectName());
  actions_[name] = action;
  if (model_->Commands().IsToggle(name)) action->setCheckable(true);
  connect(action, &QAction::triggered, this, [this, name] { model_->Trigger(name); });
  return action;
}

void Form1::SyncCommandStates() {
  CommandTable& table = model_->Commands();
  for (const auto& [name, action] : actions_) {
    action->setEnabled(table.Enabled(name));
    if (action->isCheckable()) action->setChecked(table.Checked(name));
    const std::string caption = table.Caption(name);
    if (!caption.empty()) action->setText(Q(caption));
  }
}

void Form1::BuildMenus() {
  auto action = [this](QMenu* menu, const char* name, std::string_view text) {
    QAction* a = menu->addAction(Q(text));
    a->setObjectName(name);
    form_.AddControl(a, ControlKind::MenuItem);
    return Bind(a);
  };
  auto menu = [this](QMenu* parent, const char* name, std::string_view text) {
    QMenu* m = parent ? parent->addMenu(Q(text)) : menuBar()->addMenu(Q(text));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    form_.AddControl(m->menuAction(), ControlKind::MenuItem);
    return m;
  };
  auto separator = [this](QMenu* parent, const char* name) {
    QAction* sep = parent->addSeparator();
    sep->setObjectName(name);
    form_.AddControl(sep, ControlKind::MenuItem);
    return sep;
  };
  auto list = [this](QMenu* parent, const char* name, QAction* placeholder) {
    placeholder->setObjectName(name);
    menuLists_[name] = {placeholder};
    listMenus_[name] = parent;
  };

  QMenu* mnFiles = menu(nullptr, "mnFiles", "ファイル(&F)");
  action(mnFiles, "mnNew", "新規(&N)...");
  action(mnFiles, "mnOpen", "開く(&O)...");
  action(mnFiles, "mnSave", "保存(&S)");
  action(mnFiles, "mnSaveAt", "名前をつけて保存(&A)...");
  separator(mnFiles, "mnSep1");
  QMenu* mnRecentFiles = menu(mnFiles, "mnRecentFiles", "最近使ったファイル(&R)");
  list(mnRecentFiles, "mnHistory", mnRecentFiles->addSeparator());
  separator(mnFiles, "mnSep2");
  action(mnFiles, "mnQuit", "終了(&Q)");

  QMenu* mnEdit = menu(nullptr, "mnEdit", "編集(&E)");
  action(mnEdit, "mnUndo", "元に戻す(&U)")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  action(mnEdit, "mnRedo", "やり直し(&Y)");

  auto caption = [](std::string_view name) {
    for (const AuditionMenuItem& item : kAuditionMenuItems) {
      if (item.Name == name) return item.Caption;
    }
    return name;
  };
  QMenu* mnProject = menu(nullptr, "mnProject", "プロジェクト(&P)");
  action(mnProject, "mnGenerate", "wavファイルを生成(&G)...");
  QMenu* mnOutputPlay = menu(mnProject, "mnOutputPlay", kOutputPlayMenuCaption);
  for (const char* name : {"mnMCIPlay", "mnMCIPause", "mnMCIStop"}) action(mnOutputPlay, name, caption(name));

  QMenu* mnPlay = menu(nullptr, "mnPlay", kPlayMenuCaption);
  for (const char* name : {"mnPlayTemp", "mnPlayAgain", "mnPauseTemp", "mnStopTemp", "mnTempSaveAt"})
    action(mnPlay, name, caption(name));

  QMenu* mnTools = menu(nullptr, "mnTools", "ツール(&T)");
  QMenu* mnPluginParent = menu(mnTools, "mnPluginParent", "プラグイン(&N)");
  list(mnPluginParent, "mnPlugin", mnPluginParent->addAction(Q("(なし)")));
  action(mnTools, "mnOptions", "オプション(&O)...");

  QMenu* mnHelp = menu(nullptr, "mnHelp", "ヘルプ(&H)");
  action(mnHelp, "mnShowReadme", "ReadMe.txt(&R)...");
  action(mnHelp, "mnVersion", "バージョン情報(&A)...");
}

void Form1::BuildToolBar() {
  toolBar_ = addToolBar(Q("Toolbar"));
  toolBar_->setObjectName("Toolbar1");
  toolBar_->setMovable(false);
  auto button = [this](const char* name, std::string_view text, std::string_view tip = {}) {
    QAction* a = toolBar_->addAction(Q(text));
    a->setObjectName(name);
    if (!tip.empty()) a->setToolTip(Q(tip));
    return Bind(a);
  };
  button("btnPlay", "選択部分を再生");
  button("btnPause", "一時停止");
  button("btnStop", "停止");
  toolBar_->addSeparator();
  button("chkMidiCnn", "IN", "MIDI IN 接続");
  button("chkMidiIn", "♪", "MIDI音符入力");
  button("chkMidiMon", "OUT", "MIDI OUT モニタ");
  button("chkSyncScroll", "Sync", "Auto Scroll with MTC or MIDI Clock");
  toolBar_->addSeparator();
  txtTempo = new QLineEdit;
  txtTempo->setObjectName("txtTempo");
  txtTempo->setReadOnly(true);
  txtTempo->setMaximumWidth(70);
  toolBar_->addWidget(txtTempo);
  Text2 = new QLineEdit;
  Text2->setObjectName("Text2");
  Text2->setMinimumWidth(200);
  toolBar_->addWidget(Text2);
  connect(Text2, &QLineEdit::textEdited, this, [this](const QString& text) { model_->EntryLineEdited(S(text)); });
}

// ---------------------------------------------------------------------------
// MainWindowView

void Form1::Repaint(std::string_view surfaceName) {
  if (surfaceName == surface::kRollNotes) RepaintNotes();
  if (surfaceName == surface::kVoiceInfo) {
    panels_[1]->setText(Q(model_->VoiceName));
  }
}

void Form1::SetTitle(const std::string& title) { setWindowTitle(Q(title)); }

void Form1::SetStatusPanel(int32_t panel, const std::string& text) {
  if (panel < 1 || panel > static_cast<int32_t>(panels_.size())) return;
  panels_[panel - 1]->setText(Q(text));
  panels_[panel - 1]->repaint();
}

void Form1::SetCommandEnabled(std::string_view name, bool enabled) {
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setEnabled(enabled);
}

void Form1::SetCommandChecked(std::string_view name, bool checked) {
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setChecked(checked);
}

void Form1::SetCommandCaption(std::string_view name, const std::string& caption) {
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setText(Q(caption));
}

void Form1::SetCommandVisible(std::string_view name, bool visible) {
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setVisible(visible);
}

void Form1::SetMenuList(std::string_view name, const std::vector<std::string>& captions) {
  auto it = menuLists_.find(name);
  if (it == menuLists_.end()) return;
  std::vector<QAction*>& items = it->second;
  QMenu* parent = listMenus_.find(name)->second;
  const std::string list(name);
  while (items.size() <= captions.size()) {
    const int32_t index = static_cast<int32_t>(items.size());
    QAction* item = parent->addAction(QString());
    item->setObjectName(Q(list));
    connect(item, &QAction::triggered, this, [this, list, index] { model_->Trigger(list, index); });
    items.push_back(item);
  }
  for (size_t i = 1; i < items.size(); ++i) {
    const bool shown = i <= captions.size();
    if (shown) {
      QString text = Q(captions[i - 1]);
      text.replace("&", "&&");
      items[i]->setText(text);
    }
    items[i]->setVisible(shown);
  }
  items[0]->setVisible(captions.empty());
}

void Form1::SetControlText(std::string_view name, const std::string& text) {
  if (name == "Text2") Text2->setText(Q(text));
  if (name == "txtTempo") txtTempo->setText(Q(text));
}

void Form1::SetScrollValue(std::string_view name, int32_t value) {
  if (name != "HScroll1") return;
  const int32_t row = std::clamp<int32_t>(value, 0, std::max(0, lstNotes->rowCount() - 1));
  if (QTableWidgetItem* item = lstNotes->item(row, 0)) lstNotes->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

void Form1::SetFocus(std::string_view name) {
  if (name == "Text2") {
    Text2->setFocus();
  } else if (name == "Picture2") {
    lstNotes->setFocus();
  } else {
    activateWindow();
    setFocus();
  }
}

std::string Form1::FocusedControl() {
  if (Text2->hasFocus()) return "Text2";
  if (txtTempo->hasFocus()) return "txtTempo";
  if (lstNotes->hasFocus()) return "Picture2";
  return {};
}

void Form1::SendEditKey(std::string_view name, char letter) {
  QLineEdit* box = name == "Text2" ? Text2 : name == "txtTempo" ? txtTempo : nullptr;
  if (!box) return;
  if (letter == 'C') box->copy();
  if (letter == 'X') box->cut();
  if (letter == 'V') box->paste();
  if (letter == 'A') box->selectAll();
}

void Form1::EndProgram() {
  ending_ = true;
  close();
  QCoreApplication::quit();
}

void Form1::EnableWindow(bool enabled) { setEnabled(enabled); }

WindowPlacement Form1::Placement() const {
  WindowPlacement p;
  QRect g = geometry();
  p.Left = g.x();
  p.Top = g.y();
  p.Width = g.width();
  p.Height = g.height();
  p.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  return p;
}

void Form1::Place(double left, double top, double width, double height) {
  setGeometry(int(left), int(top), int(width), int(height));
}

bool Form1::SetIconFile(const std::string& path) {
  QIcon icon(Q(NativePath(path)));
  if (icon.isNull()) return false;
  setWindowIcon(icon);
  return true;
}

void Form1::Localize() {
  LocalizeMenus(form_);
  LocalizeLabelsButtons(form_);
}

void Form1::SetTimerEnabled(std::string_view name, bool enabled) {
  if (name != "tmrMidiNote") return;
  if (enabled) {
    tmrMidiNote->start();
  } else {
    tmrMidiNote->stop();
  }
}

void Form1::LetEventsThrough() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Form1::PostToWindowThread(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// The note table: the song, the selection and the play highlight

void Form1::ShowNotes() {
  const NoteSequence& song = model_->Song();
  const int32_t playing = playingRow_;
  playingRow_ = -1;
  syncingSelection_ = true;
  lstNotes->clearSelection();
  lstNotes->setRowCount(song.NoteCount());
  for (int32_t i = 0; i < song.NoteCount(); ++i) {
    auto cell = [&](int col, const std::string& text, bool right = false) {
      auto* item = new QTableWidgetItem(Q(text));
      if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      lstNotes->setItem(i, col, item);
    };
    const bool rest = IsRestLyric(song.Words[i]);
    const int32_t note = i < static_cast<int32_t>(song.Notes.size()) ? song.Notes[i] : 0;
    const int32_t length = i < static_cast<int32_t>(song.Lengs.size()) ? song.Lengs[i] : 0;
    cell(0, FormatNumber(i, "0000"));
    cell(1, song.Words[i]);
    cell(2, rest ? std::string() : NoteNumToName(note));
    cell(3, std::to_string(length / 4), true);
  }
  lstNotes->resizeColumnsToContents();
  for (int col = 1; col < 4; ++col) lstNotes->setColumnWidth(col, std::max(lstNotes->columnWidth(col), 80));
  syncingSelection_ = false;
  shown_ = song;
  ShowSelection();
  MarkPlayingRow(playing < song.NoteCount() ? playing : -1);
}

void Form1::RepaintNotes() {
  const NoteSequence& song = model_->Song();
  if (shown_.Words != song.Words || shown_.Notes != song.Notes || shown_.Lengs != song.Lengs) {
    ShowNotes();
  } else if (shown_.SelStart != song.SelStart || shown_.SelEnd != song.SelEnd) {
    ShowSelection();
  }
  // The play highlight marks the sounding note; a note outside the rows in
  // view becomes the one to follow.
  PlayState& play = model_->Play();
  play.PlayFollowNote = -1;
  const PlayLineSpot spot = LocatePlayLine(song, model_->Project().Tempo, play.PlayStartNote, play.PlayPosMs);
  MarkPlayingRow(spot.Note);
  if (spot.Note >= 0) {
    QTableWidgetItem* item = lstNotes->item(spot.Note, 0);
    if (item && !lstNotes->viewport()->rect().contains(lstNotes->visualItemRect(item)))
      play.PlayFollowNote = spot.Note;
  }
}

void Form1::MarkPlayingRow(int32_t row) {
  if (row == playingRow_) return;
  auto paint = [this](int32_t r, const QBrush& brush) {
    if (r < 0 || r >= lstNotes->rowCount()) return;
    for (int col = 0; col < lstNotes->columnCount(); ++col) {
      if (QTableWidgetItem* item = lstNotes->item(r, col)) item->setBackground(brush);
    }
  };
  paint(playingRow_, QBrush());
  playingRow_ = row;
  paint(row, QBrush(kPlayColour));
}

void Form1::SelectionFromTable() {
  if (syncingSelection_) return;
  NoteSequence& song = model_->Song();
  int32_t first = -1, last = -1;
  for (const QTableWidgetSelectionRange& range : lstNotes->selectedRanges()) {
    if (first < 0 || range.topRow() < first) first = range.topRow();
    last = std::max(last, range.bottomRow());
  }
  if (first < 0) {
    song.SelStart = song.SelEnd = song.NoteCount();
  } else {
    song.SelStart = first;
    song.SelEnd = last;
  }
  shown_.SelStart = song.SelStart;
  shown_.SelEnd = song.SelEnd;
}

void Form1::ShowSelection() {
  const NoteSequence& song = model_->Song();
  syncingSelection_ = true;
  lstNotes->clearSelection();
  const int32_t count = song.NoteCount();
  int32_t first = std::min(song.SelStart, song.SelEnd);
  int32_t last = std::min(std::max(song.SelStart, song.SelEnd), count - 1);
  if (first >= 0 && first < count && last >= first) {
    lstNotes->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, lstNotes->columnCount() - 1), true);
  }
  shown_.SelStart = song.SelStart;
  shown_.SelEnd = song.SelEnd;
  syncingSelection_ = false;
}

// ---------------------------------------------------------------------------
// Dropped files and closing

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && event->mimeData()->urls().front().isLocalFile()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  model_->OpenDroppedFiles(paths);
}

void Form1::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  bool closed = true;
  model_->Guard([&] { closed = model_->CloseMainWindow(); });
  if (closed) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace nesk
