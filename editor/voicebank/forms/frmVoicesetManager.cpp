/*
 * Shows a voicebank's entries in a table with edit boxes, menus and buttons, while model_ holds
 * the rows, the selection, the box texts and the folder. Input is copied into the model first, a
 * command then runs through Run, and SyncFromModel rebuilds the view from the model. The model
 * calls back into the dialog for questions, messages and load status. ShowDialog brackets a
 * session with BeginDialog and EndDialog, and syncing_ keeps the view's own updates from being
 * taken for user input.
 */
#include "voicebank/forms/frmVoicesetManager.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include "forms/FormSupport.h"
#include "forms/QtLocalizableForm.h"
#include "services/Localisation.h"
#include "voicebank/forms/ManagerFrqForms.h"
#include "voicebank/forms/frmOtoEdit.h"
#include "voicebank/forms/VoicesetManagerNames.h"

namespace nesk {

using namespace voiceset_manager_names;

namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }
// List column widths are given in 0.01 mm.
int ColumnPixels(int hundredthsMm) { return static_cast<int>(hundredthsMm / 2540.0 * 96.0 + 0.5); }

const char* const kColumnCaptions[kManagerColumns] = {"名前",     "エイリアス",     "オフセット", "子音部", "ブランク",
                                                      "先行発声", "オーバーラップ", "frq",        ""};

BoxIcon BoxIconOf(ManagerIcon icon) {
  return icon == ManagerIcon::Information ? BoxIcon::Information
         : icon == ManagerIcon::Warning   ? BoxIcon::Warning
                                          : BoxIcon::None;
}

}  // namespace

int ManagerTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children in a flat table; a count other than 0
  // would describe a tree to Qt.
  return parent.isValid() ? 0 : manager_.RowCount();
}

int ManagerTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kManagerColumns; }

QVariant ManagerTableModel::data(const QModelIndex& index, int role) const {
  // The rows live in manager_ and may shrink before Reset tells the view, so an index past the end
  // gets an empty value instead of a read beyond the rows.
  if (!index.isValid() || index.row() >= manager_.RowCount()) return {};
  if (role == Qt::DisplayRole) return Q(manager_.Row(index.row()).Cells[static_cast<size_t>(index.column())]);
  if (role == Qt::TextAlignmentRole && index.column() >= kColOffset && index.column() <= kColOverlap) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant ManagerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kManagerColumns) return {};
  return Q(kColumnCaptions[section]);
}

// Nothing changes between the two calls, as the rows are in manager_; the pair only makes the view
// read them again. A reset also drops the view's selection, which is why SyncFromModel restores it
// afterwards.
void ManagerTableModel::Reset() {
  beginResetModel();
  endResetModel();
}

void ManagerTableModel::RowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, kManagerColumns - 1));
}

// The order counts: table_ must exist before BuildWindow gives it to the list, and the controls
// are collected for localisation after the window and menus are built, because findChildren finds
// only what has been created.
frmVoicesetManager::frmVoicesetManager(QWidget* parent) : QDialog(parent), model_(*this) {
  setObjectName(kWindow);
  table_ = std::make_unique<ManagerTableModel>(model_);
  BuildWindow();
  BuildMenus();
  ConnectFrequencyTableCommands(*this);
  localizable_ = std::make_unique<QtLocalizableForm>(this, kWindow);
  for (QAction* a : {mnOpen, mnSaveAs, mnReload, mnOpenFolder, mnOpenOther, mnQuit, mnEdit, mnClear, mnDup, mnDel,
                     mnEditFreq, mnInitFreq, mnMultiSelect, mnSelectAll, mnReloadEntry}) {
    localizable_->AddControl(a, ControlKind::MenuItem);
  }
  for (QMenu* m : {mnFile, mnSettei, mnTools}) localizable_->AddControl(m->menuAction(), ControlKind::MenuItem);
  for (QLabel* l : findChildren<QLabel*>()) localizable_->AddControl(l, ControlKind::Label);
  for (QPushButton* b : findChildren<QPushButton*>()) localizable_->AddControl(b, ControlKind::CommandButton);
  LocalizeMenus(*localizable_);
  LocalizeLabelsButtons(*localizable_);
  // Each call makes its own editor, so the editor's once-only unload state starts anew. The result
  // is 1 for OK, 0 for cancel or an entry that would not open, and -1 for the close box.
  openEditor = [](frmVoicesetManager& manager) {
    frmOtoEdit editor(manager);
    return editor.ShowDialog(manager.Model().otoFolder, manager.Model().CacheDir);
  };
}

