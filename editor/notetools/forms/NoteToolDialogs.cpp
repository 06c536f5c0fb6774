// The automatic note tools' windows: the three settings dialogs, the
// all-in-one dialog, the suffix broker and the volume scaler, each a thin Qt
// form over its model in notetools/core, and the Show functions that run them.

#include "notetools/NoteToolDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

#include "forms/FormSupport.h"
#include "notetools/AutoCombine.h"
#include "notetools/AutoPitch.h"
#include "notetools/AutoVibrato.h"
#include "platform/numfmt.h"
#include "services/Messages.h"
#include "notetools/ToolSettingsNames.h"
#include "notetools/OmakaseNames.h"
#include "notetools/SuffixBrokerNames.h"
#include "notetools/VolumeScalerNames.h"

namespace nesk {

namespace {

// The caption of each control of the three tools, and the unit after it.
const std::map<std::string, std::pair<const char*, const char*>>& Captions(NoteTool tool) {
  using namespace tool_settings_names;
  // Each table is built on the first call and kept for the life of the program, so the returned
  // reference stays valid. The dialog's constructor looks names up with at(), which throws for a
  // missing key, so a control added to the model's table needs a row here too.
  static const std::map<std::string, std::pair<const char*, const char*>> vibrato{
      {vibrato::kShareBox, {"割合", "%"}},     {vibrato::kDepthBox, {"深さ", "cent"}},
      {vibrato::kPeriodBox, {"周期", "msec"}}, {vibrato::kLimitBox, {"長さ", "以上"}},
      {vibrato::kRideBox, {"既存の曲線に上乗せする", ""}}, {vibrato::kUpDownSlider, {"上下の比率", ""}}};
  static const std::map<std::string, std::pair<const char*, const char*>> combine{
      {combine::kEnabledBox, {"母音結合", ""}},      {combine::kTargetsBox, {"対象", ""}},
      {combine::kWidthBox, {"幅", "ミリ秒"}},        {combine::kStartBox, {"開始", "ミリ秒"}},
      {combine::kRateBox, {"", "（手前の音符比）"}},  {combine::kVolumeBox, {"音量", ""}},
      {combine::kEnvType1Box, {"Env type 1", ""}},       {combine::kTarget2Box, {"対象", ""}},
      {combine::kE1StartBox, {"開始", "％"}},           {combine::kE1TopBox, {"上", "％"}},
      {combine::kE1MidBox, {"下", "％"}},            {combine::kEnvOtherBox, {"Env type その他", ""}},
      {combine::kEOTopBox, {"上", "％"}},            {combine::kEOMidBox, {"中", "％"}},
      {combine::kEOBottomBox, {"下", "％"}}};
  static const std::map<std::string, std::pair<const char*, const char*>> pitch{
      {pitch::kUpperBox, {"上り", ""}},           {pitch::kUpStartBox, {"開始", ""}},
      {pitch::kUpWidthBox, {"幅", ""}},        {pitch::kUpStartExBox, {"半音毎に拡張", "開始"}},
      {pitch::kUpWidthExBox, {"半音毎に拡張", "幅"}}, {pitch::kDownBox, {"下り", ""}},
      {pitch::kDownStartBox, {"開始", ""}},       {pitch::kDownWidthBox, {"幅", ""}},
      {pitch::kDownStartExBox, {"半音毎に拡張", "開始"}}, {pitch::kDownWidthExBox, {"半音毎に拡張", "幅"}},
      {pitch::kResetBox, {"処理前に曲線をリセットする", ""}}, {pitch::kUseParamsBox, {"保存したパラメータを優先する", ""}}};
  return tool == NoteTool::Vibrato ? vibrato : tool == NoteTool::Combine ? combine : pitch;
}

// The text a field falls back to when it loses the focus holding no number.
const char* FocusFallback(NoteTool tool, const std::string& name) {
  using namespace tool_settings_names;
  // A null fallback leaves the field as typed when it loses the focus. The target lists need that,
  // because their text is lyrics and not a number.
  if (tool == NoteTool::Combine) {
    if (name == combine::kRateBox) return "1.0";
    if (name == combine::kStartBox || name == combine::kWidthBox) return "0";
    return nullptr;
  }
  // Here each field gets a fallback: a width left without a number returns to 100 for a rise or 75
  // for a fall, and the starts and per-semitone additions return to 0.
  if (tool == NoteTool::Pitch) {
    if (name == pitch::kUpWidthBox) return "100";
    if (name == pitch::kDownWidthBox) return "75";
    return "0";
  }
  return nullptr;
}

// Only the success of the parse matters here; the parsed value is dropped.
bool IsNumberText(const QString& text) {
  double v = 0;
  return ParseDecimal(S(text), v);
}

// A line edit that refuses characters the stored settings cannot hold and
// puts a fallback back when it loses the focus without a number.
class ToolEdit : public QLineEdit {
 public:
  ToolEdit(const char* fallback, std::function<std::string(const std::string&)> check, QWidget* parent)
      : QLineEdit(parent), fallback_(fallback), check_(std::move(check)) {
    // textEdited fires for the user's typing but not for setText, so putting the old text back
    // below does not run this handler again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
      const std::string message = check_(S(text));
      if (message.empty()) {
        last_ = text;
        return;
      }
      // The whole previous text comes back, not just the text without the refused character, so a
      // refused paste is undone as one step. It is restored before the box opens, because the box
      // takes the focus and focusOutEvent then examines the field.
      setText(last_);
      ShowMessageBox(window(), message, "", BoxButtons::Ok, BoxIcon::Warning);
    });
  }
  // A text set by the program must come through here. Plain setText emits no textEdited, so last_
  // would stay behind and the next refused character would bring back an outdated text.
  void SetTextKeepingLast(const QString& text) {
    setText(text);
    last_ = text;
  }

