/*
 * Pins down the hex helpers: fixed-width upper-case hex for bytes, for 16-bit words and for 32-bit
 * longs in both byte orders, hex of a byte range, length-prefixed short fields, and the parsing of
 * digit pairs back into bytes. Inputs out of range are run through ErrorNumberOf, and the
 * resulting error number is compared with the one expected.
 */
#include "account/hex_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/error.h"
#include "testkit/errors.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using testing::B;

using testing::ErrorNumberOf;

TEST(HexRenderers, FixedWidthUpperCase) {
  EXPECT_EQ(HexByte(0), u"00");
  EXPECT_EQ(HexByte(10), u"0A");
  EXPECT_EQ(HexByte(255), u"FF");

  struct Case {
    std::int32_t value;
    const char16_t* le;
    const char16_t* be;
  } words[] = {
      {0, u"0000", u"0000"},      {300, u"2C01", u"012C"},    {0x1234, u"3412", u"1234"},
      {-1, u"FFFF", u"FFFF"},     {65535, u"FFFF", u"FFFF"},  {-65536, u"0000", u"0000"},
      {0x00AB, u"AB00", u"00AB"}, {-32768, u"0080", u"8000"},
  };
  // Negative words are written as their low 16 bits in two's complement: -1 gives FFFF, -32768
  // gives 8000, and -65536, whose low 16 bits are all zero, gives 0000. The LE form swaps the two
  // bytes.
  for (const Case& c : words) {
    EXPECT_EQ(HexWordLE(c.value), c.le) << c.value;
    EXPECT_EQ(HexWordBE(c.value), c.be) << c.value;
  }

  struct LongCase {
    std::int32_t value;
    const char16_t* le;
    const char16_t* be;
  } longs[] = {
      {7, u"07000000", u"00000007"},          {130900, u"54FF0100", u"0001FF54"},
      {-1, u"FFFFFFFF", u"FFFFFFFF"},         {INT32_MIN, u"00000080", u"80000000"},
      {0x12345678, u"78563412", u"12345678"},
  };
  // 130900 is 0x0001FF54, so its LE form is 54 FF 01 00.
  for (const LongCase& c : longs) {
    EXPECT_EQ(HexLongLE(c.value), c.le) << c.value;
    EXPECT_EQ(HexLongBE(c.value), c.be) << c.value;
  }
}

TEST(HexRenderers, WordOutsideSixteenBitsFails) {
  // The table above accepts -65536 through 65535. One past either end is refused in both byte
  // orders.
  for (std::int32_t v : {65536, -65537, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(ErrorNumberOf([&] { HexWordLE(v); }), kErrOverflow) << v;
    EXPECT_EQ(ErrorNumberOf([&] { HexWordBE(v); }), kErrOverflow) << v;
  }
}

TEST(HexRenderers, HexBytesRanges) {
  const Bytes b = B({0x00, 0x0A, 0xFF, 0x7F});
  EXPECT_EQ(HexBytes(b), u"000AFF7F");
  EXPECT_EQ(HexBytes(b, 1, 2), u"0AFF");
  // A count of -1 means up to the end. A start equal to the size, with -1, gives empty text.
  EXPECT_EQ(HexBytes(b, 2, -1), u"FF7F");
  EXPECT_EQ(HexBytes(b, 4, -1), u"");
  EXPECT_EQ(HexBytes({}, 0, -1), u"");
  // Ranges that leave the array are refused, not read.
  for (auto [start, count] : {std::pair{-1, 1}, {0, 5}, {5, -1}, {3, 2}, {0, -2}, {INT32_MAX, 1}}) {
    // Each pair either starts outside the array, asks for more bytes than remain, or has a
    // negative count other than -1.
    EXPECT_EQ(ErrorNumberOf([&] { HexBytes(b, start, count); }), 9) << start << "," << count;
  }
}

TEST(HexRenderers, ShortFields) {
  EXPECT_EQ(HexTextField(u""), u"00");
  EXPECT_EQ(HexTextField(u"abc"), u"03616263");
  // One Chinese character is two GB18030 bytes; one outside the two-byte range is four.
  EXPECT_EQ(HexTextField(u"中"), u"02D6D0");
  EXPECT_EQ(HexTextField(u"\U00020000"), u"0495328236");
  // Length byte FF plus 255 pairs of digits gives 2 + 510 = 512 characters.
  EXPECT_EQ(HexShortField(Bytes(255, 0x41)).substr(0, 4), u"FF41");
  EXPECT_EQ(HexShortField(Bytes(255, 0x41)).size(), 512u);
  // 256 bytes cannot be counted in one byte: refused rather than written with a wrapped count.
  EXPECT_EQ(ErrorNumberOf([] { HexShortField(Bytes(256, 0x41)); }), kErrOverflow);
  // 128 two-byte characters are 256 bytes and overflow. 127 are 254 bytes, which gives length byte
  // FE.
  EXPECT_EQ(ErrorNumberOf([] { HexTextField(Text(128, u'中')); }), kErrOverflow);
  EXPECT_EQ(HexTextField(Text(127, u'中')).substr(0, 2), u"FE");
}

TEST(HexToBytes, DigitPairs) {
  EXPECT_EQ(HexToBytes(u"FF0103"), B({0xFF, 0x01, 0x03}));
  // A lone trailing digit is dropped, so ABC gives only AB and a single digit gives no bytes.
  // Lower-case digits are accepted.
  EXPECT_EQ(HexToBytes(u"ABC"), B({0xAB}));
  EXPECT_EQ(HexToBytes(u"abcdef"), B({0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(HexToBytes(u""), Bytes{});
  EXPECT_EQ(HexToBytes(u"7"), Bytes{});
  EXPECT_EQ(ErrorNumberOf([] { HexToBytes(u"0G"); }), kErrInvalidArgument);
  // This is a full-width zero followed by 1. Only ASCII hex digits are accepted.
  EXPECT_EQ(ErrorNumberOf([] { HexToBytes(u"\uFF101"); }), kErrInvalidArgument);
}

}  // namespace
}  // namespace launcher
