/*
 * Tests for ReplyDecoder, which scans arriving bytes for frames that start with 0xFF and hold a
 * request type and a two-byte little-endian body length. It turns each frame into a ReplyOutcome
 * with a hex log line, a reply state, an optional message, the login fields of an acceptance, or a
 * failure. One decoder keeps an incomplete frame between Feed calls until Reset, so whole streams,
 * split streams and single bytes must give the same outcomes. The helpers below build frames and
 * bodies byte by byte, so each expected log line can be traced from the input. Login (0x01) and
 * registration (0x02) replies are checked result code by result code, including truncated,
 * malformed and oversized ones.
 */
#include "account/reply_decoder.h"

#include <gtest/gtest.h>

#include "account/hex_encoding.h"
#include "base/error.h"
#include "base/utf.h"
#include "testkit/scratch_dir.h"
#include "util/dialogs.h"

namespace launcher {
namespace {

using testing::B;

// Style every reply message is expected to carry: an OK button with a warning icon.
constexpr std::int32_t kWarning = MB_OK | MB_ICONWARNING;
// Client version given to every Feed; it comes back, line ending included, as the first argument
// of a version mismatch message.
const Text kVersion = u"1.0.7\r\n";

// Bytes as hex digits for failure messages.
std::string Hx(const Bytes& bytes) { return ToUtf8(HexBytes(bytes)); }

// Marker 0xFF, type, body length low byte then high byte, then the body; a one-byte body {2} of
// type 1 gives FF 01 01 00 02.
Bytes Frame(std::uint8_t type, const Bytes& body) {
  Bytes f = {0xFF, type, static_cast<std::uint8_t>(body.size() & 0xFF),
             static_cast<std::uint8_t>(body.size() >> 8)};
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// Joins the parts in order into one byte run, used both for bodies and for streams of several
// frames.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One count byte, then the bytes; the count is the size cast to a byte, so only texts shorter than
// 256 bytes come out right.
Bytes Field(const std::string& bytes) {
  Bytes f(bytes.size() + 1);
  f[0] = static_cast<std::uint8_t>(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) f[i + 1] = static_cast<std::uint8_t>(bytes[i]);
  return f;
}

// An accepting login body: code 0, LaunchNumber, port, address, launch text.
Bytes Acceptance(std::int32_t number, std::uint16_t port, const std::string& address,
                 const std::string& text) {
  // The number is sent as the four little-endian bytes of its two's complement form and the port
  // as two; 42 and 5800 give 2A 00 00 00 and A8 16.
  const auto n = static_cast<std::uint32_t>(number);
  Bytes body = {0x00,
                static_cast<std::uint8_t>(n),
                static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(n >> 16),
                static_cast<std::uint8_t>(n >> 24),
                static_cast<std::uint8_t>(port & 0xFF),
                static_cast<std::uint8_t>(port >> 8)};
  return Cat({body, Field(address), Field(text)});
}

// Feeds each arrival in turn to the same decoder, so a frame split across arrivals is finished by
// a later one, and collects every outcome in order.
std::vector<ReplyOutcome> FeedAll(ReplyDecoder& decoder, const std::vector<Bytes>& arrivals,
                                  std::int32_t locale = 2052) {
  std::vector<ReplyOutcome> all;
  for (const Bytes& a : arrivals) {
    for (ReplyOutcome& o : decoder.Feed(a, locale, kVersion)) all.push_back(std::move(o));
  }
  return all;
}

// A fresh decoder for a single arrival, so nothing is pending from before.
std::vector<ReplyOutcome> FeedOnce(const Bytes& arrival, std::int32_t locale = 2052) {
  ReplyDecoder decoder;
  return FeedAll(decoder, {arrival}, locale);
}

// Each refusal code of a login reply gives a reply state one above the code and its own warning
// text; codes 7, 9 and 0xFF all fall back to state 8 with one common text.
TEST(ReplyDecoder, LoginResultTable) {
  struct Case {
    Bytes body;
    std::int32_t state;
    std::int32_t textId;  // 0: no message
    std::vector<Text> args;
  } cases[] = {
      {B({1}), 2, 0x1F000004, {}},
      {B({2}), 3, 0x1F000005, {}},
      {B({3}), 4, 0x1F00000F, {}},
      {Cat({B({4}), Field("2.0.0")}), 5, 0x1F000011, {kVersion, u"2.0.0"}},
      {B({5}), 6, 0x1F00000D, {}},
      {Cat({B({6}), Field("\xCE\xAC\xBB\xA4")}), 7, 0x1F000012, {u"维护"}},
      {B({7}), 8, 0x1F00000C, {}},
      {B({9}), 8, 0x1F00000C, {}},
      {B({0xFF, 1, 2, 3}), 8, 0x1F00000C, {}},
      {B({1, 0xAA, 0xBB}), 2, 0x1F000004, {}},  // bytes after the read fields are ignored
  };
  // Each refusal gives exactly one outcome with a message and neither login fields nor a failure;
  // the body is printed in hex on a mismatch.
  for (const Case& c : cases) {
    const auto out = FeedOnce(Frame(0x01, c.body));
    ASSERT_EQ(out.size(), 1u) << Hx(c.body);
    EXPECT_EQ(out[0].requestType, 0x01);
    EXPECT_EQ(out[0].replyState, c.state) << Hx(c.body);
    EXPECT_FALSE(out[0].loginFields);
    EXPECT_FALSE(out[0].failure);
    ASSERT_TRUE(out[0].message) << Hx(c.body);
    EXPECT_EQ(*out[0].message, (ReplyMessage{c.textId, c.args, kWarning})) << Hx(c.body);
  }
}

// Registration codes 0 to 6 give states 1 to 7; code 0 is the success and brings no message, and
// any code from 7 up gives state 8.
TEST(ReplyDecoder, RegistrationResultTable) {
  struct Case {
    Bytes body;
    std::int32_t state;
    std::int32_t textId;
    std::vector<Text> args;
  } cases[] = {
      {B({0}), 1, 0, {}},
      {B({1}), 2, 0x1F000009, {}},
      {B({2}), 3, 0x1F00000B, {}},
      {B({3}), 4, 0x1F00000E, {}},
      {B({4}), 5, 0x1F00000F, {}},
      {B({5}), 6, 0x1F000001, {}},
      {Cat({B({6}), Field("3.0")}), 7, 0x1F000011, {kVersion, u"3.0"}},
      {B({7}), 8, 0x1F00000C, {}},
      {B({200}), 8, 0x1F00000C, {}},
  };
  for (const Case& c : cases) {
    const auto out = FeedOnce(Frame(0x02, c.body));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].replyState, c.state) << Hx(c.body);
    EXPECT_FALSE(out[0].failure);
    EXPECT_FALSE(out[0].loginFields);
    if (c.textId == 0) {
      EXPECT_FALSE(out[0].message) << "a successful registration shows nothing here";
    } else {
      ASSERT_TRUE(out[0].message);
      EXPECT_EQ(*out[0].message, (ReplyMessage{c.textId, c.args, kWarning})) << Hx(c.body);
    }
  }
}

TEST(ReplyDecoder, AcceptanceStoresTheFourFields) {
  // The length byte 14 is 1 code + 4 number + 2 port + 9 address field + 4 text field = 20; the
  // three launch text bytes after their count 03 become six asterisks.
  const auto out = FeedOnce(Frame(0x01, Acceptance(42, 5800, "10.0.0.2", "abc")));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].replyState, 1);
  EXPECT_FALSE(out[0].message);
  ASSERT_TRUE(out[0].loginFields);
  EXPECT_EQ(*out[0].loginFields, (LoginFields{42, 5800, u"10.0.0.2", u"abc"}));
  EXPECT_EQ(out[0].logLine,
            u"C<-FF0114"
            u"00"
            u"002A000000A816"
            u"0831302E302E302E32"
            u"03******");

  // Negative launch number, the top port, texts in the client locale's code page.
  const auto big5 = FeedOnce(Frame(0x01, Acceptance(-5, 65535, "host", "\xA4\xA4")), 1028);
  ASSERT_TRUE(big5[0].loginFields);
  EXPECT_EQ(*big5[0].loginFields, (LoginFields{-5, 65535, u"host", u"中"}));
}