 protected:
  // The fallback goes in before the base class handles the event, so slots connected to
  // editingFinished would already see the replaced text.
  void focusOutEvent(QFocusEvent* event) override {
    if (fallback_ && !IsNumberText(text())) SetTextKeepingLast(fallback_);
    QLineEdit::focusOutEvent(event);
  }

 private:
  const char* fallback_;
  std::function<std::string(const std::string&)> check_;
  QString last_;
};

}  // namespace

// ---- The three tools ----

frmToolSettings::frmToolSettings(NoteTool tool, QWidget* parent) : QDialog(parent), model_(tool) {
  using namespace tool_settings_names;
  // The form is built from the model's control table, and each widget carries its control's name
  // as objectName. ShowValues and TakeValues find the widgets by that name alone, so a widget
  // without it would be skipped without any error.
  setObjectName(tool == NoteTool::Vibrato   ? vibrato::kWindow
                : tool == NoteTool::Combine ? combine::kWindow
                                            : pitch::kWindow);
  setWindowTitle(Q(tool == NoteTool::Vibrato ? "ピッチを波打たせる"
                                             : tool == NoteTool::Combine ? "自動母音結合" : "オートピッチベンド"));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  top->addLayout(grid);
  // The envelope controls get a widget of their own so that ShowFullHeight can show or hide them
  // together.
  auto* envelope = new QWidget(this);
  auto* envGrid = new QGridLayout(envelope);
  envGrid->setContentsMargins(0, 0, 0, 0);
  envelopeArea_ = envelope;
  // row counts every control of the table, while envRow counts only those placed in the envelope
  // area.
  int row = 0, envRow = 0;
  for (const ToolControl& c : model_.Controls()) {
    const auto& caption = Captions(tool).at(c.Name);
    // The split goes by position: the first six vowel joining controls stay in the main grid and
    // the rest go to the envelope area. The control with row 7, for example, lands in row 1 of
    // envGrid. Inserting or moving a control among the first six in the table shifts this border.
    const bool inEnvelope = tool == NoteTool::Combine && row >= 6;
    QGridLayout* g = inEnvelope ? envGrid : grid;
    const int r = inEnvelope ? envRow++ : row;
    QWidget* w = nullptr;
    switch (c.Kind) {
      case ToolControlKind::Text: {
        // The name is copied into the lambda as a string, so each field asks the model about its
        // own control long after this loop has ended.
        auto* edit = new ToolEdit(FocusFallback(tool, c.Name),
                                  [this, name = std::string(c.Name)](const std::string& text) {
                                    return model_.CheckText(name, text);
                                  },
                                  this);
        g->addWidget(new QLabel(Q(caption.first), this), r, 0);
        g->addWidget(edit, r, 1);
        if (*caption.second) g->addWidget(new QLabel(Q(caption.second), this), r, 2);
        w = edit;
        break;
      }
      case ToolControlKind::Check:
        w = new QCheckBox(Q(caption.first), this);
        g->addWidget(w, r, 0, 1, 3);
        break;
      case ToolControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(-10, 10);
        slider->setSingleStep(1);
        g->addWidget(new QLabel(Q(caption.first), this), r, 0);
        auto* box = new QHBoxLayout;
        box->addWidget(new QLabel("-", this));
        box->addWidget(slider);
        box->addWidget(new QLabel("+", this));
        g->addLayout(box, r, 1, 1, 2);
        w = slider;
        break;
      }
    }
    w->setObjectName(c.Name);
    ++row;
  }
  // clicked reports only the user's clicks, not setChecked, so this connection covers clicks and
  // ShowValues sets the rate box's enabled state itself after filling the form.
  if (tool == NoteTool::Combine) {
    top->addWidget(envelope);
    auto* per = findChild<QLineEdit*>(combine::kRateBox);
    auto* vol = findChild<QCheckBox*>(combine::kVolumeBox);
    connect(vol, &QCheckBox::clicked, per, [per, vol] { per->setEnabled(vol->isChecked()); });
  }
  // Presets.
  auto* presets = new QHBoxLayout;
  combo_ = new QComboBox(this);
  combo_->setObjectName(kPresetList);
  combo_->setEditable(true);
  presets->addWidget(combo_, 1);
  const bool combine = tool == NoteTool::Combine;
  auto* save = new QPushButton(Q(combine ? "s" : "保存"), this);
  save->setObjectName(kSaveButton);
  auto* del = new QPushButton(Q(combine ? "d" : "削除"), this);
  del->setObjectName(kDeleteButton);
  presets->addWidget(save);
  if (!combine) {
    auto* load = new QPushButton(Q("読込"), this);
    load->setObjectName(kLoadButton);
    presets->addWidget(load);
    // LoadPreset throws on a preset with too few fields, and Qt does not support exceptions that
    // leave a slot, so the call runs inside TrapErrors.
    connect(load, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { LoadPreset(); }); });
  } else {
    // activated answers a choice by the user and not setCurrentIndex, so FillCombo can select an
    // entry without loading that preset over the controls.
    connect(combo_, qOverload<int>(&QComboBox::activated), this,
            [this] { TrapErrors(this, [this] { LoadPreset(); }); });
  }
  presets->addWidget(del);
  top->addLayout(presets);
  connect(save, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { SavePreset(); }); });
  connect(del, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { DeletePreset(); }); });
  // OK and Cancel.
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Q(combine ? "OK" : "実行"), this);
  ok->setObjectName(combine ? kOkButton : kRunButton);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("c"), this);
  cancel->setObjectName(kCancelButton);
  cancel->setVisible(false);  // Esc cancels
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  // ok_ is what RunToolDialog asks after exec(). Setting it only here means that Esc or closing
  // the window leaves the notes unchanged.
  connect(ok, &QPushButton::clicked, this, [this] {
    ok_ = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The caption of the message boxes for failed loading and saving; it differs from the window
// title. The last return serves only a value outside the enumeration.
const char* frmToolSettings::Title() const {
  switch (model_.Tool()) {
    case NoteTool::Vibrato:
      return "オートビブラート";
    case NoteTool::Combine:
      return "母音結合";
    case NoteTool::Pitch:
      return "オートピッチ";
  }
  return "";
}

// Copies the model into the widgets. A control is one of three widget kinds, so of the three
// lookups by name only the matching one finds something. Edits are filled through
// SetTextKeepingLast so that a later refusal returns to the value shown here.
void frmToolSettings::ShowValues() {
  using namespace tool_settings_names;
  for (const ToolControl& c : model_.Controls()) {
    const std::string& v = model_.Value(c.Name);
    if (auto* e = findChild<ToolEdit*>(c.Name)) e->SetTextKeepingLast(Q(v));
    if (auto* b = findChild<QCheckBox*>(c.Name)) b->setChecked(Val(v) != 0);
    if (auto* s = findChild<QSlider*>(c.Name)) s->setValue(static_cast<int>(RoundHalfEven(Val(v))));
  }
  // setChecked above emits no clicked signal, so the rate box's state is brought in line here. The
  // envelope rows open when either envelope box is on, so active settings are not hidden.
  if (model_.Tool() == NoteTool::Combine) {
    findChild<QLineEdit*>(combine::kRateBox)->setEnabled(model_.Checked(combine::kVolumeBox));
    ShowFullHeight(model_.Checked(combine::kEnvType1Box) || model_.Checked(combine::kEnvOtherBox));
  }
}

// The reverse of ShowValues: the model learns what the user typed or ticked only when this runs.
// Saving settings, saving a preset and loading one each call it first. Check boxes become "1" or
// "0" and the slider its integer as text.
void frmToolSettings::TakeValues() {
  for (const ToolControl& c : model_.Controls()) {
    if (auto* e = findChild<QLineEdit*>(c.Name)) model_.SetValue(c.Name, S(e->text()));
    if (auto* b = findChild<QCheckBox*>(c.Name)) model_.SetValue(c.Name, b->isChecked() ? "1" : "0");
    if (auto* s = findChild<QSlider*>(c.Name)) model_.SetValue(c.Name, std::to_string(s->value()));
  }
}

// Rebuilds the preset list. The typed text is read before clear(), which empties the edit field,
// and is put back when no entry is selected, so a name being typed survives the rebuild.
void frmToolSettings::FillCombo(int32_t selected) {
  const QString text = combo_->currentText();
  combo_->clear();
  for (const std::string& name : model_.PresetNames()) combo_->addItem(Q(name));
  combo_->setCurrentIndex(selected);
  if (selected < 0) combo_->setEditText(text);
}

// A failed load is reported and the form is still filled from whatever the model then holds, so
// the dialog can open without a readable settings file.
void frmToolSettings::LoadSettings() {
  try {
    model_.Load();
  } catch (const std::exception& e) {
    ShowMessageBox(this, e.what(), Title(), BoxButtons::Ok, BoxIcon::Warning);
  }
  ShowValues();
  FillCombo(-1);
}

// The exception ends here on purpose of the flow in RunToolDialog: after OK the pass still runs
// with the values taken, even when the settings could not be written.
void frmToolSettings::SaveSettings() {
  TakeValues();
  try {
    model_.Unload();
  } catch (const std::exception& e) {
    ShowMessageBox(this, e.what(), Title(), BoxButtons::Ok, BoxIcon::Warning);
  }
}

void frmToolSettings::SavePreset() {
  TakeValues();
  int32_t selected = combo_->currentIndex();
  // Typing into an editable combo box does not change its current index. If preset 2 is "Soft" and
  // the text is edited to "Soft2", the index is still 2 but the texts differ, so selected becomes
  // -1 and a new preset is made. With the text unchanged, preset 2 is overwritten.
  if (selected >= 0 && combo_->currentText() != combo_->itemText(selected)) selected = -1;
  // selected goes both ways: it names the preset to overwrite, or -1, and comes back as the index
  // of a new one. FillCombo then selects that entry, which also shows the name the model gave to a
  // preset saved without one.
  const std::string message = model_.SavePreset(S(combo_->currentText()), selected);
  if (!message.empty()) {
    ShowMessageBox(this, message, "", BoxButtons::Ok, BoxIcon::Warning);
    return;
  }
  FillCombo(selected);
  if (model_.Tool() == NoteTool::Combine) ShowValues();
}

void frmToolSettings::LoadPreset() {
  const int32_t index = combo_->currentIndex();
  if (index < 0) return;
  // The model fills the controls only up to the preset's last field. Taking the form's values
  // first lets the remaining controls keep what is on the screen instead of older model values.
  TakeValues();
  const bool whole = model_.LoadPreset(index);
  // The form is refreshed before the throw, so after a short preset it already shows the fields
  // that were filled when the error is reported.
  ShowValues();
  if (!whole) throw std::runtime_error("the preset has fewer fields than the dialog");
}

void frmToolSettings::DeletePreset() {
  const int32_t index = combo_->currentIndex();
  if (index < 0) return;
  model_.DeletePreset(index);
  // FillCombo(-1) would keep the deleted preset's name as typed text, so the field is emptied
  // afterwards. The settings file follows when SaveSettings runs at the end of the dialog.
  FillCombo(-1);
  combo_->setEditText("");
}

// Only vowel joining has rows in the envelope area; for the other tools a double click ends here
// without effect. adjustSize fits the window to the rows now shown.
void frmToolSettings::ShowFullHeight(bool full) {
  if (model_.Tool() != NoteTool::Combine) return;
  envelopeArea_->setVisible(full);
  adjustSize();
}

void frmToolSettings::SwitchHeight() { ShowFullHeight(!envelopeArea_->isVisible()); }

void frmToolSettings::mouseDoubleClickEvent(QMouseEvent* event) {
  SwitchHeight();
  QDialog::mouseDoubleClickEvent(event);
}

namespace {

// The shared course of the three tools. SaveSettings comes before the pass because it also moves
// the widgets' values into the model, and the pass reads its parameters from there. It runs after
// a cancel too, so edited settings are kept although the notes stay untouched and the result is
// false.
template <typename Pass>
bool RunToolDialog(NoteTool tool, QWidget* owner, Pass pass) {
  frmToolSettings form(tool, owner);
  form.LoadSettings();
  form.exec();
  form.SaveSettings();
  if (form.Ok()) pass(form.Model());
  return form.Ok();
}

}  // namespace

bool ShowAutoVibratoDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                           const std::vector<float>& tempos) {
  // The lambda is called before RunToolDialog returns, so capturing the song and the range by
  // reference is enough.
  return RunToolDialog(NoteTool::Vibrato, owner, [&](const ToolSettingsModel& m) {
    RunAutoVibrato(song, st, en, tempos, m.Vibrato());
  });
}

bool ShowAutoCombineDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                           const std::vector<float>& tempos) {
  return RunToolDialog(NoteTool::Combine, owner, [&](const ToolSettingsModel& m) {
    RunAutoCombine(song, st, en, tempos, m.Combine());
  });
}