frmVoicesetManager::~frmVoicesetManager() = default;

void frmVoicesetManager::BuildWindow() {
  setWindowTitle(Q("原音設定"));
  setFixedSize(Px(10260), Px(5535) + fontMetrics().height() + 10);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  menuBar = new QMenuBar(this);
  menuBar->setObjectName(kMenuBar);
  // The menu bar's height follows the font. The same sum is added to the window's height above, so
  // everything placed below the bar moves down without running out of room.
  const int top = fontMetrics().height() + 10;
  menuBar->setGeometry(0, 0, Px(10260), top);

  txtOtoPath = new QLineEdit(this);
  txtOtoPath->setObjectName(kFolderBox);
  txtOtoPath->setReadOnly(true);
  txtOtoPath->setFrame(false);
  txtOtoPath->setGeometry(Px(60), top + Px(60), Px(6735), Px(300));
  txtOtoPath->setStyleSheet("background: palette(window);");

  ListView1 = new QTableView(this);
  ListView1->setObjectName(kEntryList);
  ListView1->setModel(table_.get());
  ListView1->setGeometry(Px(60), top + Px(420), Px(6735), Px(4635) + Px(300));
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setDefaultSectionSize(18);
  ListView1->setShowGrid(false);
  ListView1->setWordWrap(false);
  ListView1->horizontalHeader()->setHighlightSections(false);
  const int widths[kManagerColumns] = {2540, 1270, 1270, 1270, 1270, 1270, 1270, 2540, 79};
  // A column is never narrower than its caption.
  for (int c = 0; c < kManagerColumns; ++c)
    ListView1->setColumnWidth(c, std::max(ColumnPixels(widths[c]), ListView1->horizontalHeader()->sectionSizeHint(c)));
  ListView1->viewport()->installEventFilter(this);
  ListView1->installEventFilter(this);
  // Both signals are needed: the selection can change while the current row stays, and the current
  // row can move while the selection stays.
  connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionToModel(); });
  connect(ListView1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionToModel(); });
  // The selection is stored before PressRow, so the model handles the press with the rows as they
  // now are, and ShowParams then shows the box texts it has set.
  connect(ListView1, &QTableView::pressed, this, [this](const QModelIndex& index) {
    Run([&] {
      SelectionToModel();
      model_.PressRow(index.row());
      ShowParams();
    });
  });

  QFont gothic(Q("ＭＳ ゴシック"), 9);
  // Describes one captioned box. edit points at the dialog's own member, so the loop below fills
  // txtName and the others as it creates them.
  struct Box {
    const char* label;
    const char* labelName;
    const char* name;
    QLineEdit** edit;
    int width;
  };
  const Box boxes[] = {{"名前", kNameLabel, kNameBox, &txtName, 1755},
                       {"エイリアス", kAliasLabel, kAliasBox, &txtAlias, 1755},
                       {"オフセット", kOffsetLabel, kOffsetBox, &txtOffset, 735},
                       {"子音部", kConsonantLabel, kConsonantBox, &txtFixedLen, 735},
                       {"ブランク", kBlankLabel, kBlankBox, &txtEndBlank, 735},
                       {"先行発声", kPreUtteranceLabel, kPreUtteranceBox, &txtOffset2, 735},
                       {"ｵｰﾊﾞｰﾗｯﾌﾟ", kOverlapLabel, kOverlapBox, &txtOverlap, 735}};
  int y = top + Px(120);
  for (const Box& b : boxes) {
    auto* label = new QLabel(Q(b.label), this);
    label->setObjectName(b.labelName);
    label->setGeometry(Px(6900), y, Px(1200), Px(300));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (b.edit == &txtAlias) {
      Label3 = label;
      Label3->installEventFilter(this);
    }
    auto* edit = new QLineEdit(this);
    edit->setObjectName(b.name);
    edit->setFont(gothic);
    edit->setGeometry(Px(8160), y, Px(b.width), Px(300));
    *b.edit = edit;
    // The width also marks the boxes that hold milliseconds. They are right-aligned and get a unit
    // label 60 twips past their edge, at 8160 + 735 + 60 = 8955.
    if (b.width == 735) {
      edit->setAlignment(Qt::AlignRight);
      auto* ms = new QLabel(Q("ミリ秒"), this);
      ms->setGeometry(Px(8160 + 735 + 60), y, Px(700), Px(300));
    }
    y += Px(360);
  }
  txtName->setReadOnly(true);
  txtName->setStyleSheet("background: palette(button);");
  txtAlias->installEventFilter(this);
  for (QLineEdit* e : {txtAlias, txtOffset, txtFixedLen, txtEndBlank, txtOffset2, txtOverlap}) {
    // textEdited fires for typing but not for setText, so ShowParams can fill the boxes without
    // its values returning as edits. txtName is left out because it is read-only.
    connect(e, &QLineEdit::textEdited, this, [this] { BoxesToModel(); });
  }

  auto button = [this](QPushButton*& b, const char* name, const char* text, int x, int yy, int w) {
    b = new QPushButton(Q(text), this);
    b->setObjectName(name);
    b->setGeometry(Px(x), yy, Px(w), Px(360));
  };
  button(cmdSet, kSetButton, "セット", 6960, y + Px(60), 1000);
  button(cmdClear, kClearButton, "クリア", 8040, y + Px(60), 1000);
  button(cmdCopy, kCopyButton, "複製", 9120, y + Px(60), 1000);
  button(cmdEditGUI, kEditorButton, "エディタを起動", 6960, y + Px(480), 2080);
  button(cmdDel, kDeleteButton, "削除", 9120, y + Px(480), 1000);
  const int bottom = top + Px(5535 - 450);
  button(cmdFreqList, kFreqListButton, "周波数表の編集", 6960, bottom - Px(420), 1500);
  Label18 = new QLabel(Q("\u3000"), this);
  Label18->setObjectName(kFreqListGap);
  Label18->setGeometry(Px(8460), bottom - Px(420), Px(60), Px(360));
  button(cmdDeleteFreqList, kDeleteFreqListButton, "周波数表を初期化", 8520, bottom - Px(420), 1620);
  button(cmdOK, kOkButton, "OK", 6960, bottom, 1500);
  button(cmdClose, kCloseButton, "キャンセル", 8640, bottom, 1500);
  cmdFreqList->setEnabled(false);
  cmdOK->setDefault(true);

  const char* const help[] = {"設定は原音側に保存されます", "「エイリアス」はファイル名を読み替えます。（\"sa.wav\"→\"さ\"等）",
                              "「オフセット」は原音ファイルの頭の無音部分を読み飛ばす設定です。",
                              "「子音部」には頭の伸縮させない部分の長さを指定します。", "「ブランク」は終りの空白部分です。"};
  // Each help line takes its object name from the same index in kHelpLabels, so lists of different
  // length must not compile.
  static_assert(std::size(help) == std::size(kHelpLabels));
  int hy = y + Px(960);
  for (size_t k = 0; k < std::size(help); ++k) {
    const char* h = help[k];
    auto* l = new QLabel(Q(h), this);
    l->setObjectName(kHelpLabels[k]);
    l->setToolTip(Q(h));
    QFont small = l->font();
    small.setPointSizeF(7);
    l->setFont(small);
    // A long line wraps inside the column instead of running past the window.
    l->setWordWrap(true);
    // The height depends on how the text wraps in the current font, so it is measured for the
    // column's width, and the next line starts right below.
    const int height = l->heightForWidth(Px(3300));
    l->setGeometry(Px(6900), hy, Px(3300), height);
    hy += height;
  }
  // When the wrapped help needs more room than designed, the window grows and
  // the buttons below it and the list move down with it.
  const int grow = hy + Px(60) - cmdFreqList->y();
  // Zero or less means the help fits and the design stands. If the help with its margin ends at
  // pixel 344 and the first button starts at 330, the buttons, the list and the window all take up
  // 14 more.
  if (grow > 0) {
    for (QWidget* w : std::initializer_list<QWidget*>{cmdFreqList, Label18, cmdDeleteFreqList, cmdOK, cmdClose})
      w->move(w->x(), w->y() + grow);
    ListView1->resize(ListView1->width(), ListView1->height() + grow);
    setFixedSize(width(), height() + grow);
  }

  connect(cmdSet, &QPushButton::clicked, this, [this] { Run([this] { model_.cmdSet(); }); });
  connect(cmdClear, &QPushButton::clicked, this, [this] { Run([this] { model_.cmdClear(); }); });
  connect(cmdCopy, &QPushButton::clicked, this, [this] { Run([this] { model_.cmdCopy(); }); });
  connect(cmdDel, &QPushButton::clicked, this, [this] { Run([this] { model_.cmdDel(); }); });
  connect(cmdEditGUI, &QPushButton::clicked, this, [this] { Run([this] { cmdEditGUI_Click(); }); });
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    // Comes before accept, because once exec returns ShowDialog goes straight on to EndDialog.
    model_.cmdOK();
    accept();
  });
  connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
}