TEST(ReplyDecoder, LogLineOfAKnownReply) {
  // Nothing is masked in a login refusal: the line is C<- followed by every frame byte as two
  // upper-case hex digits.
  const auto out = FeedOnce(B({0xFF, 0x01, 0x01, 0x00, 0x02}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].logLine, u"C<-FF01010002");
}

TEST(ReplyDecoder, TruncatedRepliesChangeNoStoredField) {
  // An acceptance cut anywhere before its last byte; refusals whose detail text is cut.
  const Bytes full = Acceptance(42, 5800, "10.0.0.2", "abc");
  std::vector<std::pair<std::uint8_t, Bytes>> bodies;
  // Every proper prefix of the acceptance body, from the code byte alone up to one byte short of
  // the end.
  for (std::size_t cut = 1; cut < full.size(); ++cut) {
    bodies.emplace_back(0x01, Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
  // Login 4 with no version field, login 6 whose field claims 5 bytes but has 1, registration 6
  // with no field, and registration 6 whose count 0xFF has no bytes.
  bodies.emplace_back(0x01, B({4}));
  bodies.emplace_back(0x01, B({6, 5, 'a'}));
  bodies.emplace_back(0x02, B({6}));
  bodies.emplace_back(0x02, B({6, 0xFF}));
  // A body that cannot be read to its end gives state 8 with the read failure 22222 as the only
  // thing shown, and stores no login fields.
  for (const auto& [type, body] : bodies) {
    const auto out = FeedOnce(Frame(type, body));
    ASSERT_EQ(out.size(), 1u) << Hx(body);
    EXPECT_EQ(out[0].replyState, 8) << Hx(body);
    EXPECT_FALSE(out[0].loginFields) << Hx(body);
    EXPECT_FALSE(out[0].message) << "only the failure is shown: " << Hx(body);
    ASSERT_TRUE(out[0].failure) << Hx(body);
    EXPECT_EQ(out[0].failure->number, 22222);
    EXPECT_FALSE(out[0].failure->description.empty());
    EXPECT_EQ(out[0].failure->style, kWarning);
    // What arrived of an acceptance's launch text (from byte 17 on) is masked.
    Text dump = HexBytes(body);
    // The launch text starts at body byte 17 (code 1 + number 4 + port 2 + address field 9 + its
    // count 1), which is position 34 of the hex dump.
    if (type == 0x01 && body[0] == 0 && body.size() > 17) {
      dump.replace(34, dump.size() - 34, Text(dump.size() - 34, u'*'));
    }
    // Expected line: the header with the body length as a little-endian word, then the body dump.
    EXPECT_EQ(out[0].logLine, u"C<-FF" + HexByte(type) +
                                  HexWordLE(static_cast<std::int32_t>(body.size())) + dump);
  }
}

// The session token (the launch text) never reaches the log: in a login reply with code 0 its
// bytes are dumped as "**", whatever else the reply holds; the line keeps its length.
TEST(ReplyDecoder, LogLineMasksTheLaunchTextOfAcceptances) {
  const Bytes token = Field("TOKEN-5f3a");  // hex 544F4B454E2D35663361
  struct Case {
    const char* what;
    Bytes stream;
    Text logLine;
  } cases[] = {
      {"acceptance", Frame(0x01, Acceptance(42, 5800, "10.0.0.2", "TOKEN-5f3a")),
       u"C<-FF011B00" u"00" u"2A000000" u"A816" u"0831302E302E302E32" u"0A" +
           Text(20, u'*')},
      {"acceptance refused for a control character in the address",
       Frame(0x01, Cat({B({0, 1, 0, 0, 0, 80, 0}), Field("a\r"), token})),
       u"C<-FF011500" u"00" u"01000000" u"5000" u"02610D" u"0A" + Text(20, u'*')},
      {"empty address and launch text", Frame(0x01, Acceptance(1, 1, "", "")),
       u"C<-FF010900" u"00" u"01000000" u"0100" u"00" u"00"},
      {"launch text cut short", Frame(0x01, Cat({B({0, 1, 0, 0, 0, 80, 0}), Field("h"),
                                                  B({10, 'T', 'O'})})),
       u"C<-FF010C00" u"00" u"01000000" u"5000" u"0168" u"0A" u"****"},
      {"a zero length hands the reader the next frame too: only the token is masked",
       Cat({B({0xFF, 0x01, 0x00, 0x00}), Acceptance(7, 1, "h", "TK"), Frame(0x01, B({2}))}),
       u"C<-FF010000" u"00" u"07000000" u"0100" u"0168" u"02" u"****" u"FF01010002"},
      {"refusal with a detail text", Frame(0x01, Cat({B({6}), token})),
       u"C<-FF010C00" u"06" u"0A544F4B454E2D35663361"},
      {"registration success", Frame(0x02, Cat({B({0}), B({0, 0, 0, 0, 0, 0}), token})),
       u"C<-FF021200" u"00" u"000000000000" u"0A544F4B454E2D35663361"},
  };
  for (const Case& c : cases) {
    const auto out = FeedOnce(c.stream);
    ASSERT_FALSE(out.empty()) << c.what;
    EXPECT_EQ(out[0].logLine, c.logLine) << c.what;
    // stream[4] is the code byte after the four-byte header; only acceptances whose expected line
    // is masked are checked for the token's hex.
    if (c.stream[1] == 0x01 && c.stream[4] == 0 && c.logLine.find(u'*') != Text::npos) {
      EXPECT_EQ(out[0].logLine.find(u"544F4B"), Text::npos) << c.what;
      // The token is still what the launch gets.
      if (out[0].loginFields) {
        EXPECT_FALSE(out[0].loginFields->launchText.empty()) << c.what;
      }
    }
  }
}

TEST(ReplyDecoder, AnAcceptanceTheGameWouldNotGetAsSentIsRefused) {
  struct Case {
    std::string address, text;
    bool accepted;
  } cases[] = {
      {std::string("10.0.0.2\0", 9), "abc", false},
      {"10.0.0.2", std::string("a\0b", 3), false},
      {"10.0.0.2\r\nIP2=1.2.3.4", "abc", false},
      {"10.0.0.2", "abc\x1F", false},
      {"\t10.0.0.2", "abc", false},
      {"10.0.0.2", "a b", true},  // U+0020 is no control character
      {"10.0.0.2",
       "a\x7F"
       "b",
       true},  // nor is DEL: only U+0000 to U+001F are refused
      {"", "", true},
      // The launch text is split at blanks and joined again on its way to the game.
      {"10.0.0.2", "a  b", false},
      {"10.0.0.2", " a b ", true},  // a single blank at either end comes back as it was
      {"10.0.0.2", "say \"hi\"", false},
      {"10.0.0.2", "'quoted' \\path\\ 100% ^&|<>", true},
      {"10.0.0.2\"", "abc", true},  // the address goes to version.ini, not the command line
  };
  // A refused acceptance is not a read failure: it carries the common text 0x1F00000C, no failure
  // and no login fields.
  for (const Case& c : cases) {
    const auto out = FeedOnce(Frame(0x01, Acceptance(1, 80, c.address, c.text)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].failure);
    if (c.accepted) {
      EXPECT_EQ(out[0].replyState, 1) << c.address << "|" << c.text;
      EXPECT_TRUE(out[0].loginFields);
      EXPECT_FALSE(out[0].message);
    } else {
      EXPECT_EQ(out[0].replyState, 8) << c.address << "|" << c.text;
      EXPECT_FALSE(out[0].loginFields);
      ASSERT_TRUE(out[0].message);
      EXPECT_EQ(*out[0].message, (ReplyMessage{0x1F00000C, {}, kWarning}));
    }
  }
}

// Bytes before a 0xFF marker, between frames too, are passed over without an outcome; 0xFE is not
// taken as a marker.
TEST(ReplyDecoder, ScanSkipsBytesAndHandlesFramesInOrder) {
  const Bytes stream = Cat({B({0x00, 0x41, 0xFE}), Frame(0x01, B({2})), B({0x13}),
                            Frame(0x03, B({9, 9})), Frame(0x02, B({1}))});
  const auto out = FeedOnce(stream);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].logLine, u"C<-FF01010002");
  EXPECT_EQ(out[0].replyState, 3);
  // An unknown request type is logged and otherwise ignored.
  EXPECT_EQ(out[1].logLine, u"C<-FF0302000909");
  EXPECT_FALSE(out[1].replyState);
  EXPECT_FALSE(out[1].message);
  EXPECT_FALSE(out[1].failure);
  EXPECT_EQ(out[2].replyState, 2);
  EXPECT_EQ(out[2].message->textId, 0x1F000009);
}

