#include "account/account_flow.h"

#include <optional>
#include <string>

#include "account/account_requests.h"
#include "account/game_start.h"
#include "account/login_flow.h"
#include "account/registration_flow.h"
#include "account/wine_locale_message.h"
#include "account/reply_wait.h"
#include "base/error.h"
#include "base/number_text.h"
#include "base/scoped_flag.h"
#include "base/utf.h"
#include "config/settings.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "net/socket_control.h"
#include "platform/event_loop.h"
#include "util/activity_log.h"
#include "util/dialogs.h"

namespace launcher {

namespace {

// Passes the socket control's events to the flow.
class FlowSocketEvents final : public SocketEvents {
 public:
  explicit FlowSocketEvents(AccountFlow& flow) : flow_(flow) {}
  void OnDataArrival(std::int32_t bytesTotal) override { flow_.DataArrival(bytesTotal); }
  void OnError(std::int16_t number, Text& description, std::int32_t sCode, const Text& /*source*/,
               const Text& /*helpFile*/, std::int32_t /*helpContext*/,
               bool& /*cancelDisplay*/) override {
    flow_.SocketError(number, description, sCode);
  }
  void OnCloseSck() override { flow_.SocketClosed(); }

 private:
  AccountFlow& flow_;
};

// The busy pointer while the server is waited on.
class BusyPointer {
 public:
  explicit BusyPointer(AccountView& view) : view_(view) { view_.SetBusyPointer(true); }
  ~BusyPointer() { view_.SetBusyPointer(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  AccountView& view_;
};

void LogFailure(TextView step, const std::exception& e) {
  if (const auto* error = dynamic_cast<const LauncherError*>(&e)) {
    WriteLog(Text(step) + u" failed: " + DecimalText(error->Number()) + u" " +
             error->Description());
  } else {
    WriteLog(Text(step) + u" failed");
  }
}

// A request that cannot be framed (a version or e-mail over 255 bytes) is told with the
// encoder's own words; nothing is sent.
template <typename Build>
std::optional<Bytes> BuildFrame(AccountView& view, Build&& build) {
  try {
    return build();
  } catch (const LauncherError& e) {
    WriteLog(u"Request not built: " + DecimalText(e.Number()) + u" " + e.Description());
    view.Tell(e.Description(), MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
}

}  // namespace

AccountFlow::AccountFlow(AccountView& view, const AccountServices& services)
    : view_(view),
      services_(services),
      events_(std::make_unique<FlowSocketEvents>(*this)),
      socket_(std::make_unique<Socket>()) {
  socket_->SetEventSink(events_.get());
  socket_->SetMessageBoxes(services_.boxes);
}

AccountFlow::~AccountFlow() = default;

Socket& AccountFlow::socket() { return *socket_; }

void AccountFlow::ShowWarning(std::int32_t textId) {
  view_.Tell(LookupText(Texts(), textId), MB_OK | MB_ICONWARNING);
}

void AccountFlow::SaveSettingsLogged() {
  try {
    view_.SaveAccountSettings();
  } catch (const std::exception& e) {
    LogFailure(u"SaveConfig", e);
  }
}

void AccountFlow::CloseSocket() {
  // Bytes kept for a half-received frame belong to the connection that ends here.
  replies_.Reset();
  try {
    socket().CloseSck();
  } catch (const std::exception& e) {
    LogFailure(u"CloseSck", e);
  }
}

// Close, family, connect, connection wait, send, reply wait. True when the wait ended with a
// reply state; false after a time-out (told, socket closed).
bool AccountFlow::RunExchange(const Bytes& frame) {
  CloseSocket();
  try {
    const ServerFields server = view_.ServerFieldsNow();
    socket().SetIPv6Flg(server.ipv6 ? 6 : 4);
    socket().Connect(Variant(server.serverIP), ConnectPortArgument(server.serverPort));
  } catch (const std::exception& e) {
    // The wait below runs into its time-out, as for a server that never answers.
    LogFailure(u"Connect", e);
  }
  replyState_ = 0;
  acceptedReply_ = 0;
  const bool connected =
      WaitWhile(services_.waitClock,
                [this] { return socket().State() != sckConnected && replyState_ == 0; });
  if (!connected) {
    ShowWarning(text_id::kNoReply);
    CloseSocket();
    return false;
  }
  // A socket error during the connection wait has already been told and closed the socket.
  if (replyState_ != 0) return true;
  try {
    socket().SendData(Variant::ByteArray(frame));
  } catch (const std::exception& e) {
    LogFailure(u"SendData", e);
  }
  if (!WaitWhile(services_.waitClock, [this] { return replyState_ == 0; })) {
    ShowWarning(text_id::kNoReply);
    CloseSocket();
    return false;
  }
  return true;
}

void AccountFlow::StartLogin() {
  if (busy_) {
    WriteLog(u"cmStartClient: ignored, an account exchange is under way");
    return;
  }
  const ScopedFlag mark(busy_);  // from the exchange's first step to its last
  try {
    SaveSettingsLogged();
    const AccountFields account = view_.AccountFieldsNow();
    if (const auto problem = LoginInputProblem(account.id, account.password)) {
      ShowWarning(*problem);
      return;
    }
    const Text version = view_.RereadGameVersion();
    const auto frame =
        BuildFrame(view_, [&] { return BuildLoginRequest(version, account.id, account.password); });
    if (!frame) return;
    if (!ClientStartable()) return;

    std::optional<BusyPointer> busy(std::in_place, view_);
    if (!RunExchange(*frame)) return;
    const bool accepted = replyState_ == 1;
    CloseSocket();
    if (!accepted) return;  // the reply handler has told the refusal or the error
    if (acceptedReply_ != kReplyLogin) {
      // An acceptance of another request type carries no game server to start with.
      ShowWarning(text_id::kUnknownReply);
      return;
    }
    const std::optional<Text> failed = StartClient();
    busy.reset();  // the pointer is back before the player is told
    if (failed) TellStartFailure(*failed, lastGameLog_);
    // Why Wine gives the game another code page, told once the start is done.
    if (!failed && localeProblem_.problem != platform::LocaleProblem::None) {
      WriteLog(WineLocaleLogLine(localeProblem_));
      view_.Tell(WineLocaleMessage(Texts(), localeProblem_), MB_OK | MB_ICONWARNING);
    }
    localeProblem_ = {};
  } catch (const std::exception& e) {
    LogFailure(u"cmStartClient", e);
  }
}

bool AccountFlow::ClientStartable() {
  const platform::StartCheck check = services_.shell.CheckProgram(services_.settings.ClientExe, u"");
  const std::optional<Text> message = StartCheckMessage(Texts(), check);
  if (!message) return true;
  WriteLog(u"cmStartClient: the client cannot be started, nothing sent: " + *message);
  view_.Tell(*message, MB_OK | MB_ICONWARNING);
  return false;
}

std::optional<Text> AccountFlow::StartClient() {
  // Games whose end has been told are no longer watched; one that has ended but whose log is
  // still settling is kept, or its early failure would never be told.
  std::erase_if(games_, [](const auto& game) { return game->Reported(); });
  ShellNotes notes;
  const std::int32_t result =
      StartGameClient(services_.appPath + u"version.ini", login_, services_.settings.ClientExe,
                      ClientStartServices{services_.shell, services_.waitClock, services_.utcNow},
                      &notes);
  lastGameLog_ = notes.gameLog;
  localeProblem_ = notes.localeProblem;
  if (result <= 32) {
    // What changed since the check before the login (the client removed meanwhile, say) is told
    // as the check tells it, with its cause and fix.
    if (notes.gameLog.empty()) {
      const platform::StartCheck again =
          services_.shell.CheckProgram(services_.settings.ClientExe, u"");
      if (std::optional<Text> message = StartCheckMessage(Texts(), again)) return message;
    }
    const Text failure = notes.failure.empty() ? u"error " + DecimalText(result) : notes.failure;
    return GameNotStartedText(Texts(), failure, notes.gameLog);
  }
  if (!notes.started) return std::nullopt;
  games_.push_back(notes.started);
  platform::ProcessWatch& game = *notes.started;
  game.OnEnd([this, &game](const platform::ProgramEnd& end) { GameEnded(game, end); });
  return std::nullopt;
}

void AccountFlow::GameEnded(const platform::ProcessWatch& game, const platform::ProgramEnd& end) {
  const std::vector<std::string> tail =
      platform::GameLogTail(game.LogPath(), kSearchedLogLines, kShownLineLength);
  const Text how = end.signaled ? u"signal " + DecimalText(end.status)
                                : u"status " + DecimalText(end.status);
  WriteLog(u"Client ended after " + DecimalText(end.afterMs) + u" ms with " + how);
  const std::optional<Text> failure = EarlyFailure(end, tail);
  if (!failure) return;
  const std::vector<std::string> shown = ShownLogLines(tail);
  Text said;
  for (const std::string& line : shown) said += u"\n  " + FromUtf8(line);
  // A game that echoes its command line would put the session token into this log.
  const Text& token = login_.launchText;
  for (std::size_t at = token.empty() ? Text::npos : said.find(token); at != Text::npos;
       at = said.find(token, at + token.size())) {
    said.replace(at, token.size(), token.size(), u'*');
  }
  WriteLog(u"StartClient: the game ended at once (" + *failure + u"), its log ends:" + said);
  const Text log = FromUtf8(game.LogPath());
  TellStartFailure(GameEndedText(Texts(), *failure, shown, log), log);
}

void AccountFlow::TellStartFailure(const Text& message, TextView gameLog) {
  const std::int32_t style = gameLog.empty() ? MB_OK | MB_ICONERROR : MB_YESNO | MB_ICONERROR;
  if (view_.Tell(message, style) != IDYES || gameLog.empty()) return;
  try {
    OpenWithShell(services_.shell, gameLog, SW_SHOWNORMAL);
  } catch (const LauncherError& e) {
    WriteLog(u"The game log was not opened: " + DecimalText(e.Number()) + u" " + e.Description());
  }
}

void AccountFlow::SubmitRegistration() {
  if (busy_) {
    WriteLog(u"cmRegisterSubmit: ignored, an account exchange is under way");
    return;
  }
  const ScopedFlag mark(busy_);  // from the exchange's first step to its last
  try {
    const RegistrationInput in = view_.RegistrationFieldsNow();
    if (const auto problem = RegistrationInputProblem(in)) {
      ShowWarning(*problem);
      return;
    }
    const std::int32_t gender = GenderCode(view_.MaleSelected());
    const Text version = view_.RereadGameVersion();
    const auto frame = BuildFrame(view_, [&] {
      return BuildRegistrationRequest(version, in.id, in.password, in.nickname, gender, in.email);
    });
    if (!frame) return;

    const BusyPointer busy(view_);
    if (!RunExchange(*frame)) return;
    if (replyState_ == 1 && acceptedReply_ == kReplyRegistration) {
      services_.waitClock.ProcessPendingEvents();
      view_.PutNewAccount(in.id);
      SaveSettingsLogged();
      view_.Tell(LookupText(Texts(), text_id::kRegisterDone), MB_OK | MB_ICONINFORMATION);
      // The new account is in the login fields; what is left to type is its password.
      view_.FocusPassword();
      return;  // the socket stays open
    }
    if (replyState_ == 1) ShowWarning(text_id::kUnknownReply);
    CloseSocket();
  } catch (const std::exception& e) {
    LogFailure(u"cmRegisterSubmit", e);
  }
}

void AccountFlow::CarryOutReply(const ReplyOutcome& outcome) {
  if (!outcome.logLine.empty()) WriteLog(outcome.logLine);
  if (outcome.replyState) {
    replyState_ = *outcome.replyState;
    acceptedReply_ = replyState_ == 1 ? outcome.requestType : 0;
  }
  if (outcome.loginFields) login_ = *outcome.loginFields;
  if (outcome.message) {
    view_.Tell(FormatText(LookupText(Texts(), outcome.message->textId), outcome.message->args),
               outcome.message->style);
  }
  if (outcome.failure) {
    ShowMessage(services_.boxes, outcome.failure->description, outcome.failure->style);
  }
  services_.waitClock.ProcessPendingEvents();
}

void AccountFlow::DataArrival(std::int32_t /*bytesTotal*/) {
  try {
    Variant arrived;
    socket().GetData(arrived, vbByteArray);
    const Bytes bytes = arrived.Holds<Bytes>() ? arrived.As<Bytes>() : Bytes{};
    // Outcomes are carried out after the decoder is done with this arrival: their message boxes
    // and event processing may bring the next arrival in.
    for (const ReplyOutcome& outcome :
         replies_.Feed(bytes, services_.settings.ClientLocale, view_.GameVersion()))
      CarryOutReply(outcome);
  } catch (const std::exception& e) {
    LogFailure(u"wscC_DataArrival", e);
  }
}

void AccountFlow::SocketError(std::int32_t number, TextView description, std::int32_t scode) {
  try {
    const ReplyOutcome outcome = SocketErrorOutcome(number, scode, description);
    WriteLog(outcome.logLine);
    CloseSocket();
    if (outcome.message) {
      view_.Tell(LookupText(Texts(), outcome.message->textId), outcome.message->style);
    }
    replyState_ = *outcome.replyState;
    acceptedReply_ = 0;
  } catch (const std::exception& e) {
    LogFailure(u"wscC_Error", e);
    replyState_ = -1;
  }
}

void AccountFlow::SocketClosed() { CloseSocket(); }

}  // namespace launcher
