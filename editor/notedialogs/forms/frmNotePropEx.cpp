// The envelope editor's window (frmNotePropEx): twelve fields and the graph
// canvas over EnvelopeModel.

#include <QFont>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include "canvas/CanvasSurface.h"
#include "forms/FormSupport.h"
#include "notedialogs/forms/NoteDialogs.h"
#include "notedialogs/forms/EnvelopeNames.h"

namespace nesk {

using namespace envelope_names;

// Edits a note's envelope as twelve text fields and as a graph whose points can be dragged. Both
// ways of editing change the same EnvelopeModel, and Refresh then rewrites the fields and redraws
// the graph from it. LayOut places the widgets by hand on each resize, after which the model is
// told the new graph size. ShowDialog copies the result to the caller's strings only after OK.
frmNotePropEx::frmNotePropEx(QWidget* owner) : QDialog(owner) {
  setObjectName(kWindow);
  setWindowTitle(Q("エンベロープ"));
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  surface = new canvas::CanvasSurface(this);
  surface->setObjectName(kGraph);
  // The position in this list is the slot number used by params, FieldChanged and the kEnv
  // constants, so the order must match theirs. It is not the order on screen, which LayOut
  // decides.
  const char* names[kEnvSlotCount] = {"p1", "p2", "p3", "v1", "v2", "v3", "v4", "pre", "ovl", "p4", "p5", "v5"};
  for (int i = 0; i < kEnvSlotCount; ++i) {
    txtParam[i] = new QLineEdit(this);
    // All the boxes share one object name, and the index property tells them apart.
    txtParam[i]->setObjectName(kParamBoxes);
    txtParam[i]->setProperty("index", i);
    txtParam[i]->setAlignment(Qt::AlignRight);
    txtParam[i]->setFont(QFont(Q("ＭＳ ゴシック"), 9));
    txtParam[i]->setFixedWidth(42);
    auto* cap = new QLabel(names[i], this);
    cap->setObjectName(kParamLabelPrefix + QString::number(i));
    // Keeps the label with its box, so LayOut can fetch it and move the two together. It is stored
    // as a QObject pointer, which is why LayOut casts it back.
    txtParam[i]->setProperty("caption", QVariant::fromValue(static_cast<QObject*>(cap)));
    // textChanged also fires on setText, so without the test each box that Refresh writes would be
    // reported to the model as an edit.
    connect(txtParam[i], &QLineEdit::textChanged, this, [this, i](const QString& t) {
      if (refreshing_) return;
      model.FieldChanged(i, S(t));
      Refresh();
    });
  }
  auto button = [this](const char* name, const char* text, const char* tip, std::function<void()> fn) {
    auto* b = new QPushButton(Q(text), this);
    b->setObjectName(name);
    // Without this, a focused button would take over Enter from OK, the default button.
    b->setAutoDefault(false);
    if (tip) b->setToolTip(Q(tip));
    connect(b, &QPushButton::clicked, this, [this, fn] {
      fn();
      Refresh();
    });
    return b;
  };
  cmdE_ = button(kFifthPointButton, "e", nullptr, [this] { model.FifthPointPressed(); });
  cmdE_->setFixedWidth(24);
  bottom_[0] = button(kGenButton, "原音値", "先行発声とオーバーラップを原音値に設定します", [this] { model.GenPressed(); });
  bottom_[1] = button(kNormalizeButton, "正規化", "不正なパラメータを正規化します", [this] { model.NormalizePressed(); });
  bottom_[2] = button(kResetButton, "リセット", nullptr, [this] { model.ResetPressed(); });
  chkRelated = new QCheckBox(Q("連動"), this);
  chkRelated->setObjectName(kRelatedBox);
  // Set before toggled is connected, so this does not write model.related; the model has to start
  // with the same value.
  chkRelated->setChecked(true);
  connect(chkRelated, &QCheckBox::toggled, this, [this](bool on) { model.related = on; });
  bottom_[3] = chkRelated;
  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName(kOkButton);
  cmdOK->setDefault(true);
  cmdCancel = NamedButton(this, kCancelButton, "ｷｬﾝｾﾙ");
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  surface->onPress = [this](const canvas::PointerEvent& ev) {
    // Bit 0 of the button mask must be set, so presses without it start no drag. onMove relies on
    // this through dragging(), which is negative when no point is held.
    if (ev.button & 1) model.Press(ev.x, ev.y);
  };
  surface->onMove = [this](const canvas::PointerEvent& ev) {
    if (model.dragging() < 0) return;
    model.Move(ev.x, ev.y);
    Refresh();
  };
  surface->onRelease = [this](const canvas::PointerEvent&) {
    model.Release();
    Refresh();
  };
  resize(660, 300);
}

void frmNotePropEx::LayOut() {
  // The number fields run along the top and the buttons along the bottom;
  // the graph's surface lies between them.
  const int order[10] = {kEnvP1, kEnvV1, kEnvP2, kEnvV2, kEnvP5, kEnvV5, kEnvP3, kEnvV3, kEnvP4, kEnvV4};
  int x = 4, y = 4;
  for (int k = 0; k < 10; ++k) {
    // The e button goes before the seventh pair, which gives the row p1 v1 p2 v2 p5 v5 e p3 v3 p4
    // v4.
    if (k == 6) {
      cmdE_->move(x, y);
      x += cmdE_->width() + 8;
    }
    auto* cap = qobject_cast<QLabel*>(txtParam[order[k]]->property("caption").value<QObject*>());
    cap->adjustSize();
    cap->move(x, y + 4);
    x += cap->width() + 2;
    txtParam[order[k]]->move(x, y);
    x += txtParam[order[k]]->width() + 6;
  }
  // x is now the right end of the top row, so the window cannot be made too narrow for it.
  setMinimumWidth(x);
  int rowHeight = txtParam[0]->height() + 8;
  int top = height() - cmdCancel->height() - 4;
  cmdCancel->move(width() - cmdCancel->width() - 4, top);
  // The right-hand buttons are placed from the edge inwards: OK takes its position from Cancel, so
  // Cancel has to be moved first.
  cmdOK->move(cmdCancel->x() - cmdOK->width() - 4, top);
  x = 4;
  for (int s : {kEnvPre, kEnvOvl}) {
    auto* cap = qobject_cast<QLabel*>(txtParam[s]->property("caption").value<QObject*>());
    cap->adjustSize();
    cap->move(x, top + 4);
    x += cap->width() + 2;
    txtParam[s]->move(x, top);
    x += txtParam[s]->width() + 6;
  }
  for (int k = 0; k < 4; ++k) {
    bottom_[k]->adjustSize();
    bottom_[k]->move(x, top);
    x += bottom_[k]->width() + 4;
  }
  // With a window 300 high, a button of 24 and a box of 20, top is 272 and rowHeight 28, which
  // leaves 240 for the graph. In a very low window the difference could be zero or less, hence the
  // minimum of 1.
  surface->setGeometry(0, rowHeight, width(), std::max(1, top - 4 - rowHeight));
}

// The order matters: LayOut gives the surface its size, Resize passes that size to the model, and
// only then can Refresh draw the graph to fit.
void frmNotePropEx::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayOut();
  model.Resize(surface->TwipWidth(), surface->TwipHeight());
  Refresh();
}

// Boxes whose text already matches are left alone, so the cursor stays where the user is typing.
void frmNotePropEx::Refresh() {
  refreshing_ = true;
  for (int i = 0; i < kEnvSlotCount; ++i)
    if (S(txtParam[i]->text()) != model.params[i]) txtParam[i]->setText(Q(model.params[i]));
  refreshing_ = false;
  surface->Replay(model.Draw());
}

// When Open refuses the input, this returns false without showing a window, just as Cancel does.
// In both cases Finish is not reached, so env, pre and ovl are not filled from the model.
bool frmNotePropEx::ShowDialog(float Tempo, int32_t Length, std::string& env, std::string& pre, std::string& ovl,
                               float pre0, float ovl0, float pre1, float ovl1, QWidget* owner) {
  frmNotePropEx form(owner);
  if (!form.model.Open(Tempo, Length, env, pre, ovl, pre0, ovl0, pre1, ovl1)) return false;
  form.model.Resize(form.surface->TwipWidth(), form.surface->TwipHeight());
  form.Refresh();
  if (form.exec() != QDialog::Accepted) return false;
  form.model.Finish(env, pre, ovl);
  return true;
}

}  // namespace nesk
