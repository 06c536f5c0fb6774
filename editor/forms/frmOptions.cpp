/*
 * Shows the modal options dialog and moves its values to and from the shared editor settings.
 * ShowDialog builds the form, lets LoadForm copy the settings into the controls and runs it; the
 * settings are written in OnOK, which checks the cache limits first and rescans the voice banks on
 * the way. Cancelling therefore leaves the settings as they were. Build creates the controls on
 * five pages and connects the handlers that keep dependent controls enabled or greyed. MIDI device
 * names come from a source the caller may supply, or else from the system ports.
 */
#include "forms/frmOptions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "forms/FormSupport.h"
#include "forms/ResourceExport.h"
#include "media/MidiSystemPorts.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "platform/text_path.h"
#include "platform/text_codec.h"
#include "services/EditorSettings.h"
#include "songdata/BankScan.h"
#include "songdata/CharacterFile.h"
#include "forms/OptionsNames.h"

namespace nesk {

using namespace options_names;

namespace {

// Asks the ports for their names at each call, so a later LoadForm works with a fresh list.
class SystemMidiDeviceSource : public MidiDeviceSource {
 public:
  MidiDeviceList ListMidiInDevices(const std::string& name) override { return Make(ports_->InputNames(), name); }
  MidiDeviceList ListMidiOutDevices(const std::string& name) override { return Make(ports_->OutputNames(), name); }

 private:
  // Drops empty device names and notes where the wanted one lands. For devices "A", "" and "B"
  // with name "B", names becomes A, B and selected 1, an index into the filtered list. Without a
  // match, selected keeps its initial value; with equal names the last one wins.
  static MidiDeviceList Make(const std::vector<std::string>& all, const std::string& name) {
    MidiDeviceList list;
    for (const std::string& device : all) {
      if (device.empty()) continue;
      // The size is taken before the push, so it is the index the device is about to get.
      if (device == name) list.selected = int(list.names.size());
      list.names.push_back(device);
    }
    return list;
  }
  std::unique_ptr<MidiPorts> ports_ = CreateSystemMidiPorts();
};

// Strips plain spaces at both ends, not tabs or wide spaces; a text of spaces alone becomes empty.
// It lets the list entry " #" be stored and compared as "#".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The number at the start of a text, rounded halves to even; a number outside
// the field's range is held at its nearest end.
template <typename T>
T LenientNumber(const QString& text) {
  double v = Val(S(text));
  // The negated tests also catch NaN, which fails every comparison and so ends at -1e15. Both
  // limits lie far outside the 16-bit and 32-bit ranges used here, so they never change a number
  // that would fit: for int16_t, 40000 passes them and ClampTo then makes it 32767.
  if (!(v > -1e15)) v = -1e15;
  if (!(v < 1e15)) v = 1e15;
  return ClampTo<T>(RoundHalfEven(v));
}

// The label has no parent yet; adding it to a page's layout gives it an owner.
QLabel* WrappedLabel(const char* name, const char* text) {
  auto* l = new QLabel(Q(text));
  l->setObjectName(name);
  l->setWordWrap(true);
  return l;
}

}  // namespace

std::unique_ptr<MidiDeviceSource> CreateSystemMidiDeviceSource() {
  return std::make_unique<SystemMidiDeviceSource>();
}

// Sets up the window and its controls but loads no settings; that is left to LoadForm, which must
// run before the dialog is shown.
frmOptions::frmOptions(QWidget* owner, OptionsDialogServices services)
    : QDialog(owner), services_(std::move(services)), form_(this, kWindow) {
  setObjectName(kWindow);
  setWindowTitle(Q("ｵﾌﾟｼｮﾝ"));
  setWindowFlags(kFixedDialog);
  Build();
}

frmOptions::~frmOptions() = default;

// The order matters: controls are created and laid out, then registered with form_, then
// connected, and last given the event filter. Default values set before the connections trigger no
// handlers, and the filter reaches just those child widgets that exist when it is installed.
void frmOptions::Build() {
  auto check = [](const char* name, const char* text) { return NamedControl<QCheckBox>(nullptr, name, text); };
  auto button = [](const char* name, const char* text) { return NamedButton(nullptr, name, text); };
  auto edit = [](const char* name, const char* text = "") { return NamedControl<QLineEdit>(nullptr, name, text); };
  auto radio = [](const char* name, const char* text) { return NamedControl<QRadioButton>(nullptr, name, text); };
  auto bold = [](QLabel* l) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
  };

  tbsOptions = new QTabBar;
  tbsOptions->setObjectName(kTabs);
  for (const char* t : {"全般", "原音の登録", "キャッシュ", "パス", "MIDI"}) tbsOptions->addTab(Q(t));
  tbsOptions->setExpanding(false);
  pages_ = new QStackedWidget;
  // Tab i, picOptions[i] and stack page i belong together, and ShowPage relies on these equal
  // indexes. The pages share one object name, so the "element" property tells them apart.
  for (int i = 0; i < 5; ++i) {
    picOptions[i] = new QWidget;
    picOptions[i]->setObjectName(kPages);
    picOptions[i]->setProperty("element", i);
    pages_->addWidget(picOptions[i]);
  }