void frmVoicesetManager::BuildMenus() {
  // One menu line: the control it fills, with its name and caption; a line
  // with no control is a separator.
  struct Row {
    QAction* frmVoicesetManager::*control;
    const char* name = nullptr;
    const char* text = nullptr;
  };
  // Builds a menu from its rows in the order given. The rows name members of the dialog, not
  // actions, because the actions do not exist until this runs.
  auto menu = [this](QMenu*& m, const char* name, const char* text, std::initializer_list<Row> rows) {
    m = menuBar->addMenu(Q(text));
    m->setObjectName(name);
    for (const Row& row : rows) {
      if (!row.control) {
        m->addSeparator();
        continue;
      }
      // Has to be a reference: the assignment fills the dialog's member, which the connections
      // below and the constructor's localisation list then read.
      QAction*& a = this->*row.control;
      a = m->addAction(Q(row.text));
      a->setObjectName(row.name);
    }
  };
  using F = frmVoicesetManager;
  menu(mnFile, kFileMenu, "ファイル(&F)", {
      {&F::mnOpen, kOpenItem, "設定を開く(&O)..."},
      {&F::mnSaveAs, kSaveAsItem, "別名で保存(&A)..."},
      {nullptr},
      {&F::mnReload, kReloadItem, "リロード(&R)"},
      {&F::mnOpenFolder, kOpenFolderItem, "フォルダを開く(&O)"},
      {nullptr},
      {&F::mnOpenOther, kOpenOtherItem, "別の音源を開く(&L)..."},
      {nullptr},
      {&F::mnQuit, kQuitItem, "保存して終了(&Q)"},
  });
  menu(mnSettei, kEditMenu, "編集(&E)", {
      {&F::mnEdit, kEditItem, "エディタで値を編集(&E)..."},
      {nullptr},
      {&F::mnClear, kClearItem, "クリア(&C)"},
      {nullptr},
      {&F::mnDup, kDuplicateItem, "複製(&P)"},
      {&F::mnDel, kDeleteItem, "削除(&D)"},
      {nullptr},
      {&F::mnEditFreq, kEditFreqItem, "周波数表の編集(&F)..."},
      {&F::mnInitFreq, kInitFreqItem, "周波数表の初期化(&I)"},
      {nullptr},
      {&F::mnMultiSelect, kMultiSelectItem, "複数選択(&M)"},
      {&F::mnSelectAll, kSelectAllItem, "全部選択(&A)"},
  });
  mnMultiSelect->setCheckable(true);
  mnSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  // Starts hidden; SyncFromModel shows it while multiple selection is on.
  mnSelectAll->setVisible(false);
  addAction(mnSelectAll);
  menu(mnTools, kToolsMenu, "ツール(&T)", {{&F::mnReloadEntry, kReloadEntryItem, "選択をリロード(&R)"}});

  connect(mnQuit, &QAction::triggered, this, [this] {
    model_.cmdOK();
    accept();
  });
  connect(mnClear, &QAction::triggered, this, [this] { Run([this] { model_.cmdClear(); }); });
  connect(mnDup, &QAction::triggered, this, [this] { Run([this] { model_.cmdCopy(); }); });
  connect(mnDel, &QAction::triggered, this, [this] { Run([this] { model_.cmdDel(); }); });
  connect(mnEdit, &QAction::triggered, this, [this] { Run([this] { cmdEditGUI_Click(); }); });
  connect(mnReloadEntry, &QAction::triggered, this, [this] { Run([this] { model_.mnReloadEntry(); }, "予期せぬエラー"); });
  connect(mnMultiSelect, &QAction::triggered, this, [this] {
    // The model's flag is flipped, not read from the tick, which Qt has already changed.
    // SyncFromModel then sets the tick, the list's selection mode and the select-all item to
    // match.
    model_.SetMultiSelect(!model_.MultiSelect());
    SyncFromModel();
  });
  connect(mnSelectAll, &QAction::triggered, this, [this] {
    // Outside multiple selection the list takes one row at a time, so the command does nothing
    // there.
    if (!model_.MultiSelect()) return;
    model_.SelectAll();
    SyncFromModel();
  });
  connect(mnSaveAs, &QAction::triggered, this, [this] {
    // Any failure, a cancelled dialog included, ends the command silently.
    try {
      SaveFileRequest request;
      request.filter = "設定ファイル(*.ini)|*.ini|全てのファイル(*.*)|*.*";
      request.proposedName = model_.txtOtoPath + "\\*.ini";
      request.promptOverwrite = true;
      const std::optional<std::string> path = GetSaveFileName(this, request);
      // Dismissing the file dialog leaves the press counter and the view as they were.
      if (!path) return;
      model_.WriteOtoIni(&*path);
      model_.InitPressCount = 0;
      SyncFromModel();
    } catch (const std::exception&) {
    }
  });
}

