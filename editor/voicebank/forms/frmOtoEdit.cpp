/*
 * Runs the modal editor in which an entry's timing handles are dragged across its sample, with an
 * optional spectrogram. Positions, zoom and scroll live in model_, built over the manager's model.
 * Handlers change model_ first; Redraw then replays the drawing on the surface and places the
 * handles, and SyncFromModel brings the manager's list up to date. Building a spectrogram cache
 * pumps events, so SpectrumBusy blocks re-entry and AbortRequested stops the work. ShowDialog
 * opens the entry, loads the settings, lays out, runs the window and then stores the settings
 * through Unload.
 */
#include "voicebank/forms/frmOtoEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QFontMetrics>
#include <QScrollBar>
#include <QSlider>

#include "canvas/CanvasSurface.h"
#include "forms/FormSupport.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "services/EditorSettings.h"
#include "services/Instance.h"
#include "services/MciSound.h"
#include "services/ProcessRunner.h"
#include "services/WaitFlags.h"
#include "voicebank/OtoEditorDraw.h"
#include "voicebank/forms/frmVoicesetManager.h"
#include "voicebank/forms/OtoEditNames.h"

namespace nesk {

using namespace oto_edit_names;

namespace {

// Fifteen twips make a pixel and the rest is cut off: 10230 gives 682, and 100 gives 6. The model
// works in twips, so pixel positions are multiplied by 15 on the way in and come through here on
// the way out.
constexpr int Px(double twips) { return static_cast<int>(twips / 15); }
constexpr int kPanelHeight = 975;

const char* const kColorNames[6] = {"氷晶", "紫陽花", "翡翠", "草原", "火炎", "紅玉"};
const char* const kRangeNames[3] = {"5KHz", "7KHz", "10KHz"};
// Matches kRangeNames by index. SetRangeMenu turns a row count back into its menu item, so a
// change here needs one there.
const int kRangeRows[3] = {128, 160, 256};

// The resampler the editors run: the setting Tool2Path, else the one beside
// the editor.
std::string ResamplerProgram() {
  const std::string& configured = EditorSettings().Tool2Path;
  if (!configured.empty()) {
    // A configured file that does not exist is passed over without a message and the default below
    // is used.
    const std::string path = ResolveAgainstProgramFolder(configured);
    if (FileExists(path)) return path;
  }
  return ProgramFolder() + "/resampler";
}

}  // namespace

frmOtoEdit::frmOtoEdit(frmVoicesetManager& owner)
    : QDialog(&owner, Qt::Tool | Qt::WindowCloseButtonHint), owner_(owner), model_(owner.Model()) {
  setObjectName(kWindow);
  BuildWindow();
  BuildMenu();
}

frmOtoEdit::~frmOtoEdit() = default;

void frmOtoEdit::BuildWindow() {
  resize(Px(10230), Px(3315));
  surface = new canvas::CanvasSurface(this);
  surface->setObjectName(kSurface);
  // A press on the bare surface closes the level slider. The handles are child labels with their
  // own event filter, so they hide it themselves.
  surface->onPress = [this](const canvas::PointerEvent&) { sldLevel->hide(); };

  // The buttons' row stands below the time line the surface draws along its
  // top (its texts start 15 twips down), so no time label hides behind them.
  const int row = std::max(Px(60), 1 + QFontMetrics(canvas::CanvasFont(surface->font(), 0)).height() + 2);
  // Sets the size but no position: the zoom and spectrum buttons are moved right after, while
  // Layout places the arrows, OK and Cancel, which depend on the window's size.
  auto button = [this](QPushButton*& b, const char* name, const char* text, int w) {
    b = new QPushButton(Q(text), this);
    b->setObjectName(name);
    b->resize(Px(w), Px(300));
  };
  button(cmdZoomIn, kZoomInButton, "+", 300);
  button(cmdZoomOut, kZoomOutButton, "-", 300);
  cmdZoomIn->move(Px(60), row);
  cmdZoomOut->move(Px(390), row);
  Label2 = new QLabel("P", this);
  Label2->setObjectName(kPreviewLabel);
  Label2->setFrameShape(QFrame::Box);
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setGeometry(Px(720), row, Px(300), Px(300));
  Label2->setAutoFillBackground(true);
  Label2->installEventFilter(this);
  button(chkSpectrum, kSpectrumButton, "s", 300);
  chkSpectrum->setCheckable(true);
  chkSpectrum->move(Px(1080), row);
  chkSpectrum->installEventFilter(this);
  Label4 = new QLabel("*", this);
  Label4->setObjectName(kLevelLabel);
  Label4->setGeometry(Px(1440), row, Px(300), Px(300));
  Label4->setAlignment(Qt::AlignCenter);
  Label4->setAutoFillBackground(true);
  Label4->hide();
  Label4->installEventFilter(this);
  sldLevel = new QSlider(Qt::Vertical, this);
  sldLevel->setObjectName(kLevelSlider);
  sldLevel->setRange(-3, 3);
  sldLevel->setGeometry(Px(1440), row + Px(300), Px(300), Px(1500));
  sldLevel->hide();
  sldLevel->installEventFilter(this);

  Picture1 = new QWidget(this);
  Picture1->setObjectName(kBusyPanel);
  Picture1->setAutoFillBackground(true);
  // Parked one panel height above the window, at y = -65, until BuildSpectrumCache slides it into
  // view.
  Picture1->setGeometry(Px(2000), -Px(kPanelHeight), Px(4200), Px(kPanelHeight));
  Label3 = new QLabel(Q("スペクトラム表作成中..."), Picture1);
  Label3->setObjectName(kBusyLabel);
  Label3->setGeometry(Px(120), Px(60), Px(3900), Px(255));
  ProgressBar1 = new QProgressBar(Picture1);
  ProgressBar1->setObjectName(kBusyProgress);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(Px(120), Px(345), Px(3900), Px(255));
  chkNoCache = new QCheckBox(Picture1);
  chkNoCache->setObjectName(kNoCacheBox);
  chkNoCache->setGeometry(Px(120), Px(660), Px(240), Px(255));
  Label6 = new QLabel(Q("キャッシュしない"), Picture1);
  Label6->setObjectName(kNoCacheLabel);
  Label6->setGeometry(Px(390), Px(660), Px(2000), Px(255));
  // The panel's picture box; the design gives it no picture of its own.
  auto* image = new QLabel(Picture1);
  image->setObjectName(kPanelImage);
  image->setGeometry(Px(3720), Px(660), Px(300), Px(255));

  for (int i = 0; i < kHandleCount; ++i) {
    auto* h = new QLabel(surface);
    h->setObjectName(QString("%1_%2").arg(kHandles).arg(i));
    h->setCursor(Qt::CrossCursor);
    h->setAttribute(Qt::WA_TranslucentBackground);
    h->installEventFilter(this);
    Label1[static_cast<size_t>(i)] = h;
  }

  HScroll1 = new QScrollBar(Qt::Horizontal, this);
  HScroll1->setObjectName(kHScroll);
  button(cmdUp, kUpButton, "↑", 375);
  button(cmdDn, kDownButton, "↓", 375);
  button(cmdOK, kOkButton, "OK", 900);
  button(cmdCancel, kCancelButton, "ｷｬﾝｾﾙ", 900);

  connect(cmdZoomIn, &QPushButton::clicked, this, [this] {
    Trap([this] {
      if (model_.ZoomIn()) Redraw();
    });
  });
  connect(cmdZoomOut, &QPushButton::clicked, this, [this] {
    Trap([this] {
      if (model_.ZoomOut()) Redraw();
    });
  });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
    // Code that has just taken the position from the model sets that same value on the bar;
    // returning here spares a second redraw.
    if (v == model_.ScrollValue) return;
    model_.SetScrollValue(v);
    Redraw();
  });
  connect(cmdUp, &QPushButton::clicked, this, [this] { Trap([this] { StepAndShow(false); }); });
  connect(cmdDn, &QPushButton::clicked, this, [this] { Trap([this] { StepAndShow(true); }); });
  connect(cmdOK, &QPushButton::clicked, this, [this] {
    model_.DialogResult = 1;
    accept();
  });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(chkSpectrum, &QPushButton::clicked, this, [this](bool on) { Trap([this, on] { SetSpectrumOn(on); }); });
  // Also fires when ShowDialog sets the stored level. The slider limits it to -3 to 3 and the
  // limited value is written back, so a stored 5 becomes 3.
  connect(sldLevel, &QSlider::valueChanged, this, [this](int v) {
    spec_.speclevel = v;
    Trap([this] { UpdateForm(); });
  });
  connect(chkNoCache, &QCheckBox::toggled, this, [this](bool on) {
    spec_.specnocache = on;
    mnNoCache->setChecked(on);
    // The box lies on the progress panel and can be ticked while a cache is being built; a flag
    // other than zero makes the next progress callback ask for a stop.
    if (on) AbortRequested = -1;
  });
}

