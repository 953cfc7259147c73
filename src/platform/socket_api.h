// The Winsock calls of the socket layer, on POSIX sockets. Every call reports failures as the
// Winsock error numbers (10xxx, and 11xxx for the resolver), so the layer above keeps the
// Windows error texts and rules:
// - a non-blocking connect that is under way reports 10035, as Windows does; a refusal that
//   Linux reports at once on loopback is delivered later through the connect notification;
// - a connect to the wildcard address or to port 0 fails at once with 10049 (Linux would reach
//   the local host instead);
// - sends never raise SIGPIPE; a broken connection is 10054;
// - IPv6 sockets carry IPv6 only, as on Windows, and listening ports can be bound again while
//   old connections linger in TIME_WAIT, as on Windows.
// Socket addresses travel in the Windows layout with the Windows family numbers (2 and 23),
// which is also what the support library's inet_ntop expects.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher::platform {

using SocketHandle = std::int32_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// Windows address families.
inline constexpr std::int32_t kAfUnspec = 0;
inline constexpr std::int32_t kAfInet = 2;
inline constexpr std::int32_t kAfInet6 = 23;

// Winsock error numbers the layer tests for by name.
inline constexpr std::int32_t kWsaWouldBlock = 10035;
inline constexpr std::int32_t kWsaMsgSize = 10040;
inline constexpr std::int32_t kWsaAddrNotAvail = 10049;
inline constexpr std::int32_t kWsaConnReset = 10054;
inline constexpr std::int32_t kWsaConnRefused = 10061;
inline constexpr std::int32_t kWsaHostNotFound = 11001;
inline constexpr std::int32_t kWsaNoData = 11004;

// A socket address in the Windows layout: family (16-bit, little-endian), port (big-endian),
// then for IPv4 the 4-byte address and 8 zero bytes, for IPv6 the flow information, the 16-byte
// address and the scope ID. `length` is 16 for IPv4, 28 for IPv6 and 0 for an empty slot.
struct SocketAddress {
  std::array<std::uint8_t, 28> bytes{};
  std::int32_t length = 0;

  std::int32_t Family() const { return bytes[0] | (bytes[1] << 8); }
  std::uint16_t Port() const { return static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]); }
  void SetPort(std::uint16_t port) {
    bytes[2] = static_cast<std::uint8_t>(port >> 8);
    bytes[3] = static_cast<std::uint8_t>(port & 0xFF);
  }
  // The raw address: 4 bytes at offset 4 for IPv4, 16 bytes at offset 8 for IPv6.
  const std::uint8_t* AddressBytes() const { return Family() == kAfInet6 ? &bytes[8] : &bytes[4]; }
  std::uint32_t ScopeId() const {
    return static_cast<std::uint32_t>(bytes[24] | (bytes[25] << 8) | (bytes[26] << 16)) |
           (static_cast<std::uint32_t>(bytes[27]) << 24);
  }
};

struct SocketResult {
  std::int32_t error = 0;  // 0 for success
  std::int64_t value = 0;  // the handle, the byte count or the option value
};

enum class SocketKind { Stream, Datagram };
enum class SocketOption { ReceiveBufferSize, SendBufferSize, MaxMessageSize };

// Maps an errno value to its Winsock number; a value without a Winsock counterpart becomes
// 10000 + errno, which the error-text table reads as "Unknown error.".
std::int32_t WinsockErrorFromErrno(int errnoValue);

// Starting and stopping the socket library: nothing to do on POSIX; kept so that the service's
// reference counting mirrors the Windows start-up calls.
std::int32_t StartSocketLibrary();
std::int32_t StopSocketLibrary();

SocketResult CreateSocket(std::int32_t family, SocketKind kind);
// Makes the next CreateSocket on this thread fail with the given Winsock error, as a machine
// without IPv6 (10047) or out of descriptors (10024) would; for tests.
void FailNextSocketCreationForTesting(std::int32_t error);
std::int32_t CloseSocket(SocketHandle handle);
// Closes with an immediate reset instead of an orderly end (linger on, time 0).
std::int32_t CloseSocketAbortive(SocketHandle handle);
SocketResult GetSocketOption(SocketHandle handle, SocketOption option);
std::int32_t SetBroadcast(SocketHandle handle, bool on);
std::int32_t BindSocket(SocketHandle handle, const SocketAddress& address);
std::int32_t ListenSocket(SocketHandle handle, std::int32_t backlog);
// 0 when connected at once, 10035 when under way (the usual case on a notified socket).
std::int32_t ConnectSocket(SocketHandle handle, const SocketAddress& address);
// value = the new handle. A connection accepted from a notified listening socket is notified
// to the same target with the same selection, as on Windows.
SocketResult AcceptSocket(SocketHandle handle);
SocketResult SendSocket(SocketHandle handle, const std::uint8_t* data, std::size_t size);
SocketResult SendSocketTo(SocketHandle handle, const std::uint8_t* data, std::size_t size,
                          const SocketAddress& to);
SocketResult ReceiveSocket(SocketHandle handle, std::uint8_t* buffer, std::size_t size, bool peek);
// On datagram sockets a datagram longer than `size` fills the buffer and reports 10040 with
// value = size, as Windows does.
SocketResult ReceiveSocketFrom(SocketHandle handle, std::uint8_t* buffer, std::size_t size,
                               bool peek, SocketAddress& from);
// FIONREAD: the bytes waiting (on datagram sockets: the size of the next datagram).
SocketResult PendingSocketBytes(SocketHandle handle);
std::int32_t GetPeerAddress(SocketHandle handle, SocketAddress& address);
std::int32_t GetLocalAddress(SocketHandle handle, SocketAddress& address);
// Waits up to timeoutMs for the socket to become readable (or writable); value 1 when ready.
SocketResult WaitSocket(SocketHandle handle, bool forWrite, std::int32_t timeoutMs);

// The machine's host name as the system gives it (bytes, no terminator).
std::int32_t GetHostName(std::string& name);

// getaddrinfo: host (null for the wildcard address, then passive), service text, family 0, 2 or
// 23. The addresses of the families 2 and 23 in the system's order; others are left out.
struct ResolveResult {
  std::int32_t error = 0;
  std::vector<SocketAddress> addresses;
};
ResolveResult ResolveAddresses(const std::string* host, const std::string& service,
                               std::int32_t family);

}  // namespace launcher::platform
