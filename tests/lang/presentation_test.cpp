// Icons from icon-file bytes, drop-down sizing and logo drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "lang/icon_directory.h"
#include "ui/form_enhance.h"
#include "ui/logo_image.h"

namespace launcher {
namespace {

// Every test that needs widgets, pixmaps or image decoding calls this first; the first call builds
// the one QApplication and later calls return it.
QApplication& App() {
  // QApplication needs argc and argv to stay valid for its whole life, so they are statics rather
  // than locals.
  static int argc = 1;
  static char name[] = "presentation_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's objects must not be torn down among the program's static ones.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Encodes a width by height image of one colour as PNG bytes. The default 3780 dots per metre is
// about 96 dpi (3780 × 0.0254 ≈ 96.0); the Logo tests pass 7559, about 192 dpi, to halve the drawn
// size.
Bytes Png(int width, int height, QColor colour, int dotsPerMeter = 3780) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return Bytes(data.begin(), data.end());
}

// One image for IconFile: width fills both the width and height bytes of its directory entry, and
// data is stored as the image body.
struct IconImage {
  int width;  // 256 is written as 0
  int bitCount;
  Bytes data;
};

// An icon file: header, directory, then the image data in order.
Bytes IconFile(const std::vector<IconImage>& images, int type = 1) {
  // Six-byte little-endian header: two zero reserved bytes, the type (1 by default; 2 gives the
  // cursor file refused below), then the image count.
  Bytes out{0, 0, static_cast<std::uint8_t>(type), 0, static_cast<std::uint8_t>(images.size()),
            static_cast<std::uint8_t>(images.size() >> 8)};
  // Bodies start after the header and one 16-byte entry per image; for five images the first body
  // sits at 6 + 80 = 86.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  auto u16 = [&](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  for (const IconImage& i : images) {
    // Entry bytes 0 to 3: width, height, colour count and a reserved byte; 256 does not fit a byte
    // and is written as 0.
    out.push_back(static_cast<std::uint8_t>(i.width == 256 ? 0 : i.width));
    out.push_back(static_cast<std::uint8_t>(i.width == 256 ? 0 : i.width));
    out.push_back(0);
    out.push_back(0);
    // Entry bytes 4 to 15: planes, bit count, then the 32-bit body size and 32-bit body offset,
    // each written as low and high 16-bit halves.
    u16(1);
    u16(static_cast<std::uint32_t>(i.bitCount));
    u16(static_cast<std::uint32_t>(i.data.size()) & 0xFFFF);
    u16(static_cast<std::uint32_t>(i.data.size()) >> 16);
    u16(offset & 0xFFFF);
    u16(offset >> 16);
    // Bodies are packed back to back, so each offset is the previous offset plus the previous
    // size.
    offset += static_cast<std::uint32_t>(i.data.size());
  }
  for (const IconImage& i : images) out.insert(out.end(), i.data.begin(), i.data.end());
  return out;
}

QRgb Centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

TEST(IconDirectory, SortsWidestFirstAndFewerBitsFirst) {
  const Bytes file = IconFile({{16, 32, Png(16, 16, Qt::red)},
                               {32, 32, Png(32, 32, Qt::green)},
                               {256, 32, Png(8, 8, Qt::blue)},
                               {32, 8, Png(32, 32, Qt::yellow)},
                               {48, 32, Png(48, 48, Qt::black)}});
  // Sorting goes by the directory's width and bit count, not the decoded image: the entry marked
  // 256 comes first although its PNG is 8 by 8, and of the two 32-wide entries the 8-bit one
  // precedes the 32-bit one.
  const auto sorted = ReadIconDirectory(file);
  ASSERT_TRUE(sorted);
  std::vector<std::pair<int, int>> order;
  for (const IconEntry& e : *sorted) order.emplace_back(e.width, e.bitCount);
  EXPECT_EQ(order,
            (std::vector<std::pair<int, int>>{{256, 32}, {48, 32}, {32, 8}, {32, 32}, {16, 32}}));
  EXPECT_EQ(IconCandidate(*sorted, 32), 3u) << "the last entry at least 32 wide: the 32-bit one";
  // Asked for 16, index 4 is the only entry 16 wide.
  EXPECT_EQ(IconCandidate(*sorted, 16), 4u);
  EXPECT_EQ(IconCandidate(*sorted, 512), 4u) << "all too narrow: the last entry";
}

TEST(IconDirectory, RefusesFilesThatAreNoIconFiles) {
  const Bytes good = IconFile({{16, 32, Png(16, 16, Qt::red)}});
  ASSERT_TRUE(ReadIconDirectory(good));
  Bytes cursor = IconFile({{16, 32, Png(16, 16, Qt::red)}}, 2);
  Bytes reserved = good;
  reserved[0] = 1;
  Bytes noImages = good;
  noImages[4] = 0;
  // A high count byte of 0x80 sets the top bit of the 16-bit count.
  Bytes negative = good;
  negative[5] = 0x80;
  Bytes tooMany = good;
  tooMany[4] = 1;
  tooMany[5] = 1;  // 257
  Bytes outside = good;
  outside[6 + 12] = 0xF0;  // offset far beyond the end
  Bytes hugeSize = good;
  // Entry bytes 8 to 11: a body size of 0xFFFFFFFF.
  hugeSize[6 + 8] = hugeSize[6 + 9] = hugeSize[6 + 10] = hugeSize[6 + 11] = 0xFF;
  const Bytes shortFile(good.begin(), good.begin() + 22);
  const Bytes directoryOnly(good.begin(), good.begin() + 6 + 16);
  for (const Bytes* bad :
       std::initializer_list<const Bytes*>{&cursor, &reserved, &noImages, &negative, &tooMany,
                                           &outside, &hugeSize, &shortFile, &directoryOnly})
    EXPECT_FALSE(ReadIconDirectory(*bad));
}

TEST(IconPicking, BigAndSmallComeFromTheRightImages) {
  App();
  const Bytes file = IconFile({{16, 32, Png(16, 16, Qt::red)},
                               {32, 32, Png(32, 32, Qt::green)},
                               {48, 32, Png(48, 48, Qt::blue)}});
  QImage big, small;
  // The 32-wide entry becomes the big icon and the 16-wide one the small icon; the 48-wide entry
  // is used for neither.
  ASSERT_EQ(PickIconsFromFile(file, big, small), 0);
  EXPECT_EQ(big.size(), QSize(32, 32));
  EXPECT_EQ(small.size(), QSize(16, 16));
  EXPECT_EQ(Centre(big), QColor(Qt::green).rgb());
  EXPECT_EQ(Centre(small), QColor(Qt::red).rgb());
}

TEST(IconPicking, TheThirtyTwoBitImageWinsAndAnUndecodableOneStepsForward) {
  App();
  QImage big, small;
  ASSERT_EQ(PickIconsFromFile(IconFile({{32, 8, Png(32, 32, Qt::red)},
                                        {32, 32, Png(32, 32, Qt::green)}}),
                              big, small),
            0);
  // Of two entries 32 wide, the 32-bit one is picked although it sorts after the 8-bit one.
  EXPECT_EQ(Centre(big), QColor(Qt::green).rgb());
  // The chosen entry holds no image: the walk takes the entry before it.
  ASSERT_EQ(PickIconsFromFile(IconFile({{32, 8, Png(32, 32, Qt::red)},
                                        {32, 32, Bytes(40, 0x5A)}}),
                              big, small),
            0);
  EXPECT_EQ(Centre(big), QColor(Qt::red).rgb());
}

TEST(IconPicking, ASmallOnlyImageIsScaledUpAndGarbageIsRefused) {
  App();
  QImage big, small;
  ASSERT_EQ(PickIconsFromFile(IconFile({{16, 32, Png(16, 16, Qt::red)}}), big, small), 0);
  EXPECT_EQ(big.size(), QSize(32, 32));
  // A body that decodes as no image gives -1 and leaves big null.
  EXPECT_EQ(PickIconsFromFile(IconFile({{16, 32, Bytes(64, 0x11)}}), big, small), -1);
  EXPECT_TRUE(big.isNull());
}

TEST(IconPicking, SetFormIconKeepsTheIconOfARefusedFile) {
  App();
  QWidget window;
  SetFormIcon(&window, IconFile({{32, 32, Png(32, 32, Qt::green)}, {16, 32, Png(16, 16, Qt::red)}}),
              false);
  const QList<QSize> sizes = window.windowIcon().availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  const qint64 before = window.windowIcon().cacheKey();
  // A type-2 file is refused; the unchanged cache key shows the earlier icon was kept rather than
  // cleared or replaced.
  SetFormIcon(&window, IconFile({{16, 32, Png(16, 16, Qt::red)}}, 2), false);
  EXPECT_EQ(window.windowIcon().cacheKey(), before);
}

TEST(DropDown, WidthAndHeightArithmetic) {
  // Read as text width, current width and screen width, as in the combo test below: 170 + 30 = 200
  // exceeds 120 and is returned; 200 does not exceed 250, so nothing; 1100 + 30 is capped at 1024
  // − 30 = 994.
  EXPECT_EQ(WidenedDropDownWidth(170, 120, 1024), 200);
  EXPECT_EQ(WidenedDropDownWidth(170, 250, 1024), std::nullopt);
  EXPECT_EQ(WidenedDropDownWidth(1100, 120, 1024), 994);
  // Both results are the larger of the space above (the second argument) and below (768 minus it),
  // less 32: max(700, 68) − 32 = 668 and max(100, 668) − 32 = 636.
  EXPECT_EQ(LengthenedListHeight(768, 700), 668) << "near the bottom: the space above";
  EXPECT_EQ(LengthenedListHeight(768, 100), 636);
}

TEST(DropDown, FitsAComboToItsLongestItem) {
  App();
  QWidget window;
  auto* combo = new QComboBox(&window);
  combo->resize(80, 24);
  EXPECT_FALSE(WidenComboDropDown(combo)) << "no items";
  EXPECT_FALSE(WidenComboDropDown(&window)) << "not a combo box";
  const QString longest = QStringLiteral("简体中文 (中华人民共和国) — a long language name");
  combo->addItem(QStringLiteral("English"));
  combo->addItem(longest);
  ASSERT_TRUE(WidenComboDropDown(combo));
  // The expected width repeats that arithmetic: the longest item's advance plus 30, capped at the
  // screen width less 30.
  const int wanted = QFontMetrics(combo->font()).horizontalAdvance(longest) + 30;
  EXPECT_EQ(DropDownWidth(combo), std::min(wanted, combo->screen()->geometry().width() - 30));
  FitComboDropDown(combo);
  EXPECT_GT(combo->maxVisibleItems(), 2);
}

TEST(Logo, DrawsAtPhysicalSizeFromTheTopLeft) {
  App();
  ImageDrawing drawing;
  ASSERT_EQ(drawing.Start(), 0);
  QPixmap large(200, 100);
  large.fill(Qt::white);
  ASSERT_EQ(drawing.Draw(large, Png(120, 60, Qt::red)), 0);
  // At 96 dpi the 120 by 60 image covers pixels 0 to 119 across and 0 to 59 down; the pixels just
  // right of and below it stay white.
  const QImage drawn = large.toImage();
  EXPECT_EQ(drawn.pixel(0, 0), QColor(Qt::red).rgb());
  EXPECT_EQ(drawn.pixel(119, 59), QColor(Qt::red).rgb());
  EXPECT_EQ(drawn.pixel(120, 30), QColor(Qt::white).rgb());
  EXPECT_EQ(drawn.pixel(60, 60), QColor(Qt::white).rgb());

  // Stored at 192 dpi the same pixels are half as large; a smaller box cuts the image off.
  QPixmap small(50, 20);
  small.fill(Qt::white);
  // At 192 dpi the same image covers 60 by 30, more than this 50 by 20 box, so even the box's last
  // pixel is blue.
  ASSERT_EQ(drawing.Draw(small, Png(120, 60, Qt::blue, 7559)), 0);
  EXPECT_EQ(small.toImage().pixel(49, 19), QColor(Qt::blue).rgb());
  QPixmap box(100, 100);
  box.fill(Qt::white);
  ASSERT_EQ(drawing.Draw(box, Png(120, 60, Qt::blue, 7559)), 0);
  // In the 100 by 100 box the 60 by 30 image ends at (59, 29), so (61, 31) lies outside it.
  EXPECT_EQ(box.toImage().pixel(59, 29), QColor(Qt::blue).rgb());
  EXPECT_EQ(box.toImage().pixel(61, 31), QColor(Qt::white).rgb());
  drawing.Stop();
}

TEST(Logo, BadBytesLeaveTheBoxUnchanged) {
  App();
  ImageDrawing drawing;
  ASSERT_EQ(drawing.Start(), 0);
  QPixmap box(40, 40);
  box.fill(Qt::white);
  const Bytes png = Png(20, 20, Qt::red);
  // Draw returns 1 for empty bytes, half a PNG, bytes that are no image and a null pixmap.
  EXPECT_EQ(drawing.Draw(box, Bytes()), 1);
  EXPECT_EQ(drawing.Draw(box, Bytes(png.begin(), png.begin() + png.size() / 2)), 1);
  EXPECT_EQ(drawing.Draw(box, Bytes(100, 0x42)), 1);
  QPixmap none;
  EXPECT_EQ(drawing.Draw(none, png), 1);
  drawing.Stop();
  EXPECT_EQ(drawing.Draw(box, png), 1) << "nothing draws once stopped";
  // None of the refused draws touched the box.
  EXPECT_EQ(box.toImage().pixel(5, 5), QColor(Qt::white).rgb());
}

}  // namespace
}  // namespace launcher
