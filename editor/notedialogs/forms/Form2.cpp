// The pitch-bend point editor's window (Form2): tool buttons, scroll bars and
// the canvas over PitchEditorModel, with the clipboard and the text box
// reaching the model through PitchEditorPorts.

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "canvas/CanvasSurface.h"
#include "canvas/WheelScroll.h"
#include "forms/FormSupport.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "platform/numfmt.h"
#include "platform/paths.h"
#include "services/EditorSettings.h"
#include "songdata/NoteData.h"
#include "songdata/OtoEntries.h"
#include "songdata/PrefixMap.h"
#include "songdata/VoiceBankLyrics.h"
#include "notedialogs/forms/PitchEditorNames.h"

namespace nesk {

using namespace pitch_editor_names;

namespace {

// Builds the pitch-bend window and runs it as a modal dialog over one note of a song. Commands and
// canvas gestures call the model and then Refresh, which copies the scroll state back to the bars
// and redraws the canvas, so the pitch data stays in the model. The loading_ flag, shared by Open,
// Refresh and the handlers of the scroll bars and check box, keeps changes made by code from
// passing as user input. ShowEditor gathers the note's timing and voice entry, ShowDialog shows
// the window before Open reads the canvas size, and an accepted result goes back into the note.
QPushButton* Tool(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(Q(text), parent);
  b->setObjectName(name);
  // Push buttons in a QDialog are auto-default unless told otherwise; turning it off leaves Enter
  // to the OK button.
  b->setAutoDefault(false);
  // A click must not move the keyboard focus here, or Space would press the button again instead
  // of reaching keyPressEvent.
  b->setFocusPolicy(Qt::NoFocus);
  b->setFixedWidth(26);
  return b;
}

}  // namespace

Form2::Form2(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setSizeGripEnabled(true);
  auto* bar = new QHBoxLayout;
  auto label = [&](const char* name, const char* text) {
    auto* l = new QLabel(Q(text), this);
    l->setObjectName(name);
    bar->addWidget(l);
  };
  // Pairs a command with the Refresh it needs. The inner lambda holds its own copy of fn, because
  // it runs long after the constructor has returned.
  auto act = [this](QPushButton* b, std::function<void()> fn) {
    connect(b, &QPushButton::clicked, this, [this, fn] {
      fn();
      Refresh();
    });
  };
  label(kZoomLabel, "zoom");
  QPushButton* b = Tool(kZoomInButton, "+", this);
  act(b, [this] { model.ZoomIn(); });
  bar->addWidget(b);
  b = Tool(kZoomOutButton, "-", this);
  act(b, [this] { model.ZoomOut(); });
  bar->addWidget(b);
  label(kVZoomLabel, "v-zoom");
  b = Tool(kVZoomInButton, "+", this);
  act(b, [this] { model.VZoomIn(); });
  bar->addWidget(b);
  b = Tool(kVZoomOutButton, "-", this);
  act(b, [this] { model.VZoomOut(); });
  bar->addWidget(b);
  label(kToolLabel, "tool");
  b = Tool(kStraightButton, "／", this);
  act(b, [this] { model.StraightLineCommand(); });
  bar->addWidget(b);
  b = Tool(kCurveButton, "∫", this);
  act(b, [this] { model.SmoothCurveCommand(); });
  bar->addWidget(b);
  b = Tool(kZeroButton, "0", this);
  act(b, [this] { model.SetZeroCommand(); });
  bar->addWidget(b);
  label(kWaveLabel, "wave");
  b = Tool(kVibratoMoreButton, "<", this);
  act(b, [this] { model.VibratoMore(); });
  bar->addWidget(b);
  b = Tool(kVibratoLessButton, ">", this);
  act(b, [this] { model.VibratoLess(); });
  bar->addWidget(b);
  cboVibrato = new QComboBox(this);
  cboVibrato->setObjectName(kVibratoDepthList);
  cboVibrato->setFocusPolicy(Qt::NoFocus);
  // There is no 0 entry, so an index can't be turned into a depth by subtraction: index 6 is "-1"
  // and index 7 is "1". The handler therefore parses the item's text.
  for (const char* v : {"-7", "-6", "-5", "-4", "-3", "-2", "-1", "1", "2", "3", "4", "5", "6", "7"}) cboVibrato->addItem(v);
  cboVibrato->setCurrentText("6");
  // The activated signal comes only from a choice by the user, so the setCurrentText calls here
  // and in Open don't reach the model and no loading_ test is needed.
  connect(cboVibrato, &QComboBox::activated, this, [this](int i) {
    model.SetVibratoDepth(cboVibrato->itemText(i).toInt());
    Refresh();
  });
  bar->addWidget(cboVibrato);
  label(kModeLabel, "mode");
  auto* group = new QButtonGroup(this);
  // The position of a caption is the button's id, which is cast straight to PitchTool, so this
  // order must follow that enum.
  const char* captions[7] = {"・", "─", "∧", "∩", "∫", "┴", "F"};
  for (int i = 0; i < 7; ++i) {
    QPushButton* t = Tool(kToolButtons, captions[i], this);
    // All seven buttons share one object name; this property tells them apart.
    t->setProperty("index", i);
    t->setCheckable(true);
    t->setChecked(i == 0);
    group->addButton(t, i);
    bar->addWidget(t);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { model.SetTool(PitchTool(id)); });
  b = Tool(kTextButton, "T", this);
  // The form passes itself as the model's ports, which is how the model reaches the text box in
  // EditText.
  act(b, [this] { model.EditAsText(*this); });
  bar->addWidget(b);
  Check1 = new QCheckBox("old data", this);
  Check1->setObjectName(kOldDataBox);
  Check1->setFocusPolicy(Qt::NoFocus);
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) {
    // Open sets this box from the new input, and that must not count as the user switching the
    // data format.
    if (loading_) return;
    model.OldDataChanged(on);
    Refresh();
  });
  bar->addWidget(Check1);
  bar->addStretch();

  surface = new canvas::CanvasSurface(this);
  surface->setObjectName(kGraph);
  surface->setMinimumSize(200, 120);
  HScroll1 = new QScrollBar(Qt::Horizontal, this);
  HScroll1->setObjectName(kHScroll);
  VScroll1 = new QScrollBar(Qt::Vertical, this);
  VScroll1->setObjectName(kVScroll);
  VScroll1->setRange(-12, 12);
  VScroll1->setPageStep(2);
  canvas::ScrollWithWheel(surface, VScroll1, HScroll1);
  // Refresh moves this bar itself; without the loading_ test its setValue would come back here and
  // start another Refresh.
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) {
    if (loading_) return;
    model.SetHScroll(v);
    Refresh();
  });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this](int v) {
    if (loading_) return;
    model.SetVScroll(v);
    Refresh();
  });
  surface->onPress = [this](const canvas::PointerEvent& e) {
    // Only bit 0 of the button value starts a gesture: 1 and 3 pass, 2 does not. Refresh runs
    // either way.
    if (e.button & 1) model.Press(float(e.x), float(e.y));
    Refresh();
  };
  surface->onMove = [this](const canvas::PointerEvent& e) {
    // Plain hovering stops here, so it costs no redraw.
    if (!model.InGesture()) return;
    model.Move(float(e.x), float(e.y));
    Refresh();
  };
  surface->onRelease = [this](const canvas::PointerEvent&) {
    model.Release();
    Refresh();
  };
  surface->onResize = [this] {
    // The model is given the canvas size in twips, not in pixels.
    model.Resize(float(surface->TwipWidth()), float(surface->TwipHeight()));
    Refresh();
  };

  cmdReset = new QPushButton(Q("リセット"), this);
  cmdReset->setObjectName(kResetButton);
  cmdReset->setAutoDefault(false);
  act(cmdReset, [this] { model.ResetCommand(); });
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName(kOkButton);
  cmdOK->setDefault(true);
  cmdCancel = NamedButton(this, kCancelButton, "キャンセル");
  // Accepting only closes the window; ShowDialog fetches the result from the model after exec
  // returns.
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  grid->addWidget(surface, 0, 0);
  grid->addWidget(VScroll1, 0, 1);
  grid->addWidget(HScroll1, 1, 0);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cmdReset);
  bottom->addWidget(cmdOK);
  bottom->addWidget(cmdCancel);
  auto* top = new QVBoxLayout(this);
  top->addLayout(bar);
  top->addLayout(grid, 1);
  top->addLayout(bottom);
  // At 96 dpi a pixel is 15 twips, which makes this about 798 by 301 pixels.
  resize(TwipsToPixels(11970), TwipsToPixels(4515));
}

