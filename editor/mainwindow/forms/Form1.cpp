/*
 * Builds the Qt main window and ties it to MainWindowModel in both directions. Widget signals and
 * filtered events become model calls, mostly Trigger with the widget's object name, and the model
 * answers through the view methods near the end, which write into the widgets. The names are the
 * shared key: one string finds a command in the model's table, its action in actions_ and a list
 * in menuLists_. The model must exist before the Build methods, which bind to it, and the toolbar
 * before the roll, because the ruler's wiring uses the tempo box. Closing asks the model first,
 * unless EndProgram has set ending_.
 */
#include "mainwindow/Form1.h"

#include "mainwindow/FormEvents.h"
#include "mainwindow/LyricCollator.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "forms/FormSupport.h"
#include "forms/ResourceExport.h"
#include "forms/SmallForms.h"
#include "media/MciEngine.h"
#include "media/MidiSystemPorts.h"
#include "canvas/Geometry.h"
#include "mainwindow/Form1Names.h"
#include "mainwindow/Navigation.h"
#include "mainwindow/RollKeys.h"
#include "mainwindow/RulerLabels.h"
#include "pianoroll/RollPanel.h"
#include "pianoroll/RollMenuNames.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "render/Audition.h"
#include "services/Localisation.h"
#include "services/NoteNames.h"
#include "songdata/NoteData.h"

