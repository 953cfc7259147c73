/*
 * Implements the Winsock-shaped socket calls on POSIX descriptors. Each call turns a
 * Windows-layout address into a sockaddr through ToNative, or back through FromNative, makes the
 * system call, and maps errno or getaddrinfo codes to Winsock numbers. Closing, listening,
 * connecting, accepting, blocked sends and receives are reported to notifier_hooks, so the
 * notification layer can re-arm or drop its watchers. A thread-local one-shot value lets tests
 * force the next CreateSocket to fail.
 */
#include "platform/socket_api.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/socket_notifier.h"

namespace launcher::platform {

namespace {

// The largest datagram payloads; Linux has no SO_MAX_MSG_SIZE.
constexpr std::int64_t kMaxUdpPayloadV4 = 65507;
// The IPv4 limit also subtracts the 20-byte IPv4 header from 65535, while IPv6's payload length
// excludes its own header, so only the 8-byte UDP header is subtracted.
constexpr std::int64_t kMaxUdpPayloadV6 = 65527;

// Callers treat -1 as an unsupported family and answer 10047.
int NativeFamily(std::int32_t family) {
  switch (family) {
    case kAfInet: return AF_INET;
    case kAfInet6: return AF_INET6;
    case kAfUnspec: return AF_UNSPEC;
    default: return -1;
  }
}

// Windows layout -> sockaddr. Returns the native length, 0 when the slot holds no address.
socklen_t ToNative(const SocketAddress& a, sockaddr_storage& out) {
  // Zeroing first leaves sin_zero and any unset fields empty.
  std::memset(&out, 0, sizeof out);
  // The length checks keep a short slot from being read; for example, family 23 with length 16
  // falls through to 0.
  if (a.Family() == kAfInet && a.length >= 16) {
    auto* s = reinterpret_cast<sockaddr_in*>(&out);
    s->sin_family = AF_INET;
    // Port and address bytes are in network order in both layouts, so they are copied without
    // swapping.
    std::memcpy(&s->sin_port, &a.bytes[2], 2);
    std::memcpy(&s->sin_addr, &a.bytes[4], 4);
    return sizeof(sockaddr_in);
  }
  if (a.Family() == kAfInet6 && a.length >= 28) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&out);
    s->sin6_family = AF_INET6;
    std::memcpy(&s->sin6_port, &a.bytes[2], 2);
    std::memcpy(&s->sin6_flowinfo, &a.bytes[4], 4);
    std::memcpy(&s->sin6_addr, &a.bytes[8], 16);
    s->sin6_scope_id = a.ScopeId();
    return sizeof(sockaddr_in6);
  }
  return 0;
}

bool FromNative(const sockaddr* s, SocketAddress& out) {
  // Resetting first zeroes the family's high byte and IPv4's trailing 8 bytes, and leaves an empty
  // slot (length 0) for any other family.
  out = SocketAddress{};
  if (s->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(s);
    out.bytes[0] = kAfInet;
    std::memcpy(&out.bytes[2], &v4->sin_port, 2);
    std::memcpy(&out.bytes[4], &v4->sin_addr, 4);
    out.length = 16;
    return true;
  }
  if (s->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(s);
    out.bytes[0] = kAfInet6;
    std::memcpy(&out.bytes[2], &v6->sin6_port, 2);
    std::memcpy(&out.bytes[4], &v6->sin6_flowinfo, 4);
    std::memcpy(&out.bytes[8], &v6->sin6_addr, 16);
    const std::uint32_t scope = v6->sin6_scope_id;
    // Stores the scope little-endian: scope 0x102 gives bytes 24 to 27 = 02 01 00 00, which is
    // what ScopeId reads back.
    for (int i = 0; i < 4; ++i) out.bytes[24 + i] = static_cast<std::uint8_t>(scope >> (8 * i));
    out.length = 28;
    return true;
  }
  return false;
}

