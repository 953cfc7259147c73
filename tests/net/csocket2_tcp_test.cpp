// CSocket2 as a TCP client against raw loopback peers: argument and state checks, the events of
// a whole exchange, typed reads, sending with would-block, failures reported as events.
#include <gtest/gtest.h>

#include <thread>

#include "base/error.h"
#include "net/csocket2.h"
#include "net/winsock_service.h"
#include "net_test_support.h"
#include "testkit/recording_services.h"
#include "util/dialogs.h"

namespace launcher {
namespace {

using namespace launcher::testing;

// Exercises CSocket2 as a TCP client against raw loopback peers. ConnectPair gives a connected
// client, its EventLog and the raw peer, and PumpUntil drives the notifications that raise the
// events. The tests check that out-of-range or out-of-state calls throw LauncherError with a fixed
// number, description and source. They also check the typed layouts GetData and PeekData read, the
// byte image SendData writes for each Variant type, and queueing when a send would block.
// Connection failures arrive later as Error events, and handlers may close or destroy the object
// inside their own events. kRange holds the description that comes with error 40014.
constexpr char16_t kRange[] =
    u"The argument passed to a function was not in the correct format or in the specified range.";

// The check fails if call returns normally. Otherwise the number, description and source are
// compared after conversion with Str.
template <typename F>
void ExpectFailure(F&& call, std::int32_t number, const Text& description, const Text& source) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << number;
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), number);
    EXPECT_EQ(Str(e.Description()), Str(description));
    EXPECT_EQ(Str(e.Source()), Str(source));
  }
}

TEST(CSocket2Arguments, PortsOutsideTheirRangesAreRefused) {
  CSocket2 s;
  struct Case {
    std::int32_t port;
    bool connectOk;
    bool localOk;
  };
  // Port 0 is accepted as a local port, where the system chooses, but not as a Connect2 target.
  // 65536 and -1 are refused everywhere, and 65535 is accepted everywhere.
  for (const Case& c : {Case{0, false, true}, Case{65536, false, false}, Case{-1, false, false},
                        Case{65535, true, true}}) {
    SCOPED_TRACE(c.port);
    if (!c.connectOk)
      ExpectFailure([&] { s.Connect2(Variant(u"host.invalid"), Variant::Long(c.port)); }, 40014,
                    kRange, u"CSocket2.Connect");
    if (c.localOk) {
      s.SetLocalPort(c.port);
      EXPECT_EQ(s.LocalPort(), c.port);
    } else {
      ExpectFailure([&] { s.SetLocalPort(c.port); }, 40014, kRange, u"CSocket2.LocalPort");
      ExpectFailure([&] { s.SetRemotePort(c.port); }, 40014, kRange, u"CSocket2.RemotePort");
    }
  }
  // The host is stored before the port is refused.
  EXPECT_EQ(Str(s.RemoteHost()), "host.invalid");
  // A port passed as text is refused with 40018, not converted, and the object stays closed after
  // every refused call.
  ExpectFailure([&] { s.Connect2(Variant(u"x"), Variant(u"80")); }, 40018,
                u"Unsupported variant type.", u"CSocket2.Connect");
  EXPECT_EQ(s.State(), sckClosed);
}

