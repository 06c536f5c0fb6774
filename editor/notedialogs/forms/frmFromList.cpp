// The sound list window (frmFromList) over SoundListModel: a click plays a
// sample, a double-click inserts it as a note.

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "forms/FormSupport.h"
#include "notedialogs/forms/DefaultDialogs.h"
#include "services/MciSound.h"
#include "notedialogs/forms/FromListNames.h"

namespace nesk {

using namespace from_list_names;

// Shows a folder's samples in a modeless list, plays a clicked one and passes a double-clicked one
// to the caller's insert callback. ShowDialog stores the callback and opens the model; when Open
// returns true, Timer1 starts Fill, which loads the names while events keep running. stop is the
// shared flag with which closeEvent ends a fill in progress.
frmFromList::frmFromList(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setWindowTitle(Q("リストから挿入"));
  setModal(false);
  List1 = new QListWidget(this);
  List1->setObjectName(kSampleList);
  List1->setFlow(QListView::TopToBottom);
  List1->setWrapping(true);
  List1->setResizeMode(QListView::Adjust);
  chkReplace = new QCheckBox(Q("置換"), this);
  chkReplace->setObjectName(kReplaceBox);
  chkSilent = new QCheckBox(Q("消音"), this);
  chkSilent->setObjectName(kSilentBox);
  CancelButton = new QPushButton(Q("閉じる"), this);
  CancelButton->setObjectName(kCloseButton);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(kFillTimer);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { TrapErrors(this, [this] { Fill(); }, ProgramTitle()); });
  // Hides without closing, so closeEvent does not run and the filled list stays for the next
  // ShowDialog.
  connect(CancelButton, &QPushButton::clicked, this, &QWidget::hide);
  connect(List1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    TrapErrors(this, [this, item] {
      if (chkSilent->isChecked()) return;
      std::string path = model.SamplePath(S(item->text()));
      // The path is closed before it is opened, so that a sample left open by an earlier click
      // starts afresh.
      MciClose(path);
      MciOpen(path);
      MciPlay(path);
    }, ProgramTitle());
  });
  connect(List1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    TrapErrors(this, [this, item] {
      std::string word = S(item->text());
      // insert_ receives 36 and 0 unless InsertValues changes them.
      int32_t note = 36, length = 0;
      model.InsertValues(word, note, length);
      if (insert_) insert_(word, note, length, chkReplace->isChecked());
    }, ProgramTitle());
  });
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(Q("クリックで音が出ます。ダブルクリックで選択部分の先頭に挿入します"), this));
  top->addWidget(List1, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(chkReplace);
  row->addWidget(chkSilent);
  row->addStretch();
  row->addWidget(CancelButton);
  top->addLayout(row);
  resize(480, 360);
}

// Returns while the window is still open, so whatever insert captures must outlive this call. When
// Open returns false the list is shown as it stands, without a refill.
void frmFromList::ShowDialog(const std::string& otoPath, double shownTempo, InsertFn insert) {
  insert_ = std::move(insert);
  if (model.Open(otoPath, shownTempo)) {
    stop = true;
    QCoreApplication::processEvents();
    stop = false;
    show();
    // The delay gives control back to the event loop, so the window can paint before the fill
    // begins.
    Timer1->start(100);
  } else {
    show();
  }
}

void frmFromList::Fill() {
  Timer1->stop();
  List1->clear();
  model.items.clear();
  for (const std::string& name : SoundListModel::ListNames(model.listedFolder)) {
    if (stop) break;
    // Lets a click or a close be handled in mid-fill; a stop set here is seen before the next name
    // is taken.
    QCoreApplication::processEvents();
    model.items.push_back(name);
    List1->addItem(Q(name));
  }
}

void frmFromList::closeEvent(QCloseEvent* e) {
  stop = true;
  model.Unloaded();
  List1->clear();
  QDialog::closeEvent(e);
}

}  // namespace nesk
