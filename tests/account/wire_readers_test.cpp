/*
 * Checks the byte readers and text converters used on account frames. Integers are read
 * little-endian at an offset. Any read that would go out of range, including a negative or huge
 * offset or length, reports error number 9 instead of reading. Raw text is UTF-16LE, while locale
 * text is decoded through the code page picked from the client locale. The reverse direction turns
 * text into UTF-16LE bytes, uppercase SHA-256 hex and GB18030 bytes.
 */
#include "account/wire_readers.h"

#include <gtest/gtest.h>

#include "account/wire_text.h"
#include "base/error.h"
#include "testkit/errors.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using testing::B;

using testing::ErrorNumberOf;

TEST(WireReaders, LittleEndianIntegers) {
  const Bytes b = B({0xFF, 0xFF, 0x34, 0x12, 0x78, 0x56, 0x00, 0x80});
  EXPECT_EQ(GetInt16At(b, 0), -1);
  EXPECT_EQ(GetUInt16At(b, 0), 65535);
  EXPECT_EQ(GetUInt16At(b, 2), 0x1234);
  EXPECT_EQ(GetInt16At(b, 6), -32768);
  EXPECT_EQ(GetInt32At(b, 2), 0x56781234);
  EXPECT_EQ(GetInt32At(b, 4), static_cast<std::int32_t>(0x80005678));
  // 54 FF 01 00 read little-endian is 0x54 + 0xFF·256 + 0x01·65536 = 84 + 65280 + 65536 = 130900.
  EXPECT_EQ(GetInt32At(B({0x54, 0xFF, 0x01, 0x00}), 0), 130900);
}

TEST(WireReaders, OutOfRangeIsAnErrorNotARead) {
  const Bytes b = B({1, 2, 3});
  EXPECT_EQ(ErrorNumberOf([&] { GetInt16At(b, 2); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { GetUInt16At(b, -1); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { GetInt32At(b, 0); }), 9);
  // An offset near the top of the int32 range is refused too, so the check on offset plus width
  // cannot wrap round to a small index.
  EXPECT_EQ(ErrorNumberOf([&] { GetInt32At(b, INT32_MAX); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { GetRawTextAt(b, 1, 3); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { GetRawTextAt(b, 0, -1); }), 9);
  EXPECT_EQ(ErrorNumberOf([&] { GetLocaleTextAt(b, 3, 1, 2052); }), 9);
  // A zero-length read that starts at the end of a 3-byte buffer is allowed and gives empty text,
  // while length 1 from the same place fails.
  EXPECT_EQ(GetLocaleTextAt(b, 3, 0, 2052), u"");
}

TEST(WireReaders, RawText) {
  // Five bytes give two UTF-16 units: 41 00 and 2D 4E.
  EXPECT_EQ(GetRawTextAt(B({0x41, 0x00, 0x2D, 0x4E, 0x7A}), 0, 5), u"A中");  // odd byte dropped
  EXPECT_EQ(GetRawTextAt(B({0x41, 0x00}), 0, 0), u"");
}

TEST(WireReaders, LocaleTextFollowsTheClientLocale) {
  const Bytes b = B({0xA4, 0xA4});
  struct Case {
    std::int32_t locale;
    std::uint32_t codePage;
    const char16_t* text;
  } cases[] = {
      {2052, 936, u"\u3044"},  // GBK: hiragana i
      {1028, 950, u"\u4E2D"},  // Big5: 中
      {1033, 1252, u"\u00A4\u00A4"},
      {0x00020804, 936, u"\u3044"},  // sort bits above the language ID are ignored
  };
  for (const Case& c : cases) {
    // Only the low 16 bits of the locale pick the code page, for example 0x00020804 & 0xFFFF =
    // 0x0804 = 2052, so it gets 936.
    EXPECT_EQ(CodePageOfLocale(c.locale), c.codePage) << c.locale;
    EXPECT_EQ(GetLocaleTextAt(b, 0, 2, c.locale), c.text) << c.locale;
  }
  // A lone lead byte is reported as the default character, not dropped and not read past.
  EXPECT_EQ(GetLocaleTextAt(B({0x41, 0x81}), 0, 2, 2052), u"A?");
}

TEST(WireText, WideZToBytes) {
  EXPECT_EQ(WideZToBytes(u"A中"), B({0x41, 0x00, 0x2D, 0x4E}));
  EXPECT_EQ(WideZToBytes(u""), Bytes{});
  // A null pointer gives no bytes, the same as an empty string.
  EXPECT_EQ(WideZToBytes(nullptr), Bytes{});
  const char16_t stopsAtNul[] = {u'x', u'\0', u'y', u'\0'};
  EXPECT_EQ(WideZToBytes(stopsAtNul), B({0x78, 0x00}));
}

TEST(WireText, Sha256HexOfNoBytesIsEmpty) {
  // No input gives empty text, not the digest of zero bytes.
  EXPECT_EQ(Sha256Hex({}), u"");
  EXPECT_EQ(Sha256Hex(B({'a', 'b', 'c'})),
            u"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST(WireText, ToWireBytesIsGb18030) {
  // The Euro sign tells GB18030 (A2 E3) apart from Windows 936 (80).
  EXPECT_EQ(ToWireBytes(u"€中a"), B({0xA2, 0xE3, 0xD6, 0xD0, 0x61}));
  EXPECT_EQ(ToWireBytes(u""), Bytes{});
}

}  // namespace
}  // namespace launcher
