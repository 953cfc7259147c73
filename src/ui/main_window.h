// fMain: the launcher's only window. Its controls are its own: the language application, the
// settings and the account flow reach them through small interfaces (LanguageView,
// ConfigControls, AccountView), and tests find them by their object names. Their stored
// captions are the form's Chinese defaults, which every language application replaces.
#pragma once

#include <QComboBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "account/account_view.h"
#include "app/app_context.h"
#include "base/types.h"
#include "config/settings.h"
#include "ui/logo_image.h"
#include "update/update_check.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace launcher {

class AccountFlow;
class Announcer;
class PictureBox;
class Socket;

// The language selector: a drop-down list that reports when its list is about to open.
class DropDownComboBox final : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;
  void showPopup() override;
};

class fMain final : public QWidget, private AccountView {
  Q_OBJECT
 public:
  explicit fMain(AppContext& context, QWidget* parent = nullptr);
  ~fMain() override;

  // Shows the window, runs the load sequence and its environment checks. A check that refuses
  // to run, and any error (shown with its number), close the window and end the program.
  void Form_Load();
  // Logs "Form::Unload", stops the image drawing, saves the settings (only once they were
  // loaded, so an early end never blanks the user's file; a failed save is logged) and ends
  // the program. Runs once; closing the window runs it.
  void Form_Unload();

  // The settings (LoadConfig also fills the language selector and selects the start language).
  void LoadConfig();
  // Writes the user file and, when present, the proxy file; raises the first error.
  void SaveConfig();
  // Reads "version.txt" of the current directory into the game version and lbVersion; an
  // unreadable file empties the version and hides cmCheckUpdate.
  void ReadGameVersion();
  // The progress report: logged as "UpdateStatus: " + status; nothing on screen changes.
  void UpdateStatus(TextView status);

  // The language selector's handlers.
  void cbLang_Click();
  void cbLang_DropDown();

  // The socket control (non-visual) the login and registration talk through.
  Socket& wscC();
  // The image drawing, running from the load to the unload.
  const ImageDrawing& Drawing() const { return drawing_; }

  // Login, registration, the update button and the socket's events (main_window_account.cpp;
  // the sequence itself is AccountFlow's).
  void cmStartClient_Click();
  void cmRegister_Click();
  void cmRegisterSubmit_Click();
  void cmCheckUpdate_Click();
  void wscC_DataArrival(std::int32_t bytesTotal);
  void wscC_Error(std::int32_t number, TextView description, std::int32_t scode);
  void wscC_CloseSck();

  // Whether a login or registration is waiting for the server.
  bool AccountExchangeRunning() const;
  // The account reply state: 0 waiting, 1 accepted, 2..8 refused, -1 socket error.
  std::int32_t ReplyState() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The logo box's size in logical pixels.
  static constexpr int kLogoWidth = 520;
  static constexpr int kLogoHeight = 96;

  void BuildControls();
  void BuildLayout();
  void SetTabOrder();
  void SetKeyboardUse();
  // Names and descriptions for assistive technology in the language now shown.
  void DescribeControls();
  void ConnectAccountHandlers();
  void FillLanguageSelector();
  void ShowLoadMessage(TextView text);
  void CloseAndEnd();

  // The settings' view of the controls (main_window_load.cpp).
  ConfigControls ControlsState() const;
  void ApplyControlsState(const ConfigControls& state);

  // AccountView (main_window_account.cpp).
  ServerFields ServerFieldsNow() const override;
  AccountFields AccountFieldsNow() const override;
  RegistrationInput RegistrationFieldsNow() const override;
  bool MaleSelected() const override;
  Text RereadGameVersion() override;
  Text GameVersion() const override { return gameVersion_; }
  void SaveAccountSettings() override { SaveConfig(); }
  std::int32_t Tell(TextView text, std::int32_t style) override;
  void SetBusyPointer(bool busy) override;
  void PutNewAccount(TextView id) override;
  void FocusPassword() override;

  // The controls, under the names the handlers and language texts use.
  QGroupBox* frClient = nullptr;
  QLabel* lbServerIP = nullptr;
  QLineEdit* txServerIP = nullptr;
  QLabel* lbServerPort = nullptr;
  QLineEdit* txServerPort = nullptr;
  QLabel* lbID = nullptr;
  QLineEdit* txID = nullptr;
  QLabel* lbPwd = nullptr;
  QLineEdit* txPwd = nullptr;
  QGroupBox* frNet = nullptr;
  QRadioButton* opIPv4 = nullptr;
  QRadioButton* opIPv6 = nullptr;
  QGroupBox* frD3D = nullptr;
  QRadioButton* opD3D8 = nullptr;
  QRadioButton* opD3D9 = nullptr;
  QGroupBox* frLang = nullptr;
  DropDownComboBox* cbLang = nullptr;
  QPushButton* cmStartClient = nullptr;
  QPushButton* cmRegister = nullptr;
  QPushButton* cmCheckUpdate = nullptr;
  QGroupBox* frRegister = nullptr;
  QLabel* lbRegID = nullptr;
  QLineEdit* txRegID = nullptr;
  QLabel* lbRegPwd = nullptr;
  QLineEdit* txRegPwd = nullptr;
  QLabel* lbRegPwd2 = nullptr;
  QLineEdit* txRegPwd2 = nullptr;
  QLabel* lbRegNick = nullptr;
  QLineEdit* txRegNick = nullptr;
  QLabel* lbRegGender = nullptr;
  std::array<QRadioButton*, 2> opRegGender{};
  QLabel* lbRegEmail = nullptr;
  QLineEdit* txRegEmail = nullptr;
  QPushButton* cmRegisterSubmit = nullptr;
  QLabel* lbVersionTitle = nullptr;
  QLabel* lbVersion = nullptr;
  PictureBox* picLogo = nullptr;
  Announcer* announcer_ = nullptr;

  AppContext& context_;
  UpdateChecker updateCheck_;
  ImageDrawing drawing_;
  Text gameVersion_;
  std::unique_ptr<AccountFlow> account_;
  bool settingsLoaded_ = false;
  bool unloaded_ = false;
  // Language changes are announced once the load is done (the start language is not).
  bool announceLanguage_ = false;
};

// Creates the main window on the context and shows it (which loads it); what the start-up
// sequence calls.
void ShowMainWindow(AppContext& context);

}  // namespace launcher
