// The main window in-process (offscreen, message-box double, recorded program end): its load
// and close paths, the settings it shows and saves, and the language applied to it. Each test
// runs in a fresh game folder that is both its context's app path and the current directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/program_end.h"
#include "app/startup.h"
#include "base/utf.h"
#include "config/ini_file.h"
#include "lang/language_id.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/system_locale.h"
#include "testkit/log_reader.h"
#include "testkit/memory_keyring.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "ui/language_apply.h"
#include "ui/main_window.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "ui/text_box.h"
#include "ui/window_accessibility.h"
#include "ui/window_controls.h"
#include "ui/window_test_state.h"
#include "util/activity_log.h"
#include "util/app_info.h"

namespace launcher {
namespace {

using testing::Child;
using testing::Controls;
using testing::RecordingMessageBox;
using testing::RecordingShell;
using testing::ScratchDir;
namespace fs = std::filesystem;

const fs::path kData = LAUNCHER_TEST_DATA;
const fs::path kDemo = fs::path(LAUNCHER_TEST_DATA) / "../../../demo/Launcher";

QApplication& App() {
  static int argc = 1;
  static char name[] = "main_window_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's objects must not be torn down among the program's static ones.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Thrown by the recorded program end where the real one would stop the process in the middle
// of a call chain (a fatal language loop).
struct ProgramEnded {};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    state_.emplace(dir_, 0x0409, [this] { ++ended_; });
    Context().boxes = &box_;
    fs::create_directories(dir_.Path() / "Launcher");
    fs::copy_file(kData / "launcher-lang.ini", dir_.Path() / "Launcher/launcher-lang.ini");
    fs::copy_file(kDemo / "logo.png", dir_.Path() / "logo.png");
    fs::copy_file(kDemo / "launcher.ico", dir_.Path() / "app.ico");
    dir_.Write("version.txt", std::string("1.2.3\r\n"));
    OpenLog();
  }
  void TearDown() override { state_.reset(); }

  void Ini(const std::string& relative, const Text& section, const Text& key, const Text& value) {
    CIniFile ini;
    ini.SetIniFileName(dir_.TextPath() + Text(relative.begin(), relative.end()));
    ini.WriteIniKey(section, key, value);
  }
  Text UserKey(const Text& key) {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(dir_.TextPath() + u"appdata/KVL/launcher-user.ini");
    return ini.GetIniKey(u"Client", key, u"<none>");
  }
  std::vector<Text> LogLines() const { return testing::LogLines(dir_); }
  // Whether the lines occur in the log in this order (others may lie between).
  bool LogHasInOrder(std::initializer_list<Text> wanted) const {
    const auto lines = LogLines();
    auto at = lines.begin();
    for (const Text& w : wanted) {
      at = std::find(at, lines.end(), w);
      if (at == lines.end()) return false;
      ++at;
    }
    return true;
  }
  AppContext& Context() { return state_->context; }
  static Text Caption(const QAbstractButton* b) { return FromQString(b->text()); }
  static Text Caption(const QLabel* l) { return FromQString(l->text()); }
  static Text Caption(const QGroupBox* g) { return FromQString(g->title()); }

