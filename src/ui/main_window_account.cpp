// fMain: the login, the registration and the account socket's events. The requests, the input
// checks, the reply decoding and the client start live in account/; this file carries out
// their outcomes on the window (messages, the busy pointer, the shared state).
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <string>

#include "account/account_requests.h"
#include "account/login_flow.h"
#include "account/registration_flow.h"
#include "account/reply_wait.h"
#include "util/activity_log.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "net/socket_control.h"
#include "platform/event_loop.h"
#include "update/update_check.h"
#include "util/dialogs.h"
#include "base/error.h"

namespace launcher {

namespace {

Text Decimal(std::int64_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

// Passes the socket control's events to the window's handlers.
class AccountSocketEvents final : public SocketEvents {
 public:
  explicit AccountSocketEvents(fMain& window) : window_(window) {}
  void OnDataArrival(std::int32_t bytesTotal) override { window_.wscC_DataArrival(bytesTotal); }
  void OnError(std::int16_t number, Text& description, std::int32_t sCode, const Text& /*source*/,
               const Text& /*helpFile*/, std::int32_t /*helpContext*/,
               bool& /*cancelDisplay*/) override {
    window_.wscC_Error(number, description, sCode);
  }
  void OnCloseSck() override { window_.wscC_CloseSck(); }

 private:
  fMain& window_;
};

// Marks one login or registration from its first step to its last.
class ExchangeMark {
 public:
  explicit ExchangeMark(bool& busy) : busy_(busy) { busy_ = true; }
  ~ExchangeMark() { busy_ = false; }
  ExchangeMark(const ExchangeMark&) = delete;
  ExchangeMark& operator=(const ExchangeMark&) = delete;

 private:
  bool& busy_;
};

// The busy pointer over the whole application while the server is waited on.
class BusyPointer {
 public:
  BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyPointer() { QApplication::restoreOverrideCursor(); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

void LogFailure(TextView step, const std::exception& e) {
  if (const auto* error = dynamic_cast<const LauncherError*>(&e)) {
    WriteLog(Text(step) + u" failed: " + Decimal(error->Number()) + u" " + error->Description());
  } else {
    WriteLog(Text(step) + u" failed");
  }
}

// A request that cannot be framed (a version or e-mail over 255 bytes) is told with the
// encoder's own words; nothing is sent.
template <typename Build>
std::optional<Bytes> BuildFrame(MessageBoxService& boxes, QWidget* owner, Build&& build) {
  try {
    return build();
  } catch (const LauncherError& e) {
    WriteLog(u"Request not built: " + Decimal(e.Number()) + u" " + e.Description());
    ShowMessageFor(boxes, owner, e.Description(), MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
}

}  // namespace

void fMain::ConnectAccountHandlers() {
  wscCEvents_ = std::make_unique<AccountSocketEvents>(*this);
  wscC_->SetEventSink(wscCEvents_.get());
  connect(cmStartClient, &QPushButton::clicked, this, [this] { cmStartClient_Click(); });
  connect(cmRegister, &QPushButton::clicked, this, [this] { cmRegister_Click(); });
  connect(cmRegisterSubmit, &QPushButton::clicked, this, [this] { cmRegisterSubmit_Click(); });
  connect(cmCheckUpdate, &QPushButton::clicked, this, [this] { cmCheckUpdate_Click(); });
}

void fMain::ShowWarning(std::int32_t textId) {
  ShowMessageFor(*context_.boxes, this, LookupText(context_.Texts(), textId), MB_OK | MB_ICONWARNING);
}

void fMain::SaveConfigLogged() {
  try {
    SaveConfig();
  } catch (const std::exception& e) {
    LogFailure(u"SaveConfig", e);
  }
}

void fMain::CloseAccountSocket() {
  // Bytes kept for a half-received frame belong to the connection that ends here.
  replies_.Reset();
  try {
    wscC().CloseSck();
  } catch (const std::exception& e) {
    LogFailure(u"CloseSck", e);
  }
}

// Close, family, connect, connection wait, send, reply wait. True when the wait ended with a
// ReplyState; false after a time-out (told, socket closed).
bool fMain::RunAccountExchange(const Bytes& frame) {
  CloseAccountSocket();
  try {
    wscC().SetIPv6Flg(opIPv6->isChecked() ? 6 : 4);
    wscC().Connect(Variant(FromQString(txServerIP->text())),
                   ConnectPortArgument(FromQString(txServerPort->text())));
  } catch (const std::exception& e) {
    // The wait below runs into its time-out, as for a server that never answers.
    LogFailure(u"Connect", e);
  }
  ReplyState = 0;
  acceptedReply_ = 0;
  const bool connected = WaitWhile(*context_.waitClock, [this] {
    return wscC().State() != sckConnected && ReplyState == 0;
  });
  if (!connected) {
    ShowWarning(text_id::kNoReply);
    CloseAccountSocket();
    return false;
  }
  // A socket error during the connection wait has already been told and closed the socket.
  if (ReplyState != 0) return true;
  try {
    wscC().SendData(Variant::ByteArray(frame));
  } catch (const std::exception& e) {
    LogFailure(u"SendData", e);
  }
  if (!WaitWhile(*context_.waitClock, [this] { return ReplyState == 0; })) {
    ShowWarning(text_id::kNoReply);
    CloseAccountSocket();
    return false;
  }
  return true;
}

void fMain::cmStartClient_Click() {
  if (accountBusy_) {
    WriteLog(u"cmStartClient: ignored, an account exchange is under way");
    return;
  }
  const ExchangeMark mark(accountBusy_);
  try {
    SaveConfigLogged();
    const Text id = FromQString(txID->text());
    const Text password = FromQString(txPwd->text());
    if (const auto problem = LoginInputProblem(id, password)) {
      ShowWarning(*problem);
      return;
    }
    ReadGameVersion();
    const auto frame = BuildFrame(*context_.boxes, this, [&] { return BuildLoginRequest(GameVersion, id, password); });
    if (!frame) return;

    const BusyPointer busy;
    if (!RunAccountExchange(*frame)) return;
    const bool accepted = ReplyState == 1;
    CloseAccountSocket();
    if (!accepted) return;  // the reply handler has told the refusal or the error
    if (acceptedReply_ != kReplyLogin) {
      // An acceptance of another request type carries no game server to start with.
      ShowWarning(text_id::kUnknownReply);
      return;
    }
    StartGameClient(context_.appPath + u"version.ini",
                    LoginFields{LaunchNumber, GameServerPort, GameServerAddress, LaunchText},
                    context_.settings.ClientExe,
                    ClientStartServices{*context_.shell, *context_.waitClock, context_.utcNow});
  } catch (const std::exception& e) {
    LogFailure(u"cmStartClient", e);
  }
}

void fMain::cmRegister_Click() {
  frRegister->setVisible(frRegister->isHidden());
  // An opened panel is there to be filled in: its first field takes the cursor.
  if (frRegister->isVisible()) txRegID->setFocus(Qt::OtherFocusReason);
}

void fMain::cmRegisterSubmit_Click() {
  if (accountBusy_) {
    WriteLog(u"cmRegisterSubmit: ignored, an account exchange is under way");
    return;
  }
  const ExchangeMark mark(accountBusy_);
  try {
    RegistrationInput in;
    in.id = FromQString(txRegID->text());
    in.password = FromQString(txRegPwd->text());
    in.password2 = FromQString(txRegPwd2->text());
    in.nickname = FromQString(txRegNick->text());
    in.email = FromQString(txRegEmail->text());
    in.serverIP = FromQString(txServerIP->text());
    in.serverPort = FromQString(txServerPort->text());
    if (const auto problem = RegistrationInputProblem(in)) {
      ShowWarning(*problem);
      return;
    }
    const std::int32_t gender = GenderCode(opRegGender[0]->isChecked());
    ReadGameVersion();
    const auto frame = BuildFrame(*context_.boxes, this, [&] {
      return BuildRegistrationRequest(GameVersion, in.id, in.password, in.nickname, gender,
                                      in.email);
    });
    if (!frame) return;

    const BusyPointer busy;
    if (!RunAccountExchange(*frame)) return;
    if (ReplyState == 1 && acceptedReply_ == kReplyRegistration) {
      context_.waitClock->ProcessPendingEvents();
      SetBoxText(txID, in.id);
      txPwd->clear();
      SaveConfigLogged();
      ShowMessageFor(*context_.boxes, this, LookupText(context_.Texts(), text_id::kRegisterDone), MB_OK | MB_ICONINFORMATION);
      // The new account is in the login fields; what is left to type is its password.
      txPwd->setFocus(Qt::OtherFocusReason);
      return;  // the socket stays open
    }
    if (ReplyState == 1) ShowWarning(text_id::kUnknownReply);
    CloseAccountSocket();
  } catch (const std::exception& e) {
    LogFailure(u"cmRegisterSubmit", e);
  }
}

void fMain::cmCheckUpdate_Click() {
  updateCheck_.Check(this,
                     UpdateSettings{context_.settings.UpdateAppName, context_.settings.UpdateUrl},
                     GameVersion,
                     UpdateCheckServices{context_.Texts(), context_.httpLimits, *context_.boxes,
                                         *context_.shell, *context_.waitClock});
}

void fMain::CarryOutReply(const ReplyOutcome& outcome) {
  if (!outcome.logLine.empty()) WriteLog(outcome.logLine);
  if (outcome.replyState) {
    ReplyState = *outcome.replyState;
    acceptedReply_ = ReplyState == 1 ? outcome.requestType : 0;
  }
  if (outcome.loginFields) {
    LaunchNumber = outcome.loginFields->launchNumber;
    GameServerPort = outcome.loginFields->gameServerPort;
    GameServerAddress = outcome.loginFields->gameServerAddress;
    LaunchText = outcome.loginFields->launchText;
  }
  if (outcome.message) {
    ShowMessageFor(*context_.boxes, this, FormatText(LookupText(context_.Texts(), outcome.message->textId), outcome.message->args),
                   outcome.message->style);
  }
  if (outcome.failure) ShowMessage(*context_.boxes, outcome.failure->description, outcome.failure->style);
  context_.waitClock->ProcessPendingEvents();
}

void fMain::wscC_DataArrival(std::int32_t /*bytesTotal*/) {
  try {
    Variant arrived;
    wscC().GetData(arrived, vbByteArray);
    const Bytes bytes = arrived.Holds<Bytes>() ? arrived.As<Bytes>() : Bytes{};
    // Outcomes are carried out after the decoder is done with this arrival: their message boxes
    // and event processing may bring the next arrival in.
    for (const ReplyOutcome& outcome :
         replies_.Feed(bytes, context_.settings.ClientLocale, GameVersion))
      CarryOutReply(outcome);
  } catch (const std::exception& e) {
    LogFailure(u"wscC_DataArrival", e);
  }
}

void fMain::wscC_Error(std::int32_t number, TextView description, std::int32_t scode) {
  try {
    const ReplyOutcome outcome = SocketErrorOutcome(number, scode, description);
    WriteLog(outcome.logLine);
    CloseAccountSocket();
    if (outcome.message) {
      ShowMessageFor(*context_.boxes, this, LookupText(context_.Texts(), outcome.message->textId), outcome.message->style);
    }
    ReplyState = *outcome.replyState;
    acceptedReply_ = 0;
  } catch (const std::exception& e) {
    LogFailure(u"wscC_Error", e);
    ReplyState = -1;
  }
}

void fMain::wscC_CloseSck() { CloseAccountSocket(); }

}  // namespace launcher