// Loads a note into the window. The flag is cleared before the last two calls because Refresh sets
// and clears it itself and does not restore an earlier value.
void Form2::Open(const PitchEditorInput& in) {
  loading_ = true;
  model.Setup(in);
  setWindowTitle(Q(model.Caption()));
  Check1->setVisible(model.ShowOldDataBox);
  Check1->setChecked(model.ShowOldDataBox);
  cboVibrato->setCurrentText("6");
  loading_ = false;
  // onResize reports changes of size, not new input, so the current size is handed over here after
  // Setup.
  model.Resize(float(surface->TwipWidth()), float(surface->TwipHeight()));
  Refresh();
}

void Form2::Refresh() {
  loading_ = true;
  // The range has to be set before the value, since a scroll bar clamps its value: with an old
  // maximum of 300, a value of 500 would end up as 300.
  HScroll1->setRange(0, model.HScrollMax);
  HScroll1->setPageStep(model.HScrollLarge);
  HScroll1->setValue(model.HScrollValue);
  VScroll1->setValue(model.VScrollValue);
  loading_ = false;
  // The picture has two layers: the background is replayed on the surface and the points lie over
  // it as an overlay.
  surface->Replay(model.DrawBackground());
  surface->SetOverlay(model.DrawPoints());
}

std::string Form2::ClipboardText() { return S(QGuiApplication::clipboard()->text()); }
void Form2::SetClipboardText(const std::string& text) { QGuiApplication::clipboard()->setText(Q(text)); }
// The box edits a copy through its reference parameter, and whatever that copy holds afterwards is
// returned.
std::string Form2::EditText(const std::string& text) {
  std::string t = text;
  frmEditBox::ShowDialog(t, this);
  return t;
}
// Only an Ok answer applies the change; any other answer counts as no.
bool Form2::ConfirmApply() {
  return ShowMessageBox(this, "データが変更されています。変更を適用しますか？", ProgramTitle(), BoxButtons::OkCancel) ==
         BoxAnswer::Ok;
}

