/*
 * Implements the Socket control on top of its CSocket2. The constructor makes the control the
 * socket's event sink, so each socket event lands in one of the private overrides at the end of
 * the file. Each override passes the event on, unchanged, to the control's own sink. The property
 * bag is read through the public setters and written back without values equal to their defaults.
 */
#include "net/socket_control.h"

namespace launcher {

// The sink is set right after construction, so every event the socket raises reaches the overrides
// below. This works because Socket derives privately from SocketEvents.
Socket::Socket() : cmSocket_(std::make_unique<CSocket2>()) { cmSocket_->SetEventSink(this); }

Socket::~Socket() = default;

// Both requested sizes are ignored: width and height are set back to 420 twips each.
void Socket::Resize(std::int32_t /*widthTwips*/, std::int32_t /*heightTwips*/) {
  width_ = kSizeTwips;
  height_ = kSizeTwips;
}

namespace {

// A missing or non-numeric entry gives the fallback. A numeric one is truncated toward zero, so
// Double 80.7 gives 80 and Boolean True gives -1.
std::int32_t NumberOr(const PropertyBag& bag, const char16_t* name, std::int32_t fallback) {
  const auto it = bag.find(name);
  if (it == bag.end() || !it->second.IsNumeric()) return fallback;
  return static_cast<std::int32_t>(*it->second.Number());
}

Text TextOr(const PropertyBag& bag, const char16_t* name) {
  const auto it = bag.find(name);
  return it == bag.end() ? Text() : it->second.ToText();
}

}  // namespace

// A missing entry gives 0 or empty text, the same values WriteProperties leaves out, so a write
// followed by a read gives back the same properties.
void Socket::ReadProperties(const PropertyBag& bag) {
  SetLocalPort(NumberOr(bag, u"LocalPort", 0));
  SetProtocol(NumberOr(bag, u"Protocol", 0));
  SetRemoteHost(TextOr(bag, u"RemoteHost"));
  SetRemotePort(NumberOr(bag, u"RemotePort", 0));
  SetTag(TextOr(bag, u"Tag"));
}

PropertyBag Socket::WriteProperties() const {
  PropertyBag bag;
  if (LocalPort() != 0) bag[u"LocalPort"] = Variant::Long(LocalPort());
  if (Protocol() != 0) bag[u"Protocol"] = Variant::Long(Protocol());
  if (!RemoteHost().empty()) bag[u"RemoteHost"] = Variant::String(RemoteHost());
  if (RemotePort() != 0) bag[u"RemotePort"] = Variant::Long(RemotePort());
  if (!Tag().empty()) bag[u"Tag"] = Variant::String(Tag());
  return bag;
}

// Each forwarder does nothing while no sink is set.
void Socket::OnCloseSck() {
  if (sink_) sink_->OnCloseSck();
}
void Socket::OnConnect() {
  if (sink_) sink_->OnConnect();
}
void Socket::OnConnectionRequest(std::int32_t requestID) {
  if (sink_) sink_->OnConnectionRequest(requestID);
}
void Socket::OnDataArrival(std::int32_t bytesTotal) {
  if (sink_) sink_->OnDataArrival(bytesTotal);
}
// description and cancelDisplay stay references, so a change made by the outer sink reaches
// CSocket2.
void Socket::OnError(std::int16_t number, Text& description, std::int32_t sCode,
                     const Text& source, const Text& helpFile, std::int32_t helpContext,
                     bool& cancelDisplay) {
  if (sink_) sink_->OnError(number, description, sCode, source, helpFile, helpContext, cancelDisplay);
}
void Socket::OnSendComplete() {
  if (sink_) sink_->OnSendComplete();
}
void Socket::OnSendProgress(std::int32_t bytesSent, std::int32_t bytesRemaining) {
  if (sink_) sink_->OnSendProgress(bytesSent, bytesRemaining);
}

}  // namespace launcher
