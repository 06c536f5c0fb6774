/*
 * Paints display lists with Qt and keeps the result as a picture under a changeable overlay.
 * Replay paints a list into image_ and asks for a repaint; paintEvent draws image_ on the widget
 * and then the overlay straight on top, so the overlay never gets into the picture. FitPicture
 * runs before a list is painted into image_, because it replaces the image when size or pixel
 * ratio have changed. Drawing and measuring both take their font from CanvasFont, so that a
 * measured width suits the drawn text. Mouse events pass through ToPointer to the callbacks, which
 * may be unset.
 */
#include "canvas/CanvasSurface.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "canvas/Geometry.h"

namespace nesk::canvas {

namespace {

QColor ToQColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// The pixel rows or columns a box covers, both corners included.
QRect BoxPixels(const DrawCommand& c) {
  // Both corners are converted, not the width: a box at 10 twips, 20 wide, runs from pixel 0 to
  // pixel 30 / 15 = 2 and covers three pixels.
  int l = TwipsToPixels(c.x1), r = TwipsToPixels(c.x1 + c.x2);
  int t = TwipsToPixels(c.y1), b = TwipsToPixels(c.y1 + c.y2);
  // A negative width or height puts the second corner first; swapping keeps the rectangle valid.
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return QRect(QPoint(l, t), QPoint(r, b));
}

QPen PenOf(const DrawCommand& c) {
  QPen pen(ToQColor(c.colour));
  pen.setWidth(c.penPixels);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (c.style == LineStyle::Dash) pen.setStyle(Qt::DashLine);
  if (c.style == LineStyle::Dot) pen.setStyle(Qt::DotLine);
  return pen;
}

}  // namespace

QFont CanvasFont(const QFont& base, float points) {
  QFont f(base);
  // A base font set in pixels reports a point size of -1, and 9 points stand in for it.
  const double pt = points > 0 ? points : (base.pointSizeF() > 0 ? base.pointSizeF() : 9.0);
  // 9 points give 9 * 96 / 72 = 12 pixels. At least 1, because Qt does not accept a pixel size of
  // 0.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pt * 96.0 / 72.0))));
  return f;
}

void ReplayDisplayList(QPainter& painter, const DisplayList& list, const QFont& base) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Differs from the default size 0, so the first text sets the font even at that size; after that
  // it is made again only when the size changes.
  float fontPoints = -1;
  QFont font;
  for (const DrawCommand& c : list.Commands()) {
    switch (c.kind) {
      case DrawKind::FillBox:
        painter.fillRect(BoxPixels(c), ToQColor(c.colour));
        break;
      case DrawKind::Box: {
        const QRect r = BoxPixels(c);
        if (c.style == LineStyle::Solid) {
          // The outline lies inside the box, pen pixels thick.
          const int p = std::min<int>(c.penPixels, std::max(1, std::min(r.width(), r.height())));
          // The pen is cut to the shorter side, so the strips stay within the box: a pen of 4 on a
          // box 3 pixels wide and 10 high becomes 3.
          const QColor col = ToQColor(c.colour);
          painter.fillRect(QRect(r.left(), r.top(), r.width(), p), col);
          painter.fillRect(QRect(r.left(), r.bottom() - p + 1, r.width(), p), col);
          painter.fillRect(QRect(r.left(), r.top(), p, r.height()), col);
          painter.fillRect(QRect(r.right() - p + 1, r.top(), p, r.height()), col);
        } else {
          painter.setPen(PenOf(c));
          painter.setBrush(Qt::NoBrush);
          // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
          // height, so both are reduced by one to end on the box's last pixel.
          painter.drawRect(r.adjusted(0, 0, -1, -1));
        }
        break;
      }
      case DrawKind::Line: {
        const QPoint a(TwipsToPixels(c.x1), TwipsToPixels(c.y1));
        const QPoint b(TwipsToPixels(c.x2), TwipsToPixels(c.y2));
        if (c.style == LineStyle::Solid && c.penPixels == 1 && (a.x() == b.x() || a.y() == b.y())) {
          painter.fillRect(QRect(a, b).normalized(), ToQColor(c.colour));
        } else {
          painter.setPen(PenOf(c));
          painter.drawLine(a, b);
        }
        break;
      }
      case DrawKind::Text: {
        if (c.fontPoints != fontPoints) {
          fontPoints = c.fontPoints;
          font = CanvasFont(base, fontPoints);
          painter.setFont(font);
        }
        const QString s = QString::fromUtf8(c.text.data(), static_cast<qsizetype>(c.text.size()));
        const QFontMetricsF fm(font);
        double x = TwipsToPixels(c.x1);
        if (c.align != TextAlign::Left) {
          const double w = fm.horizontalAdvance(s);
          // For a text 40 pixels wide at pixel 100, centred starts at 80 and right-aligned at 60.
          x -= c.align == TextAlign::Center ? w / 2 : w;
        }
        painter.setPen(ToQColor(c.colour));
        // drawText expects the baseline while the command holds the top of the line, hence the
        // ascent.
        painter.drawText(QPointF(x, TwipsToPixels(c.y1) + fm.ascent()), s);
        break;
      }
      case DrawKind::Dot:
        painter.fillRect(QRect(TwipsToPixels(c.x1), TwipsToPixels(c.y1), 1, 1), ToQColor(c.colour));
        break;
    }
  }
}

