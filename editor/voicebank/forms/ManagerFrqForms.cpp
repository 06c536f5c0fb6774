/*
 * Connects the buttons, menu items and double-clicks of the voicebank window to the frequency
 * table commands. A command runs a method of ManagerFrq, which calls back through the ManagerFrqUi
 * interface when it needs a dialog, a progress window or a button state. SyncFromModel then copies
 * what the command left in the model to the widgets. The wiring object is a child of the window,
 * so it and the ManagerFrq inside it live until the window is destroyed.
 */
#include "voicebank/forms/ManagerFrqForms.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QUrl>
#include <filesystem>

#include "forms/FormSupport.h"
#include "platform/paths.h"
#include "services/Instance.h"
#include "services/MciSound.h"
#include "services/ProcessRunner.h"
#include "voicebank/ManagerFrq.h"
#include "voicebank/forms/frmEditFreqList.h"
#include "voicebank/forms/frmFreqGen.h"
#include "voicebank/forms/frmVoicesetManager.h"

namespace nesk {
namespace {

constexpr const char* kTrapTitle = "予期しないエラー";

// The window's side of the table commands, and the filter that catches the
// double-click on the window's own background.
class ManagerFrqWiring : public QObject, public ManagerFrqUi {
 public:
  // Members are initialised in declaration order, so form_ is bound before frq_ gets its reference
  // to this object.
  explicit ManagerFrqWiring(frmVoicesetManager& form)
      : QObject(&form), form_(form), frq_(form.Model(), form, *this) {}

  ManagerFrq& Frq() { return frq_; }