  // Tab 1: general.
  {
    auto* v = new QVBoxLayout(picOptions[0]);
    Label10 = bold(WrappedLabel(kEditingLabel, "編集オプション"));
    chkNoCopyVoiceParam = check(kNoCopyVoiceParamBox, "歌詞変更時に原音から先行発声・オーバーラップ値をコピーしない");
    chkExcludeVowelOnSetParam =
        check(kExcludeVowelBox, "母音（あいうえおをん）は先行発声・オーバーラップ値を自動でコピーしない");
    // LoadForm and the toggle handler enable this box only while chkNoCopyVoiceParam is off,
    // because an exception to the copying has no meaning when nothing is copied.
    chkExcludeVowelOnSetParam->setEnabled(false);
    chkNoCheckSetLyrics = check(kNoCheckSetLyricsBox, "歌詞流し込み時に選択範囲制限を行わない");
    Label13 = bold(WrappedLabel(kRenderingLabel, "レンダリング"));
    chkCheckVoiceFile = check(kCheckVoiceFileBox,
                              "レンダリング時にファイルの存在チェックを行い、なるべく音抜けしないようにする。（遅くなります）");
    chkEncPitchDatas = check(kEncPitchDatasBox, "レンダリング時にピッチデータをbase64エンコードしない");
    chkOldTime = check(kOldTimeBox, "音符長の計算をGUI側で行う（旧tapejoin.exeの仕様）");
    chkNonBatchMode = check(kNonBatchModeBox, "WAV生成時にバッチを使用しない（非推奨）");
    chkUseDLL = check(kUseDllBox, "レンダリングに resampler.dll を使用する");
    Label14 = bold(WrappedLabel(kOtherLabel, "その他"));
    chkNoOtoReport = check(kNoOtoReportBox, "原音チェックレポートを表示しない");
    cmdExportResource = button(kExportResourceButton, "リソースエクスポート");
    v->addWidget(Label10);
    v->addWidget(chkNoCopyVoiceParam);
    auto* indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(chkExcludeVowelOnSetParam);
    v->addLayout(indent);
    v->addWidget(chkNoCheckSetLyrics);
    v->addWidget(Label13);
    // The casts give the list a single element type; with check boxes and a label mixed, the
    // compiler could not deduce one.
    for (QWidget* w : {static_cast<QWidget*>(chkCheckVoiceFile), static_cast<QWidget*>(chkEncPitchDatas),
                       static_cast<QWidget*>(chkOldTime), static_cast<QWidget*>(chkNonBatchMode),
                       static_cast<QWidget*>(chkUseDLL), static_cast<QWidget*>(Label14)})
      v->addWidget(w);
    auto* last = new QHBoxLayout;
    last->addWidget(chkNoOtoReport);
    last->addStretch();
    last->addWidget(cmdExportResource);
    v->addLayout(last);
    v->addStretch();
  }
  // Tab 2: voice-bank registration.
  {
    auto* g = new QGridLayout(picOptions[1]);
    Label5 = bold(WrappedLabel(kBanksLabel, "原音の登録"));
    Label15 = WrappedLabel(kBanksHintLabel, "※voiceフォルダ以外の場所の原音を登録します。");
    lstOtoList = new QListWidget;
    lstOtoList->setObjectName(kBankList);
    cmdOtoAdd = button(kBankAddButton, "追加");
    cmdOtoSet = button(kBankSetButton, "セット");
    cmdOtoDelete = button(kBankDeleteButton, "削除");
    // The boxes start empty and no row is selected, so no button has anything to act on.
    // UpdateOtoButtons later enables the first two, OnOtoListSelect the third.
    for (QPushButton* b : {cmdOtoAdd, cmdOtoSet, cmdOtoDelete}) b->setEnabled(false);
    Label6 = WrappedLabel(kBankNameLabel, "名前");
    txtOtoName = edit(kBankNameBox);
    // Accepts any text without a comma, the empty text included, so a comma cannot be typed into a
    // bank name.
    txtOtoName->setValidator(new QRegularExpressionValidator(QRegularExpression("[^,]*"), txtOtoName));
    Label7 = WrappedLabel(kBankPathLabel, "場所");
    txtOtoPath = edit(kBankPathBox);
    cmdOtoFolder = button(kBankFolderButton, "選択...");
    g->addWidget(Label5, 0, 0, 1, 3);
    g->addWidget(Label15, 1, 0, 1, 3);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(lstOtoList, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOtoAdd);
    buttons->addWidget(cmdOtoSet);
    buttons->addWidget(cmdOtoDelete);
    buttons->addStretch();
    listRow->addLayout(buttons);
    g->addLayout(listRow, 2, 0, 1, 3);
    g->addWidget(Label6, 3, 0);
    g->addWidget(txtOtoName, 3, 1, 1, 2);
    g->addWidget(Label7, 4, 0);
    g->addWidget(txtOtoPath, 4, 1);
    g->addWidget(cmdOtoFolder, 4, 2);
  }
  // Tab 3: cache.
  {
    auto* v = new QVBoxLayout(picOptions[2]);
    Label1 = bold(WrappedLabel(kCacheLabel, "キャッシュの設定"));
    Label2 = WrappedLabel(kCacheHintLabel,
                          "wavファイル生成時の中間ファイルの扱いを設定します。キャッシュとして残すと生成処理が早くなることがあります"
                          "が、ディスク容量が多く必要になります。");
    chkCacheTemp = check(kCacheTempBox, "中間ファイルをキャッシュする");
    chkCacheTemp->setChecked(true);
    optCacheNoDelete = radio(kCacheNoDeleteOption, "キャッシュを削除しない");
    // One option must be ticked from the start: LoadForm ticks another only when a deletion
    // setting is on, and otherwise this one stands.
    optCacheNoDelete->setChecked(true);
    optCacheDeleteOnUnload = radio(kCacheOnUnloadOption, "終了時にキャッシュを削除");
    optCacheDeleteBySize = radio(kCacheBySizeOption, "一定の容量を超えたら古いものから削除");
    txtCacheLimitSize = edit(kCacheSizeBox, "1000");
    Label3 = WrappedLabel(kCacheSizeUnitLabel, "MB");
    optCacheDeleteByDate = radio(kCacheByDateOption, "一定の期間を過ぎたファイルを削除");
    txtCacheDeleteDays = edit(kCacheDaysBox, "30");
    Label11 = WrappedLabel(kCacheDaysUnitLabel, "日");
    for (QLineEdit* e : {txtCacheLimitSize, txtCacheDeleteDays}) {
      e->setAlignment(Qt::AlignRight);
      e->setFixedWidth(80);
    }
    // The group makes the four options exclude each other, so ticking one clears the one ticked
    // before.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* r : {optCacheNoDelete, optCacheDeleteOnUnload, optCacheDeleteBySize, optCacheDeleteByDate})
      group->addButton(r);
    v->addWidget(Label1);
    v->addWidget(Label2);
    v->addWidget(chkCacheTemp);
    auto* g = new QGridLayout;
    g->setColumnMinimumWidth(0, 20);
    g->addWidget(optCacheNoDelete, 0, 1);
    g->addWidget(optCacheDeleteOnUnload, 1, 1);
    g->addWidget(optCacheDeleteBySize, 2, 1);
    g->addWidget(txtCacheLimitSize, 2, 2);
    g->addWidget(Label3, 2, 3);
    g->addWidget(optCacheDeleteByDate, 3, 1);
    g->addWidget(txtCacheDeleteDays, 3, 2);
    g->addWidget(Label11, 3, 3);
    g->setColumnStretch(4, 1);
    v->addLayout(g);
    v->addStretch();
  }
  // Tab 4: paths.
  {
    auto* v = new QVBoxLayout(picOptions[3]);
    Label4 = WrappedLabel(kPathsLabel, "切り張りツールと原音リサンプルツールへのパスを設定します。");
    Label12 = WrappedLabel(kPathsHintLabel, "この設定はプロジェクト新規作成時のデフォルトとなります。");
    Label9 = WrappedLabel(kTool1Label, "ツール１ (append)");
    txtTool1Path = edit(kTool1Box);
    cmdBrowsTool1 = button(kTool1Button, "...");
    Label8 = WrappedLabel(kTool2Label, "ツール２ (resample)");
    txtTool2Path = edit(kTool2Box);
    cmdBrowsTool2 = button(kTool2Button, "...");
    Command1 = button(kResetToolsButton, "リセット");
    chkVoiceRoot = check(kVoiceRootBox, "voiceルートを変更する");
    txtVoiceParent = edit(kVoiceParentBox, "voice");
    cmdBrowsVFolder = button(kVoiceFolderButton, "...");
    // Matches chkVoiceRoot, which starts unticked; its toggle handler switches both controls from
    // then on.
    txtVoiceParent->setEnabled(false);
    cmdBrowsVFolder->setEnabled(false);
    for (QPushButton* b : {cmdBrowsTool1, cmdBrowsTool2, cmdBrowsVFolder}) b->setFixedWidth(32);
    v->addWidget(Label4);
    v->addWidget(Label12);
    auto* g = new QGridLayout;
    g->addWidget(Label9, 0, 0);
    g->addWidget(txtTool1Path, 0, 1);
    g->addWidget(cmdBrowsTool1, 0, 2);
    g->addWidget(Label8, 1, 0);
    g->addWidget(txtTool2Path, 1, 1);
    g->addWidget(cmdBrowsTool2, 1, 2);
    auto* reset = new QHBoxLayout;
    reset->addStretch();
    reset->addWidget(Command1);
    g->addLayout(reset, 2, 1, 1, 2);
    g->addWidget(chkVoiceRoot, 3, 0, 1, 3);
    g->addWidget(txtVoiceParent, 4, 1);
    g->addWidget(cmdBrowsVFolder, 4, 2);
    v->addLayout(g);
    v->addStretch();
  }
  // Tab 5: MIDI.
  {
    auto* g = new QGridLayout(picOptions[4]);
    lb01 = WrappedLabel(kMidiInLabel, "MIDI IN");
    cboMidiDev = new QComboBox;
    cboMidiDev->setObjectName(kMidiInList);
    // The text can be typed as well as picked, and OnOK stores the text, so a device that is not
    // in the list can be named.
    cboMidiDev->setEditable(true);
    cboMidiDev->setToolTip(Q("MIDI IN デバイス"));
    lb01->setToolTip(cboMidiDev->toolTip());
    lb02 = WrappedLabel(kMidiOutLabel, "MIDI OUT");
    cboMidiOutDev = new QComboBox;
    cboMidiOutDev->setObjectName(kMidiOutList);
    cboMidiOutDev->setEditable(true);
    cboMidiOutDev->setToolTip(Q("MIDI　OUTデバイス"));
    lb02->setToolTip(cboMidiOutDev->toolTip());
    chkMidiSendNote = check(kMidiSendNoteBox, "音符を置いた時に音を鳴らす");
    chkMidiSendPC = check(kMidiSendPcBox, "MidiOut接続時にProgramChangeを送る");
    cboMidiProgram = new QComboBox;
    cboMidiProgram->setObjectName(kMidiProgramList);
    Label16 = WrappedLabel(kNoteNamesLabel, "音階名の表示");
    cboSharpFlat = new QComboBox;
    cboSharpFlat->setObjectName(kSharpFlatList);
    for (const char* t : {" #", "♯", " b", "♭"}) cboSharpFlat->addItem(Q(t));
    // Qt selects the first entry when items are added to an empty list, so the choice is cleared
    // to show that none has been made.
    cboSharpFlat->setCurrentIndex(-1);
    g->addWidget(lb01, 0, 0);
    g->addWidget(cboMidiDev, 0, 1);
    g->addWidget(lb02, 1, 0);
    g->addWidget(cboMidiOutDev, 1, 1);
    g->addWidget(chkMidiSendNote, 2, 0, 1, 2);
    g->addWidget(chkMidiSendPC, 3, 0, 1, 2);
    g->addWidget(cboMidiProgram, 4, 1);
    g->addWidget(Label16, 5, 0);
    auto* sf = new QHBoxLayout;
    sf->addWidget(cboSharpFlat);
    sf->addStretch();
    g->addLayout(sf, 5, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(6, 1);
  }

  cmdOK = button(kOkButton, "OK");
  cmdOK->setDefault(true);
  cmdCancel = button(kCancelButton, "ｷｬﾝｾﾙ");
  auto* root = new QVBoxLayout(this);
  root->addWidget(tbsOptions);
  auto* frame = new QWidget;
  frame->setObjectName(kPageFrame);
  auto* fl = new QVBoxLayout(frame);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(pages_);
  root->addWidget(frame, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(cmdOK);
  row->addWidget(cmdCancel);
  root->addLayout(row);
  // A fixed frame: the dialog takes the size of its contents, at least 600
  // pixels wide, and the user cannot drag it larger or smaller.
  QMargins margins = root->contentsMargins();
  // The layout's margins count towards the 600 pixels: with 11 on each side the frame gets at
  // least 578.
  frame->setMinimumWidth(600 - margins.left() - margins.right());
  root->setSizeConstraint(QLayout::SetFixedSize);

  // The caption files see the controls in this order.
  form_.AddControl(tbsOptions, ControlKind::TabStrip);
  // The index goes along with each page because the five share one name.
  for (int i = 0; i < 5; ++i) form_.AddControl(picOptions[i], ControlKind::Other, i);
  for (QLabel* l : {Label10}) form_.AddControl(l, ControlKind::Label);
  for (QCheckBox* c : {chkNoCopyVoiceParam, chkExcludeVowelOnSetParam, chkNoCheckSetLyrics})
    form_.AddControl(c, ControlKind::CheckBox);
  form_.AddControl(Label13, ControlKind::Label);
  for (QCheckBox* c : {chkCheckVoiceFile, chkEncPitchDatas, chkOldTime, chkNonBatchMode, chkUseDLL})
    form_.AddControl(c, ControlKind::CheckBox);
  form_.AddControl(Label14, ControlKind::Label);
  form_.AddControl(chkNoOtoReport, ControlKind::CheckBox);
  form_.AddControl(cmdExportResource, ControlKind::CommandButton);
  form_.AddControl(Label5, ControlKind::Label);
  form_.AddControl(Label15, ControlKind::Label);
  form_.AddControl(lstOtoList, ControlKind::ListBox);
  for (QPushButton* b : {cmdOtoAdd, cmdOtoSet, cmdOtoDelete}) form_.AddControl(b, ControlKind::CommandButton);
  form_.AddControl(Label6, ControlKind::Label);
  form_.AddControl(txtOtoName, ControlKind::Other);
  form_.AddControl(Label7, ControlKind::Label);
  form_.AddControl(txtOtoPath, ControlKind::Other);
  form_.AddControl(cmdOtoFolder, ControlKind::CommandButton);
  form_.AddControl(Label1, ControlKind::Label);
  form_.AddControl(Label2, ControlKind::Label);
  form_.AddControl(chkCacheTemp, ControlKind::CheckBox);
  form_.AddControl(optCacheNoDelete, ControlKind::OptionButton);
  form_.AddControl(optCacheDeleteOnUnload, ControlKind::OptionButton);
  form_.AddControl(optCacheDeleteBySize, ControlKind::OptionButton);
  form_.AddControl(txtCacheLimitSize, ControlKind::Other);
  form_.AddControl(Label3, ControlKind::Label);
  form_.AddControl(optCacheDeleteByDate, ControlKind::OptionButton);
  form_.AddControl(txtCacheDeleteDays, ControlKind::Other);
  form_.AddControl(Label11, ControlKind::Label);
  form_.AddControl(Label4, ControlKind::Label);
  form_.AddControl(Label12, ControlKind::Label);
  form_.AddControl(Label9, ControlKind::Label);
  form_.AddControl(txtTool1Path, ControlKind::Other);
  form_.AddControl(cmdBrowsTool1, ControlKind::CommandButton);
  form_.AddControl(Label8, ControlKind::Label);
  form_.AddControl(txtTool2Path, ControlKind::Other);
  form_.AddControl(cmdBrowsTool2, ControlKind::CommandButton);
  form_.AddControl(Command1, ControlKind::CommandButton);
  form_.AddControl(chkVoiceRoot, ControlKind::CheckBox);
  form_.AddControl(txtVoiceParent, ControlKind::Other);
  form_.AddControl(cmdBrowsVFolder, ControlKind::CommandButton);
  form_.AddControl(lb01, ControlKind::Label);
  form_.AddControl(cboMidiDev, ControlKind::ComboBox);
  form_.AddControl(lb02, ControlKind::Label);
  form_.AddControl(cboMidiOutDev, ControlKind::ComboBox);
  form_.AddControl(chkMidiSendNote, ControlKind::CheckBox);
  form_.AddControl(chkMidiSendPC, ControlKind::CheckBox);
  form_.AddControl(cboMidiProgram, ControlKind::ComboBox);
  form_.AddControl(Label16, ControlKind::Label);
  form_.AddControl(cboSharpFlat, ControlKind::ComboBox);
  form_.AddControl(cmdOK, ControlKind::CommandButton);
  form_.AddControl(cmdCancel, ControlKind::CommandButton);

  // Handlers.
  connect(tbsOptions, &QTabBar::currentChanged, this, [this](int i) { ShowPage(i); });
  connect(chkCacheTemp, &QCheckBox::toggled, this, [this](bool on) { EnableCacheOptions(on); });
  // The box is greyed but keeps its tick, and OnOK still stores that tick.
  connect(chkUseDLL, &QCheckBox::toggled, this, [this](bool on) { chkNonBatchMode->setEnabled(!on); });
  connect(chkNoCopyVoiceParam, &QCheckBox::toggled, this,
          [this](bool on) { chkExcludeVowelOnSetParam->setEnabled(!on); });
  // Turning the option off puts "voice" back, the text OnOK turns into an empty VoiceRoot, so
  // unticking is enough to return to the default folder.
  connect(chkVoiceRoot, &QCheckBox::toggled, this, [this](bool on) {
    txtVoiceParent->setEnabled(on);
    cmdBrowsVFolder->setEnabled(on);
    if (!on) txtVoiceParent->setText("voice");
  });
  connect(chkMidiSendPC, &QCheckBox::toggled, this, [this](bool on) { cboMidiProgram->setEnabled(on); });
  connect(lstOtoList, &QListWidget::currentRowChanged, this, [this](int) { OnOtoListSelect(); });
  // Clicking the row that is already current sends no currentRowChanged. This second signal
  // refills the boxes in that case, for example after OnOtoAdd has cleared them.
  connect(lstOtoList, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { OnOtoListSelect(); });
  connect(txtOtoName, &QLineEdit::textChanged, this, [this] { UpdateOtoButtons(); });
  connect(txtOtoPath, &QLineEdit::textChanged, this, [this] { UpdateOtoButtons(); });
  connect(cmdOtoAdd, &QPushButton::clicked, this, [this] { OnOtoAdd(); });
  connect(cmdOtoSet, &QPushButton::clicked, this, [this] { OnOtoSet(); });
  connect(cmdOtoDelete, &QPushButton::clicked, this, [this] { OnOtoDelete(); });
  // Handlers that open file dialogs, export or store settings run inside TrapErrors, because Qt
  // does not support exceptions that leave a slot.
  connect(cmdOtoFolder, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { OnOtoFolder(); }); });
  connect(cmdBrowsTool1, &QPushButton::clicked, this,
          [this] { TrapErrors(this, [this] { OnBrowseTool(txtTool1Path); }); });
  connect(cmdBrowsTool2, &QPushButton::clicked, this,
          [this] { TrapErrors(this, [this] { OnBrowseTool(txtTool2Path); }); });
  connect(cmdBrowsVFolder, &QPushButton::clicked, this,
          [this] { TrapErrors(this, [this] { OnBrowseVoiceFolder(); }); });
  connect(Command1, &QPushButton::clicked, this, [this] { OnResetTools(); });
  connect(cmdExportResource, &QPushButton::clicked, this,
          [this] { TrapErrors(this, [this] { ExportResources(form_); }); });
  connect(cmdOK, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { OnOK(); }); });
  // Other ways of closing the dialog do not come through here; they return false because
  // ShowDialog cleared result_ beforehand.
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    result_ = false;
    reject();
  });

  // The form sees keys before its controls.
  installEventFilter(this);
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // The first tab became current while the tabs were being added, before currentChanged was
  // connected, so the first page has to be set up by hand.
  ShowPage(0);
}

