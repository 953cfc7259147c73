// The game's start on the real window with the shipped language file: what keeps it from
// starting is told before the login is sent, in the window's language; real clients (small
// scripts, started through the platform's shell) that end at once are told with the last lines
// of their game log; a client outlives the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/utf.h"
#include "net/net_test_support.h"
#include "ui/account_window_fixture.h"
#include "ui/language_apply.h"
#include "ui/qt_text.h"
#include "util/dialogs.h"

namespace launcher {
namespace {

using testing::Acceptance;
using testing::AccountServer;
using testing::AccountWindowTest;
using testing::Child;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GameStartWindowTest : public AccountWindowTest {
 protected:
  // The shipped language file, in the given language.
  void Speak(std::uint16_t languageId) {
    fs::copy_file(LAUNCHER_DEMO_DIR "/Launcher/launcher-lang.ini",
                  dir_.Path() / "Launcher/launcher-lang.ini", fs::copy_options::overwrite_existing);
    ApplyLanguage(state_->context, languageId, window_.get());
  }
  // The window again, starting clients through the platform's own shell.
  void UseRealShell() {
    state_->context.shell = &state_->context.platformShell;
    window_ = std::make_unique<fMain>(state_->context);
    window_->Form_Load();
    Set(Child<QLineEdit>(w(), "txID"), u"player");
    Set(Child<QLineEdit>(w(), "txPwd"), u"secret");
  }
  void Client(const std::string& script) {
    dir_.Write("qorm.exe", "#!/bin/sh\n" + script);
    fs::permissions(dir_.Path() / "qorm.exe", fs::perms::owner_all);
  }
  // Runs the event loop until `done` (at most 20 s).
  static bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
};

TEST_F(GameStartWindowTest, ACheckThatFailsIsToldInTheWindowsLanguageAndNothingIsSent) {
  struct Case {
    std::uint16_t language;
    std::string told;
  };
  const Case cases[] = {
      {0x0804,
       "游戏是 32 位 Windows 程序，但未安装 Wine 的 32 位部分（缺少 /usr/lib/wine/wine）。请安装 "
       "wine32 软件包（Debian 上以 root 身份执行：dpkg --add-architecture i386 && apt-get update "
       "&& apt-get install wine32:i386），然后重新开始。"},
      {0x0409,
       "The game is a 32-bit Windows program, and Wine's 32-bit part is not installed "
       "(/usr/lib/wine/wine is missing). Install the package wine32 (on Debian, as root: dpkg "
       "--add-architecture i386 && apt-get update && apt-get install wine32:i386), then start "
       "again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    Speak(c.language);
    shell_.SetCheck({platform::StartProblem::Wine32Missing, "/usr/lib/wine/wine", {}, {}});
    AccountServer server(platform::kAfInet, {Acceptance(42, 5800, "10.0.0.2", "abc")});
    Target(server);
    const std::size_t before = box_.Shown().size();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    ASSERT_EQ(box_.Shown().size(), before + 1);
    EXPECT_EQ(ToUtf8(box_.Shown().back().text), c.told);
    EXPECT_EQ(box_.Shown().back().style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(box_.Shown().back().owner, static_cast<WindowHandle>(&w()));
    EXPECT_EQ(server.Connections(), 0) << "no session is spent on a game that cannot start";
    EXPECT_TRUE(shell_.Calls().empty());
  }
  EXPECT_NE(Log().find(u"cmStartClient: the client cannot be started, nothing sent"), Text::npos);
}

TEST_F(GameStartWindowTest, ClientsThatEndAtOnceAreToldWithTheirLog) {
  struct Case {
    std::uint16_t language;
    std::string script;
    std::string opening;  // how the message begins
    std::string logLine;  // a line of the game log the message shows
  };
  const Case cases[] = {
      {0x0409, "echo 'cannot reach the game server' >&2\nexit 3\n",
       "The game ended at once (exit status 3). The last lines of its log:",
       "cannot reach the game server"},
      {0x0804, "echo 'segment 7 missing' >&2\nkill -KILL $$\n",
       "游戏刚启动就结束了 (signal 9 (SIGKILL))。游戏日志的最后几行：", "segment 7 missing"},
  };
  UseRealShell();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opening);
    Speak(c.language);
    Client(c.script);
    AccountServer server(platform::kAfInet, {Acceptance(42, 5800, "10.0.0.2", "abc")});
    Target(server);
    clock_.hold = [&] { return !server.Done(); };
    const std::size_t before = box_.Shown().size();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    ASSERT_TRUE(RunUntil([&] { return box_.Shown().size() > before; }));
    const MessageRequest& told = box_.Shown().back();
    const std::string text = ToUtf8(told.text);
    EXPECT_EQ(text.rfind(c.opening, 0), 0u) << text;
    EXPECT_NE(text.find("\n\n" + c.logLine + "\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find(fs::canonical(dir_.Path()).string() + "/Launcher/Game.log"),
              std::string::npos)
        << text;
    EXPECT_EQ(told.style, MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(ReadAll(dir_.Path() / "Launcher/Game.log"), c.logLine + "\n");
  }
}

// Closing the window leaves the game alone: it finishes, and its log gets all it writes.
TEST_F(GameStartWindowTest, TheClientRunsOnAfterTheWindowIsClosed) {
  UseRealShell();
  Client("echo started\nsleep 1\necho finished\necho END > finished.txt\n");
  AccountServer server(platform::kAfInet, {Acceptance(42, 5800, "10.0.0.2", "abc")});
  Target(server);
  clock_.hold = [&] { return !server.Done(); };
  Press(Child<QPushButton>(w(), "cmStartClient"));
  ASSERT_EQ(shell_.Calls().size(), 0u) << "the platform's shell started it";
  w().close();
  window_.reset();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(dir_.Path() / "finished.txt"); }));
  ASSERT_TRUE(RunUntil([&] {
    return ReadAll(dir_.Path() / "Launcher/Game.log") == "started\nfinished\n";
  })) << ReadAll(dir_.Path() / "Launcher/Game.log");
  EXPECT_TRUE(box_.Shown().empty());
}

}  // namespace
}  // namespace launcher
