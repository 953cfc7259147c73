// The converters: results on good and malformed input, and the sizing contract the launcher's
// two-pass conversion depends on (the sizing call returns exactly what the writing call writes;
// a short destination gets whole characters only and nothing beyond its capacity).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/kvlapi.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using testing::B;
constexpr char16_t kFffd = 0xFFFD;
constexpr std::uint8_t kGuard = 0xCC;

// Converts with a capacity; checks that nothing beyond the reported count (nor the capacity)
// was written, and returns the written part.
Bytes ConvertInto(std::int32_t code, const void* src, std::int32_t units, std::int32_t capacity,
                  std::size_t unit_size) {
  Bytes out((static_cast<std::size_t>(capacity) + 4) * unit_size, kGuard);
  const std::int32_t n = Kvl().cpConvertEncoding(code, src, units, out.data(), capacity);
  EXPECT_GE(n, 0);
  EXPECT_LE(n, capacity);
  for (std::size_t i = static_cast<std::size_t>(n) * unit_size; i < out.size(); ++i)
    EXPECT_EQ(out[i], kGuard) << "written past the count at byte " << i;
  out.resize(static_cast<std::size_t>(n) * unit_size);
  return out;
}

// The launcher's two-pass conversion, with its checks.
Bytes TwoPass(std::int32_t from, std::int32_t to, const void* src, std::int32_t units) {
  const std::int32_t code = Kvl().cpMakeTrCode(from, to);
  EXPECT_NE(code, 0);
  const std::size_t unit_size = to == KVL_ENC_UTF16LE ? 2 : 1;
  const std::int32_t needed = Kvl().cpConvertEncoding(code, src, units, nullptr, 0);
  std::uint8_t scratch[4] = {kGuard, kGuard, kGuard, kGuard};
  EXPECT_EQ(Kvl().cpConvertEncoding(code, src, units, scratch, 0), needed)
      << "capacity 0 is a sizing call";
  EXPECT_EQ(scratch[0], kGuard);
  const Bytes out = ConvertInto(code, src, units, needed, unit_size);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(needed) * unit_size);
  return out;
}

Text BytesText(const Bytes& b) {
  Text t(b.size() / 2, u'\0');
  std::memcpy(t.data(), b.data(), t.size() * 2);
  return t;
}