TEST(ReplyDecoder, SplitFramesAreReassembledAtEveryCut) {
  const Bytes first = Frame(0x01, Acceptance(42, 5800, "10.0.0.2", "abc"));
  const Bytes second = Frame(0x02, Cat({B({6}), Field("x")}));
  // A junk byte, an acceptance, a registration refusal with a detail text, and a login reply with
  // code 9.
  const Bytes stream = Cat({B({0x20}), first, second, Frame(0x01, B({9}))});
  const auto whole = FeedOnce(stream);
  ASSERT_EQ(whole.size(), 3u);
  // Every first cut a, and every third second cut from a on, must give the same outcomes as one
  // arrival and leave nothing pending.
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    for (std::size_t b = a; b <= stream.size(); b += 3) {
      ReplyDecoder decoder;
      const auto pieces =
          FeedAll(decoder, {Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(a)),
                            Bytes(stream.begin() + static_cast<std::ptrdiff_t>(a),
                                  stream.begin() + static_cast<std::ptrdiff_t>(b)),
                            Bytes(stream.begin() + static_cast<std::ptrdiff_t>(b), stream.end())});
      EXPECT_EQ(pieces, whole) << "cut at " << a << " and " << b;
      EXPECT_EQ(decoder.PendingSize(), 0u);
    }
  }
  // One byte per arrival: nothing comes out before a frame's last byte.
  ReplyDecoder decoder;
  std::vector<ReplyOutcome> bytewise;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    auto out = decoder.Feed(Bytes{stream[i]}, 2052, kVersion);
    const std::size_t n = i + 1;
    // Frames end after the junk byte plus the first frame, after the second frame, and at the last
    // byte of the stream.
    const bool frameEnds =
        n == 1 + first.size() || n == 1 + first.size() + second.size() || n == stream.size();
    EXPECT_EQ(out.size(), frameEnds ? 1u : 0u) << "byte " << i;
    for (auto& o : out) bytewise.push_back(std::move(o));
  }
  EXPECT_EQ(bytewise, whole);
}

