// The Socket control: the non-visual component a window places to get network access. It owns
// one CSocket2 (cmSocket), forwards its members to it unchanged and raises each of its events
// again at once with the same values; Description and CancelDisplay of Error pass by reference
// through both levels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "base/types.h"
#include "net/csocket2.h"
#include "net/socket_events.h"
#include "net/variant.h"

namespace launcher {

// The control's stored properties ("LocalPort", "Protocol", "RemoteHost", "RemotePort", "Tag").
using PropertyBag = std::map<Text, Variant>;

class Socket final : private SocketEvents {
 public:
  // The control's fixed size, in twips.
  static constexpr std::int32_t kSizeTwips = 420;

  Socket();
  ~Socket() override;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  void SetEventSink(SocketEvents* sink) { sink_ = sink; }
  void SetMessageBoxes(MessageBoxService& boxes) { cmSocket_->SetMessageBoxes(boxes); }

  // Restores the stored properties through the control's own setters (so the socket's checks
  // apply) and saves them back, leaving out values equal to their defaults.
  void ReadProperties(const PropertyBag& bag);
  PropertyBag WriteProperties() const;

  // A resize always comes back to 420 by 420 twips.
  void Resize(std::int32_t widthTwips, std::int32_t heightTwips);
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  std::int32_t RemotePort() const { return cmSocket_->RemotePort(); }
  void SetRemotePort(std::int32_t port) { cmSocket_->SetRemotePort(port); }
  const Text& RemoteHost() const { return cmSocket_->RemoteHost(); }
  void SetRemoteHost(const Text& host) { cmSocket_->SetRemoteHost(host); }
  void SetIPv6Flg(std::int32_t flag) { cmSocket_->SetIPv6Flg(flag); }
  const Text& RemoteHostIP() const { return cmSocket_->RemoteHostIP(); }
  std::int32_t LocalPort() const { return cmSocket_->LocalPort(); }
  void SetLocalPort(std::int32_t port) { cmSocket_->SetLocalPort(port); }
  std::int32_t State() const { return cmSocket_->State(); }
  const Text& LocalHostName() const { return cmSocket_->LocalHostName(); }
  Text LocalIP() const { return cmSocket_->LocalIP(); }
  // useIPv6 is the family option: 4, 6 or any other value for either family.
  Text GetIPFromHost(const Text& hostName, std::int32_t useIPv6) {
    return cmSocket_->GetIPFromHost(hostName, u"0", useIPv6);
  }
  std::int32_t BytesReceived() const { return cmSocket_->BytesReceived(); }
  std::int32_t SocketHandle() const { return cmSocket_->SocketHandle(); }
  const Text& Tag() const { return cmSocket_->Tag(); }
  void SetTag(const Text& tag) { cmSocket_->SetTag(tag); }
  std::int32_t Protocol() const { return cmSocket_->Protocol(); }
  void SetProtocol(std::int32_t protocol) { cmSocket_->SetProtocol(protocol); }

  void Accept(std::int32_t requestID) { cmSocket_->Accept2(requestID); }
  void Bind(const std::optional<Variant>& localPort = std::nullopt,
            const std::optional<Variant>& localIP = std::nullopt) {
    cmSocket_->Bind2(localPort, localIP);
  }
  void CloseSck() { cmSocket_->CloseSck(); }
  void Connect(const std::optional<Variant>& remoteHost = std::nullopt,
               const std::optional<Variant>& remotePort = std::nullopt) {
    cmSocket_->Connect2(remoteHost, remotePort);
  }
  std::int32_t GetData(Variant& data, std::optional<std::int32_t> varType = std::nullopt,
                       Variant* maxLen = nullptr) {
    return cmSocket_->GetData(data, varType, maxLen);
  }
  void Listen() { cmSocket_->Listen(); }
  std::int32_t PeekData(Variant& data, std::optional<std::int32_t> varType = std::nullopt,
                        Variant* maxLen = nullptr) {
    return cmSocket_->PeekData(data, varType, maxLen);
  }
  void SendData(const Variant& data) { cmSocket_->SendData(data); }

 private:
  void OnCloseSck() override;
  void OnConnect() override;
  void OnConnectionRequest(std::int32_t requestID) override;
  void OnDataArrival(std::int32_t bytesTotal) override;
  void OnError(std::int16_t number, Text& description, std::int32_t sCode, const Text& source,
               const Text& helpFile, std::int32_t helpContext, bool& cancelDisplay) override;
  void OnSendComplete() override;
  void OnSendProgress(std::int32_t bytesSent, std::int32_t bytesRemaining) override;

  std::unique_ptr<CSocket2> cmSocket_;
  SocketEvents* sink_ = nullptr;
  std::int32_t width_ = kSizeTwips;
  std::int32_t height_ = kSizeTwips;
};

}  // namespace launcher
