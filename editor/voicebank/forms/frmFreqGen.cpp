/*
 * Asks how the frequency tables of a folder are to be rebuilt and then runs the work in a separate
 * window. frmFreqGen turns the chosen option into a plan, deletes old tables when the plan says
 * so, opens frmFreqGenRun with the runs and closes itself. The run window steps its runner from a
 * timer, so the program keeps handling events meanwhile, and stops the runner when it is closed.
 */
#include "voicebank/forms/frmFreqGen.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "forms/FormSupport.h"
#include "platform/paths.h"
#include "voicebank/forms/FreqGenNames.h"
#include "voicebank/forms/FreqGenRunNames.h"

namespace nesk {

frmFreqGenRun::frmFreqGenRun(FrqPlan plan, bool closeAtEnd)
    : runner_(std::move(plan.runs)), closeAtEnd_(closeAtEnd) {
  using namespace freq_gen_run_names;
  setObjectName(kWindow);
  // The window has no parent and frees itself on close, so it must be created with new and can
  // outlive the dialog that opened it.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q("周波数表の一括作成"));
  lblSample = new QLabel(this);
  lblSample->setObjectName(kSampleLabel);
  lblSample->setGeometry(8, 8, 424, 20);
  barRuns = new QProgressBar(this);
  barRuns->setObjectName(kProgressBar);
  barRuns->setGeometry(8, 34, 424, 20);
  // A QProgressBar with a range of 0 to 0 shows a busy animation, so an empty plan still gets a
  // maximum of 1.
  barRuns->setRange(0, std::max(1, runner_.Total()));
  cmdStop = new QPushButton(Q("中止"), this);
  cmdStop->setObjectName(kStopButton);
  cmdStop->setGeometry(352, 62, 80, 26);
  connect(cmdStop, &QPushButton::clicked, this, [this] { close(); });
  resize(440, 96);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Step(); });
  timer_->start(50);
  Step();
}

// Covers destruction without a close event.
frmFreqGenRun::~frmFreqGenRun() { runner_.Stop(); }

void frmFreqGenRun::Step() {
  if (runner_.Finished()) return;
  runner_.Poll(0);
  barRuns->setValue(runner_.Done());
  if (!runner_.Finished()) {
    lblSample->setText(Q(FileNamePart(runner_.CurrentSample())));
    return;
  }
  timer_->stop();
  // A run that could not be started is shown, and keeps the window open.
  const bool failed = !runner_.Failures().empty();
  if (closeAtEnd_ && !failed) {
    close();
    return;
  }
  // With several failures only the first is shown.
  lblSample->setText(Q(failed ? runner_.Failures().front() : std::string("周波数表の生成が終了しました。")));
  // The button is still connected to close(), so a new caption is enough once there is nothing
  // left to stop.
  cmdStop->setText(Q("閉じる"));
}

void frmFreqGenRun::closeEvent(QCloseEvent* event) {
  runner_.Stop();
  event->accept();
}

void frmFreqGen::ShowDialog(const std::string& otoFolder, QWidget* owner) {
  frmFreqGen dialog(otoFolder, owner);
  dialog.exec();
}