bool IsWildcard(const SocketAddress& a) {
  const int size = a.Family() == kAfInet6 ? 16 : 4;
  const std::uint8_t* p = a.AddressBytes();
  for (int i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Must run straight after the failing system call, before anything can overwrite errno.
SocketResult Failure() { return {WinsockErrorFromErrno(errno), -1}; }

// getaddrinfo returns its own EAI codes, not errno. EAI_SYSTEM defers to errno, and any unlisted
// code becomes 11003.
std::int32_t ResolverError(int code) {
  switch (code) {
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_SERVICE: return 10109;
    case EAI_BADFLAGS: return 10022;
    case EAI_MEMORY: return 8;
    case EAI_SYSTEM: return WinsockErrorFromErrno(errno);
    default: return 11003;
  }
}

}  // namespace

// 0 maps to 0, so a call that left errno at zero reports success. Any errno not listed becomes
// 10000 + errno; for example, errno 28 gives 10028.
std::int32_t WinsockErrorFromErrno(int e) {
  switch (e) {
    case 0: return 0;
    case EINTR: return 10004;
    case EACCES: case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    // EINPROGRESS shares would-block, so a connect that is under way reads as 10035.
    case EAGAIN: case EINPROGRESS: return 10035;
    case EALREADY: return 10037;
    case ENOTSOCK: case EBADF: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    // A send on a connection the peer has broken: Windows reports the reset.
    case ECONNRESET: case EPIPE: return 10054;
    case ENOBUFS: case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return 10000 + e;
  }
}

// POSIX sockets need no library state, so both calls always succeed.
std::int32_t StartSocketLibrary() { return 0; }
std::int32_t StopSocketLibrary() { return 0; }

namespace {
// Thread-local, so arming a failure affects only CreateSocket calls on the same thread.
thread_local std::int32_t t_failNextCreation = 0;
}  // namespace

void FailNextSocketCreationForTesting(std::int32_t error) { t_failNextCreation = error; }

SocketResult CreateSocket(std::int32_t family, SocketKind kind) {
  // One-shot: the value is cleared before returning, so only the next creation fails.
  if (t_failNextCreation != 0) {
    const std::int32_t error = t_failNextCreation;
    t_failNextCreation = 0;
    return {error, -1};
  }
  const int native = NativeFamily(family);
  // AF_UNSPEC is accepted for resolving but cannot make a socket, so it gets the same 10047 as an
  // unknown family.
  if (native < 0 || native == AF_UNSPEC) return {10047, -1};
  const bool stream = kind == SocketKind::Stream;
  // SOCK_CLOEXEC closes the descriptor in any program started through exec.
  const int fd = ::socket(native, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                          stream ? IPPROTO_TCP : IPPROTO_UDP);
  if (fd < 0) return Failure();
  const int on = 1;
  // The results of these option calls are not checked; the socket is returned either way.
  if (native == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (stream) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return {0, fd};
}

std::int32_t CloseSocket(SocketHandle handle) {
  // The watch is dropped before close, so a new socket that reuses this descriptor number never
  // inherits the old notifiers.
  notifier_hooks::Closing(handle);
  return ::close(handle) == 0 ? 0 : WinsockErrorFromErrno(errno);
}

std::int32_t CloseSocketAbortive(SocketHandle handle) {
  const linger abort{1, 0};
  ::setsockopt(handle, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  return CloseSocket(handle);
}

SocketResult GetSocketOption(SocketHandle handle, SocketOption option) {
  int value = 0;
  socklen_t size = sizeof value;
  switch (option) {
    case SocketOption::ReceiveBufferSize:
    case SocketOption::SendBufferSize: {
      const int name = option == SocketOption::ReceiveBufferSize ? SO_RCVBUF : SO_SNDBUF;
      if (::getsockopt(handle, SOL_SOCKET, name, &value, &size) != 0) return Failure();
      return {0, value};
    }
    case SocketOption::MaxMessageSize: {
      sockaddr_storage local{};
      socklen_t localSize = sizeof local;
      // Only the local family is needed, to choose the IPv4 or IPv6 limit; a failing getsockname
      // (for example, on a bad handle) reports its errno.
      if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &localSize) != 0)
        return Failure();
      return {0, local.ss_family == AF_INET6 ? kMaxUdpPayloadV6 : kMaxUdpPayloadV4};
    }
  }
  // Reached only for a value outside the enum; 10042 matches the ENOPROTOOPT mapping.
  return {10042, -1};
}

std::int32_t SetBroadcast(SocketHandle handle, bool on) {
  const int value = on ? 1 : 0;
  return ::setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0
             ? 0
             : WinsockErrorFromErrno(errno);
}

std::int32_t BindSocket(SocketHandle handle, const SocketAddress& address) {
  sockaddr_storage native;
  const socklen_t size = ToNative(address, native);
  if (size == 0) return 10014;  // no address in the slot: Windows reports a bad address
  return ::bind(handle, reinterpret_cast<sockaddr*>(&native), size) == 0
             ? 0
             : WinsockErrorFromErrno(errno);
}

std::int32_t ListenSocket(SocketHandle handle, std::int32_t backlog) {
  if (::listen(handle, backlog) != 0) return WinsockErrorFromErrno(errno);
  notifier_hooks::Listening(handle);
  return 0;
}

std::int32_t ConnectSocket(SocketHandle handle, const SocketAddress& address) {
  sockaddr_storage native;
  const socklen_t size = ToNative(address, native);
  if (size == 0) return 10014;
  if (IsWildcard(address) || address.Port() == 0) return kWsaAddrNotAvail;
  int error = 0;
  if (::connect(handle, reinterpret_cast<sockaddr*>(&native), size) != 0) error = errno;
  if (error == EINTR) error = EINPROGRESS;  // the connect goes on in the background
  switch (error) {
    case 0:
    case EINPROGRESS:
      // A notified socket learns the outcome from the connect notification, even when the
      // connection was made at once, as with Windows' non-blocking connect.
      return notifier_hooks::ConnectStarted(handle, 0) ? kWsaWouldBlock : WinsockErrorFromErrno(error);
    case ECONNREFUSED:
    case ETIMEDOUT:
      // Linux refuses a loopback connect inside the call; Windows reports it later.
      if (notifier_hooks::ConnectStarted(handle, WinsockErrorFromErrno(error))) return kWsaWouldBlock;
      return WinsockErrorFromErrno(error);
    default:
      return WinsockErrorFromErrno(error);
  }
}

SocketResult AcceptSocket(SocketHandle handle) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  // On Linux accept does not copy the listener's O_NONBLOCK, so the flag is read here and passed
  // as SOCK_NONBLOCK. If fcntl fails, the new socket is blocking.
  const int flags = ::fcntl(handle, F_GETFL);
  const int fd = ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &size,
                           SOCK_CLOEXEC | (flags >= 0 && (flags & O_NONBLOCK) ? SOCK_NONBLOCK : 0));
  const SocketResult result = fd < 0 ? Failure() : SocketResult{0, fd};
  // The hook also runs on failure, so a would-block accept re-arms the listener. On success it
  // registers the new descriptor with the listener's selection.
  notifier_hooks::Accepted(handle, fd < 0 ? kInvalidSocket : fd);
  return result;
}

