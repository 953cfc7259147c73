/*
 * Picks a window's large and small icons out of an icon file's bytes, and fits combo box drop-down
 * lists to their items and the screen. ReadIconDirectory gives the sorted entries and
 * IconCandidate gives the starting index for a size. PickOne walks from there towards the front,
 * and CreateIcon decodes each entry as PNG or wraps its DIB in a one-image ICO file. The width and
 * height helpers are plain arithmetic, kept apart from the Qt calls that feed them.
 */
#include "ui/form_enhance.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "lang/icon_directory.h"

namespace launcher {

namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Little-endian, low byte first, as the ICO header stores its numbers.
void PutU16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(Bytes& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

// The image data of one entry as an image: PNG data as it is, a DIB wrapped as a one-image
// icon file for the icon decoder. Scaled to the wanted size as the window system would.
QImage CreateIcon(const Bytes& file, const IconEntry& entry, std::int32_t size) {
  const std::uint8_t* data = file.data() + entry.dataOffset;
  const auto length = static_cast<qsizetype>(entry.dataSize);
  QImage image;
  // PNG data is recognised by its signature; anything else is taken for a DIB.
  if (entry.dataSize >= sizeof kPngSignature &&
      std::equal(std::begin(kPngSignature), std::end(kPngSignature), data)) {
    image = QImage::fromData(data, static_cast<int>(length), "PNG");
  } else {
    // The 6-byte ICO header holds a reserved zero, type 1 and a count of one image. One 16-byte
    // entry follows, and offset 22 = 6 + 16 points at the DIB appended after it.
    Bytes ico{0, 0, 1, 0, 1, 0};
    // ICO stores a width of 256 as 0, since the field is one byte.
    ico.push_back(static_cast<std::uint8_t>(entry.width == 256 ? 0 : entry.width));
    ico.push_back(static_cast<std::uint8_t>(entry.height));
    ico.push_back(0);
    ico.push_back(0);
    PutU16(ico, 1);
    PutU16(ico, static_cast<std::uint32_t>(entry.bitCount));
    PutU32(ico, entry.dataSize);
    PutU32(ico, 22);
    ico.insert(ico.end(), data, data + entry.dataSize);
    image = QImage::fromData(ico.data(), static_cast<int>(ico.size()), "ICO");
  }
  if (image.isNull()) return image;
  if (image.width() == size && image.height() == size) return image;
  return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The walk of one size: from the candidate towards the front until an image decodes.
QImage PickOne(const Bytes& file, const std::vector<IconEntry>& sorted, std::int32_t size) {
  // Starting one above the candidate lets i-- > 0 visit the candidate down to entry 0 without
  // unsigned wrap; candidate 2 tries 2, 1, 0.
  for (std::size_t i = IconCandidate(sorted, size) + 1; i-- > 0;) {
    QImage image = CreateIcon(file, sorted[i], size);
    if (!image.isNull()) return image;
  }
  return QImage();
}

}  // namespace

std::int32_t PickIconsFromFile(const Bytes& file, QImage& bigIcon, QImage& smallIcon,
                               std::int32_t bigSize, std::int32_t smallSize) {
  // The outputs are cleared first and filled only when both sizes decode; -1 covers an unreadable
  // directory or either size failing.
  bigIcon = QImage();
  smallIcon = QImage();
  const auto sorted = ReadIconDirectory(file);
  if (!sorted) return -1;
  QImage big = PickOne(file, *sorted, bigSize);
  if (big.isNull()) return -1;
  QImage small = PickOne(file, *sorted, smallSize);
  if (small.isNull()) return -1;
  bigIcon = std::move(big);
  smallIcon = std::move(small);
  return 0;
}

bool SetFormIcon(QWidget* window, const Bytes& file, bool alsoOwner) {
  if (window == nullptr) return false;
  QImage big, small;
  if (PickIconsFromFile(file, big, small) != 0) return false;
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(small));
  icon.addPixmap(QPixmap::fromImage(big));
  window->setWindowIcon(icon);
  if (alsoOwner) QApplication::setWindowIcon(icon);
  return true;
}

std::optional<std::int32_t> WidenedDropDownWidth(std::int32_t longestItem,
                                                 std::int32_t currentWidth,
                                                 std::int32_t screenWidth) {
  // A longest item of 200 and a width of 180 give 230, capped at screen width minus 30. A longest
  // item of 120 gives 150 < 180, so no change.
  std::int32_t wanted = longestItem + 30;
  if (wanted < currentWidth) return std::nullopt;
  if (wanted > screenWidth - 30) wanted = screenWidth - 30;
  return wanted;
}

std::int32_t LengthenedListHeight(std::int32_t screenHeight, std::int32_t top) {
  // The larger of the room below and above the combo: screen 1080 and top 700 give below 348,
  // above 668, so 668.
  const std::int32_t below = screenHeight - top - 32;
  const std::int32_t above = top - 32;
  return std::max(below, above);
}

std::int32_t DropDownWidth(const QComboBox* combo) {
  return std::max(combo->width(), combo->view()->minimumWidth());
}

bool WidenComboDropDown(QWidget* widget) {
  auto* combo = qobject_cast<QComboBox*>(widget);
  if (combo == nullptr || combo->window() == nullptr || combo->count() == 0) return false;
  // Items are measured in the combo's own font, as the list draws them.
  const QFontMetrics metrics(combo->font());
  std::int32_t longest = 0;
  for (int i = 0; i < combo->count(); ++i)
    longest = std::max(longest, metrics.horizontalAdvance(combo->itemText(i)));
  const QScreen* screen = combo->screen();
  const std::int32_t screenWidth = screen ? screen->geometry().width() : 0;
  const auto width = WidenedDropDownWidth(longest, DropDownWidth(combo), screenWidth);
  if (!width) return true;
  // With no screen, width 0 gives -30, which fails without touching the list.
  if (*width <= 0) return false;
  combo->view()->setMinimumWidth(*width);
  return true;
}

void LengthenComboDropDown(QComboBox* combo) {
  if (combo == nullptr) return;
  const QScreen* screen = combo->screen();
  if (screen == nullptr) return;
  // The combo's own top is its position inside its container, added to the window's top on
  // the screen, as the launcher has always measured it.
  const std::int32_t top = combo->window()->geometry().top() + combo->geometry().top();
  const std::int32_t height = LengthenedListHeight(screen->geometry().height(), top);
  // The row height comes from the first row's size hint, else the font's line height. It is never
  // below 1, so the division cannot be by zero.
  const int row = std::max(1, combo->view()->sizeHintForRow(0) > 0
                                  ? combo->view()->sizeHintForRow(0)
                                  : QFontMetrics(combo->font()).height());
  // For example, 668 pixels with 20-pixel rows gives 33 visible items; at least one is always
  // shown.
  combo->setMaxVisibleItems(std::max(1, height / row));
}

void FitComboDropDown(QComboBox* combo) {
  WidenComboDropDown(combo);
  LengthenComboDropDown(combo);
}

}  // namespace launcher