// Ctrl+Tab moves to the next tab from whichever control has the focus and wraps around: from index
// 4, (4 + 1) % 5 gives 0. Returning true keeps the key from the focused control; other events go
// on as usual.
bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must be exactly Ctrl, so a combination with a further modifier is left alone.
    if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
      tbsOptions->setCurrentIndex((tbsOptions->currentIndex() + 1) % tbsOptions->count());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The pages not shown are disabled as well as hidden. Their ticks and texts stay readable, which
// OnOK depends on when it collects values from all five pages.
void frmOptions::ShowPage(int index) {
  for (int i = 0; i < 5; ++i) picOptions[i]->setEnabled(i == index);
  pages_->setCurrentIndex(index);
}

// Greys the options without changing them, so switching the cache off and on again brings back the
// same choice and numbers.
void frmOptions::EnableCacheOptions(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{optCacheNoDelete, optCacheDeleteOnUnload, optCacheDeleteBySize,
                                                   optCacheDeleteByDate, txtCacheLimitSize, txtCacheDeleteDays})
    w->setEnabled(enabled);
}

// Fills the list from program.txt in the program folder, one item per line that is neither empty
// nor a comment. A missing or unreadable file leaves the list empty, and LoadForm then reports an
// error for a stored program number above 0.
void frmOptions::LoadProgramList() {
  cboMidiProgram->clear();
  std::string path = ProgramFolder() + "\\program.txt";
  if (!FileExists(path)) return;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return;
  std::string text = Cp932ToUtf8(bytes);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) {
      pos = text.size();
    } else {
      // A carriage return followed by a line feed counts as one line end, and either alone also
      // ends a line. In "1 A\r\n#b\n2 C" the first end is at 3, so the next line starts at 5; the
      // items become "1 A" and "2 C".
      pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    if (line.empty() || line[0] == '#') continue;
    cboMidiProgram->addItem(Q(line));
  }
}