// Byte encodings into the caller's text: the four named converters and the code route agree.
TEST(KvlConverters, DecodeToUtf16) {
  struct Case {
    const char* what;
    std::int32_t from;
    Bytes input;
    Text expected;
  } cases[] = {
      {"utf8 ascii", KVL_ENC_UTF8, B({0x41, 0x42}), u"AB"},
      {"utf8 mark kept", KVL_ENC_UTF8, B({0xEF, 0xBB, 0xBF, 0x41}), u"\uFEFFA"},
      {"utf8 chinese", KVL_ENC_UTF8, B({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}), u"中文"},
      {"utf8 outside bmp", KVL_ENC_UTF8, B({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
      {"utf8 stray continuation", KVL_ENC_UTF8, B({0x41, 0x80, 0x42}), {u'A', kFffd, u'B'}},
      {"utf8 cut 3-byte in middle", KVL_ENC_UTF8, B({0xE4, 0xB8, 0x41}), {kFffd, u'A'}},
      {"utf8 cut 3-byte at end", KVL_ENC_UTF8, B({0x41, 0xE4, 0xB8}), {u'A', kFffd}},
      {"utf8 overlong", KVL_ENC_UTF8, B({0xC0, 0xAF}), {kFffd, kFffd}},
      {"utf8 encoded surrogate", KVL_ENC_UTF8, B({0xED, 0xA0, 0x80}), {kFffd, kFffd, kFffd}},
      {"utf8 above U+10FFFF", KVL_ENC_UTF8, B({0xF4, 0x90, 0x80, 0x80}),
       {kFffd, kFffd, kFffd, kFffd}},
      {"utf16be pair", KVL_ENC_UTF16BE, B({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}), u"A\U0001F600"},
      {"utf16be odd length", KVL_ENC_UTF16BE, B({0x00, 0x41, 0x00}), {u'A', kFffd}},
      {"utf16be single byte", KVL_ENC_UTF16BE, B({0x41}), {kFffd}},
      {"utf16be lone lead", KVL_ENC_UTF16BE, B({0xD8, 0x00, 0x00, 0x41}), {kFffd, u'A'}},
      {"utf16be lone trail", KVL_ENC_UTF16BE, B({0xDC, 0x00}), {kFffd}},
      {"utf32le", KVL_ENC_UTF32LE, B({0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00}), u"A\U0001F600"},
      {"utf32le above U+10FFFF", KVL_ENC_UTF32LE, B({0, 0, 0x11, 0, 0x41, 0, 0, 0}),
       {kFffd, u'A'}},
      {"utf32le surrogate", KVL_ENC_UTF32LE, B({0x00, 0xD8, 0, 0}), {kFffd}},
      {"utf32le 2 bytes left over", KVL_ENC_UTF32LE, B({0x41, 0, 0, 0, 0x42, 0}), {u'A', kFffd}},
      {"utf32be", KVL_ENC_UTF32BE, B({0, 0, 0, 0x41, 0, 0x01, 0xF6, 0x00}), u"A\U0001F600"},
      {"utf32be 3 bytes left over", KVL_ENC_UTF32BE, B({0, 0, 0}), {kFffd}},
      {"gb18030 two-byte", KVL_ENC_GB18030, B({0xD6, 0xD0, 0xCE, 0xC4, 0x41}), u"中文A"},
      {"gb18030 four-byte bmp", KVL_ENC_GB18030, B({0x81, 0x30, 0x81, 0x30}), u"\u0080"},
      {"gb18030 four-byte astral", KVL_ENC_GB18030, B({0x94, 0x39, 0xFC, 0x36}), u"\U0001F600"},
      {"gb18030 cut at end", KVL_ENC_GB18030, B({0x41, 0xD6}), {u'A', kFffd}},
      {"gb18030 cut four-byte", KVL_ENC_GB18030, B({0x81, 0x30, 0x81}), {kFffd}},
  };
  const kvl_utf_to_utf16_fn named[6] = {nullptr, Kvl().UTF8ToUTF16, nullptr, Kvl().UTF16BEToUTF16,
                                        Kvl().UTF32ToUTF16, Kvl().UTF32BEToUTF16};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto units = static_cast<std::int32_t>(c.input.size());
    EXPECT_EQ(BytesText(TwoPass(c.from, KVL_ENC_UTF16LE, c.input.data(), units)), c.expected);
    if (c.from < 6) {
      const kvl_utf_to_utf16_fn fn = named[c.from];
      const std::int32_t n = fn(c.input.data(), units, nullptr, 0);
      ASSERT_EQ(n, static_cast<std::int32_t>(c.expected.size()));
      Text out(static_cast<std::size_t>(n) + 1, u'#');
      EXPECT_EQ(fn(c.input.data(), units, out.data(), n), n);
      EXPECT_EQ(out, c.expected + u"#");
    }
  }
}

// The caller's text into each byte encoding (the launcher's EncodeText direction).
TEST(KvlConverters, EncodeFromUtf16) {
  struct Case {
    const char* what;
    std::int32_t to;
    Text input;
    Bytes expected;
  } cases[] = {
      {"gb18030", KVL_ENC_GB18030, u"中文A", B({0xD6, 0xD0, 0xCE, 0xC4, 0x41})},
      {"gb18030 four-byte", KVL_ENC_GB18030, u"\u0080\U0001F600",
       B({0x81, 0x30, 0x81, 0x30, 0x94, 0x39, 0xFC, 0x36})},
      {"utf8", KVL_ENC_UTF8, u"A中\U0001F600",
       B({0x41, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80})},
      {"utf16be", KVL_ENC_UTF16BE, u"A\U0001F600", B({0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00})},
      {"utf32le", KVL_ENC_UTF32LE, u"A\U0001F600", B({0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00})},
      {"utf32be", KVL_ENC_UTF32BE, u"A\U0001F600", B({0, 0, 0, 0x41, 0, 0x01, 0xF6, 0x00})},
      {"no mark added", KVL_ENC_UTF16BE, u"\uFEFF", B({0xFE, 0xFF})},
      {"utf8 lone lead", KVL_ENC_UTF8, {u'A', 0xD800, u'B'}, B({0x41, 0xEF, 0xBF, 0xBD, 0x42})},
      {"utf8 lone trail at end", KVL_ENC_UTF8, {u'A', 0xDC00}, B({0x41, 0xEF, 0xBF, 0xBD})},
      {"utf16be lone trail", KVL_ENC_UTF16BE, {0xDC00, u'A'}, B({0xFF, 0xFD, 0x00, 0x41})},
      {"utf32le lone lead", KVL_ENC_UTF32LE, {0xD800}, B({0xFD, 0xFF, 0, 0})},
      {"gb18030 lone lead", KVL_ENC_GB18030, {0xD83D, u'A'}, B({0x84, 0x31, 0xA4, 0x37, 0x41})},
      {"nul is a character", KVL_ENC_UTF8, Text(u"A\0B", 3), B({0x41, 0x00, 0x42})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TwoPass(KVL_ENC_UTF16LE, c.to, c.input.data(),
                      static_cast<std::int32_t>(c.input.size())),
              c.expected);
  }
}

TEST(KvlConverters, ByteToByteAndIdentity) {
  const Bytes gb = B({0xD6, 0xD0, 0x94, 0x39, 0xFC, 0x36});
  const Bytes utf8 = B({0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80});
  EXPECT_EQ(TwoPass(KVL_ENC_GB18030, KVL_ENC_UTF8, gb.data(), 6), utf8);
  EXPECT_EQ(TwoPass(KVL_ENC_UTF8, KVL_ENC_GB18030, utf8.data(), 7), gb);
  // Same encoding on both sides repairs malformed bytes...
  const Bytes bad = B({0x41, 0xFF});
  EXPECT_EQ(TwoPass(KVL_ENC_UTF8, KVL_ENC_UTF8, bad.data(), 2), B({0x41, 0xEF, 0xBF, 0xBD}));
  // ...except the caller's own text, which is copied unit for unit.
  const Text lone = {u'A', 0xD800};
  EXPECT_EQ(BytesText(TwoPass(KVL_ENC_UTF16LE, KVL_ENC_UTF16LE, lone.data(), 2)), lone);
}

// Every capacity from 1 to the full size: whole characters only, a prefix of the full result,
// and the count the smaller call reports is the count it wrote.
TEST(KvlConverters, ShortDestinationGetsWholeCharacters) {
  const Text text = u"A中\U0001F600é\u0080Z";  // 1-, 2-, 3- and 4-byte characters
  for (std::int32_t to : {KVL_ENC_UTF16LE, KVL_ENC_UTF8, KVL_ENC_UTF16BE, KVL_ENC_UTF32LE,
                          KVL_ENC_UTF32BE, KVL_ENC_GB18030}) {
    SCOPED_TRACE(to);
    const std::int32_t code = Kvl().cpMakeTrCode(KVL_ENC_UTF16LE, to);
    const std::size_t unit_size = to == KVL_ENC_UTF16LE ? 2 : 1;
    const Bytes full = TwoPass(KVL_ENC_UTF16LE, to, text.data(), 7);
    // Character boundaries, from converting each character on its own.
    std::vector<std::size_t> boundaries = {0};
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t len = (text[i] >= 0xD800 && text[i] < 0xDC00) ? 2 : 1;
      boundaries.push_back(boundaries.back() +
                           TwoPass(KVL_ENC_UTF16LE, to, text.data() + i, static_cast<std::int32_t>(len))
                                   .size() / unit_size);
      i += len;
    }
    ASSERT_EQ(boundaries.back() * unit_size, full.size());
    for (std::size_t cap = 1; cap <= boundaries.back(); ++cap) {
      std::size_t expected = 0;
      for (std::size_t b : boundaries)
        if (b <= cap) expected = b;
      const Bytes part = ConvertInto(code, text.data(), 7, static_cast<std::int32_t>(cap), unit_size);
      EXPECT_EQ(part.size(), expected * unit_size) << "capacity " << cap;
      EXPECT_EQ(part, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(part.size())));
    }
  }
}