bool ShowAutoPitchDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                         const std::vector<float>& tempos) {
  // Bending needs a note before the current one, so the pass starts at note 1 even when st is 0.
  return RunToolDialog(NoteTool::Pitch, owner, [&](const ToolSettingsModel& m) {
    RunAutoPitch(song, st, en, tempos, m.Pitch());
  });
}

// ---- The all-in-one dialog ----

class ModulationLabel : public QLabel {
 public:
  ModulationLabel(OmakaseModel& model, QWidget* parent) : QLabel(parent), model_(model) {
    setObjectName(omakase_names::kModulationLabel);
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
    // Show keeps the first word of the current caption, so the word set here stays in front of
    // each later value.
    setText(Q("ﾓｼﾞｭﾚｰｼｮﾝ"));
  }
  void Show(int32_t value) { setText(Q(OmakaseModel::ModulationCaption(S(text()), value))); }

 protected:
  // The model expects 1 for the left button, 2 for the right and 0 for others, and positions in
  // twips. One pixel counts as 15 twips, so a press 10 pixels down arrives as 150.
  void mousePressEvent(QMouseEvent* e) override {
    model_.LabelMouseDown(e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 0,
                          static_cast<float>(e->position().y() * 15));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (model_.Dragging()) Show(model_.LabelMouseMove(static_cast<float>(e->position().y() * 15)));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The drag state is read before LabelMouseUp, which may end the drag. A release inside the
    // label also counts as a click, while a drag released outside changes the value without one.
    // The caption then goes from the drag's running value to the stored modulation.
    const bool dragging = model_.Dragging();
    model_.LabelMouseUp(static_cast<float>(e->position().y() * 15));
    if (!dragging || rect().contains(e->position().toPoint())) model_.LabelClick();
    Show(model_.Choices.Modulation);
  }