// The common route for commands: errors are reported under the given title, and the view is then
// rebuilt from the model. A command therefore only has to change model_, and one that stops half
// way still leaves the list showing what the model really holds.
void frmVoicesetManager::Run(const std::function<void()>& command, const char* title) {
  TrapErrors(this, command, title);
  SyncFromModel();
}

// Opens a folder and runs the window until it is closed; the return value is what EndDialog
// reports. The edited rows stay in the model throughout, so EndDialog is called even when the
// window itself was not shown.
bool frmVoicesetManager::ShowDialog(const std::string& otoFolder, const std::string& Target,
                                    const std::string& Target2, const std::string& CacheDir,
                                    const std::string& tool2Path, bool noFolderMatching, QWidget* owner) {
  if (owner && parentWidget() != owner) setParent(owner, windowFlags());
  unloaded_ = false;
  const bool found = model_.BeginDialog(otoFolder, Target, Target2, CacheDir, tool2Path, noFolderMatching);
  SyncFromModel();
  bool show = true;
  // Here the editor opens first, while the manager is still invisible, which is why it shows its
  // own Cancel button. A result of 1 or 0 ends the session without the list; -1, left by the
  // editor's close box, brings the list up.
  if (noFolderMatching && found) {
    TrapErrors(this, [this] { cmdEditGUI_Click(); }, "予期しないエラー");
    show = model_.EditorResult == -1;
  }
  if (show) exec();
  const bool written = model_.EndDialog();
  SyncFromModel();
  return written;
}