// Copies the settings into the controls inside one TrapErrors block, so an error skips the steps
// after it. SelectTab counts from 1.
void frmOptions::LoadForm(int16_t SelectTab) {
  TrapErrors(
      this,
      [&] {
        const EditorSettingsData& s = EditorSettings();
        LocalizeLabelsButtons(form_);
        lstOtoList->clear();
        for (const std::string& entry : s.OtoList) {
          // OnOK stores an empty bank list as one empty string, which must not come back as a
          // blank row.
          if (!entry.empty()) lstOtoList->addItem(Q(entry));
        }
        // Cache.
        if (s.CacheEnable) {
          // With no deletion setting on, the option ticked in Build stays. Should several be on,
          // the last one tested here wins, which is deletion by date.
          chkCacheTemp->setChecked(true);
          optCacheDeleteOnUnload->setChecked(s.CacheDeleteOnUnload);
          if (s.CacheDeleteBySize) optCacheDeleteBySize->setChecked(true);
          if (s.CacheDeleteByDate) optCacheDeleteByDate->setChecked(true);
          txtCacheLimitSize->setText(QString::number(s.CacheDeleteSize));
          txtCacheDeleteDays->setText(QString::number(s.CacheDeleteInterval));
        } else {
          // The two number boxes keep the values from Build, 1000 and 30, and not the stored ones.
          chkCacheTemp->setChecked(false);
        }
        // Called directly because toggled is sent only when the tick changes, and the box was
        // already ticked in Build.
        EnableCacheOptions(s.CacheEnable);
        // Paths.
        txtTool1Path->setText(Q(s.Tool1Path));
        txtTool2Path->setText(Q(s.Tool2Path));
        // There is no setting for the tick itself: a stored root means ticked. Ticking runs the
        // handler that enables the path box and its button.
        chkVoiceRoot->setChecked(!s.VoiceRoot.empty());
        txtVoiceParent->setText(s.VoiceRoot.empty() ? QString("voice") : Q(s.VoiceRoot));
        // General.
        chkNoCopyVoiceParam->setChecked(s.NoCopyVoiceParam);
        chkExcludeVowelOnSetParam->setChecked(s.ExcludeVowelOnSetParam);
        // Must be set here too: if the stored value is false, the other box does not change, its
        // handler does not run, and this one would stay disabled from Build.
        chkExcludeVowelOnSetParam->setEnabled(!s.NoCopyVoiceParam);
        chkNoCheckSetLyrics->setChecked(s.NoCheckSetLyrics);
        chkCheckVoiceFile->setChecked(s.CheckVoiceFile);
        // The box is worded as "do not encode", so it shows the opposite of the setting; OnOK
        // inverts it back.
        chkEncPitchDatas->setChecked(!s.EncPitchDatas);
        chkOldTime->setChecked(s.OldTime);
        chkNonBatchMode->setChecked(s.NonBatchMode);
        chkUseDLL->setChecked(s.UseDLL);
        chkNonBatchMode->setEnabled(!s.UseDLL);
        chkNoOtoReport->setChecked(s.NoOtoReport);
        // MIDI.
        MidiDeviceSource* midi = services_.midi;
        // A source passed in by the caller comes first. Otherwise a system source is created once
        // and kept in ownMidi_, which owns it.
        if (!midi) {
          if (!ownMidi_) ownMidi_ = CreateSystemMidiDeviceSource();
          midi = ownMidi_.get();
        }
        auto fill = [](QComboBox* box, const MidiDeviceList& list) {
          box->clear();
          for (const std::string& n : list.names) box->addItem(Q(n));
          box->setCurrentIndex(list.selected);
          // The box is editable, so its text is cleared as well when no device is selected.
          if (list.selected < 0) box->setEditText(QString());
        };
        fill(cboMidiDev, midi->ListMidiInDevices(s.MidiInDevName));
        fill(cboMidiOutDev, midi->ListMidiOutDevices(s.MidiOutDevName));
        LoadProgramList();
        // Program numbers count from 1 and rows from 0. Values below 1 mean that no program change
        // is sent.
        if (s.MidiProgramChange < 1) {
          cboMidiProgram->setCurrentIndex(-1);
          chkMidiSendPC->setChecked(false);
        } else {
          // With 4 listed programs, number 4 selects row 3 and number 5 throws. The throw leaves
          // the block, so the controls set further down keep their defaults.
          if (s.MidiProgramChange > cboMidiProgram->count()) {
            throw std::runtime_error("Invalid property value (program " + std::to_string(s.MidiProgramChange) +
                                     " is not in program.txt)");
          }
          cboMidiProgram->setCurrentIndex(s.MidiProgramChange - 1);
          chkMidiSendPC->setChecked(true);
        }
        // Follows the tick directly, since an unticked box that stays unticked sends no signal to
        // grey the list.
        cboMidiProgram->setEnabled(chkMidiSendPC->isChecked());
        chkMidiSendNote->setChecked(s.MidiSendNote);
        LocalizeLabelsButtons(form_);
        // Tabs 1 to 5 become indexes 0 to 4; a number outside that range, such as 0 or 6, opens
        // the first tab.
        int tab = (SelectTab >= 1 && SelectTab <= 5) ? SelectTab - 1 : 0;
        tbsOptions->setCurrentIndex(tab);
        ShowPage(tab);
        cboSharpFlat->setCurrentIndex(-1);
        for (int i = 0; i < cboSharpFlat->count(); ++i) {
          // Entries are compared without their leading space, in the form OnOK stores: " #"
          // matches a stored "#". If nothing matches, the list stays without a choice.
          if (Trim(S(cboSharpFlat->itemText(i))) == s.SharpFlat) {
            cboSharpFlat->setCurrentIndex(i);
            break;
          }
        }
      },
      kUnexpectedError2);
  // After an error the dialog still opens on the chosen tab.
  int tab = (SelectTab >= 1 && SelectTab <= 5) ? SelectTab - 1 : 0;
  // Changing the index already shows the page through currentChanged; the direct call after it
  // covers the case where the index was right but the page was never set.
  if (tbsOptions->currentIndex() != tab) tbsOptions->setCurrentIndex(tab);
  ShowPage(tab);
}