void frmOtoEdit::BuildMenu() {
  mnSpectrum = new QMenu(Q("setting"), this);
  mnSpectrum->setObjectName(kSpectrumMenu);
  QMenu* colours = mnSpectrum->addMenu(Q("カラー"));
  for (int i = 0; i < 6; ++i) {
    QAction* a = colours->addAction(Q(kColorNames[i]));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] {
      SetColorScheme(i);
      Trap([this] { Redraw(); });
    });
    mnColor[static_cast<size_t>(i)] = a;
  }
  mnSpectrum->addSeparator();
  QMenu* ranges = mnSpectrum->addMenu(Q("レンジ"));
  for (int i = 0; i < 3; ++i) {
    QAction* a = ranges->addAction(Q(kRangeNames[i]));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] {
      spec_.speczoom = kRangeRows[i];
      SetRangeMenu(spec_.speczoom);
      Trap([this] { Redraw(); });
    });
    mnRange[static_cast<size_t>(i)] = a;
  }
  mnSpectrum->addSeparator();
  mnNoCache = mnSpectrum->addAction(Q("キャッシュしない"));
  mnNoCache->setCheckable(true);
  // Qt has already flipped the menu's tick when this runs, so the check box counts as the real
  // state and both are set from it. Only switching the option on offers to delete the folder's
  // caches.
  connect(mnNoCache, &QAction::triggered, this, [this] {
    if (chkNoCache->isChecked()) {
      chkNoCache->setChecked(false);
      mnNoCache->setChecked(false);
    } else {
      chkNoCache->setChecked(true);
      mnNoCache->setChecked(true);
      if (ShowMessageBox(this, "キャッシュを削除しますか？", "", BoxButtons::OkCancel) == BoxAnswer::Ok) {
        DeleteSpectrumCaches(model_.otoFolder);
      }
    }
    Trap([this] { Redraw(); });
  });
  SetColorScheme(0);
  SetRangeMenu(160);
}

