/*
 * Tests for CSocketData, a reader over a slice of a byte buffer with a cursor that each successful
 * typed read moves forward. SetData chooses the slice and puts the cursor back to 0; integer reads
 * are little-endian, and text reads take a one- or two-byte count of the bytes that follow. A read
 * that would pass the end throws LauncherError 22222 and leaves cursor and data as they were,
 * which ExpectReadPastEnd checks for each kind of read.
 */
#include "account/socket_data.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/error.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using testing::B;

// Runs a read that must fail with 22222 and checks that it changed nothing.
void ExpectReadPastEnd(CSocketData& reader, const std::function<void()>& read, const char* what) {
  // Cursor and dump are taken before the read, so a read that throws can be shown to have consumed
  // nothing.
  const std::int32_t cursor = reader.Cursor();
  const Text dump = reader.DumpHex();
  try {
    read();
    ADD_FAILURE() << what << " did not fail";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 22222) << what;
    EXPECT_FALSE(e.Description().empty()) << what;
  }
  EXPECT_EQ(reader.Cursor(), cursor) << what;
  EXPECT_EQ(reader.DumpHex(), dump) << what;
}

TEST(CSocketData, SetDataTakesWhatIsThere) {
  const Bytes source = B({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  struct Case {
    std::int32_t start, length;
    const char16_t* held;
  } cases[] = {
      {4, 0, u"040506070809"},    // 0: everything from start
      {4, 100, u"040506070809"},  // cut to what is there
      {4, -5, u"040506070809"},
      {4, 2, u"0405"},
      {0, 10, u"00010203040506070809"},
      {9, 1, u"09"},
      {10, 0, u""},  // start at the end
      {12, 3, u""},  // start past the end
      {INT32_MAX, 1, u""},
  };
  for (const Case& c : cases) {
    CSocketData reader;
    // Loading one byte and reading it moves the cursor to 1, so each case also shows that SetData
    // starts again at 0.
    reader.SetData(B({0xEE}), 0, 0);
    reader.PeekByte();
    reader.SetData(source, c.start, c.length);
    EXPECT_EQ(reader.DumpHex(), c.held) << c.start << "," << c.length;
    EXPECT_EQ(reader.Cursor(), 0);
    // Size counts the bytes held, two hex digits each.
    EXPECT_EQ(reader.Size() * 2, static_cast<std::int32_t>(Text(c.held).size()));
  }
  CSocketData reader;
  reader.SetData(source, 2, 2);
  // A negative start throws and keeps the slice held before.
  EXPECT_THROW(reader.SetData(source, -1, 2), LauncherError);
  EXPECT_EQ(reader.DumpHex(), u"0203");
}

TEST(CSocketData, EmptyReaderFailsEveryRead) {
  CSocketData reader;
  reader.SetData(B({1, 2, 3}), 5, 0);
  EXPECT_EQ(reader.DumpHex(), u"");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekByte(); }, "PeekByte");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekInt(); }, "PeekInt");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekUInt(); }, "PeekUInt");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekLong(); }, "PeekLong");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekString(); }, "PeekString");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekWString(); }, "PeekWString");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekIString(); }, "PeekIString");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekIWString(); }, "PeekIWString");
}

TEST(CSocketData, TypedReadsConsume) {
  CSocketData reader;
  reader.SetData(B({0xFF, 0xFF, 0xFF, 0xFF, 0x54, 0xFF, 0x01, 0x00, 0x07}), 0, 0);
  // Two-byte reads: FFFF is 65535 unsigned and -1 signed; the four-byte read of 54 FF 01 00 gives
  // 0x0001FF54, which is 130900.
  EXPECT_EQ(reader.PeekUInt(), 65535);
  EXPECT_EQ(reader.Cursor(), 2);
  EXPECT_EQ(reader.PeekInt(), -1);
  EXPECT_EQ(reader.PeekLong(), 130900);
  EXPECT_EQ(reader.Cursor(), 8);
  ExpectReadPastEnd(
      reader, [&] { reader.PeekInt(); }, "PeekInt with 1 byte left");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekLong(); }, "PeekLong with 1 byte left");
  EXPECT_EQ(reader.PeekByte(), 7);
  ExpectReadPastEnd(
      reader, [&] { reader.PeekByte(); }, "second PeekByte");
  // The dump shows every held byte, whatever the cursor.
  EXPECT_EQ(reader.DumpHex(), u"FFFFFFFF54FF010007");
}

TEST(CSocketData, TextFields) {
  CSocketData reader;
  reader.SetData(B({0x03, 0x41, 0x42, 0x43}), 0, 0);
  // One count byte, then that many bytes decoded in the client locale.
  EXPECT_EQ(reader.PeekWString(), u"ABC");
  EXPECT_EQ(reader.Cursor(), 4);

  // The count says 5, only 2 bytes follow: no partial read.
  reader.SetData(B({0x05, 0x41, 0x42}), 0, 0);
  ExpectReadPastEnd(
      reader, [&] { reader.PeekWString(); }, "short PeekWString");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekString(); }, "short PeekString");
  EXPECT_EQ(reader.Cursor(), 0);

  // Count 0: empty text, only the count consumed.
  reader.SetData(B({0x00, 0x00, 0x00, 0x02, 0x00, 0x41, 0x00}), 0, 0);
  EXPECT_EQ(reader.PeekWString(), u"");
  EXPECT_EQ(reader.Cursor(), 1);
  EXPECT_EQ(reader.PeekIWString(), u"");
  EXPECT_EQ(reader.Cursor(), 3);
  EXPECT_EQ(reader.PeekIString(), u"A");
  EXPECT_EQ(reader.Cursor(), 7);

  // Long field whose count needs the high byte; and one whose count passes the end.
  Bytes big = B({0x2C, 0x01});
  big.resize(2 + 300, 0x61);
  reader.SetData(big, 0, 0);
  EXPECT_EQ(reader.PeekIWString(), Text(300, u'a'));
  big[1] = 0x02;
  reader.SetData(big, 0, 0);
  ExpectReadPastEnd(
      reader, [&] { reader.PeekIWString(); }, "long PeekIWString");
  ExpectReadPastEnd(
      reader, [&] { reader.PeekIString(); }, "long PeekIString");
  // A single byte cannot hold a two-byte count.
  reader.SetData(B({0x01}), 0, 0);
  ExpectReadPastEnd(
      reader, [&] { reader.PeekIString(); }, "half a long count");

  // Raw reads take UTF-16LE units; locale reads use the reader's client locale.
  reader.SetData(B({0x02, 0x2D, 0x4E, 0x02, 0xA4, 0xA4}), 0, 0);
  EXPECT_EQ(reader.PeekString(), u"中");
  // The later read of A4 A4 is decoded with the locale set here.
  reader.SetClientLocale(1028);
  EXPECT_EQ(reader.PeekWString(), u"中");
}

TEST(CSocketData, DumpHex) {
  CSocketData reader;
  EXPECT_EQ(reader.DumpHex(), u"");
  reader.SetData(B({0x00, 0x0A, 0xFF}), 0, 0);
  EXPECT_EQ(reader.DumpHex(), u"000AFF");
}

}  // namespace
}  // namespace launcher
