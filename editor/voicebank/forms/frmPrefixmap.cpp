/*
 * Edits a voicebank's prefix map, a list of keys with a prefix and a suffix for each. The rows
 * live in model_ and the list mirrors them by position, so a command first copies the list's
 * selection into the model, lets the model act and then refills the list. ShowDialog loads the map
 * before the window opens and returns true only after OK has written it.
 */
#include "voicebank/forms/frmPrefixmap.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "forms/FormSupport.h"
#include "forms/QtLocalizableForm.h"
#include "services/Localisation.h"
#include "voicebank/forms/PrefixmapNames.h"

namespace nesk {

using namespace prefixmap_names;

namespace {
constexpr int Px(int twips) { return TwipsToPixels(twips); }
}  // namespace

frmPrefixmap::frmPrefixmap(QWidget* parent) : QDialog(parent) {
  setObjectName(kWindow);
  setWindowTitle(Q("PrefixMapエディタ"));
  setFixedSize(Px(6600), Px(6000));
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(kMapList);
  ListView1->setRootIsDecorated(false);
  ListView1->setColumnCount(3);
  ListView1->setHeaderLabels({Q("キー"), Q("前"), Q("後")});
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setGeometry(Px(120), Px(120), Px(3600), Px(5700));
  for (int c = 0; c < 3; ++c) ListView1->setColumnWidth(c, Px(1050));
  // Order matters: the model has to know the new selection before ShowSelection sets its box
  // texts, and ShowBoxes then copies those to the screen.
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
    SelectionToModel();
    model_.ShowSelection();
    ShowBoxes();
  });
  auto box = [this](QLineEdit*& e, const char* name, const char* label, const char* labelName, int y) {
    auto* l = new QLabel(Q(label), this);
    l->setObjectName(labelName);
    l->setGeometry(Px(3900), Px(y), Px(2500), Px(255));
    e = new QLineEdit(this);
    e->setObjectName(name);
    e->setGeometry(Px(3900), Px(y + 270), Px(2500), Px(300));
  };
  box(txtKey, kKeyBox, "キー", kKeyLabel, 120);
  box(txtPrefix, kPrefixBox, "前（Prefix）", kPrefixLabel, 780);
  box(txtSuffix, kSuffixBox, "後（Suffix）", kSuffixLabel, 1440);
  txtKey->setReadOnly(true);
  txtKey->setStyleSheet("background: palette(button);");
  // textEdited reports typing but not setText, so ShowBoxes can fill the box without the text
  // coming back as an edit.
  connect(txtPrefix, &QLineEdit::textEdited, this, [this](const QString& t) { model_.txtPrefix = S(t); });
  connect(txtSuffix, &QLineEdit::textEdited, this, [this](const QString& t) { model_.txtSuffix = S(t); });
  auto button = [this](QPushButton*& b, const char* name, const char* text, int x, int y) {
    b = new QPushButton(Q(text), this);
    b->setObjectName(name);
    b->setGeometry(Px(x), Px(y), Px(1200), Px(375));
  };
  button(cmdSet, kSetButton, "セット", 3900, 2220);
  button(cmdClear, kClearButton, "クリア", 5220, 2220);
  button(cmdSelAll, kSelectAllButton, "全部選択", 3900, 2700);
  button(cmdReload, kReloadButton, "再読込", 5220, 2700);
  button(cmdOK, kOkButton, "OK", 3900, 5400);
  button(cmdCancel, kCancelButton, "キャンセル", 5220, 5400);
  cmdOK->setDefault(true);
  connect(cmdSet, &QPushButton::clicked, this, [this] {
    SelectionToModel();
    model_.cmdSet();
    FillList();
  });
  connect(cmdClear, &QPushButton::clicked, this, [this] {
    SelectionToModel();
    model_.cmdClear();
    FillList();
  });
  // Nothing is copied here because selectAll raises itemSelectionChanged, whose handler updates
  // the model.
  connect(cmdSelAll, &QPushButton::clicked, this, [this] { ListView1->selectAll(); });
  connect(cmdReload, &QPushButton::clicked, this, [this] {
    model_.FillPrefixMapList();
    Localise();
    FillList();
  });
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    result_ = false;
    reject();
  });
}

void frmPrefixmap::Localise() {
  QtLocalizableForm form(this, kWindow);
  for (QLabel* l : findChildren<QLabel*>()) form.AddControl(l, ControlKind::Label);
  for (QPushButton* b : findChildren<QPushButton*>()) form.AddControl(b, ControlKind::CommandButton);
  LocalizeLabelsButtons(form);
}

bool frmPrefixmap::ShowDialog(const std::string& otoPath, QWidget* owner) {
  // The window flags are passed along because setParent without them would turn the dialog into a
  // child widget inside its owner.
  if (owner && parentWidget() != owner) setParent(owner, windowFlags());
  result_ = false;
  model_.otoPath = otoPath;
  model_.FillPrefixMapList();
  Localise();
  FillList();
  exec();
  return result_;
}

void frmPrefixmap::cmdOK_Click() {
  std::string error;
  if (!model_.Write(&error)) {
    // The file could not be written (a read-only folder): say so and stay
    // open, so the edits are not lost.
    ShowMessageBox(this, error, ProgramTitle(), BoxButtons::Ok, BoxIcon::Warning);
    return;
  }
  // Set only once the file is written, so true tells the caller that the map on disk has been
  // replaced.
  result_ = true;
  accept();
}

void frmPrefixmap::FillList() {
  // Clearing and reselecting would raise itemSelectionChanged, and its handler would copy the
  // selection of a half-filled list over the model's rows.
  ListView1->blockSignals(true);
  ListView1->clear();
  for (const PrefixMapRow& r : model_.rows) {
    auto* item = new QTreeWidgetItem(ListView1, {Q(r.key), Q(r.prefix), Q(r.suffix)});
    // The item already belongs to the list at this point, which it must, as an item outside a tree
    // cannot be selected.
    item->setSelected(r.selected);
  }
  ListView1->blockSignals(false);
}

void frmPrefixmap::SelectionToModel() {
  // Bounded by both counts, so a list and a model of different length are matched only as far as
  // both reach.
  for (int i = 0; i < ListView1->topLevelItemCount() && i < static_cast<int>(model_.rows.size()); ++i) {
    model_.rows[static_cast<size_t>(i)].selected = ListView1->topLevelItem(i)->isSelected();
  }
}

void frmPrefixmap::ShowBoxes() {
  txtKey->setText(Q(model_.txtKey));
  txtPrefix->setText(Q(model_.txtPrefix));
  txtSuffix->setText(Q(model_.txtSuffix));
}

}  // namespace nesk