 private:
  OmakaseModel& model_;
};

class PortamentoPreviewBox : public QWidget {
 public:
  PortamentoPreviewBox(const char* name, bool rising, OmakaseModel& model, QWidget* parent)
      : QWidget(parent), rising_(rising), model_(model) {
    setObjectName(name);
    setFixedSize(120, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // A switched-off direction is still drawn, but entirely in grey. The choices come from the
    // model and not from the check boxes, so they must have been taken over before a repaint.
    const bool on = rising_ ? model_.Choices.Upper : model_.Choices.Down;
    // The preview is worked out in twips and drawn in pixels: the box of 120 by 60 pixels is
    // passed as 1800 by 900, and each coordinate is divided by 15 again when drawn.
    const float w = static_cast<float>(width() * 15), h = static_cast<float>(height() * 15);
    for (const PreviewLine& l : PortamentoPreview(model_.Choices, rising_, w, h)) {
      p.setPen(on ? (l.boundary ? QColor(255, 0, 0) : QColor(0, 0, 255)) : QColor(128, 128, 128));
      p.drawLine(QPointF(l.x1 / 15, l.y1 / 15), QPointF(l.x2 / 15, l.y2 / 15));
    }
  }

 private:
  bool rising_;
  OmakaseModel& model_;
};

namespace {

// The objectName of one element of a control array: the array's name and
// the element's index ("optPORT_3").
QString ElementName(const char* array, int index) { return QString("%1_%2").arg(array).arg(index); }

// Builds one exclusive group of radio buttons, named by array and index. first shifts the indices
// so that two groups can share an array: with first 3, the second button (k = 1) becomes
// "optPORT_4". Each call has its own QButtonGroup, so a choice in one group leaves the other
// alone.
template <size_t N>
QGroupBox* OptionGroup(QWidget* parent, const char* caption, const char* name, int first,
                       const std::array<const char*, N>& captions, bool vertical = false) {
  auto* box = new QGroupBox(Q(caption), parent);
  // The cast gives both branches a common pointer type; without it the conditional would have to
  // join two unrelated layout classes and would not compile.
  QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box)) : new QHBoxLayout(box);
  auto* group = new QButtonGroup(box);
  for (size_t k = 0; k < N; ++k) {
    auto* b = new QRadioButton(Q(captions[k]), box);
    b->setObjectName(ElementName(name, first + static_cast<int>(k)));
    b->setProperty("index", first + static_cast<int>(k));
    group->addButton(b, first + static_cast<int>(k));
    layout->addWidget(b);
  }
  return box;
}

