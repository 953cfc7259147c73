// The events of the socket object and of the Socket control, as an observer interface: event X
// arrives as OnX. Description and CancelDisplay of Error are passed by reference; a handler that
// sets cancelDisplay to false makes the socket show its message box.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

class SocketEvents {
 public:
  virtual ~SocketEvents() = default;
  virtual void OnCloseSck() {}
  virtual void OnConnect() {}
  virtual void OnConnectionRequest(std::int32_t /*requestID*/) {}
  virtual void OnDataArrival(std::int32_t /*bytesTotal*/) {}
  virtual void OnError(std::int16_t /*number*/, Text& /*description*/, std::int32_t /*sCode*/,
                       const Text& /*source*/, const Text& /*helpFile*/,
                       std::int32_t /*helpContext*/, bool& /*cancelDisplay*/) {}
  virtual void OnSendComplete() {}
  virtual void OnSendProgress(std::int32_t /*bytesSent*/, std::int32_t /*bytesRemaining*/) {}
};

}  // namespace launcher