  bool EditFrequencyTable(const std::string& samplePath) override {
    return frmEditFreqList::ShowDialog(samplePath, &form_);
  }
  void OpenFrequencyGenerator(const std::string& otoFolder) override { frmFreqGen::ShowDialog(otoFolder); }
  void RunTableJobs(const std::vector<ProcessArgs>& runs) override {
    FrqRunner runner(runs);
    QProgressDialog progress(Q(""), Q("中止"), 0, runner.Total(), &form_);
    progress.setWindowTitle(Q("周波数表"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // Events are processed by hand because this function returns only when the runs are over.
    // Cancelling asks the runner to stop but does not leave the loop, which ends when Poll returns
    // false.
    while (runner.Poll(50)) {
      progress.setValue(runner.Done());
      progress.setLabelText(Q(FileNamePart(runner.CurrentSample())));
      QApplication::processEvents();
      if (progress.wasCanceled()) runner.Stop();
    }
    progress.setValue(runner.Total());
  }
  void SetInitButtonEnabled(bool on) override { form_.cmdDeleteFreqList->setEnabled(on); }

  // A command with the window's error trap, then the window from the model.
  void Run(const std::function<void()>& command, const char* title = kTrapTitle) {
    TrapErrors(&form_, command, title);
    form_.SyncFromModel();
  }

  // A short path containing '!' is not given to MCI directly: the sample is copied to temp.wav in
  // the temporary folder and played from there. Any other non-empty short path is played in place,
  // and an empty one plays nothing.
  void Play() {
    const std::string sample = frq_.SampleToPlay();
    if (sample.empty()) return;
    std::string path = NativePath(sample);
    const std::string shortPath = GetShortPath(path);
    if (shortPath.find('!') != std::string::npos) {
      const std::string temp = TempDir() + "/temp.wav";
      // The same temp.wav serves each such sample, so the one opened by an earlier play is closed
      // before the copy overwrites it.
      MciClose(temp);
      std::error_code ec;
      std::filesystem::copy_file(FsPath(shortPath), FsPath(temp), std::filesystem::copy_options::overwrite_existing,
                                 ec);
      std::string tempPath = temp;
      const std::string shortTemp = GetShortPath(tempPath);
      MciOpen(shortTemp);
      MciPlay(shortTemp);
    } else if (!shortPath.empty()) {
      MciSend(MciCommand{"Play", shortPath, {}});
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &form_ && event->type() == QEvent::MouseButtonDblClick) {
      Run([this] {
        frq_.Estimate([this](const std::string& text) {
          switch (ShowMessageBox(&form_, text, "", BoxButtons::YesNoCancel)) {
            case BoxAnswer::Yes:
              return EstimateHost::CreateAnswer::Yes;
            case BoxAnswer::No:
              return EstimateHost::CreateAnswer::No;
            // Anything other than Yes or No counts as Cancel.
            default:
              return EstimateHost::CreateAnswer::Cancel;
          }
        }, [this](int32_t row) {
          // The list follows the run: the row is shown selected.
          form_.SyncFromModel();
          form_.List()->scrollTo(form_.List()->model()->index(row, 0));
          // repaint() draws at once, while update() would wait for the event loop, which the
          // running command holds up.
          form_.List()->repaint();
        });
      });
      return true;
    }
    if (watched == form_.Label18 && event->type() == QEvent::MouseButtonDblClick) {
      frq_.Label18DoubleClick();
      form_.SyncFromModel();
      // Consumed here, so the double-click does not travel on to a parent widget.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  frmVoicesetManager& form_;
  ManagerFrq frq_;
};

}  // namespace

void ConnectFrequencyTableCommands(frmVoicesetManager& form) {
  auto* w = new ManagerFrqWiring(form);
  form.installEventFilter(w);
  form.Label18->installEventFilter(w);
  ManagerFrq& frq = w->Frq();
  // The lambdas outlive this function, but frq refers to the member inside w, not to a local
  // object, so capturing it by reference stays valid as long as w does. Naming w as the context
  // object drops the connections when it is destroyed.
  auto freqList = [w, &frq] { w->Run([&frq] { frq.cmdFreqList(); }); };
  auto initFreq = [w, &frq] { w->Run([&frq] { frq.cmdDeleteFreqList(); }); };
  QObject::connect(form.cmdFreqList, &QPushButton::clicked, w, freqList);
  QObject::connect(form.mnEditFreq, &QAction::triggered, w, freqList);
  QObject::connect(form.cmdDeleteFreqList, &QPushButton::clicked, w, initFreq);
  QObject::connect(form.mnInitFreq, &QAction::triggered, w, initFreq);
  QObject::connect(form.ListView1, &QTableView::doubleClicked, w, [w] { w->Run([w] { w->Play(); }); });
  QObject::connect(form.mnReload, &QAction::triggered, w, [w, &frq] { w->Run([&frq] { frq.mnReload(); }); });
  QObject::connect(form.mnOpenFolder, &QAction::triggered, w, [w, &frq] {
    w->Run(
        [&frq] {
          const std::string folder = frq.FolderToOpen();
          if (!folder.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder)));
        },
        "予期せぬエラー");
  });
  // Both file commands end silently on any error, a cancelled dialog included.
  QObject::connect(form.mnOpen, &QAction::triggered, w, [&frq, &form] {
    try {
      OpenFileRequest request;
      request.filter = "設定ファイル(*.ini)|*.ini|全てのファイル(*.*)|*.*";
      request.proposedName = form.Model().txtOtoPath + "\\*.ini";
      request.fileMustExist = true;
      const std::optional<std::string> path = GetOpenFileName(&form, request);
      if (path) frq.OpenSettingsFile(*path);
    } catch (const std::exception&) {
    }
    // Outside the try block, so the window follows the model even when the command stopped halfway
    // on an exception.
    form.SyncFromModel();
  });
  QObject::connect(form.mnOpenOther, &QAction::triggered, w, [&frq, &form] {
    try {
      OpenFileRequest request;
      request.filter = "wavファイル(*.wav)|*.wav|全てのファイル(*.*)|*.*";
      request.proposedName = form.Model().txtOtoPath + "\\あ.wav";
      const std::optional<std::string> path = GetOpenFileName(&form, request);
      if (path) frq.OpenOtherVoice(*path);
    } catch (const std::exception&) {
    }
    form.SyncFromModel();
  });
}

}  // namespace nesk
