// The text input window (frmEditBox), and the three-state check box the note
// dialogs share.

#include <QFont>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "forms/FormSupport.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "platform/text_util.h"
#include "notedialogs/forms/EditBoxNames.h"

namespace nesk {

using namespace edit_box_names;

// Runs a small modal text window over a caller's string, and supplies the three-state check box
// whose next state a dialog can decide. ShowDialog builds the window, fills it, waits and writes
// the text back. TriCheckBox asks next for the new state when one is set and otherwise keeps Qt's
// own cycle, while ToCheck and FromCheck carry states between the dialogs' models and Qt.
void TriCheckBox::nextCheckState() {
  if (next)
    setCheckState(next(checkState()));
  else
    QCheckBox::nextCheckState();
}

// Stores the state before Qt handles the press, so a next handler can still read from atPress what
// the box showed at that moment.
void TriCheckBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) atPress = checkState();
  QCheckBox::mousePressEvent(e);
}

Qt::CheckState ToCheck(TriState s) {
  return s == TriState::Checked ? Qt::Checked : s == TriState::Grayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
TriState FromCheck(Qt::CheckState s) {
  return s == Qt::Checked ? TriState::Checked : s == Qt::PartiallyChecked ? TriState::Grayed : TriState::Unchecked;
}

frmEditBox::frmEditBox(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setWindowTitle(Q("テキスト入力"));
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  setFixedSize(TwipsToPixels(6030), TwipsToPixels(3195));
  Text1 = new QPlainTextEdit(this);
  Text1->setObjectName(kTextBox);
  Text1->setGeometry(TwipsToPixels(60), TwipsToPixels(60), TwipsToPixels(5895), TwipsToPixels(3075));
  Text1->setFont(QFont(Q("ＭＳ ゴシック"), 9));
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The button lies below the client area, as the window is designed.
  cmdClose = new QPushButton(Q("閉じる"), this);
  cmdClose->setObjectName(kCloseButton);
  cmdClose->setGeometry(TwipsToPixels(2400), TwipsToPixels(3240), TwipsToPixels(1275), TwipsToPixels(375));
  cmdClose->setAutoDefault(false);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

// pText is both the start text and the result. The outcome of exec is not looked at, so the edits
// are kept whichever way the window is closed. Breaks are first reduced to LF, because a single
// pass would turn an existing CR LF into CR CR LF.
void frmEditBox::ShowDialog(std::string& pText, QWidget* owner) {
  frmEditBox box(owner);
  box.Text1->setPlainText(Q(pText));
  box.Text1->selectAll();
  box.exec();
  std::string text = S(box.Text1->toPlainText());
  // The box's line breaks come back as CR LF.
  pText = ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\n", "\r\n");
}

}  // namespace nesk