void Form2::keyPressEvent(QKeyEvent* e) {
  // An exact comparison, so Ctrl together with Shift or Alt does not count as a Ctrl shortcut.
  bool ctrlOnly = e->modifiers() == Qt::ControlModifier;
  PitchKey key = PitchKey::OtherChar;
  bool handled = true;
  // Shortcuts are tested before the text. Plus and minus are matched by the typed text, which
  // works for the keypad and any keyboard layout. Other typed characters stay OtherChar and still
  // go to the model, while keys without text, Escape and Enter go to QDialog, which closes the
  // window on the latter two.
  if (ctrlOnly && e->key() == Qt::Key_A) key = PitchKey::SelectAll;
  else if (ctrlOnly && e->key() == Qt::Key_C) key = PitchKey::Copy;
  else if (ctrlOnly && e->key() == Qt::Key_X) key = PitchKey::Cut;
  else if (ctrlOnly && e->key() == Qt::Key_V) key = PitchKey::Paste;
  else if (!ctrlOnly && e->key() == Qt::Key_Delete) key = PitchKey::Delete;
  else if (e->text() == "+") key = PitchKey::Plus;
  else if (e->text() == "-") key = PitchKey::Minus;
  else if (e->text().isEmpty() || e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
    handled = false;
  if (!handled) {
    QDialog::keyPressEvent(e);
    return;
  }
  model.Key(key, *this);
  Refresh();
}

// Returns false on cancel and leaves Pitches as it was; on OK, Pitches receives the model's text.
bool Form2::ShowDialog(const PitchEditorInput& in, std::string& Pitches, QWidget* owner) {
  Form2 form(owner);
  // Modal from the start: exec() cannot make an already visible window modal.
  form.setWindowModality(Qt::ApplicationModal);
  form.show();
  form.Open(in);
  if (form.exec() != QDialog::Accepted) return false;
  Pitches = form.model.ResultText(EditorSettings().CompPitchDatas);
  return true;
}

// Edits the pitch list of one note. It returns false for an index outside the song, an unusable
// tempo or a cancel, and throws if the voice entry is missing or not numeric. The song is written
// only after OK.
bool Form2::ShowEditor(float pTempo, const std::string& otoPath, const std::string& cachePath, int32_t Index,
                       NoteSequence& song, QWidget* owner) {
  // Written as a negated comparison so that a NaN tempo is refused too.
  if (Index < 0 || Index >= song.NoteCount() || !(pTempo > 0)) return false;
  PitchEditorInput in;
  in.pTempo = pTempo;
  float pre = 0, ovl = 0;
  if (Index + 1 < song.NoteCount()) {
    GetPreOverlap(song.Datas[Index + 1], song.Notes[Index + 1], song.Words[Index + 1], pre, ovl);
    // The next note's ovl less its pre: 20 and 60 give -40. For the last note in.ovr keeps its
    // initial value.
    in.ovr = ClampTo<int32_t>(RoundHalfEven(ovl - pre));
  }
  // Reuses pre and ovl for the edited note, so it must stay after the next note's values have been
  // used.
  GetPreOverlap(song.Datas[Index], song.Notes[Index], song.Words[Index], pre, ovl);
  in.Offset2 = ClampTo<int16_t>(RoundHalfEven(pre));
  in.pLength = ClampTo<int32_t>(RoundHalfEven(LengthToMs(song.Lengs[Index], pTempo)));
  std::string name = CurrentPrefixMap().Apply(song.Notes[Index], song.Words[Index]);
  std::vector<std::string> entry = FindOtoEntry(name);
  // The name from the prefix map is tried first; if it has no entry, or its sample file doesn't
  // exist, the bare word is looked up instead.
  if (entry[0].empty() || !FileExists(otoPath + "\\" + entry[0])) {
    name = song.Words[Index];
    entry = FindOtoEntry(name);
  }
  double offset, fixed, tail;
  // The empty test comes first, so the numbers are parsed only for an entry that was found. All
  // three must parse.
  if (entry[0].empty() || !ParseDecimal(entry[2], offset) || !ParseDecimal(entry[3], fixed) ||
      !ParseDecimal(entry[4], tail))
    throw std::runtime_error("この音符の原音設定が見つかりません");
  in.otoFileName = otoPath + "\\" + entry[0];
  in.pOffset = ClampTo<int32_t>(RoundHalfEven(offset));
  in.pFixed = ClampTo<int32_t>(RoundHalfEven(fixed));
  in.pTail = ClampTo<int32_t>(RoundHalfEven(tail));
  in.stp = static_cast<float>(Val(GetNoteOption(song.Datas[Index], "stp")));
  // The cached render is looked up by the note's own word, not by the prefixed name.
  in.cacheName = FindCachedRender(cachePath, Index, song.Words[Index], song.Notes[Index]);
  NoteDataFields f = SplitNoteData(song.Datas[Index]);
  in.Pitches = f[kPitchList];
  std::string pitches = in.Pitches;
  if (!ShowDialog(in, pitches, owner)) return false;
  // Only the pitch field is replaced; the other fields are joined again as they were split.
  f[kPitchList] = pitches;
  song.Datas[Index] = JoinNoteData(f);
  return true;
}

}  // namespace nesk
