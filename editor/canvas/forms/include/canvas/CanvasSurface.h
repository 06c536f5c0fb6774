// A drawing surface that keeps its picture: display lists replayed onto it
// stay until the next replay paints over them. Feedback controls (and any
// other overlay) are drawn over the picture at every paint without changing
// it. Mouse events are passed on in twips.
#pragma once
#include <QFont>
#include <QImage>
#include <QWidget>
#include <functional>

#include "canvas/DisplayList.h"
#include "canvas/Pointer.h"
#include "canvas/TextMeasure.h"

class QPainter;

namespace nesk::canvas {

// The font of a text command: the base font at the given size in points
// (0 keeps the base size), at 96 dots per inch whatever the screen says, so
// 15 twips stay one pixel.
QFont CanvasFont(const QFont& base, float points);

// Replays a list onto a painter whose device has one pixel per 15 twips.
void ReplayDisplayList(QPainter& painter, const DisplayList& list, const QFont& base);

// Measures with the fonts the surfaces draw with.
class QtTextMeasure : public TextMeasure {
 public:
  explicit QtTextMeasure(QFont base = QFont()) : base_(std::move(base)) {}
  double TextWidth(std::string_view text, float points) const override;
  double TextHeight(float points) const override;

 private:
  QFont base_;
};

class CanvasSurface : public QWidget {
 public:
  explicit CanvasSurface(QWidget* parent = nullptr);

  // Paints a list over the kept picture.
  void Replay(const DisplayList& list);
  // Replaces what is drawn over the picture (without changing the picture).
  void SetOverlay(DisplayList overlay);
  const DisplayList& Overlay() const { return overlay_; }

  // Size in twips.
  double TwipWidth() const { return width() * 15.0; }
  double TwipHeight() const { return height() * 15.0; }
  // The kept picture (without the overlay), and the picture as shown; both
  // hold device pixels (devicePixelRatio() of them per widget pixel).
  const QImage& Picture() const { return image_; }
  QImage Composed() const;

  // Mouse handlers; each receives the event in twips.
  std::function<void(const PointerEvent&)> onPress;
  std::function<void(const PointerEvent&)> onMove;
  std::function<void(const PointerEvent&)> onRelease;
  std::function<void(const PointerEvent&)> onDoubleClick;
  // Called after the surface changed size (its picture keeps the old part).
  std::function<void()> onResize;
  // The surface lost the keyboard focus, or Escape was pressed on it.
  std::function<void()> onFocusLost;
  std::function<void()> onEscape;

  // Turns a Qt mouse event into twips, buttons and modifier keys.
  static PointerEvent ToPointer(const QMouseEvent& event, bool forMove);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FitPicture();

  QImage image_;
  DisplayList overlay_;
};

}  // namespace nesk::canvas
