// fMain: the account buttons and the socket's events hand over to AccountFlow; the window's
// side of the flow (AccountView) reads the boxes and carries out what the flow asks of them.
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "account/account_flow.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/text_box.h"
#include "update/update_check.h"
#include "util/dialogs.h"

namespace launcher {

// Each button's click reaches its handler through a lambda, so the handlers take nothing from the
// signal.
void fMain::ConnectAccountHandlers() {
  connect(cmStartClient, &QPushButton::clicked, this, [this] { cmStartClient_Click(); });
  connect(cmRegister, &QPushButton::clicked, this, [this] { cmRegister_Click(); });
  connect(cmRegisterSubmit, &QPushButton::clicked, this, [this] { cmRegisterSubmit_Click(); });
  connect(cmCheckUpdate, &QPushButton::clicked, this, [this] { cmCheckUpdate_Click(); });
}

// Both queries are answered by the account flow; the window keeps no exchange state of its own.
bool fMain::AccountExchangeRunning() const { return account_->Running(); }

std::int32_t fMain::ReplyState() const { return account_->ReplyState(); }

void fMain::cmStartClient_Click() { account_->StartLogin(); }

void fMain::cmRegister_Click() {
  // Toggles the panel: a hidden panel is shown, a shown one is hidden again.
  frRegister->setVisible(frRegister->isHidden());
  // An opened panel is there to be filled in: its first field takes the cursor.
  if (frRegister->isVisible()) txRegID->setFocus(Qt::OtherFocusReason);
}

void fMain::cmRegisterSubmit_Click() { account_->SubmitRegistration(); }

void fMain::cmCheckUpdate_Click() {
  // The update check takes the app name and address from the settings and the version last read
  // from version.txt, which is empty when that file could not be read.
  updateCheck_.Check(this,
                     UpdateSettings{context_.settings.UpdateAppName, context_.settings.UpdateUrl},
                     gameVersion_,
                     UpdateCheckServices{context_.Texts(), context_.httpLimits, *context_.boxes,
                                         *context_.shell, *context_.waitClock});
}

// The socket's three events go straight to the flow, which owns the exchange and its reply state.
void fMain::wscC_DataArrival(std::int32_t bytesTotal) { account_->DataArrival(bytesTotal); }

void fMain::wscC_Error(std::int32_t number, TextView description, std::int32_t scode) {
  account_->SocketError(number, description, scode);
}

void fMain::wscC_CloseSck() { account_->SocketClosed(); }

ServerFields fMain::ServerFieldsNow() const {
  return ServerFields{FromQString(txServerIP->text()), FromQString(txServerPort->text()),
                      opIPv6->isChecked()};
}

AccountFields fMain::AccountFieldsNow() const {
  return AccountFields{FromQString(txID->text()), FromQString(txPwd->text())};
}

RegistrationInput fMain::RegistrationFieldsNow() const {
  RegistrationInput in;
  in.id = FromQString(txRegID->text());
  in.password = FromQString(txRegPwd->text());
  in.password2 = FromQString(txRegPwd2->text());
  in.nickname = FromQString(txRegNick->text());
  in.email = FromQString(txRegEmail->text());
  // Address and port come from the same boxes as for login, so registration goes to the server
  // shown in the main panel.
  const ServerFields server = ServerFieldsNow();
  in.serverIP = server.serverIP;
  in.serverPort = server.serverPort;
  return in;
}

// Only a checked first option counts as male; any other state, including neither option checked,
// gives false.
bool fMain::MaleSelected() const { return opRegGender[0]->isChecked(); }

// Reading again also refreshes the version label and may hide the update button, then the fresh
// text is returned.
Text fMain::RereadGameVersion() {
  ReadGameVersion();
  return gameVersion_;
}

std::int32_t fMain::Tell(TextView text, std::int32_t style) {
  return ShowMessageFor(*context_.boxes, this, text, style);
}

// Each busy call pushes a wait cursor onto Qt's override stack and each non-busy call pops one, so
// the calls must come in pairs.
void fMain::SetBusyPointer(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// The new ID fills the login box and the password box is emptied, so no old password is left
// beside the new ID.
void fMain::PutNewAccount(TextView id) {
  SetBoxText(txID, id);
  txPwd->clear();
}

void fMain::FocusPassword() { txPwd->setFocus(Qt::OtherFocusReason); }

}  // namespace launcher