void frmVoicesetManager::cmdEditGUI_Click() {
  // The editor works on one entry, so multiple selection is switched off, and the view brought in
  // line, before the selected row is looked up.
  model_.SetMultiSelect(false);
  SyncFromModel();
  const int32_t i = model_.SelectedIndex();
  if (i >= 0 && openEditor) {
    model_.EditorResult = openEditor(*this);
    if (model_.EditorResult == 1) {
      // Looked up again because the editor's arrow buttons step through the entries and may have
      // left another row selected than the one it was opened on.
      const int32_t row = model_.SelectedIndex();
      if (row >= 0) model_.DeleteRowCache(row);
      model_.Confirmed = true;
    } else {
      model_.Confirmed = false;
    }
  }
  model_.InitPressCount = 0;
  SyncFromModel();
}

void frmVoicesetManager::ShowLoadStatus(std::string_view text) {
  // The sink is optional; without one the text is dropped.
  if (statusSink) statusSink(text);
}

bool frmVoicesetManager::AskOkCancel(std::string_view text, ManagerIcon icon) {
  // True only for an Ok answer, so the model takes any other outcome as a refusal.
  return ShowMessageBox(this, text, "", BoxButtons::OkCancel, BoxIconOf(icon)) == BoxAnswer::Ok;
}

