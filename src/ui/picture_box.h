// A picture box: a fixed-size control that keeps whatever is drawn onto it as its persistent
// picture and paints that picture; nothing drawn leaves the background showing.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace launcher {

class PictureBox final : public QWidget {
  Q_OBJECT
 public:
  PictureBox(QSize size, QWidget* parent = nullptr);

  // The persistent picture, in logical pixels of the box (device pixels follow the screen's
  // scale). Draw on it, then call update().
  QPixmap& Canvas() { return canvas_; }
  const QPixmap& Canvas() const { return canvas_; }

  QSize sizeHint() const override { return logicalSize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSize logicalSize_;
  QPixmap canvas_;
};

}  // namespace launcher