TEST(KvlConverters, RejectsUnknownEncodingsAndBadArguments) {
  const KvlApi& k = Kvl();
  for (auto [from, to] : {std::pair{2, 7}, {0, 2}, {65001, 2}, {2, 54936}, {-1, 1}, {257, 2}})
    EXPECT_EQ(k.cpMakeTrCode(from, to), 0) << from << " -> " << to;
  const char src[] = "AB";
  char16_t out[8] = {};
  EXPECT_EQ(k.cpConvertEncoding(0, src, 2, nullptr, 0), 0);
  EXPECT_EQ(k.cpConvertEncoding(0, src, 2, out, 8), 0);
  EXPECT_EQ(k.cpConvertEncoding(0x12345, src, 2, nullptr, 0), 0);  // not a code we made
  EXPECT_EQ(k.cpConvertEncoding(-1, src, 2, nullptr, 0), 0);
  const std::int32_t code = k.cpMakeTrCode(KVL_ENC_UTF8, KVL_ENC_UTF16LE);
  ASSERT_NE(code, 0);
  EXPECT_EQ(k.cpConvertEncoding(code, src, -1, nullptr, 0), 0);
  EXPECT_EQ(k.cpConvertEncoding(code, nullptr, 2, nullptr, 0), 0);
  EXPECT_EQ(k.cpConvertEncoding(code, src, 2, out, -5), 0);
  EXPECT_EQ(k.cpConvertEncoding(code, src, 0, nullptr, 0), 0);  // empty source, empty result
  EXPECT_EQ(k.cpConvertEncoding(code, nullptr, 0, out, 8), 0);
  EXPECT_EQ(k.UTF8ToUTF16(nullptr, 4, nullptr, 0), 0);
  EXPECT_EQ(k.UTF32ToUTF16(reinterpret_cast<const std::uint8_t*>(src), -4, nullptr, 0), 0);
  EXPECT_EQ(out[0], 0) << "a refused call writes nothing";
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

// The writing call may reuse what the sizing call converted, but only for the very same bytes:
// a buffer changed in place between the two calls is converted afresh, and a writing call
// without a sizing call before it converts on its own.
TEST(KvlConverters, WritingCallNeverReusesAStaleResult) {
  const std::int32_t code = Kvl().cpMakeTrCode(KVL_ENC_GB18030, KVL_ENC_UTF16LE);
  Bytes source = B({0xD6, 0xD0, 0xCE, 0xC4});  // 中文
  ASSERT_EQ(Kvl().cpConvertEncoding(code, source.data(), 4, nullptr, 0), 2);
  source = B({0x41, 0x42, 0x43, 0x44});  // same address and length, other bytes
  char16_t out[4] = {};
  ASSERT_EQ(Kvl().cpConvertEncoding(code, source.data(), 4, out, 4), 4);
  EXPECT_EQ(Text(out, 4), u"ABCD");
  // A second writing call of the first text, with no sizing call between.
  source = B({0xD6, 0xD0, 0xCE, 0xC4});
  ASSERT_EQ(Kvl().cpConvertEncoding(code, source.data(), 4, out, 4), 2);
  ASSERT_EQ(Kvl().cpConvertEncoding(code, source.data(), 4, out, 4), 2);
  EXPECT_EQ(Text(out, 2), u"中文");
  // The other direction, with another code between the two passes of the first.
  const std::int32_t encode = Kvl().cpMakeTrCode(KVL_ENC_UTF16LE, KVL_ENC_GB18030);
  const Text text = u"中文";
  ASSERT_EQ(Kvl().cpConvertEncoding(encode, text.data(), 2, nullptr, 0), 4);
  ASSERT_EQ(Kvl().cpConvertEncoding(code, source.data(), 4, out, 4), 2);
  std::uint8_t bytes[4] = {};
  ASSERT_EQ(Kvl().cpConvertEncoding(encode, text.data(), 2, bytes, 4), 4);
  EXPECT_EQ(Bytes(bytes, bytes + 4), B({0xD6, 0xD0, 0xCE, 0xC4}));
}

}  // namespace
}  // namespace launcher