// Adding needs a name and a path, replacing needs a selected row as well. It runs on each change
// of either text and after a row is picked; the delete button is not its concern.
void frmOptions::UpdateOtoButtons() {
  bool both = !txtOtoName->text().isEmpty() && !txtOtoPath->text().isEmpty();
  cmdOtoAdd->setEnabled(both);
  cmdOtoSet->setEnabled(both && lstOtoList->currentRow() >= 0);
}

void frmOptions::OnOtoListSelect() {
  int row = lstOtoList->currentRow();
  // Row -1 means no row is current, for example once the list has been emptied, and there is no
  // item to read.
  if (row < 0) return;
  cmdOtoDelete->setEnabled(true);
  QString item = lstOtoList->item(row)->text();
  // An entry is the name, a tab and the path, split at the first tab. An entry without a tab is
  // taken as a name with an empty path, which leaves add and set disabled.
  qsizetype tab = item.indexOf('\t');
  txtOtoName->setText(tab < 0 ? item : item.left(tab));
  txtOtoPath->setText(tab < 0 ? QString() : item.mid(tab + 1));
  UpdateOtoButtons();
}

void frmOptions::OnOtoAdd() {
  if (txtOtoName->text().isEmpty()) {
    txtOtoName->setFocus();
  } else if (txtOtoPath->text().isEmpty()) {
    txtOtoPath->setFocus();
  } else {
    // The tab is the separator OnOtoListSelect looks for. Clearing the boxes afterwards fires
    // textChanged, which disables the add and set buttons again.
    lstOtoList->addItem(txtOtoName->text() + '\t' + txtOtoPath->text());
    txtOtoName->clear();
    txtOtoPath->clear();
  }
}