// The colour actions are separately checkable and no group links them, so each tick is set here to
// leave exactly one on.
void frmOtoEdit::SetColorScheme(int scheme) {
  spec_.speccolor = scheme;
  for (int i = 0; i < 6; ++i) mnColor[static_cast<size_t>(i)]->setChecked(i == scheme);
}

void frmOtoEdit::SetRangeMenu(int rows) {
  // A count other than 160 or 256 ticks the first item, so one range is shown as chosen whatever
  // was stored.
  const int item = rows == 160 ? 1 : rows == 256 ? 2 : 0;
  for (int i = 0; i < 3; ++i) mnRange[static_cast<size_t>(i)]->setChecked(i == item);
}

void frmOtoEdit::Trap(const std::function<void()>& handler) { TrapErrors(this, handler, kUnexpectedError2); }

// Returns 1 for OK, 0 for Cancel, Esc or an entry that would not open, and -1 for the close box.
// The manager's ShowDialog depends on the difference between 0 and -1 to decide whether its own
// list appears.
int16_t frmOtoEdit::ShowDialog(const std::string& otoFolder, const std::string& CacheDir) {
  if (!model_.Open(otoFolder, CacheDir)) return 0;
  // Opening: the spectrogram settings, the caption, the place beside the
  // manager.
  spec_.Load();
  sldLevel->setValue(spec_.speclevel);
  SetRangeMenu(spec_.speczoom);
  SetColorScheme(spec_.speccolor);
  chkNoCache->setChecked(spec_.specnocache);
  mnNoCache->setChecked(spec_.specnocache);
  // Beside a visible manager Cancel is hidden, OK is relabelled and the window goes below the
  // manager. When the manager starts the editor without showing itself, both buttons stay.
  const bool managerShown = owner_.isVisible();
  cmdCancel->setVisible(!managerShown);
  cmdOK->setText(managerShown ? Q("閉じる") : Q("OK"));
  setWindowTitle(Q(model_.EntryCaption));
  if (managerShown) {
    int top = owner_.frameGeometry().bottom();
    const QRect screen = owner_.screen() ? owner_.screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    // Keeps the whole window on the screen with 32 pixels to spare, even if it then covers part of
    // the manager: a screen bottom of 1039 and a height of 250 limit the top to 757.
    top = std::min(top, screen.bottom() - Px(480) - frameGeometry().height());
    move(owner_.frameGeometry().left(), top);
  }
  Layout();
  model_.ScrollToOffset(true);
  HScroll1->setValue(model_.ScrollValue);
  Redraw();
  exec();
  Unload();
  return model_.DialogResult;
}

