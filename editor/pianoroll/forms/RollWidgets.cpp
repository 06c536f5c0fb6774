/*
 * Builds the roll's Qt widgets and links them to the editor through callbacks. User input leaves
 * through onHScroll, onVScroll, onShowParams, onShowCurve and onCommand; state comes back through
 * ShowGrid and ShowNotes, which replay recorded drawings, and through Mirror, which copies scroll
 * bars, toggles, drag feedback and key label from the model. Place sets the geometry that depends
 * on the window layout. WireKeyboardStrip connects the keyboard strip to the note preview.
 */
#include "pianoroll/RollWidgets.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include "canvas/Geometry.h"
#include "canvas/WheelScroll.h"
#include "pianoroll/RollMenuNames.h"

namespace nesk {

namespace {

// Converts the edges and subtracts them, rather than converting the width, so boxes that meet in
// twips also meet in pixels. Negative sizes become 0.
QRect Pixels(const canvas::TwipRect& r) {
  const int l = canvas::TwipsToPixels(r.left), t = canvas::TwipsToPixels(r.top);
  return QRect(l, t, std::max(0, canvas::TwipsToPixels(r.left + r.width) - l),
               std::max(0, canvas::TwipsToPixels(r.top + r.height) - t));
}

// The voice label runs its command when clicked.
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label runs nothing, so a press can be abandoned by dragging away.
    if (onClick && rect().contains(event->position().toPoint())) onClick();
  }
};

// The surfaces and their text measures share this font, so measured widths match the drawn text.
QFont SurfaceFont() {
  QFont f;
  f.setPointSizeF(9);
  return f;
}

// Where the toolbar's picture buttons stand (twips) and what they show.
struct ButtonPlace {
  const char* control;
  int left, top, width, height;
  const char* face;
};
// Controls are matched to toolbar items by name. The three audition buttons have an empty face
// because they get a style icon instead.
constexpr ButtonPlace kPlaces[] = {
    {kZoomInButton, 7440, 60, 375, 315, "＋"},
    {kZoomOutButton, 7860, 60, 375, 315, "－"},
    {kGotoTopButton, 8400, 60, 375, 315, "|◀"},
    {kGotoEndButton, 8820, 60, 375, 315, "▶|"},
    {kFirstNoteButton, 9240, 60, 375, 315, "◁"},
    {kLastNoteButton, 9660, 60, 375, 315, "▷"},
    {kLyricReplaceButton, 6420, 420, 375, 315, "置"},
    {kLyricInsertButton, 6840, 420, 375, 315, "挿"},
    {kInsertRestButton, 7260, 420, 375, 315, "R"},
    {kPlaySelectionButton, 7920, 420, 375, 315, ""},
    {kPauseAuditionButton, 8340, 420, 375, 315, ""},
    {kStopAuditionButton, 8760, 420, 375, 315, ""},
    {kResetEnvelopeButton, 13320, 420, 315, 315, "E"},
    {kTallerRowsButton, 9960, 5520, 255, 255, "+"},
    {kShorterRowsButton, 9960, 5820, 255, 255, "-"},
};

}  // namespace

