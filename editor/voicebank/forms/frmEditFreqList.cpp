/*
 * Shows and edits the frequency table of one sample with a list of frames, a key box, command
 * labels and a graph painted on the dialog itself. The data belongs to FrqEditorModel: a command
 * first copies the selection and the typed frequency into the model, the model does the change,
 * and Refresh copies the result back to the widgets. Most positions are given in twips and
 * converted to pixels when a widget is placed.
 */
#include "voicebank/forms/frmEditFreqList.h"

#include <algorithm>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "canvas/WheelScroll.h"
#include "forms/FormSupport.h"
#include "voicebank/forms/EditFreqListNames.h"

namespace nesk {

using namespace edit_freq_list_names;

namespace {

constexpr int kDesignWidth = 7665;
constexpr int kDesignHeight = 4305;
constexpr int kMinWidth = 4770;
constexpr int kListWidth = 1920;
constexpr int kColumnLeft = 120 + kListWidth + 120;

// kButtonFace is a marker for the window's own background colour. Anything else is read as
// 0xRRGGBB, so 0xFF8000 gives red 255, green 128 and blue 0.
QColor Rgb(uint32_t rgb, const QWidget* w) {
  if (rgb == FrqGraphItem::kButtonFace) return w->palette().color(QPalette::Window);
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The name serves both as the label's object name and as the command that RunCommand compares, so
// a new entry also needs a branch there.
struct Command {
  const char* name;
  const char* caption;
  const char* tip;
};
const Command kCommands[] = {
    {kTimes3Command, "x3", "選択範囲の値を３倍にします"},
    {kTimes2Command, "x2", "選択範囲の値を二倍にします"},
    {kClearCommand, "-", "選択範囲の値を「なし」にします"},
    {kHalfCommand, "/2", "選択範囲の値を二分の一にします"},
    {kThirdCommand, "/3", "選択範囲の値を三分の一にします"},
    {kAverageCommand, "avg", "選択範囲の先頭と終わりを直線で結びます"},
    {kRevertCommand, "元に戻す", "全てを読み込み時の値に戻します"},
    {kSetKeyCommand, "選択範囲の平均をキーに", "選択範囲の平均値をキーに設定します"},
};
constexpr const char* kHelp = "コマンドはダブルクリックで実行します";

}  // namespace

// Returns false without opening a window when the table cannot be loaded. The answer comes from
// the model, not from exec(), and the model is declared first because the dialog works on it by
// reference.
bool frmEditFreqList::ShowDialog(const std::string& pFileName, QWidget* owner) {
  FrqEditorModel model;
  if (!model.Load(pFileName)) return false;
  frmEditFreqList dialog(model, owner);
  dialog.exec();
  return model.Result();
}

frmEditFreqList::frmEditFreqList(FrqEditorModel& model, QWidget* owner) : QDialog(owner), model_(model) {
  setObjectName(kWindow);
  setWindowTitle(Q(model_.Title()));
  auto px = [](int twips) { return TwipsToPixels(twips); };
  auto label = [&](const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(Q(text), this);
    l->setObjectName(name);
    l->setGeometry(px(x), px(y), px(w), px(h));
    return l;
  };
  QLabel* l1 = label(kIntroLabel, "NESKのエンジンで使用する周波数表を編集します。ツールはこの表を元にキーの変換を行います。", 120, 60,
                     4440, 600);
  l1->setWordWrap(true);
  QLabel* l4 = label(kIntroLabel2, "基本的にこの表は自動的に作成されますが、原音の特性によっては編集が必要になることがあります。", 120,
                     660, 4440, 600);
  l4->setWordWrap(true);
  label(kKeyLabel, "キー", 120, 1380, 480, 300);
  txtFreqAvg = new QLineEdit(this);
  txtFreqAvg->setObjectName(kKeyBox);
  txtFreqAvg->setGeometry(px(600), px(1320), px(1800), px(330));
  label(kHzLabel, "Hz", 2460, 1380, 400, 300);

  List1 = new QListWidget(this);
  List1->setObjectName(kFrameList);
  List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list is as narrow as its rows allow, leaving the column right of it
  // room for the frequency box, the set button and the key command.
  List1->setGeometry(px(120), px(1740), px(kListWidth), px(1980));
  for (const std::string& row : model_.Rows()) List1->addItem(Q(row));

  int x = 120;
  // The narrow labels form a row from x = 120 with gaps of 45 twips: six of width 420 put the
  // revert label at 120 + 6 * 465 = 2910 and the help mark at 2910 + 945 = 3855. The key command
  // stands apart in the right column and does not advance x.
  for (const Command& c : kCommands) {
    const bool wide = std::string_view(c.name) == kSetKeyCommand;
    const int w = wide ? 2280 : std::string_view(c.name) == kRevertCommand ? 900 : 420;
    QLabel* l = wide ? label(c.name, c.caption, kColumnLeft, 2160, 2100, 300) : label(c.name, c.caption, x, 3780, w, 300);
    if (!wide) x += w + 45;

    l->setToolTip(Q(c.tip));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    // A QLabel has no clicked signal, so its mouse events are caught in eventFilter.
    l->installEventFilter(this);
    if (wide) {
      // The key command fills the room left of the note names and wraps its
      // caption when one line does not fit.
      l->setFixedWidth(px(kFrqNoteNamesLeft) - 4 - px(kColumnLeft));
      l->setWordWrap(true);
      const QRect needed = l->fontMetrics().boundingRect(l->contentsRect(), Qt::TextWordWrap | Qt::AlignCenter,
                                                         l->text());
      l->setFixedHeight(std::max(px(300), needed.height() + 2 * l->frameWidth() + 2));
    }
  }
  lbHelp = label(kHelpLabel, "？", x, 3780, 300, 300);
  lbHelp->setToolTip(Q(kHelp));
  lbHelp->setAlignment(Qt::AlignCenter);
  lbHelp->installEventFilter(this);

  txtFrequency = new QLineEdit(this);
  txtFrequency->setObjectName(kFrequencyBox);
  auto* cmdSetValue = new QPushButton(Q("←セット"), this);
  cmdSetValue->setObjectName(kSetButton);
  // Wide enough for its caption in the font in use and clear of the graph's
  // note names; the frequency box gives way to it.
  const int clear = px(kFrqNoteNamesLeft) - 4;
  const int setWidth = std::max(px(720), cmdSetValue->fontMetrics().horizontalAdvance(cmdSetValue->text()) + 12);
  // A long caption pushes the button left so that its right edge does not pass clear, and the box
  // then ends 4 pixels before the button.
  const int setLeft = std::min(px(3930), clear - setWidth);
  cmdSetValue->setGeometry(setLeft, px(1740), setWidth, px(330));
  txtFrequency->setGeometry(px(kColumnLeft), px(1740), setLeft - 4 - px(kColumnLeft), px(330));
  OKButton = new QPushButton(Q("書き込む"), this);
  OKButton->setObjectName(kWriteButton);
  OKButton->setGeometry(px(3300), px(2940), px(1320), px(360));
  CancelButton = new QPushButton(Q("閉じる"), this);
  CancelButton->setObjectName(kCloseButton);
  CancelButton->setGeometry(px(3300), px(3360), px(1320), px(360));
  HScroll1 = new QScrollBar(Qt::Horizontal, this);
  HScroll1->setObjectName(kHScroll);

  connect(List1, &QListWidget::itemClicked, this, [this] {
    SelectionToModel();
    model_.ListClicked();
    Refresh();
  });
  // Selections made by keyboard or by code arrive here too, not only clicks. The model and the
  // graph follow, but the text boxes are left alone.
  connect(List1, &QListWidget::itemSelectionChanged, this, [this] {
    SelectionToModel();
    update();
  });
  connect(cmdSetValue, &QPushButton::clicked, this, [this] { RunCommand(kSetButton); });
  connect(OKButton, &QPushButton::clicked, this, [this] { RunCommand(kWriteButton); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CloseButton(); });
  connect(txtFreqAvg, &QLineEdit::textChanged, this, [this](const QString& text) {
    // setText in Refresh also emits textChanged; the flag keeps that from being taken for typing.
    if (updatingKey_) return;
    model_.KeyTextChanged(S(text));
    Refresh();
  });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { update(); });
  // The wheel over the graph (right of the list and the buttons) scrolls it.
  canvas::ScrollWithWheel(this, nullptr, HScroll1,
                          [this](QPoint at) { return childAt(at) == nullptr && at.x() >= TwipsToPixels(kFrqGraphLeft); });

