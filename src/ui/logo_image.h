// Drawing image bytes (module mGdipPNG): the image decoder runs from the main window's load to
// its unload (the window owns its ImageDrawing), and image bytes are drawn at their physical
// size onto a persistent picture.
#pragma once

#include <cstdint>

#include "base/types.h"

class QPixmap;

namespace launcher {

class ImageDrawing {
 public:
  // Starts the image drawing: 0 on success, 1 when it could not start.
  std::int32_t Start();
  // Ends it; later drawing fails until the next start.
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

  // Decodes the bytes (PNG, JPEG, BMP, GIF, ICO ...) and draws the image with its top left
  // corner at (0, 0) of `canvas`, at its physical size: its pixel size adjusted by its stored
  // resolution against 96 dots per inch; whatever lies outside the canvas is cut off, and
  // nothing is cleared first. 0 when drawn; 1 for empty or undecodable bytes, a null canvas, or
  // drawing not started (the canvas is then unchanged).
  std::int32_t Draw(QPixmap& canvas, const Bytes& bytes) const;

 private:
  bool running_ = false;
};

}  // namespace launcher