// An index without a button, such as -1 for no choice, finds nothing and leaves the group as it
// was.
void Select(QWidget* form, const char* name, int index) {
  if (auto* b = form->findChild<QRadioButton*>(ElementName(name, index))) b->setChecked(true);
}

// The portamento's choices: each one redraws the previews.
bool ChangesPreview(const QString& name) {
  using namespace omakase_names;
  for (const char* box : {kUpperBox, kDownBox, kUpLineOption, kUpSineOption, kDownLineOption, kDownSineOption})
    if (name == box) return true;
  // The elements of an array are matched by prefix, so "optPORT_3" redraws the previews and
  // "optComb_1" does not. A further timing or speed button would be covered without a change here.
  return name.startsWith(QString(kTimingOptions) + "_") || name.startsWith(QString(kSpeedOptions) + "_");
}

// Returns the button's own index and not its place in the group: for the falling timing, first 3
// and count 3 give 3 to 5. The result is -1 when no button is checked.
int Selected(QWidget* form, const char* name, int first, int count) {
  for (int k = first; k < first + count; ++k)
    if (auto* b = form->findChild<QRadioButton*>(ElementName(name, k)); b && b->isChecked()) return k;
  return -1;
}

}  // namespace

frmOmakase::frmOmakase(QWidget* parent) : QDialog(parent) {
  using namespace omakase_names;
  setObjectName(kWindow);
  setWindowTitle(Q("おま☆かせ"));
  auto* top = new QVBoxLayout(this);
  // Joining.
  auto* combine = new QCheckBox(Q("「あいうえお」をまえの音につなげるよ！"), this);
  combine->setObjectName(kCombineBox);
  top->addWidget(combine);
  auto* vowels = new QHBoxLayout;
  for (size_t k = 0; k < kOmakaseVowels.size(); ++k) {
    auto* b = new QToolButton(this);
    b->setText(Q(kOmakaseVowels[k]));
    b->setCheckable(true);
    b->setObjectName(ElementName(kVowelButtons, static_cast<int>(k)));
    vowels->addWidget(b);
  }
  vowels->addWidget(new QLabel(Q("その他"), this));
  auto* other = new QLineEdit(this);
  other->setObjectName(kOtherVowelsBox);
  // Choices.Other must still hold the text from before the edit at this point, since it is what
  // gets put back. It is the textChanged connection below that brings it up to date.
  connect(other, &QLineEdit::textEdited, this, [this, other](const QString& text) {
    const std::string message = model_.CheckText(S(text));
    if (message.empty()) return;
    other->setText(Q(model_.Choices.Other));
    ShowMessageBox(this, message, "", BoxButtons::Ok, BoxIcon::Warning);
  });
  connect(other, &QLineEdit::textChanged, this, [this](const QString& t) { model_.Choices.Other = S(t); });
  vowels->addWidget(other);
  top->addLayout(vowels);
  top->addWidget(OptionGroup(this, "つなげかた", kCombOptions, 0, kOmakaseCombCaptions));
  // Portamento.
  top->addWidget(new QLabel(Q("おとのたかさをなめらかにつなぐよ！"), this));
  auto* porta = new QGridLayout;
  auto* upper = new QCheckBox(Q("音程が上がるとき"), this);
  upper->setObjectName(kUpperBox);
  auto* down = new QCheckBox(Q("音程が下がるとき"), this);
  down->setObjectName(kDownBox);
  up_ = new PortamentoPreviewBox(kUpPreview, true, model_, this);
  down_ = new PortamentoPreviewBox(kDownPreview, false, model_, this);
  porta->addWidget(upper, 0, 0);
  porta->addWidget(down, 0, 1);
  porta->addWidget(up_, 1, 0);
  porta->addWidget(down_, 1, 1);
  // Each pair of radio buttons gets its own parent widget, because Qt makes radio buttons under
  // one parent exclude each other. Placed directly in the dialog, choosing the shape of the rise
  // would clear the shape of the fall.
  auto shape = [this](const char* line, const char* sine, int row, int column, QGridLayout* grid) {
    auto* box = new QWidget(this);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto* a = new QRadioButton(Q("まっすぐ"), box);
    a->setObjectName(line);
    auto* b = new QRadioButton(Q("カーブ"), box);
    b->setObjectName(sine);
    l->addWidget(a);
    l->addWidget(b);
    grid->addWidget(box, row, column);
  };
  shape(kUpLineOption, kUpSineOption, 2, 0, porta);
  shape(kDownLineOption, kDownSineOption, 2, 1, porta);
  // Both timing groups belong to one array, 0 to 2 for the rise and 3 to 5 for the fall, and
  // Select and Selected rely on these numbers.
  porta->addWidget(OptionGroup(this, "タイミング", kTimingOptions, 0, kOmakaseTimingCaptions), 3, 0);
  porta->addWidget(OptionGroup(this, "タイミング", kTimingOptions, 3, kOmakaseTimingCaptions), 3, 1);
  auto* speed = OptionGroup(this, "かわりかた", kSpeedOptions, 0, kOmakaseSpeedCaptions);
  porta->addWidget(new QLabel(Q("上り下り共通"), this), 4, 0);
  porta->addWidget(speed, 5, 0, 1, 2);
  top->addLayout(porta);
  // Vibrato.
  auto* vibrato = new QCheckBox(Q("声をふるわせるよ！"), this);
  vibrato->setObjectName(kVibratoBox);
  top->addWidget(vibrato);
  auto* vib = new QHBoxLayout;
  vib->addWidget(OptionGroup(this, "ふかさ", kDepthOptions, 0, kOmakaseDepthCaptions, true));
  vib->addWidget(OptionGroup(this, "はやさ", kVelocityOptions, 0, kOmakaseVelocityCaptions, true));
  vib->addWidget(OptionGroup(this, "ながさ", kLengthOptions, 0, kOmakaseLengthCaptions, true));
  label4_ = new ModulationLabel(model_, this);
  vib->addWidget(label4_);
  top->addLayout(vib);
  // Named settings.
  auto* named = new QGroupBox(Q("設定を保存"), this);
  auto* nl = new QGridLayout(named);
  name_ = new QLineEdit(named);
  name_->setObjectName(kNameBox);
  auto* add = new QPushButton("+", named);
  add->setObjectName(kAddButton);
  auto* del = new QPushButton("-", named);
  del->setObjectName(kDeleteButton);
  list_ = new QListWidget(named);
  list_->setObjectName(kSettingsList);
  list_->setMaximumHeight(80);
  nl->addWidget(name_, 0, 0);
  nl->addWidget(add, 0, 1);
  nl->addWidget(del, 0, 2);
  nl->addWidget(list_, 1, 0, 1, 3);
  top->addWidget(named);
  // Buttons.
  auto* buttons = new QHBoxLayout;
  auto* modosu = new QPushButton(Q("最初にもどす"), this);
  modosu->setObjectName(kRestoreButton);
  auto* selection = new QPushButton(Q("選択部分だけ"), this);
  selection->setObjectName(kSelectionButton);
  selection->setDefault(true);
  auto* all = new QPushButton(Q("全部"), this);
  all->setObjectName(kAllButton);
  auto* cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
  cancel->setObjectName(kCancelButton);
  buttons->addWidget(modosu);
  buttons->addStretch();
  buttons->addWidget(selection);
  buttons->addWidget(all);
  buttons->addWidget(cancel);
  top->addLayout(buttons);

  connect(modosu, &QPushButton::clicked, this, [this] {
    TrapErrors(this, [this] {
      // RestoreDefaults leaves the joining box alone, so its state on the screen has to reach the
      // model first. Otherwise ShowChoices would set the box back to an older value.
      TakeChoices();
      model_.RestoreDefaults();
      ShowChoices();
    });
  });
  connect(selection, &QPushButton::clicked, this, [this] {
    // The result codes are the ones RunOmakasePasses takes: 2 for the selection and 1 for the
    // whole song. The cancel button sets 0, which skips the passes.
    result_ = 2;
    accept();
  });
  connect(all, &QPushButton::clicked, this, [this] {
    // Any answer but yes leaves the dialog open with result_ unchanged.
    if (ShowMessageBox(this,
                       GetMessageText("選択範囲を無視してプロジェクト内のすべての音符におま☆かせ調声を施します。\\n"
                                      "よろしいですか？"),
                       "", BoxButtons::YesNo, BoxIcon::Warning) != BoxAnswer::Yes)
      return;
    result_ = 1;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    result_ = 0;
    reject();
  });
  connect(add, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { AddNamed(); }); });
  connect(del, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { DeleteNamed(); }); });
  // itemClicked comes only from the mouse, so selecting a row in code does not apply it; AddNamed
  // therefore calls ApplySelectedNamed itself.
  connect(list_, &QListWidget::itemClicked, this, [this] { TrapErrors(this, [this] { ApplySelectedNamed(); }); });
  // Every choice that changes a preview redraws it.
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    // This loop has to stay after the creation of the buttons, since it connects only those that
    // exist. It uses clicked and not toggled because RedrawPreviews reads the whole form back into
    // the model; run by setChecked in the middle of ShowChoices, it would overwrite choices not
    // yet shown.
    if (ChangesPreview(b->objectName()))
      connect(b, &QAbstractButton::clicked, this, [this] { RedrawPreviews(); });
  }
}

