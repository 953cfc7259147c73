// CSocket2: one asynchronous TCP or UDP socket with IPv4 and IPv6. It never waits: connect,
// accept, send and receive return at once and their outcome arrives later as a notification on
// the user-interface thread, which the object turns into one of its seven events (SocketEvents).
//
// TCP bytes are read into a receive buffer as they arrive and reported with DataArrival; the
// caller takes them with GetData (removing) or PeekData (leaving them), converted to a type.
// Outgoing data is queued and written in blocks of the socket's own send-buffer size; writing
// resumes when the socket can take data again.
//
// Handlers may call back into the object, close it or destroy it from inside any event: every
// operation leaves the object consistent before it raises an event and touches nothing of it
// after an event whose handler destroyed it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/types.h"
#include "net/byte_queue.h"
#include "net/socket_events.h"
#include "net/variant.h"
#include "platform/socket_api.h"
#include "util/dialogs.h"

namespace launcher {

// State.
inline constexpr std::int32_t sckClosed = 0;
inline constexpr std::int32_t sckOpen = 1;
inline constexpr std::int32_t sckListening = 2;
inline constexpr std::int32_t sckConnecting = 6;
inline constexpr std::int32_t sckConnected = 7;
inline constexpr std::int32_t sckClosing = 8;
inline constexpr std::int32_t sckError = 9;

// Protocol.
inline constexpr std::int32_t TCP = 0;
inline constexpr std::int32_t UDP = 1;

class CSocket2 {
 public:
  // Takes a reference on the socket service (raises its failure).
  CSocket2();
  // Closes the socket (unless it is a holder of an accepted connection) and releases the
  // reference.
  ~CSocket2();
  CSocket2(const CSocket2&) = delete;
  CSocket2& operator=(const CSocket2&) = delete;

  // The object's events go here (null: nowhere).
  void SetEventSink(SocketEvents* sink) { sink_ = sink; }
  // Where the object's own boxes go (an error event whose display is not cancelled, a send
  // without a host); the last resort until set.
  void SetMessageBoxes(MessageBoxService& boxes) { boxes_ = &boxes; }

  // The notification entry called by the service; acts on message 0x8001 only.
  std::intptr_t WndProc(void* hWnd, std::uint32_t uMsg, std::intptr_t wParam,
                        std::intptr_t lParam);

  const Text& LocalHostName() const { return localAddressText_; }
  Text LocalIP() const;
  std::int32_t LocalPort() const { return boundPort_ != 0 ? boundPort_ : localPort_; }
  void SetLocalPort(std::int32_t lngPort);
  std::int32_t RemotePort() const { return remotePort_; }
  void SetRemotePort(std::int32_t lngPort);
  const Text& RemoteHostIP() const { return remoteHostIP_; }
  const Text& RemoteHost() const { return remoteHost_; }
  void SetRemoteHost(const Text& strHost);

  // Arguments left out are nullopt.
  void Bind2(const std::optional<Variant>& localPort = std::nullopt,
             const std::optional<Variant>& localIP = std::nullopt);
  void Listen();
  void Connect2(const std::optional<Variant>& remoteHost = std::nullopt,
                const std::optional<Variant>& remotePort = std::nullopt);
  void CloseSck();
  // maxLen: null when left out; a value that is not numeric is replaced by the count available.
  // Both return the number of bytes taken.
  std::int32_t PeekData(Variant& data, std::optional<std::int32_t> varType = std::nullopt,
                        Variant* maxLen = nullptr);
  std::int32_t GetData(Variant& data, std::optional<std::int32_t> varType = std::nullopt,
                       Variant* maxLen = nullptr);

  std::int32_t Protocol() const { return protocol_; }
  void SetProtocol(std::int32_t enmProtocol);
  void Accept2(std::int32_t requestID);
  std::int32_t State() const { return state_; }
  const Text& Tag() const { return tag_; }
  void SetTag(const Text& strTag) { tag_ = strTag; }
  std::int32_t SocketHandle() const { return handle_; }
  std::int32_t Index() const { return index_; }
  void SetIndex(std::int32_t IPIndex) { index_ = IPIndex; }
  std::int32_t IPv6Flg() const { return ipv6Flg_; }
  void SetIPv6Flg(std::int32_t IPvFlg) { ipv6Flg_ = IPvFlg; }
  std::int32_t BytesReceived() const;

  Text GetLocalHostName();
  // The numeric texts of the addresses found, each followed by U+0000 (empty on failure, which
  // raises Error with source "CSocket2.GetIPFromHost"); fills the address list (at most 11).
  Text GetIPFromHost(const Text& sHost, const Text& sPort, std::int32_t options);
  void SendData(const Variant& data);

  // Inside views for diagnostics and tests.
  bool IsAcceptHolder() const { return isAcceptHolder_; }
  std::int32_t SendChunkSize() const { return sendChunkSize_; }
  std::int32_t ReceiveChunkSize() const { return receiveChunkSize_; }
  const std::vector<platform::SocketAddress>& AddressList() const { return addressList_; }
  std::size_t QueuedSendBytes() const { return sendBuffer_.Size(); }

 private:
  using Token = std::weak_ptr<char>;
  Token Alive() const { return alive_; }

  void PostSocket(std::int32_t event, std::int32_t error);
  void AcceptPending();
  bool SocketExists();
  void ProcessOptions();
  bool BindInternal(const std::optional<Variant>& port = std::nullopt,
                    const std::optional<Variant>& address = std::nullopt);
  void ReadPeerAddress(std::int32_t handle);
  std::int32_t RecvDataToBuffer();
  void SendBuffered();
  void SendBufferedData();
  void SendDirect(const std::uint8_t* data, std::size_t size);
  void SendBufferedDataUDP();
  std::int32_t PendingBytes() const;
  void DiscardDatagram();
  Bytes ReadBlock(std::size_t size, bool peek, std::int32_t& failure);
  void AddressToText(const platform::SocketAddress& address, std::int32_t& port, Text& text);
  std::int32_t RecvData(Variant& data, bool peek, std::optional<std::int32_t> varType,
                        std::optional<std::int64_t> maxLen, const char16_t* source);
  std::int32_t ReceiveCall(Variant& data, bool peek, std::optional<std::int32_t> varType,
                           Variant* maxLen, const char16_t* source);
  void DestroySocket();

  // Event raising; each returns false when a handler destroyed the object.
  bool RaiseError(std::int32_t number, const char16_t* source);
  template <typename F>
  bool Raise(F&& call);

  std::int32_t state_ = sckClosed;
  std::int32_t handle_ = platform::kInvalidSocket;
  Text remoteHost_;
  std::int32_t remotePort_ = 0;
  Text remotePortText_;
  Text remoteHostIP_;
  std::int32_t localPort_ = 0;
  Text localAddressText_;
  std::int32_t boundPort_ = 0;
  std::int32_t index_ = 0;
  std::int32_t ipv6Flg_ = 4;
  std::vector<platform::SocketAddress> addressList_;
  bool isAcceptHolder_ = false;
  std::int32_t protocol_ = TCP;
  Text tag_;
  std::int32_t sendChunkSize_ = 0;
  std::int32_t receiveChunkSize_ = 0;
  ByteQueue sendBuffer_;
  ByteQueue receiveBuffer_;

  SocketEvents* sink_ = nullptr;
  MessageBoxService* boxes_ = &LastResortMessageBoxes();
  std::uint64_t datagramsTaken_ = 0;  // datagrams removed by GetData, see the read notification
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace launcher