TEST(CSocket2State, CallsOutsideTheirStatesFail) {
  CSocket2 closed;
  Variant data;
  // On a closed object, sending, reading and peeking all fail with 40006.
  ExpectFailure([&] { closed.SendData(Variant(u"x")); }, 40006,
                u"Wrong protocol or connection state for the requested transaction or request",
                u"CSocket2.SendData");
  ExpectFailure([&] { closed.GetData(data); }, 40006,
                u"Wrong protocol or connection state for the requested transaction or request",
                u"CSocket2.GetData");
  ExpectFailure([&] { closed.PeekData(data); }, 40006,
                u"Wrong protocol or connection state for the requested transaction or request",
                u"CSocket2.PeekData");

  auto pair = ConnectPair();
  CSocket2& c = *pair->client;
  const Text invalid = u"Invalid operation at current state";
  // On a connected object, every setting or setup call fails with 40020, each naming its own
  // source.
  ExpectFailure([&] { c.Connect2(Variant(u"127.0.0.1"), Variant::Long(80)); }, 40020, invalid,
                u"CSocket2.Connect");
  ExpectFailure([&] { c.SetLocalPort(1); }, 40020, invalid, u"CSocket2.LocalPort");
  ExpectFailure([&] { c.SetRemotePort(1); }, 40020, invalid, u"CSocket2.RemotePort");
  ExpectFailure([&] { c.SetRemoteHost(u"x"); }, 40020, invalid, u"CSocket2.RemoteHost");
  ExpectFailure([&] { c.SetProtocol(UDP); }, 40020, invalid, u"CSocket2.Protocol");
  ExpectFailure([&] { c.Bind2(); }, 40020, invalid, u"CSocket2.Bind");
  ExpectFailure([&] { c.Listen(); }, 40020, invalid, u"CSocket2.Listen");
  ExpectFailure([&] { c.Accept2(1); }, 40020, invalid, u"CSocket2.Accept");
  EXPECT_EQ(c.State(), sckConnected);  // a refused call changes nothing
}

// One whole exchange, in both families: connect, two arrivals accumulating, a read, the
// peer's close, and the close of the object.
class CSocket2Exchange : public ::testing::TestWithParam<std::int32_t> {};

// Runs once per address family. The IPv6 run is skipped where ::1 is not available.
TEST_P(CSocket2Exchange, EventsFollowTheConversation) {
  const std::int32_t family = GetParam();
  if (family == platform::kAfInet6 && !Ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 here";
  auto pair = ConnectPair(family);
  CSocket2& c = *pair->client;
  EventLog& log = pair->events;
  EXPECT_EQ(Str(c.RemoteHostIP()), family == platform::kAfInet ? "127.0.0.1" : "::1");
  EXPECT_GT(c.RemotePort(), 0);
  EXPECT_GT(c.SendChunkSize(), 0);
  EXPECT_GT(c.ReceiveChunkSize(), 0);

  pair->peer.SendAll(Pattern(10));
  ASSERT_TRUE(PumpUntil([&] { return log.Has("DataArrival 10"); }));
  pair->peer.SendAll(Pattern(6, 10));
  // The count in DataArrival is the total buffered. The first 10 bytes were not read, so the
  // second arrival reports 10 + 6 = 16.
  ASSERT_TRUE(PumpUntil([&] { return log.Has("DataArrival 16"); }));
  EXPECT_EQ(c.BytesReceived(), 16);

  // As the launcher reads: into a byte-array variable, whose type wins over the Byte asked for.
  Variant data = Variant::ByteArray({});
  Variant maxLen = Variant::Long(100);
  // A maxLen of 100 is more than the 16 buffered, so all 16 are taken and the buffer empties.
  EXPECT_EQ(c.GetData(data, vbByte, &maxLen), 16);
  EXPECT_EQ(data.As<Bytes>(), Pattern(16));
  EXPECT_EQ(c.BytesReceived(), 0);

  c.SendData(Variant::ByteArray(Pattern(5)));
  EXPECT_EQ(pair->peer.ReceiveExactly(5), Pattern(5));

  pair->peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return log.Has("CloseSck"); }));
  // The peer's close puts the client in sckClosing. CloseSck then moves it to sckClosed, releases
  // the handle (-1) and blanks the remote IP.
  EXPECT_EQ(c.State(), sckClosing);
  c.CloseSck();
  EXPECT_EQ(c.State(), sckClosed);
  EXPECT_EQ(c.SocketHandle(), -1);
  EXPECT_TRUE(c.RemoteHostIP().empty());
  // Flushing leftover notifications shows that no further event follows the close.
  PumpPending();
  const std::vector<std::string> expected = {"Connect", "DataArrival 10", "DataArrival 16",
                                             "SendProgress 5 0", "SendComplete", "CloseSck"};
  EXPECT_EQ(log.lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Families, CSocket2Exchange,
                         ::testing::Values(platform::kAfInet, platform::kAfInet6));