// Works once per object, since unloaded_ is not reset here; the manager makes a new editor for
// each session. A failed save of the settings is not reported, so the dialog's result still
// reaches the caller.
void frmOtoEdit::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  AbortRequested = -1;
  QApplication::processEvents();
  spec_.speclevel = sldLevel->value();
  spec_.specnocache = chkNoCache->isChecked();
  try {
    spec_.Save();
  } catch (const std::exception&) {
  }
}

// Layout has to run again now: children of a hidden window count as invisible, so before this
// point it cannot tell whether Cancel is really hidden.
void frmOtoEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Layout();
}

void frmOtoEdit::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

void frmOtoEdit::Layout() {
  const int w = width(), h = height();
  const int sb = HScroll1->sizeHint().height();
  surface->setGeometry(0, 0, w, h);
  HScroll1->setGeometry(0, h - sb, w, sb);
  const int y = h - sb - Px(120) - cmdCancel->height();
  cmdCancel->move(w - Px(120) - cmdCancel->width(), y);
  // OK takes Cancel's place when Cancel is hidden. At the opening width of 682, Cancel stands at
  // 614 and OK at 546; without Cancel, OK's right edge is 674 and its left edge 614.
  const int okRight = (cmdCancel->isVisible() || !isVisible() ? cmdCancel->x() : w) - Px(120);
  cmdOK->move(okRight - cmdOK->width(), y);
  cmdDn->move(cmdOK->x() - Px(480) - cmdDn->width(), y);
  cmdUp->move(cmdDn->x() - Px(120) - cmdUp->width(), y);
  model_.Resize(w * 15.0, h * 15.0, sb * 15.0);
  // A lower maximum can clamp the bar and fire valueChanged, which would write a passing position
  // into the model. Signals stay blocked until the model's own value is set.
  HScroll1->blockSignals(true);
  HScroll1->setMaximum(model_.ScrollMax);
  HScroll1->setPageStep(model_.ScrollLargeChange);
  HScroll1->setValue(model_.ScrollValue);
  HScroll1->blockSignals(false);
  Redraw();
}

void frmOtoEdit::PlaceHandles() {
  for (int i = 0; i < kHandleCount; ++i) {
    QLabel* h = Label1[static_cast<size_t>(i)];
    h->setGeometry(Px(model_.HandleLeft(i)), Px(model_.HandleTop(i)), Px(kHandleWidth),
                   Px(model_.HandleHeight(i)));
    h->setVisible(model_.SampleReady);
  }
}

// Returns at once during a cache build, because the events pumped there can bring a resize or a
// scroll back to this method. The call that started the build does the drawing when the build
// ends.
void frmOtoEdit::Redraw() {
  if (SpectrumBusy) return;
  if (SpectrumOn) BuildSpectrumCache();
  // SpectrumOn is read again after the build: the spectrum button is not among those EnableButtons
  // locks, so it may have been switched off meanwhile.
  surface->Replay(DrawOtoEditor(model_, SpectrumOn ? &spec_ : nullptr));
  PlaceHandles();
}

void frmOtoEdit::UpdateForm() {
  model_.UpdateForm();
  setWindowTitle(Q(model_.EntryCaption));
  HScroll1->blockSignals(true);
  HScroll1->setMaximum(model_.ScrollMax);
  HScroll1->setValue(model_.ScrollValue);
  HScroll1->blockSignals(false);
  Redraw();
  owner_.SyncFromModel();
}

