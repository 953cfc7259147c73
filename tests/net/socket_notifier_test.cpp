// The notification stand-in on its own: which notifications a socket gets, and when they come
// again (the Windows re-enabling rules), with a recording window procedure.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cerrno>
#include <thread>

#include "net_test_support.h"
#include "platform/socket_notifier.h"

namespace launcher {
namespace {

using namespace launcher::testing;
namespace pf = launcher::platform;

struct Recorder {
  std::vector<std::pair<std::intptr_t, std::int32_t>> seen;  // (handle, lParam)
  // The window is created in the member initializer with a procedure that captures this, so a
  // Recorder must stay in place while notifications can arrive; the destructor destroys the
  // window.
  pf::SocketWindow* window = pf::CreateSocketWindow(
      [this](pf::SocketWindow*, std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
        EXPECT_EQ(message, pf::kSocketNotifyMessage);
        // Each entry keeps the handle from wParam and the whole lParam, so any error code in the
        // high 16 bits stays visible.
        seen.emplace_back(wParam, static_cast<std::int32_t>(lParam));
        return std::intptr_t{0};
      });
  ~Recorder() { pf::DestroySocketWindow(window); }
  // Count matches lParam exactly, so a connect notification that carries an error is not counted
  // as plain kFdConnect.
  std::size_t Count(std::int32_t lParam) const {
    std::size_t n = 0;
    for (const auto& s : seen) n += s.second == lParam ? 1 : 0;
    return n;
  }
};

TEST(SocketNotifier, ReadComesAgainOnlyAfterAReceiveAndCloseOnceAtTheEnd) {
  Recorder r;
  RawListener listener;
  RawSocket client = RawConnect(listener.Port());
  RawSocket server = listener.Accept();
  ASSERT_EQ(pf::AsyncSelect(server.Handle(), r.window, pf::kFdAll), 0);
  client.SendAll({1, 2, 3});
  ASSERT_TRUE(PumpUntil([&] { return r.Count(pf::kFdRead) == 1; }));
  client.SendAll({4});
  PumpPending();
  // The fourth byte arrives while the first read notification is still unanswered; PumpPending
  // gives a wrongly repeated notification a few rounds to show up.
  EXPECT_EQ(r.Count(pf::kFdRead), 1u);  // not again before a receive
  std::uint8_t b[8];
  ASSERT_EQ(pf::ReceiveSocket(server.Handle(), b, 1, false).value, 1);
  // Receiving 1 of the 4 waiting bytes re-enables reading, and because 3 bytes remain, a second
  // read notification follows.
  ASSERT_TRUE(PumpUntil([&] { return r.Count(pf::kFdRead) == 2; }));  // data remains
  ASSERT_EQ(pf::ReceiveSocket(server.Handle(), b, 8, false).value, 3);
  client.Close();
  ASSERT_TRUE(PumpUntil([&] { return r.Count(pf::kFdClose) == 1; }));
  PumpPending();
  // Close is reported once, and the end brings no extra read notification.
  EXPECT_EQ(r.Count(pf::kFdClose), 1u);
  EXPECT_EQ(r.Count(pf::kFdRead), 2u);
  for (const auto& s : r.seen) EXPECT_EQ(s.first, server.Handle());
}

TEST(SocketNotifier, ConnectThenWriteOnceThenWriteOnlyAfterABlockedSend) {
  Recorder r;
  RawListener listener;
  const pf::SocketResult s = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
  RawSocket client(static_cast<pf::SocketHandle>(s.value));
  ASSERT_EQ(pf::AsyncSelect(client.Handle(), r.window, pf::kFdAll), 0);
  // After AsyncSelect the socket no longer blocks, so connect reports would-block and completion
  // arrives as notifications: connect first, then one write.
  EXPECT_EQ(pf::ConnectSocket(client.Handle(), Loopback(pf::kAfInet, listener.Port())),
            pf::kWsaWouldBlock);
  RawSocket server = listener.Accept();
  ASSERT_TRUE(PumpUntil([&] { return r.seen.size() == 2; }));
  EXPECT_EQ(r.seen[0].second, pf::kFdConnect);
  EXPECT_EQ(r.seen[1].second, pf::kFdWrite);
  const Bytes block(64 * 1024, 1);
  // Sending until an error fills the socket's buffers; only a send that could not go out makes a
  // later write notification possible.
  while (pf::SendSocket(client.Handle(), block.data(), block.size()).error == 0) {
  }
  PumpPending();
  EXPECT_EQ(r.Count(pf::kFdWrite), 1u);
  // The thread reads from the peer so the buffers drain; it is joined before server and client go
  // out of scope.
  std::thread drain([&] { server.ReceiveExactly(1 << 20, 5000); });
  ASSERT_TRUE(PumpUntil([&] { return r.Count(pf::kFdWrite) == 2; }));
  drain.join();
}

TEST(SocketNotifier, ARefusedConnectIsANotificationWithItsError) {
  Recorder r;
  const pf::SocketResult s = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
  RawSocket client(static_cast<pf::SocketHandle>(s.value));
  ASSERT_EQ(pf::AsyncSelect(client.Handle(), r.window, pf::kFdAll), 0);
  EXPECT_EQ(pf::ConnectSocket(client.Handle(), Loopback(pf::kAfInet, ClosedPort())),
            pf::kWsaWouldBlock);
  ASSERT_TRUE(PumpUntil([&] { return !r.seen.empty(); }));
  PumpPending();
  ASSERT_EQ(r.seen.size(), 1u);
  // A refused connect is one notification: the connect code in the low 16 bits and 10061 in the
  // high 16 bits.
  EXPECT_EQ(r.seen[0].second, pf::kFdConnect | (10061 << 16));
}

TEST(SocketNotifier, NotificationsOfAClosedSocketNeverReachItsSuccessor) {
  Recorder r;
  RawListener listener;
  RawSocket client = RawConnect(listener.Port());
  RawSocket server = listener.Accept();
  const pf::SocketHandle old = server.Handle();
  ASSERT_EQ(pf::AsyncSelect(old, r.window, pf::kFdAll), 0);
  client.SendAll({1});
  ASSERT_EQ(pf::WaitSocket(old, false, 5000).value, 1);
  // One round: the watcher sees the data and posts the read; the window gets it a round later.
  QCoreApplication::processEvents();
  // If the read was already delivered in that round, the race this test needs cannot be set up, so
  // the test is skipped.
  if (!r.seen.empty()) GTEST_SKIP() << "the read was delivered in the same round";
  server.Close();
  const pf::SocketResult again = pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream);
  RawSocket successor(static_cast<pf::SocketHandle>(again.value));
  // The successor gets the same number only because the system hands out the lowest free
  // descriptor, which is exactly what could misdirect a stale read.
  EXPECT_EQ(successor.Handle(), old);  // the lowest free number comes back
  ASSERT_EQ(pf::AsyncSelect(successor.Handle(), r.window, pf::kFdAll), 0);
  PumpPending();
  // The read still pending for the closed socket must be dropped, not delivered under the number
  // its successor now holds.
  for (const auto& s : r.seen) EXPECT_NE(s.first, successor.Handle()) << "lParam " << s.second;
}

TEST(SocketNotifier, ErrnoValuesBecomeWinsockNumbers) {
  struct Case {
    int e;
    std::int32_t number;
  };
  // Several errno values share a number: EAGAIN and EINPROGRESS both give 10035, and ECONNRESET
  // and EPIPE both give 10054.
  for (const Case& c : {Case{EAGAIN, 10035}, Case{EINPROGRESS, 10035}, Case{ECONNREFUSED, 10061},
                        Case{ECONNRESET, 10054}, Case{EPIPE, 10054}, Case{EADDRINUSE, 10048},
                        Case{EADDRNOTAVAIL, 10049}, Case{EMFILE, 10024}, Case{EAFNOSUPPORT, 10047},
                        Case{ETIMEDOUT, 10060}, Case{EHOSTUNREACH, 10065}, Case{ENOTSOCK, 10038}})
    EXPECT_EQ(pf::WinsockErrorFromErrno(c.e), c.number) << c.e;
}

}  // namespace
}  // namespace launcher