double QtTextMeasure::TextWidth(std::string_view text, float points) const {
  const QFontMetricsF fm(CanvasFont(base_, points));
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Rounded up to a whole pixel, so a box of this width holds the text: 20.2 pixels count as 21,
  // or 315 twips.
  return std::ceil(fm.horizontalAdvance(s)) * kTwipsPerPixel;
}

double QtTextMeasure::TextHeight(float points) const {
  const QFontMetricsF fm(CanvasFont(base_, points));
  return std::ceil(fm.height()) * kTwipsPerPixel;
}

CanvasSurface::CanvasSurface(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
  // widget, which it does with the picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held, and onMove would miss plain
  // hovering.
  setMouseTracking(true);
  // At least one pixel each way, since an image of size zero is null and cannot be painted on.
  image_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  image_.fill(Qt::white);
}

// The picture follows the widget's size at once, also while the widget is
// hidden (its resize event comes only when it is shown); what it held stays.
// It holds one pixel per device pixel of the screen the widget is on, and
// lists are painted on it in the widget's own pixels (the painter scales), so
// the screen shows it one to one, never a picture stretched or shrunk.
void CanvasSurface::FitPicture() {
  const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
  // Rounded up so that the picture reaches the edge: 101 widget pixels at a ratio of 1.5 need 152.
  const QSize want(std::max(1, static_cast<int>(std::ceil(width() * ratio))),
                   std::max(1, static_cast<int>(std::ceil(height() * ratio))));
  if (image_.size() == want && image_.devicePixelRatio() == ratio) return;
  QImage next(want, QImage::Format_RGB32);
  // Has to be set before the painter opens, which then scales widget pixels to device pixels; the
  // old picture keeps its size on screen.
  next.setDevicePixelRatio(ratio);
  next.fill(Qt::white);
  {
    // The block ends the painter before next is moved away from under it.
    QPainter p(&next);
    p.drawImage(0, 0, image_);
  }
  image_ = std::move(next);
}

void CanvasSurface::Replay(const DisplayList& list) {
  FitPicture();
  {
    QPainter p(&image_);
    ReplayDisplayList(p, list, font());
  }
  update();
}

void CanvasSurface::SetOverlay(DisplayList overlay) {
  overlay_ = std::move(overlay);
  // Only schedules a paint, so several changes in a row can end in a single one.
  update();
}

QImage CanvasSurface::Composed() const {
  QImage out = image_.copy();
  QPainter p(&out);
  ReplayDisplayList(p, overlay_, font());
  return out;
}

void CanvasSurface::paintEvent(QPaintEvent*) {
  // On a screen of another pixel ratio the picture is made again at that
  // ratio and drawn anew.
  if (image_.devicePixelRatio() != devicePixelRatioF()) {
    // Afterwards the ratios agree, so a repaint the handler asks for does not come through here
    // again.
    FitPicture();
    if (onResize) onResize();
  }
  QPainter p(this);
  p.drawImage(0, 0, image_);
  ReplayDisplayList(p, overlay_, font());
}

void CanvasSurface::resizeEvent(QResizeEvent*) {
  // Comes before the handler, which can then draw on a picture of the new size.
  FitPicture();
  if (onResize) onResize();
}

PointerEvent CanvasSurface::ToPointer(const QMouseEvent& event, bool forMove) {
  PointerEvent e;
  // A move event names no button of its own, so the held ones are read. A press or release gives
  // the one that changed, which on release is no longer among the held.
  const Qt::MouseButtons buttons = forMove ? event.buttons() : Qt::MouseButtons(event.button());
  if (buttons & Qt::LeftButton) e.button |= kButtonLeft;
  if (buttons & Qt::RightButton) e.button |= kButtonRight;
  if (buttons & Qt::MiddleButton) e.button |= kButtonMiddle;
  const Qt::KeyboardModifiers m = event.modifiers();
  if (m & Qt::ShiftModifier) e.shift |= kShiftKey;
  if (m & Qt::ControlModifier) e.shift |= kCtrlKey;
  if (m & Qt::AltModifier) e.shift |= kAltKey;
  e.x = event.position().x() * kTwipsPerPixel;
  e.y = event.position().y() * kTwipsPerPixel;
  return e;
}

void CanvasSurface::mousePressEvent(QMouseEvent* event) {
  if (onPress) onPress(ToPointer(*event, false));
}
void CanvasSurface::mouseMoveEvent(QMouseEvent* event) {
  if (onMove) onMove(ToPointer(*event, true));
}
void CanvasSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (onRelease) onRelease(ToPointer(*event, false));
}
void CanvasSurface::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (onFocusLost) onFocusLost();
}

void CanvasSurface::keyPressEvent(QKeyEvent* event) {
  // Escape is used up only when a handler is set; otherwise it takes the normal way through
  // QWidget, like other keys.
  if (event->key() == Qt::Key_Escape && onEscape) {
    onEscape();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Qt sends this in place of the second press, so a double click calls onPress once, for its first
// click, but onRelease after both.
void CanvasSurface::mouseDoubleClickEvent(QMouseEvent* event) {
  if (onDoubleClick) onDoubleClick(ToPointer(*event, false));
}

}  // namespace nesk::canvas