// The handlers connected here capture this, so the object must stay at the same address for as
// long as its widgets can send signals.
RollWidgets::RollWidgets(QWidget* parent)
    : rollMeasure_(SurfaceFont()), keyboardMeasure_(SurfaceFont()), rulerMeasure_(SurfaceFont()) {
  Picture2 = new canvas::CanvasSurface(parent);
  Picture2->setObjectName(kRollSurface);
  Picture2->setFocusPolicy(Qt::StrongFocus);
  Picture3 = new canvas::CanvasSurface(parent);
  Picture3->setObjectName(kKeyboardSurface);
  Picture4 = new canvas::CanvasSurface(parent);
  Picture4->setObjectName(kRulerSurface);
  for (canvas::CanvasSurface* s : {Picture2, Picture3, Picture4}) s->setFont(SurfaceFont());

  HScroll1 = new QScrollBar(Qt::Horizontal, parent);
  HScroll1->setObjectName(kRollHScroll);
  VScroll1 = new QScrollBar(Qt::Vertical, parent);
  VScroll1->setObjectName(kRollVScroll);
  VScroll1->setPageStep(12);
  canvas::ScrollWithWheel(Picture2, VScroll1, HScroll1);
  // valueChanged also fires when the program sets the value, so mirroring_ keeps Mirror from
  // reporting its own update as a scroll by the user.
  QObject::connect(HScroll1, &QScrollBar::valueChanged, [this](int v) {
    if (!mirroring_ && onHScroll) onHScroll(v);
  });
  QObject::connect(VScroll1, &QScrollBar::valueChanged, [this](int v) {
    if (!mirroring_ && onVScroll) onVScroll(v);
  });

  // Two small push-like check boxes.
  auto toggle = [parent](const char* name, const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(caption));
    b->setCheckable(true);
    // Keeps a click from taking the keyboard focus away from the roll.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  chkView = toggle(kShowParamsToggle, "P");
  chkCurve = toggle(kShowCurveToggle, "～");
  // clicked comes from the user and not from setChecked, so Mirror can set the toggles without the
  // mirroring_ guard.
  QObject::connect(chkView, &QAbstractButton::clicked, [this](bool on) {
    if (onShowParams) onShowParams(on);
  });
  QObject::connect(chkCurve, &QAbstractButton::clicked, [this](bool on) {
    if (onShowCurve) onShowCurve(on);
  });

  auto* voice = new ClickLabel(QString::fromUtf8("デフォルト"), parent);
  // The item is looked up by name on each click, and the button loop below skips it, so the voice
  // command has this label as its control.
  voice->onClick = [this] {
    for (const ToolbarItem& item : ToolbarItems())
      if (std::string_view(item.Control) == kVoiceLabel) RunToolbar(item);
  };
  lblVoice = voice;
  lblVoice->setObjectName(kVoiceLabel);
  lblVoice->setFrameShape(QFrame::Box);
  lblVoice->setStyleSheet("color: blue;");
  lblVoice->setGeometry(Pixels({0, 780, 1335, 420}));

  QStyle* style = parent->style();
  for (const ToolbarItem& item : ToolbarItems()) {
    const std::string_view control = item.Control;
    if (control == kVoiceLabel) continue;
    QAbstractButton* b;
    const ButtonPlace* place = nullptr;
    for (const ButtonPlace& p : kPlaces)
      if (p.control == control) place = &p;
    // These two show their Tip as the caption; the other buttons show it as a tooltip.
    if (control == kTallerRowsButton || control == kShorterRowsButton) {
      b = new QPushButton(QString::fromUtf8(item.Tip), parent);
    } else {
      auto* tb = new QToolButton(parent);
      tb->setToolTip(QString::fromUtf8(item.Tip));
      tb->setText(QString::fromUtf8(place ? place->face : ""));
      if (control == kPlaySelectionButton) tb->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
      if (control == kPauseAuditionButton) tb->setIcon(style->standardIcon(QStyle::SP_MediaPause));
      if (control == kStopAuditionButton) tb->setIcon(style->standardIcon(QStyle::SP_MediaStop));
      b = tb;
    }
    b->setObjectName(item.Control);
    b->setFocusPolicy(Qt::NoFocus);
    if (place) b->setGeometry(Pixels({double(place->left), double(place->top),
                                      double(place->width), double(place->height)}));
    // The handler runs long after the loop has ended, so it keeps its own copy of the item.
    const ToolbarItem copy = item;
    QObject::connect(b, &QAbstractButton::clicked, [this, copy] { RunToolbar(copy); });
    buttons[item.Control] = b;
  }
}

// The command runs first, and the focus moves to the roll afterwards if the item asks for it.
void RollWidgets::RunToolbar(const ToolbarItem& item) {
  if (onCommand) onCommand(item.Command);
  if (item.FocusRoll) Picture2->setFocus(Qt::OtherFocusReason);
}