  ScratchDir dir_{true};
  RecordingMessageBox box_;
  int ended_ = 0;
  std::optional<testing::WindowTestState> state_;
};

TEST_F(MainWindowTest, LoadsSettingsLanguageAndVersion) {
  Ini("Launcher/launcher.ini", u"Client", u"ServerIP", u"127.0.0.1");
  Ini("Launcher/launcher.ini", u"Client", u"ServerPort", u"24680");
  Ini("appdata/KVL/launcher-user.ini", u"Client", u"ID", u"abcdefghijklmnopq");
  Ini("appdata/KVL/launcher-user.ini", u"Client", u"IPv6", u"1");
  fMain w(Context());
  w.Form_Load();
  EXPECT_TRUE(box_.Shown().empty());
  EXPECT_EQ(ended_, 0);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back to normal";

  EXPECT_EQ(FromQString(Child<QLineEdit>(w, "txServerPort")->text()), u"24680");
  EXPECT_EQ(FromQString(Child<QLineEdit>(w, "txID")->text()), u"abcdefghijklmnopq")
      << "17 characters stay whole";
  EXPECT_EQ(TypingLimit(Child<QLineEdit>(w, "txID")), 16);
  EXPECT_TRUE(Child<QRadioButton>(w, "opIPv6")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(w, "opIPv4")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(w, "opD3D8")->isEnabled());

  // The system language 0409 is offered second and selected.
  ASSERT_EQ(Child<QComboBox>(w, "cbLang")->count(), 2);
  EXPECT_EQ(FromQString(Child<QComboBox>(w, "cbLang")->itemText(0)), u"简体中文 (中国)");
  EXPECT_EQ(Child<QComboBox>(w, "cbLang")->currentIndex(), 1);
  EXPECT_EQ(Context().language.id, 0x0409);
  EXPECT_EQ(FromQString(w.windowTitle()), u"Test Launcher " + GetOwnVersionText());
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmStartClient")), u"&C.Start game");
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frClient")), u"Login");
  EXPECT_EQ(Caption(Child<QRadioButton>(w, "opRegGender", 1)), u"Female");
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frNet")), u"网络设置") << "never translated";
  EXPECT_FALSE(Child<QPushButton>(w, "cmCheckUpdate")->isVisibleTo(&w))
      << "the update check is off";

  EXPECT_EQ(FromQString(Child<QLabel>(w, "lbVersion")->text()), u"1.2.3\r\n");
  EXPECT_FALSE(fs::exists(dir_.Path() / "test.tmp"));
  EXPECT_TRUE(LogHasInOrder({u"GdipStartup", u"LoadConfig", u"cmReload::Lang",
                             u"UpdateStatus: Loading Language Data...", u"cbLang"}));
  // The logo came through the language (0409 falls back to 0804's file name).
  EXPECT_NE(Child<PictureBox>(w, "picLogo")->Canvas().toImage().pixel(10, 10), 0u);
  EXPECT_TRUE(w.windowIcon().availableSizes().contains(QSize(32, 32)));
}

// Pictures the window cannot use are said in the log with the reason, and the window goes on
// without them: a logo and an icon whose bytes are no picture, and names found nowhere.
TEST_F(MainWindowTest, PicturesThatCannotBeUsedAreLoggedWithTheirReason) {
  struct Row {
    const char* name;
    bool present;  // false: the files are removed, not damaged
    std::vector<Text> lines;
  } rows[] = {
      {"damaged", true,
       {u"SetLogo: the logo (9 bytes) is no picture that can be drawn; the window shows none",
        u"SetIcon: the icon file (9 bytes) holds no icon that can be used; the window keeps its "
        u"own"}},
      {"missing", false,
       {u"LoadFile: logo.png not found: no such file in the folder and no entry of that name "
        u"in its .pak archives",
        u"LoadFile: app.ico not found: no such file in the folder and no entry of that name in "
        u"its .pak archives"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* file : {"logo.png", "app.ico"}) {
      fs::remove(dir_.Path() / file);
      if (row.present) dir_.Write(file, std::string("not a png"));
    }
    OpenLog();
    fMain w(Context());
    w.Form_Load();
    EXPECT_TRUE(box_.Shown().empty());
    EXPECT_TRUE(w.isVisible());
    const std::vector<Text> lines = LogLines();
    for (const Text& wanted : row.lines) {
      // The language is applied more than once while the window loads; each time says it.
      EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << ToUtf8(wanted);
    }
    w.close();
  }
}

TEST_F(MainWindowTest, FontsAndColoursAddUpOverLanguages) {
  fMain w(Context());
  ApplyLanguage(Context(), 0x0804, &w);
  EXPECT_EQ(Child<QLineEdit>(w, "txID")->font().pointSize(), 9);
  EXPECT_EQ(Child<QLineEdit>(w, "txID")->property(kCharsetProperty).toInt(), 134);
  ApplyLanguage(Context(), 0x0409, &w);  // name only: size stays, character set becomes 0
  EXPECT_EQ(Child<QLineEdit>(w, "txID")->font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(Child<QLineEdit>(w, "txID")->font().pointSize(), 9);
  EXPECT_EQ(Child<QComboBox>(w, "cbLang")->property(kCharsetProperty).toInt(), 0);
  EXPECT_EQ(Child<QGroupBox>(w, "frClient")->palette().color(QPalette::Window), QColor(Qt::white));
  ApplyLanguage(Context(), 0x0804, &w);  // bgclr -1 keeps the white
  EXPECT_EQ(Child<QGroupBox>(w, "frClient")->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmStartClient")), u"&C.启动游戏");
}

// A font the language names but the system lacks is said in the log with the fix; an installed
// one is not.
TEST_F(MainWindowTest, ALanguageFontThatIsNotInstalledIsLogged) {
  fMain w(Context());
  Ini("Launcher/launcher-lang.ini", u"0409", u"font", u"No Such Font Family 7,9,0");
  OpenLog();
  ApplyLanguage(Context(), 0x0409, &w);
  ApplyLanguage(Context(), 0x0804, &w);
  const Text missing =
      u"SetLook: the language's font \"No Such Font Family 7\" is not installed, so its text "
      u"may show as boxes; install it (the shipped languages name WenQuanYi Micro Hei: package "
      u"fonts-wqy-microhei)";
  const std::vector<Text> lines = LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), missing), 1);
  for (const Text& line : lines) {
    EXPECT_EQ(line.find(u"WenQuanYi Micro Hei\" is not installed"), Text::npos) << ToUtf8(line);
  }
}

TEST_F(MainWindowTest, NetworkAndDirect3DFramesTakeTheLanguageFileTextsWhenItHasThem) {
  fMain w(Context());
  dir_.Write("Launcher/launcher-lang.ini",
             std::string("\xEF\xBB\xBF[Default]\nlang=0409\n[0409]\n"
                         "10040000=Network\n10050000=Direct3D version\n"));
  ApplyLanguage(Context(), 0x0409, &w);
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frNet")), u"Network");
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frD3D")), u"Direct3D version");
  // A file without them brings the built-in captions back, not the previous language's.
  fs::copy_file(kData / "launcher-lang.ini", dir_.Path() / "Launcher/launcher-lang.ini",
                fs::copy_options::overwrite_existing);
  ApplyLanguage(Context(), 0x0409, &w);
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frNet")), u"网络设置");
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frD3D")), u"Direct3D 版本设置");
  EXPECT_EQ(Caption(Child<QGroupBox>(w, "frClient")), u"Login");
}

// Each application reads the language file afresh: a change made between two is shown by the
// second, in every place it reaches (caption, title).
TEST_F(MainWindowTest, AnEditBetweenTwoApplicationsIsSeen) {
  fMain w(Context());
  ApplyLanguage(Context(), 0x0409, &w);
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmStartClient")), u"&C.Start game");
  Ini("Launcher/launcher-lang.ini", u"0409", TextKey(text_id::kStartClientCaption), u"&C.Play");
  Ini("Launcher/launcher-lang.ini", u"0409", TextKey(text_id::kWindowTitle), u"Edited {1}");
  ApplyLanguage(Context(), 0x0409, &w);
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmStartClient")), u"&C.Play");
  EXPECT_EQ(FromQString(w.windowTitle()), u"Edited " + GetOwnVersionText());
}

TEST_F(MainWindowTest, TheUpdateButtonShowsOnlyWhenEnabled) {
  Ini("Launcher/launcher.ini", u"Update", u"Enabled", u"1");
  fMain w(Context());
  w.Form_Load();
  EXPECT_TRUE(Child<QPushButton>(w, "cmCheckUpdate")->isVisible());
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmCheckUpdate")), u"Check for updates");
  // Without version.txt the button goes away.
  fs::remove(dir_.Path() / "version.txt");
  w.ReadGameVersion();
  EXPECT_FALSE(Child<QPushButton>(w, "cmCheckUpdate")->isVisible());
  EXPECT_EQ(FromQString(Child<QLabel>(w, "lbVersion")->text()), u"");
}

TEST_F(MainWindowTest, AnUnwritableFolderEndsTheProgramAfterSaving) {
  fs::create_directory(dir_.Path() / "test.tmp");  // nothing can be written by that name
  fMain w(Context());
  Child<QLineEdit>(w, "txID")->setText(QStringLiteral("typed"));
  Ini("appdata/KVL/launcher-user.ini", u"Client", u"ID", u"player1");
  w.Form_Load();
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_EQ(box_.Shown()[0].text, u"The current folder is not writable.");
  EXPECT_EQ(box_.Shown()[0].style, 16);
  EXPECT_EQ(box_.Shown()[0].owner, &w);
  EXPECT_EQ(ended_, 1);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(LogHasInOrder({u"Form::Unload", u"SaveConfig"}));
  EXPECT_EQ(UserKey(u"ID"), u"player1");
  EXPECT_EQ(FromQString(Child<QLabel>(w, "lbVersion")->text()), u"#")
      << "the load stopped before the game version";
}

TEST_F(MainWindowTest, ALeftoverTestFileIsOverwrittenAndRemoved) {
  dir_.Write("test.tmp", std::string("left over"));
  fMain w(Context());
  w.Form_Load();
  EXPECT_FALSE(fs::exists(dir_.Path() / "test.tmp"));
  EXPECT_EQ(ended_, 0);
}

TEST_F(MainWindowTest, LocaleEmulationIsRefusedInItsExactCase) {
  {
    ::setenv("__COMPAT_LAYER", "applicationlocale", 1);
    fMain w(Context());
    w.Form_Load();
    EXPECT_EQ(ended_, 0);
    EXPECT_TRUE(box_.Shown().empty());
  }
  ::setenv("__COMPAT_LAYER", "WIN7RTM ApplicationLocale", 1);
  fMain w(Context());
  w.Form_Load();
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_EQ(box_.Shown()[0].text, u"Do not run under locale emulation.");
  EXPECT_EQ(ended_, 1);
}

TEST_F(MainWindowTest, AnErrorDuringLoadShowsItsNumberAndEnds) {
  Ini("Launcher/launcher-lang.ini", u"Default", u"lang", u"0804,123456789AB");
  fMain w(Context());
  w.Form_Load();
  ASSERT_EQ(box_.Shown().size(), 1u);
  const Text& text = box_.Shown()[0].text;
  EXPECT_EQ(text.substr(0, text.find(u'\n')), u"The launcher failed to load.")
      << "the language step had made the system language current";
  EXPECT_NE(text.find(u"\n错误代码 Error Code: 6\n"), Text::npos);
  EXPECT_EQ(box_.Shown()[0].style, 16);
  EXPECT_EQ(ended_, 1);
}

TEST_F(MainWindowTest, ClosingLogsUnloadThenSavesTheAccount) {
  fMain w(Context());
  w.Form_Load();
  Child<QLineEdit>(w, "txID")->setText(QStringLiteral("player2"));
  Child<QLineEdit>(w, "txPwd")->setText(QStringLiteral("secret"));
  w.close();
  EXPECT_EQ(ended_, 1);
  EXPECT_TRUE(LogHasInOrder({u"Form::Unload", u"SaveConfig"}));
  EXPECT_EQ(UserKey(u"ID"), u"player2");
  EXPECT_EQ(UserKey(u"Pwd"), u"secret");
  EXPECT_EQ(UserKey(u"IPv6"), u"0");
}

// With a keyring in the context, the window's saves keep the password there and its next load
// shows it again: the field behaves as before, only where the password rests has changed.
TEST_F(MainWindowTest, WithAKeyringTheWindowKeepsThePasswordThere) {
  testing::MemoryKeyring keyring;
  Context().passwords.UseKeyring(&keyring);
  {
    fMain w(Context());
    w.Form_Load();
    Child<QLineEdit>(w, "txID")->setText(QStringLiteral("player2"));
    Child<QLineEdit>(w, "txPwd")->setText(QStringLiteral("secret"));
    w.close();
  }
  EXPECT_EQ(keyring.entries, (std::map<Text, Text>{{u"account:player2", u"secret"}}));
  EXPECT_EQ(UserKey(u"ID"), u"player2");
  EXPECT_EQ(UserKey(u"Pwd"), u"");
  fMain again(Context());
  again.Form_Load();
  EXPECT_EQ(FromQString(Child<QLineEdit>(again, "txPwd")->text()), u"secret");
  Context().passwords.UseKeyring(nullptr);
}

TEST_F(MainWindowTest, AFailedSaveOnCloseIsLoggedAndTheProgramStillEnds) {
  fMain w(Context());
  w.Form_Load();
  fs::remove_all(dir_.Path() / "appdata/KVL");
  dir_.Write("appdata/KVL", std::string("not a folder"));
  w.close();
  EXPECT_EQ(ended_, 1);
  const auto lines = LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const Text& l) { return l.starts_with(u"SaveConfig failed: "); }));
}