SocketResult SendSocket(SocketHandle handle, const std::uint8_t* data, std::size_t size) {
  // MSG_NOSIGNAL turns a broken connection into EPIPE instead of SIGPIPE, and EPIPE then maps to
  // 10054.
  const ssize_t n = ::send(handle, data, size, MSG_NOSIGNAL);
  if (n >= 0) return {0, n};
  const SocketResult failure = Failure();
  // Only a would-block send asks for a later write notification.
  if (failure.error == kWsaWouldBlock) notifier_hooks::SendBlocked(handle);
  return failure;
}

SocketResult SendSocketTo(SocketHandle handle, const std::uint8_t* data, std::size_t size,
                          const SocketAddress& to) {
  sockaddr_storage native;
  const socklen_t nativeSize = ToNative(to, native);
  if (nativeSize == 0) return {10014, -1};
  const ssize_t n =
      ::sendto(handle, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&native), nativeSize);
  if (n >= 0) return {0, n};
  const SocketResult failure = Failure();
  if (failure.error == kWsaWouldBlock) notifier_hooks::SendBlocked(handle);
  return failure;
}

SocketResult ReceiveSocket(SocketHandle handle, std::uint8_t* buffer, std::size_t size, bool peek) {
  const ssize_t n = ::recv(handle, buffer, size, peek ? MSG_PEEK : 0);
  const SocketResult result = n >= 0 ? SocketResult{0, n} : Failure();
  // Runs whether or not the receive succeeded, so a would-block receive still re-arms read
  // notifications.
  notifier_hooks::Received(handle);
  return result;
}

