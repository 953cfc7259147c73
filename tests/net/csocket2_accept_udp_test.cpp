// Listening and accepting (through the hidden holders of the accept collection) and UDP, on
// loopback.
#include <gtest/gtest.h>

#include "base/error.h"
#include "net/csocket2.h"
#include "net/winsock_service.h"
#include "net_test_support.h"
#include "testkit/recording_services.h"

namespace launcher {
namespace {

using namespace launcher::testing;

// Exercises CSocket2 on loopback as a TCP listener and as a UDP endpoint. A listener raises
// ConnectionRequest with an id, and a handler passes that id to Accept2 on another object, which
// takes the connection. A request nobody takes is closed once its event returns. Until a request
// is taken, a hidden holder in the accept collection keeps its data and its close, and hands them
// on at Accept2. For UDP, a socket binds or gets a default remote end, and each datagram must be
// taken inside its own DataArrival. ListeningServer and UdpEnd attach the event log before Listen
// or any send, so no event goes unrecorded.
struct ListeningServer {
  EventLog events;
  CSocket2 listener;
  explicit ListeningServer(std::int32_t ipv6Flg = 4) {
    listener.SetEventSink(&events);
    listener.SetIPv6Flg(ipv6Flg);
    // No local port is set, so the system picks one (checked above zero below), and the address is
    // the IPv4 wildcard unless the flag is 6.
    listener.Listen();
  }
};

TEST(CSocket2Accept, ARequestAcceptedInItsEventBecomesAConnection) {
  ListeningServer server;
  CSocket2& l = server.listener;
  ASSERT_EQ(l.State(), sckListening);
  EXPECT_GT(l.LocalPort(), 0);  // the port the system chose
  EXPECT_EQ(Str(l.LocalIP()), "0.0.0.0");
  l.SetTag(u"kept");

  CSocket2 accepted;
  EventLog acceptedEvents;
  accepted.SetEventSink(&acceptedEvents);
  std::string seenIP;
  std::int32_t seenPort = 0;
  // The listener's remote fields describe the pending request only while this event runs, so they
  // are copied here. After the event they are blank again, as the checks below show.
  server.events.onConnectionRequest = [&](std::int32_t id) {
    seenIP = Str(l.RemoteHostIP());
    seenPort = l.RemotePort();
    // Accept2 takes the request by its id. Afterwards the service's pendingAccepts count is back
    // to zero.
    accepted.Accept2(id);
  };
  RawSocket client = RawConnect(l.LocalPort());
  ASSERT_TRUE(PumpUntil([&] { return accepted.State() == sckConnected; }));
  EXPECT_EQ(seenIP, "127.0.0.1");
  EXPECT_GT(seenPort, 0);
  // The listener's own remote fields come back after the event.
  EXPECT_TRUE(l.RemoteHostIP().empty());
  EXPECT_EQ(l.RemotePort(), 0);
  EXPECT_EQ(Str(accepted.RemoteHostIP()), "127.0.0.1");
  EXPECT_EQ(accepted.RemotePort(), seenPort);
  // Nothing is left in the accept collection once its only request has been taken.
  EXPECT_EQ(GetWinsockServiceState().pendingAccepts, 0);

  client.SendAll(Pattern(12));
  ASSERT_TRUE(PumpUntil([&] { return acceptedEvents.Has("DataArrival 12"); }));
  accepted.SendData(Variant::ByteArray(Pattern(9)));
  EXPECT_EQ(client.ReceiveExactly(9), Pattern(9));
  client.Close();
  ASSERT_TRUE(PumpUntil([&] { return acceptedEvents.Has("CloseSck"); }));
  // Closing the accepted connection has no effect on the listener, which stays in sckListening.
  EXPECT_EQ(l.State(), sckListening);
}

TEST(CSocket2Accept, ARequestNobodyAcceptsIsClosed) {
  ListeningServer server;
  RawSocket client = RawConnect(server.listener.LocalPort());
  // No onConnectionRequest handler is set, so the request goes untaken and the peer sees the
  // connection end.
  ASSERT_TRUE(PumpUntil([&] { return server.events.Has("ConnectionRequest"); }));
  EXPECT_TRUE(client.SeesEnd());
  EXPECT_EQ(GetWinsockServiceState().pendingAccepts, 0);
  // The refused request leaves no socket registered with the service.
  EXPECT_EQ(GetWinsockServiceState().registeredSockets, 1);  // the listener alone
}

TEST(CSocket2Accept, TheHolderKeepsWhatArrivedAndTheCloseUntilItIsTaken) {
  ListeningServer server;
  CSocket2 accepted;
  EventLog acceptedEvents;
  accepted.SetEventSink(&acceptedEvents);
  RawSocket client = RawConnect(server.listener.LocalPort());
  server.events.onConnectionRequest = [&](std::int32_t id) {
    // The window keeps running its messages before it accepts: the peer talks and leaves.
    client.SendAll({'a', 'b', 'c'});
    client.Close();
    // The message pump is driven from inside the event, as a window would. The holder collects the
    // three bytes and then reaches sckClosing when the peer closes.
    ASSERT_TRUE(PumpUntil([&] {
      const CSocket2* holder = GetAcceptHolder(id);
      return holder != nullptr && holder->State() == sckClosing;
    }));
    EXPECT_TRUE(GetAcceptHolder(id)->IsAcceptHolder());
    // Taking the request replays what the holder kept, in arrival order: DataArrival 3 first, then
    // CloseSck.
    accepted.Accept2(id);
  };
  ASSERT_TRUE(PumpUntil([&] { return acceptedEvents.Has("CloseSck"); }));
  EXPECT_EQ(acceptedEvents.lines, (std::vector<std::string>{"DataArrival 3", "CloseSck"}));
  EXPECT_EQ(accepted.State(), sckClosing);
  Variant data;
  // Bytes that are buffered can still be read in sckClosing, before CloseSck.
  EXPECT_EQ(accepted.GetData(data), 3);
  EXPECT_EQ(Str(data.As<Bytes>()), "abc");
  accepted.CloseSck();
  EXPECT_EQ(accepted.State(), sckClosed);
}

TEST(CSocket2Accept, ARegisteredHandleIsNotARequest) {
  ListeningServer server;
  CSocket2 other;
  try {
    // A listener's handle is registered with the service and is not a pending request id, so
    // Accept refuses it with 40006.
    other.Accept2(server.listener.SocketHandle());
    ADD_FAILURE() << "accepted a listening socket";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 40006);
    EXPECT_EQ(Str(e.Source()), "CSocket2.Accept");
  }
  // The object did not take the listener's socket: closing or destroying it leaves it alone.
  EXPECT_EQ(other.SocketHandle(), -1);
  other.CloseSck();
  // The listener still raises requests after the refused Accept2 and the CloseSck on the other
  // object.
  RawSocket client = RawConnect(server.listener.LocalPort());
  EXPECT_TRUE(PumpUntil([&] { return server.events.Has("ConnectionRequest"); }));
}

TEST(CSocket2Accept, ListensOnIpv6) {
  if (!Ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 here";
  // With flag 6 the listener binds the IPv6 wildcard, and an IPv6 client sees its peer as ::1.
  ListeningServer server(6);
  EXPECT_EQ(Str(server.listener.LocalIP()), "::");
  CSocket2 accepted;
  server.events.onConnectionRequest = [&](std::int32_t id) { accepted.Accept2(id); };
  RawSocket client = RawConnect(server.listener.LocalPort(), platform::kAfInet6);
  ASSERT_TRUE(PumpUntil([&] { return accepted.State() == sckConnected; }));
  EXPECT_EQ(Str(accepted.RemoteHostIP()), "::1");
}

struct UdpEnd {
  EventLog events;
  CSocket2 socket;
  // The protocol is set in the constructor, before any Bind2, Connect2 or send, because it cannot
  // be changed once the socket is in use.
  UdpEnd() {
    socket.SetEventSink(&events);
    socket.SetProtocol(UDP);
  }
};

TEST(CSocket2Udp, DatagramsGoBothWays) {
  UdpEnd receiver, sender;
  // Port 0 lets the system choose. Binding moves a UDP socket to sckOpen without any connection.
  receiver.socket.Bind2(Variant::Long(0), Variant(u"127.0.0.1"));
  ASSERT_EQ(receiver.socket.State(), sckOpen);
  EXPECT_EQ(Str(receiver.socket.LocalIP()), "127.0.0.1");
  const std::int32_t port = receiver.socket.LocalPort();
  ASSERT_GT(port, 0);

  std::vector<std::string> got;
  receiver.events.onDataArrival = [&](std::int32_t) {
    Variant data;
    // "hello" as text is 10 bytes of UTF-16, which is why each arrival reports 10.
    receiver.socket.GetData(data, vbString);
    got.push_back(Str(data.ToText()));
  };
  sender.socket.SetRemoteHost(u"127.0.0.1");
  sender.socket.SetRemotePort(port);
  sender.socket.SendData(Variant(u"hello"));
  EXPECT_EQ(sender.socket.State(), sckOpen);
  // The datagram leaves inside SendData. Its SendProgress reports 10 bytes sent and 0 left, and
  // SendComplete follows before the call returns.
  EXPECT_EQ(sender.events.lines, (std::vector<std::string>{"SendProgress 10 0", "SendComplete"}));
  // A second datagram right behind the first: taking the first must not drop it.
  sender.socket.SendData(Variant(u"again"));
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"hello", "again"}));
  EXPECT_EQ(receiver.events.lines, (std::vector<std::string>{"DataArrival 10", "DataArrival 10"}));
  EXPECT_EQ(Str(receiver.socket.RemoteHostIP()), "127.0.0.1");
  EXPECT_EQ(receiver.socket.RemotePort(), sender.socket.LocalPort());
  // The source address fills RemoteHostIP and RemotePort, but RemoteHost, the name, stays empty.
  EXPECT_TRUE(receiver.socket.RemoteHost().empty());

  // The answer goes back to the address the datagram came from.
  receiver.events.onDataArrival = nullptr;
  // No remote end is set here, so the reply goes to the source of the last datagram taken.
  receiver.socket.SendData(Variant::ByteArray({1, 2, 3}));
  ASSERT_TRUE(PumpUntil([&] { return sender.events.Has("DataArrival 3"); }));
}

