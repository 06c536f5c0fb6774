/*
 * Runs the editor's main window: it holds the song and the project state, shows the notes in a
 * table and passes commands on to helpers for rendering, installing, plugins and MIDI. The helpers
 * and the song editor call back into the window to redraw, select, ask or report. New and opened
 * projects fill song_ and Project first and then go through StartLoadedProject, which resets the
 * history, loads the voice bank and redraws. The table is a view of song_; shown_ remembers what
 * it last displayed, and syncingSelection_ keeps the window's own table changes from being taken
 * as the user's.
 */
#include "forms/Form1.h"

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
#include <cctype>
#include <ctime>

#include "Form1Save.h"
#include "Form1Sides.h"
#include "forms/DataForms.h"
#include "forms/FormSupport.h"
#include "forms/ResourceExport.h"
#include "forms/SmallForms.h"
#include "forms/frmOptions.h"
#include "media/MciEngine.h"
#include "media/MidiSystemPorts.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_util.h"
#include "render/Audition.h"
#include "render/BatchFile.h"
#include "render/Generate.h"
#include "render/MidiDevices.h"
#include "render/RenderCache.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Localisation.h"
#include "services/Messages.h"
#include "services/SettingsStore.h"
#include "services/NoteNames.h"
#include "songdata/BankScan.h"
#include "songdata/Install.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PluginCommand.h"
#include "songdata/Plugins.h"
#include "songdata/PrefixMap.h"
#include "songdata/ProjectFile.h"

