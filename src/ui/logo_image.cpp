#include "ui/logo_image.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace launcher {

namespace {

// The drawn length of `pixels` stored at `dotsPerMeter` on a 96-dpi surface; images without a
// stored resolution (Qt reports 0 or its own 96-dpi default then) keep their pixel size.
int PhysicalLength(int pixels, int dotsPerMeter) {
  if (dotsPerMeter <= 0) return pixels;
  const double dpi = dotsPerMeter * 0.0254;
  if (std::abs(dpi - 96.0) < 0.5) return pixels;
  return static_cast<int>(std::lround(pixels * 96.0 / dpi));
}

}  // namespace

std::int32_t ImageDrawing::Start() {
  running_ = true;
  return 0;
}

std::int32_t ImageDrawing::Draw(QPixmap& canvas, const Bytes& bytes) const {
  if (!running_ || bytes.empty() || canvas.isNull()) return 1;
  QImage image;
  if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return 1;
  if (image.isNull()) return 1;
  const QSize size(PhysicalLength(image.width(), image.dotsPerMeterX()),
                   PhysicalLength(image.height(), image.dotsPerMeterY()));
  QPainter painter(&canvas);
  if (!painter.isActive()) return 1;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(QPoint(0, 0), size), image);
  return 0;
}

}  // namespace launcher
