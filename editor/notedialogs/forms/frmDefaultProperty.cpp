// The default note properties window (frmDefaultProperty) over
// DefaultPropertyModel.

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "forms/FormSupport.h"
#include "notedialogs/forms/DefaultDialogs.h"
#include "notedialogs/forms/DefaultPropertyNames.h"

namespace nesk {

using namespace default_property_names;

// Builds the default note properties window and keeps its widgets in step with a model that the
// dialog owns. Slider and check box changes go to the model, and Refresh then writes the whole
// model back, because one input can affect other widgets and the flag text. The refreshing_ flag
// stops those writes from being taken as new input. Volume and modulation text is stored as it is
// typed but handed to BoxLostFocus only when the box loses focus, which eventFilter watches for.
// ShowModal loads the model before the first Refresh, and OK stores it.
frmDefaultProperty::frmDefaultProperty(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setWindowTitle(Q("音符のデフォルト設定"));
  // Each slider needs an object name; adding a slider without one fails to compile.
  static_assert(std::size(kSliders) == kDefaultSliderCount);
  for (int i = 0; i < kDefaultSliderCount; ++i) {
    const DefaultSliderRange& r = DefaultSliderRangeOf(DefaultSlider(i));
    sld[i] = new QSlider(Qt::Horizontal, this);
    sld[i]->setObjectName(kSliders[i]);
    sld[i]->setRange(r.min, r.max);
    // Set before the signal is connected, so the design value does not reach the model as a user
    // change.
    sld[i]->setValue(r.design);
    sld[i]->setPageStep(r.page);
    sld[i]->setTickInterval(10);
    sld[i]->setTickPosition(QSlider::TicksBelow);
    sld[i]->setMinimumWidth(200);
    // A copy for the lambda to capture, fixed for each slider while i moves on.
    DefaultSlider s = DefaultSlider(i);
    connect(sld[i], &QSlider::valueChanged, this, [this, s](int v) {
      if (refreshing_) return;
      model.SliderChanged(s, v);
      Refresh();
    });
  }
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    return e;
  };
  txtVolume = edit(kVolumeBox);
  txtModulation = edit(kModulationBox);
  txtOtherFlags = edit(kOtherFlagsBox);
  for (QLineEdit* e : {txtVolume, txtModulation}) {
    e->setFixedWidth(50);
    e->installEventFilter(this);
  }
  // The textEdited signal comes from typing only, not from setText, so these handlers need no
  // refreshing_ test. There is no Refresh here either: a half-typed number is left alone until the
  // box loses focus.
  connect(txtVolume, &QLineEdit::textEdited, this, [this](const QString& t) { model.txtVolume = S(t); });
  connect(txtModulation, &QLineEdit::textEdited, this, [this](const QString& t) { model.txtModulation = S(t); });
  connect(txtOtherFlags, &QLineEdit::textEdited, this, [this](const QString& t) {
    model.otherFlags = S(t);
    // The other flags need no finishing step, so the flag text is brought up to date at each
    // keystroke.
    Refresh();
  });
  // The member pointer picks the model field, so one handler body serves all four boxes.
  auto check = [this](const char* name, const char* caption, bool DefaultPropertyModel::*member) {
    auto* c = new QCheckBox(Q(caption), this);
    c->setObjectName(name);
    connect(c, &QCheckBox::toggled, this, [this, member](bool on) {
      if (refreshing_) return;
      model.*member = on;
      Refresh();
    });
    return c;
  };
  chkBre = check(kBreBox, "B", &DefaultPropertyModel::chkBre);
  chkNoFilter = check(kNoFilterBox, "No Formant Filter", &DefaultPropertyModel::chkNoFilter);
  chkGFactor = check(kGFactorBox, "g0", &DefaultPropertyModel::chkGFactor);
  chkYFlag = check(kYFlagBox, "Y100", &DefaultPropertyModel::chkYFlag);
  lblFlagResult = new QLabel(this);
  lblFlagResult->setObjectName(kFlagResult);
  lblFlagResult->setStyleSheet("color: blue;");
  cmdClear = NamedButton(this, kClearButton, "クリア");
  cmdOK = NamedButton(this, kOkButton, "OK");
  cmdOK->setDefault(true);
  cmdCancel = NamedButton(this, kCancelButton, "キャンセル");
  connect(cmdClear, &QPushButton::clicked, this, [this] {
    model.Clear();
    Refresh();
  });
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    // The model is stored before the dialog closes. Cancel skips this, and the edits vanish with
    // the dialog's own model.
    model.Store();
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* g = new QGridLayout;
  g->addWidget(new QLabel(Q("音量"), this), 0, 0);
  g->addWidget(txtVolume, 0, 1);
  // Rows pick sliders by number, so changing the order of DefaultSlider would put them beside the
  // wrong captions.
  g->addWidget(sld[0], 0, 2);
  g->addWidget(new QLabel(Q("モジュレーション"), this), 1, 0);
  g->addWidget(txtModulation, 1, 1);
  g->addWidget(sld[1], 1, 2);
  g->addWidget(chkBre, 2, 0);
  g->addWidget(new QLabel("(BRE)", this), 2, 1);
  g->addWidget(sld[2], 2, 2);
  g->addWidget(chkNoFilter, 3, 0, 1, 3);
  g->addWidget(chkGFactor, 4, 0);
  g->addWidget(sld[3], 4, 2);
  g->addWidget(chkYFlag, 5, 0);
  g->addWidget(sld[4], 5, 2);
  g->addWidget(new QLabel(Q("その他"), this), 6, 0);
  g->addWidget(txtOtherFlags, 6, 1, 1, 2);
  g->addWidget(new QLabel("Flags", this), 7, 0);
  g->addWidget(lblFlagResult, 7, 1, 1, 2);
  auto* b = new QHBoxLayout;
  b->addWidget(cmdClear);
  b->addStretch();
  b->addWidget(cmdOK);
  b->addWidget(cmdCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(g);
  top->addLayout(b);
  // Ties the window to the layout's size hint, so the user can't resize it and it follows when
  // captions change width.
  top->setSizeConstraint(QLayout::SetFixedSize);
}

bool frmDefaultProperty::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::FocusOut && (o == txtVolume || o == txtModulation)) {
    model.BoxLostFocus(o == txtVolume ? DefaultSlider::Volume : DefaultSlider::Modulation);
    Refresh();
  }
  // The event is passed on, since the line edit still has to handle its own loss of focus.
  return QDialog::eventFilter(o, e);
}