TEST(CSocket2Udp, AnUntakenDatagramIsDroppedAndAShortReadFails) {
  UdpEnd receiver, sender;
  receiver.socket.Bind2(Variant::Long(0), Variant(u"127.0.0.1"));
  // Connect2 on UDP only records the default destination. No handshake takes place, and the state
  // is sckOpen at once.
  sender.socket.Connect2(Variant(u"127.0.0.1"), Variant::Long(receiver.socket.LocalPort()));
  EXPECT_EQ(sender.socket.State(), sckOpen);

  sender.socket.SendData(Variant::ByteArray(Pattern(8)));
  ASSERT_TRUE(PumpUntil([&] { return receiver.events.Has("DataArrival 8"); }));
  PumpPending();
  // PumpPending delivers the queued notifications. The datagram was not read in its event, so it
  // is discarded and nothing stays buffered.
  EXPECT_EQ(receiver.socket.BytesReceived(), 0);  // not taken in its event: gone

  std::int32_t failure = 0;
  Variant data;
  receiver.events.onDataArrival = [&](std::int32_t) {
    Variant three = Variant::Long(3);
    try {
      // With maxLen 3 and an 8-byte datagram, the first 3 bytes are copied into data, then the
      // call throws 10040, the Winsock message-too-long code.
      receiver.socket.GetData(data, std::nullopt, &three);
    } catch (const LauncherError& e) {
      failure = e.Number();
    }
  };
  sender.socket.SendData(Variant::ByteArray(Pattern(8)));
  ASSERT_TRUE(PumpUntil([&] { return failure != 0; }));
  EXPECT_EQ(failure, 10040);
  EXPECT_EQ(data.As<Bytes>(), Pattern(3));  // filled before the failure
}