TEST_F(MainWindowTest, NoMatchingLanguageLeavesTheSelectorEmpty) {
  platform::SetSystemLangIdForTesting(0x0411);
  Ini("Launcher/launcher-lang.ini", u"Default", u"rel", u"0C04");
  fMain w(Context());
  w.Form_Load();
  EXPECT_EQ(Child<QComboBox>(w, "cbLang")->count(), 2);
  EXPECT_EQ(Child<QComboBox>(w, "cbLang")->currentIndex(), -1);
  EXPECT_EQ(Context().language.id, 0x0411);
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmStartClient")), u"&C.启动游戏")
      << "0804 from the start of the load";
}

TEST_F(MainWindowTest, AMissingLanguageFileGivesTheInvalidFileMessage) {
  fs::remove(dir_.Path() / "Launcher/launcher-lang.ini");
  fMain w(Context());
  w.Form_Load();
  ASSERT_GE(box_.Shown().size(), 1u);
  EXPECT_EQ(
      box_.Shown()[0].text,
      u"Launcher/launcher-lang.ini 文件内容非法!\nLauncher/launcher-lang.ini file is invalid!");
  EXPECT_EQ(Child<QComboBox>(w, "cbLang")->count(), 0);
  EXPECT_EQ(ended_, 0);
  EXPECT_EQ(Caption(Child<QPushButton>(w, "cmStartClient")), u"10010102")
      << "a missing text shows its key";
}

