// fMain: the launcher's only window. Its controls carry the object names the language file
// and the other handlers address them by; their stored captions are the form's
// Chinese defaults, which every language application replaces.
#pragma once

#include <QComboBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "account/reply_decoder.h"
#include "app/app_context.h"
#include "config/settings.h"
#include "net/socket_events.h"
#include "base/types.h"
#include "ui/logo_image.h"
#include "update/update_check.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace launcher {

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

class fMain final : public QWidget {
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
  // Reads "version.txt" of the current directory into GameVersion and lbVersion; an unreadable
  // file empties GameVersion and hides cmCheckUpdate.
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

  // Login, registration, the update button and the socket's events (main_window_account.cpp).
  // While a login or registration waits for the server, further presses of the start and
  // submit buttons are ignored: a nested exchange would close the first one's socket and could
  // start the client twice.
  void cmStartClient_Click();
  void cmRegister_Click();
  void cmRegisterSubmit_Click();
  void cmCheckUpdate_Click();
  void wscC_DataArrival(std::int32_t bytesTotal);
  void wscC_Error(std::int32_t number, TextView description, std::int32_t scode);
  void wscC_CloseSck();
  bool AccountExchangeRunning() const { return accountBusy_; }

  // Every control in the window's control order (frames before what they hold).
  const std::vector<QWidget*>& Controls() const { return controls_; }

  // Sets a text box's text without cutting it to the box's typing limit.
  static void SetBoxText(QLineEdit* box, TextView text);
  // The typing limit of a text box (0: none).
  static std::int32_t TypingLimit(const QLineEdit* box);

  // State shared by the login, the registration and the reply handler.
  std::int32_t ReplyState = 0;  // 0 waiting, 1 accepted, 2..8 refused, -1 socket error
  Text GameVersion;
  std::int32_t LaunchNumber = 0;
  Text LaunchText;
  Text GameServerAddress;
  std::int32_t GameServerPort = 0;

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
  // The network and Direct3D frames show these built-in captions unless the language file has
  // texts of their own for them.
  static constexpr TextView kNetFrameCaption = u"网络设置";
  static constexpr TextView kD3DFrameCaption = u"Direct3D 版本设置";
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

  // The logo box's size in logical pixels.
  static constexpr int kLogoWidth = 520;
  static constexpr int kLogoHeight = 96;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildLayout();
  void SetTabOrder();
  ConfigControls ControlsState() const;
  void ApplyControlsState(const ConfigControls& state);
  void FillLanguageSelector();
  void ShowLoadMessage(TextView text);
  void CloseAndEnd();

  void ConnectAccountHandlers();
  void CloseAccountSocket();
  bool RunAccountExchange(const Bytes& frame);
  void CarryOutReply(const ReplyOutcome& outcome);
  void ShowWarning(std::int32_t textId);
  void SaveConfigLogged();

  AppContext& context_;
  UpdateChecker updateCheck_;
  ImageDrawing drawing_;
  std::vector<QWidget*> controls_;
  // Declared before the socket so that it outlives it: the socket reports to it to the end.
  std::unique_ptr<SocketEvents> wscCEvents_;
  std::unique_ptr<Socket> wscC_;
  ReplyDecoder replies_;
  bool accountBusy_ = false;
  std::uint8_t acceptedReply_ = 0;  // request type of the reply that set ReplyState to 1
  bool settingsLoaded_ = false;
  bool unloaded_ = false;
};

// Creates the main window on the context and shows it (which loads it); what the start-up
// sequence calls.
void ShowMainWindow(AppContext& context);

}  // namespace launcher
