// Helpers for the socket tests: the Qt event loop driven up to a deadline, an event recorder,
// and small peers (listeners, clients) on raw loopback sockets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/csocket2.h"
#include "net/socket_events.h"
#include "platform/socket_api.h"

namespace launcher::testing {

// Runs the event loop until done() holds or the deadline passes; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for whatever is due now (a few rounds, no waiting).
void PumpPending();

// True when this machine can bind ::1.
bool Ipv6LoopbackAvailable();

// Records each event as one line ("DataArrival 16", "Error 10061 Connection refused.
// CSocket2.PostSocket") and runs the optional reactions.
class EventLog final : public SocketEvents {
 public:
  std::vector<std::string> lines;
  std::function<void()> onConnect, onCloseSck, onSendComplete;
  std::function<void(std::int32_t)> onDataArrival, onConnectionRequest;
  std::function<void(std::int16_t, Text&, bool&)> onError;

  bool Has(const std::string& line) const;
  std::size_t Count(const std::string& prefix) const;

  void OnCloseSck() override;
  void OnConnect() override;
  void OnConnectionRequest(std::int32_t requestID) override;
  void OnDataArrival(std::int32_t bytesTotal) override;
  void OnError(std::int16_t number, Text& description, std::int32_t sCode, const Text& source,
               const Text& helpFile, std::int32_t helpContext, bool& cancelDisplay) override;
  void OnSendComplete() override;
  void OnSendProgress(std::int32_t bytesSent, std::int32_t bytesRemaining) override;
};

// A raw blocking socket for the other end of a connection.
class RawSocket {
 public:
  RawSocket() = default;
  explicit RawSocket(platform::SocketHandle h) : handle_(h) {}
  RawSocket(RawSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  RawSocket& operator=(RawSocket&& other) noexcept;
  ~RawSocket();

  platform::SocketHandle Handle() const { return handle_; }
  bool Valid() const { return handle_ >= 0; }
  void SendAll(const Bytes& data);
  // Reads exactly n bytes (fails the test on a time-out or an early end).
  Bytes ReceiveExactly(std::size_t n, int timeoutMs = 5000);
  // True when the peer has ended the connection (a read gives 0) within the time.
  bool SeesEnd(int timeoutMs = 5000);
  void Close();
  void Reset();

 private:
  platform::SocketHandle handle_ = -1;
};

// A listening raw socket on the loopback address of the family (2 or 23).
class RawListener {
 public:
  explicit RawListener(std::int32_t family = platform::kAfInet);
  std::int32_t Port() const { return port_; }
  RawSocket Accept(int timeoutMs = 5000);

 private:
  RawSocket socket_;
  std::int32_t port_ = 0;
};

// A raw client connected (blocking) to the loopback address of the family.
RawSocket RawConnect(std::int32_t port, std::int32_t family = platform::kAfInet);
// A loopback address slot of the family with the port.
platform::SocketAddress Loopback(std::int32_t family, std::int32_t port);
// A loopback port that nobody listens on.
std::int32_t ClosedPort();

// Bytes 0, 1, 2 ... (mod 251, so that shifted blocks differ) of the length.
Bytes Pattern(std::size_t n, std::size_t offset = 0);
std::string Str(const Text& t);
std::string Str(const Bytes& b);

// A CSocket2 TCP client connected to a raw peer; the peer is accepted.
struct ConnectedPair {
  EventLog events;
  std::unique_ptr<CSocket2> client;
  RawSocket peer;
};
std::unique_ptr<ConnectedPair> ConnectPair(std::int32_t family = platform::kAfInet);

}  // namespace launcher::testing
