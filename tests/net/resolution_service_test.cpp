// Name resolution, the socket service's tables, window and error texts, and the Socket control.
#include <gtest/gtest.h>

#include "base/error.h"
#include "net/csocket2.h"
#include "net/socket_control.h"
#include "net/winsock_service.h"
#include "net_test_support.h"
#include "platform/socket_notifier.h"
#include "testkit/recording_services.h"

namespace launcher {
namespace {

using namespace launcher::testing;

// The list separates entries with NUL and ends with one, so turning each NUL into '|' makes
// "::1\0" read "::1|" in comparisons.
std::string Listed(const Text& list) {
  std::string out = Str(list);
  for (char& c : out)
    if (c == '\0') c = '|';
  return out;
}

TEST(NameResolution, AddressTextsAndSlots) {
  CSocket2 s;
  struct Case {
    const char16_t* host;
    std::int32_t option;
    const char* text;
    std::int32_t family;
  };
  // Each case resolves with the service "4242" and checks the text, that exactly one slot was
  // filled, and that slot's family and port; option 0 with "::1" leaves the family to the address,
  // and an empty host gives the wildcard of the family that option 4 or 6 picks.
  for (const Case& c : {Case{u"", 4, "0.0.0.0|", platform::kAfInet},
                        Case{u"", 6, "::|", platform::kAfInet6},
                        Case{u"localhost", 4, "127.0.0.1|", platform::kAfInet},
                        Case{u"::1", 0, "::1|", platform::kAfInet6},
                        Case{u"fe80::1%3", 6, "fe80::1%3|", platform::kAfInet6},
                        Case{u"::ffff:10.1.2.3", 6, "::ffff:10.1.2.3|", platform::kAfInet6}}) {
    SCOPED_TRACE(Str(c.host));
    EXPECT_EQ(Listed(s.GetIPFromHost(c.host, u"4242", c.option)), c.text);
    ASSERT_EQ(s.AddressList().size(), 1u);
    EXPECT_EQ(s.AddressList()[0].Family(), c.family);
    EXPECT_EQ(s.AddressList()[0].Port(), 4242);
  }
  // After the loop the slot belongs to the last case, which has no scope; resolving fe80::1%3
  // again shows that the "%3" suffix becomes scope id 3.
  EXPECT_EQ(s.AddressList()[0].ScopeId(), 0u);
  s.GetIPFromHost(u"fe80::1%3", u"0", 6);
  EXPECT_EQ(s.AddressList()[0].ScopeId(), 3u);
}

TEST(NameResolution, LocalhostOverIpv6GivesTheIpv6LoopbackOnly) {
  CSocket2 s;
  EventLog log;
  s.SetEventSink(&log);
  const Text list = s.GetIPFromHost(u"localhost", u"0", 6);
  // Skipped rather than failed, because what localhost maps to over IPv6 depends on the machine's
  // hosts file.
  if (list.empty()) GTEST_SKIP() << "this system's hosts file names no IPv6 localhost";
  EXPECT_EQ(Listed(list), "::1|");
}

TEST(NameResolution, AMissingNameIsAnErrorEventAndAnEmptyList) {
  testing::RecordingMessageBox boxes;
  CSocket2 s;
  s.SetMessageBoxes(boxes);
  EventLog log;
  // Setting cancel to false is what makes the socket show its message box, which the test then
  // counts.
  log.onError = [](std::int16_t, Text&, bool& cancel) { cancel = false; };
  s.SetEventSink(&log);
  EXPECT_TRUE(s.GetIPFromHost(u"no-such-host.invalid", u"80", 4).empty());
  ASSERT_EQ(log.lines.size(), 1u);
  // One error event and one box, both naming CSocket2.GetIPFromHost; a failed lookup leaves the
  // socket closed, and the local host name still resolves.
  EXPECT_NE(log.lines[0].find(" CSocket2.GetIPFromHost"), std::string::npos);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Str(boxes.Shown()[0].caption), "CSocket2.GetIPFromHost");
  EXPECT_EQ(s.State(), sckClosed);
  EXPECT_FALSE(s.GetLocalHostName().empty());
}

TEST(SocketService, StartsOnceAndStopsWithTheLastObject) {
  const WinsockServiceState before = GetWinsockServiceState();
  // Precondition: no CSocket2 from an earlier test may still be alive, or the start and reference
  // counts below would be off.
  ASSERT_FALSE(before.started);
  auto first = std::make_unique<CSocket2>();
  auto second = std::make_unique<CSocket2>();
  // Two objects cause one library start but two references, and the service stays started until
  // the second object is gone.
  EXPECT_EQ(GetWinsockServiceState().libraryStarts, before.libraryStarts + 1);
  EXPECT_EQ(GetWinsockServiceState().referenceCount, 2);
  first.reset();
  EXPECT_TRUE(GetWinsockServiceState().started);
  second.reset();
  EXPECT_FALSE(GetWinsockServiceState().started);
  EXPECT_EQ(GetWinsockServiceState().referenceCount, 0);
}

TEST(SocketService, TheWindowLivesWhileASocketIsRegistered) {
  auto pair = ConnectPair();
  // The message window exists while the connected client is registered; closing removes it and
  // empties the table, and a new Connect2 brings it back before the peer is even accepted.
  EXPECT_TRUE(GetWinsockServiceState().messageWindow);
  pair->client->CloseSck();
  EXPECT_FALSE(GetWinsockServiceState().messageWindow);
  EXPECT_EQ(GetWinsockServiceState().tableSlots, 0);
  RawListener listener;
  pair->client->Connect2(Variant(u"127.0.0.1"), Variant::Long(listener.Port()));
  EXPECT_TRUE(GetWinsockServiceState().messageWindow);
  RawSocket peer = listener.Accept();
  EXPECT_TRUE(PumpUntil([&] { return pair->client->State() == sckConnected; }));
}

TEST(SocketService, NotificationsForAnUnregisteredHandleAreDropped) {
  auto a = ConnectPair();
  auto b = ConnectPair();
  // The handle number is read before CloseSck so that a notification can be posted to a handle
  // that is no longer registered.
  const std::int32_t gone = a->client->SocketHandle();
  a->client->CloseSck();
  a->events.lines.clear();
  b->events.lines.clear();
  ASSERT_TRUE(PostSocketMessage(gone, platform::kFdClose));
  ASSERT_TRUE(PostSocketMessage(b->client->SocketHandle(), platform::kFdClose));
  // b's close arriving shows the loop ran far enough that a's notification would have arrived too,
  // had it been delivered.
  ASSERT_TRUE(PumpUntil([&] { return b->events.Has("CloseSck"); }));
  EXPECT_TRUE(a->events.lines.empty());
  EXPECT_EQ(b->events.lines, (std::vector<std::string>{"CloseSck"}));
  // An error in the high word is the object's Error, whatever the event.
  b->client->CloseSck();
}

TEST(SocketService, RegisteringAHandleTwiceKeepsTheTables) {
  auto pair = ConnectPair();
  const WinsockServiceState before = GetWinsockServiceState();
  try {
    // ConnectPair has already registered this handle, so registering it again must throw 457 from
    // the service and leave the slot and socket counts unchanged.
    RegisterSocket(pair->client->SocketHandle(), pair->client.get(), false);
    ADD_FAILURE() << "registered twice";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 457);
    EXPECT_EQ(Str(e.Source()), "mWinsock2.RegisterSocket");
  }
  EXPECT_EQ(GetWinsockServiceState().tableSlots, before.tableSlots);
  EXPECT_EQ(GetWinsockServiceState().registeredSockets, before.registeredSockets);
}