TEST(ReplyDecoder, IncompleteHeadersAndBodiesWait) {
  for (const Bytes& partial :
       {B({0xFF}), B({0xFF, 0x01}), B({0xFF, 0x01, 0x01}), B({0xFF, 0x01, 0x01, 0x00}),
        B({0x00, 0xFF, 0x01, 0x05, 0x00, 1, 2})}) {
    ReplyDecoder decoder;
    EXPECT_TRUE(decoder.Feed(partial, 2052, kVersion).empty()) << Hx(partial);
    EXPECT_GT(decoder.PendingSize(), 0u);
    // A reconnect drops what was kept: the next connection's bytes start afresh.
    decoder.Reset();
    EXPECT_EQ(decoder.PendingSize(), 0u);
    const auto out = decoder.Feed(Frame(0x01, B({2})), 2052, kVersion);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].logLine, u"C<-FF01010002");
  }
  ReplyDecoder decoder;
  // An empty arrival gives no outcome.
  EXPECT_TRUE(decoder.Feed({}, 2052, kVersion).empty());
}

TEST(ReplyDecoder, LengthLimit) {
  // 0x7FFF is the longest body a reply may declare; it waits until every byte is there.
  Bytes body(0x7FFF, 0x61);
  // Code 1 makes the body a refusal with state 2; the rest is filler.
  body[0] = 1;
  const Bytes frame = Frame(0x01, body);
  ReplyDecoder decoder;
  EXPECT_TRUE(decoder.Feed(Bytes(frame.begin(), frame.end() - 1), 2052, kVersion).empty());
  const auto out = decoder.Feed(Bytes{frame.back()}, 2052, kVersion);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].replyState, 2);
  // Three characters of C<-, eight hex digits of header and two per body byte.
  EXPECT_EQ(out[0].logLine.size(), 3u + 8 + 2 * 0x7FFF);

  // A high length byte of 0x80 or more is refused as soon as it arrives, and nothing of the
  // frame is dispatched, whatever follows.
  for (std::uint8_t type : {0x01, 0x02, 0x03}) {
    // Declared lengths 0x8000 and 0xFFFF, and 0x8000 followed by a valid frame that must not come
    // out either.
    for (const Bytes& arrival : {B({0xFF, type, 0x00, 0x80}), B({0xFF, type, 0xFF, 0xFF, 0x00}),
                                 Cat({B({0xFF, type, 0x00, 0x80}), Frame(0x01, B({2}))})}) {
      ReplyDecoder d;
      const auto bad = d.Feed(arrival, 2052, kVersion);
      ASSERT_EQ(bad.size(), 1u) << Hx(arrival);
      EXPECT_TRUE(bad[0].logLine.empty());
      ASSERT_TRUE(bad[0].failure);
      EXPECT_EQ(bad[0].failure->number, kErrOverflow);
      EXPECT_FALSE(bad[0].message);
      EXPECT_FALSE(bad[0].loginFields);
      // Only login and registration types get a reply state from this, 8; type 0x03 gets none.
      EXPECT_EQ(bad[0].replyState, type == 0x03 ? std::nullopt : std::optional<std::int32_t>(8));
      EXPECT_EQ(d.PendingSize(), 0u);
    }
  }
}

