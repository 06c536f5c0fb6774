/*
 * Builds the editor's small windows in code: a progress panel that slides open below the top edge
 * of another widget, a one-line input box, an about box, a splash window and a notice with a stop
 * button. The input box and the about box run modally from static functions that build them on the
 * stack. The progress panel is reused: StartProgress sets the range, anchor and owner, the setters
 * update it while the work runs, and EndProgress slides it shut and gives the owner back its
 * input. The drawing and font helpers near the top supply the default pictures and fallback fonts.
 */
#include "forms/SmallForms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

#include "forms/FormSupport.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "services/WaitFlags.h"
#include "services/WaitProcess.h"
#include "forms/ProgressNames.h"
#include "forms/InputBoxNames.h"
#include "forms/AboutNames.h"
#include "forms/SplashNames.h"
#include "forms/ShowRunningNames.h"

namespace nesk {

// Handles user input as well as painting, so a click on a stop button gets through while the
// caller is still waiting.
void QtWaitEvents::LetEventsThrough() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Fires on the press, not the release, and for whichever mouse button is used. The base class sees
// the event first; with no onClick set, nothing more happens.
void ClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (onClick) onClick();
}

// Draws the picture from fractions of the size, so one routine serves the 48, 64 and 96 pixel
// uses. At 48 the corner radius is 8, the note's outline is 3 wide and its head is centred at
// (18.24, 33.6).
QPixmap ProgramPicture(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size, size);
  g.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
  g.setColorAt(1, QColor(0x1c, 0x4f, 0x8c));
  p.setBrush(g);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
  // A quaver.
  p.setBrush(Qt::white);
  // The width is held at 1 or more, because a small picture would otherwise get a hairline: size 8
  // gives 0.5, which becomes 1.
  p.setPen(QPen(Qt::white, std::max(1.0, size / 16.0)));
  double r = size * 0.14;
  QPointF head(size * 0.38, size * 0.70);
  p.drawEllipse(head, r * 1.2, r);
  // The head is 1.2 r wide on each side, so a stem at 1.1 r overlaps its edge and leaves no gap.
  double stemX = head.x() + r * 1.1;
  p.drawLine(QPointF(stemX, head.y()), QPointF(stemX, size * 0.2));
  p.drawLine(QPointF(stemX, size * 0.2), QPointF(size * 0.75, size * 0.36));
  return pm;
}

// An empty size is replaced by one pixel, since a painter cannot draw on a null pixmap. The
// gradient runs from top to bottom only, so stretching the picture sideways does not change its
// look.
QPixmap BackgroundPicture(QSize size) {
  QPixmap pm(size.isEmpty() ? QSize(1, 1) : size);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, pm.height());
  g.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
  g.setColorAt(1, QColor(0xd8, 0xe2, 0xee));
  p.fillRect(pm.rect(), g);
  return pm;
}