void frmOmakase::ShowChoices() {
  using namespace omakase_names;
  // A reference to the live choices and not a copy, so nothing called while the form is being
  // filled may write old widget states into the model.
  const OmakaseChoices& c = model_.Choices;
  findChild<QCheckBox*>(kCombineBox)->setChecked(c.AutoCombine);
  for (size_t k = 0; k < c.Vowels.size(); ++k)
    findChild<QToolButton*>(ElementName(kVowelButtons, static_cast<int>(k)))->setChecked(c.Vowels[k]);
  findChild<QLineEdit*>(kOtherVowelsBox)->setText(Q(c.Other));
  Select(this, kCombOptions, c.Comb);
  findChild<QCheckBox*>(kUpperBox)->setChecked(c.Upper);
  findChild<QCheckBox*>(kDownBox)->setChecked(c.Down);
  findChild<QRadioButton*>(c.UpSine ? kUpSineOption : kUpLineOption)->setChecked(true);
  findChild<QRadioButton*>(c.DownSine ? kDownSineOption : kDownLineOption)->setChecked(true);
  Select(this, kSpeedOptions, c.Speed);
  Select(this, kTimingOptions, c.RiseTiming);
  Select(this, kTimingOptions, c.FallTiming);
  findChild<QCheckBox*>(kVibratoBox)->setChecked(c.Vibrato);
  Select(this, kDepthOptions, c.Depth);
  Select(this, kVelocityOptions, c.Velocity);
  Select(this, kLengthOptions, c.Length);
  label4_->Show(c.Modulation);
  // This comes last because it first reads the form back into the model, which is right only once
  // all the widgets show the new choices.
  RedrawPreviews();
}