TEST(CSocket2Receive, TypedReadsTakeTheirSizes) {
  auto pair = ConnectPair();
  CSocket2& c = *pair->client;
  // Integer 0x0102, Long -2, Boolean true, Byte 7, then "AB" as UTF-16LE, then 3 spare bytes.
  pair->peer.SendAll(
      {0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'A', 0, 'B', 0, 1, 2, 3});
  ASSERT_TRUE(PumpUntil([&] { return c.BytesReceived() == 16; }));

  Variant v;
  // The bytes are read in order. 02 01 becomes Integer 0x0102, the four bytes FE FF FF FF become
  // Long -2, FF FF becomes Boolean true, and 07 becomes Byte 7. A maxLen of 4 with vbString gives
  // two UTF-16 characters, "AB", and 3 bytes remain.
  EXPECT_EQ(c.GetData(v, vbInteger), 2);
  EXPECT_EQ(v, Variant::Integer(0x0102));
  // The variable's own type wins over the type argument.
  v = Variant::Long(0);
  EXPECT_EQ(c.GetData(v, vbString), 4);
  EXPECT_EQ(v, Variant::Long(-2));
  Variant b;
  // PeekData leaves the buffer alone, so the GetData that follows reads the same 2 bytes.
  EXPECT_EQ(c.PeekData(b, vbBoolean), 2);
  EXPECT_EQ(b, Variant::Boolean(true));
  EXPECT_EQ(c.GetData(b, vbBoolean), 2);
  Variant byte;
  EXPECT_EQ(c.GetData(byte, vbByte), 1);
  EXPECT_EQ(byte, Variant::Byte(7));
  Variant text;
  Variant four = Variant::Long(4);
  EXPECT_EQ(c.GetData(text, vbString, &four), 4);
  EXPECT_EQ(Str(text.As<Text>()), "AB");

  // Three bytes are not enough for a Long: nothing changes.
  Variant untouched = Variant::Long(99);
  // An untyped variable with no type argument needs 4 bytes. With only 3 buffered it gets nothing,
  // and the buffer keeps all 3.
  EXPECT_EQ(c.GetData(untouched), 0);
  EXPECT_EQ(untouched, Variant::Long(99));
  EXPECT_EQ(c.BytesReceived(), 3);

  // A maxLen that is not a number becomes the count available.
  Variant peeked;
  Variant notNumber(u"all");
  EXPECT_EQ(c.PeekData(peeked, std::nullopt, &notNumber), 3);
  // PeekData writes the count it used back into the maxLen variable.
  EXPECT_EQ(notNumber, Variant::Long(3));
  Variant taken = Variant::ByteArray({9});
  // The preset byte array wins over vbLong, so the 3 spare bytes come back as bytes.
  EXPECT_EQ(c.GetData(taken, vbLong), 3);
  EXPECT_EQ(peeked, taken);
  EXPECT_EQ(taken.As<Bytes>(), (Bytes{1, 2, 3}));

  // An empty buffer gives an empty byte array; a negative maxLen is refused.
  Variant empty(u"old");
  EXPECT_EQ(c.GetData(empty), 0);
  // Even on an empty buffer the variable is replaced, and its text becomes an empty byte array.
  EXPECT_EQ(empty, Variant::ByteArray({}));
  Variant negative = Variant::Long(-1);
  ExpectFailure([&] { c.GetData(empty, std::nullopt, &negative); }, 40014, kRange,
                u"CSocket2.GetData");
  Variant unsupported = Variant::DateValue(Date{1});
  Variant fresh;
  // A type code the reader does not handle is refused with 40018. The source is RecvData, not
  // GetData.
  ExpectFailure([&] { c.GetData(fresh, 9); }, 40018, u"Unsupported variant type.",
                u"CSocket2.RecvData");
  (void)unsupported;
}