void RollWidgets::Place(const RollWindowLayout& l) {
  Picture2->setGeometry(Pixels(l.Picture2));
  Picture3->setGeometry(Pixels(l.Picture3));
  Picture4->setGeometry(Pixels(l.Picture4));
  HScroll1->setGeometry(Pixels(l.HScroll1));
  VScroll1->setGeometry(Pixels(l.VScroll1));
  chkView->setGeometry(Pixels(l.chkView));
  chkCurve->setGeometry(Pixels(l.chkCurve));
  // Replaces the starting geometry from kPlaces. Both buttons must be among ToolbarItems, since
  // their pointers are used unchecked.
  buttons[kShorterRowsButton]->setGeometry(Pixels(l.cmdHeightSmall));
  buttons[kTallerRowsButton]->setGeometry(Pixels(l.cmdHeightLarge));
}

void RollWidgets::ShowGrid(const GridFrame& frame) {
  Picture2->Replay(frame.roll);
  Picture3->Replay(frame.keyboard);
  Picture4->Replay(frame.ruler);
}

// The notes frame opens with no background for the roll and clears just the ruler band from 210 to
// 360 twips, so it belongs on top of a grid shown by ShowGrid.
void RollWidgets::ShowNotes(const NotesFrame& frame) {
  Picture2->Replay(frame.roll);
  Picture4->Replay(frame.ruler);
}

// Each range is set before its value, because a QScrollBar clamps a new value to the range it has
// at that moment.
void RollWidgets::Mirror(const PianoRoll& roll) {
  mirroring_ = true;
  const RollView& v = roll.View;
  HScroll1->setRange(v.HScroll1.Min, v.HScroll1.Max);
  HScroll1->setValue(v.HScroll1.Value);
  VScroll1->setRange(v.VScroll1.Min, v.VScroll1.Max);
  VScroll1->setValue(v.VScroll1.Value);
  chkView->setChecked(v.ShowNoteParams != 0);
  chkCurve->setChecked(v.ShowCurve);
  mirroring_ = false;

  // Drag feedback goes into an overlay, apart from the replayed grid and notes, so following the
  // pointer needs no new pass over the song.
  canvas::DisplayList overlay;
  canvas::AppendFeedback(roll.Feedback, rollMeasure_, v.RollFontPoints(), overlay);
  Picture2->SetOverlay(std::move(overlay));

  canvas::DisplayList keyLabel;
  const KeyLabelRec& k = roll.lblTone;
  if (k.visible) {
    keyLabel.FillBox(k.left, k.top, k.width - 15, v.RowHeight - 15, canvas::Rgb(255, 255, 225));
    keyLabel.Box(k.left, k.top, k.width - 15, v.RowHeight - 15, canvas::Rgb(0, 0, 0));
    keyLabel.Text(k.left + 15, k.top, k.caption, canvas::Rgb(0, 0, 0));
  }
  // Set even when the label is hidden: the empty list then takes the place of the last label.
  Picture3->SetOverlay(std::move(keyLabel));
}

}  // namespace nesk

namespace nesk {

// The handlers hold references to w, roll and preview, which must outlive them, and each has its
// own copy of after, which may be empty. All three pass on the same roll.MouseIsDown, so press,
// move and release agree on whether the button is held.
void WireKeyboardStrip(RollWidgets& w, PianoRoll& roll, NotePreview& preview,
                       std::function<void()> after) {
  w.Picture3->onPress = [&roll, &preview, after](const canvas::PointerEvent& e) {
    KeyboardPress(roll.View, e.y, roll.MouseIsDown, preview);
    if (after) after();
  };
  w.Picture3->onMove = [&w, &roll, &preview, after](const canvas::PointerEvent& e) {
    KeyboardMove(roll.View, e.y, roll.MouseIsDown, preview);
    // The label has to be worked out before Mirror, which draws it from roll.lblTone.
    roll.ShowKeyLabel(w.KeyboardMeasure());
    w.Mirror(roll);
    if (after) after();
  };
  w.Picture3->onRelease = [&roll, &preview, after](const canvas::PointerEvent&) {
    KeyboardRelease(roll.MouseIsDown, preview);
    if (after) after();
  };
}

}  // namespace nesk