SocketResult ReceiveSocketFrom(SocketHandle handle, std::uint8_t* buffer, std::size_t size,
                               bool peek, SocketAddress& from) {
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  // MSG_TRUNC makes a datagram socket report the whole datagram's length, so a datagram longer
  // than the buffer can be reported as Windows does.
  const ssize_t n = ::recvfrom(handle, buffer, size, (peek ? MSG_PEEK : 0) | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&peer), &peerSize);
  SocketResult result = n >= 0 ? SocketResult{0, n} : Failure();
  notifier_hooks::Received(handle);
  if (n < 0) return result;
  // A peer of another family, or no peer written (the zeroed storage has family 0), gives an empty
  // slot.
  if (!FromNative(reinterpret_cast<sockaddr*>(&peer), from)) from = SocketAddress{};
  // For example, a 3000-byte datagram read into 1024 bytes gives n = 3000, reported as 10040 with
  // value 1024.
  if (static_cast<std::size_t>(n) > size) result = {kWsaMsgSize, static_cast<std::int64_t>(size)};
  return result;
}

SocketResult PendingSocketBytes(SocketHandle handle) {
  int n = 0;
  if (::ioctl(handle, FIONREAD, &n) != 0) return Failure();
  return {0, n};
}

std::int32_t GetPeerAddress(SocketHandle handle, SocketAddress& address) {
  sockaddr_storage native{};
  socklen_t size = sizeof native;
  if (::getpeername(handle, reinterpret_cast<sockaddr*>(&native), &size) != 0)
    return WinsockErrorFromErrno(errno);
  return FromNative(reinterpret_cast<sockaddr*>(&native), address) ? 0 : 10047;
}

std::int32_t GetLocalAddress(SocketHandle handle, SocketAddress& address) {
  sockaddr_storage native{};
  socklen_t size = sizeof native;
  if (::getsockname(handle, reinterpret_cast<sockaddr*>(&native), &size) != 0)
    return WinsockErrorFromErrno(errno);
  return FromNative(reinterpret_cast<sockaddr*>(&native), address) ? 0 : 10047;
}

SocketResult WaitSocket(SocketHandle handle, bool forWrite, std::int32_t timeoutMs) {
  // Only one direction is requested, but poll always reports POLLERR and POLLHUP, so an error or
  // hang-up also ends the wait as ready.
  pollfd p{handle, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  const int r = ::poll(&p, 1, timeoutMs);
  if (r < 0) return Failure();
  // A timeout is success with value 0; a negative timeoutMs waits without limit, as poll does.
  return {0, r > 0 ? 1 : 0};
}

std::int32_t GetHostName(std::string& name) {
  char buffer[256] = {};
  // Passing one byte less than the zero-filled buffer keeps a terminator even if the name is cut,
  // so strnlen gives at most 255.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return WinsockErrorFromErrno(errno);
  name.assign(buffer, ::strnlen(buffer, sizeof buffer));
  return 0;
}

ResolveResult ResolveAddresses(const std::string* host, const std::string& service,
                               std::int32_t family) {
  ResolveResult result;
  addrinfo hints{};
  hints.ai_family = NativeFamily(family);
  if (hints.ai_family < 0) {
    result.error = 10047;
    return result;
  }
  // AI_PASSIVE is set only for a null host, giving wildcard addresses for binding.
  if (host == nullptr) hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  // Family 0 maps to AF_UNSPEC, so both IPv4 and IPv6 results come back.
  const int rc = ::getaddrinfo(host ? host->c_str() : nullptr, service.c_str(), &hints, &list);
  if (rc != 0) {
    result.error = ResolverError(rc);
    return result;
  }
  // Without a socket type the resolver repeats each address for stream, datagram and raw
  // sockets; Windows lists each address once.
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    SocketAddress slot;
    if (a->ai_addr == nullptr || !FromNative(a->ai_addr, slot)) continue;
    bool seen = false;
    for (const SocketAddress& s : result.addresses)
      if (s.length == slot.length && s.bytes == slot.bytes) seen = true;
    if (!seen) result.addresses.push_back(slot);
  }
  ::freeaddrinfo(list);
  return result;
}

}  // namespace launcher::platform