TEST(CSocket2Send, EachTypeSendsItsMemoryImage) {
  auto pair = ConnectPair();
  CSocket2& c = *pair->client;
  struct Case {
    Variant value;
    Bytes wire;
  };
  // Each value goes out as its little-endian memory image. Boolean true is FF FF, and Currency
  // 10000 is 0x2710 in 8 bytes. Date 2.0 is the double 0x4000000000000000, and text is UTF-16LE,
  // so U+4E2D goes out as 2D 4E.
  const std::vector<Case> cases = {
      {Variant::Integer(-2), {0xFE, 0xFF}},
      {Variant::Long(0x01020304), {4, 3, 2, 1}},
      {Variant::Single(1.0f), {0, 0, 0x80, 0x3F}},
      {Variant::Double(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {Variant::Money(Currency{10000}), {0x10, 0x27, 0, 0, 0, 0, 0, 0}},
      {Variant::DateValue(Date{2.0}), {0, 0, 0, 0, 0, 0, 0, 0x40}},
      {Variant::Boolean(true), {0xFF, 0xFF}},
      {Variant::Byte(0xAB), {0xAB}},
      {Variant(u"A\u4E2D"), {'A', 0, 0x2D, 0x4E}},
      {Variant::ByteArray({1, 2, 3}), {1, 2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value.Type());
    pair->events.lines.clear();
    c.SendData(k.value);
    EXPECT_EQ(pair->peer.ReceiveExactly(k.wire.size()), k.wire);
    // Every case is taken whole inside SendData, so each send reports all its bytes with 0 left,
    // then SendComplete.
    EXPECT_EQ(pair->events.lines,
              (std::vector<std::string>{"SendProgress " + std::to_string(k.wire.size()) + " 0",
                                        "SendComplete"}));
  }
  // Empty text and empty arrays send nothing and raise nothing; Empty is not a type to send.
  pair->events.lines.clear();
  c.SendData(Variant(u""));
  c.SendData(Variant::ByteArray({}));
  EXPECT_TRUE(pair->events.lines.empty());
  // An Empty Variant has no byte image and is refused with 40018, leaving nothing queued.
  ExpectFailure([&] { c.SendData(Variant()); }, 40018, u"Unsupported variant type.",
                u"CSocket2.SendData");
  EXPECT_EQ(c.QueuedSendBytes(), 0u);
}

TEST(CSocket2Send, AFirstBlockThatWouldBlockIsCompletedByTheWriteNotification) {
  auto pair = ConnectPair();
  CSocket2& c = *pair->client;
  pair->events.lines.clear();
  // Fill the connection from outside the object until the system takes no more.
  const Bytes filler(64 * 1024, 0x55);
  std::size_t filled = 0;
  for (;;) {
    // The raw send on the object's own handle fills the system buffers, so the next send from the
    // object would block at once.
    const platform::SocketResult r =
        platform::SendSocket(c.SocketHandle(), filler.data(), filler.size());
    if (r.error == platform::kWsaWouldBlock) break;
    ASSERT_EQ(r.error, 0);
    filled += static_cast<std::size_t>(r.value);
  }
  c.SendData(Variant::ByteArray(Pattern(1000)));
  EXPECT_TRUE(pair->events.lines.empty());  // would block at once: no progress to report
  EXPECT_EQ(c.QueuedSendBytes(), 1000u);
  // The second block joins the queue behind the first instead of trying the socket.
  c.SendData(Variant::ByteArray(Pattern(500, 1000)));  // queued behind the first
  EXPECT_TRUE(pair->events.lines.empty());

  // The peer drains; the write notification sends the rest.
  Bytes got;
  ASSERT_TRUE(PumpUntil([&] {
    // A zero timeout only polls the peer for readability, so the pump keeps running between reads.
    // The filler arrives first, then the 1500 queued bytes.
    if (platform::WaitSocket(pair->peer.Handle(), false, 0).value == 1) {
      Bytes chunk(256 * 1024);
      const auto r =
          platform::ReceiveSocket(pair->peer.Handle(), chunk.data(), chunk.size(), false);
      if (r.error == 0) got.insert(got.end(), chunk.begin(), chunk.begin() + r.value);
    }
    return got.size() == filled + 1500 && pair->events.Has("SendComplete");
  }, 10000));
  EXPECT_EQ(Bytes(got.begin() + static_cast<std::ptrdiff_t>(filled), got.end()), Pattern(1500));
  // The write notification sends both queued blocks and reports them together as 1500 sent, 0
  // left.
  EXPECT_EQ(pair->events.lines, (std::vector<std::string>{"SendProgress 1500 0", "SendComplete"}));
}

TEST(CSocket2Send, ABigSendToAPeerThatReadsLateArrivesWhole) {
  auto pair = ConnectPair();
  CSocket2& c = *pair->client;
  pair->events.lines.clear();
  const std::size_t size = 8 * 1024 * 1024;
  // 8 MiB is more than the system takes in one go. SendData reports one partial SendProgress,
  // which must show some bytes sent, and queues the rest.
  c.SendData(Variant::ByteArray(Pattern(size)));
  ASSERT_GT(c.QueuedSendBytes(), 0u);  // the system did not take it all at once
  ASSERT_EQ(pair->events.Count("SendProgress"), 1u);
  EXPECT_NE(pair->events.lines[0], "SendProgress 0 " + std::to_string(size));

  Bytes got;
  // The peer reads on its own thread because the test thread must keep pumping for the write
  // notifications that empty the queue.
  std::thread reader([&] { got = pair->peer.ReceiveExactly(size, 20000); });
  const bool done = PumpUntil([&] { return pair->events.Has("SendComplete"); }, 20000);
  reader.join();
  ASSERT_TRUE(done);
  EXPECT_TRUE(got == Pattern(size));
  EXPECT_EQ(pair->events.lines.back(), "SendComplete");
  EXPECT_EQ(pair->events.lines[pair->events.lines.size() - 2].substr(0, 13), "SendProgress ");
  // The last progress before SendComplete reports 0 bytes left.
  EXPECT_EQ(pair->events.lines[pair->events.lines.size() - 2].substr(
                pair->events.lines[pair->events.lines.size() - 2].size() - 2), " 0");
}

TEST(CSocket2Receive, APeerSendingWithoutPauseLosesNoByte) {
  auto pair = ConnectPair();
  CSocket2& c = *pair->client;
  const std::size_t size = 16 * 1024 * 1024;
  Bytes got;
  // Each DataArrival takes everything buffered, so the 16 MiB from the writer thread are gathered
  // in order up to the close.
  pair->events.onDataArrival = [&](std::int32_t) {
    Variant data;
    c.GetData(data);
    const Bytes& b = data.As<Bytes>();
    got.insert(got.end(), b.begin(), b.end());
  };
  std::thread writer([&] { pair->peer.SendAll(Pattern(size)); pair->peer.Close(); });
  const bool ended = PumpUntil([&] { return pair->events.Has("CloseSck"); }, 30000);
  writer.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(got.size(), size);
  EXPECT_TRUE(got == Pattern(size));
}

TEST(CSocket2Failures, ARefusedConnectionIsReportedByTheNotification) {
  testing::RecordingMessageBox boxes;
  CSocket2 c;
  c.SetMessageBoxes(boxes);
  EventLog log;
  c.SetEventSink(&log);
  // The connection to a closed port is refused by a later notification, not by Connect2. The call
  // returns in sckConnecting and has raised no event yet.
  c.Connect2(Variant(u"127.0.0.1"), Variant::Long(ClosedPort()));
  EXPECT_TRUE(log.lines.empty());  // never from inside the call
  EXPECT_EQ(c.State(), sckConnecting);
  ASSERT_TRUE(PumpUntil([&] { return !log.lines.empty(); }));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Error 10061 Connection refused. CSocket2.PostSocket"}));
  EXPECT_EQ(c.State(), sckError);
  // The Error event's cancel flag is left as it is, so no message box appears.
  EXPECT_TRUE(boxes.Shown().empty());
  c.CloseSck();
  EXPECT_EQ(c.State(), sckClosed);
}

TEST(CSocket2Failures, TheWildcardAddressCannotBeReached) {
  CSocket2 c;
  RawListener listener;
  // The wildcard address fails inside Connect2 with 10049. The object stays in sckConnecting until
  // CloseSck.
  ExpectFailure([&] { c.Connect2(Variant(u"0.0.0.0"), Variant::Long(listener.Port())); }, 10049,
                u"Cannot assign requested address.", u"CSocket2.Connect2");
  EXPECT_EQ(c.State(), sckConnecting);
  c.CloseSck();
  EXPECT_EQ(c.State(), sckClosed);
}

TEST(CSocket2Failures, ANameThatDoesNotResolveLeavesTheObjectClosed) {
  CSocket2 c;
  EventLog log;
  c.SetEventSink(&log);
  c.Connect2(Variant(u"no-such-host.invalid"), Variant::Long(80));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("CSocket2.GetIPFromHost"), std::string::npos) << log.lines[0];
  // The exact code depends on the system resolver, so any of three host-not-found codes is
  // accepted. Either way the object stays closed with no handle.
  const bool knownCode = log.lines[0].rfind("Error 11001 Host not found.", 0) == 0 ||
                         log.lines[0].rfind("Error 11002", 0) == 0 ||
                         log.lines[0].rfind("Error 11004", 0) == 0;
  EXPECT_TRUE(knownCode) << log.lines[0];
  EXPECT_EQ(c.State(), sckClosed);
  EXPECT_EQ(c.SocketHandle(), -1);
}

TEST(CSocket2Failures, APeerResetIsAnErrorNotAClose) {
  auto pair = ConnectPair();
  pair->peer.SendAll(Pattern(4));
  ASSERT_TRUE(PumpUntil([&] { return pair->events.Has("DataArrival 4"); }));
  pair->peer.Reset();
  ASSERT_TRUE(PumpUntil([&] { return pair->events.Count("Error") > 0; }));
  // A reset raises Error 10054 and sckError, not CloseSck. The 4 buffered bytes are kept until
  // CloseSck.
  EXPECT_EQ(pair->events.lines.back(), "Error 10054 Connection reset by peer. CSocket2.PostSocket");
  EXPECT_EQ(pair->events.Count("CloseSck"), 0u);
  EXPECT_EQ(pair->client->State(), sckError);
  EXPECT_EQ(pair->client->BytesReceived(), 4);  // what arrived stays until CloseSck
  pair->client->CloseSck();
  EXPECT_EQ(pair->client->State(), sckClosed);
}

TEST(CSocket2Failures, BytesReadableAfterThePeerClosed) {
  auto pair = ConnectPair();
  pair->peer.SendAll(Pattern(7));
  pair->peer.Close();
  ASSERT_TRUE(PumpUntil([&] { return pair->events.Has("CloseSck"); }));
  // Data that arrived before the peer's close is reported first, and it can still be read after
  // CloseSck.
  EXPECT_EQ(pair->events.lines, (std::vector<std::string>{"Connect", "DataArrival 7", "CloseSck"}));
  Variant data;
  EXPECT_EQ(pair->client->GetData(data), 7);
  EXPECT_EQ(data.As<Bytes>(), Pattern(7));
}

TEST(CSocket2Failures, AFailedSocketCreationDoesNotLockTheObjectOut) {
  struct Case {
    std::int32_t error;
    std::int32_t ipv6Flg;
    const char* line;
  };
  for (const Case& k : {Case{10024, 4, "Error 10024 Too many open files. CSocket2.SocketExists"},
                        Case{10047, 6,
                             "Error 10047 Address family not supported by protocol family. "
                             "CSocket2.SocketExists"}}) {
    SCOPED_TRACE(k.error);
    CSocket2 c;
    EventLog log;
    c.SetEventSink(&log);
    c.SetIPv6Flg(k.ipv6Flg);
    // The next socket creation fails with the given code, which is reported as an Error event from
    // SocketExists. After CloseSck the same object can connect again.
    platform::FailNextSocketCreationForTesting(k.error);
    c.Connect2(Variant(k.ipv6Flg == 6 ? u"::1" : u"127.0.0.1"), Variant::Long(9));
    ASSERT_EQ(log.lines, (std::vector<std::string>{k.line}));
    EXPECT_EQ(c.State(), sckError);
    EXPECT_EQ(c.SocketHandle(), -1);
    c.CloseSck();  // without a socket, it still leaves sckError
    EXPECT_EQ(c.State(), sckClosed);

    c.SetIPv6Flg(4);
    RawListener listener;
    c.Connect2(Variant(u"127.0.0.1"), Variant::Long(listener.Port()));
    RawSocket peer = listener.Accept();
    EXPECT_TRUE(PumpUntil([&] { return c.State() == sckConnected; }));
  }
}

TEST(CSocket2Errors, ClearingCancelDisplayShowsTheBox) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    testing::RecordingMessageBox boxes;
    CSocket2 c;
    c.SetMessageBoxes(boxes);
    EventLog log;
    // The handler may change the description and clear cancel. Only then is the box shown, with
    // the changed text, the source as caption and MB_OK.
    log.onError = [&](std::int16_t, Text& description, bool& cancel) {
      if (!clear) return;
      description += u" (seen)";
      cancel = false;
    };
    c.SetEventSink(&log);
    c.Connect2(Variant(u"127.0.0.1"), Variant::Long(ClosedPort()));
    ASSERT_TRUE(PumpUntil([&] { return !log.lines.empty(); }));
    if (!clear) {
      EXPECT_TRUE(boxes.Shown().empty());
      continue;
    }
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(Str(boxes.Shown()[0].text), "Connection refused. (seen)");
    EXPECT_EQ(Str(boxes.Shown()[0].caption), "CSocket2.PostSocket");
    EXPECT_EQ(boxes.Shown()[0].style, MB_OK);
  }
}