TEST(SocketService, ErrorTexts) {
  struct Case {
    std::int32_t number;
    const char* text;
  };
  for (const Case& c :
       {Case{10004, "Interrupted function call."}, Case{10035, "Resource temporarily unavailable."},
        Case{10054, "Connection reset by peer."}, Case{10059, "Unknown error."},
        Case{10061, "Connection refused."}, Case{10093, "Successful WSAStartup not yet performed."},
        Case{11001, "Host not found."},
        Case{11004, "Valid name, no data record of requested type."}, Case{0, "Unknown error."}})
    EXPECT_EQ(Str(WinsockErrorText(c.number)), c.text) << c.number;
}

TEST(SocketControl, ForwardsMembersAndRaisesEventsAgain) {
  testing::RecordingMessageBox boxes;
  Socket control;
  control.SetMessageBoxes(boxes);
  control.Resize(1000, 15);
  // The requested 1000 by 15 is not kept; the control reports 420 by 420 either way.
  EXPECT_EQ(control.Width(), 420);
  EXPECT_EQ(control.Height(), 420);

  EventLog window;
  control.SetEventSink(&window);
  // The handler rewrites the description by reference and clears cancel, so the box shows the
  // handler's text after it has passed back through the control and the CSocket2 inside it.
  window.onError = [](std::int16_t, Text& description, bool& cancel) {
    description = u"Server unreachable";
    cancel = false;
  };
  control.SetIPv6Flg(4);
  // ClosedPort gives a port with no listener, so the connect is refused, which arrives as exactly
  // one Error event and leaves the state at sckError.
  control.Connect(Variant(u"127.0.0.1"), Variant::Long(ClosedPort()));
  ASSERT_TRUE(PumpUntil([&] { return window.Count("Error") == 1; }));
  EXPECT_EQ(control.State(), sckError);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(Str(boxes.Shown()[0].text), "Server unreachable");  // by reference, both levels
  // CloseSck takes the control out of sckError, so the next Connect is accepted.
  control.CloseSck();

  RawListener listener;
  control.Connect(Variant(u"127.0.0.1"), Variant::Long(listener.Port()));
  RawSocket peer = listener.Accept();
  ASSERT_TRUE(PumpUntil([&] { return window.Has("Connect"); }));
  try {
    // A second Connect while connected throws 40020, and its source names the inner CSocket2, not
    // the control.
    control.Connect(Variant(u"127.0.0.1"), Variant::Long(listener.Port()));
    ADD_FAILURE() << "connected twice";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 40020);
    EXPECT_EQ(Str(e.Description()), "Invalid operation at current state");
    EXPECT_EQ(Str(e.Source()), "CSocket2.Connect");
  }
  peer.SendAll({1, 2});
  ASSERT_TRUE(PumpUntil([&] { return window.Has("DataArrival 2"); }));
  Variant data = Variant::ByteArray({});
  // vbByte asks for the data as a byte array, and the return value is the byte count, 2 here.
  EXPECT_EQ(control.GetData(data, vbByte), 2);
  EXPECT_EQ(data.As<Bytes>(), (Bytes{1, 2}));
  // The control's GetIPFromHost takes only host and option, without the service text that CSocket2
  // takes.
  EXPECT_EQ(Listed(control.GetIPFromHost(u"127.0.0.1", 4)), "127.0.0.1|");
}

TEST(SocketControl, StoredPropertiesGoThroughTheSetters) {
  Socket control;
  // ReadProperties passes each stored value through the matching setter, so the same checks apply
  // as for direct assignment.
  control.ReadProperties({{u"LocalPort", Variant::Long(5000)},
                          {u"RemoteHost", Variant(u"server")},
                          {u"RemotePort", Variant::Long(7000)}});
  EXPECT_EQ(control.LocalPort(), 5000);
  EXPECT_EQ(Str(control.RemoteHost()), "server");
  const PropertyBag saved = control.WriteProperties();
  EXPECT_EQ(saved.size(), 3u);  // defaults are left out
  EXPECT_EQ(saved.at(u"RemotePort"), Variant::Long(7000));
  Socket other;
  // 70000 does not fit a 16-bit port, so the RemotePort setter throws instead of storing it.
  EXPECT_THROW(other.ReadProperties({{u"RemotePort", Variant::Long(70000)}}), LauncherError);
}

}  // namespace
}  // namespace launcher