TEST(CSocket2Udp, SendingNeedsSomewhereToGo) {
  testing::RecordingMessageBox boxes;
  {
    UdpEnd lonely;
    lonely.socket.SetMessageBoxes(boxes);
    // With no remote host, SendData shows a message box instead of throwing. The 2 bytes of "x"
    // stay queued for a later send.
    lonely.socket.SendData(Variant(u"x"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(Str(boxes.Shown()[0].text), "No Host Identified!");
    EXPECT_EQ(lonely.socket.QueuedSendBytes(), 2u);  // kept for a later try
  }
  UdpEnd lost;
  lost.socket.SetMessageBoxes(boxes);
  // A name under .invalid never resolves, so the send fails with 40014 and the queue is emptied.
  // Resolving the name also raises one Error event of its own.
  lost.socket.SetRemoteHost(u"no-such-host.invalid");
  lost.socket.SetRemotePort(9);
  try {
    lost.socket.SendData(Variant(u"x"));
    ADD_FAILURE() << "sent to nowhere";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 40014);
    EXPECT_EQ(Str(e.Description()), "Invalid argument");
    EXPECT_EQ(Str(e.Source()), "CSocket2.SendBufferedDataUDP");
  }
  EXPECT_EQ(lost.socket.QueuedSendBytes(), 0u);
  EXPECT_EQ(lost.events.Count("Error"), 1u);  // the resolution's own report
}

}  // namespace
}  // namespace launcher