void frmOmakase::TakeChoices() {
  using namespace omakase_names;
  // The modulation is not read here, since ModulationLabel works on the model directly and its
  // text is only for display.
  OmakaseChoices& c = model_.Choices;
  c.AutoCombine = findChild<QCheckBox*>(kCombineBox)->isChecked();
  for (size_t k = 0; k < c.Vowels.size(); ++k)
    c.Vowels[k] = findChild<QToolButton*>(ElementName(kVowelButtons, static_cast<int>(k)))->isChecked();
  c.Other = S(findChild<QLineEdit*>(kOtherVowelsBox)->text());
  c.Comb = Selected(this, kCombOptions, 0, 3);
  c.Upper = findChild<QCheckBox*>(kUpperBox)->isChecked();
  c.Down = findChild<QCheckBox*>(kDownBox)->isChecked();
  c.UpSine = findChild<QRadioButton*>(kUpSineOption)->isChecked();
  c.DownSine = findChild<QRadioButton*>(kDownSineOption)->isChecked();
  c.Speed = Selected(this, kSpeedOptions, 0, 3);
  c.RiseTiming = Selected(this, kTimingOptions, 0, 3);
  c.FallTiming = Selected(this, kTimingOptions, 3, 3);
  c.Vibrato = findChild<QCheckBox*>(kVibratoBox)->isChecked();
  c.Depth = Selected(this, kDepthOptions, 0, 4);
  c.Velocity = Selected(this, kVelocityOptions, 0, 4);
  c.Length = Selected(this, kLengthOptions, 0, 5);
}

// update() only schedules the repaint, and the boxes then draw from the model, so the form's state
// is taken over first.
void frmOmakase::RedrawPreviews() {
  TakeChoices();
  up_->update();
  down_->update();
}

void frmOmakase::LoadSettings() {
  TrapErrors(this, [this] { model_.Load(); });
  list_->clear();
  // Row k of the list stands for model_.Named[k]. Adding, deleting and applying depend on this, so
  // both must be changed together.
  for (const std::string& n : model_.NamedNames()) list_->addItem(Q(n));
  ShowChoices();
}

void frmOmakase::SaveSettings() {
  TakeChoices();
  TrapErrors(this, [this] { model_.Save(); });
}

void frmOmakase::AddNamed() {
  const std::string name = S(name_->text());
  if (name.empty()) {
    ShowMessageBox(this, GetMessageText("名前を入力してください"), "", BoxButtons::Ok);
    name_->setFocus();
    return;
  }
  TakeChoices();
  // The name and the other-vowel text both go into the stored entry, so either one with a
  // separator character would break it. Nothing is stored until both have passed.
  for (const std::string& text : {name, model_.Choices.Other}) {
    const std::string message = model_.CheckText(text);
    if (!message.empty()) {
      ShowMessageBox(this, message, "", BoxButtons::Ok, BoxIcon::Warning);
      return;
    }
  }
  const std::string entry = model_.BuildNamedSetting(name);
  const int32_t existing = model_.FindNamed(name);
  // An existing name is overwritten in place after a confirmation. The entry keeps its position,
  // so the list needs no change.
  if (existing >= 0) {
    if (ShowMessageBox(this, GetMessageText("'{1}'を上書きします", name), "", BoxButtons::OkCancel) == BoxAnswer::Ok)
      model_.Named[static_cast<size_t>(existing)] = entry;
    return;
  }
  // The entry goes to the end of both the model and the list, which keeps their indices equal.
  model_.Named.push_back(entry);
  list_->addItem(Q(name));
  list_->setCurrentRow(list_->count() - 1);
  ApplySelectedNamed();
}

void frmOmakase::DeleteNamed() {
  const int row = list_->currentRow();
  if (row < 0) return;
  if (ShowMessageBox(this, "\"" + S(list_->item(row)->text()) + "\"を削除します", "", BoxButtons::OkCancel) !=
      BoxAnswer::Ok)
    return;
  model_.Named.erase(model_.Named.begin() + row);
  // takeItem removes the row and hands its item to the caller, so the item has to be deleted here.
  delete list_->takeItem(row);
}

void frmOmakase::ApplySelectedNamed() {
  const int row = list_->currentRow();
  if (row < 0 || row >= static_cast<int>(model_.Named.size())) return;
  model_.ApplyNamedSetting(model_.Named[static_cast<size_t>(row)]);
  ShowChoices();
  // With the name copied into the box, pressing "+" after some changes offers to overwrite this
  // same setting.
  name_->setText(list_->item(row)->text());
}

int32_t ShowOmakaseDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en,
                          const std::vector<float>& tempos, const RandomSource& random) {
  frmOmakase form(owner);
  form.LoadSettings();
  form.exec();
  // The widgets are read once more after the dialog closes, because not every control updates the
  // model when it is changed and Params() works from the model. The settings are saved after the
  // passes, and also when the dialog was cancelled.
  form.TakeChoices();
  const int32_t result = form.Result();
  if (result > 0) RunOmakasePasses(form.Model().Params(), result, st, en, song, tempos, random);
  form.SaveSettings();
  return result;
}

// ---- Suffix broker ----

