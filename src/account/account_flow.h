// The login and the registration from the button press to the last message, and the account
// socket's events: close, connect, wait for the connection, send, wait for the reply (five
// seconds each), then start the client or fill in the new account. The window is reached only
// through AccountView.
//
// While a login or registration waits for the server, further presses of the start and submit
// buttons are ignored: a nested exchange would close the first one's socket and could start the
// client twice.
#pragma once

#include <cstdint>
#include <memory>

#include "account/account_view.h"
#include "account/reply_decoder.h"
#include "base/types.h"

namespace launcher {

class Socket;
class SocketEvents;

class AccountFlow {
 public:
  explicit AccountFlow(AccountView& view);
  ~AccountFlow();
  AccountFlow(const AccountFlow&) = delete;
  AccountFlow& operator=(const AccountFlow&) = delete;

  // The socket control the exchanges talk through; its events come back to this flow.
  Socket& socket();

  // The start button: save the settings, check the ID and password, build the request, run the
  // exchange and start the client on an acceptance of the login.
  void StartLogin();
  // The submit button of the registration panel.
  void SubmitRegistration();

  // The socket's events.
  void DataArrival(std::int32_t bytesTotal);
  void SocketError(std::int32_t number, TextView description, std::int32_t scode);
  void SocketClosed();

  bool Running() const { return busy_; }
  // 0 waiting, 1 accepted, 2..8 refused, -1 socket error.
  std::int32_t ReplyState() const { return replyState_; }

 private:
  void ShowWarning(std::int32_t textId);
  void SaveSettingsLogged();
  void CloseSocket();
  bool RunExchange(const Bytes& frame);
  void CarryOutReply(const ReplyOutcome& outcome);

  AccountView& view_;
  // Declared before the socket so that it outlives it: the socket reports to it to the end.
  std::unique_ptr<SocketEvents> events_;
  std::unique_ptr<Socket> socket_;
  ReplyDecoder replies_;
  bool busy_ = false;
  std::int32_t replyState_ = 0;
  std::uint8_t acceptedReply_ = 0;  // request type of the reply that set the state to 1
  LoginFields login_;               // from the last acceptance of a login
};

}  // namespace launcher