frmFreqGen::frmFreqGen(const std::string& otoFolder, QWidget* owner) : QDialog(owner), otoFolder_(otoFolder) {
  using namespace freq_gen_names;
  setObjectName(kWindow);
  setWindowTitle(Q("周波数表の一括作成"));
  int y = 12;
  // Each label moves y down by its height plus 2, so the layout follows the order of the calls:
  // the first, 22 high at y = 12, puts the next at 36. The buttons end up at y = 384 and the
  // window is 424 high.
  auto label = [&](const char* name, const char* text, int height = 18) {
    auto* l = new QLabel(Q(text), this);
    l->setObjectName(name);
    l->setGeometry(16, y, 420, height);
    l->setWordWrap(true);
    y += height + 2;
    return l;
  };
  QLabel* l1 = label(kWarningLabels[0], "一括で周波数表を生成しますか？", 22);
  QFont bold = l1->font();
  bold.setBold(true);
  l1->setFont(bold);
  label(kWarningLabels[1], "この処理は数十分からファイル容量やマシンのスペッ");
  label(kWarningLabels[2], "クによっては一時間近くかかることもあります。");
  label(kWarningLabels[3], "また、大変負荷が重く、PCで他の作業が出来なくなるかも");
  label(kWarningLabels[4], "しれません。");
  y += 6;
  // Radio buttons with the same parent exclude each other. None is checked at the start, and
  // WriteRegenBatch does nothing until one is.
  auto radio = [&](QRadioButton*& b, const char* name, const char* text) {
    b = new QRadioButton(Q(text), this);
    b->setObjectName(name);
    b->setGeometry(32, y, 380, 22);
    y += 24;
  };
  radio(optUpdateAll, kUpdateAllOption, "上書きで全て再作成");
  radio(optUpdateAfterDelete, kUpdateAfterDeleteOption, "全て削除後に作成");
  radio(optGanerateAsNoFile, kOnlyMissingOption, "無いものだけ作成");
  chkCloseWindowAtEnd = new QCheckBox(Q("終了したらコマンドプロンプトを閉じる"), this);
  chkCloseWindowAtEnd->setObjectName(kCloseAtEndBox);
  chkCloseWindowAtEnd->setGeometry(32, y + 4, 380, 22);
  y += 34;
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setGeometry(16, y, 420, 4);
  y += 8;
  label(kNoteLabels[0], "中断するときは実行ウィンドウ(黒い画面)を閉じてください。");
  label(kNoteLabels[1], "「全て削除後に…」で生成しておけば、中断してから次に続きを生成するときに「無いものだけ…」で残りを生成できます。", 38);
  label(kNoteLabels[2], "「上書きで...」はいつ中断しても周波数表の欠けが無いというメリットがあります。", 38);
  QLabel* l8 = label(kNoteLabels[3], "注意：生成処理が始まると、別ウィンドウが開いて、NESKは操作可能になりますが、この一括処理は複数同時に実行しないでください。", 38);
  QPalette red = l8->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  l8->setPalette(red);
  y += 8;
  auto* ok = new QPushButton(Q("実行する"), this);
  ok->setObjectName(kRunButton);
  ok->setGeometry(232, y, 100, 28);
  auto* cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
  cancel->setObjectName(kCancelButton);
  cancel->setGeometry(340, y, 96, 28);
  connect(ok, &QPushButton::clicked, this, [this] { TrapErrors(this, [this] { WriteRegenBatch(); }, ""); });
  connect(cancel, &QPushButton::clicked, this, [this] { hide(); done(0); });
  setFixedSize(452, y + 40);
}

// Returns nullptr and leaves the dialog open when no option is chosen or the plan cannot be built.
// Otherwise the returned window deletes itself on close, so the pointer must not be used after
// that.
frmFreqGenRun* frmFreqGen::WriteRegenBatch() {
  FreqGenMode mode = FreqGenMode::None;
  if (optUpdateAll->isChecked()) mode = FreqGenMode::UpdateAll;
  if (optUpdateAfterDelete->isChecked()) mode = FreqGenMode::UpdateAfterDelete;
  if (optGanerateAsNoFile->isChecked()) mode = FreqGenMode::OnlyMissing;
  if (mode == FreqGenMode::None) return nullptr;
  FrqPlan plan;
  std::string error;
  if (!BuildFrqPlan(otoFolder_, mode, ResamplerProgram(), plan, &error)) {
    ShowMessageBox(this, error, {}, BoxButtons::Ok);
    return nullptr;
  }
  // Comes after the plan has been built, so a failed plan deletes nothing, and before the run
  // window, which already polls its runner in the constructor.
  if (plan.deleteTablesFirst) DeleteFrequencyTables(plan.voiceFolder);
  auto* run = new frmFreqGenRun(std::move(plan), chkCloseWindowAtEnd->isChecked());
  run->show();
  hide();
  done(1);
  return run;
}

}  // namespace nesk