namespace nesk {

namespace {

// Compares the end of the path without regard to case, so "Bank.ZIP" counts. The length is checked
// first because the subtraction would wrap around for a path shorter than the extension.
bool IsArchivePath(std::string_view path) {
  auto ends = [&](std::string_view ext) {
    return path.size() >= ext.size() && StartsWithNoCase(path.substr(path.size() - ext.size()), ext);
  };
  return ends(".zip") || ends(".nka");
}

// The play highlight stays visible on selected rows: a cell painted in the
// highlight colour is drawn as not selected.
const QColor kPlayColour(255, 255, 0);

// Recognises the sounding row by the exact colour that MarkPlayingRow paints, so other cell
// backgrounds must not use that colour.
class PlayRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base class fills in the option first, selection state included, and the flag is then taken
  // out of this drawing copy. The table's real selection is not touched.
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

// Builds the controls, then the helpers, then the devices, and registers the window as host last.
// The order matters: each helper is handed references to parts that must already exist.
Form1::Form1(Form1Devices devices) : form_(this, "Form1"), editor_(*this, clipboard_) {
  setObjectName("Form1");
  setWindowTitle("NESK");
  setWindowIcon(QIcon(ProgramPicture(64)));
  // The default note length belongs to the window rather than to one project: NewProject and
  // OpenProjectFile carry it over when they reset Project. The table shows lengths divided by 4,
  // so 1920 appears as 480.
  Project.DefaultLength = 1920;

  // The menu and toolbar handlers look up render_ and midi_ when they fire, so they can be
  // connected before those objects are made.
  BuildMenus();
  BuildToolBar();

  lstNotes = new QTableWidget(0, 4, this);
  lstNotes->setObjectName("lstNotes");
  lstNotes->setHorizontalHeaderLabels({"No.", Q("歌詞"), Q("音階"), Q("長さ")});
  lstNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The song stores its selection as one start and one end, so the table must not allow gaps.
  lstNotes->setSelectionMode(QAbstractItemView::ContiguousSelection);
  lstNotes->verticalHeader()->setVisible(false);
  lstNotes->horizontalHeader()->setStretchLastSection(false);
  lstNotes->setItemDelegate(new PlayRowDelegate(lstNotes));
  setCentralWidget(lstNotes);
  lblStatus = new QLabel;
  lblStatus->setObjectName("lblStatus");
  statusBar()->addWidget(lblStatus, 1);
  resize(720, 480);
  form_.AddControl(lstNotes, ControlKind::ListView);
  // The export then reads this live window instead of a placeholder. The factory holds a pointer
  // to the window, so the destructor has to take the entry out again.
  RegisterExportForm("Form1", [this] { return std::make_unique<BorrowedForm>(form_); });
  // The signal also fires when code changes the selection; SelectionFromTable filters those calls
  // out by syncingSelection_.
  connect(lstNotes, &QTableWidget::itemSelectionChanged, this, [this] { SelectionFromTable(); });

  progress_ = std::make_unique<frmProgress>();
  running_ = std::make_unique<frmShowRunning>(this);
  render_ = std::make_unique<RenderSide>(*this, *progress_, *running_);
  install_ = std::make_unique<InstallSide>(*this, *progress_);
  plugins_ = std::make_unique<PluginSide>(*this);

  // No sound card and no MIDI device are normal states: the silent device
  // and empty port lists stand in.
  sound_ = devices.sound ? std::move(devices.sound) : CreateSystemSoundDevice();
  // The device is shared as a plain pointer while sound_ keeps the ownership, so the destructor
  // withdraws it before the device goes.
  SetSoundDevice(sound_.get());
  midiPorts_ = devices.midi ? std::move(devices.midi) : CreateSystemMidiPorts();
  midi_ = std::make_unique<MidiDevices>(*midiPorts_, *this);

  tmrPlaying = new QTimer(this);
  tmrPlaying->setObjectName("tmrPlaying");
  tmrPlaying->setInterval(kPlayTimerIntervalMs);
  connect(tmrPlaying, &QTimer::timeout, this, [this] { tmrPlayingTimer(*render_); });
  // This timer runs from here until the window shuts down, not just during playback. The MIDI note
  // timer below is created without being started.
  tmrPlaying->start();
  tmrMidiNote = new QTimer(this);
  tmrMidiNote->setObjectName("tmrMidiNote");
  connect(tmrMidiNote, &QTimer::timeout, this, [this] {
    // Errors are caught inside the handler, because an exception must not travel out through the
    // Qt event loop.
    TrapErrors(this, [this] { midi_->OnMidiNoteTimer(); });
  });

  setAcceptDrops(true);
  SetVoiceBankHost(this);
  SetMidiFileHost(this);
  editor_.ClearUndoSteps();
}

// The MIDI side goes first, while the window it calls back into is still whole. Each shared
// pointer is cleared only if it still refers to this window or its device, so a later registration
// by another owner is left alone.
Form1::~Form1() {
  tmrPlaying->stop();
  midi_.reset();
  if (GetVoiceBankHost() == this) SetVoiceBankHost(nullptr);
  if (GetMidiFileHost() == this) SetMidiFileHost(nullptr);
  if (GetSoundDevice() == sound_.get()) SetSoundDevice(nullptr);
  RegisterExportForm("Form1", {});
}

// Items made through these helpers get an object name and are registered with form_, which is what
// the string export reads. A menu item added without them would not take part in it.
void Form1::BuildMenus() {
  auto action = [this](QMenu* menu, const char* name, std::string_view text) {
    QAction* a = menu->addAction(Q(text));
    a->setObjectName(name);
    form_.AddControl(a, ControlKind::MenuItem);
    return a;
  };
  auto menu = [this](QMenu* parent, const char* name, std::string_view text) {
    QMenu* m = parent ? parent->addMenu(Q(text)) : menuBar()->addMenu(Q(text));
    m->setObjectName(name);
    // The menu's action carries the name too, since the action is the object registered with
    // form_.
    m->menuAction()->setObjectName(name);
    form_.AddControl(m->menuAction(), ControlKind::MenuItem);
    return m;
  };
  auto separator = [this](QMenu* parent, const char* name) {
    QAction* sep = parent->addSeparator();
    sep->setObjectName(name);
    form_.AddControl(sep, ControlKind::MenuItem);
  };

  mnFiles = menu(nullptr, "mnFiles", "ファイル(&F)");
  mnOpen = action(mnFiles, "mnOpen", "開く(&O)...");
  mnSave = action(mnFiles, "mnSave", "保存(&S)");
  mnSaveAt = action(mnFiles, "mnSaveAt", "名前をつけて保存(&A)...");
  separator(mnFiles, "mnSep1");
  mnQuit = action(mnFiles, "mnQuit", "終了(&Q)");

  mnEdit = menu(nullptr, "mnEdit", "編集(&E)");
  mnUndo = action(mnEdit, "mnUndo", "元に戻す(&U)");
  mnUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  mnUndo->setEnabled(false);
  mnRedo = action(mnEdit, "mnRedo", "やり直し(&Y)");

  mnProject = menu(nullptr, "mnProject", "プロジェクト(&P)");
  mnGenerate = action(mnProject, "mnGenerate", "wavファイルを生成(&G)...");
  mnOutputPlay = menu(mnProject, "mnOutputPlay", kOutputPlayMenuCaption);

  mnPlay = menu(nullptr, "mnPlay", kPlayMenuCaption);
  // Takes the captions from the shared audition table; a name the table lacks is shown as its own
  // caption.
  auto caption = [](std::string_view name) {
    for (const AuditionMenuItem& item : kAuditionMenuItems) {
      if (item.Name == name) return item.Caption;
    }
    return name;
  };
  mnPlayTemp = action(mnPlay, "mnPlayTemp", caption("mnPlayTemp"));
  mnPlayAgain = action(mnPlay, "mnPlayAgain", caption("mnPlayAgain"));
  mnPauseTemp = action(mnPlay, "mnPauseTemp", caption("mnPauseTemp"));
  mnStopTemp = action(mnPlay, "mnStopTemp", caption("mnStopTemp"));
  mnTempSaveAt = action(mnPlay, "mnTempSaveAt", caption("mnTempSaveAt"));
  mnMCIPlay = action(mnOutputPlay, "mnMCIPlay", caption("mnMCIPlay"));
  mnMCIPause = action(mnOutputPlay, "mnMCIPause", caption("mnMCIPause"));
  mnMCIStop = action(mnOutputPlay, "mnMCIStop", caption("mnMCIStop"));

  mnTools = menu(nullptr, "mnTools", "ツール(&T)");
  mnPluginParent = menu(mnTools, "mnPluginParent", "プラグイン(&N)");
  QAction* none = mnPluginParent->addAction(Q("(なし)"));
  none->setObjectName("mnPlugin");
  // Element 0 of mnPlugin is this "(なし)" entry for good. InitPlugins adds and removes the entries
  // after it.
  mnPlugin.push_back(none);
  mnOptions = action(mnTools, "mnOptions", "オプション(&O)...");

  mnHelp = menu(nullptr, "mnHelp", "ヘルプ(&H)");
  mnVersion = action(mnHelp, "mnVersion", "バージョン情報(&A)...");

  connect(mnOpen, &QAction::triggered, this, [this] {
    TrapErrors(this, [this] {
      // The question about unsaved changes comes before the file dialog, and cancelling either one
      // leaves the current project open.
      if (!AskSaveModified()) return;
      OpenFileRequest request;
      request.filter = "NESKプロジェクト (*.nks)|*.nks";
      request.fileMustExist = true;
      if (std::optional<std::string> path = GetOpenFileName(this, request)) OpenProjectFile(*path);
    });
  });
  connect(mnSave, &QAction::triggered, this, [this] {
    // An unmodified project is not written again; saving it under a name goes through mnSaveAt.
    if (editor_.ProjectModified()) SaveProject();
  });
  connect(mnSaveAt, &QAction::triggered, this, [this] { SaveProjectAs(); });
  connect(mnQuit, &QAction::triggered, this, [this] { close(); });
  connect(mnUndo, &QAction::triggered, this, [this] { TrapErrors(this, [this] { editor_.UndoLast(); }); });
  connect(mnRedo, &QAction::triggered, this, [this] { TrapErrors(this, [this] { editor_.RedoNext(); }); });
  connect(mnGenerate, &QAction::triggered, this, [this] { mnGenerateClick(*render_); });
  connect(mnPlayTemp, &QAction::triggered, this, [this] { mnPlayTempClick(*render_); });
  connect(mnPlayAgain, &QAction::triggered, this, [this] { mnPlayAgainClick(*render_); });
  connect(mnPauseTemp, &QAction::triggered, this, [this] { mnPauseTempClick(*render_); });
  connect(mnStopTemp, &QAction::triggered, this, [this] { mnStopTempClick(*render_); });
  connect(mnTempSaveAt, &QAction::triggered, this, [this] { mnTempSaveAtClick(*render_); });
  connect(mnMCIPlay, &QAction::triggered, this, [this] { mnMCIPlayClick(*render_); });
  connect(mnMCIPause, &QAction::triggered, this, [this] { mnMCIPauseClick(*render_); });
  connect(mnMCIStop, &QAction::triggered, this, [this] { mnMCIStopClick(*render_); });
  connect(mnOptions, &QAction::triggered, this,
          [this] { TrapErrors(this, [this] { frmOptions::ShowDialog(1, this); }); });
  connect(mnVersion, &QAction::triggered, this, [this] { TrapErrors(this, [this] { Dialog::ShowDialog(this); }); });
}

void Form1::BuildToolBar() {
  toolBar_ = addToolBar(Q("Toolbar"));
  toolBar_->setObjectName("Toolbar1");
  toolBar_->setMovable(false);
  auto button = [this](const char* name, std::string_view text) {
    QAction* a = toolBar_->addAction(Q(text));
    a->setObjectName(name);
    return a;
  };
  btnPlay = button("btnPlay", "選択部分を再生");
  btnPause = button("btnPause", "一時停止");
  btnStop = button("btnStop", "停止");
  toolBar_->addSeparator();
  auto toggle = [&](const char* name, std::string_view text, std::string_view tip) {
    QAction* a = button(name, text);
    a->setCheckable(true);
    a->setToolTip(Q(tip));
    return a;
  };
  chkMidiCnn = toggle("chkMidiCnn", "IN", "MIDI IN 接続");
  chkMidiIn = toggle("chkMidiIn", "♪", "MIDI音符入力");
  chkMidiMon = toggle("chkMidiMon", "OUT", "MIDI OUT モニタ");
  chkSyncScroll = toggle("chkSyncScroll", "Sync", "Auto Scroll with MTC or MIDI Clock");
  // These two start disabled and are switched on through SetToggleEnabled.
  chkMidiIn->setEnabled(false);
  chkSyncScroll->setEnabled(false);
  toolBar_->addSeparator();
  Text2 = new QLineEdit;
  Text2->setObjectName("Text2");
  Text2->setMinimumWidth(200);
  toolBar_->addWidget(Text2);

  connect(btnPlay, &QAction::triggered, this, [this] { PlayButton(); });
  connect(btnPause, &QAction::triggered, this, [this] { mnPauseTempClick(*render_); });
  connect(btnStop, &QAction::triggered, this, [this] { mnStopTempClick(*render_); });
  // The toggles are connected to triggered, which follows user action only. SetToggleChecked can
  // therefore change a toggle from code without running its click handler again.
  connect(chkMidiCnn, &QAction::triggered, this,
          [this](bool checked) { TrapErrors(this, [&] { midi_->OnMidiConnectClick(checked); }); });
  connect(chkMidiIn, &QAction::triggered, this,
          [this](bool checked) { TrapErrors(this, [&] { midi_->OnMidiInClick(checked); }); });
  connect(chkMidiMon, &QAction::triggered, this,
          [this](bool checked) { TrapErrors(this, [&] { midi_->OnMidiMonitorClick(checked); }); });
  connect(chkSyncScroll, &QAction::triggered, this,
          [this](bool checked) { TrapErrors(this, [&] { midi_->OnSyncScrollClick(checked); }); });
}

// An empty song gets a message instead of a render.
void Form1::PlayButton() {
  if (song_.NoteCount() != 0) {
    mnPlayTempClick(*render_);
  } else {
    ShowMessageBox(this, GetMessageText("音符が入力されていません"), ProgramTitle());
  }
}

GenerateHost& Form1::Generator() { return *render_; }
AuditionHost& Form1::Audition() { return *render_; }
InstallHost& Form1::Installer() { return *install_; }
PluginExecuteWindow& Form1::PluginWindow() { return *plugins_; }

// ---------------------------------------------------------------------------
// Settings window and start-up

WindowPlacement Form1::GetWindowPlacement() const {
  WindowPlacement p;
  QRect g = geometry();
  p.Left = g.x();
  p.Top = g.y();
  p.Width = g.width();
  p.Height = g.height();
  // 1 stands for minimised, 2 for maximised and 0 for normal. Minimised is tested first because a
  // window can be in both states at once.
  p.WindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  return p;
}

// Fractions are cut off, so 100.9 becomes 100.
void Form1::PlaceWindow(double left, double top, double width, double height) {
  setGeometry(int(left), int(top), int(width), int(height));
}

// The title is made from Project, so the editor's modified flag is copied there first.
void Form1::UpdateTitle() {
  Project.ProjectModified = editor_.ProjectModified();
  setWindowTitle(Q(MainWindowTitle(Project)));
}

void Form1::ShowSplash() {
  splash_ = std::make_unique<frmSplash>();
  splash_->show();
  // Start-up work goes on without returning to the event loop, so events are handled once here to
  // get the splash painted.
  QCoreApplication::processEvents();
}

void Form1::UnloadSplash() { splash_.reset(); }

void Form1::ScanVoiceBanks() { nesk::ScanVoiceBanks(); }

// Starts an empty project from the program's settings. Everything in Project is reset except the
// default note length, which is saved and put back.
void Form1::NewProject() {
  song_.Clear();
  const int32_t defaultLength = Project.DefaultLength;
  Project = ProjectState{};
  Project.DefaultLength = defaultLength;
  Project.Tempo = 120;
  Project.Tool1 = EditorSettings().Tool1Path;
  Project.Tool2 = EditorSettings().Tool2Path;

  // The voice bank: the one DefaultVoice names, else "デフォルト", else the
  // first one registered.
  const std::vector<std::string>& banks = VoiceBankList();
  // A DefaultVoice that matches no registered bank is not followed by a search for "デフォルト": the
  // loop finds nothing and the first bank is taken.
  const std::string wanted = EditorSettings().DefaultVoice.empty() ? GetMessageText("デフォルト")
                                                                    : EditorSettings().DefaultVoice;
  for (const std::string& bank : banks) {
    // Field 0 of a bank entry is compared as its name, and field 1 supplies the folder.
    if (BankField(bank, 0) == wanted) {
      Project.VoiceDir = BankField(bank, 1);
      break;
    }
  }
  if (Project.VoiceDir.empty() && !banks.empty()) Project.VoiceDir = BankField(banks.front(), 1);

  StartLoadedProject();
}

void Form1::LoadVoiceBank() {
  // With no folder the tables stay as StartLoadedProject cleared them.
  if (Project.VoiceDir.empty()) return;
  LoadOtoIni(Project.VoiceDir);
  LoadPrefixMap(Project.VoiceDir);
}

std::string Form1::ExpandVoiceDir(const std::string& stored) {
  return ExpandStoredVoiceDir(stored, CurrentProjectPlaces());
}

// Can be called again after plugins change, since it removes its earlier entries first. The loop
// runs from the end down to index 1: with three entries it deletes 2 and then 1, and keeps the
// "(なし)" entry at 0.
void Form1::InitPlugins() {
  for (size_t k = mnPlugin.size(); k-- > 1;) {
    mnPluginParent->removeAction(mnPlugin[k]);
    delete mnPlugin[k];
  }
  mnPlugin.resize(1);
  if (ScanPlugins() <= 0) {
    mnPlugin[0]->setVisible(true);
    return;
  }
  for (const std::string& line : PluginList) {
    std::vector<std::string> fields = SplitText(line, "\t");
    // A line needs at least four tab-separated fields and a name to become a menu entry; others
    // are skipped.
    if (fields.size() < 4 || fields[0].empty()) continue;
    QString caption = Q(fields[0]);
    // A single "&" in a menu caption marks a shortcut letter, so it is doubled to be shown. The
    // unchanged name is kept in the item's data, and that is what RunPluginItem looks up.
    caption.replace("&", "&&");
    QAction* item = mnPluginParent->addAction(caption);
    item->setObjectName("mnPlugin");
    item->setData(Q(fields[0]));
    connect(item, &QAction::triggered, this, [this, item] { RunPluginItem(item); });
    mnPlugin.push_back(item);
  }
  mnPlugin[0]->setVisible(false);
}

void Form1::RunPluginItem(QAction* item) {
  const std::string name = S(item->data().toString());
  TrapErrors(this, [&] {
    RunPluginCommand(editor_, *this, *plugins_, name, Project.VoiceDir, Project.CacheDir, Project.Tempo);
  });
  // These steps follow a failed command as well, so the window does not stay disabled and the
  // table matches the selection the command left.
  setEnabled(true);
  ShowSelection();
  activateWindow();
}

// Takes a path that may be quoted. An archive is installed beside the open project, so there is no
// question about saving; a project file replaces the open one, so AskSaveModified may stop it.
void Form1::OpenByPath(std::string_view path) {
  std::string p = Unquote(path);
  if (IsArchivePath(p)) {
    TrapErrors(this, [&] { InstallArchive(p, *install_); });
    return;
  }
  TrapErrors(this, [&] {
    if (AskSaveModified()) OpenProjectFile(p);
  });
}

// The steps after the project members are set: a clean history, the
// project's voice bank, the notes drawn and the title.
void Form1::StartLoadedProject() {
  sampleMissing_.clear();
  // Reset before the redraw, which reads the play position; otherwise the old song's highlight
  // could land on a row of the new one.
  Play = PlayState{};
  editor_.SetModified(false);
  editor_.ClearUndoSteps();
  // Cleared before loading, so a project without a voice folder does not keep the previous bank's
  // entries.
  ClearVoiceData();
  LoadVoiceBank();
  DrawRollGrid();
  RedrawNotes();
  // Comes after SetModified, because the title takes the modified flag from the editor.
  UpdateTitle();
}

// Reads the file into local objects first. If reading throws, song_ and Project have not been
// touched and the open project stays as it was.
void Form1::OpenProjectFile(const std::string& path) {
  ProjectSettings settings;
  // The configured tools and mode are filled in beforehand, so they stand for lines the file does
  // not have.
  settings.Tool1 = EditorSettings().Tool1Path;
  settings.Tool2 = EditorSettings().Tool2Path;
  settings.Mode2 = EditorSettings().Mode2;
  NoteSequence song;
  int32_t first = 0;
  ReadProjectFile(path, settings, first, song);
  song_ = std::move(song);
  // Both ends at the note count mean that nothing is selected; ShowSelection finds no row for that
  // position.
  song_.SelStart = song_.SelEnd = song_.NoteCount();
  // Mode2 is held in the editor settings, not in Project, so the value from the file has to be
  // stored there. RecoveryProject reads it back from the same place for saving.
  EditorSettings().Mode2 = settings.Mode2;

  const int32_t defaultLength = Project.DefaultLength;
  Project = ProjectState{};
  Project.DefaultLength = defaultLength;
  Project.ProjectPath = path;
  Project.ProjectName = settings.ProjectName;
  Project.VoiceDir = ExpandVoiceDir(settings.VoiceDir);
  // A tool line left empty in the file names no program: the configured
  // tool runs, as for a file without the line.
  auto fromProgram = [](const std::string& tool, const std::string& configured) {
    if (tool.empty()) return configured;
    // A tool without a full path is taken relative to the program folder, so "tool.exe" becomes
    // the file of that name next to the program.
    return IsFullStoredPath(tool) ? tool : ProgramFolder() + "\\" + tool;
  };
  Project.Tool1 = fromProgram(settings.Tool1, EditorSettings().Tool1Path);
  Project.Tool2 = fromProgram(settings.Tool2, EditorSettings().Tool2Path);
  const std::string folder = FolderPart(path);
  // Output and cache paths are relative to the project file instead: "a.wav" in a project under
  // "C:\songs" becomes "C:\songs\a.wav". Empty and full paths are left as they are.
  auto fromProject = [&](const std::string& file) {
    return file.empty() || IsFullStoredPath(file) || folder.empty() ? file : folder + "\\" + file;
  };
  Project.OutFile = fromProject(settings.OutFile);
  Project.CacheDir = fromProject(settings.CacheDir);
  Project.Flags = settings.Flags;
  Project.Tempo = settings.Tempo;

  StartLoadedProject();
  // Written after the voice bank is loaded, because ShowLoadStatus uses the same label.
  lblStatus->setText(Q("Tempo " + FormatNumber(Project.Tempo, "0.00")));
}

// ---------------------------------------------------------------------------
// The note table: the song, the selection and the play highlight

void Form1::ShowNotes() {
  // The new cells carry no highlight, so the playing row is forgotten here and marked again at the
  // end. Without the reset, MarkPlayingRow would see the same row number and return without
  // painting.
  const int32_t playing = playingRow_;
  playingRow_ = -1;
  // Clearing the selection and changing the row count fire selection signals, which would
  // otherwise overwrite the selection in song_ with what the half-built table shows.
  syncingSelection_ = true;
  lstNotes->clearSelection();
  lstNotes->setRowCount(song_.NoteCount());
  for (int32_t i = 0; i < song_.NoteCount(); ++i) {
    auto cell = [&](int col, const std::string& text, bool right = false) {
      auto* item = new QTableWidgetItem(Q(text));
      if (right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      lstNotes->setItem(i, col, item);
    };
    const bool rest = IsRestLyric(song_.Words[i]);
    // A note without an entry in Notes or Lengs is shown with 0 instead of reading past the end.
    const int32_t note = i < static_cast<int32_t>(song_.Notes.size()) ? song_.Notes[i] : 0;
    const int32_t length = i < static_cast<int32_t>(song_.Lengs.size()) ? song_.Lengs[i] : 0;
    cell(0, FormatNumber(i, "0000"));
    cell(1, song_.Words[i]);
    cell(2, rest ? std::string() : NoteNumToName(note));
    // Whole-number division: a length of 1920 is shown as 480, and a remainder is dropped.
    cell(3, std::to_string(length / 4), true);
  }
  lstNotes->resizeColumnsToContents();
  for (int col = 1; col < 4; ++col) lstNotes->setColumnWidth(col, std::max(lstNotes->columnWidth(col), 80));
  syncingSelection_ = false;
  // Remembers what is on screen, for RedrawNotes to compare with the next time.
  shown_ = song_;
  ShowSelection();
  // A highlight past the end of the new song is dropped instead of marked.
  MarkPlayingRow(playing < song_.NoteCount() ? playing : -1);
}

void Form1::DrawRollGrid() {}

// Does the least work that fits the change: changed words, notes or lengths rebuild the table,
// while a changed selection alone is just selected again. Changes to other note data do not
// rebuild it, as the table has no column for them.
void Form1::RedrawNotes() {
  if (shown_.Words != song_.Words || shown_.Notes != song_.Notes || shown_.Lengs != song_.Lengs) {
    ShowNotes();
  } else if (shown_.SelStart != song_.SelStart || shown_.SelEnd != song_.SelEnd) {
    ShowSelection();
  }
  // The play highlight marks the sounding note; a note outside the rows in
  // view becomes the one to follow.
  Play.PlayFollowNote = -1;
  const PlayLineSpot spot = LocatePlayLine(song_, Project.Tempo, Play.PlayStartNote, Play.PlayPosMs);
  MarkPlayingRow(spot.Note);
  if (spot.Note >= 0) {
    QTableWidgetItem* item = lstNotes->item(spot.Note, 0);
    // The test needs the whole cell inside the viewport, so a row cut off at the edge counts as
    // out of view.
    if (item && !lstNotes->viewport()->rect().contains(lstNotes->visualItemRect(item)))
      Play.PlayFollowNote = spot.Note;
  }
}

// Moves the highlight, with -1 for no row. An unchanged row returns at once, so repeated calls
// during playback cost little. The old row may be gone after a rebuild, so the painter checks the
// range.
void Form1::MarkPlayingRow(int32_t row) {
  if (row == playingRow_) return;
  auto paint = [this](int32_t r, const QBrush& brush) {
    if (r < 0 || r >= lstNotes->rowCount()) return;
    for (int col = 0; col < lstNotes->columnCount(); ++col) {
      if (QTableWidgetItem* item = lstNotes->item(r, col)) item->setBackground(brush);
    }
  };
  // A default brush has no style, which is how PlayRowDelegate tells an unmarked cell from the
  // sounding one.
  paint(playingRow_, QBrush());
  playingRow_ = row;
  paint(row, QBrush(kPlayColour));
}

void Form1::ScrollToNote(int32_t note, int16_t margin) {
  // Leaves margin rows above the note where possible: note 20 with margin 5 puts row 15 at the
  // top, and note 2 stops at row 0. The inner max keeps the upper bound from going below the lower
  // one in an empty table, where item() then finds nothing.
  const int32_t row = std::clamp<int32_t>(note - margin, 0, std::max(0, lstNotes->rowCount() - 1));
  if (QTableWidgetItem* item = lstNotes->item(row, 0)) lstNotes->scrollToItem(item, QAbstractItemView::PositionAtTop);
}

// Copies the user's selection from the table into the song, taking the outermost rows of the
// selected ranges. No selection is stored as the note count at both ends.
void Form1::SelectionFromTable() {
  if (syncingSelection_) return;
  int32_t first = -1, last = -1;
  for (const QTableWidgetSelectionRange& range : lstNotes->selectedRanges()) {
    if (first < 0 || range.topRow() < first) first = range.topRow();
    last = std::max(last, range.bottomRow());
  }
  if (first < 0) {
    song_.SelStart = song_.SelEnd = song_.NoteCount();
  } else {
    song_.SelStart = first;
    song_.SelEnd = last;
  }
  // The table already shows this selection, so shown_ is updated too and RedrawNotes does not
  // apply it a second time.
  shown_.SelStart = song_.SelStart;
  shown_.SelEnd = song_.SelEnd;
}

// The reverse of SelectionFromTable. The song's ends may come in either order, so they are sorted
// and cut to the existing rows. With ten notes and both ends at 10, first is 10 and last is 9, so
// no row is selected.
void Form1::ShowSelection() {
  syncingSelection_ = true;
  lstNotes->clearSelection();
  const int32_t count = song_.NoteCount();
  int32_t first = std::min(song_.SelStart, song_.SelEnd);
  int32_t last = std::min(std::max(song_.SelStart, song_.SelEnd), count - 1);
  if (first >= 0 && first < count && last >= first) {
    lstNotes->setRangeSelected(QTableWidgetSelectionRange(first, 0, last, lstNotes->columnCount() - 1), true);
  }
  shown_.SelStart = song_.SelStart;
  shown_.SelEnd = song_.SelEnd;
  syncingSelection_ = false;
}

// ---------------------------------------------------------------------------
// Voice-bank host

void Form1::ShowLoadStatus(std::string_view text) {
  // Repainted at once, since loading runs without a return to the event loop.
  lblStatus->setText(Q(text));
  lblStatus->repaint();
}

void Form1::ShowOtoReport(const std::string& report) { frmOtoReport::ShowDialog(report, this); }

void Form1::ShowErrorBox(std::string_view title, std::string_view text) {
  ShowMessageBox(this, text, title, BoxButtons::Ok, BoxIcon::Critical);
}

// ---------------------------------------------------------------------------
// Song editor host

ProjectSettings Form1::RecoveryProject() const {
  // Carries the paths exactly as Project holds them. SaveProjectFile starts from the same set and
  // replaces the paths by their shortened forms.
  ProjectSettings s;
  s.ProjectName = Project.ProjectName;
  s.VoiceDir = Project.VoiceDir;
  s.OutFile = Project.OutFile;
  s.CacheDir = Project.CacheDir;
  s.Tool1 = Project.Tool1;
  s.Tool2 = Project.Tool2;
  s.Flags = Project.Flags;
  s.Tempo = Project.Tempo;
  s.Mode2 = EditorSettings().Mode2;
  return s;
}

std::string Form1::TempDir() const { return nesk::TempDir(); }

void Form1::ResizeNoteLayout(int32_t count) {
  // Only ever shrinks the list; a larger count leaves it alone.
  if (count >= 0 && static_cast<size_t>(count) < sampleMissing_.size()) sampleMissing_.resize(count);
}

// Sets a note's lyric and, if the settings allow, takes the pre-utterance and overlap values of
// the matching voice entry into the note. An index outside the song is ignored. No undo step is
// pushed here.
void Form1::SetNoteLyric(int32_t& index, const std::string& lyric) {
  if (index < 0 || index >= song_.NoteCount()) return;
  const EditorSettingsData& s = EditorSettings();
  bool copy = !s.NoCopyVoiceParam;
  if (copy && s.ExcludeVowelOnSetParam) {
    for (std::string_view vowel : {"あ", "い", "う", "え", "お", "を", "ん"}) {
      // A match at position 0 means the lyric begins with the vowel, so "あん" is excluded just as
      // "あ" is.
      if (lyric.rfind(vowel, 0) == 0) copy = false;
    }
  }
  if (copy) {
    float pre = 0, ovl = 0;
    const std::vector<std::string> entry = GetNoteOtoEntry(song_.Notes[index], lyric, pre, ovl);
    // Without a matching entry the note keeps the values it has.
    if (!entry.empty() && !entry[0].empty()) SetPreOverlap(song_.Datas[index], pre, ovl);
  }
  song_.Words[index] = lyric;
  editor_.SetModified(true);
}

std::string Form1::EntryLineText() const { return S(Text2->text()); }
void Form1::SetEntryLineText(const std::string& text) { Text2->setText(Q(text)); }

// Shifts the selected notes by delta keys, holding each in the range 0 to 83. The selection ends
// may come in either order and are cut to the song; with nothing selected the range is empty and
// the call does nothing.
void Form1::TransposeRange(int16_t delta, bool noHistory) {
  const int32_t count = song_.NoteCount();
  if (count == 0) return;
  const int32_t first = std::max(0, std::min(song_.SelStart, song_.SelEnd));
  const int32_t last = std::min(std::max(song_.SelStart, song_.SelEnd), count - 1);
  if (first > last) return;
  for (int32_t i = first; i <= last; ++i) song_.Notes[i] = std::clamp<int32_t>(song_.Notes[i] + delta, 0, 83);
  if (!noHistory) {
    // The steps are tab-separated texts naming the command, the shift and the range. Moving notes
    // 3 to 5 up by 2 records KEY, -2, 3, 5 for undo and KEY, 2, 3, 5 for redo.
    const std::string range = "\t" + std::to_string(first) + "\t" + std::to_string(last);
    editor_.PushUndoStep("KEY\t" + std::to_string(-delta) + range, "KEY\t" + std::to_string(delta) + range, "");
  }
}

void Form1::DeleteNoteCache(int32_t index) {
  nesk::DeleteNoteCache(CacheFolderOf(Project.CacheDir, nesk::TempDir()), index);
}

void Form1::SetUndoMenu(const std::string& caption, bool enabled) {
  mnUndo->setText(Q(caption));
  mnUndo->setEnabled(enabled);
}

void Form1::SetRedoMenu(const std::string& caption, bool enabled) {
  mnRedo->setText(Q(caption));
  mnRedo->setEnabled(enabled);
}

// The result says whether the text box has the focus, whatever the letter, so the caller knows the
// key was not meant for the notes.
bool Form1::SendEditKeyToTextBox(char letter) {
  if (!Text2->hasFocus()) return false;
  if (letter == 'C') Text2->copy();
  if (letter == 'X') Text2->cut();
  return true;
}

void Form1::ShowMessage(const std::string& text, const std::string& title) { ShowMessageBox(this, text, title); }

// The sample list of the voice bank is a window of its own that this editor
// does not offer yet.
void Form1::ShowNoteListDialog() {}

// ---------------------------------------------------------------------------
// MIDI host

int32_t Form1::NoteLength(int32_t index) {
  // An index outside the list gives a length of 0.
  return index >= 0 && index < static_cast<int32_t>(song_.Lengs.size()) ? song_.Lengs[index] : 0;
}

float Form1::GetTempo(int32_t index) { return nesk::GetTempo(song_, Project.Tempo, index); }

bool Form1::GetNoteTempo(int32_t index, float& tempo) {
  if (index < 0 || index >= static_cast<int32_t>(song_.Datas.size())) return false;
  return nesk::GetNoteTempo(song_.Datas[index], tempo);
}

void Form1::InsertTonePub(std::string& word, int32_t note, int32_t leng, bool rep) {
  editor_.InsertTonePub(word, note, leng, rep);
  ShowSelection();
}

void Form1::SetSelection(int32_t start, int32_t end) {
  song_.SelStart = start;
  song_.SelEnd = end;
  ShowSelection();
}

// Returns true only if it had to scroll. A missing row and a row already in full view both give
// false.
bool Form1::NoteToInSideWindow(int32_t index) {
  QTableWidgetItem* item = index >= 0 && index < lstNotes->rowCount() ? lstNotes->item(index, 0) : nullptr;
  if (!item) return false;
  if (lstNotes->viewport()->rect().contains(lstNotes->visualItemRect(item))) return false;
  lstNotes->scrollToItem(item, QAbstractItemView::PositionAtTop);
  return true;
}

void Form1::SpeakScale(int32_t note) { nesk::SpeakScale(Project.VoiceDir, note); }

void Form1::ShowWarning(const std::string& text) {
  ShowMessageBox(this, text, ProgramTitle(), BoxButtons::Ok, BoxIcon::Warning);
}

QAction*& Form1::ToggleAction(MidiToggle toggle) {
  switch (toggle) {
    case MidiToggle::chkMidiCnn: return chkMidiCnn;
    case MidiToggle::chkMidiIn: return chkMidiIn;
    case MidiToggle::chkMidiMon: return chkMidiMon;
    // Handled by the return after the switch, so the function has a result on every path.
    case MidiToggle::chkSyncScroll: break;
  }
  return chkSyncScroll;
}

bool Form1::ToggleChecked(MidiToggle toggle) { return ToggleAction(toggle)->isChecked(); }
void Form1::SetToggleChecked(MidiToggle toggle, bool checked) { ToggleAction(toggle)->setChecked(checked); }
void Form1::SetToggleEnabled(MidiToggle toggle, bool enabled) { ToggleAction(toggle)->setEnabled(enabled); }
void Form1::StopMidiNoteTimer() { tmrMidiNote->stop(); }

// Queued, so the call returns at once and the work runs later in the window's event loop. Qt drops
// the pending call if the window is destroyed first.
void Form1::PostMidiInput() {
  // From the input's own thread: the messages are taken on the window thread.
  QMetaObject::invokeMethod(
      this, [this] { TrapErrors(this, [this] { midi_->MidiWindowProc(); }); }, Qt::QueuedConnection);
}

void Form1::ShowMessage(std::string_view text) { ShowMessageBox(this, text, ProgramTitle()); }

// ---------------------------------------------------------------------------
// Saving

bool Form1::AskSaveModified() {
  if (!editor_.ProjectModified()) return true;
  const BoxAnswer answer = ShowMessageBox(this, GetMessageText("プロジェクトは変更されています。変更を保存しますか？"),
                                          ProgramTitle(), BoxButtons::YesNoCancel);
  if (answer == BoxAnswer::Cancel) return false;
  if (answer == BoxAnswer::Yes) return SaveProject();
  return true;
}

// Chooses the way to save from the project's path and reports whether it worked. The flag is set
// as the last step inside the trap, so an error on the way leaves the result false.
bool Form1::SaveProject() {
  const SaveRoute route = SaveRouteOf(Project.ProjectPath);
  if (route == SaveRoute::AskName) return SaveProjectAs();
  bool saved = false;
  TrapErrors(this, [&] {
    if (route == SaveRoute::ProjectFile) {
      SaveProjectFile(Project.ProjectPath);
    } else {
      // The batch route names the file it wrote: the same ".bat", or the
      // path followed by ".bat", which becomes the project's path.
      std::string path = Project.ProjectPath;
      WriteProjectBatch(*render_, song_, Project, path);
      Project.ProjectPath = path;
    }
    editor_.SetModified(false);
    saved = true;
  });
  return saved;
}

bool Form1::SaveProjectAs() {
  SaveFileRequest request;
  request.title = GetMessageText("名前を付けて保存");
  request.filter = "NESKスクリプト形式(*.nks)|*.nks|すべてのファイル(*.*)|*.*";
  request.filterIndex = 1;
  request.proposedName = ProposedSaveName(Project.ProjectPath, Project.ProjectName);
  request.promptOverwrite = true;
  request.pathMustExist = true;
  bool saved = false;
  // The dialog and the writing share one trap: cancelling and failing both return false.
  TrapErrors(this, [&] {
    const std::optional<std::string> chosen = GetSaveFileName(this, request);
    if (!chosen) return;
    // Written in the project file's format whatever the name's extension.
    SaveProjectFile(*chosen);
    // Changed only after the file is written, so a failed save leaves the project tied to its old
    // path.
    Project.ProjectPath = *chosen;
    UpdateTitle();
    AddHistory(Project.ProjectPath);
    saved = true;
  });
  return saved;
}

// Writes the shortened paths to the file while Project keeps its full ones, apart from the cache
// folder. An error in writing leaves both the cache folder and the modified flag unchanged.
void Form1::SaveProjectFile(const std::string& path) {
  const StoredProjectPaths stored = ShortProjectPaths(path, Project, CurrentProjectPlaces());
  ProjectSettings settings = RecoveryProject();  // the project's texts, with the paths shortened
  settings.VoiceDir = stored.VoiceDir;
  settings.OutFile = stored.OutFile;
  settings.CacheDir = stored.CacheDir;
  settings.Tool1 = stored.Tool1;
  settings.Tool2 = stored.Tool2;
  WriteProjectFile(path, settings, song_);
  // The project's cache follows the file's name once the file is written.
  Project.CacheDir = stored.FullCacheDir;
  editor_.SetModified(false);
}

// ---------------------------------------------------------------------------
// Shut-down

void Form1::CloseAudition() {
  // Stopped first, so no tick asks for the state of an audition that is being closed.
  tmrPlaying->stop();
  CloseAuditionFile();
}

void Form1::DeleteWorkFiles() {
  const std::string& dir = nesk::TempDir();
  // With an empty folder the names would become paths at the root of the drive, so nothing is
  // deleted.
  if (dir.empty()) return;
  for (const char* name : {"temp.bat", "temp_helper.bat", "regen.bat", "temp$$$.nks"}) DeleteFile(dir + "\\" + name);
}

void Form1::CleanRenderCache() { ApplyCacheCleanupRule(Project.CacheDir, EditorSettings(), std::time(nullptr)); }

void Form1::CloseMidi() {
  midi_->CloseMidiIn();
  midi_->CloseMidiOut();
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && event->mimeData()->urls().front().isLocalFile()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first dropped item counts; further files are ignored.
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenByPath(S(urls.front().toLocalFile()));
}

void Form1::closeEvent(QCloseEvent* event) {
  // Starts as true, so an error during shut-down still lets the window close instead of trapping
  // the user in it.
  bool closed = true;
  TrapErrors(this, [&] { closed = CloseMainWindow(*this); });
  if (closed) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace nesk