// UpdateForm draws at the old scroll position and ScrollToOffset then moves it. The bar's handler
// ignores a value the model already has, so the last Redraw is what shows the new position.
void frmOtoEdit::StepAndShow(bool down) {
  if (down) {
    model_.StepDown();
  } else {
    model_.StepUp();
  }
  owner_.SyncFromModel();
  UpdateForm();
  model_.ScrollToOffset();
  HScroll1->setValue(model_.ScrollValue);
  Redraw();
}

void frmOtoEdit::SetSpectrumOn(bool on) {
  SpectrumOn = on;
  chkSpectrum->setChecked(on);
  Label4->setVisible(on);
  Redraw();
}

void frmOtoEdit::EnableButtons(bool on) {
  for (QPushButton* b : {cmdZoomIn, cmdZoomOut, cmdUp, cmdDn, cmdOK, cmdCancel}) b->setEnabled(on);
}

// Sees that the sample's cache is in place before it is drawn. It leaves early when the window is
// hidden, caching is off, no sample is ready or the existing cache fits the frame count.
void frmOtoEdit::BuildSpectrumCache() {
  if (SpectrumBusy || !isVisible() || chkNoCache->isChecked() || !model_.SampleReady) return;
  const int64_t frames = SpectrumFrameCount(model_.WaveSamples.size(), model_.SampleInfo.channels);
  if (SpectrogramCacheValid(model_.SamplePath, frames)) return;
  SpectrumBusy = true;
  // Ends the busy state however the function is left, the throw below included; otherwise Redraw
  // would go on returning early and the buttons would stay disabled.
  struct Done {
    frmOtoEdit* f;
    ~Done() {
      f->SpectrumBusy = false;
      f->EnableButtons(true);
      f->Picture1->move(f->Picture1->x(), -Px(kPanelHeight));
    }
  } done{this};
  AbortRequested = 0;
  ProgressBar1->setRange(0, static_cast<int>(model_.WaveSamples.size() - 1));
  ProgressBar1->setValue(0);
  Picture1->raise();
  QElapsedTimer slide;
  slide.start();
  // The position follows elapsed time, not a step count: top goes from -1 to 0 in 180 ms, so at 90
  // ms it is -0.5 and the panel stands at y = -32. The move after the loop sets it to exactly 0.
  for (double top = -1; top < 0; top = slide.elapsed() / 180.0 - 1) {
    Picture1->move(Picture1->x(), static_cast<int>(top * Px(kPanelHeight)));
    QApplication::processEvents();
  }
  Picture1->move(Picture1->x(), 0);
  EnableButtons(false);
  std::string error;
  const SpectrogramBuild r = BuildSpectrogramCache(
      model_.SamplePath, model_.WaveSamples, model_.SampleInfo.channels,
      [this](int64_t value) {
        ProgressBar1->setValue(static_cast<int>(value));
        QApplication::processEvents();
        // False asks the build to stop. Pumping events just before is what gives a click the
        // chance to set the flag.
        return AbortRequested == 0;
      },
      &error);
  if (r == SpectrogramBuild::Failed) throw std::runtime_error(error.empty() ? "cannot write the spectrogram cache" : error);
}

// Renders the selected entry into one fixed temporary file with the resampler and plays it. The
// file is closed first because the previous preview may still hold it open when it has to be
// written again. An empty argument list ends the preview quietly.
void frmOtoEdit::Preview() {
  if (owner_.Model().SelectedIndex() < 0) return;
  const std::string preview = TempDir() + "\\temp.wav";
  if (FileExists(preview)) MciClose(preview);
  const std::vector<std::string> args = model_.PreviewArguments(ResamplerProgram(), preview);
  if (args.empty()) return;
  std::vector<std::string> argv;
  for (const std::string& a : args) argv.push_back(ToProcessText(a));
  StartOptions options;
  options.nullStdHandles = true;
  std::string error;
  if (RunProcess(argv, options, &error) < 0 && !error.empty()) throw std::runtime_error(error);
  activateWindow();
  if (FileExists(preview)) {
    QApplication::processEvents();
    MciOpen(preview);
    MciPlay(preview);
  }
}

