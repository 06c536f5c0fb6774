// The mode-2 pitch window (frmMode2) over Mode2Model.

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "forms/FormSupport.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "notedialogs/forms/Mode2Names.h"

namespace nesk {

using namespace mode2_names;

// Edits the portamento and vibrato settings of a range of notes through a Mode2Model that holds
// the state. Handlers pass the user's change to the model and, where other controls may depend on
// it, call Refresh, which writes the model back to the widgets. refreshing_ is set meanwhile and
// mutes the slider and point-count handlers, whose signals also fire on program changes.
// ShowDialog opens the model on the range, runs the window and applies the result only after OK.
frmMode2::frmMode2(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setWindowTitle(Q("ピッチコントロール(Mode2)"));
  auto tri = [this](const char* name, const char* text, TriState Mode2Model::*member) {
    auto* c = new TriCheckBox(Q(text), this);
    c->setObjectName(name);
    c->setTristate(true);
    // The new state is worked out from atPress, not from the state Qt passes in. Refresh is queued
    // because this runs inside nextCheckState, before the returned state is set; it then runs
    // after the click is finished and enables or disables the matching group.
    c->next = [this, c, member](Qt::CheckState) {
      model.*member = Mode2Model::ClickCycle(FromCheck(c->atPress));
      QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
      return ToCheck(model.*member);
    };
    return c;
  };
  chkPortamento = tri(kPortamentoBox, "ポルタメント", &Mode2Model::portamento);
  chkVibrato = tri(kVibratoBox, "ビブラート", &Mode2Model::vibrato);
  auto radio = [this](const char* name, const char* text, PortamentoOption o) {
    auto* r = new QRadioButton(Q(text), this);
    r->setObjectName(name);
    // clicked fires for the user's clicks but not for the setChecked calls in Refresh, so this
    // handler needs no refreshing_ test.
    connect(r, &QRadioButton::clicked, this, [this, o] {
      model.option = o;
      Refresh();
    });
    return r;
  };
  optPorPreset = radio(kPresetOption, "プリセット", PortamentoOption::Preset);
  optPorCustom = radio(kCustomOption, "カスタム", PortamentoOption::Custom);
  optPointAdd = radio(kPointAddOption, "点を増やす", PortamentoOption::PointAdd);
  auto combo = [this](const char* name, const std::vector<std::string>& items, bool editable = false) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setEditable(editable);
    for (const std::string& s : items) c->addItem(Q(s));
    // Qt selects row 0 when the first item is added to an empty list; -1 takes that back, so no
    // preset looks chosen before the model says so.
    c->setCurrentIndex(-1);
    return c;
  };
  cboPPreset = combo(kPortamentoPresets, Mode2Model::PortamentoPresets());
  connect(cboPPreset, &QComboBox::activated, this, [this](int i) {
    model.PortamentoPresetClicked(i);
    Refresh();
  });
  cboVPreset = combo(kVibratoPresets, Mode2Model::VibratoPresets());
  connect(cboVPreset, &QComboBox::activated, this, [this](int i) {
    model.VibratoPresetChosen(i);
    Refresh();
  });
  cboExcludeTarget = combo(kExcludeList, Mode2Model::ExcludeItems());
  connect(cboExcludeTarget, &QComboBox::activated, this, [this](int i) { model.exclude = i; });
  cboPPoints = combo(kPointCountList, {"2", "3", "4", "5", "6"}, true);
  // Unlike activated, currentTextChanged also fires when Refresh sets the text. Without the test,
  // Refresh would call PointCountEdited and then itself again.
  connect(cboPPoints, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (refreshing_) return;
    model.PointCountEdited(S(t));
    Refresh();
  });
  chkKinto = new QCheckBox(Q("配置を均等化"), this);
  chkKinto->setObjectName(kEvenBox);
  // This fires from Refresh as well, but then it only stores the value that was just read from the
  // model.
  connect(chkKinto, &QCheckBox::toggled, this, [this](bool on) { model.kinto = on; });

  // The loop below uses one index for the name tables, the boxes, the sliders and the Mode2Field
  // value, so each table needs exactly one entry per field.
  static_assert(std::size(kFieldBoxes) == kMode2FieldCount && std::size(kFieldSliders) == kMode2FieldCount);
  for (int i = 0; i < kMode2FieldCount; ++i) {
    Mode2Field f = Mode2Field(i);
    const Mode2Slider& s = Mode2SliderOf(f);
    field[i] = new QLineEdit(this);
    field[i]->setObjectName(kFieldBoxes[i]);
    field[i]->setFixedWidth(50);
    // The filter is how the dialog learns that a box has lost the focus; see eventFilter.
    field[i]->installEventFilter(this);
    slider[i] = new QSlider(Qt::Horizontal, this);
    slider[i]->setObjectName(kFieldSliders[i]);
    // The range is set before valueChanged is connected, so a start value moved by the new limits
    // does not reach the model as a user's change.
    slider[i]->setRange(s.min, s.max);
    slider[i]->setSingleStep(s.small);
    slider[i]->setPageStep(s.large);
    slider[i]->setTickInterval(s.tick);
    slider[i]->setTickPosition(QSlider::TicksBelow);
    // textEdited reports typing but not setText, so Refresh can write the box from inside this
    // handler without calling it again.
    connect(field[i], &QLineEdit::textEdited, this, [this, f](const QString& t) {
      model.FieldChanged(f, S(t));
      Refresh();
    });
    connect(slider[i], &QSlider::valueChanged, this, [this, f](int v) {
      if (refreshing_) return;
      model.SliderMoved(f, v);
      Refresh();
    });
  }
  auto text = [this](const char* name, int item) {
    auto* t = new QLineEdit(this);
    t->setObjectName(name);
    t->setFixedWidth(50);
    // Typing here only stores the text under its item number and calls no Refresh, as no other
    // control is updated from it.
    connect(t, &QLineEdit::textEdited, this, [this, item](const QString& s) { model.SetVbrText(item, S(s)); });
    return t;
  };
  txtVStart = text(kFadeInBox, 3);
  txtVEnd = text(kFadeOutBox, 4);
  // txtVHeight edits the phase and txtVPhase the height. The object names, the item numbers 5 and
  // 6, the captions in the layout and the assignments in Refresh all follow this pairing, so a
  // change to one has to be made in all of them.
  txtVHeight = text(kPhaseBox, 5);
  txtVPhase = text(kHeightBox, 6);
  txtVIntensity = text(kIntensityBox, 7);
  txtVIntensity->hide();
  cmdSetPortamentoDefault = NamedButton(this, kPortamentoDefaultButton, "規定値にする");
  cmdUpdateDefault = NamedButton(this, kVibratoDefaultButton, "規定値にする");
  cmdOK = NamedButton(this, kOkButton, "OK");
  cmdOK->setDefault(true);
  cmdCancel = NamedButton(this, kCancelButton, "ｷｬﾝｾﾙ");
  connect(cmdSetPortamentoDefault, &QPushButton::clicked, this, [this] { model.SetPortamentoDefault(); });
  connect(cmdUpdateDefault, &QPushButton::clicked, this, [this] { model.UpdateVibratoDefault(); });
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Portamento section.
  porGroup_ = new QWidget(this);
  // Adding the controls to this layout makes them children of porGroup_, so Refresh can enable or
  // disable the whole section with one call.
  auto* pg = new QGridLayout(porGroup_);
  pg->addWidget(optPorPreset, 0, 0);
  pg->addWidget(cboPPreset, 0, 1, 1, 3);
  pg->addWidget(optPorCustom, 1, 0);
  pg->addWidget(new QLabel(Q("開始"), porGroup_), 1, 1);
  pg->addWidget(field[0], 1, 2);
  pg->addWidget(new QLabel("ms", porGroup_), 1, 3);
  pg->addWidget(slider[0], 1, 4);
  pg->addWidget(new QLabel(Q("長さ"), porGroup_), 2, 1);
  pg->addWidget(field[1], 2, 2);
  pg->addWidget(new QLabel("ms", porGroup_), 2, 3);
  pg->addWidget(slider[1], 2, 4);
  pg->addWidget(optPointAdd, 3, 0);
  auto* countLabel = new QLabel(Q("数"), porGroup_);
  countLabel->setObjectName(kPointCountLabel);
  pg->addWidget(countLabel, 3, 1);
  pg->addWidget(cboPPoints, 3, 2);
  pg->addWidget(chkKinto, 3, 4);
  // Vibrato section.
  vibGroup_ = new QWidget(this);
  auto* vg = new QGridLayout(vibGroup_);
  vg->addWidget(cboVPreset, 0, 0, 1, 3);
  vg->addWidget(cboExcludeTarget, 0, 3, 1, 2);
  const char* caps[3][2] = {{"長さ", "%"}, {"周期", "ms"}, {"深さ", "cent"}};
  for (int k = 0; k < 3; ++k) {
    vg->addWidget(new QLabel(Q(caps[k][0]), vibGroup_), k + 1, 0);
    // Fields 0 and 1 belong to portamento, so the vibrato rows start at field 2: k = 0 puts
    // field[2] and slider[2] in grid row 1, below the presets.
    vg->addWidget(field[k + 2], k + 1, 1);
    vg->addWidget(new QLabel(Q(caps[k][1]), vibGroup_), k + 1, 2);
    vg->addWidget(slider[k + 2], k + 1, 3, 1, 2);
  }
  auto* small = new QHBoxLayout;
  for (auto [cap, w, unit] : {std::tuple{"入", txtVStart, "%"}, std::tuple{"出", txtVEnd, "%"},
                              std::tuple{"位相", txtVHeight, "%"}, std::tuple{"高さ", txtVPhase, "%"}}) {
    small->addWidget(new QLabel(Q(cap), vibGroup_));
    small->addWidget(w);
    small->addWidget(new QLabel(unit, vibGroup_));
  }
  small->addWidget(txtVIntensity);
  vg->addLayout(small, 4, 0, 1, 5);

  auto* top = new QVBoxLayout(this);
  auto* ph = new QHBoxLayout;
  // The check box stays outside porGroup_; inside it, switching portamento off would disable the
  // very box needed to switch it on again.
  ph->addWidget(chkPortamento);
  ph->addStretch();
  ph->addWidget(cmdSetPortamentoDefault);
  top->addLayout(ph);
  top->addWidget(porGroup_);
  auto* vh = new QHBoxLayout;
  vh->addWidget(chkVibrato);
  vh->addStretch();
  vh->addWidget(cmdUpdateDefault);
  top->addLayout(vh);
  top->addWidget(vibGroup_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cmdOK);
  bottom->addWidget(cmdCancel);
  top->addLayout(bottom);
  // The window follows its layout's size hint, so it shrinks or grows when Refresh hides or shows
  // controls.
  top->setSizeConstraint(QLayout::SetFixedSize);
}