void frmOptions::OnOtoSet() {
  if (txtOtoName->text().isEmpty()) {
    txtOtoName->setFocus();
  } else if (txtOtoPath->text().isEmpty()) {
    txtOtoPath->setFocus();
  } else if (lstOtoList->currentRow() < 0) {
    lstOtoList->setFocus();
  } else {
    // Replaces the text of the selected row in place, so the order of the banks is kept, and the
    // boxes keep their contents.
    lstOtoList->item(lstOtoList->currentRow())->setText(txtOtoName->text() + '\t' + txtOtoPath->text());
  }
}

void frmOptions::OnOtoDelete() {
  int row = lstOtoList->currentRow();
  if (row < 0) {
    lstOtoList->setFocus();
    return;
  }
  // takeItem removes the row but hands the item to the caller, so it has to be deleted here or it
  // would leak.
  delete lstOtoList->takeItem(row);
}

// Chooses a folder by way of a file dialog: a file name is proposed and just the folder of the
// result is kept. The bank's name comes from its profile, or from the last part of the path if the
// profile gives none.
void frmOptions::OnOtoFolder() {
  OpenFileRequest request;
  request.filter = "wavファイル(*.wav)|*.wav|全てのファイル(*.*)|*.*";
  request.proposedName = "あ.wav";
  std::optional<std::string> chosen = GetOpenFileName(this, request);
  if (!chosen) return;
  std::string folder = FolderOfChosenPath(*chosen);
  txtOtoPath->setText(Q(folder));
  CharacterProfile profile;
  // The call gets a copy, so the fallback name is taken from the folder as the user chose it.
  std::string read = folder;
  ReadCharacterTxt(read, profile);
  std::string name = profile.name;
  if (name.empty()) name = FileNamePart(folder);
  txtOtoName->setText(Q(name));
}