  // resizeEvent places HScroll1 directly, so the scroll bar has to exist before the dialog gets
  // its size.
  resize(px(kDesignWidth), px(kDesignHeight));
  Refresh();
}

// selectedItems() promises no row order, and the rows are passed on as they come. The current row
// is -1 when the list has none.
void frmEditFreqList::SelectionToModel() {
  std::vector<int32_t> rows;
  for (QListWidgetItem* item : List1->selectedItems()) rows.push_back(List1->row(item));
  model_.SetSelection(rows);
  model_.SetCurrent(List1->currentRow());
}

void frmEditFreqList::Refresh() {
  // The list's texts, the two boxes and the graph, from the model.
  const auto& rows = model_.Rows();
  if (List1->count() != static_cast<int>(rows.size())) {
    List1->clear();
    for (const std::string& row : rows) List1->addItem(Q(row));
  }
  for (int i = 0; i < List1->count(); ++i) {
    if (List1->item(i)->text() != Q(rows[i])) List1->item(i)->setText(Q(rows[i]));
  }
  if (txtFrequency->text() != Q(model_.frequencyText)) txtFrequency->setText(Q(model_.frequencyText));
  if (txtFreqAvg->text() != Q(model_.KeyText())) {
    updatingKey_ = true;
    const int cursor = txtFreqAvg->cursorPosition();
    txtFreqAvg->setText(Q(model_.KeyText()));
    // setText moves the cursor to the end, so it is put back, held within the new text: position 5
    // with a new text of 3 characters becomes 3.
    txtFreqAvg->setCursorPosition(std::min(cursor, static_cast<int>(txtFreqAvg->text().size())));
    updatingKey_ = false;
  }
  update();
}

void frmEditFreqList::RunCommand(const QString& name) {
  // The commands work on the model's own selection and text, so both are fetched from the widgets
  // first.
  SelectionToModel();
  model_.frequencyText = S(txtFrequency->text());
  // Scale takes a numerator and a denominator: (3, 1) triples and (1, 2) halves.
  if (name == kTimes3Command) model_.Scale(3, 1);
  else if (name == kTimes2Command) model_.Scale(2, 1);
  else if (name == kClearCommand) model_.ClearPitch();
  else if (name == kHalfCommand) model_.Scale(1, 2);
  else if (name == kThirdCommand) model_.Scale(1, 3);
  else if (name == kAverageCommand) model_.Average();
  else if (name == kRevertCommand) {
    model_.Revert();
    List1->clearSelection();
  } else if (name == kSetKeyCommand) model_.KeyFromSelection();
  else if (name == kSetButton) model_.SetValue();
  else if (name == kWriteButton) {
    const auto out = model_.Write();
    // Refreshed before the message box, which blocks, so the window behind it is already up to
    // date.
    Refresh();
    ShowMessageBox(this, out.message, {}, BoxButtons::Ok, out.ok ? BoxIcon::Information : BoxIcon::Warning);
    return;
  }
  Refresh();
}

void frmEditFreqList::CloseButton() {
  // Any answer but OK keeps the window open. accept() is used with or without changes, since
  // ShowDialog reads its result from the model.
  if (model_.CloseNeedsQuestion() &&
      ShowMessageBox(this, FrqEditorModel::kDiscardQuestion, {}, BoxButtons::OkCancel, BoxIcon::Question) !=
          BoxAnswer::Ok) {
    return;
  }
  accept();
}

bool frmEditFreqList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbHelp && event->type() == QEvent::MouseButtonPress) {
    ShowMessageBox(this, kHelp, {}, BoxButtons::Ok);
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched != lbHelp) {
    RunCommand(watched->objectName());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmEditFreqList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The graph items are in twips, so the painter is scaled down to pixels; the font is scaled up
  // by the same factor to keep its normal size.
  p.scale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel);
  const auto items =
      model_.DrawFreqGraph(PixelsToTwips(width()), PixelsToTwips(height()), HScroll1 ? HScroll1->value() : 0);
  QFont font = p.font();
  font.setPointSizeF(font.pointSizeF() * kTwipsPerPixel);
  p.setFont(font);
  for (const FrqGraphItem& it : items) {
    const QColor colour = Rgb(it.rgb, this);
    const QRect box(QPoint(it.x1, it.y1), QPoint(it.x2, it.y2));
    switch (it.kind) {
      case FrqGraphItem::Kind::Fill:
        p.fillRect(box.normalized(), colour);
        break;
      case FrqGraphItem::Kind::Box:
        // A pen of width 0 is cosmetic: it stays one pixel wide whatever the painter's scale.
        p.setPen(QPen(colour, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.normalized());
        break;
      case FrqGraphItem::Kind::Line:
        p.setPen(QPen(colour, 0));
        p.drawLine(it.x1, it.y1, it.x2, it.y2);
        break;
      case FrqGraphItem::Kind::Text:
        p.setPen(colour);
        p.drawText(QRect(it.x1, it.y1, 1200, 300), Qt::AlignLeft | Qt::AlignTop, Q(it.text));
        break;
    }
  }
}

void frmEditFreqList::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int minWidth = TwipsToPixels(kMinWidth);
  const int heightPx = TwipsToPixels(kDesignHeight);
  if (width() < minWidth || height() != heightPx) {
    // The height is fixed and the width has a lower limit. The corrected size raises this event
    // again, and that second pass does the layout, so this one stops here.
    resize(std::max(width(), minWidth), heightPx);
    return;
  }
  const int W = PixelsToTwips(width());
  const int left = kFrqGraphLeft;
  HScroll1->setGeometry(TwipsToPixels(left), TwipsToPixels(kDesignHeight - 180), TwipsToPixels(W - left - 120),
                        TwipsToPixels(180));
  const FrqScrollRange range = model_.ScrollRangeFor(W);
  // Qt lowers the current value when it exceeds a new maximum, so the scroll position stays within
  // the range after a resize.
  HScroll1->setMaximum(range.max);
  if (range.setLargeStep) HScroll1->setPageStep(range.largeStep);
  update();
}

}  // namespace nesk
