/*
 * Builds and runs the modal project settings dialog: names, voice bank, flags and the two tool
 * programs. LoadFrom copies the caller's arguments into model_ and the widgets, exec() runs the
 * dialog, and ShowDialog writes the results back only after OK. The voice bank is held in model_,
 * so every way of choosing one changes the model first and then calls ShowModel to redraw the
 * combo box, folder box and menu from it. The text boxes work the other way round: their contents
 * reach the model only when OK has been pressed.
 */
#include "mainwindow/Form3.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "forms/FormSupport.h"
#include "mainwindow/Form3Names.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/Messages.h"
#include "songdata/BankScan.h"
#include "songdata/CharacterFile.h"

namespace nesk {

using namespace form3_names;

namespace {

// A control placed at its position in twips below the menu bar.
template <typename W>
W* Place(W* w, QWidget* parent, const char* name, int left, int top, int width, int height, int menuHeight) {
  // Only the top edge is shifted by menuHeight, which is already in pixels and so is added after
  // the twips conversion.
  w->setParent(parent);
  w->setObjectName(name);
  w->setGeometry(TwipsToPixels(left), TwipsToPixels(top) + menuHeight, TwipsToPixels(width), TwipsToPixels(height));
  return w;
}

// Size of the area below the menu bar; the constructor adds the bar's height to it.
constexpr int kWidthTwips = 7635;
constexpr int kHeightTwips = 4395;

// Shrinks a button's font until its caption fits its width (fonts here are
// wider than the ones the dialog's places were made for).
void FitCaption(QWidget* control) {
  // Steps down by half a point, so a 9 point font that never fits stops at 6 after six steps. A
  // font sized in pixels reports -1 points and is left alone.
  QFont font = control->font();
  while (control->sizeHint().width() > control->width() && font.pointSizeF() > 6) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
    control->setFont(font);
  }
}

}  // namespace

Form3::Form3(QWidget* owner, UiPort& ui) : QDialog(owner), ui_(ui) {
  setObjectName(kWindow);
  setWindowTitle(Q("プロジェクトの設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The order matters here: the bar's height can be measured only once its menu exists, and
  // BuildControls offsets every control by menuHeight_.
  BuildMenu();
  // The menu bar is as tall as its font needs: a shorter one hides its menu
  // behind the overflow arrow.
  menuHeight_ = menuBar_->sizeHint().height();
  menuBar_->setGeometry(0, 0, TwipsToPixels(kWidthTwips), menuHeight_);
  setFixedSize(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips) + menuHeight_);
  BuildControls();
}

// The voice selection submenu stays empty here; ShowModel fills it, and refills it whenever the
// voice list or the choice changes.
void Form3::BuildMenu() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(kMenuBar);
  mnFile = menuBar_->addMenu(Q("原音(&G)"));
  mnFile->setObjectName(kVoiceMenu);
  mnGen = mnFile->addMenu(Q("選択(&S)"));
  mnGen->setObjectName(kSelectVoiceMenu);
  mnFile->addSeparator();
  QAction* mnSetDefault = mnFile->addAction(Q("デフォルトに設定(&D)"));
  mnSetDefault->setObjectName(kSetDefaultItem);
  mnFile->addSeparator();
  QAction* mnVOpen = mnFile->addAction(Q("voiceフォルダを開く(&V)"));
  mnVOpen->setObjectName(kOpenVoiceFolderItem);
  QAction* mnSetting = mnFile->addAction(Q("その他原音登録(&R)..."));
  mnSetting->setObjectName(kMoreVoicesItem);
  mnFile->addSeparator();
  QAction* mnReloadList = mnFile->addAction(Q("音源リストリロード(&L)"));
  mnReloadList->setObjectName(kReloadVoicesItem);

  // Written to the editor settings at once, so Cancel does not take it back. A negative index
  // means no list entry is selected, and the old default stays.
  connect(mnSetDefault, &QAction::triggered, this, [this] {
    if (model_.ComboIndex() >= 0) EditorSettings().DefaultVoice = model_.ComboText();
  });
  // An empty VoiceRoot falls back to the voice folder beside the program. If the folder does not
  // exist, nothing is opened.
  connect(mnVOpen, &QAction::triggered, this, [this] {
    TrapErrors(this, [this] {
      const std::string root =
          EditorSettings().VoiceRoot.empty() ? ProgramFolder() + "\\voice" : EditorSettings().VoiceRoot;
      if (DirectoryExists(root)) ui_.OpenWithShell(root);
    });
  });
  // After the options dialog is confirmed, both the voice list and the DLL setting are read again.
  // If the DLL setting differs from the check box, setChecked also fires the toggled handler,
  // which updates the model.
  connect(mnSetting, &QAction::triggered, this, [this] {
    TrapErrors(this, [this] {
      if (!ui_.ShowOptions(2)) return;
      RefillVoices(false);
      chkUseReamplerDll->setChecked(EditorSettings().UseDLL);
    });
  });
  connect(mnReloadList, &QAction::triggered, this, [this] { RefillVoices(true); });
}

