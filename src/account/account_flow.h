// The login and the registration from the button press to the last message, and the account
// socket's events: close, connect, wait for the connection, send, wait for the reply (five
// seconds each), then start the client or fill in the new account. The window is reached only
// through AccountView.
//
// While a login or registration waits for the server, further presses of the start and submit
// buttons are ignored: a nested exchange would close the first one's socket and could start the
// client twice.
//
// Before the login request is sent (after the checks of what was typed) the flow asks the shell
// whether the client could be started at all; when not, the player is told why and nothing is
// sent, so no session is spent on a game that cannot run. A started client is watched: a failing
// end within its first seconds is told with the last lines of the game log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "account/account_view.h"
#include "account/reply_decoder.h"
#include "base/types.h"
#include "config/settings.h"
#include "lang/language_id.h"
#include "lang/text_lookup.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "util/dialogs.h"
#include "util/shell.h"

namespace launcher {

class Socket;
class SocketEvents;

// What the flow runs on besides the window: the program's folder (version.ini lies there), the
// current language of its messages, the settings (client program and locale), and the message
// boxes, shell, wait clock and clock source of the application. They are taken when the flow
// is made and must outlive it.
struct AccountServices {
  const Text& appPath;
  const CurrentLanguage& language;
  const LauncherSettings& settings;
  MessageBoxService& boxes;
  ShellService& shell;
  platform::WaitClock& waitClock;
  platform::UtcNowSource utcNow = nullptr;  // null: the system clock
};

class AccountFlow {
 public:
  AccountFlow(AccountView& view, const AccountServices& services);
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
  // The check before the login: false (told, logged) when the client cannot be started.
  bool ClientStartable();
  // Starts the client and watches it; the message for a start that failed, if it did.
  std::optional<Text> StartClient();
  void GameEnded(const platform::ProcessWatch& game, const platform::ProgramEnd& end);
  // Tells a failed start or an early failing end; Yes opens the game log.
  void TellStartFailure(const Text& message, TextView gameLog);

  TextSource Texts() const { return TextSource{services_.appPath, services_.language}; }

  AccountView& view_;
  AccountServices services_;
  // Declared before the socket so that it outlives it: the socket reports to it to the end.
  std::unique_ptr<SocketEvents> events_;
  std::unique_ptr<Socket> socket_;
  ReplyDecoder replies_;
  bool busy_ = false;
  std::int32_t replyState_ = 0;
  std::uint8_t acceptedReply_ = 0;  // request type of the reply that set the state to 1
  LoginFields login_;               // from the last acceptance of a login
  // The games started from this window, watched until they end.
  std::vector<std::shared_ptr<platform::ProcessWatch>> games_;
  Text lastGameLog_;  // the game log of the last start
  // Why Wine gives the last started game another code page (None: it does not, or told before).
  platform::WineLocaleOutcome localeProblem_{};
};

}  // namespace launcher
