/*
 * Runs one platform socket as a state machine (sckClosed, sckOpen, sckListening, sckConnecting,
 * sckConnected, sckClosing, sckError) and reports to a SocketEvents sink. Notifications arrive
 * through WndProc, and PostSocket turns them into events, receives into receiveBuffer_ and drains
 * sendBuffer_. Every event goes through Raise or RaiseError, whose token tells the caller whether
 * a handler destroyed the object, so no member may be touched after a false return. An incoming
 * connection is parked on an accept holder until some object's Accept2 takes it over, together
 * with any bytes that arrived meanwhile.
 */
#include "net/csocket2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "net/winsock_service.h"
#include "platform/socket_notifier.h"
#include "util/dialogs.h"

namespace launcher {

namespace {

// Descriptions for the errors thrown by Fail; at their call sites 40020 goes with the state text,
// 40014 with the range text, 40018 with the type text and 40006 with the protocol-state text.
constexpr char16_t kInvalidState[] = u"Invalid operation at current state";
constexpr char16_t kOutOfRange[] =
    u"The argument passed to a function was not in the correct format or in the specified range.";
constexpr char16_t kUnsupportedType[] = u"Unsupported variant type.";
constexpr char16_t kWrongState[] =
    u"Wrong protocol or connection state for the requested transaction or request";

// Blocks of this size stand in for a buffer size of 0, which would never move a byte.
constexpr std::int32_t kFallbackChunkSize = 64 * 1024;

[[noreturn]] void Fail(std::int32_t number, const char16_t* description, const char16_t* source) {
  throw LauncherError(number, description, source);
}

// The description comes from the Winsock number, so the caller supplies only the number and the
// source.
[[noreturn]] void FailWinsock(std::int32_t number, const char16_t* source) {
  throw LauncherError(number, WinsockErrorText(number), source);
}

// A numeric argument rounded to a whole number as the original language does (half to even).
std::int64_t WholeNumber(const Variant& v) {
  // With the default rounding mode nearbyint rounds halves to even, so 2.5 gives 2 and 3.5 gives
  // 4. NaN or a value beyond ±9e15 gives the int64 minimum, which every range check below rejects
  // as negative.
  const double d = std::nearbyint(*v.Number());
  if (!(d >= -9.0e15 && d <= 9.0e15)) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// Sizes above INT32_MAX are reported as 2147483647, because the event arguments are 32-bit.
std::int32_t Clamp32(std::size_t n) {
  return static_cast<std::int32_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

CSocket2::CSocket2() { InitiateProcesses(); }

CSocket2::~CSocket2() {
  // The sink is cleared first, so no handler runs during teardown. An accept holder does not close
  // its handle, because that handle belongs to whoever accepts it.
  sink_ = nullptr;
  if (!isAcceptHolder_) {
    try {
      DestroySocket();
    } catch (const LauncherError&) {
      // Nothing more can be done for a socket the system refuses to close.
    }
  }
  try {
    FinalizeProcesses();
  } catch (const LauncherError&) {
  }
}

template <typename F>
bool CSocket2::Raise(F&& call) {
  // The token is taken before the handler runs. A false return means the handler destroyed this
  // object.
  const Token token = Alive();
  if (sink_ != nullptr) call(*sink_);
  return !token.expired();
}

bool CSocket2::RaiseError(std::int32_t number, const char16_t* source) {
  const Token token = Alive();
  Text description = WinsockErrorText(number);
  const Text sourceText = source;
  // cancelDisplay starts true, so a message box appears only when a handler sets it to false. With
  // no sink, nothing is shown.
  bool cancelDisplay = true;
  if (sink_ != nullptr)
    sink_->OnError(static_cast<std::int16_t>(number), description, 0, sourceText, Text(), 0,
                   cancelDisplay);
  if (!cancelDisplay) ShowMessage(*boxes_, description, MB_OK, sourceText);
  return !token.expired();
}

std::intptr_t CSocket2::WndProc(void* /*hWnd*/, std::uint32_t uMsg, std::intptr_t /*wParam*/,
                                std::intptr_t lParam) {
  if (uMsg != platform::kSocketNotifyMessage) return 0;
  // The low 16 bits hold the event and the high 16 bits the error; lParam 0x00050020 gives event
  // 0x20 and error 5.
  const auto bits = static_cast<std::uint32_t>(lParam);
  PostSocket(static_cast<std::int32_t>(bits & 0xFFFF), static_cast<std::int32_t>(bits >> 16));
  return 0;
}

void CSocket2::PostSocket(std::int32_t event, std::int32_t error) {
  // Any error puts the socket into sckError, whatever the event.
  if (error != 0) {
    state_ = sckError;
    RaiseError(error, u"CSocket2.PostSocket");
    return;
  }
  switch (event) {
    case platform::kFdRead:
      if (protocol_ == UDP) {
        if (state_ != sckOpen) return;
        const std::int32_t n = PendingBytes();
        // ReadBlock increments datagramsTaken_ on each successful non-peek read, so an unchanged
        // count after the handler means the handler left the datagram unread.
        const std::uint64_t taken = datagramsTaken_;
        if (n > 0 && !Raise([&](SocketEvents& e) { e.OnDataArrival(n); })) return;
        // The datagram is dropped unless the handler took it; dropping it after a handler
        // that did would lose the next one.
        if (datagramsTaken_ == taken && handle_ != platform::kInvalidSocket) DiscardDatagram();
      } else {
        if (state_ != sckConnected) return;
        // The event reports everything buffered, not only the new bytes: 10 unread bytes plus 20
        // new ones report 30.
        if (RecvDataToBuffer() > 0) {
          const std::int32_t total = Clamp32(receiveBuffer_.Size());
          Raise([&](SocketEvents& e) { e.OnDataArrival(total); });
        }
      }
      return;
    case platform::kFdWrite:
      // A write notification resumes draining the queue that SendDirect or SendBufferedData left
      // behind on would-block.
      if (state_ == sckConnected && !sendBuffer_.Empty()) SendBuffered();
      return;
    case platform::kFdAccept:
      if (state_ == sckListening) AcceptPending();
      return;
    case platform::kFdConnect: {
      if (state_ != sckConnecting) return;
      platform::SocketAddress peer;
      if (platform::GetPeerAddress(handle_, peer) == 0) {
        const Text keepHost = remoteHost_;
        AddressToText(peer, remotePort_, remoteHostIP_);
        remoteHost_ = keepHost;  // the connect keeps the name the caller gave
      }
      state_ = sckConnected;
      Raise([](SocketEvents& e) { e.OnConnect(); });
      return;
    }
    case platform::kFdClose:
      if (state_ != sckConnected) return;
      // sckClosing, not sckClosed, so GetData and PeekData can still read what is buffered.
      state_ = sckClosing;
      Raise([](SocketEvents& e) { e.OnCloseSck(); });
      return;
    default:
      return;
  }
}

// The accepted handle is parked on a holder, so its notifications have an owner before Accept2.
// While OnConnectionRequest runs, the listener's remote fields show the new peer; they are
// restored afterwards if the listener is still alive and listening.
void CSocket2::AcceptPending() {
  const platform::SocketResult accepted = platform::AcceptSocket(handle_);
  if (accepted.error != 0) FailWinsock(accepted.error, u"CSocket2.PostSocket");
  const auto h = static_cast<std::int32_t>(accepted.value);
  AddAcceptHolder(h);

  const std::int32_t savedPort = remotePort_;
  const Text savedIP = remoteHostIP_;
  const Text savedHost = remoteHost_;
  ReadPeerAddress(h);
  const bool alive = Raise([&](SocketEvents& e) { e.OnConnectionRequest(h); });
  if (alive && state_ == sckListening) {
    remotePort_ = savedPort;
    remoteHostIP_ = savedIP;
    remoteHost_ = savedHost;
  }
  // Accept2 on this ID takes the holder out of the collection, so a holder still present means no
  // handler accepted the connection.
  if (AcceptCollectionContains(h)) {
    // Nobody took the connection.
    platform::CloseSocket(h);
    UnregisterSocket(h);
    RemoveAcceptHolder(h);
  }
}

void CSocket2::ReadPeerAddress(std::int32_t handle) {
  platform::SocketAddress peer;
  if (platform::GetPeerAddress(handle, peer) == 0) {
    AddressToText(peer, remotePort_, remoteHostIP_);
  } else {
    remotePort_ = 0;
    remoteHostIP_.clear();
    remoteHost_.clear();
  }
}

bool CSocket2::SocketExists() {
  // The socket is created lazily on first need, as IPv6 when ipv6Flg_ is 6. A creation failure
  // raises the error event and returns false instead of throwing.
  if (handle_ != platform::kInvalidSocket) return true;
  const platform::SocketResult created = platform::CreateSocket(
      ipv6Flg_ == 6 ? platform::kAfInet6 : platform::kAfInet,
      protocol_ == UDP ? platform::SocketKind::Datagram : platform::SocketKind::Stream);
  if (created.error != 0) {
    state_ = sckError;
    RaiseError(created.error, u"CSocket2.SocketExists");
    return false;
  }
  handle_ = static_cast<std::int32_t>(created.value);
  ProcessOptions();
  return RegisterSocket(handle_, this, true);
}

void CSocket2::ProcessOptions() {
  // For UDP, both chunk sizes take the maximum message size. For TCP, they take the system's
  // receive and send buffer sizes. A zero size is replaced by kFallbackChunkSize where it is used.
  if (protocol_ == UDP) {
    platform::SetBroadcast(handle_, true);
    const platform::SocketResult size =
        platform::GetSocketOption(handle_, platform::SocketOption::MaxMessageSize);
    if (size.error != 0) FailWinsock(size.error, u"CSocket2.ProcessOptions");
    receiveChunkSize_ = sendChunkSize_ = static_cast<std::int32_t>(size.value);
    return;
  }
  const platform::SocketResult receive =
      platform::GetSocketOption(handle_, platform::SocketOption::ReceiveBufferSize);
  if (receive.error != 0) FailWinsock(receive.error, u"CSocket2.ProcessOptions");
  receiveChunkSize_ = static_cast<std::int32_t>(receive.value);
  const platform::SocketResult send =
      platform::GetSocketOption(handle_, platform::SocketOption::SendBufferSize);
  if (send.error != 0) FailWinsock(send.error, u"CSocket2.ProcessOptions");
  sendChunkSize_ = static_cast<std::int32_t>(send.value);
}

bool CSocket2::BindInternal(const std::optional<Variant>& port,
                            const std::optional<Variant>& address) {
  // A socket that is already open counts as bound.
  if (state_ == sckOpen) return true;
  std::int32_t p = localPort_;
  if (port) {
    if (!port->IsNumeric()) Fail(40018, kUnsupportedType, u"CSocket2.BindInternal2");
    const std::int64_t v = WholeNumber(*port);
    // Port 0 is accepted here and leaves the choice to the system; see below.
    if (v < 0 || v > 65535) Fail(40014, kOutOfRange, u"CSocket2.BindInternal2");
    p = static_cast<std::int32_t>(v);
  }
  Text host = localAddressText_;
  if (address) {
    host = address->ToText();
    // An empty address argument means the local host name.
    if (host.empty()) host = GetLocalHostName();
  }
  const Token token = Alive();
  const Text found = GetIPFromHost(host, DecimalText(p), ipv6Flg_);
  // The object may have died during the resolution; then nothing more is done. addressList_ is
  // read only after the resolution.
  if (token.expired()) return false;
  if (!SocketExists()) return false;
  const platform::SocketAddress slot =
      addressList_.empty() ? platform::SocketAddress{} : addressList_[0];
  const std::int32_t bound = platform::BindSocket(handle_, slot);
  if (bound != 0) FailWinsock(bound, u"CSocket2.BindInternal2");
  localAddressText_ = found.substr(0, found.find(u'\0'));
  if (p != 0) {
    localPort_ = p;
  } else {
    // With port 0 the system picked the port, so it is read back from the bound address.
    platform::SocketAddress own;
    const std::int32_t queried = platform::GetLocalAddress(handle_, own);
    if (queried != 0) FailWinsock(queried, u"CSocket2.BindInternal");
    boundPort_ = own.Port();
  }
  return true;
}

Text CSocket2::LocalIP() const {
  // Empty in every other state.
  return state_ == sckOpen || state_ == sckListening ? localAddressText_ : Text();
}

void CSocket2::SetLocalPort(std::int32_t lngPort) {
  if (state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.LocalPort");
  if (lngPort < 0 || lngPort > 65535) Fail(40014, kOutOfRange, u"CSocket2.LocalPort");
  localPort_ = lngPort;
}

void CSocket2::SetRemotePort(std::int32_t lngPort) {
  // For UDP the target may change in any state, because SendBufferedDataUDP resolves the host for
  // each datagram.
  if (protocol_ != UDP && state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.RemotePort");
  if (lngPort < 0 || lngPort > 65535) Fail(40014, kOutOfRange, u"CSocket2.RemotePort");
  remotePort_ = lngPort;
}

void CSocket2::SetRemoteHost(const Text& strHost) {
  if (protocol_ != UDP && state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.RemoteHost");
  if (strHost != remoteHost_) {
    remoteHost_ = strHost;
    // Clearing the cached IP makes the next UDP send resolve the new name rather than reuse the
    // old address.
    remoteHostIP_.clear();
  }
}

void CSocket2::SetProtocol(std::int32_t enmProtocol) {
  if (state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.Protocol");
  protocol_ = enmProtocol;
}

std::int32_t CSocket2::BytesReceived() const {
  // For UDP this is the size the system reports pending; for TCP it is what is buffered.
  return protocol_ == UDP ? PendingBytes() : Clamp32(receiveBuffer_.Size());
}

void CSocket2::Bind2(const std::optional<Variant>& localPort,
                     const std::optional<Variant>& localIP) {
  if (state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.Bind");
  // The state becomes sckOpen only when the bind succeeded.
  if (BindInternal(localPort, localIP)) state_ = sckOpen;
}

void CSocket2::Listen() {
  if (state_ != sckClosed && state_ != sckOpen) Fail(40020, kInvalidState, u"CSocket2.Listen");
  if (!SocketExists() || !BindInternal()) return;
  // Binds with the stored local port and address, and uses a backlog of 5.
  const std::int32_t code = platform::ListenSocket(handle_, 5);
  if (code != 0) FailWinsock(code, u"CSocket2.Listen");
  state_ = sckListening;
}

void CSocket2::Connect2(const std::optional<Variant>& remoteHost,
                        const std::optional<Variant>& remotePort) {
  if (state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.Connect");
  if (remoteHost) remoteHost_ = remoteHost->ToText();
  if (remotePort) {
    if (!remotePort->IsNumeric()) Fail(40018, kUnsupportedType, u"CSocket2.Connect");
    const std::int64_t v = WholeNumber(*remotePort);
    // Checked after rounding: 80.5 gives 80, and 0.4 gives 0, which is refused.
    if (v < 1 || v > 65535) Fail(40014, kOutOfRange, u"CSocket2.Connect");
    remotePort_ = static_cast<std::int32_t>(v);
    remotePortText_ = DecimalText(v);
  } else {
    // Without a port argument the RemotePort property is the port, as a caller who set it
    // expects; the connect itself refuses port 0.
    remotePortText_ = DecimalText(remotePort_);
  }
  const Token token = Alive();
  const Text found = GetIPFromHost(remoteHost_, remotePortText_, ipv6Flg_);
  // An empty resolution returns quietly and leaves the state at sckClosed.
  if (token.expired() || found.empty()) return;
  if (!SocketExists()) return;
  if (protocol_ == UDP) {
    // UDP has no connection: the call only binds the local side, to any address, and opens.
    localAddressText_.clear();
    if (BindInternal()) state_ = sckOpen;
    return;
  }
  state_ = sckConnecting;
  const std::int32_t code = platform::ConnectSocket(handle_, addressList_[0]);
  // Would-block means the connect is pending; its completion arrives as kFdConnect and moves the
  // state to sckConnected. Address-not-available throws, and any other failure goes to the error
  // event.
  if (code == 0 || code == platform::kWsaWouldBlock) return;
  if (code == platform::kWsaAddrNotAvail) FailWinsock(code, u"CSocket2.Connect2");
  state_ = sckError;
  RaiseError(code, u"CSocket2.Connect2");
}

void CSocket2::CloseSck() {
  if (handle_ == platform::kInvalidSocket) {
    // A failed socket creation leaves sckError without a socket; without this the object could
    // never connect again.
    if (state_ == sckError) state_ = sckClosed;
    return;
  }
  // If DestroySocket throws, it has already set sckError, so the state does not stay sckClosing.
  state_ = sckClosing;
  DestroySocket();
  boundPort_ = 0;
  localAddressText_.clear();
  remoteHostIP_.clear();
  receiveBuffer_.Clear();
  sendBuffer_.Clear();
  // Zero chunk sizes make the next socket read its own sizes through ProcessOptions.
  sendChunkSize_ = receiveChunkSize_ = 0;
  state_ = sckClosed;
}

void CSocket2::DestroySocket() {
  if (handle_ == platform::kInvalidSocket) return;
  const std::int32_t code = platform::CloseSocket(handle_);
  if (code != 0) {
    state_ = sckError;
    FailWinsock(code, u"CSocket2.DestroySocket");
  }
  const std::int32_t handle = handle_;
  // The handle is dropped only after a successful close, so a failed close leaves the socket held
  // and registered.
  handle_ = platform::kInvalidSocket;
  UnregisterSocket(handle);
}

void CSocket2::Accept2(std::int32_t requestID) {
  // requestID is the handle handed out by OnConnectionRequest.
  if (state_ != sckClosed) Fail(40020, kInvalidState, u"CSocket2.Accept");
  // A socket left over from a failed bind would otherwise be lost.
  if (handle_ != platform::kInvalidSocket && handle_ != requestID) DestroySocket();
  handle_ = requestID;
  protocol_ = TCP;
  try {
    // The system's buffer sizes are read for the handed-over handle.
    ProcessOptions();
  } catch (const LauncherError&) {
    // The object never took the connection; it must not close it later.
    handle_ = platform::kInvalidSocket;
    sendChunkSize_ = receiveChunkSize_ = 0;
    throw;
  }
  if (!AcceptCollectionContains(requestID)) {
    // A handle that is registered but not parked belongs to another socket and is refused.
    if (IsSocketRegistered(requestID)) {
      handle_ = platform::kInvalidSocket;
      sendChunkSize_ = receiveChunkSize_ = 0;
      Fail(40006, kWrongState, u"CSocket2.Accept");
    }
    // Holding a connection for the accept collection; it keeps the listener's notifications.
    isAcceptHolder_ = true;
    state_ = sckConnected;
    RegisterSocket(requestID, this, false);
    return;
  }
  // The holder's buffered bytes move here before the notifications are repointed, so bytes that
  // arrived before the accept come ahead of later ones.
  std::unique_ptr<CSocket2> holder = TakeAcceptHolder(requestID);
  ReadPeerAddress(requestID);
  state_ = sckConnected;
  if (!holder->receiveBuffer_.Empty()) {
    receiveBuffer_.Append(holder->receiveBuffer_.Data(), holder->receiveBuffer_.Size());
    holder->receiveBuffer_.Clear();
  }
  RepointSocket(requestID, this);
  const bool holderClosing = holder->state_ == sckClosing;
  const Token token = Alive();
  if (!receiveBuffer_.Empty()) {
    const std::int32_t total = Clamp32(receiveBuffer_.Size());
    if (!Raise([&](SocketEvents& e) { e.OnDataArrival(total); })) return;
  }
  // A close the holder saw before the accept is reported after the data, and only if a handler has
  // not changed the state.
  if (holderClosing && state_ == sckConnected) {
    state_ = sckClosing;
    Raise([](SocketEvents& e) { e.OnCloseSck(); });
  }
  // The holder goes here; it never closes the handle it passed on.
}

std::int32_t CSocket2::RecvDataToBuffer() {
  // The tail reserves one chunk, and the receive reads at most that much into it in place.
  const std::size_t size =
      static_cast<std::size_t>(receiveChunkSize_ > 0 ? receiveChunkSize_ : kFallbackChunkSize);
  std::uint8_t* tail = receiveBuffer_.PrepareAppend(size);
  const platform::SocketResult r = platform::ReceiveSocket(handle_, tail, size, false);
  if (r.error == platform::kWsaWouldBlock) return 0;  // a wake-up with nothing to read
  if (r.error != 0) {
    state_ = sckError;
    FailWinsock(r.error, u"CSocket2.RecvDataToBuffer");
  }
  receiveBuffer_.Commit(static_cast<std::size_t>(r.value));
  return static_cast<std::int32_t>(r.value);
}

void CSocket2::SendData(const Variant& data) {
  // TCP must be connected. UDP binds on its first send and is then open.
  if (protocol_ != UDP && state_ != sckConnected)
    Fail(40006, kWrongState, u"CSocket2.SendData");
  if (protocol_ == UDP) {
    const Token token = Alive();
    if (!SocketExists() || token.expired() || !BindInternal() || token.expired()) return;
    state_ = sckOpen;
  }
  std::optional<Bytes> image;
  ByteSpan bytes = StoredBytes(data);
  // Byte arrays and text are sent from their stored bytes. Any other non-empty value is sent as
  // its memory image. An empty value throws the unsupported-type error.
  if (bytes.data == nullptr && !data.Holds<Bytes>() && !data.Holds<Text>()) {
    image = data.IsEmpty() ? std::nullopt : MemoryImage(data);
    if (!image) Fail(40018, kUnsupportedType, u"CSocket2.SendData");
    bytes = {image->data(), image->size()};
  }
  // Nothing to send raises no events.
  if (bytes.size == 0) return;
  if (!sendBuffer_.Empty()) {
    // While the queue holds bytes, new bytes only join it, so they never overtake the queued ones.
    sendBuffer_.Append(bytes.data, bytes.size);  // the transfer under way takes them
    return;
  }
  if (protocol_ == UDP) {
    // For UDP the whole queue goes out as one datagram.
    sendBuffer_.Append(bytes.data, bytes.size);
    SendBuffered();
  } else {
    SendDirect(bytes.data, bytes.size);
  }
}

// The first pass of SendBufferedData over bytes that are not queued yet: it sends straight from
// the caller's bytes, so only what the system does not take at once is copied into the send
// buffer. Events and their order are those of queueing first and sending from the queue.
void CSocket2::SendDirect(const std::uint8_t* data, std::size_t size) {
  const std::size_t chunk =
      static_cast<std::size_t>(sendChunkSize_ > 0 ? sendChunkSize_ : kFallbackChunkSize);
  std::size_t sent = 0;
  // Sends one chunk at a time and raises progress only at the end or on would-block. 150 KiB with
  // 64 KiB chunks takes sends of 64, 64 and 22 KiB, then progress (153600, 0), then complete.
  while (sent < size) {
    const platform::SocketResult r =
        platform::SendSocket(handle_, data + sent, std::min(chunk, size - sent));
    if (r.error == 0) {
      sent += static_cast<std::size_t>(r.value);
      continue;
    }
    // Whatever the system refused is queued, whether for the next write notification or left
    // behind after an error.
    sendBuffer_.Append(data + sent, size - sent);
    if (r.error == platform::kWsaWouldBlock) {
      if (sent > 0) {
        const std::int32_t done = Clamp32(sent);
        const std::int32_t remaining = Clamp32(size - sent);
        Raise([&](SocketEvents& e) { e.OnSendProgress(done, remaining); });
      }
      return;  // the write notification goes on from the queue
    }
    state_ = sckError;
    RaiseError(r.error, u"CSocket2.SendBufferedData");
    return;
  }
  const std::int32_t done = Clamp32(sent);
  if (!Raise([&](SocketEvents& e) { e.OnSendProgress(done, 0); })) return;
  Raise([](SocketEvents& e) { e.OnSendComplete(); });
}

void CSocket2::SendBuffered() {
  if (protocol_ == UDP) {
    SendBufferedDataUDP();
  } else {
    SendBufferedData();
  }
}

void CSocket2::SendBufferedData() {
  const std::size_t chunk =
      static_cast<std::size_t>(sendChunkSize_ > 0 ? sendChunkSize_ : kFallbackChunkSize);
  // total counts the bytes sent since the last progress event.
  std::size_t total = 0;
  while (!sendBuffer_.Empty()) {
    const std::size_t length = std::min(sendBuffer_.Size(), chunk);
    const platform::SocketResult r = platform::SendSocket(handle_, sendBuffer_.Data(), length);
    if (r.error == 0) {
      const auto n = static_cast<std::size_t>(r.value);
      total += n;
      // A send that takes everything held empties the queue, so progress and completion follow.
      // Each false return from Raise stops at once, because the object is gone.
      if (n >= sendBuffer_.Size()) {
        sendBuffer_.Consume(n);
        const std::int32_t sent = Clamp32(total);
        total = 0;
        if (!Raise([&](SocketEvents& e) { e.OnSendProgress(sent, 0); })) return;
        if (!Raise([](SocketEvents& e) { e.OnSendComplete(); })) return;
      } else {
        sendBuffer_.Consume(n);
      }
    } else if (r.error == platform::kWsaWouldBlock) {
      if (total > 0) {
        const std::int32_t sent = Clamp32(total);
        const std::int32_t remaining = Clamp32(sendBuffer_.Size());
        Raise([&](SocketEvents& e) { e.OnSendProgress(sent, remaining); });
      }
      return;  // the write notification goes on from here
    } else {
      state_ = sckError;
      RaiseError(r.error, u"CSocket2.SendBufferedData");
      return;
    }
  }
}

void CSocket2::SendBufferedDataUDP() {
  const Token token = Alive();
  Text found;
  // A cached IP is resolved as given with family 0. A name is resolved with ipv6Flg_.
  if (remoteHostIP_.empty()) {
    if (remoteHost_.empty()) {
      ShowMessage(*boxes_, u"No Host Identified!", MB_OK);
      return;
    }
    found = GetIPFromHost(remoteHost_, DecimalText(remotePort_), ipv6Flg_);
  } else {
    found = GetIPFromHost(remoteHostIP_, DecimalText(remotePort_), 0);
  }
  if (found.empty()) {
    // The queue is cleared only if the object is still alive, and then the error is thrown.
    if (!token.expired()) sendBuffer_.Clear();
    Fail(40014, u"Invalid argument", u"CSocket2.SendBufferedDataUDP");
  }
  // Take empties the queue, and everything in it goes out in one SendSocketTo.
  const Bytes datagram = sendBuffer_.Take(sendBuffer_.Size());
  const platform::SocketResult r =
      platform::SendSocketTo(handle_, datagram.data(), datagram.size(), addressList_[0]);
  if (r.error != 0) {
    state_ = sckError;
    RaiseError(r.error, u"CSocket2.SendBufferedDataUDP");
    return;
  }
  const std::int32_t sent = static_cast<std::int32_t>(r.value);
  if (!Raise([&](SocketEvents& e) { e.OnSendProgress(sent, 0); })) return;
  Raise([](SocketEvents& e) { e.OnSendComplete(); });
}

std::int32_t CSocket2::PendingBytes() const {
  if (handle_ == platform::kInvalidSocket) return 0;
  const platform::SocketResult r = platform::PendingSocketBytes(handle_);
  // An error counts as nothing pending.
  return r.error != 0 ? 0 : static_cast<std::int32_t>(r.value);
}

void CSocket2::DiscardDatagram() {
  // A one-byte read removes the whole datagram, since a datagram socket drops what does not fit.
  // The result is ignored.
  std::uint8_t scratch = 0;
  platform::ReceiveSocket(handle_, &scratch, 1, false);
}

Bytes CSocket2::ReadBlock(std::size_t size, bool peek, std::int32_t& failure) {
  // TCP reads from the receive buffer. UDP receives straight from the socket into a block of the
  // requested size.
  if (protocol_ != UDP) return receiveBuffer_.Take(size, peek);
  Bytes buffer(size);
  platform::SocketAddress from;
  const platform::SocketResult r =
      platform::ReceiveSocketFrom(handle_, buffer.data(), buffer.size(), peek, from);
  // The failure is handed back rather than thrown, so RecvData can store the data first.
  if (r.error != 0) failure = r.error;
  if (r.error == 0 && !peek) ++datagramsTaken_;
  // The sender's address becomes the remote port and IP.
  if (from.length > 0) {
    AddressToText(from, remotePort_, remoteHostIP_);
  } else {
    remoteHost_.clear();
  }
  return buffer;
}

std::int32_t CSocket2::RecvData(Variant& data, bool peek, std::optional<std::int32_t> varType,
                                std::optional<std::int64_t> maxLen, const char16_t* /*source*/) {
  const std::size_t available = protocol_ == UDP ? static_cast<std::size_t>(PendingBytes())
                                                 : receiveBuffer_.Size();
  // The type comes from a non-empty data value, else from varType, else it is a byte array.
  const std::int32_t type = !data.IsEmpty() ? data.Type() : varType.value_or(vbByteArray);
  std::int32_t failure = 0;
  if (type == vbString || type == vbByteArray) {
    std::size_t n = available;
    if (!maxLen) {
      if (available == 0) {
        data = Variant::ByteArray({});
        return 0;
      }
    } else {
      // A zero limit or nothing available gives an empty byte array. For UDP the datagram is also
      // dropped and the message-size error is thrown.
      if (*maxLen == 0 || available == 0) {
        data = Variant::ByteArray({});
        if (protocol_ == UDP) {
          DiscardDatagram();
          FailWinsock(platform::kWsaMsgSize, u"CSocket2.RecvData");
        }
        return 0;
      }
      // 100 bytes available with a limit of 30 reads 30.
      n = std::min(available, static_cast<std::size_t>(*maxLen));
    }
    Bytes block = ReadBlock(n, peek, failure);
    if (type == vbString) {
      data = Variant::String(TextFromStorage(block.data(), block.size()));
    } else {
      data = Variant::ByteArray(std::move(block));
    }
    // The data is stored before the throw, so the caller keeps what was read.
    if (failure != 0) FailWinsock(failure, u"CSocket2.RecvData");
    return Clamp32(n);
  }
  const std::int32_t size = FixedTypeSize(type);
  if (size == 0) Fail(40018, kUnsupportedType, u"CSocket2.RecvData");
  // A fixed-size value is read only when it is complete: a 4-byte type with 3 bytes available
  // returns 0 and consumes nothing.
  if (available < static_cast<std::size_t>(size)) return 0;
  const Bytes block = ReadBlock(static_cast<std::size_t>(size), peek, failure);
  data = FromMemoryImage(type, block.data());
  if (failure != 0) FailWinsock(failure, u"CSocket2.RecvData");
  return size;
}

std::int32_t CSocket2::ReceiveCall(Variant& data, bool peek, std::optional<std::int32_t> varType,
                                   Variant* maxLen, const char16_t* source) {
  // Nothing pending on UDP returns 0 and leaves data unchanged.
  if (protocol_ == UDP && PendingBytes() == 0) return 0;
  std::optional<std::int64_t> limit;
  if (maxLen != nullptr) {
    // A non-numeric limit is replaced by the current byte count, which then serves as the limit.
    if (!maxLen->IsNumeric()) {
      *maxLen = Variant::Long(BytesReceived());
    } else if (WholeNumber(*maxLen) < 0) {
      Fail(40014, kOutOfRange, source);
    }
    limit = WholeNumber(*maxLen);
  }
  return RecvData(data, peek, varType, limit, source);
}

std::int32_t CSocket2::GetData(Variant& data, std::optional<std::int32_t> varType,
                               Variant* maxLen) {
  // Bytes that arrived before the peer closed stay readable in sckClosing: nothing received
  // may be lost to the caller.
  const bool allowed = protocol_ == UDP ? state_ == sckOpen
                                        : state_ == sckConnected || state_ == sckClosing ||
                                              isAcceptHolder_;
  if (!allowed) Fail(40006, kWrongState, u"CSocket2.GetData");
  return ReceiveCall(data, false, varType, maxLen, u"CSocket2.GetData");
}

std::int32_t CSocket2::PeekData(Variant& data, std::optional<std::int32_t> varType,
                                Variant* maxLen) {
  // Unlike GetData, a peek is not allowed for an accept holder.
  const bool allowed = protocol_ == UDP ? state_ == sckOpen
                                        : state_ == sckConnected || state_ == sckClosing;
  if (!allowed) Fail(40006, kWrongState, u"CSocket2.PeekData");
  return ReceiveCall(data, true, varType, maxLen, u"CSocket2.PeekData");
}

}  // namespace launcher
