/*
 * Drives the Qt event loop for the socket tests and builds raw loopback peers around it. PumpUntil
 * and PumpPending let posted socket notifications reach their handlers. EventLog turns each
 * SocketEvents callback into one text line plus an optional reaction. RawSocket, RawListener and
 * RawConnect own blocking platform handles for the far end of a connection. ConnectPair combines
 * them: it listens, connects a CSocket2 client whose sink is the log, accepts the peer and pumps
 * until the client is connected. Helpers report failures through gtest macros, so a helper may
 * return an invalid or short result after the test has already been marked failed.
 */
#include "net_test_support.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

#include "base/utf.h"

namespace launcher::testing {

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  // The deadline is fixed once from a steady clock, so slow done() calls or long event rounds
  // still end the wait near timeoutMs (5000 ms by default).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // done() is checked once more after the deadline, so a condition that became true during the
    // last sleep still counts as success.
    if (std::chrono::steady_clock::now() > deadline) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The sleep happens only while still not done, which stops the loop from spinning hot without
    // adding delay once the condition holds.
    if (!done()) QThread::usleep(200);  // the kernel's side of loopback needs a moment
  }
  return true;
}

void PumpPending() {
  // Several rounds are needed because one round may only post a notification that a later round
  // delivers; nothing here waits on the kernel.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool Ipv6LoopbackAvailable() {
  const platform::SocketResult s =
      platform::CreateSocket(platform::kAfInet6, platform::SocketKind::Stream);
  if (s.error != 0) return false;
  // Binding ::1 on port 0 is the actual check, and a failed create already means no IPv6; the
  // socket is closed whether or not the bind worked.
  const bool ok = platform::BindSocket(static_cast<platform::SocketHandle>(s.value),
                                       Loopback(platform::kAfInet6, 0)) == 0;
  platform::CloseSocket(static_cast<platform::SocketHandle>(s.value));
  return ok;
}

