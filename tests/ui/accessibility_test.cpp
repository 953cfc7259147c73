// The window's accessibility pieces in-process (offscreen): shortcut marks stripped from names,
// password text reports rewritten, the checked option as its group's Tab stop, Enter on a
// focused button, names and descriptions given to the controls, and the two-pixel focus ring.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>

#include "ui/focus_ring_style.h"
#include "ui/keyboard_use.h"
#include "ui/mnemonic_text.h"
#include "ui/accessibility_reports.h"
#include "ui/window_accessibility.h"

namespace launcher {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "accessibility_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class Accessibility : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
};

TEST_F(Accessibility, NamesLoseTheirShortcutMarks) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"&C.启动游戏", u"启动游戏"},         // key prefix with its dot
      {u"&R．注册账号", u"注册账号"},        // full-width dot
      {u"ゲーム開始(&S)", u"ゲーム開始"},    // bracketed key after the words
      {u"登録する（&B）", u"登録する"},      // full-width brackets
      {u"Start (&S)", u"Start"},             // the blank before the bracket goes too
      {u"更新を確認(&U)...", u"更新を確認..."},
      {u"Su&bmit", u"Submit"},
      {u"&Start Game", u"Start Game"},
      {u"Save && go", u"Save & go"},         // a doubled mark is a real "&"
      {u"R&&D", u"R&D"},
      {u"&C.", u"C."},                       // a prefix with no words after it is the words
      {u"Check for &Updates", u"Check for Updates"},
      {u"IPv4", u"IPv4"},
      {u"", u""},
      {u"trailing &", u"trailing "},
  };
  for (const auto& [caption, name] : cases) {
    EXPECT_EQ(StripMnemonic(QString::fromUtf16(caption)), QString::fromUtf16(name))
        << QString::fromUtf16(caption).toStdString();
  }
  EXPECT_EQ(LabelWords(QStringLiteral("Character gender:")), QStringLiteral("Character gender"));
  EXPECT_EQ(LabelWords(QStringLiteral("角色性别：")), QStringLiteral("角色性别"));
  EXPECT_EQ(LabelWords(QStringLiteral("&Gender: ")), QStringLiteral("Gender"));
}

// Every text report of a hidden box is rewritten or dropped; everything else passes as it is.
TEST_F(Accessibility, PasswordTextReportsCarryNoTypedCharacter) {
  QLineEdit password, plain, silent, echoOnEdit;
  password.setEchoMode(QLineEdit::Password);
  silent.setEchoMode(QLineEdit::NoEcho);
  echoOnEdit.setEchoMode(QLineEdit::PasswordEchoOnEdit);
  const QString typed = QStringLiteral("pw12");

  for (QLineEdit* hidden : {&password, &echoOnEdit}) {
    QAccessibleTextInsertEvent insert(hidden, 3, typed);
    FilteredAccessibleEvent out = FilterPasswordText(&insert);
    ASSERT_FALSE(out.drop);
    ASSERT_TRUE(out.replacement);
    ASSERT_EQ(out.replacement->type(), QAccessible::TextInserted);
    auto* masked = static_cast<QAccessibleTextInsertEvent*>(out.replacement.get());
    EXPECT_EQ(masked->textInserted(), QStringLiteral("****"));
    EXPECT_EQ(masked->changePosition(), 3);
    EXPECT_EQ(masked->cursorPosition(), insert.cursorPosition());
    EXPECT_EQ(masked->object(), hidden);

    QAccessibleTextRemoveEvent remove(hidden, 1, QStringLiteral("w"));
    out = FilterPasswordText(&remove);
    ASSERT_TRUE(out.replacement);
    auto* removed = static_cast<QAccessibleTextRemoveEvent*>(out.replacement.get());
    EXPECT_EQ(removed->textRemoved(), QStringLiteral("*"));
    EXPECT_EQ(removed->changePosition(), 1);

    // The saved password put into the box at load.
    QAccessibleTextUpdateEvent update(hidden, 0, QStringLiteral("old"), QStringLiteral("secret"));
    out = FilterPasswordText(&update);
    ASSERT_TRUE(out.replacement);
    auto* updated = static_cast<QAccessibleTextUpdateEvent*>(out.replacement.get());
    EXPECT_EQ(updated->textRemoved(), QStringLiteral("***"));
    EXPECT_EQ(updated->textInserted(), QStringLiteral("******"));
  }

  QAccessibleTextInsertEvent silentInsert(&silent, 0, typed);
  EXPECT_TRUE(FilterPasswordText(&silentInsert).drop);

  QAccessibleTextInsertEvent plainInsert(&plain, 0, typed);
  FilteredAccessibleEvent out = FilterPasswordText(&plainInsert);
  EXPECT_FALSE(out.drop);
  EXPECT_FALSE(out.replacement);

  // Focus and caret reports of a password box carry no text: they pass.
  QAccessibleEvent focus(&password, QAccessible::Focus);
  out = FilterPasswordText(&focus);
  EXPECT_FALSE(out.drop);
  EXPECT_FALSE(out.replacement);
  QAccessibleTextCursorEvent caret(&password, 2);
  EXPECT_FALSE(FilterPasswordText(&caret).replacement);
  // A box that shows its text again passes its reports unchanged.
  password.setEchoMode(QLineEdit::Normal);
  QAccessibleTextInsertEvent shown(&password, 0, typed);
  EXPECT_FALSE(FilterPasswordText(&shown).replacement);
}

