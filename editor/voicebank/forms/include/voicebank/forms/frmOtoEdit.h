// The graphical entry editor window: a thin Qt dialog over OtoEditorModel.
// The picture is a display list replayed on a canvas surface; the five
// marker handles are transparent labels over it that the user drags.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "voicebank/OtoEditor.h"
#include "voicebank/Spectrogram.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;
class QWidget;

namespace nesk {

namespace canvas {
class CanvasSurface;
}
class frmVoicesetManager;

class frmOtoEdit : public QDialog {
 public:
  explicit frmOtoEdit(frmVoicesetManager& owner);
  ~frmOtoEdit() override;

  // Opens the editor on the manager list's selected row; 1 after OK, 0 after
  // Cancel, -1 when closed by the close box; 0 at once without a selected row.
  int16_t ShowDialog(const std::string& otoFolder, const std::string& CacheDir);

  OtoEditorModel& Model() { return model_; }
  void Redraw();
  void UpdateForm();
  // The spectrogram: on or off, its cache, and the choices of its menu.
  void SetSpectrumOn(bool on);
  void BuildSpectrumCache();
  void SetColorScheme(int scheme);
  void SetRangeMenu(int rows);
  // The preview (double-click on "P").
  void Preview();
  // Drags a handle as the mouse would: press at its marker, release at x
  // (twips of the surface).
  void DragHandleTo(int handle, double x, bool shift);
  // Esc and ｷｬﾝｾﾙ.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenu();
  void Layout();
  void PlaceHandles();
  void EnableButtons(bool on);
  void Trap(const std::function<void()>& handler);
  void StepAndShow(bool down);
  void Unload();

  frmVoicesetManager& owner_;
  OtoEditorModel model_;
  SpectrogramSettings spec_;
  bool SpectrumOn = false;
  bool SpectrumBusy = false;
  bool Dragging = false;
  int dragHandle_ = -1;
  double DragAnchorX = 0;
  bool unloaded_ = false;
  bool closing_ = false;

 public:
  canvas::CanvasSurface* surface = nullptr;
  QPushButton *cmdZoomIn = nullptr, *cmdZoomOut = nullptr, *chkSpectrum = nullptr, *cmdUp = nullptr,
              *cmdDn = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;
  QLabel *Label2 = nullptr, *Label4 = nullptr, *Label3 = nullptr, *Label6 = nullptr;
  QSlider* sldLevel = nullptr;
  QWidget* Picture1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QCheckBox* chkNoCache = nullptr;
  std::array<QLabel*, kHandleCount> Label1{};
  QScrollBar* HScroll1 = nullptr;
  QMenu* mnSpectrum = nullptr;
  std::array<QAction*, 6> mnColor{};
  std::array<QAction*, 3> mnRange{};
  QAction* mnNoCache = nullptr;
};

}  // namespace nesk
