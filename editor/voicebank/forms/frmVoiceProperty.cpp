/*
 * Shows a voicebank's profile: picture, name, readme, statistics and a sample to play. Load fills
 * in what is quick to read, and Timer1 starts the slower statistics shortly after the window has
 * opened. Those pump events while they run and ask stop_ whether to go on, so both buttons and the
 * close box set it. When the window has closed, ShowDialog marks the readme as shown and returns
 * whether OK was pressed.
 */
#include "voicebank/forms/frmVoiceProperty.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <random>

#include "forms/FormSupport.h"
#include "services/EditorSettings.h"
#include "platform/paths.h"
#include "services/MciSound.h"
#include "voicebank/forms/VoicePropertyNames.h"

namespace nesk {

using namespace voice_property_names;

namespace {
constexpr int Px(int twips) { return TwipsToPixels(twips); }
constexpr std::string_view kErrorTitle = "エラー";
}  // namespace

frmVoiceProperty::frmVoiceProperty(QWidget* parent) : QDialog(parent) {
  setObjectName(kWindow);
  setWindowTitle(Q("原音のプロフィール"));
  Picture1 = new QLabel(this);
  Picture1->setObjectName(kPicture);
  Picture1->setGeometry(Px(60), Px(60), Px(1530), Px(1530));
  Picture1->setScaledContents(true);
  Label2 = new QLabel(Q("Sample"), this);
  Label2->setObjectName(kSampleLabel);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setFrameShape(QFrame::Panel);
  Label2->setCursor(Qt::PointingHandCursor);
  Label2->setGeometry(Px(60), Px(1650), Px(1530), Px(300));
  Label2->installEventFilter(this);
  txtName = new QLabel(Q("No name"), this);
  txtName->setObjectName(kNameLabel);
  QFont bold = txtName->font();
  bold.setBold(true);
  txtName->setFont(bold);
  txtName->setTextInteractionFlags(Qt::TextSelectableByMouse);
  txtName->setGeometry(Px(1710), Px(60), Px(5400), Px(300));
  txtStatics = new QPlainTextEdit(Q("\r\n\u3000取得中...\r\n"), this);
  txtStatics->setObjectName(kStatisticsBox);
  txtStatics->setReadOnly(true);
  txtStatics->setGeometry(Px(1710), Px(420), Px(5400), Px(1530));
  Label1 = new QLabel(Q("readme.txt"), this);
  Label1->setObjectName(kReadmeLabel);
  Label1->setGeometry(Px(60), Px(2040), Px(3000), Px(255));
  txtReadme = new QPlainTextEdit(Q("No file.\r\n"), this);
  txtReadme->setObjectName(kReadmeBox);
  txtReadme->setReadOnly(true);
  txtReadme->setGeometry(Px(60), Px(2310), Px(7050), Px(1770));
  cmdOK = new QPushButton(Q("登録する"), this);
  cmdOK->setObjectName(kOkButton);
  cmdOK->setGeometry(Px(4110), Px(4140), Px(1400), Px(375));
  cmdCancel = new QPushButton(Q("キャンセル"), this);
  cmdCancel->setObjectName(kCancelButton);
  cmdCancel->setGeometry(Px(5710), Px(4140), Px(1400), Px(375));
  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    stop_ = true;
    result_ = true;
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] {
    stop_ = true;
    reject();
  });
}

bool frmVoiceProperty::ShowDialog(std::string& Folder, std::string& Name, bool ShowButtons, QWidget* owner) {
  if (owner && parentWidget() != owner) setParent(owner, windowFlags());
  result_ = false;
  stop_ = false;
  // Folder is the caller's string, held by reference, so the value at entry is kept for
  // MarkReadmeShown after the window has closed.
  const std::string passed = Folder;
  // The delay lets exec show and paint the window before the statistics begin. A profile that
  // failed to load gets no statistics, though the window still opens.
  if (Load(Folder, ShowButtons)) Timer1->start(100);
  Name = profile_.name;
  exec();
  stop_ = true;
  Timer1->stop();
  MarkReadmeShown(passed);
  return result_;
}

bool frmVoiceProperty::Load(const std::string& folder, bool showButtons) {
  // The window ends a margin below its lowest control: the buttons when they
  // show, the readme box otherwise.
  const QWidget* lowest = showButtons ? static_cast<QWidget*>(cmdOK) : txtReadme;
  // QRect's bottom is the last row inside the rectangle, hence the 1. In twips the readme box ends
  // at 2310 + 1770 = 4080 and the buttons at 4140 + 375 = 4515, and 60 are added below.
  setFixedSize(Px(7260), lowest->geometry().bottom() + 1 + Px(60));
  cmdOK->setVisible(showButtons);
  cmdCancel->setVisible(showButtons);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents();
  bool ok = false;
  TrapErrors(
      this,
      [&] {
        // Gives the normal pointer back if loading throws. On success the wait cursor is left on
        // and Timer1_Timer takes it off.
        struct Pointer {
          bool restore = true;
          ~Pointer() {
            if (restore) QApplication::restoreOverrideCursor();
          }
        } pointer;
        profile_ = LoadVoiceProfile(folder);
        if (!profile_.imagePath.empty()) {
          QPixmap picture;
          // Throwing here skips the readme and the name and leaves ok false, so the timer is not
          // started.
          if (!picture.load(Q(NativePath(profile_.imagePath)))) throw std::runtime_error("不正なピクチャです。");
          Picture1->setPixmap(picture);
        }
        txtReadme->setPlainText(Q(profile_.readme.empty() ? "No file." : profile_.readme));
        txtName->setText(Q(profile_.name));
        pointer.restore = false;  // the statistics restore it
        ok = true;
      },
      kErrorTitle);
  return ok;
}

void frmVoiceProperty::Timer1_Timer() {
  Timer1->stop();
  QApplication::restoreOverrideCursor();
  TrapErrors(
      this,
      [this] {
        const VoiceStatisticsResult r = VoiceStatistics(profile_.folder, samples_, [this] {
          // Handling events here lets a click on a button or the close box set stop_ while the
          // statistics are running.
          QApplication::processEvents();
          return !stop_;
        });
        txtStatics->setPlainText(Q(VoiceStatisticsBoxText(profile_, r.Text())));
      },
      kErrorTitle);
}

void frmVoiceProperty::PlaySample() {
  TrapErrors(
      this,
      [this] {
        // The profile's own sample comes first; without one, a file is picked at random from
        // samples_, the list handed to VoiceStatistics.
        if (!profile_.samplePath.empty()) {
          PlaySoundFile(profile_.samplePath);
          return;
        }
        // Has to come before the pick, since size() - 1 on an empty list would wrap round to a
        // huge upper bound.
        if (samples_.empty()) throw std::runtime_error("No sample file.");
        static std::mt19937 random{std::random_device{}()};
        std::uniform_int_distribution<size_t> pick(0, samples_.size() - 1);
        PlaySoundFile(profile_.folder + "\\" + samples_[pick(random)]);
      },
      kErrorTitle);
}

bool frmVoiceProperty::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label2 && event->type() == QEvent::MouseButtonPress) {
    PlaySample();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void frmVoiceProperty::closeEvent(QCloseEvent* event) {
  stop_ = true;
  // The window may be closed before the timer has taken the wait cursor off. If it has already
  // done so, Qt ignores the extra call.
  QApplication::restoreOverrideCursor();
  QDialog::closeEvent(event);
}

}  // namespace nesk