namespace {

// The label belongs to its parent and stretches a 64 by 64 picture over whatever geometry the
// caller gives it. It is lowered so that sibling controls are drawn on top of it.
QLabel* Background(QWidget* parent, const char* name) {
  auto* image = new QLabel(parent);
  image->setObjectName(name);
  image->setScaledContents(true);
  image->setPixmap(BackgroundPicture(QSize(64, 64)));
  image->lower();
  return image;
}

// The families are tried in order, so the Noto fonts take over on a system that lacks the named
// one.
QFont FontOf(const char* family, double points, bool bold = false) {
  QFont f;
  f.setFamilies({Q(family), "Noto Sans CJK JP", "Noto Sans Mono CJK JP"});
  f.setPointSizeF(points);
  f.setBold(bold);
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// frmProgress

frmProgress::frmProgress() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
  using namespace progress_names;
  setObjectName(kWindow);
  const int w = TwipsToPixels(5130), h = TwipsToPixels(1200);
  resize(w, h);
  // The label, bar and cancel mark sit on this inner panel rather than on the window, so SetSlide
  // can shift them together by moving one widget.
  Picture1 = new QWidget(this);
  Picture1->setObjectName(kPanel);
  Picture1->setGeometry(0, 0, w, h);
  Image1 = Background(Picture1, kBackground);
  Image1->setGeometry(0, 0, w, h);
  Label1 = new QLabel(Picture1);
  Label1->setObjectName(kMessageLabel);
  Label1->setGeometry(12, 10, w - 44, 24);
  ProgressBar1 = new QProgressBar(Picture1);
  ProgressBar1->setObjectName(kProgressBar);
  ProgressBar1->setGeometry(12, 42, w - 24, 22);
  ProgressBar1->setTextVisible(false);
  Label2 = new ClickLabel(Q("×"), Picture1);
  Label2->setObjectName(kCancelLabel);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setStyleSheet("QLabel { background: white; border: 1px solid #808080; }");
  Label2->setGeometry(w - 22, 4, 18, 18);
  Label2->setCursor(Qt::PointingHandCursor);
  // A click records the request in AbortRequested and leaves the panel open; the running work has
  // to look at the flag and stop itself. The message is repainted at once because that work may
  // not return to the event loop soon.
  Label2->onClick = [this] {
    AbortRequested = -1;
    Label1->setText(Q("中断します..."));
    Label1->repaint();
    QCoreApplication::processEvents();
  };
  // The open height is kept here because the window's own height changes during a slide.
  fullHeight_ = h;
}

// Shows the lowest h pixels of the panel, as if it were pulled down from behind the top edge. With
// a full height of 80 and h of 30, the window is 30 high and the panel sits at -50, so its rows 50
// to 79 are seen. The repaint is immediate because the slide loops process no events.
void frmProgress::SetSlide(int h) {
  resize(width(), std::max(h, 0));
  Picture1->move(0, h - fullHeight_);
  repaint();
}

// Prepares the panel and, if shw is set, opens it and blocks the owner. With shw false the range,
// anchor and owner are still stored, so ShowOverOwner can open it later. The panel is centred on
// the anchor's top edge: an anchor 500 wide and a panel 340 wide put it 80 pixels in.
void frmProgress::StartProgress(int32_t Min, int32_t Max, int32_t ms, QWidget* Ctrl, QWidget* owner, bool shw) {
  ms_ = ms;
  anchor_ = Ctrl;
  owner_ = owner;
  ProgressBar1->setRange(Min, Max);
  ProgressBar1->setValue(Min);
  if (anchor_) {
    QPoint p = anchor_->mapToGlobal(QPoint((anchor_->width() - width()) / 2, 0));
    move(p);
  }
  Image1->setVisible(true);
  IsShow = shw;
  if (!shw) return;
  if (owner_) {
    // The window flags are passed again because setParent without them would turn the panel into
    // an embedded child of the owner.
    setParent(owner_, windowFlags());
    owner_->setEnabled(false);
  }
  // Disabling the owner also reaches its child windows, so the panel is enabled again to keep the
  // cancel mark clickable.
  setEnabled(true);
  // Closed to zero height before show, so the panel does not flash at full size before it slides.
  SetSlide(0);
  show();
  ShowThis();
}

// Opens the panel with the owner and duration from the last StartProgress. It leaves the owner's
// enabled state and IsShow as they were, and EndProgress plays the closing slide only if IsShow is
// set.
void frmProgress::ShowOverOwner() {
  if (owner_) setParent(owner_, windowFlags());
  setEnabled(true);
  SetSlide(0);
  show();
  ShowThis();
}

void frmProgress::SetBarMax(int32_t Max) { ProgressBar1->setMaximum(Max); }

// Repainted at once, so the bar moves even while the caller is in a long loop. The bar ignores a
// value outside its range.
void frmProgress::SetBarValue(int32_t value) {
  ProgressBar1->setValue(value);
  ProgressBar1->repaint();
}

void frmProgress::SetLabelText(std::string_view Text) {
  Label1->setText(Q(Text));
  Label1->repaint();
}

void frmProgress::UpdateProgress(std::string_view Text, int16_t value) {
  Label1->setText(Q(Text));
  ProgressBar1->setValue(value);
  repaint();
}

// Blocks until the panel is open. The height comes from the elapsed time, not from a step count,
// so slow painting drops steps instead of lengthening the slide: with a full height of 80 and 200
// ms, it is 20 after 50 ms. A duration of zero or less opens it in one step.
void frmProgress::ShowThis() {
  QElapsedTimer clock;
  clock.start();
  while (true) {
    double elapsed = double(clock.elapsed());
    int h = ms_ > 0 ? int(RoundHalfEven(fullHeight_ * elapsed / ms_)) : fullHeight_;
    if (h >= fullHeight_) break;
    SetSlide(h);
  }
  // The loop leaves before drawing the last step, so the exact full height is set here.
  SetSlide(fullHeight_);
}

// The slide of ShowThis in reverse, driven by the time left: with 80 pixels and 200 ms, 20 remain
// visible after 150 ms. The anchor is repainted after each step because the shrinking panel
// uncovers part of it.
void frmProgress::HideThis() {
  QElapsedTimer clock;
  clock.start();
  while (true) {
    double left = double(ms_) - double(clock.elapsed());
    int h = ms_ > 0 ? int(RoundHalfEven(fullHeight_ * left / ms_)) : 0;
    if (h <= 0) break;
    SetSlide(h);
    if (anchor_) anchor_->repaint();
  }
  SetSlide(0);
  if (anchor_) anchor_->repaint();
}

// The owner is enabled before it is given the focus, because a disabled widget does not accept it.
// Exceptions stop here, so closing the panel does not throw into the caller's own clean-up.
void frmProgress::EndProgress() {
  try {
    if (IsShow) HideThis();
    if (owner_) {
      owner_->setEnabled(true);
      owner_->activateWindow();
      owner_->setFocus();
    }
    QCoreApplication::processEvents();
    hide();
    IsShow = false;
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// InputBoxDialog

InputBoxDialog::InputBoxDialog(QWidget* owner) : QDialog(owner) {
  using namespace input_box_names;
  setObjectName(kWindow);
  setWindowTitle(Q("値の入力"));
  setWindowFlags(kFixedDialog);
  txtInput = new QLineEdit;
  txtInput->setObjectName(kInputBox);
  txtInput->setFont(FontOf("ＭＳ ゴシック", 9));
  txtInput->setMinimumWidth(280);
  OKButton = new QPushButton("OK");
  OKButton->setObjectName(kOkButton);
  OKButton->setDefault(true);
  CancelButton = new QPushButton(Q("ｷｬﾝｾﾙ"));
  CancelButton->setObjectName(kCancelButton);
  auto* v = new QVBoxLayout(this);
  v->addWidget(txtInput);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(OKButton);
  row->addWidget(CancelButton);
  v->addLayout(row);
  // The typed text is copied to text_ here and nowhere else, so it counts only after OK.
  connect(OKButton, &QPushButton::clicked, this, [this] {
    text_ = S(txtInput->text());
    result_ = true;
    accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    result_ = false;
    reject();
  });
}

// Shows the box with Value preselected, so typing replaces it. Value is overwritten on return
// whichever button was pressed; callers should use it only when the result is true.
bool InputBoxDialog::InputBox(std::string& Value, QWidget* owner, std::string_view Caption) {
  InputBoxDialog dialog(owner);
  dialog.setWindowTitle(Q(Caption));
  dialog.txtInput->setText(Q(Value));
  dialog.txtInput->selectAll();
  dialog.exec();
  Value = dialog.text_;
  return dialog.result_;
}

// ---------------------------------------------------------------------------
// Dialog (about box)

Dialog::Dialog(QWidget* owner) : QDialog(owner) {
  using namespace about_names;
  setObjectName(kWindow);
  setWindowTitle(Q("NESKのバージョン情報"));
  setWindowFlags(kFixedDialog);
  // The background is not part of the layout; resizeEvent keeps it as large as the dialog.
  Image1 = Background(this, kBackground);
  Picture1 = new QLabel;
  Picture1->setObjectName(kPicture);
  Picture1->setPixmap(ProgramPicture(48));
  Picture1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Label1 = new QLabel(Q("歌声合成ツール - ＮＥＳＫ"));
  Label1->setObjectName(kTitleLabel);
  Label1->setFont(FontOf("ＭＳ ゴシック", 9));
  Label2 = new QLabel;
  Label2->setObjectName(kVersionLabel);
  Label4 = new QLabel(Q("NESK 開発チーム"));
  Label4->setObjectName(kAuthorLabel);
  for (QLabel* l : {Label1, Label2, Label4}) {
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
  }
  OKButton = new QPushButton("OK");
  OKButton->setObjectName(kOkButton);
  OKButton->setDefault(true);
  auto* root = new QHBoxLayout(this);
  root->addWidget(Picture1, 0, Qt::AlignTop);
  auto* v = new QVBoxLayout;
  v->addStretch();
  v->addWidget(Label1);
  v->addWidget(Label2);
  v->addWidget(Label4);
  v->addStretch();
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(OKButton);
  row->addStretch();
  v->addLayout(row);
  root->addLayout(v, 1);
  setMinimumSize(TwipsToPixels(4200), TwipsToPixels(2235));
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
}

// The revision is padded to two digits, so 1, 2 and 3 give "Ver 1.2.03". The splash window prints
// the same version without padding.
std::string Dialog::VersionLine() {
  ProgramVersion v = GetProgramVersion();
  return "Ver " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + FormatNumber(v.revision, "00");
}

// Fills in what depends on the settings, and must run before the dialog is shown because the
// constructor leaves the version label empty. FormIcon is tried as given, then under the program
// folder; if neither loads, the drawn picture stays. The size is adjusted last, when the texts and
// picture are known.
void Dialog::LoadForm() {
  TrapErrors(this, [this] {
    const EditorSettingsData& s = EditorSettings();
    if (!s.TransformTitle.empty()) Label1->setText(Q(s.TransformTitle));
    Label2->setText(Q(VersionLine()));
    if (!s.FormIcon.empty()) {
      std::string path;
      if (FileExists(s.FormIcon)) {
        path = s.FormIcon;
      } else if (FileExists(ProgramFolder() + "\\" + s.FormIcon)) {
        path = ProgramFolder() + "\\" + s.FormIcon;
      }
      QPixmap picture;
      if (!path.empty() && picture.load(Q(NativePath(path)))) {
        Picture1->setPixmap(picture);
        Picture1->setFixedSize(picture.size());
      }
    }
  });
  adjustSize();
}

void Dialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Image1->setGeometry(rect());
}

void Dialog::ShowDialog(QWidget* owner) {
  Dialog dialog(owner);
  dialog.LoadForm();
  dialog.exec();
}

// ---------------------------------------------------------------------------
// frmSplash

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  using namespace splash_names;
  setObjectName(kWindow);
  const int w = TwipsToPixels(7020), h = TwipsToPixels(3660);
  setFixedSize(w, h);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xe0, 0xe0, 0xe0));
  setPalette(pal);
  // The rule is tied to the window's object name, so the labels inside do not inherit the border.
  setStyleSheet(QString("#%1 { border: 2px outset #c0c0c0; }").arg(kWindow));
  Image1 = Background(this, kBackground);
  Image1->setGeometry(0, 0, w, h);
  imgLogo = new QLabel(this);
  imgLogo->setObjectName(kLogo);
  imgLogo->setPixmap(ProgramPicture(96));
  imgLogo->setGeometry(32, (h - 96) / 2, 96, 96);
  lblProductName = new QLabel(Q(ProgramTitle()), this);
  lblProductName->setObjectName(kProductLabel);
  lblProductName->setFont(FontOf("ＭＳ Ｐゴシック", 15.75, true));
  lblProductName->setGeometry(150, h / 2 - 50, w - 170, 40);
  lblVersion = new QLabel(Q(VersionLine()), this);
  lblVersion->setObjectName(kVersionLabel);
  lblVersion->setFont(FontOf("ＭＳ Ｐゴシック", 12, true));
  lblVersion->setGeometry(150, h / 2 + 4, w - 170, 32);
  // Without a focus policy the window would not receive the key press that closes it.
  setFocusPolicy(Qt::StrongFocus);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Subtracting the window's own centre turns the screen centre into a top left corner: on a
    // 1920 by 1080 screen, a window of 468 by 244 goes to (726, 418).
    move(screen->geometry().center() - rect().center());
  }
}