// Positions are in twips measured from below the menu bar, so menuHeight_ must be set before this
// runs.
void Form3::BuildControls() {
  const int m = menuHeight_;
  Label1 = Place(new QLabel(Q("プロジェクト名")), this, kProjectNameLabel, 240, 240, 1700, 255, m);
  txtProjectName = Place(new QLineEdit, this, kProjectNameBox, 2040, 180, 3435, 255, m);
  Label2 = Place(new QLabel(Q("出力wavファイル名")), this, kOutputWavLabel, 240, 660, 1700, 255, m);
  txtOutputWavName = Place(new QLineEdit, this, kOutputWavBox, 2040, 600, 3435, 270, m);
  Label3 = Place(new QLabel(Q("原音ファイルセット")), this, kVoiceBankLabel, 240, 1320, 1700, 255, m);
  cboVoiceName = Place(new QComboBox, this, kVoiceList, 2040, 1080, 3495, 300, m);
  cmdInfo = Place(new QPushButton(Q("info")), this, kVoiceInfoButton, 5640, 1080, 495, 315, m);
  txtOtoFolder = Place(new QLineEdit, this, kVoiceFolderBox, 2040, 1500, 4875, 270, m);
  txtOtoFolder->setReadOnly(true);
  cmdBrowsOtoDir = Place(new QPushButton(Q("...")), this, kBrowseVoiceButton, 6960, 1500, 255, 255, m);
  Label6 = Place(new QLabel(Q("生成時オプション")), this, kFlagsLabel, 240, 2040, 1700, 255, m);
  txtFlags = Place(new QLineEdit, this, kFlagsBox, 2040, 1980, 1995, 285, m);
  cmdDeleteCache = Place(new QPushButton(Q("キャッシュを削除")), this, kDeleteCacheButton, 600, 2580, 2115, 315, m);
  cmdOK = Place(new QPushButton(Q("OK")), this, kOkButton, 4140, 2580, 1395, 315, m);
  cmdOK->setDefault(true);
  cmdCancel = Place(new QPushButton(Q("キャンセル")), this, kCancelButton, 5760, 2580, 1395, 315, m);
  Label4 = Place(new QLabel(Q("ツール１ (append)")), this, kTool1Label, 240, 3240, 1770, 255, m);
  txtTool1Path = Place(new QLineEdit, this, kTool1Box, 2040, 3180, 4815, 255, m);
  cmdBrowsTool1 = Place(new QPushButton(Q("...")), this, kBrowseTool1Button, 6900, 3180, 255, 255, m);
  Label5 = Place(new QLabel(Q("ツール２ (resample)")), this, kTool2Label, 240, 3660, 1770, 255, m);
  txtTool2Path = Place(new QLineEdit, this, kTool2Box, 2040, 3600, 4815, 255, m);
  cmdBrowsTool2 = Place(new QPushButton(Q("...")), this, kBrowseTool2Button, 6900, 3600, 255, 255, m);
  cmdDefault = Place(new QPushButton(Q("ツールを初期化")), this, kDefaultToolsButton, 5820, 3960, 1335, 255, m);
  // The check box reaches up to the button beside it.
  chkUseReamplerDll = Place(new QCheckBox(Q("resampler.dllを使用する（プロジェクトには保存されません）")), this,
                            kUseDllBox, 780, 4020, 5820 - 60 - 780, 255, m);
  // Must come after Place, because FitCaption compares the caption with the width given there.
  for (QWidget* w : std::initializer_list<QWidget*>{Label4, Label5, chkUseReamplerDll}) FitCaption(w);

  // The activated signal comes only from a user's choice, not from the clear and setCurrentIndex
  // calls in ShowModel, so redrawing the list does not call back into this handler.
  connect(cboVoiceName, &QComboBox::activated, this, [this](int index) {
    model_.SelectEntry(index);
    ShowModel();
  });
  // Fires for typed text as well as for setText, so a path picked by BrowseTool is coloured too.
  connect(txtTool1Path, &QLineEdit::textChanged, this,
          [this](const QString& t) { ColourBox(txtTool1Path, !Form3Model::IsExistingExe(S(t))); });
  connect(txtTool2Path, &QLineEdit::textChanged, this,
          [this](const QString& t) { ColourBox(txtTool2Path, !Form3Model::IsExistingExe(S(t))); });
  // UseDll is stored first because ToolControlsEnabled is then asked for the new state.
  connect(chkUseReamplerDll, &QCheckBox::toggled, this, [this](bool checked) {
    model_.UseDll = checked;
    for (QWidget* w : std::initializer_list<QWidget*>{txtTool1Path, txtTool2Path, cmdBrowsTool1, cmdBrowsTool2,
                                                      cmdDefault, Label4, Label5})
      w->setEnabled(model_.ToolControlsEnabled());
  });
  connect(cmdBrowsOtoDir, &QPushButton::clicked, this, [this] { BrowseVoiceFolder(); });
  connect(cmdBrowsTool1, &QPushButton::clicked, this, [this] { BrowseTool(txtTool1Path); });
  connect(cmdBrowsTool2, &QPushButton::clicked, this, [this] { BrowseTool(txtTool2Path); });
  // Changes only the two boxes; the model takes the paths over when the dialog is accepted.
  connect(cmdDefault, &QPushButton::clicked, this, [this] {
    ShowPath(txtTool1Path, EditorSettings().Tool1Path);
    ShowPath(txtTool2Path, EditorSettings().Tool2Path);
  });
  connect(cmdDeleteCache, &QPushButton::clicked, this, [this] {
    TrapErrors(this, [this] {
      if (model_.DeleteCacheClicked()) ShowMessageBox(this, Form3Model::kCacheDeletedMessage, "");
      cmdDeleteCache->setEnabled(model_.DeleteCacheEnabled());
    });
  });
  // Works on local copies, so whatever the call does with them, the model keeps its folder.
  connect(cmdInfo, &QPushButton::clicked, this, [this] {
    std::string folder = model_.OtoFolder;
    std::string name;
    ui_.ShowVoiceProperty(folder, name, false);
  });
  // The flag must be set before accept() ends exec(), since ShowDialog tests accepted_ and not the
  // result of exec(). Cancel and the close button leave it false.
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    accepted_ = true;
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Sets the text colour for all colour groups of the palette, so a disabled box shows it as well.
void Form3::ColourBox(QLineEdit* box, bool red) {
  QPalette p = box->palette();
  p.setColor(QPalette::Text, red ? QColor(255, 0, 0) : QColor(0, 0, 0));
  box->setPalette(p);
}

// Redraws everything that depends on the chosen voice bank. Call it after each model change that
// affects the list, the selection or the folder.
void Form3::ShowModel() {
  cboVoiceName->clear();
  for (const std::string& item : model_.ComboItems()) cboVoiceName->addItem(Q(item));
  cboVoiceName->setCurrentIndex(model_.ComboIndex());
  ShowPath(txtOtoFolder, model_.OtoFolder);
  if (!model_.OtoFolder.empty()) ColourBox(txtOtoFolder, model_.OtoFolderRed());

  // The old actions are deleted and the vector cleared before new ones are added, so mnVoice holds
  // just the items now in the submenu.
  for (QAction* a : mnVoice) delete a;
  mnVoice.clear();
  if (model_.MenuIsPlaceholder()) {
    QAction* none = mnGen->addAction(Q(Form3Model::kNoVoiceItem));
    none->setObjectName(kVoiceItems);
    none->setEnabled(false);
    mnVoice.push_back(none);
  }
  for (size_t i = 0; i < model_.VoiceMenu().size(); ++i) {
    QAction* item = mnGen->addAction(Q(model_.VoiceMenu()[i].Caption));
    item->setObjectName(kVoiceItems);
    item->setCheckable(true);
    item->setChecked(model_.VoiceMenu()[i].Checked);
    // The menu position is passed to SelectEntry just as the combo box index is, so both lists
    // must keep the same order.
    connect(item, &QAction::triggered, this, [this, i] {
      model_.SelectEntry(static_cast<int32_t>(i));
      ShowModel();
    });
    mnVoice.push_back(item);
  }
}

// Rebuilds the voice list but keeps the current choice: the text is copied before FillVoiceList
// runs and set again afterwards. Without rescan, the list from the last scan is used.
void Form3::RefillVoices(bool rescan) {
  if (rescan) ScanVoiceBanks();
  const std::string text = model_.ComboText();
  model_.FillVoiceList(VoiceBankList(), text);
  model_.SetComboText(text);
  ShowModel();
}

// Picks a folder by way of a file dialog: only the folder part of the chosen path is used.
// Cancelling leaves the model unchanged, and so does an error while reading the character file,
// because SelectVoiceFolder comes last.
void Form3::BrowseVoiceFolder() {
  try {
    std::string start = model_.OtoFolder;
    if (!start.empty() && start.back() != '\\' && start.back() != '/') start += "\\";
    OpenFileRequest request;
    request.filter = "音源ファイル(*.wav;*.aiff)|*.wav;*.aiff|全てのファイル(*.*)|*.*";
    request.proposedName = start + "あ.wav";
    const std::optional<std::string> chosen = GetOpenFileName(this, request);
    if (!chosen) return;
    std::string folder = FolderOfChosenPath(*chosen);
    std::string where = folder;
    CharacterProfile profile;
    ReadCharacterTxt(where, profile);
    model_.SelectVoiceFolder(folder, profile.name);
    ShowModel();
  } catch (...) {
    // The browse buttons end silently on any error.
  }
}

void Form3::BrowseTool(QLineEdit* box) {
  try {
    OpenFileRequest request;
    request.filter = "実行ファイル(*.exe)|*.exe|全てのファイル(*.*)|*.*";
    request.proposedName = S(box->text());
    request.fileMustExist = true;
    if (const std::optional<std::string> chosen = GetOpenFileName(this, request)) box->setText(Q(*chosen));
  } catch (...) {
  }
}

void Form3::LoadFrom(const ProjectSettingsArgs& args) {
  model_.Load(args, VoiceBankList(), EditorSettings().UseDLL, TempDir());
  txtProjectName->setText(Q(model_.ProjectName));
  txtOutputWavName->setText(Q(model_.OutputWavName));
  txtFlags->setText(Q(model_.Flags));
  ShowPath(txtTool1Path, model_.Tool1Path);
  ShowPath(txtTool2Path, model_.Tool2Path);
  // Coloured explicitly because textChanged stays silent when a box already held the same text.
  ColourBox(txtTool1Path, !Form3Model::IsExistingExe(model_.Tool1Path));
  ColourBox(txtTool2Path, !Form3Model::IsExistingExe(model_.Tool2Path));
  // Set twice so that the toggle handler runs (it also writes the model's
  // state, so the setting is read first).
  const bool useDll = model_.UseDll;
  // With useDll true the box goes to false and then true. The second call always changes the
  // state, so the handler's last run leaves the model and the tool controls matching useDll.
  chkUseReamplerDll->setChecked(!useDll);
  chkUseReamplerDll->setChecked(useDll);
  cmdDeleteCache->setEnabled(model_.DeleteCacheEnabled());
  // Clears the result of an earlier run, so that closing the dialog this time counts as cancelled.
  accepted_ = false;
  ShowModel();
}

// Returns -1 after OK and 0 otherwise; without OK, args is not written.
int32_t Form3::ShowDialog(ProjectSettingsArgs& args) {
  LoadFrom(args);
  exec();
  if (!accepted_) return 0;
  model_.ProjectName = S(txtProjectName->text());
  model_.OutputWavName = S(txtOutputWavName->text());
  model_.Flags = S(txtFlags->text());
  // Read through StoredPathOf, the counterpart of the ShowPath call that filled the box, and not
  // from the plain text.
  model_.Tool1Path = StoredPathOf(txtTool1Path);
  model_.Tool2Path = StoredPathOf(txtTool2Path);
  model_.SetComboText(S(cboVoiceName->currentText()));
  model_.Accept(args);
  // Must follow Accept, because it looks at the folder that args holds after the dialog's changes.
  if (Form3Model::IsReadmeUnread(args.OtoFolder)) {
    std::string folder = args.OtoFolder;
    std::string name;
    ui_.ShowVoiceProperty(folder, name, false);
  }
  // The DLL choice goes to the editor settings and is stored there only after OK.
  EditorSettings().UseDLL = chkUseReamplerDll->isChecked();
  return -1;
}

}  // namespace nesk