bool frmVoicesetManager::AskYesNo(std::string_view text, ManagerIcon icon) {
  return ShowMessageBox(this, text, "", BoxButtons::YesNo, BoxIconOf(icon)) == BoxAnswer::Yes;
}

void frmVoicesetManager::ShowMessage(std::string_view text) { ShowMessageBox(this, text, "", BoxButtons::Ok); }

void frmVoicesetManager::ShowError(std::string_view title, std::string_view text) {
  ShowMessageBox(this, text, title, BoxButtons::Ok, BoxIcon::Critical);
}

// Rebuilds the whole view from the model. Resetting the table and reselecting rows raise selection
// signals; syncing_ makes SelectionToModel ignore them, or an emptied selection would overwrite
// the model's. The boxes are refilled as well, which is why BoxesToModel stores each edit as it is
// typed.
void frmVoicesetManager::SyncFromModel() {
  syncing_ = true;
  ShowPath(txtOtoPath, model_.txtOtoPath);
  table_->Reset();
  ListView1->setSelectionMode(model_.MultiSelect() ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
  mnMultiSelect->setChecked(model_.MultiSelect());
  mnSelectAll->setVisible(model_.MultiSelect());
  SelectionFromModel();
  syncing_ = false;
  ShowParams();
}

void frmVoicesetManager::ShowParams() {
  const ManagerEditBoxes& b = model_.Boxes;
  txtName->setText(Q(b.txtName));
  txtAlias->setText(Q(b.txtAlias));
  txtOffset->setText(Q(b.txtOffset));
  txtFixedLen->setText(Q(b.txtFixedLen));
  txtEndBlank->setText(Q(b.txtEndBlank));
  txtOffset2->setText(Q(b.txtOffset2));
  txtOverlap->setText(Q(b.txtOverlap));
  cmdFreqList->setEnabled(b.cmdFreqListEnabled);
}

void frmVoicesetManager::BoxesToModel() {
  ManagerEditBoxes& b = model_.Boxes;
  b.txtAlias = S(txtAlias->text());
  b.txtOffset = S(txtOffset->text());
  b.txtFixedLen = S(txtFixedLen->text());
  b.txtEndBlank = S(txtEndBlank->text());
  b.txtOffset2 = S(txtOffset2->text());
  b.txtOverlap = S(txtOverlap->text());
}

void frmVoicesetManager::SelectionToModel() {
  if (syncing_) return;
  std::vector<int32_t> rows;
  for (const QModelIndex& index : ListView1->selectionModel()->selectedRows()) rows.push_back(index.row());
  const QModelIndex current = ListView1->selectionModel()->currentIndex();
  int32_t focus = current.isValid() ? current.row() : -1;
  // A current row that is not selected, as after a Ctrl+click has taken it out, cannot be the
  // focus. The last row in the list stands in for it, or -1 if there is none: with rows 2 and 5
  // listed and 7 current, the focus becomes 5.
  if (focus >= 0 && !ListView1->selectionModel()->isRowSelected(focus, {})) focus = rows.empty() ? -1 : rows.back();
  model_.SetSelection(rows, focus);
}

// Gathers the selected rows, each over its full width, and applies them in one call that replaces
// the old selection. A focus of -1 leaves the current row and the scroll position alone.
void frmVoicesetManager::SelectionFromModel() {
  QItemSelectionModel* sel = ListView1->selectionModel();
  QItemSelection selection;
  for (int32_t i = 0; i < model_.RowCount(); ++i) {
    if (model_.Row(i).Selected) selection.select(table_->index(i, 0), table_->index(i, kManagerColumns - 1));
  }
  sel->select(selection, QItemSelectionModel::ClearAndSelect);
  const int32_t focus = model_.SelectedIndex();
  if (focus >= 0) {
    // NoUpdate moves the current row without touching the selection just restored, which may span
    // several rows.
    sel->setCurrentIndex(table_->index(focus, 0), QItemSelectionModel::NoUpdate);
    ListView1->scrollTo(table_->index(focus, 0));
  }
}

// Catches what the widgets' own signals do not cover. Mouse events of the list are watched on its
// viewport, where Qt delivers them, and its key events on the list itself.
bool frmVoicesetManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView1->viewport()) {
    auto* me = dynamic_cast<QMouseEvent*>(event);
    // The list's pressed signal needs a row, so a press on the empty area is caught here and
    // passed on as row -1. The event then goes on to the list as usual.
    if (event->type() == QEvent::MouseButtonPress && me && !ListView1->indexAt(me->pos()).isValid()) {
      Run([this] { model_.PressRow(-1); });
    } else if (event->type() == QEvent::MouseButtonRelease && me && me->button() == Qt::RightButton) {
      const QModelIndex index = ListView1->indexAt(me->pos());
      // Points the model at the row under the pointer before the menu opens. Below the last row
      // the key keeps its former value, and the menu still appears.
      if (index.isValid()) model_.CurrentKey = model_.Row(index.row()).Key;
      mnSettei->popup(me->globalPosition().toPoint());
      return true;
    }
  } else if (watched == ListView1 && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The arrow keys change the row without a mouse press, so the key and the boxes are updated
    // here. Key release is used because the list has moved its current row by then.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      SelectionToModel();
      const int32_t i = model_.SelectedIndex();
      if (i >= 0) model_.CurrentKey = model_.Row(i).Key;
      model_.ShowParams();
      ShowParams();
    }
  } else if (watched == txtAlias && event->type() == QEvent::MouseButtonDblClick) {
    Run([this] { model_.AliasFromFileNames(); });
    return true;
  } else if (watched == Label3 && event->type() == QEvent::MouseButtonDblClick) {
    // The caption of the alias box acts as a control: a double click on it clears the aliases,
    // while one inside the box goes to AliasFromFileNames.
    model_.ClearAliases();
    SyncFromModel();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmVoicesetManager::reject() {
  // Cancel and Esc report the close to the model. The close box arrives here too, with unloaded_
  // already set, and then cmdClose is skipped.
  if (!unloaded_) model_.cmdClose();
  QDialog::reject();
}

void frmVoicesetManager::closeEvent(QCloseEvent* event) {
  // The close box unloads the window: the list and its folder are gone, so
  // the write that follows finds no folder and the next call loads again.
  unloaded_ = true;
  model_.txtOtoPath.clear();
  QDialog::closeEvent(event);
}

}  // namespace nesk