// Serves both tool buttons; box is the field that receives the path, and it stays as it was when
// the dialog is cancelled.
void frmOptions::OnBrowseTool(QLineEdit* box) {
  OpenFileRequest request;
  request.filter = "実行ファイル(*.exe)|*.exe|全てのファイル(*.*)|*.*";
  request.fileMustExist = true;
  if (std::optional<std::string> chosen = GetOpenFileName(this, request)) box->setText(Q(*chosen));
}

void frmOptions::OnBrowseVoiceFolder() {
  OpenFileRequest request;
  request.filter = "全てのファイル(*.*)|*.*";
  // Proposes a file name so that the dialog can be confirmed inside a folder without picking a
  // file; the name is dropped and the folder kept. The path must exist, the file need not.
  request.proposedName = "dummy";
  request.pathMustExist = true;
  if (std::optional<std::string> chosen = GetOpenFileName(this, request))
    txtVoiceParent->setText(Q(FolderOfChosenPath(*chosen)));
}

// Changes just the two boxes; the settings follow when OnOK runs.
void frmOptions::OnResetTools() {
  txtTool1Path->setText(Q(TextPath(ProgramFolder()) + "\\tapejoin"));
  txtTool2Path->setText(Q(TextPath(ProgramFolder()) + "\\resampler"));
}