TEST_F(MainWindowTest, AFatalLoopBeforeTheSettingsNeverBlanksTheUserFile) {
  // 0804 and 0C04 name each other and no section has a "font": the very first lookup of the
  // 0804 application runs around the loop.
  const char lang[] = "[Default]\r\nlang=0409\r\n[0804]\r\nrel=0C04\r\n[0C04]\r\nrel=0804\r\n";
  dir_.Write("Launcher/launcher-lang.ini", std::string(lang));
  Ini("appdata/KVL/launcher-user.ini", u"Client", u"ID", u"keep-me");
  Context().programEnd = [this] {
    ++ended_;
    throw ProgramEnded{};
  };
  fMain w(Context());
  EXPECT_THROW(w.Form_Load(), ProgramEnded);
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_NE(box_.Shown()[0].text.find(u"A fatal loop recursion is detected in"), Text::npos);
  EXPECT_EQ(box_.Shown()[0].owner, &w);
  EXPECT_EQ(UserKey(u"ID"), u"keep-me");
  EXPECT_TRUE(LogHasInOrder({u"Form::Unload"}));
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

TEST_F(MainWindowTest, ItemDataBeyondSixteenBitsAppliesNoLanguage) {
  fMain w(Context());
  w.Form_Load();
  ASSERT_EQ(Context().language.id, 0x0409);
  Child<QComboBox>(w, "cbLang")->addItem(QStringLiteral("broken"), 0x12345);
  Child<QComboBox>(w, "cbLang")->setCurrentIndex(2);
  EXPECT_EQ(Context().language.id, 0x0409);
  Child<QComboBox>(w, "cbLang")->setCurrentIndex(0);
  EXPECT_EQ(Context().language.id, 0x0804);
  EXPECT_EQ(Caption(Child<QLabel>(w, "lbServerIP")), u"服务器地址:");
}

TEST_F(MainWindowTest, TheKeyboardReachesEveryControlInOrder) {
  fMain w(Context());
  w.Form_Load();
  Child<QGroupBox>(w, "frRegister")->setVisible(true);
  Child<QLineEdit>(w, "txServerIP")->setFocus();
  QList<QWidget*> visited{Child<QLineEdit>(w, "txServerIP")};
  for (int i = 0; i < 25; ++i) {
    QWidget* next = visited.back()->nextInFocusChain();
    while (next != nullptr && !(next->isVisible() && next->isEnabled() &&
                                (next->focusPolicy() & Qt::TabFocus)))
      next = next->nextInFocusChain();
    if (next == nullptr || next == Child<QLineEdit>(w, "txServerIP")) break;
    visited.push_back(next);
  }
  const QList<QWidget*> expected{Child<QLineEdit>(w, "txServerIP"),
                                 Child<QLineEdit>(w, "txServerPort"),
                                 Child<QLineEdit>(w, "txID"),
                                 Child<QLineEdit>(w, "txPwd"),
                                 // Each option group stops once, at its checked option.
                                 Child<QRadioButton>(w, "opIPv4"),
                                 Child<QComboBox>(w, "cbLang"),
                                 // The button row left to right, as it is drawn.
                                 Child<QPushButton>(w, "cmRegister"),
                                 Child<QPushButton>(w, "cmStartClient"),
                                 Child<QLineEdit>(w, "txRegID"),
                                 Child<QLineEdit>(w, "txRegNick"),
                                 Child<QLineEdit>(w, "txRegPwd"),
                                 Child<QLineEdit>(w, "txRegPwd2"),
                                 Child<QRadioButton>(w, "opRegGender", 0),
                                 Child<QLineEdit>(w, "txRegEmail"),
                                 Child<QPushButton>(w, "cmRegisterSubmit")};
  EXPECT_EQ(visited, expected);
  // Enter in the password box presses the start button.
  int pressed = 0;
  QObject::connect(Child<QPushButton>(w, "cmStartClient"), &QPushButton::clicked,
                   [&] { ++pressed; });
  emit Child<QLineEdit>(w, "txPwd")->returnPressed();
  EXPECT_EQ(pressed, 1);
}

// The start language is applied silently; a language the player picks is announced with the
// box's value and the new title (built-in words, as this language file has none for it), and
// every control is named without its shortcut marks.
TEST_F(MainWindowTest, APickedLanguageIsAnnouncedAndControlsNamedWithoutMarks) {
  fMain w(Context());
  w.Form_Load();
  auto* announcer = w.findChild<Announcer*>();
  ASSERT_NE(announcer, nullptr);
  EXPECT_TRUE(announcer->isHidden());
  auto* start = Child<QPushButton>(w, "cmStartClient");
  ASSERT_TRUE(start->text().contains(u'&'));
  EXPECT_FALSE(start->accessibleName().contains(u'&'));
  EXPECT_FALSE(start->accessibleName().isEmpty());

  auto* box = Child<QComboBox>(w, "cbLang");
  box->setCurrentIndex(0);
  ASSERT_EQ(Context().language.id, 0x0804);
  EXPECT_FALSE(announcer->isHidden());
  EXPECT_EQ(announcer->accessibleName(),
            QStringLiteral("Language: %1. Window: %2").arg(box->currentText(), w.windowTitle()));
  // The Chinese caption's "&C." prefix is no word.
  EXPECT_EQ(start->accessibleName(), start->text().mid(3));
}

// Pictures of the window for people to look at: Chinese and English, with the registration
// frame open, at the scale the run has (QT_SCALE_FACTOR=2 gives the 200 % pictures).
TEST_F(MainWindowTest, Screenshots) {
  fMain w(Context());
  w.Form_Load();
  const fs::path out = fs::path(LAUNCHER_BIN_DIR) / "screenshots";
  fs::create_directories(out);
  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const std::string suffix = scale ? std::string("-x") + scale : std::string();
  Child<QComboBox>(w, "cbLang")->setCurrentIndex(0);
  QApplication::processEvents();
  ASSERT_TRUE(
      w.grab().save(QString::fromStdString((out / ("main-window-zh" + suffix + ".png")).string())));
  Child<QComboBox>(w, "cbLang")->setCurrentIndex(1);
  Child<QGroupBox>(w, "frRegister")->setVisible(true);
  QApplication::processEvents();
  ASSERT_TRUE(
      w.grab().save(QString::fromStdString((out / ("main-window-en" + suffix + ".png")).string())));
  // Every control fits the window: nothing is cut off at the right or the bottom.
  for (QWidget* control : Controls(w)) {
    if (!control->isVisible()) continue;
    const QRect r(control->mapTo(&w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(w.rect().contains(r)) << control->objectName().toStdString();
  }
}

TEST(StartupWindow, AWindowThatCannotBeShownOffersTheInstaller) {
  ScratchDir dir(true);
  ::setenv("APPDATA", (dir.Path() / "appdata").c_str(), 1);
  platform::SetSystemLangIdForTesting(0x0409);
  RecordingMessageBox box;
  RecordingShell shell;
  AppContext context;
  context.boxes = &box;
  context.shell = &shell;
  const MainWindowFactory failing = [] { throw std::runtime_error("no display"); };
  box.Answer(IDYES);
  EXPECT_FALSE(Main(context, failing));
  ASSERT_EQ(box.Shown().size(), 1u);
  EXPECT_EQ(box.Shown()[0].style, MB_YESNO | MB_ICONWARNING);
  ASSERT_EQ(shell.Calls().size(), 1u);
  EXPECT_EQ(shell.Calls()[0].file, u"installcontrol.msi") << "no language file: the default";

  shell.SetResult(2);
  box.Answer(IDYES);
  EXPECT_FALSE(Main(context, failing));
  ASSERT_EQ(box.Shown().size(), 3u);
  EXPECT_EQ(box.Shown()[2].style, MB_ICONERROR);
  EXPECT_EQ(box.Shown()[2].text, u"0F000004") << "the text's key stands in for missing words";

  box.Answer(IDNO);
  EXPECT_FALSE(Main(context, failing));
  EXPECT_EQ(shell.Calls().size(), 2u);
  platform::SetSystemLangIdForTesting(std::nullopt);
}

TEST(StartupWindow, ADirectoryOutsideTheCodePageIsReportedAsItReads) {
  platform::SetSystemLangIdForTesting(0x0409);  // code page 1252
  EXPECT_EQ(DirectoryCodePageLoss(u"/games/Zelvix/"), std::nullopt);
  EXPECT_EQ(DirectoryCodePageLoss(u"/games/Café/"), std::nullopt);
  EXPECT_EQ(DirectoryCodePageLoss(u"/games/游戏/"), Text(u"/games/?") + u"?/");
  platform::SetSystemLangIdForTesting(0x0804);  // code page 936
  EXPECT_EQ(DirectoryCodePageLoss(u"/games/游戏/"), std::nullopt);
  platform::SetSystemLangIdForTesting(std::nullopt);
}

}  // namespace
}  // namespace launcher