TEST(CSocket2Reentry, HandlersMayCloseOrDestroyTheSocketInsideTheirEvent) {
  {
    auto pair = ConnectPair();
    // Closing from inside DataArrival ends the connection, and the peer sees it end.
    pair->events.onDataArrival = [&](std::int32_t) { pair->client->CloseSck(); };
    pair->peer.SendAll(Pattern(3));
    ASSERT_TRUE(PumpUntil([&] { return pair->client->State() == sckClosed; }));
    EXPECT_TRUE(pair->peer.SeesEnd());
  }
  {
    auto pair = ConnectPair();
    // Destroying the object inside its own event ends the connection, and notifications still
    // queued for its handle are discarded.
    pair->events.onDataArrival = [&](std::int32_t) { pair->client.reset(); };
    pair->peer.SendAll(Pattern(3));
    ASSERT_TRUE(PumpUntil([&] { return pair->client == nullptr; }));
    EXPECT_TRUE(pair->peer.SeesEnd());
    PumpPending();  // anything still queued for the old handle is dropped
  }
  {
    auto pair = ConnectPair();
    pair->events.onError = [&](std::int16_t, Text&, bool&) { pair->client.reset(); };
    pair->peer.Reset();
    ASSERT_TRUE(PumpUntil([&] { return pair->client == nullptr; }));
  }
  {
    auto pair = ConnectPair();
    // SendComplete is raised inside SendData, so the object is already destroyed when the call
    // returns. The 6 bytes of "bye" still reach the peer.
    pair->events.onSendComplete = [&] { pair->client.reset(); };
    pair->client->SendData(Variant(u"bye"));
    EXPECT_EQ(pair->client, nullptr);
    EXPECT_EQ(pair->peer.ReceiveExactly(6), (Bytes{'b', 0, 'y', 0, 'e', 0}));
  }
  // Once every object is gone, the service has no registered sockets and no message window.
  EXPECT_EQ(GetWinsockServiceState().registeredSockets, 0);
  EXPECT_FALSE(GetWinsockServiceState().messageWindow);
}

}  // namespace
}  // namespace launcher