namespace nesk {

void Form1::QtClipboard::SetText(const std::string& text) { QApplication::clipboard()->setText(Q(text)); }

// The order of the steps carries dependencies: the roll panel comes before ui_, which is given its
// Picture2; ui_ and midiPorts_ come before the model, which keeps working with them; the model
// comes before everything that binds a command.
Form1::Form1(Form1Devices devices) : form_(this, kMainWindowName) {
  setObjectName(kMainWindowName);
  setWindowTitle(Q("ＮＥＳＫ"));
  setWindowIcon(QIcon(ProgramPicture(64)));

  rollPanel_ = new RollPanel(this);
  setCentralWidget(rollPanel_);
  statusBar()->setObjectName(kStatusBar);
  // Panels are numbered from 1 as the model numbers them, while kStatusPanels and panels_ count
  // from 0. Panel 3 has stretch 1 and so takes the width the other three leave over.
  for (int i = 1; i <= 4; ++i) {
    auto* panel = new QLabel;
    panel->setObjectName(kStatusPanels[i - 1]);
    statusBar()->addWidget(panel, i == 3 ? 1 : 0);
    panels_.push_back(panel);
  }
  resize(960, 640);
  // The factory captures this window, so the destructor registers an empty function under the same
  // name; otherwise an export after the window is gone would reach a dead form_.
  RegisterExportForm(kMainWindowName, [this] { return std::make_unique<BorrowedForm>(form_); });

  // No sound card and no MIDI device are normal states: the silent device
  // and empty port lists stand in.
  sound_ = devices.sound ? std::move(devices.sound) : CreateSystemSoundDevice();
  // Only a raw pointer is handed over. sound_ keeps the ownership, which is why the destructor has
  // to withdraw the device again.
  SetSoundDevice(sound_.get());
  midiPorts_ = devices.midi ? std::move(devices.midi) : CreateSystemMidiPorts();
  ui_ = std::make_unique<QtUiPort>(this, Roll().Picture2);
  model_ = std::make_unique<MainWindowModel>(*this, *ui_, clipboard_, midiPorts_.get());
  SetLyricMatcher(CollatorLyricMatcher());

  BuildMenus();
  BuildToolBar();
  BuildRoll();
  BuildViewControls();
  // Has to follow all the Build calls: it covers only the actions already in actions_, and
  // BuildViewControls is the last to add some (Mode2 and Trace).
  SyncCommandStates();

  tmrPlaying = new QTimer(this);
  tmrPlaying->setObjectName(kPlayTimer);
  tmrPlaying->setInterval(kPlayTimerIntervalMs);
  connect(tmrPlaying, &QTimer::timeout, this, [this] { model_->OnPlayTimer(); });
  // The play timer ticks for the window's whole life. The MIDI note timer below is left stopped
  // until SetTimerInterval and SetTimerEnabled give it a period and start it.
  tmrPlaying->start();
  tmrMidiNote = new QTimer(this);
  tmrMidiNote->setObjectName(kMidiNoteTimer);
  connect(tmrMidiNote, &QTimer::timeout, this, [this] { model_->OnMidiNoteTimer(); });
  setAcceptDrops(true);
}

// The model goes first, while the user port, the MIDI ports, the sound device and the roll's
// widgets it was given still exist. The global sound device is cleared only when it is still this
// window's own, so a device that somebody else has set since stays in place.
Form1::~Form1() {
  tmrPlaying->stop();
  model_.reset();
  if (GetSoundDevice() == sound_.get()) SetSoundDevice(nullptr);
  RegisterExportForm(kMainWindowName, {});
}

// A command widget runs the model's command of its name.
QAction* Form1::Bind(QAction* action) {
  // The name is copied into the closure and is also the map's key. The map holds one action per
  // name, so binding a second action under the same name would leave the first one out of
  // SyncCommandStates and the SetCommand methods, although its click would still run the command.
  const std::string name = S(action->objectName());
  actions_[name] = action;
  if (model_->Commands().IsToggle(name)) action->setCheckable(true);
  // Connected to triggered and not to toggled: Qt emits triggered for a user's action but not for
  // setChecked, so writing the model's state into the action does not run the command a second
  // time.
  connect(action, &QAction::triggered, this, [this, name] { model_->Trigger(name); });
  return action;
}

// Copies the state of each bound command from the model's table into its action. An empty caption
// in the table means that the text given when the action was built stays.
void Form1::SyncCommandStates() {
  CommandTable& table = model_->Commands();
  for (const auto& [name, action] : actions_) {
    action->setEnabled(table.Enabled(name));
    if (action->isCheckable()) action->setChecked(table.Checked(name));
    const std::string caption = table.Caption(name);
    if (!caption.empty()) action->setText(Q(caption));
  }
}

namespace {

// One line of a menu: a command with its caption (and, where it has them, its
// shortcut and check mark), or, with no caption, a named separator.
struct MenuRow {
  const char* name;
  std::string_view text = {};
  // The default value stands for "no shortcut"; BuildMenus compares against it before it sets one.
  QKeyCombination key = {};
  bool checkable = false;
};

}  // namespace

// The order of the calls is the order on screen: a submenu stands where menu() is called between
// two rows() calls, as the recent-files menu does between the file menu's two separators. The
// helpers also add what they make to form_, through which Localize reaches it.
void Form1::BuildMenus() {
  auto action = [this](QMenu* menu, const char* name, std::string_view text) {
    QAction* a = menu->addAction(Q(text));
    a->setObjectName(name);
    form_.AddControl(a, ControlKind::MenuItem);
    return Bind(a);
  };
  // A null parent puts the menu on the menu bar. The name goes on both the QMenu and its action
  // because they are looked up separately: PopupMenu searches for a QMenu, SetCommandVisible for a
  // QAction.
  auto menu = [this](QMenu* parent, const char* name, std::string_view text) {
    QMenu* m = parent ? parent->addMenu(Q(text)) : menuBar()->addMenu(Q(text));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    form_.AddControl(m->menuAction(), ControlKind::MenuItem);
    return m;
  };
  // A separator is not bound, so it has no entry in actions_; its object name is what lets
  // SetCommandVisible find and hide it.
  auto separator = [this](QMenu* parent, const char* name) {
    QAction* sep = parent->addSeparator();
    sep->setObjectName(name);
    form_.AddControl(sep, ControlKind::MenuItem);
    return sep;
  };
  auto rows = [&](QMenu* parent, std::initializer_list<MenuRow> lines) {
    for (const MenuRow& row : lines) {
      // An empty text is what marks a row as a separator, so a command listed here must have a
      // caption, even one whose caption the model replaces later.
      if (row.text.empty()) {
        separator(parent, row.name);
        continue;
      }
      QAction* a = action(parent, row.name, row.text);
      if (row.key != QKeyCombination()) a->setShortcut(QKeySequence(row.key));
      if (row.checkable) a->setCheckable(true);
    }
  };
  // Registers a menu section that SetMenuList fills. The placeholder becomes item 0, shown only
  // while the list is empty, and gets no command. Both maps must be filled together, since
  // SetMenuList looks up the parent menu without checking that it is there.
  auto list = [this](QMenu* parent, const char* name, QAction* placeholder) {
    placeholder->setObjectName(name);
    menuLists_[name] = {placeholder};
    listMenus_[name] = parent;
  };

  QMenu* mnFiles = menu(nullptr, kFileMenu, "ファイル(&F)");
  rows(mnFiles, {
      {kNewCommand, "新規(&N)..."},
      {kOpenCommand, "開く(&O)..."},
      {kSaveCommand, "保存(&S)"},
      {kSaveAsCommand, "名前をつけて保存(&A)..."},
      // Import, export and append.
      {kImportCommand, "インポート(&I)..."},
      {kExportCommand, "エクスポート(&E)..."},
      {kAppendLoadCommand, "追加で読込む(&P)..."},
      {kFileSeparator1},
  });
  QMenu* mnRecentFiles = menu(mnFiles, kRecentFilesMenu, "最近使ったファイル(&R)");
  // The placeholder here is a separator; the file entries are inserted right after it.
  list(mnRecentFiles, kRecentFileItems, mnRecentFiles->addSeparator());
  rows(mnFiles, {{kFileSeparator2}, {kQuitCommand, "終了(&Q)"}});

  QMenu* mnEdit = menu(nullptr, kEditMenu, "編集(&E)");
  rows(mnEdit, {
      {kUndoCommand, "元に戻す(&U)", Qt::CTRL | Qt::Key_Z},
      {kRedoCommand, "やり直し(&Y)"},
      // The edit commands on notes.
      {kEditSeparator1},
      {kCutCommand, "切り取り(&T)", Qt::CTRL | Qt::Key_X},
      {kCopyCommand, "コピー(&C)", Qt::CTRL | Qt::Key_C},
      {kPasteCommand, "貼り付け(&P)", Qt::CTRL | Qt::Key_V},
      {kDeleteCommand, "削除(&D)"},
      {kInsertRestCommand, "Rを挿入(&I)"},
      {kInsertFromListCommand, "音リストを表示(&L)..."},
      {kEditSeparator2},
      {kSelectAllCommand, "全て選択(&A)", Qt::CTRL | Qt::Key_A},
      {kSelectNotesCommand, "始音から終音まで選択(&B)", Qt::CTRL | Qt::Key_W},
      {kEditSeparator3},
      {kMoveUpCommand, "選択部分を上へ移動(&U)"},
      {kMoveDownCommand, "選択部分を下へ移動(&D)"},
      {kMoveByNumberCommand, "選択部分を数値で移動(&N)..."},
      {kMergeNotesCommand, "ノート結合(&M)", Qt::CTRL | Qt::Key_U},
      {kQuantizeCommand, "クォンタイズ(&Q)..."},
      {kRemoveRestsCommand, "休符の除去(&J)..."},
  });
  QMenu* mnSelect = menu(mnEdit, kSelectionMenu, "選択範囲(&O)");
  rows(mnSelect, {
      {kCrossFadeP2P3Command, "クロスフェード用Env(p2p3)(&N)"},
      {kCrossFadeP1P4Command, "クロスフェード用Env(p1p4)(&M)"},
      {kOptimizeCrossFadeCommand, "クロスフェード最適化(&C)"},
      {kResetEnvelopeCommand, "エンベロープを初期化(&R)"},
      {kEditEnvelopeCommand, "エンベロープ(&E)..."},
      {kApplyCorrectionCommand, "自動調整を適用する(&A)"},
      {kStretchCorrectionCommand, "Stretch補正(&S)"},
      {kPitchEditorCommand, "ピッチエディタ(&P)..."},
  });
  rows(mnEdit, {{kRangePropertyCommand, "選択部分のﾌﾟﾛﾊﾟﾃｨ(&R)..."}});

  // Takes the caption from the audition table, so that menu and table agree; a command with no
  // entry there shows its own name.
  auto caption = [](std::string_view name) {
    for (const AuditionMenuItem& item : kAuditionMenuItems) {
      if (item.Name == name) return item.Caption;
    }
    return name;
  };
  // The view switches and the search and navigation commands.
  QMenu* mnViewMenu = menu(nullptr, kViewMenu, "表示(&V)");
  rows(mnViewMenu, {
      {kZoomInCommand, "拡大(&I)"},
      {kZoomOutCommand, "縮小(&O)"},
      {kViewSeparator1},
      {kFourBeatsCommand, "４拍子(&4)", {}, true},
      {kThreeBeatsCommand, "３拍子(&3)", {}, true},
      {kViewSeparator2},
      {kTallerRowsCommand, "縦幅を拡大(&L)"},
      {kShorterRowsCommand, "縦幅を縮小(&S)"},
      {kViewSeparator3},
      {kShowCurveCommand, "曲線を表示(&H)", Qt::Key_F4, true},
  });
  QMenu* mnFind = menu(nullptr, kFindMenu, "検索(&S)");
  rows(mnFind, {
      {kSearchForwardCommand, "後へ検索(&F)", Qt::Key_F3},
      {kSearchBackwardCommand, "前へ検索(&S)", Qt::SHIFT | Qt::Key_F3},
      {kFindSeparator},
      {kNoteNextCommand, "次の音符へ移動(&N)", Qt::CTRL | Qt::Key_N},
      {kNoteBackCommand, "前の音符へ移動(&B)", Qt::CTRL | Qt::Key_B},
      {kSelectionTopCommand, "選択範囲の先頭(&C)"},
      {kSelectionEndCommand, "選択範囲の最後(&D)"},
      {kFirstNoteCommand, "先頭の音符へ移動(&F)"},
      {kLastNoteCommand, "最後の音符へ移動(&L)"},
      {kGotoTopCommand, "先頭へ移動(&T)"},
      {kGotoEndCommand, "最後へ移動(&E)"},
      {kGotoLabelCommand, "ラベルへ移動(&A)..."},
  });

  QMenu* mnProject = menu(nullptr, kProjectMenu, "プロジェクト(&P)");
  rows(mnProject, {
      {kGenerateCommand, "wavファイルを生成(&G)..."},
      {kProjectSettingsCommand, "プロジェクトのプロパティ(&R)"},
  });
  QMenu* mnOutputPlay = menu(mnProject, kOutputPlayMenu, kOutputPlayMenuCaption);
  for (const char* name : {kOutputPlayCommand, kOutputPauseCommand, kOutputStopCommand})
    action(mnOutputPlay, name, caption(name));

  QMenu* mnPlay = menu(nullptr, kPlayMenu, kPlayMenuCaption);
  const std::pair<const char*, QKeyCombination> playItems[] = {{kPlayCommand, Qt::Key_F5},
                                                                {kPlayAgainCommand, {}},
                                                                {kPauseCommand, Qt::Key_F6},
                                                                {kStopCommand, Qt::Key_F7},
                                                                {kSaveHeardCommand, {}}};
  for (const auto& [name, key] : playItems) {
    QAction* a = action(mnPlay, name, caption(name));
    if (key != QKeyCombination()) a->setShortcut(QKeySequence(key));
  }

  // The ruler's popup, opened by a right click on the ruler.
  QMenu* mnLabelTempo = new QMenu(Q("テスト（ラベル/テンポ）"), this);
  mnLabelTempo->setObjectName(kRulerMenu);
  mnLabelTempo->menuAction()->setObjectName(kRulerMenu);
  form_.AddControl(mnLabelTempo->menuAction(), ControlKind::MenuItem);
  QMenu* mnJumper = menu(mnLabelTempo, kJumpMenu, "移動");
  QAction* noLabel = mnJumper->addAction(Q("（なし）"));
  noLabel->setEnabled(false);
  // Labels go in behind this disabled item and ahead of the separator and the two selection
  // commands added next, because SetMenuList inserts after the list's last item and does not
  // append to the menu.
  list(mnJumper, kJumpItems, noLabel);
  rows(mnJumper, {
      {kJumpSeparator},
      {kRulerSelectionTopCommand, "選択範囲の先頭"},
      {kRulerSelectionEndCommand, "選択範囲の最後"},
  });
  rows(mnLabelTempo, {
      {kAddLabelCommand, "ここにラベルを追加"},
      {kRenameLabelCommand, "ラベルを変更"},
      {kDeleteLabelCommand, "ラベルを削除"},
      {kRulerTempoSeparator},
      {kRulerTempoCommand, "テンポ..."},
      {kDeleteTempoCommand, "テンポを削除"},
  });

  // The roll's popups: the note menu, the empty-space menu and the aliases
  // of a note's lyric (their items are shown and captioned by the model).
  auto popup = [this](const char* name, std::string_view text) {
    QMenu* m = new QMenu(Q(text), this);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    form_.AddControl(m->menuAction(), ControlKind::MenuItem);
    return m;
  };
  QMenu* mnTest = popup(kNoteMenu, "テスト");
  rows(mnTest, {
      {kGenerateItem, "生成・再生♪"},
      {kPlayOnlyItem, "再生のみ♪"},
      {kCleanCacheItem, "キャッシュをクリア"},
      {kNoteMenuSeparator1},
      {kCutNoteItem, "切り取り"},
      {kCopyNoteItem, "コピー"},
      {kPasteNoteItem, "貼り付け"},
      {kDeleteNoteItem, "削除"},
      {kNoteMenuSeparator2},
      {kEnvelopeItem, "エンベロープ..."},
      {kPitchItem, "ピッチ..."},
      {kTempoItem, "テンポ..."},
      {kPropertySeparator},
      {kPropertyItem, "プロパティ"},
  });
  QMenu* mnTest2 = popup(kRollMenu, "テスト２");
  rows(mnTest2, {
      {kWordListItem, "音リスト..."},
      {kInsertNoteItem, "挿入..."},
      {kRollMenuSeparator},
      {kPasteHereItem, "貼り付け"},
      {kSelectAllItem, "全て選択"},
      {kReleaseSelectItem, "選択解除"},
  });
  QMenu* mnTest3 = popup(kSampleMenu, "テスト３");
  list(mnTest3, kSampleItems, mnTest3->addAction(Q("0")));

  // The Mode2 point popup, opened by a right press on a pitch point or a
  // vibrato handle; the roll decides which items show.
  QMenu* mnTest4 = popup(kPitchPointMenu, "テスト４");
  // The check marks only show the current shape: each PopupRequest brings its own values, and
  // PopupMenu sets them just before the menu opens.
  rows(mnTest4, {
      {kShapeItems[0], "S形", {}, true},
      {kShapeItems[1], "直線", {}, true},
      {kShapeItems[2], "R形", {}, true},
      {kShapeItems[3], "J形", {}, true},
      {kShapeSeparator},
      {kAddPointItem, "点を増やす"},
      {kRemovePointItem, "点を減らす"},
      {kAddVibratoItem, "ビブラートを追加"},
      {kRemoveVibratoItem, "ビブラートを解除"},
      {kPointSettingsSeparator},
      {kPointSettingsItem, "設定..."},
  });

  QMenu* mnTools = menu(nullptr, kToolsMenu, "ツール(&T)");
  // The automatic note tools (also popped up by the roll), the default note
  // settings and the voice-bank editors; the note property and sound list
  // items are in the roll's popups.
  QMenu* mnNoteTools = menu(mnTools, kNoteToolsMenu, "組み込みツール(&U)");
  rows(mnNoteTools, {
      {kAutoVibratoCommand, "波打たせる(&B)..."},
      {kAutoCombineCommand, "母音結合(&C)..."},
      {kAutoPitchCommand, "オートピッチ(&A)..."},
      {kOmakaseCommand, "おま☆かせ(&M)..."},
      {kRarivazIzarizCommand, "&RarivazIzariz..."},
      {kVolumeFuncCommand, "&DuzaviDovirurerivo..."},
  });
  rows(mnTools, {
      {kToolsSeparator1},
      {kDefaultBaseCommand, "基本設定(&B)..."},
      {kDefaultEnvelopeCommand, "エンベロープ(&E)..."},
      {kDefaultPitchCommand, "ピッチコントロール(&P)..."},
      {kEditAliasCommand, "原音の設定(&S)..."},
      {kEditPrefixMapCommand, "prefixmapを編集(&P)..."},
      {kToolsSeparator2},
  });
  QMenu* mnPluginParent = menu(mnTools, kPluginMenu, "プラグイン(&N)");
  list(mnPluginParent, kPluginItems, mnPluginParent->addAction(Q("(なし)")));
  rows(mnPluginParent, {
      {kPluginSeparator},
      {kReloadPluginsCommand, "リロード(&R)"},
      {kPluginFolderCommand, "プラグインフォルダを開く(&O)"},
  });
  rows(mnTools, {{kOptionsCommand, "オプション(&O)..."}});

  QMenu* mnHelp = menu(nullptr, kHelpMenu, "ヘルプ(&H)");
  rows(mnHelp, {
      {kReadmeCommand, "ReadMe.txt(&R)..."},
      {kVersionCommand, "バージョン情報(&A)..."},
  });
}

// Must run before BuildRoll, whose BuildRuler styles and hooks the tempo box created here.
void Form1::BuildToolBar() {
  toolBar_ = addToolBar(Q("Toolbar"));
  toolBar_->setObjectName(kMainToolbar);
  toolBar_->setMovable(false);
  auto button = [this](const char* name, std::string_view text, std::string_view tip = {}) {
    QAction* a = toolBar_->addAction(Q(text));
    a->setObjectName(name);
    if (!tip.empty()) a->setToolTip(Q(tip));
    return Bind(a);
  };
  button(kMidiConnectToggle, "IN", "MIDI IN 接続");
  button(kMidiInToggle, "♪", "MIDI音符入力");
  button(kMidiMonitorToggle, "OUT", "MIDI OUT モニタ");
  button(kSyncScrollToggle, "Sync", "Auto Scroll with MTC or MIDI Clock");
  // The button that renders the Mode2 curves (shown only in Mode2).
  button(kRenderButton, "Render", "ピッチ曲線をレンダリングします");
  // The starting visibility follows the Mode2 command's checked state. Bind has already entered
  // the button in actions_, so it is found by name.
  SetCommandVisible(kRenderButton, model_->Commands().Checked(kMode2Toggle));
  toolBar_->addSeparator();
  // The cross-fade buttons, twins of the selection submenu's items.
  button(kCrossFadeP2P3Button, "p2p3", "クロスフェードのエンベロープをp2とp3で設定");
  button(kCrossFadeP1P4Button, "p1p4", "クロスフェードのエンベロープをp1とp4で設定");
  button(kOptimizeCrossFadeButton, "XF", "クロスフェード最適化");
  button(kApplyCorrectionButton, "AC", "パラメータ自動調整を適用")
      ->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  toolBar_->addSeparator();
  txtTempo = new QLineEdit;
  txtTempo->setObjectName(kTempoBox);
  // The user cannot type a tempo here: the text arrives through SetControlText, and a click opens
  // the model's tempo question.
  txtTempo->setReadOnly(true);
  txtTempo->setMaximumWidth(70);
  toolBar_->addWidget(txtTempo);
  Text2 = new QLineEdit;
  Text2->setObjectName(kEntryLine);
  Text2->setMinimumWidth(200);
  toolBar_->addWidget(Text2);
  // textEdited reports only the user's typing. Text that SetControlText writes does not come back
  // to the model as an edit.
  connect(Text2, &QLineEdit::textEdited, this, [this](const QString& text) { model_->EntryLineEdited(S(text)); });
  Text2->setToolTip(Q("歌詞入力欄"));
  // The lyric entry line's double-click (its buttons cmdLyricIns and
  // cmdLyricRepl are the roll's toolbar buttons).
  OnDoubleClick(Text2, [this] { model_->Trigger(kEntryLineDoubleClick); });
}

// The roll's controls: every user action goes to the model; the widgets show
// what the model's passes drew and mirror its scroll values.
void Form1::BuildRoll() {
  RollWidgets& w = Roll();
  // Adding the roll's buttons, label and check boxes to form_ puts them within reach of Localize,
  // like the menu items.
  for (const auto& [name, button] : w.buttons) form_.AddControl(button, ControlKind::CommandButton);
  form_.AddControl(w.lblVoice, ControlKind::Label);
  form_.AddControl(w.chkView, ControlKind::CheckBox);
  form_.AddControl(w.chkCurve, ControlKind::CheckBox);
  w.onCommand = [this](const std::string& command) { model_->Trigger(command); };
  w.onHScroll = [this](int value) { model_->HScrollChanged(value); };
  w.onVScroll = [this](int value) { model_->VScrollChanged(value); };
  WireKeyboardStrip(w, model_->Roll(), *model_);
  w.Picture2->onPress = [this](const canvas::PointerEvent& e) { model_->RollPress(e); };
  w.Picture2->onMove = [this](const canvas::PointerEvent& e) { model_->RollMove(e); };
  w.Picture2->onRelease = [this](const canvas::PointerEvent& e) { model_->RollRelease(e); };
  w.Picture2->onFocusLost = [this] { RollFocusLost(*model_); };
  w.Picture2->onEscape = [this] { model_->RollAbort(); };
  // The model receives addresses of objects that belong to the roll's widgets. They stay valid
  // because the destructor deletes the model before Qt deletes the child widgets.
  model_->SetTextMeasures(&w.KeyboardMeasure(), &w.RulerMeasure());
  BuildRuler();
  BuildLyricBox();
  rollPanel_->onResize = [this](double width, double height) { model_->ResizeRoll(width, height); };
}

namespace {

// Runs a call when a watched widget gets an event of one type.
class EventHook : public QObject {
 public:
  // The watched widget becomes the parent and deletes the hook with itself, so callers can write a
  // bare new and keep no pointer.
  EventHook(QObject* watched, QEvent::Type type, std::function<void()> call)
      : QObject(watched), type_(type), call_(std::move(call)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // The call runs before the widget handles the event, and returning false then lets the widget
    // handle it as usual.
    if (event->type() == type_) call_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> call_;
};

// Lets a call see a watched widget's events first; true swallows the event.
class EventFilter : public QObject {
 public:
  // Owned by the watched widget in the same way as EventHook. The call gets every event of the
  // widget, so it has to check the type first and return false for what it does not want.
  EventFilter(QObject* watched, std::function<bool(QEvent*)> call) : QObject(watched), call_(std::move(call)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override { return call_(event); }

 private:
  std::function<bool(QEvent*)> call_;
};

// The key code of a released key as the roll's shortcuts take it (letters
// as their capitals, Enter 13, the arrows 37 and 39), 0 for other keys.
int RollKeyCode(int key) {
  // Qt's codes for the letter keys are the ASCII capitals, so V arrives as 86 with or without
  // Shift and needs no conversion.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return kKeyEnter;
  if (key == Qt::Key_Left) return kKeyLeft;
  if (key == Qt::Key_Right) return kKeyRight;
  return 0;
}

// Packs the modifiers into the bits that RollKeyDown and RollKeyUp take (1 Shift, 2 Ctrl, 4 Alt),
// so that Ctrl+Shift arrives as 3.
int ShiftOf(Qt::KeyboardModifiers modifiers) {
  return ((modifiers & Qt::ShiftModifier) ? canvas::kShiftKey : 0) |
         ((modifiers & Qt::ControlModifier) ? canvas::kCtrlKey : 0) |
         ((modifiers & Qt::AltModifier) ? canvas::kAltKey : 0);
}

}  // namespace

// The lyric box over the roll (Enter commits and moves on, Escape cancels,
// losing the focus commits), the roll's keys, taken as they are released on
// the roll itself, and its double click.
void Form1::BuildLyricBox() {
  RollWidgets& w = Roll();
  // The box is a child of the roll's surface: its position counts from the roll's corner, and the
  // roll's key filter below recognises it through this parentage.
  Text1 = new QLineEdit(w.Picture2);
  Text1->setObjectName(kLyricBox);
  Text1->setFont(QFont(Q("ＭＳ ゴシック"), 9));
  Text1->setText(Q("あ"));
  Text1->hide();
  connect(Text1, &QLineEdit::textEdited, this, [this](const QString& text) { LyricBoxEdited(*model_, S(text)); });
  connect(Text1, &QLineEdit::returnPressed, this, [this] { LyricBoxEnter(*model_); });
  new EventFilter(Text1, [this](QEvent* event) {
    // Swallowing Escape keeps it from going up to the roll, the box's parent, which has an Escape
    // handling of its own (onEscape aborts a drag).
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      LyricBoxEscape(*model_);
      return true;
    }
    // Hiding the box from code while it has the focus also raises this event. That is harmless
    // after Enter or Escape, because LyricBoxFocusLost does nothing once the model holds the box
    // as hidden.
    if (event->type() == QEvent::FocusOut) {
      // Opening a menu leaves the box open; any other loss commits it.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) LyricBoxFocusLost(*model_);
    }
    return false;
  });
  canvas::CanvasSurface* roll = w.Picture2;
  new EventFilter(roll, [this, roll](QEvent* event) {
    // A press is seen first as the shortcut check (a menu shortcut then takes
    // it, and no KeyPress follows); its modifiers are kept for the release.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyRelease && type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
    // A key the lyric box left unhandled comes up to the roll: not a shortcut.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != roll && roll->isAncestorOf(focus)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A held key produces a stream of repeated presses and releases. Dropping them makes the
    // command run once, at the real release.
    if (key->isAutoRepeat()) return false;
    const int code = RollKeyCode(key->key());
    if (code == 0) return false;
    if (type == QEvent::KeyRelease) {
      RollKeyUp(*model_, code, ShiftOf(key->modifiers()));
    } else {
      // One press can come here twice, first as ShortcutOverride and then as KeyPress, with the
      // same code and modifiers. RollKeyDown must therefore stay harmless when repeated; its
      // record holds one entry per key code.
      RollKeyDown(*model_, code, ShiftOf(key->modifiers()));
    }
    // Nothing is swallowed or accepted, so a menu shortcut such as Ctrl+C still gets its key after
    // the roll has noted it.
    return false;
  });
  roll->onDoubleClick = [this](const canvas::PointerEvent&) { RollDoubleClick(*model_); };
}

void Form1::ShowLyricBox(const LyricBoxState& box) {
  if (!box.visible) {
    Text1->hide();
    return;
  }
  // The right and bottom edges are converted and the left and top subtracted, instead of
  // converting width and height by themselves. The far edges then round like any other roll
  // coordinate and do not drift by a pixel against the note.
  const int left = canvas::TwipsToPixels(box.left), top = canvas::TwipsToPixels(box.top);
  Text1->setGeometry(left, top, canvas::TwipsToPixels(box.left + box.width) - left,
                     canvas::TwipsToPixels(box.top + box.height) - top);
  // setText does not emit textEdited, so filling the box is not taken for typing. The whole text
  // is selected so that the first character typed replaces the old lyric.
  Text1->setText(Q(box.text));
  Text1->selectAll();
  Text1->show();
  Text1->raise();
  Text1->setFocus();
}

// The ruler's mouse, its label box (Enter hands the focus to the roll; losing
// the focus commits) and the tempo box, which only a click changes.
void Form1::BuildRuler() {
  RollWidgets& w = Roll();
  w.Picture4->onPress = [this](const canvas::PointerEvent& e) { RulerPress(*model_, e); };
  w.Picture4->onRelease = [this](const canvas::PointerEvent& e) { RulerRelease(*model_, e); };
  txtLabel = new QLineEdit(w.Picture4);
  txtLabel->setObjectName(kLabelBox);
  txtLabel->setFrame(false);
  txtLabel->setStyleSheet("QLineEdit { background: rgb(255, 255, 192); }");
  txtLabel->hide();
  // Enter does not commit by itself. Moving the focus raises the FocusOut caught below, so both
  // ways of finishing run through the same single commit.
  connect(txtLabel, &QLineEdit::returnPressed, this, [this] { Roll().Picture2->setFocus(); });
  // The model is not told of the typing here, unlike with the lyric box, so the text is read from
  // the widget at the moment the focus leaves.
  new EventHook(txtLabel, QEvent::FocusOut, [this] { CommitLabelEditor(*model_, S(txtLabel->text())); });
  txtTempo->setAlignment(Qt::AlignRight);
  txtTempo->setStyleSheet("QLineEdit { background: rgb(255, 255, 192); color: blue; }");
  new EventHook(txtTempo, QEvent::MouseButtonPress, [this] {
    // TempoBoxClick asks the user in a modal box. Queuing it lets the line edit finish its mouse
    // press first; a direct call would hold the press up until the box is answered.
    QMetaObject::invokeMethod(this, [this] { TempoBoxClick(*model_); }, Qt::QueuedConnection);
  });
}

// The Mode2 switches, the select and draw buttons, the length of drawn notes
// and the quantize unit on the toolbar's second row; a click on the status
// bar tells the model which panel it hit.
void Form1::BuildViewControls() {
  // A second row, so that the window at its opening size hides none of them.
  addToolBarBreak();
  // From here on toolBar_ means the second row; the first one is no longer held by a member.
  toolBar_ = addToolBar(Q("View"));
  toolBar_->setObjectName(kViewToolbar);
  toolBar_->setMovable(false);
  // The Mode2 switch and the trace switch (shown only in Mode2).
  const std::pair<const char*, const char*> switches[] = {{kMode2Toggle, "Mode2"}, {kTraceToggle, "Trace"}};
  const char* tips[] = {"自動ピッチモードを切り替えます", "トレースモード"};
  for (size_t i = 0; i < 2; ++i) {
    QAction* a = toolBar_->addAction(Q(switches[i].second));
    a->setObjectName(switches[i].first);
    a->setToolTip(Q(tips[i]));
    Bind(a);
  }
  auto* modes = new QButtonGroup(this);
  for (int index = 0; index < 2; ++index) {
    auto* b = new QToolButton;
    b->setObjectName(kModeButtons);
    // Both buttons carry the same object name, so this property is what tells them apart when
    // SetListIndex looks for the one to check.
    b->setProperty("index", index);
    b->setText(Q(index == 0 ? "↖" : "✎"));
    b->setCheckable(true);
    b->setChecked(index == 0);
    // Without the focus policy a click would take the focus from the roll or the lyric box, which
    // abandons a drag or commits the lyric.
    b->setFocusPolicy(Qt::NoFocus);
    modes->addButton(b, index);
    toolBar_->addWidget(b);
  }
  // idClicked comes from clicks only, so SetListIndex can check a button without running the
  // command again.
  connect(modes, &QButtonGroup::idClicked, this, [this](int index) { model_->Trigger(kModeButtons, index); });
  // A labelled drop-down list of lengths whose choice runs the model's
  // command of its name: the length of drawn notes, and the unit that
  // drawing, moving and stretching notes snap to.
  auto lengths = [this](const char* caption, const char* name, const std::vector<NoteLengthChoice>& choices,
                        int32_t current) {
    toolBar_->addWidget(new QLabel(Q(caption)));
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    for (const NoteLengthChoice& choice : choices) combo->addItem(Q(choice.Text), choice.Length);
    combo->setCurrentIndex(current);
    const std::string command = name;
    // activated reports the user's choice, also when the same entry is picked again, and stays
    // silent for setCurrentIndex. SetListIndex relies on that silence.
    connect(combo, &QComboBox::activated, this, [this, command](int index) { model_->Trigger(command, index); });
    toolBar_->addWidget(combo);
  };
  lengths("Length", kLengthList, NoteLengthChoices(), model_->View().LengthIndex);
  lengths("Quantize", kQuantizeList, QuantizeChoices(), model_->View().QuantizeIndex);
  // The voice bank's picture over the roll's corner; a click shows the
  // bank's profile.
  Image1 = new QLabel(rollPanel_);
  Image1->setObjectName(kVoicePicture);
  Image1->setGeometry(canvas::TwipsToPixels(60), canvas::TwipsToPixels(60), canvas::TwipsToPixels(900),
                      canvas::TwipsToPixels(660));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The widget is a plain label with no click signal, so the mouse release stands in for one.
  new EventHook(Image1, QEvent::MouseButtonRelease, [this] { model_->Trigger(kVoicePicture); });
  for (size_t i = 0; i < panels_.size(); ++i) {
    // The number is 1 for the first panel, as in SetStatusPanel, and is captured by value so that
    // each hook keeps its own.
    const int32_t panel = static_cast<int32_t>(i) + 1;
    new EventHook(panels_[i], QEvent::MouseButtonPress, [this, panel] { model_->Trigger(kStatusBar, panel); });
  }
}

RollWidgets& Form1::Roll() { return rollPanel_->Widgets(); }

void Form1::ShowLabelEditor(const LabelEditorState& box) {
  if (!box.visible) {
    txtLabel->hide();
    return;
  }
  const int left = canvas::TwipsToPixels(box.left), top = canvas::TwipsToPixels(box.top);
  // At least as tall and wide as its text in the font in use.
  const QFontMetrics font = txtLabel->fontMetrics();
  const QMargins margins = txtLabel->textMargins();
  // The size is settled once, at opening: the 180 twips and the given width are minimums that a
  // larger font or a longer label exceeds. Typing more afterwards scrolls inside the box and does
  // not widen it.
  const int height = std::max(canvas::TwipsToPixels(box.top + 180) - top, font.height() + 2 + margins.top() +
                                                                               margins.bottom());
  const int width = std::max(canvas::TwipsToPixels(box.left + box.width) - left,
                             font.horizontalAdvance(Q(box.text)) + 8 + margins.left() + margins.right());
  txtLabel->setGeometry(left, top, width, height);
  txtLabel->setText(Q(box.text));
  txtLabel->show();
  // The box must really get the focus, since losing it is the only event that commits the label.
  txtLabel->setFocus();
}

// ---------------------------------------------------------------------------
// MainWindowView

void Form1::Repaint(std::string_view surfaceName) {
  // The name says what has changed, and the data is fetched from the model's last frames, so the
  // model has to finish a frame before it asks for the repaint. A name that matches none of the
  // tests does nothing.
  RollWidgets& w = Roll();
  if (surfaceName == surface::kRollGrid) w.ShowGrid(model_->LastGridFrame());
  if (surfaceName == surface::kRollNotes) w.ShowNotes(model_->LastNotesFrame());
  if (surfaceName == surface::kRollPaint) w.Picture2->Replay(model_->LastRollPaint());
  if (surfaceName == surface::kRollGrid || surfaceName == surface::kRollNotes ||
      surfaceName == surface::kRollFeedback) {
    w.Mirror(model_->Roll());
    // While the ruler's popup is open the model may already have hidden the frame; the overlay is
    // left alone until PopupMenu's closing handler refreshes it.
    if (!rulerFrameHeld_) w.Picture4->SetOverlay(RulerOverlay(model_->Ruler()));
  }
  if (surfaceName == surface::kVoiceInfo) {
    panels_[1]->setText(Q(model_->VoiceName));
    // An empty name clears the second status panel but leaves the label over the roll with its
    // previous text.
    if (!model_->VoiceName.empty()) w.lblVoice->setText(Q(model_->VoiceName));
    // The picture label is created last of all, in BuildViewControls, so a repaint asked for
    // during the earlier building finds none yet.
    if (!Image1) return;
    const QPixmap picture(Q(NativePath(model_->VoicePicture)));
    // Clearing matters when the new bank has no readable picture: the previous bank's would
    // otherwise remain.
    if (model_->VoicePicture.empty() || picture.isNull()) {
      Image1->clear();
    } else {
      Image1->setPixmap(picture.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  }
}

void Form1::PlaceRoll(const RollWindowLayout& layout) { Roll().Place(layout); }

void Form1::SetRollCursor(RollCursor cursor) {
  // The arrow is the starting value, so a cursor kind without a test below shows the arrow.
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (cursor == RollCursor::Cross) shape = Qt::CrossCursor;
  if (cursor == RollCursor::SizeNS) shape = Qt::SizeVerCursor;
  if (cursor == RollCursor::SizeWE) shape = Qt::SizeHorCursor;
  if (cursor == RollCursor::Draw) shape = Qt::PointingHandCursor;
  Roll().Picture2->setCursor(shape);
}

// The roll's popup menus open without a nested event loop. Menus this window
// does not hold yet are left closed.
void Form1::PopupMenu(const PopupRequest& request) {
  QMenu* menu = findChild<QMenu*>(Q(request.menu));
  if (!menu) return;
  // All changes are made before the menu opens and stay until another call changes them, so a
  // request has to name every item whose state may differ from last time. Visibility also reaches
  // separators and submenus; captions and check marks reach only bound actions.
  for (const auto& [name, shown] : request.visible) SetCommandVisible(name, shown);
  for (const auto& [name, caption] : request.captions) SetCommandCaption(name, caption);
  for (const auto& [name, on] : request.checked) SetCommandChecked(name, on);
  if (request.menu == kRulerMenu) {
    // The ruler's frame stays up while its popup is open (the popup does
    // not hold up the release that hides it).
    Roll().Picture4->SetOverlay(RulerOverlay(model_->Ruler()));
    rulerFrameHeld_ = true;
    // The connection is made anew at each opening, so it must remove itself after one use or the
    // handlers would pile up. When the menu closes, the frame is drawn again from the model's
    // present state, which normally hides it.
    connect(
        menu, &QMenu::aboutToHide, this,
        [this] {
          rulerFrameHeld_ = false;
          Roll().Picture4->SetOverlay(RulerOverlay(model_->Ruler()));
        },
        Qt::SingleShotConnection);
  }
  // popup returns at once: the caller goes on while the menu is still open, and a choice arrives
  // later as a triggered signal.
  menu->popup(QCursor::pos());
}

void Form1::SetTimerInterval(std::string_view name, int32_t ms) {
  // Only the MIDI note timer can be changed from outside; the play timer keeps the interval set in
  // the constructor, and other names are ignored.
  if (name == kMidiNoteTimer) tmrMidiNote->setInterval(ms);
}

void Form1::SetTitle(const std::string& title) { setWindowTitle(Q(title)); }

void Form1::SetStatusPanel(int32_t panel, const std::string& text) {
  if (panel < 1 || panel > static_cast<int32_t>(panels_.size())) return;
  panels_[panel - 1]->setText(Q(text));
  // repaint draws immediately, so the text appears even while the model is busy and does not
  // return to the event loop.
  panels_[panel - 1]->repaint();
}

void Form1::SetCommandEnabled(std::string_view name, bool enabled) {
  // A name without an action here is passed over, so the model may address commands for which this
  // window has no widget.
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setEnabled(enabled);
}

void Form1::SetCommandChecked(std::string_view name, bool checked) {
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setChecked(checked);
}

void Form1::SetCommandCaption(std::string_view name, const std::string& caption) {
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setText(Q(caption));
}

void Form1::SetCommandVisible(std::string_view name, bool visible) {
  if (auto it = actions_.find(name); it != actions_.end()) {
    it->second->setVisible(visible);
  } else if (QAction* item = findChild<QAction*>(Q(name))) {
    item->setVisible(visible);  // a separator or a submenu
  }
}

// Makes item i show captions[i - 1], with item 0 as the placeholder. Items are added when needed
// and never deleted: three captions on a new list create items 1 to 3, and a later call with one
// caption reuses item 1 and hides 2 and 3. A name that BuildMenus did not register is ignored.
void Form1::SetMenuList(std::string_view name, const std::vector<std::string>& captions) {
  auto it = menuLists_.find(name);
  if (it == menuLists_.end()) return;
  std::vector<QAction*>& items = it->second;
  QMenu* parent = listMenus_.find(name)->second;
  const std::string list(name);
  while (items.size() <= captions.size()) {
    const int32_t index = static_cast<int32_t>(items.size());
    // New items follow the list's last one, ahead of what the menu holds after it.
    const QList<QAction*> all = parent->actions();
    const qsizetype at = all.indexOf(items.back());
    QAction* item = new QAction(parent);
    // With nothing behind the last item the position is null, and insertAction then appends to the
    // menu.
    parent->insertAction(at >= 0 && at + 1 < all.size() ? all[at + 1] : nullptr, item);
    item->setObjectName(Q(list));
    // The index is fixed when the item is created and counts from 1, so the command always
    // receives the caption's position plus one, whatever text the item shows at the time.
    connect(item, &QAction::triggered, this, [this, list, index] { model_->Trigger(list, index); });
    items.push_back(item);
  }
  for (size_t i = 1; i < items.size(); ++i) {
    const bool shown = i <= captions.size();
    if (shown) {
      QString text = Q(captions[i - 1]);
      // Qt takes a single & in a menu text as the mark of an access key; doubled, a file named
      // "A&B" is shown with its & intact.
      text.replace("&", "&&");
      items[i]->setText(text);
    }
    items[i]->setVisible(shown);
  }
  items[0]->setVisible(captions.empty());
}

void Form1::SetControlText(std::string_view name, const std::string& text) {
  if (name == kEntryLine) Text2->setText(Q(text));
  if (name == kTempoBox) txtTempo->setText(Q(text));
}

void Form1::SetListIndex(std::string_view name, int32_t index) {
  if (name == kLengthList || name == kQuantizeList) {
    if (auto* combo = findChild<QComboBox*>(Q(name))) combo->setCurrentIndex(index);
  } else if (name == kModeButtons) {
    // Checking one button unchecks the other, because both are in one button group, and groups are
    // exclusive by default.
    for (QToolButton* b : findChildren<QToolButton*>(kModeButtons))
      if (b->property("index").toInt() == index) b->setChecked(true);
  }
}

// The scroll bars show the roll's values, which the model already holds.
void Form1::SetScrollRange(std::string_view, int32_t, int32_t) { Roll().Mirror(model_->Roll()); }
void Form1::SetScrollValue(std::string_view, int32_t) { Roll().Mirror(model_->Roll()); }

void Form1::SetFocus(std::string_view name) {
  // A name that matches none of the three, an empty one included, brings the window to the front
  // and gives the focus to the window itself.
  if (name == kEntryLine) {
    Text2->setFocus();
  } else if (name == kRollSurface) {
    Roll().Picture2->setFocus();
  } else if (name == kLyricBox) {
    Text1->setFocus();
  } else {
    activateWindow();
    setFocus();
  }
}

// Asks for the key's state at this moment; the modifiers stored with the last event could be out
// of date.
bool Form1::ShiftHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

// Gives the name of the focused text box or the roll, in the same names that SetFocus and
// SendEditKey take. An empty result covers every other case, the label box among them.
std::string Form1::FocusedControl() {
  if (Text2->hasFocus()) return kEntryLine;
  if (Text1->hasFocus()) return kLyricBox;
  if (txtTempo->hasFocus()) return kTempoBox;
  if (Roll().Picture2->hasFocus()) return kRollSurface;
  return {};
}

// Carries out an edit shortcut directly on a text box: the letters C, X, V and A stand for copy,
// cut, paste and select all. Another letter or an unknown box has no effect.
void Form1::SendEditKey(std::string_view name, char letter) {
  QLineEdit* box = name == kEntryLine ? Text2 : name == kLyricBox ? Text1 : name == kTempoBox ? txtTempo : nullptr;
  if (!box) return;
  if (letter == 'C') box->copy();
  if (letter == 'X') box->cut();
  if (letter == 'V') box->paste();
  if (letter == 'A') box->selectAll();
}

// ending_ has to be set before close, because close runs closeEvent at once and that would
// otherwise ask the model again. quit then ends the event loop even if another window is still
// open.
void Form1::EndProgram() {
  ending_ = true;
  close();
  QCoreApplication::quit();
}

void Form1::EnableWindow(bool enabled) { setEnabled(enabled); }

// Reports the area inside the window frame in pixels, the same measure that Place sets.
// WindowState is 0 normal, 1 minimised, 2 maximised; minimised is tested first because a maximised
// window that is then minimised counts as both. For a maximised window the size is the maximised
// one, not the size it would return to.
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
  // The conversion to int cuts the fraction off, so 100.9 becomes 100.
  setGeometry(int(left), int(top), int(width), int(height));
}

bool Form1::SetIconFile(const std::string& path) {
  QIcon icon(Q(NativePath(path)));
  if (icon.isNull()) return false;
  setWindowIcon(icon);
  return true;
}

// Works through form_, so a control has to be added there when it is built; the toolbars' own
// buttons and lists are not added in this window's Build methods.
void Form1::Localize() {
  LocalizeMenus(form_);
  LocalizeLabelsButtons(form_);
}

void Form1::SetTimerEnabled(std::string_view name, bool enabled) {
  if (name != kMidiNoteTimer) return;
  if (enabled) {
    // Starting a timer that already runs begins its interval again from zero.
    tmrMidiNote->start();
  } else {
    tmrMidiNote->stop();
  }
}

// User input is let through as well, so a command, a timer tick or a close can run inside this
// call. Callers must expect the model's state to have changed when it returns.
void Form1::LetEventsThrough() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Form1::PostToWindowThread(std::function<void()> call) {
  // The call is queued even when made from the window's own thread, so it never runs before this
  // method returns. Qt discards it if the window is destroyed first.
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Dropped files and closing

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  // Only the first entry decides whether the drop is accepted; dropEvent picks the local files out
  // of the rest.
  if (event->mimeData()->hasUrls() && event->mimeData()->urls().front().isLocalFile()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(S(url.toLocalFile()));
  }
  // Without a local file the event stays unaccepted and the model hears nothing.
  if (paths.empty()) return;
  event->acceptProposedAction();
  model_->OpenDroppedFiles(paths);
}

void Form1::closeEvent(QCloseEvent* event) {
  // EndProgram has already decided, so the model is not asked a second time.
  if (ending_) {
    event->accept();
    return;
  }
  // Starts as true and changes only when CloseMainWindow returns its answer; if Guard came back
  // without one, the window would close. A false answer keeps the window open through ignore.
  bool closed = true;
  model_->Guard([&] { closed = model_->CloseMainWindow(); });
  if (closed) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace nesk
