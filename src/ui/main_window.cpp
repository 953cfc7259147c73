// fMain: the controls, their stored defaults and the layout.
#include "ui/main_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "account/account_flow.h"
#include "lang/language_view.h"
#include "lang/text_lookup.h"
#include "net/socket_control.h"
#include "ui/focus_ring_style.h"
#include "ui/keyboard_use.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "ui/text_box.h"
#include "ui/window_accessibility.h"

namespace launcher {

namespace {

// Minimum width of every edit box, in logical pixels.
constexpr int kEditWidth = 200;

}  // namespace

// The hook runs before Qt opens and lays out the list, so cbLang_DropDown can adjust the list
// first.
void DropDownComboBox::showPopup() {
  if (onDropDown) onDropDown();
  QComboBox::showPopup();
}

// account_ is built from the constructor's context argument. It reaches the window only through
// the privately inherited AccountView interface.
fMain::fMain(AppContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      account_(std::make_unique<AccountFlow>(
          static_cast<AccountView&>(*this),
          AccountServices{context.appPath, context.language, context.settings, *context.boxes,
                          *context.shell, *context.waitClock, context.utcNow})) {
  InstallWindowAccessibility();
  setObjectName("fMain");
  setWindowTitle(QStringLiteral("Zelvix Launcher"));
  // The controls must exist before BuildLayout, SetTabOrder and SetKeyboardUse, because all three
  // use the control pointers.
  BuildControls();
  BuildLayout();
  SetTabOrder();
  SetKeyboardUse();
  ConnectAccountHandlers();
  announcer_ = new Announcer(this);
  UseFocusRing(this);
}

fMain::~fMain() {
  context_.language.onFatalLoop = nullptr;  // it unloads this window
}

// The socket belongs to AccountFlow; the window only hands it out.
Socket& fMain::wscC() { return account_->socket(); }

void fMain::BuildControls() {
  // Creation order is the control order the language application walks.
  auto add = [](QWidget* control, const char* name) {
    control->setObjectName(name);
    return control;
  };
  auto box = [&](const char* name, const QString& caption) {
    return static_cast<QGroupBox*>(add(new QGroupBox(caption, this), name));
  };
  auto label = [&](const char* name, const QString& caption, QWidget* in) {
    return static_cast<QLabel*>(add(new QLabel(caption, in), name));
  };
  // A limit of 0 means no typing limit; password boxes echo masked characters.
  auto edit = [&](const char* name, QWidget* in, int limit, bool password) {
    auto* e = static_cast<QLineEdit*>(add(new QLineEdit(in), name));
    if (limit > 0) SetTypingLimit(e, limit);
    if (password) e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(kEditWidth);
    return e;
  };
  auto option = [&](const char* name, const QString& caption, QWidget* in) {
    return static_cast<QRadioButton*>(add(new QRadioButton(caption, in), name));
  };
  auto button = [&](const char* name, const QString& caption, QWidget* in) {
    auto* b = static_cast<QPushButton*>(add(new QPushButton(caption, in), name));
    // Auto-default is off, so no button becomes a default button. Enter is handled instead by
    // PressOnEnter and by the returnPressed connections below.
    b->setAutoDefault(false);
    return b;
  };

  picLogo = static_cast<PictureBox*>(add(new PictureBox(QSize(kLogoWidth, kLogoHeight), this),
                                         "picLogo"));

  frClient = box("frClient", QStringLiteral("登录设置"));
  lbServerIP = label("lbServerIP", QStringLiteral("服务器IP:"), frClient);
  // The form's stored host, replaced by the settings at load.
  txServerIP = edit("txServerIP", frClient, 63, false);
  txServerIP->setText(QStringLiteral("127.0.0.1"));
  lbServerPort = label("lbServerPort", QStringLiteral("服务器端口:"), frClient);
  txServerPort = edit("txServerPort", frClient, 63, false);
  txServerPort->setText(QStringLiteral("5800"));
  lbID = label("lbID", QStringLiteral("用户名:"), frClient);
  // User names and nicknames are limited to 16 characters and the mail address to 100; passwords
  // have no limit.
  txID = edit("txID", frClient, 16, false);
  lbPwd = label("lbPwd", QStringLiteral("密码:"), frClient);
  txPwd = edit("txPwd", frClient, 0, true);

  frNet = box("frNet", ToQString(kNetFrameCaption));
  opIPv4 = option("opIPv4", QStringLiteral("IPv4"), frNet);
  opIPv6 = option("opIPv6", QStringLiteral("IPv6"), frNet);
  // Each option group starts with one option checked, so its RadioTabStop has a Tab stop from the
  // start.
  opIPv4->setChecked(true);

  frD3D = box("frD3D", ToQString(kD3DFrameCaption));
  opD3D8 = option("opD3D8", QStringLiteral("Direct3D 8"), frD3D);
  opD3D9 = option("opD3D9", QStringLiteral("Direct3D 9"), frD3D);
  opD3D8->setChecked(true);

  frLang = box("frLang", QStringLiteral("语言设置"));
  // It is created as a DropDownComboBox so that onDropDown can run cbLang_DropDown before the list
  // opens.
  cbLang = static_cast<DropDownComboBox*>(add(new DropDownComboBox(frLang), "cbLang"));
  cbLang->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The closed box is sized for 14 characters plus an icon, whatever the items' lengths.
  cbLang->setMinimumContentsLength(14);

  cmStartClient = button("cmStartClient", QStringLiteral("&C.启动游戏"), this);
  cmRegister = button("cmRegister", QStringLiteral("&R.注册账号"), this);
  cmCheckUpdate = button("cmCheckUpdate", QStringLiteral("检查更新"), this);

  frRegister = box("frRegister", QStringLiteral("注册设置"));
  lbRegID = label("lbRegID", QStringLiteral("用户名:"), frRegister);
  txRegID = edit("txRegID", frRegister, 16, false);
  lbRegPwd = label("lbRegPwd", QStringLiteral("密码:"), frRegister);
  txRegPwd = edit("txRegPwd", frRegister, 0, true);
  lbRegPwd2 = label("lbRegPwd2", QStringLiteral("确认密码:"), frRegister);
  txRegPwd2 = edit("txRegPwd2", frRegister, 0, true);
  lbRegNick = label("lbRegNick", QStringLiteral("昵称:"), frRegister);
  txRegNick = edit("txRegNick", frRegister, 16, false);
  lbRegGender = label("lbRegGender", QStringLiteral("角色性别:"), frRegister);
  // Both gender options share one object name, like a control array. Their "index" properties 0
  // and 1 are what Find uses to tell them apart.
  opRegGender[0] = option("opRegGender", QStringLiteral("男"), frRegister);
  opRegGender[1] = option("opRegGender", QStringLiteral("女"), frRegister);
  opRegGender[0]->setProperty("index", 0);
  opRegGender[1]->setProperty("index", 1);
  opRegGender[0]->setChecked(true);
  lbRegEmail = label("lbRegEmail", QStringLiteral("密保邮箱:"), frRegister);
  txRegEmail = edit("txRegEmail", frRegister, 100, false);
  cmRegisterSubmit = button("cmRegisterSubmit", QStringLiteral("&S.提交注册"), frRegister);
  // The registration frame starts hidden. Under the fixed-size layout, the window grows when the
  // frame is shown.
  frRegister->setVisible(false);

  lbVersionTitle = label("lbVersionTitle", QStringLiteral("游戏版本"), this);
  lbVersion = label("lbVersion", QStringLiteral("#"), this);
  lbVersionTitle->setAlignment(Qt::AlignCenter);
  lbVersion->setAlignment(Qt::AlignCenter);
  // Plain text keeps a version string from being interpreted as rich text.
  lbVersion->setTextFormat(Qt::PlainText);

  // Labels name their boxes: screen readers announce them, and a "&" in a caption becomes the
  // box's keyboard shortcut.
  lbServerIP->setBuddy(txServerIP);
  lbServerPort->setBuddy(txServerPort);
  lbID->setBuddy(txID);
  lbPwd->setBuddy(txPwd);
  lbRegID->setBuddy(txRegID);
  lbRegPwd->setBuddy(txRegPwd);
  lbRegPwd2->setBuddy(txRegPwd2);
  lbRegNick->setBuddy(txRegNick);
  // The gender label's buddy is the first option, so its shortcut focuses that option.
  lbRegGender->setBuddy(opRegGender[0]);
  lbRegEmail->setBuddy(txRegEmail);

  // Enter in the password box presses the start button, whatever handler it has.
  connect(txPwd, &QLineEdit::returnPressed, cmStartClient, &QPushButton::click);
  // Enter in the mail box submits the registration in the same way.
  connect(txRegEmail, &QLineEdit::returnPressed, cmRegisterSubmit, &QPushButton::click);

  cbLang->onDropDown = [this] { cbLang_DropDown(); };
  // An index of -1 (no selection, as when the list is cleared) runs no handler.
  connect(cbLang, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) cbLang_Click();
  });
}