// Checks come first and writing second: a limit that reads as 0 returns with the dialog still open
// and no setting touched.
void frmOptions::OnOK() {
  if (optCacheDeleteByDate->isChecked() && Val(S(txtCacheDeleteDays->text())) == 0) {
    ShowMessageBox(this, "期限の設定が不正", ProgramTitle());
    tbsOptions->setCurrentIndex(2);  // the box is on the cache tab
    // The tab has to be switched before this, because ShowPage keeps the controls of other pages
    // disabled and a disabled control cannot take the focus.
    txtCacheDeleteDays->setFocus();
    return;
  }
  if (optCacheDeleteBySize->isChecked() && Val(S(txtCacheLimitSize->text())) == 0) {
    ShowMessageBox(this, "上限の設定が不正", ProgramTitle());
    tbsOptions->setCurrentIndex(2);
    txtCacheLimitSize->setFocus();
    return;
  }
  // A reference to the live settings, so each assignment from here on takes effect at once and is
  // not undone if a later step fails.
  EditorSettingsData& s = EditorSettings();
  s.OtoList.clear();
  for (int i = 0; i < lstOtoList->count(); ++i) s.OtoList.push_back(S(lstOtoList->item(i)->text()));
  // The stored list always has at least one entry; LoadForm skips the empty one.
  if (s.OtoList.empty()) s.OtoList.emplace_back();

  // Clearing all four first means that at most one way of deleting is on afterwards. The size and
  // the number of days change only when their own option is chosen.
  s.CacheEnable = s.CacheDeleteOnUnload = s.CacheDeleteBySize = s.CacheDeleteByDate = false;
  if (chkCacheTemp->isChecked()) {
    s.CacheEnable = true;
    if (optCacheDeleteOnUnload->isChecked()) {
      s.CacheDeleteOnUnload = true;
    } else if (optCacheDeleteBySize->isChecked()) {
      s.CacheDeleteBySize = true;
      // Fractions round halves to even, so 2.5 is stored as 2 and 3.5 as 4, and 5000000000 is held
      // at 2147483647.
      s.CacheDeleteSize = LenientNumber<int32_t>(txtCacheLimitSize->text());
    } else if (optCacheDeleteByDate->isChecked()) {
      s.CacheDeleteByDate = true;
      s.CacheDeleteInterval = LenientNumber<int32_t>(txtCacheDeleteDays->text());
    }
  }
  s.Tool1Path = S(txtTool1Path->text());
  s.Tool2Path = S(txtTool2Path->text());
  s.NonBatchMode = chkNonBatchMode->isChecked();
  s.UseDLL = chkUseDLL->isChecked();
  s.CheckVoiceFile = chkCheckVoiceFile->isChecked();
  s.NoCopyVoiceParam = chkNoCopyVoiceParam->isChecked();
  s.OldTime = chkOldTime->isChecked();
  s.ExcludeVowelOnSetParam = chkExcludeVowelOnSetParam->isChecked();
  s.EncPitchDatas = !chkEncPitchDatas->isChecked();
  std::string voiceParent = S(txtVoiceParent->text());
  // The default folder is stored as an empty string, whether the box says "voice" or nothing, and
  // LoadForm reads that as unticked.
  s.VoiceRoot = (voiceParent.empty() || voiceParent == "voice") ? std::string() : voiceParent;
  s.NoOtoReport = chkNoOtoReport->isChecked();
  s.NoCheckSetLyrics = chkNoCheckSetLyrics->isChecked();
  // The scan takes no arguments, so OtoList and VoiceRoot are stored before it runs. A function
  // supplied by the caller replaces the normal scan.
  if (services_.scanVoiceBanks) {
    services_.scanVoiceBanks();
  } else {
    ScanVoiceBanks();
  }
  s.MidiInDevName = S(cboMidiDev->currentText());
  s.MidiOutDevName = S(cboMidiOutDev->currentText());
  if (chkMidiSendPC->isChecked()) {
    int row = cboMidiProgram->currentIndex();
    // The number is read from the start of the line's text: "5 X" stores 5, and no selected row
    // stores 0. LoadForm selects by position, so the two agree when the nth listed line begins
    // with n.
    s.MidiProgramChange =
        row < 0 ? int16_t(0) : LenientNumber<int16_t>(cboMidiProgram->itemText(row));
  } else {
    s.MidiProgramChange = 0;
  }
  s.MidiSendNote = chkMidiSendNote->isChecked();
  s.SharpFlat = Trim(S(cboSharpFlat->currentText()));
  // Set before accept, since accept ends the exec call in ShowDialog, which then returns this
  // value.
  result_ = true;
  accept();
}

// Each call builds a new dialog, fills it and blocks until it closes. True means that OnOK has
// stored the settings, so the caller knows when to apply them.
bool frmOptions::ShowDialog(int16_t SelectTab, QWidget* owner, OptionsDialogServices services) {
  frmOptions dialog(owner, std::move(services));
  dialog.result_ = false;
  dialog.LoadForm(SelectTab);
  dialog.exec();
  return dialog.result_;
}

}  // namespace nesk