std::string frmSplash::VersionLine() {
  ProgramVersion v = GetProgramVersion();
  return "ﾊﾞｰｼﾞｮﾝ " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

void frmSplash::keyPressEvent(QKeyEvent*) { close(); }

// ---------------------------------------------------------------------------
// frmShowRunning

// The window is not a child of its owner: the owner is disabled during the
// wait, and a child window would be disabled with it. It stays above the
// owner as its transient window.
frmShowRunning::frmShowRunning(QWidget* owner) : QDialog(nullptr), owner_(owner) {
  using namespace show_running_names;
  setObjectName(kWindow);
  setWindowTitle(Q(kCaption));
  // Customising the title bar with the title hint alone leaves out the close button, so the stop
  // button is the visible way to end the wait.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  setModal(false);
  Label1 = new QLabel(Q(kLabel));
  Label1->setObjectName(kRunningLabel);
  lblNotes = new QLabel;
  lblNotes->setObjectName(kRunningNotesLabel);
  Command1 = new QPushButton(Q(kStopButton));
  Command1->setObjectName(kStopWaitingButton);
  auto* v = new QVBoxLayout(this);
  v->addWidget(Label1);
  v->addWidget(lblNotes);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(Command1);
  row->addStretch();
  v->addLayout(row);
  setMinimumWidth(260);
  // The press is only passed on; the window stays until Unload is called.
  connect(Command1, &QPushButton::clicked, this, [] { PressStopWaiting(); });
}

void frmShowRunning::Show() {
  if (owner_) {
    // Asking for the id creates the native window. Before that windowHandle() is null, and the
    // transient parent could not be set ahead of the first show.
    winId();
    if (QWindow* ownerWindow = owner_->window()->windowHandle()) windowHandle()->setTransientParent(ownerWindow);
    adjustSize();
    QRect area = owner_->window()->frameGeometry();
    move(area.center() - rect().center());
  }
  show();
}
// The window is kept for the next wait, so the note count is cleared to keep old figures from
// showing then.
void frmShowRunning::Unload() {
  hide();
  lblNotes->clear();
}

void frmShowRunning::ShowProgress(int32_t done, int32_t total) {
  lblNotes->setText(Q(RunningNotesText(done, total)));
}

}  // namespace nesk