bool TabStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) != 0; }

TEST_F(Accessibility, CheckedOptionIsTheGroupsTabStop) {
  QWidget window;
  auto* a = new QRadioButton(QStringLiteral("IPv4"), &window);
  auto* b = new QRadioButton(QStringLiteral("IPv6"), &window);
  a->setChecked(true);
  new RadioTabStop({a, b}, &window);
  EXPECT_TRUE(TabStop(a));
  EXPECT_FALSE(TabStop(b));
  // Checked by the program (the settings): the stop follows at once.
  b->setChecked(true);
  EXPECT_FALSE(TabStop(a));
  EXPECT_TRUE(TabStop(b));
  // Checked by a click.
  a->click();
  EXPECT_TRUE(TabStop(a));
  EXPECT_FALSE(TabStop(b));
  // Both still take the focus by click; only Tab skips the unchecked one.
  EXPECT_TRUE(b->focusPolicy() & Qt::ClickFocus);

  // None checked: the first enabled option is the stop.
  QWidget other;
  auto* c = new QRadioButton(&other);
  auto* d = new QRadioButton(&other);
  c->setEnabled(false);
  new RadioTabStop({c, d}, &other);
  EXPECT_FALSE(TabStop(c));
  EXPECT_TRUE(TabStop(d));
}

TEST_F(Accessibility, EnterPressesTheButtonOncePerPress) {
  QPushButton button(QStringLiteral("Start"));
  button.setAutoDefault(false);
  PressOnEnter(&button);
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool repeat;
    int clicksAfter;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, false, 1},
      {Qt::Key_Enter, Qt::KeypadModifier, false, 2},
      {Qt::Key_Return, Qt::NoModifier, true, 2},      // a held key does not repeat
      {Qt::Key_Return, Qt::ControlModifier, false, 2},  // another shortcut, not ours
      {Qt::Key_Space, Qt::NoModifier, false, 2},      // Space is Qt's own (press and release)
  };
  for (const Case& c : cases) {
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.repeat);
    QCoreApplication::sendEvent(&button, &press);
    EXPECT_EQ(clicks, c.clicksAfter) << c.key << " " << int(c.modifiers) << " " << c.repeat;
  }
  button.setEnabled(false);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&button, &press);
  EXPECT_EQ(clicks, 2);
}