void fMain::BuildLayout() {
  // Labels go right-aligned in column 0 and edits in column 1, which takes all extra width.
  auto* client = new QGridLayout(frClient);
  QLabel* clientLabels[] = {lbServerIP, lbServerPort, lbID, lbPwd};
  QLineEdit* clientEdits[] = {txServerIP, txServerPort, txID, txPwd};
  // The two arrays are paired element by element, one label/edit pair per row.
  for (int row = 0; row < 4; ++row) {
    client->addWidget(clientLabels[row], row, 0, Qt::AlignRight | Qt::AlignVCenter);
    client->addWidget(clientEdits[row], row, 1);
  }
  client->setColumnStretch(1, 1);

  auto* net = new QHBoxLayout(frNet);
  net->addWidget(opIPv4);
  net->addWidget(opIPv6);
  net->addStretch(1);
  auto* d3d = new QHBoxLayout(frD3D);
  d3d->addWidget(opD3D8);
  d3d->addWidget(opD3D9);
  d3d->addStretch(1);
  auto* lang = new QHBoxLayout(frLang);
  lang->addWidget(cbLang, 1);

  auto* options = new QVBoxLayout;
  options->addWidget(frNet);
  options->addWidget(frD3D);
  options->addWidget(frLang);
  options->addStretch(1);

  auto* settings = new QHBoxLayout;
  settings->addWidget(frClient, 1);
  // The options column sits beside the sign-in box, and the sign-in box takes the extra width.
  settings->addLayout(options);

  auto* version = new QVBoxLayout;
  version->setSpacing(0);
  version->addWidget(lbVersionTitle);
  version->addWidget(lbVersion);

  auto* actions = new QHBoxLayout;
  actions->addLayout(version);
  // The stretch keeps the version block at the left and pushes the three buttons to the right.
  actions->addStretch(1);
  actions->addWidget(cmCheckUpdate);
  actions->addWidget(cmRegister);
  actions->addWidget(cmStartClient);

  // Each row holds two label/edit pairs; columns 1 and 3 share the extra width equally.
  auto* reg = new QGridLayout(frRegister);
  reg->addWidget(lbRegID, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  reg->addWidget(txRegID, 0, 1);
  reg->addWidget(lbRegNick, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
  reg->addWidget(txRegNick, 0, 3);
  reg->addWidget(lbRegPwd, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
  reg->addWidget(txRegPwd, 1, 1);
  reg->addWidget(lbRegPwd2, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
  reg->addWidget(txRegPwd2, 1, 3);
  auto* gender = new QHBoxLayout;
  gender->addWidget(opRegGender[0]);
  gender->addWidget(opRegGender[1]);
  gender->addStretch(1);
  reg->addWidget(lbRegGender, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
  reg->addLayout(gender, 2, 1);
  reg->addWidget(lbRegEmail, 2, 2, Qt::AlignRight | Qt::AlignVCenter);
  reg->addWidget(txRegEmail, 2, 3);
  reg->addWidget(cmRegisterSubmit, 3, 3, Qt::AlignRight);
  reg->setColumnStretch(1, 1);
  reg->setColumnStretch(3, 1);

  auto* root = new QVBoxLayout(this);
  root->addWidget(picLogo, 0, Qt::AlignHCenter);
  root->addLayout(settings);
  root->addLayout(actions);
  root->addWidget(frRegister);
  // The window fits its controls: it grows when the registration frame shows and is not
  // resizable by hand, as the launcher's fixed dialog frame always was.
  root->setSizeConstraint(QLayout::SetFixedSize);
}

void fMain::SetTabOrder() {
  // Reading order: the sign-in fields, the options column, the button row left to right, then
  // the registration fields row by row.
  QWidget* order[] = {txServerIP, txServerPort,  txID,          txPwd,         opIPv4,
                      opIPv6,     opD3D8,        opD3D9,        cbLang,        cmCheckUpdate,
                      cmRegister, cmStartClient, txRegID,       txRegNick,     txRegPwd,
                      txRegPwd2,  opRegGender[0], opRegGender[1], txRegEmail, cmRegisterSubmit};
  // Each neighbouring pair is linked, and the loop stops before the last widget, so the 20 widgets
  // give 19 links.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  // The logo never takes keyboard focus.
  picLogo->setFocusPolicy(Qt::NoFocus);
}

void fMain::SetKeyboardUse() {
  // Each RadioTabStop is owned by the window through its parent, so no pointer to it is kept.
  new RadioTabStop({opIPv4, opIPv6}, this);
  new RadioTabStop({opD3D8, opD3D9}, this);
  new RadioTabStop({opRegGender[0], opRegGender[1]}, this);
  // All four buttons share the one static Enter filter.
  for (QPushButton* button : {cmStartClient, cmRegister, cmCheckUpdate, cmRegisterSubmit})
    PressOnEnter(button);
}

void ShowMainWindow(AppContext& context) {
  // Before the first window exists, so that its accessible form is the launcher's own.
  InstallWindowAccessibility();
  auto* window = new fMain(context);
  // Closing the window deletes it, which runs ~fMain and clears the language's onFatalLoop
  // callback.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Form_Load shows the window and runs the load sequence.
  window->Form_Load();
}

}  // namespace launcher