void frmDefaultProperty::Refresh() {
  refreshing_ = true;
  for (int i = 0; i < kDefaultSliderCount; ++i) {
    // Writes every slider, including the one just moved; setting a value it already has emits
    // nothing.
    sld[i]->setValue(model.slider[i]);
    sld[i]->setEnabled(model.SliderEnabled(DefaultSlider(i)));
  }
  // Text is replaced only where it differs, because setText moves the cursor to the end. Without
  // the test, typing in the middle of the other flags would throw the cursor to the end at each
  // key.
  if (S(txtVolume->text()) != model.txtVolume) txtVolume->setText(Q(model.txtVolume));
  if (S(txtModulation->text()) != model.txtModulation) txtModulation->setText(Q(model.txtModulation));
  if (S(txtOtherFlags->text()) != model.otherFlags) txtOtherFlags->setText(Q(model.otherFlags));
  chkBre->setChecked(model.chkBre);
  chkNoFilter->setChecked(model.chkNoFilter);
  chkGFactor->setChecked(model.chkGFactor);
  chkYFlag->setChecked(model.chkYFlag);
  chkBre->setText(Q(model.captionBre));
  chkGFactor->setText(Q(model.captionG));
  chkYFlag->setText(Q(model.captionY));
  // Built from the model and not from the widgets, so the label matches the state just written.
  lblFlagResult->setText(Q(model.BuildFlagString()));
  refreshing_ = false;
}

// Returns true only after OK, when the model has already been stored.
bool frmDefaultProperty::ShowModal(QWidget* owner) {
  frmDefaultProperty dlg(owner);
  dlg.model.Load();
  dlg.Refresh();
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace nesk