// The model gets a field only after editing has ended there, and Refresh then shows what it made
// of the text. The event still goes on to the base class, so the box handles its own loss of
// focus.
bool frmMode2::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusOut) {
    for (int i = 0; i < kMode2FieldCount; ++i) {
      if (o == field[i]) {
        model.FieldLostFocus(Mode2Field(i));
        Refresh();
      }
    }
  }
  return QDialog::eventFilter(o, e);
}

void frmMode2::Refresh() {
  refreshing_ = true;
  setWindowTitle(Q(model.caption));
  chkPortamento->setCheckState(ToCheck(model.portamento));
  chkVibrato->setCheckState(ToCheck(model.vibrato));
  optPorPreset->setChecked(model.option == PortamentoOption::Preset);
  optPorCustom->setChecked(model.option == PortamentoOption::Custom);
  optPointAdd->setChecked(model.option == PortamentoOption::PointAdd);
  // An auto-exclusive group does not let its checked button be unchecked, so setChecked(false)
  // alone would leave one option marked. The property is lifted for that moment and then restored.
  if (model.option == PortamentoOption::None) {
    for (QRadioButton* r : {optPorPreset, optPorCustom, optPointAdd}) {
      r->setAutoExclusive(false);
      r->setChecked(false);
      r->setAutoExclusive(true);
    }
  }
  cboPPreset->setCurrentIndex(model.pPreset);
  cboVPreset->setCurrentIndex(model.vPreset);
  // The text is written only when it differs, because setting it while the user types would move
  // the cursor to the end.
  if (cboPPoints->currentText() != Q(model.pointCount)) cboPPoints->setEditText(Q(model.pointCount));
  chkKinto->setChecked(model.kinto);
  cboExcludeTarget->setCurrentIndex(model.exclude);
  cboExcludeTarget->setVisible(model.excludeVisible);
  for (int i = 0; i < kMode2FieldCount; ++i) {
    if (S(field[i]->text()) != model.fieldText[i]) field[i]->setText(Q(model.fieldText[i]));
    // QSlider limits the value to its range. As refreshing_ is set, a value cut off this way does
    // not flow back through SliderMoved and overwrite what was typed.
    slider[i]->setValue(model.slider[i]);
  }
  // These boxes can be written without a comparison: typing in them calls no Refresh, so the
  // cursor is not moved in mid-word.
  txtVStart->setText(Q(model.vStart));
  txtVEnd->setText(Q(model.vEnd));
  txtVHeight->setText(Q(model.vPhase));
  txtVPhase->setText(Q(model.vHeight));
  txtVIntensity->setText(Q(model.vIntensity));
  bool notes = model.noteModeControlsVisible;
  optPointAdd->setVisible(notes);
  cboPPoints->setVisible(notes);
  chkKinto->setVisible(notes);
  // The label is not kept as a member and is found by its object name; without that name findChild
  // would return null here.
  porGroup_->findChild<QLabel*>(kPointCountLabel)->setVisible(notes);
  cmdSetPortamentoDefault->setVisible(notes);
  cmdUpdateDefault->setVisible(notes);
  porGroup_->setEnabled(model.portamento == TriState::Checked);
  vibGroup_->setEnabled(model.vibrato == TriState::Checked);
  chkKinto->setEnabled(true);
  refreshing_ = false;
}

// Refresh must come after Open, or the window would show the model's state from before the range
// was read. Cancelling returns false before ApplyOk is reached; on OK the same st and en are
// passed that the model was opened with.
bool frmMode2::ShowDialog(int32_t st, int32_t en, NoteSequence& song, Mode2Host& host, QWidget* owner) {
  frmMode2 form(owner);
  form.model.Open(st, en, song);
  form.Refresh();
  if (form.exec() != QDialog::Accepted) return false;
  form.model.ApplyOk(st, en, song, host);
  return true;
}

}  // namespace nesk