frmRarivazIzariz::frmRarivazIzariz(QWidget* parent) : QDialog(parent) {
  using namespace suffix_broker_names;
  setObjectName(kWindow);
  setWindowTitle("RarivazIzariz");
  auto* top = new QGridLayout(this);
  suffix_ = new QComboBox(this);
  suffix_->setObjectName(kSuffixList);
  suffix_->setEditable(true);
  auto* add = new QPushButton("+", this);
  add->setObjectName(kAddButton);
  auto* del = new QPushButton("-", this);
  del->setObjectName(kDeleteButton);
  question_ = new QComboBox(this);
  question_->setObjectName(kQuestionList);
  // The order matters: Mode() turns row 1 into Add and row 2 into Remove.
  question_->addItems({"", "+?", "-?"});
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName(kOkButton);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("キャンセル"), this);
  cancel->setObjectName(kCancelButton);
  top->addWidget(suffix_, 0, 0);
  top->addWidget(add, 0, 1);
  top->addWidget(del, 0, 2);
  top->addWidget(question_, 1, 0);
  top->addWidget(ok, 2, 1);
  top->addWidget(cancel, 2, 2);
  connect(add, &QPushButton::clicked, this, [this] {
    const std::string text = S(suffix_->currentText());
    const std::string message = model_.Add(text);
    if (!message.empty()) ShowMessageBox(this, message, "", BoxButtons::Ok, BoxIcon::Warning);
    // FillList empties the box, so the text is handed back to it. A refused suffix thus stays
    // there to be corrected.
    FillList(text);
  });
  connect(del, &QPushButton::clicked, this, [this] {
    const std::string text = S(suffix_->currentText());
    model_.Remove(text);
    FillList(text);
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    ok_ = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  FillList("");
}

void frmRarivazIzariz::FillList(const std::string& keepText) {
  suffix_->clear();
  for (const std::string& e : model_.Entries()) suffix_->addItem(Q(e));
  // Set after the entries, because adding the first item to an empty combo box selects it and
  // would replace the text.
  suffix_->setEditText(Q(keepText));
}

void frmRarivazIzariz::LoadSettings() {
  model_.Load();
  FillList("");
}

std::string frmRarivazIzariz::Suffix() const { return S(suffix_->currentText()); }

QuestionMode frmRarivazIzariz::Mode() const {
  const int row = question_->currentIndex();
  // Any other row, including -1 for no selection, leaves the question marks as they are.
  return row == 1 ? QuestionMode::Add : row == 2 ? QuestionMode::Remove : QuestionMode::Keep;
}

bool ShowSuffixBrokerDialog(QWidget* owner, std::vector<std::string>& words, int32_t st, int32_t en) {
  frmRarivazIzariz form(owner);
  form.LoadSettings();
  form.exec();
  // The words change only after OK, while the settings are saved either way, so the offered
  // suffixes do not depend on running the tool.
  if (form.Ok()) RunSuffixBroker(words, st, en, form.Suffix(), form.Mode());
  form.SaveSettings();
  return form.Ok();
}

// ---- Volume scaler ----

frmDuzaviDovirurerivo::frmDuzaviDovirurerivo(QWidget* parent) : QDialog(parent) {
  using namespace volume_scaler_names;
  setObjectName(kWindow);
  setWindowTitle("DuzaviDovirurerivo");
  auto* top = new QGridLayout(this);
  text_ = new QLineEdit(this);
  text_->setObjectName(kGainBox);
  text_->setAlignment(Qt::AlignRight);
  auto* unit = new QLabel("dB", this);
  unit->setObjectName(kUnitLabel);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(kGainSlider);
  // The same limits as kSliderMin and kSliderMax in the model. With a narrower range here, the
  // slider would cut off values the model still considers valid.
  slider_->setRange(-24, 24);
  slider_->setSingleStep(1);
  slider_->setPageStep(5);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName(kOkButton);
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q("キャンセル"), this);
  cancel->setObjectName(kCancelButton);
  top->addWidget(text_, 0, 0);
  top->addWidget(unit, 0, 1);
  top->addWidget(slider_, 1, 0, 1, 2);
  top->addWidget(ok, 2, 0);
  top->addWidget(cancel, 2, 1);
  // guard_ stops the two controls from answering each other. Typing "30" puts the slider at its
  // end, 24; without the guard, the slider's signal would then rewrite the text as "24.0" and the
  // typed gain would be lost.
  connect(text_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (guard_) return;
    guard_ = true;
    model_.SetText(S(t));
    slider_->setValue(model_.Slider);
    guard_ = false;
  });
  // In this direction the slider's whole number replaces the text, so a finer value typed before
  // is given up as soon as the slider moves.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    if (guard_) return;
    guard_ = true;
    model_.SetSlider(v);
    text_->setText(Q(model_.Text));
    guard_ = false;
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    ok_ = true;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ShowModel();
}

// Both widgets are set under the guard so that the slider's limited value cannot replace a stored
// gain outside its range.
void frmDuzaviDovirurerivo::ShowModel() {
  guard_ = true;
  text_->setText(Q(model_.Text));
  slider_->setValue(model_.Slider);
  guard_ = false;
}

void frmDuzaviDovirurerivo::LoadSettings() {
  TrapErrors(this, [this] { model_.Load(); });
  ShowModel();
}

bool ShowVolumeScalerDialog(QWidget* owner, NoteSequence& song, int32_t st, int32_t en) {
  frmDuzaviDovirurerivo form(owner);
  form.LoadSettings();
  form.exec();
  // The gain comes from the text and not from the slider, so 30 or 3.5 dB reaches the notes as
  // typed. A gain of 6 dB multiplies by about 1.995: an intensity of 50 becomes 99.76 and is
  // stored as 100.
  if (form.Ok()) RunVolumeScaler(song, st, en, form.Model().Gain());
  TrapErrors(&form, [&] { form.SaveSettings(); });
  return form.Ok();
}

}  // namespace nesk