TEST(ReplyDecoder, ZeroLengthHandsTheReaderTheRest) {
  // The reader takes everything after the header; the scan still resumes after the header and
  // so meets the second frame too.
  const auto out = FeedOnce(B({0xFF, 0x02, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x00, 0x01}));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].logLine, u"C<-FF020000FF02010001");
  EXPECT_EQ(out[0].replyState, 8);  // code 0xFF
  EXPECT_EQ(out[1].logLine, u"C<-FF02010001");
  EXPECT_EQ(out[1].replyState, 2);

  // Nothing after the header: the code cannot be read.
  const auto empty = FeedOnce(B({0xFF, 0x01, 0x00, 0x00}));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].logLine, u"C<-FF010000");
  ASSERT_TRUE(empty[0].failure);
  EXPECT_EQ(empty[0].replyState, 8);
}

TEST(ReplyDecoder, FailureDropsTheRestOfTheArrivalOnly) {
  ReplyDecoder decoder;
  const auto first = decoder.Feed(
      Cat({Frame(0x01, B({4, 9})), Frame(0x02, B({1})), B({0xFF, 0x01})}), 2052, kVersion);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].failure);
  EXPECT_EQ(decoder.PendingSize(), 0u);
  // The next arrival is decoded as usual.
  const auto next = decoder.Feed(Frame(0x02, B({1})), 2052, kVersion);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].replyState, 2);
}