TEST_F(Accessibility, ControlsAreNamedAndDescribedAsThePlayerReadsThem) {
  QWidget window;
  auto* frame = new QGroupBox(QStringLiteral("&Sign in"), &window);
  auto* start = new QPushButton(QStringLiteral("&C.启动游戏"), &window);
  auto* japanese = new QPushButton(QStringLiteral("ゲーム開始(&S)"), &window);
  auto* label = new QLabel(QStringLiteral("密码(&P):"), frame);
  auto* box = new QLineEdit(frame);
  label->setBuddy(box);
  auto* gender = new QLabel(QStringLiteral("Character &gender:"), &window);
  gender->setObjectName(QStringLiteral("lbRegGender"));
  QRadioButton* options[2];
  for (QRadioButton*& option : options) {
    option = new QRadioButton(&window);
    option->setObjectName(QStringLiteral("opRegGender"));
  }
  options[0]->setText(QStringLiteral("&Male"));
  gender->setBuddy(options[0]);
  auto* d3d8 = new QRadioButton(QStringLiteral("Direct3D 8"), &window);
  d3d8->setObjectName(QStringLiteral("opD3D8"));
  auto* d3d9 = new QRadioButton(QStringLiteral("Direct3D 9"), &window);
  d3d9->setObjectName(QStringLiteral("opD3D9"));
  d3d8->setEnabled(false);
  d3d9->setEnabled(false);

  const AccessibleWords words{QStringLiteral("Put the proxy in the game folder.")};
  NameControls(window, words);
  EXPECT_EQ(frame->accessibleName(), QStringLiteral("Sign in"));
  EXPECT_EQ(start->accessibleName(), QStringLiteral("启动游戏"));
  EXPECT_EQ(japanese->accessibleName(), QStringLiteral("ゲーム開始"));
  EXPECT_EQ(box->accessibleName(), QStringLiteral("密码:"));
  EXPECT_EQ(options[0]->accessibleName(), QStringLiteral("Male"));
  for (QRadioButton* option : options)
    EXPECT_EQ(option->accessibleDescription(), QStringLiteral("Character gender"));
  EXPECT_EQ(d3d8->accessibleDescription(), words.d3dUnavailable);
  EXPECT_EQ(d3d9->accessibleDescription(), words.d3dUnavailable);

  // What the accessibility interface hands to a screen reader.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(start);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("启动游戏"));

  // A caption without marks keeps Qt's own name, which follows the caption: a label filled
  // later (the game version) is read as it shows.
  auto* version = new QLabel(QStringLiteral("#"), &window);
  NameControls(window, words);
  version->setText(QStringLiteral("1.2.3"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(version)->text(QAccessible::Name),
            QStringLiteral("1.2.3"));

  // A new language renames; an enabled choice has nothing to explain.
  start->setText(QStringLiteral("&Start Game"));
  d3d8->setEnabled(true);
  d3d9->setEnabled(true);
  NameControls(window, words);
  EXPECT_EQ(start->accessibleName(), QStringLiteral("Start Game"));
  EXPECT_TRUE(d3d8->accessibleDescription().isEmpty());
  EXPECT_TRUE(d3d9->accessibleDescription().isEmpty());
}

TEST_F(Accessibility, AnnouncerIsANotificationAndPlainWidgetsKeepTheirRole) {
  InstallWindowAccessibility();
  // Only the launcher's own classes get roles of their own.
  QWidget plain;
  QAccessibleInterface* plainIface = QAccessible::queryAccessibleInterface(&plain);
  ASSERT_NE(plainIface, nullptr);
  EXPECT_NE(plainIface->role(), QAccessible::Window);
  QWidget window;
  Announcer announcer(&window);
  QAccessibleInterface* told = QAccessible::queryAccessibleInterface(&announcer);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->role(), QAccessible::Notification);
  announcer.Announce(QStringLiteral("Language: English. Window: Zelvix Launcher"));
  EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("Language: English. Window: Zelvix Launcher"));
  EXPECT_FALSE(announcer.isHidden());
  EXPECT_EQ(announcer.focusPolicy(), Qt::NoFocus);
}

// The ring is solid and two pixels wide on every side, in the highlight colour.
TEST_F(Accessibility, FocusRingIsTwoPixelsWide) {
  FocusRingStyle style;
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QStyleOptionFocusRect option;
  option.rect = QRect(0, 0, 40, 20);
  option.palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
  option.state = QStyle::State_HasFocus;
  {
    QPainter painter(&image);
    style.drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, nullptr);
  }
  const QRgb ring = QColor(0, 0, 200).rgb();
  for (int i = 0; i < kFocusRingWidth; ++i) {
    EXPECT_EQ(image.pixel(i, 10), ring) << "left " << i;
    EXPECT_EQ(image.pixel(39 - i, 10), ring) << "right " << i;
    EXPECT_EQ(image.pixel(20, i), ring) << "top " << i;
    EXPECT_EQ(image.pixel(20, 19 - i), ring) << "bottom " << i;
  }
  EXPECT_EQ(image.pixel(kFocusRingWidth, 10), QColor(Qt::white).rgb());
  EXPECT_EQ(image.pixel(20, 10), QColor(Qt::white).rgb());
}

}  // namespace
}  // namespace launcher
