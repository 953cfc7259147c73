/*
 * The canvas is made at the screen's device pixel ratio when the box is built, starts transparent,
 * and is painted unscaled at the top-left on every paint.
 */
#include "ui/picture_box.h"

#include <QPainter>

namespace launcher {

PictureBox::PictureBox(QSize size, QWidget* parent) : QWidget(parent), logicalSize_(size) {
  setFixedSize(size);
  const qreal ratio = devicePixelRatioF();
  canvas_ = QPixmap(size * ratio);
  canvas_.setDevicePixelRatio(ratio);
  canvas_.fill(Qt::transparent);
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, canvas_);
}

}  // namespace launcher