TEST(ReplyDecoder, BytesInvalidInTheCodePageDecodeVisibly) {
  // A lone lead byte at the end of a detail text: the code page's default character, never a
  // read past the field.
  const auto out = FeedOnce(Frame(0x01, Cat({B({6}), Field("ok\x81"), B({0x81, 0x81})})));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_TRUE(out[0].message);
  EXPECT_EQ(out[0].message->args, std::vector<Text>{u"ok?"});
}

TEST(ReplyDecoder, SocketError) {
  // C==, the first number in decimal, 0x and the second in upper-case hex without padding, then
  // the text; a negative second number shows its 32-bit two's complement.
  EXPECT_EQ(SocketErrorLogLine(10061, 0x274D, u"Connection refused"),
            u"C==10061:0x274D:Connection refused");
  EXPECT_EQ(SocketErrorLogLine(10054, 0, u""), u"C==10054:0x0:");
  EXPECT_EQ(SocketErrorLogLine(-1, -2147467259, u"x"), u"C==-1:0x80004005:x");
  // As an outcome a socket error also sets state -1 and the warning text 0x1F000006.
  const ReplyOutcome o = SocketErrorOutcome(10060, 0x274C, u"Timed out");
  EXPECT_EQ(o.logLine, u"C==10060:0x274C:Timed out");
  EXPECT_EQ(o.replyState, -1);
  ASSERT_TRUE(o.message);
  EXPECT_EQ(*o.message, (ReplyMessage{0x1F000006, {}, kWarning}));
}

}  // namespace
}  // namespace launcher