// Does in one call what the end of a mouse drag does. Here x is the handle's centre in twips,
// while ReleaseHandle takes the left edge, so half the width comes off.
void frmOtoEdit::DragHandleTo(int handle, double x, bool shift) {
  model_.ReleaseHandle(handle, x - kHandleHalf, shift);
  Redraw();
  owner_.SyncFromModel();
}

bool frmOtoEdit::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < kHandleCount; ++i) {
    QLabel* h = Label1[static_cast<size_t>(i)];
    if (watched != h) continue;
    auto* me = dynamic_cast<QMouseEvent*>(event);
    if (!me) return false;
    const double left = h->x() * 15.0;
    // Shows the value the handle would get if dropped now, 60 twips right of and below the
    // pointer. For the blank handle the text's width, turned into twips, is taken off instead, so
    // the text ends at the pointer.
    auto tip = [&](double handleLeft, double pointerY, double pointerX) {
      const std::string text =
          OtoEditorModel::TipText(i, model_.HandleValue(i, handleLeft, me->modifiers() == Qt::ShiftModifier));
      double tipLeft = handleLeft + pointerX + 60;
      if (i == kHandleBlank) tipLeft = handleLeft + pointerX - 15.0 * fontMetrics().horizontalAdvance(Q(text));
      surface->SetOverlay(DrawDragFeedback(model_, handleLeft + kHandleHalf, tipLeft,
                                           h->y() * 15.0 + pointerY + 60, text));
    };
    if (event->type() == QEvent::MouseButtonPress) {
      sldLevel->hide();
      if (me->button() != Qt::LeftButton) return true;
      Dragging = true;
      dragHandle_ = i;
      DragAnchorX = me->position().x() * 15.0;
      tip(left, me->position().y() * 15.0, DragAnchorX);
      return true;
    }
    if (event->type() == QEvent::MouseMove && Dragging && dragHandle_ == i) {
      // The pointer's position is relative to the handle, so this is only the distance not yet
      // followed. With the anchor at 3 pixels and the pointer at 10, the handle moves 7, which
      // puts the pointer back at 3.
      const double moved = me->position().x() * 15.0 - DragAnchorX;
      h->move(h->x() + static_cast<int>(moved / 15.0), h->y());
      tip(h->x() * 15.0, me->position().y() * 15.0, me->position().x() * 15.0);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && Dragging && dragHandle_ == i) {
      Trap([&] {
        surface->SetOverlay({});
        // The model learns nothing of the drag until here. It gets the final left edge and the
        // state of Shift at release, and Redraw then puts the handles where the model says.
        model_.ReleaseHandle(i, h->x() * 15.0, me->modifiers() == Qt::ShiftModifier);
        Redraw();
        owner_.SyncFromModel();
      });
      Dragging = false;
      dragHandle_ = -1;
      return true;
    }
    return false;
  }
  if (watched == Label2 && event->type() == QEvent::MouseButtonDblClick) {
    Trap([this] { Preview(); });
    return true;
  }
  if (watched == chkSpectrum && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    mnNoCache->setChecked(chkNoCache->isChecked());
    mnSpectrum->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return true;
  }
  if (watched == Label4 && event->type() == QEvent::MouseButtonPress) {
    if (sldLevel->isVisible()) {
      sldLevel->hide();
    } else {
      sldLevel->show();
      sldLevel->raise();
      // The slider needs the focus to close again: the FocusOut test below hides it once the user
      // turns to something else.
      sldLevel->setFocus();
    }
    return true;
  }
  if (watched == sldLevel && event->type() == QEvent::FocusOut) sldLevel->hide();
  return QDialog::eventFilter(watched, event);
}

// Cancel and Esc give 0. The close box also comes through here, and closing_ keeps its -1 from
// being overwritten.
void frmOtoEdit::reject() {
  if (!closing_) model_.DialogResult = 0;
  QDialog::reject();
}

void frmOtoEdit::closeEvent(QCloseEvent* event) {
  // Set before the base call, because QDialog::closeEvent calls reject() on a visible dialog.
  closing_ = true;
  model_.DialogResult = -1;
  QDialog::closeEvent(event);
  closing_ = false;
}

}  // namespace nesk