bool EventLog::Has(const std::string& line) const {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

std::size_t EventLog::Count(const std::string& prefix) const {
  std::size_t n = 0;
  // rfind at position 0 matches only at the start, so Count("Error") counts "Error 10061
  // Connection refused. CSocket2.PostSocket", while Has needs the whole line.
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

void EventLog::OnCloseSck() {
  lines.push_back("CloseSck");
  if (onCloseSck) onCloseSck();
}
void EventLog::OnConnect() {
  lines.push_back("Connect");
  if (onConnect) onConnect();
}
void EventLog::OnConnectionRequest(std::int32_t requestID) {
  lines.push_back("ConnectionRequest");
  if (onConnectionRequest) onConnectionRequest(requestID);
}
void EventLog::OnDataArrival(std::int32_t bytesTotal) {
  lines.push_back("DataArrival " + std::to_string(bytesTotal));
  if (onDataArrival) onDataArrival(bytesTotal);
}
void EventLog::OnError(std::int16_t number, Text& description, std::int32_t sCode,
                       const Text& source, const Text& helpFile, std::int32_t helpContext,
                       bool& cancelDisplay) {
  // These checks pin what the socket passes to every error event; cancelDisplay arrives as true,
  // and a reaction that sets it false is what lets a message box appear.
  EXPECT_EQ(sCode, 0);
  EXPECT_TRUE(helpFile.empty());
  EXPECT_EQ(helpContext, 0);
  EXPECT_TRUE(cancelDisplay);
  // The line is written before the reaction runs, so it keeps the description as the socket sent
  // it, not a text the reaction writes back.
  lines.push_back("Error " + std::to_string(number) + " " + Str(description) + " " + Str(source));
  if (onError) onError(number, description, cancelDisplay);
}
void EventLog::OnSendComplete() {
  lines.push_back("SendComplete");
  if (onSendComplete) onSendComplete();
}
void EventLog::OnSendProgress(std::int32_t bytesSent, std::int32_t bytesRemaining) {
  lines.push_back("SendProgress " + std::to_string(bytesSent) + " " +
                  std::to_string(bytesRemaining));
}

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept {
  if (this != &other) {
    // The owned handle is closed before the other one is taken over; the self-check stops a
    // self-move from closing the handle it would then keep.
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

RawSocket::~RawSocket() { Close(); }

void RawSocket::SendAll(const Bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const platform::SocketResult r =
        platform::SendSocket(handle_, data.data() + done, data.size() - done);
    // ASSERT_EQ returns from this void function on a send error and leaves the rest unsent; short
    // sends are otherwise repeated until every byte is out.
    ASSERT_EQ(r.error, 0);
    done += static_cast<std::size_t>(r.value);
  }
}

Bytes RawSocket::ReceiveExactly(std::size_t n, int timeoutMs) {
  Bytes out(n);
  std::size_t done = 0;
  while (done < n) {
    // Each chunk waits for readability with the full timeout, so the limit applies per chunk and
    // not to the whole transfer.
    if (platform::WaitSocket(handle_, false, timeoutMs).value != 1) {
      ADD_FAILURE() << "time-out after " << done << " of " << n << " bytes";
      // The buffer is cut to the bytes actually read, so callers that compare contents also see
      // the short length.
      out.resize(done);
      return out;
    }
    const platform::SocketResult r =
        platform::ReceiveSocket(handle_, out.data() + done, n - done, false);
    if (r.error != 0 || r.value == 0) {
      ADD_FAILURE() << "connection ended after " << done << " of " << n << " bytes";
      out.resize(done);
      return out;
    }
    done += static_cast<std::size_t>(r.value);
  }
  return out;
}

bool RawSocket::SeesEnd(int timeoutMs) {
  std::uint8_t b = 0;
  if (platform::WaitSocket(handle_, false, timeoutMs).value != 1) return false;
  const platform::SocketResult r = platform::ReceiveSocket(handle_, &b, 1, false);
  // An error counts as the end too; if data arrives instead, that one byte is consumed and the
  // result is false.
  return r.error != 0 || r.value == 0;
}

void RawSocket::Close() {
  if (handle_ >= 0) platform::CloseSocket(handle_);
  handle_ = -1;
}

void RawSocket::Reset() {
  // An abortive close, so the peer sees a reset instead of the orderly end that Close gives.
  if (handle_ >= 0) platform::CloseSocketAbortive(handle_);
  handle_ = -1;
}

platform::SocketAddress Loopback(std::int32_t family, std::int32_t port) {
  platform::SocketAddress a;
  // The family goes in the first byte; the IPv4 form is 16 bytes long and the IPv6 form 28, and
  // SetPort writes the port last.
  a.bytes[0] = static_cast<std::uint8_t>(family);
  if (family == platform::kAfInet) {
    a.bytes[4] = 127;
    a.bytes[7] = 1;
    a.length = 16;
  } else {
    a.bytes[23] = 1;
    a.length = 28;
  }
  a.SetPort(static_cast<std::uint16_t>(port));
  return a;
}

RawListener::RawListener(std::int32_t family) {
  const platform::SocketResult s = platform::CreateSocket(family, platform::SocketKind::Stream);
  EXPECT_EQ(s.error, 0);
  socket_ = RawSocket(static_cast<platform::SocketHandle>(s.value));
  // Port 0 lets the system choose a free port, which GetLocalAddress then reads into port_; EXPECT
  // is used because a constructor cannot return early.
  EXPECT_EQ(platform::BindSocket(socket_.Handle(), Loopback(family, 0)), 0);
  EXPECT_EQ(platform::ListenSocket(socket_.Handle(), 16), 0);
  platform::SocketAddress own;
  EXPECT_EQ(platform::GetLocalAddress(socket_.Handle(), own), 0);
  port_ = own.Port();
}

RawSocket RawListener::Accept(int timeoutMs) {
  if (platform::WaitSocket(socket_.Handle(), false, timeoutMs).value != 1) {
    ADD_FAILURE() << "no connection to accept";
    // A default RawSocket holds -1, so callers that go on find Valid() false.
    return RawSocket();
  }
  const platform::SocketResult r = platform::AcceptSocket(socket_.Handle());
  EXPECT_EQ(r.error, 0);
  return RawSocket(r.error == 0 ? static_cast<platform::SocketHandle>(r.value) : -1);
}

RawSocket RawConnect(std::int32_t port, std::int32_t family) {
  const platform::SocketResult s = platform::CreateSocket(family, platform::SocketKind::Stream);
  EXPECT_EQ(s.error, 0);
  RawSocket socket(static_cast<platform::SocketHandle>(s.value));
  // The connect blocks, and the socket is returned even after a recorded failure.
  EXPECT_EQ(platform::ConnectSocket(socket.Handle(), Loopback(family, port)), 0);
  return socket;
}

std::int32_t ClosedPort() {
  RawListener listener;
  // The listener is destroyed on return, so the port was free a moment ago and now has no
  // listener.
  return listener.Port();  // closed again when the listener goes
}

Bytes Pattern(std::size_t n, std::size_t offset) {
  Bytes out(n);
  // Example: Pattern(3, 250) gives 250, 0, 1.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i + offset) % 251);
  return out;
}

std::string Str(const Text& t) { return ToUtf8(t); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::unique_ptr<ConnectedPair> ConnectPair(std::int32_t family) {
  // The pair is kept on the heap because the client stores the address of pair->events as its
  // sink; moving a ConnectedPair would leave that pointer stale.
  auto pair = std::make_unique<ConnectedPair>();
  // The listener exists before Connect2 so its port is known; it can go on return because the
  // accepted peer has its own handle.
  RawListener listener(family);
  pair->client = std::make_unique<CSocket2>();
  // The sink is set before Connect2 so the Connect event is logged as well.
  pair->client->SetEventSink(&pair->events);
  pair->client->SetIPv6Flg(family == platform::kAfInet6 ? 6 : 4);
  pair->client->Connect2(Variant(family == platform::kAfInet6 ? u"::1" : u"127.0.0.1"),
                         Variant::Long(listener.Port()));
  pair->peer = listener.Accept();
  EXPECT_TRUE(PumpUntil([&] { return pair->client->State() == sckConnected; }));
  return pair;
}

}  // namespace launcher::testing
