// The note dialogs' windows: thin Qt dialogs over the models of
// notedialogs/. Each shows its model, hands events to it and shows it again.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <functional>
#include <string>

#include "notedialogs/EnvelopeEditor.h"
#include "notedialogs/Mode2Dialog.h"
#include "notedialogs/NoteProperty.h"
#include "notedialogs/PitchEditor.h"
#include "songdata/NoteSequence.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QSlider;
class QRadioButton;

namespace nesk {

namespace canvas {
class CanvasSurface;
}

// A three-state box whose next value on a click the owner decides.
class TriCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  std::function<Qt::CheckState(Qt::CheckState)> next;
  Qt::CheckState atPress = Qt::Unchecked;

 protected:
  void nextCheckState() override;
  void mousePressEvent(QMouseEvent* e) override;
};

Qt::CheckState ToCheck(TriState s);
TriState FromCheck(Qt::CheckState s);

// The text input dialog: one multi-line box; its text comes back whichever
// way the window closes. Line breaks come back as CR LF.
class frmEditBox : public QDialog {
 public:
  explicit frmEditBox(QWidget* owner);
  static void ShowDialog(std::string& pText, QWidget* owner);
  QPlainTextEdit* Text1;
  QPushButton* cmdClose;
};

// The note property dialog.
class frmNoteProperty : public QDialog {
 public:
  explicit frmNoteProperty(QWidget* owner);
  // Notes st..en of the song; true on OK (the song changed in place).
  static bool ShowProperty(int32_t st, int32_t en, NoteSequence& song, QWidget* owner);
  // One note as separate values; see NotePropertyModel::OpenSingle. With
  // pitchMode "OnlyPitch" the pitch editor opens instead of the dialog.
  static bool ShowDialog0(int32_t& note, int32_t& leng, std::string& word, std::string& data, int32_t id,
                          float tempo, const std::string& projCacheDir, const std::string& otoPath, int32_t ovr,
                          QWidget* owner, const std::string& pitchMode = "");

  NotePropertyModel model;
  void Refresh();
  void Accept();  // OK with its validation
  QLineEdit* Box(PropField f) { return boxes_[static_cast<int>(f)]; }
  QComboBox* cboNote;
  TriCheckBox* chkNoFilter;
  QScrollBar* vscrlVolume;
  QScrollBar* vscrlModulation;
  QPushButton *cmdOK, *cmdCancel, *cmdGen, *cmdClear, *cmdOthers, *cmdEditPitches;
  QLabel *lblDetail, *lblHideDetail, *lblCommand;
  QWidget* detail;

 private:
  bool eventFilter(QObject* o, QEvent* e) override;
  QLineEdit* boxes_[kPropFieldCount];
  bool refreshing_ = false;
};

// The pitch-bend point editor.
class Form2 : public QDialog, public PitchEditorPorts {
 public:
  explicit Form2(QWidget* owner);
  // Edits Pitches; true on OK.
  static bool ShowDialog(const PitchEditorInput& in, std::string& Pitches, QWidget* owner);
  // The pitch editor of note Index of the song (voice folder otoPath, render
  // cache cachePath); throws std::runtime_error when the note has no voice entry.
  static bool ShowEditor(float pTempo, const std::string& otoPath, const std::string& cachePath, int32_t Index,
                         NoteSequence& song, QWidget* owner);

  PitchEditorModel model;
  void Open(const PitchEditorInput& in);
  void Refresh();
  canvas::CanvasSurface* surface;
  QScrollBar *HScroll1, *VScroll1;
  QComboBox* cboVibrato;
  QCheckBox* Check1;
  QPushButton *cmdOK, *cmdCancel, *cmdReset;

  std::string ClipboardText() override;
  void SetClipboardText(const std::string& text) override;
  std::string EditText(const std::string& text) override;
  bool ConfirmApply() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool loading_ = false;
};

// The envelope editor.
class frmNotePropEx : public QDialog {
 public:
  explicit frmNotePropEx(QWidget* owner);
  static bool ShowDialog(float Tempo, int32_t Length, std::string& env, std::string& pre, std::string& ovl,
                         float pre0, float ovl0, float pre1, float ovl1, QWidget* owner);
  EnvelopeModel model;
  void Refresh();
  canvas::CanvasSurface* surface;
  QLineEdit* txtParam[kEnvSlotCount];
  QCheckBox* chkRelated;
  QPushButton *cmdOK, *cmdCancel;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayOut();
  bool refreshing_ = false;
  QWidget* bottom_[8] = {};
  QPushButton* cmdE_ = nullptr;
};

// The mode-2 pitch dialog.
class frmMode2 : public QDialog {
 public:
  explicit frmMode2(QWidget* owner);
  static bool ShowDialog(int32_t st, int32_t en, NoteSequence& song, Mode2Host& host, QWidget* owner);
  Mode2Model model;
  void Refresh();
  TriCheckBox *chkPortamento, *chkVibrato;
  QRadioButton *optPorPreset, *optPorCustom, *optPointAdd;
  QComboBox *cboPPreset, *cboVPreset, *cboExcludeTarget, *cboPPoints;
  QCheckBox* chkKinto;
  QLineEdit* field[kMode2FieldCount];
  QSlider* slider[kMode2FieldCount];
  QLineEdit *txtVStart, *txtVEnd, *txtVHeight, *txtVPhase, *txtVIntensity;
  QPushButton *cmdSetPortamentoDefault, *cmdUpdateDefault, *cmdOK, *cmdCancel;

 private:
  bool eventFilter(QObject* o, QEvent* e) override;
  bool refreshing_ = false;
  QWidget* porGroup_;
  QWidget* vibGroup_;
};

}  // namespace nesk
