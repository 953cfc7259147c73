// Login, registration and the reply handling on the real window, against scripted replies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>

#include <chrono>
#include <filesystem>

#include "account/account_requests.h"
#include "account/hex_encoding.h"
#include "account/wire_text.h"
#include "base/utf.h"
#include "config/settings.h"
#include "net/csocket2.h"
#include "net/net_test_support.h"
#include "net/socket_control.h"
#include "ui/account_window_fixture.h"
#include "ui/qt_text.h"
#include "util/app_info.h"

namespace launcher {
namespace {

using testing::Acceptance;
using testing::AccountServer;
using testing::AccountWindowTest;
using testing::B;
using testing::Child;
using testing::Frame;
using testing::Put32;
using testing::Refusal;
namespace fs = std::filesystem;
namespace pf = platform;

// The launch number 42 and the session text "abc" from the test acceptances open this line; the
// rest is compared verbatim as the exact parameters the client is started with.
const Text kCommandLine = u"42|abc|1704067200|90817263549081726354908172635490 6629 855896";

// The password's digest goes to the server only: neither it (as the hex text sent, in either
// case, or that text's bytes in hex as a dump would show them) nor the password reaches the log.
void ExpectNoPasswordIn(const Text& log, TextView password) {
  // Builds every form in which the digest could leak: its hex text in lower and upper case, the
  // dump of that text's bytes, and the password itself. Each form must be absent from the log.
  const Text digest = PasswordDigest(password);
  // Case is flipped by ASCII offset 32 on hex letters only, so 'C' (0x43) becomes 'c' (0x63),
  // while digits stay as they are.
  Text lower = digest;
  for (char16_t& c : lower) c = (c >= u'A' && c <= u'F') ? static_cast<char16_t>(c + 32) : c;
  Text upper = digest;
  for (char16_t& c : upper) c = (c >= u'a' && c <= u'f') ? static_cast<char16_t>(c - 32) : c;
  // Each hex character is one ASCII code unit, so narrowing every char16_t to a byte gives the
  // text's bytes as a packet dump would hold them.
  const Bytes digestBytes(digest.begin(), digest.end());
  // A digest of any other length means the checks below search for the wrong text. ASSERT ends
  // this helper early, but the calling test still goes on.
  ASSERT_EQ(digest.size(), 64u);
  for (const Text& secret : {lower, upper, HexBytes(digestBytes), Text(password)}) {
    EXPECT_EQ(log.find(secret), Text::npos) << ToUtf8(secret) << " in\n" << ToUtf8(log);
  }
}

// ---- login ----

class LoginFamilyTest : public AccountWindowTest, public ::testing::WithParamInterface<bool> {};

// Runs once over IPv4 and once over IPv6 loopback. ReplyState 1 is the state these tests expect
// after an acceptance.
TEST_P(LoginFamilyTest, AcceptanceWritesVersionIniAndStartsTheClientOnce) {
  const bool ipv6 = GetParam();
  if (ipv6 && !testing::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 here";
  // The existing version.ini holds keys the acceptance does not touch, so the test can see that
  // IP1 is replaced while IP2 and GAME/Name survive the rewrite.
  dir_.Write("version.ini",
             std::string("[GAME]\r\nName=Zelvix\r\n[SERVER]\r\nIP1=old\r\nIP2=keep\r\n"));
  // The acceptance arrives in two pieces, split inside the address: it is put back together.
  const Bytes reply = Acceptance(42, 5800, "10.0.0.2", "abc");
  AccountServer server(ipv6 ? pf::kAfInet6 : pf::kAfInet, {Bytes(reply.begin(), reply.begin() + 13),
                                                           Bytes(reply.begin() + 13, reply.end())});
  Target(server, ipv6);
  bool sawBusyPointer = false;
  // The test clock stands still until the server has read the request, so no time-out can fire
  // while the reply is on its way.
  clock_.hold = [&] { return !server.Done(); };
  // Called on each event round during the wait. It records whether the wait cursor was ever set,
  // because it is gone again by the time Press returns.
  clock_.onEvents = [&] {
    sawBusyPointer |= QApplication::overrideCursor() != nullptr &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };
  Press(Child<QPushButton>(w(), "cmStartClient"));

  // The first box's text is read only when the check fails, which means the list is not empty.
  EXPECT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
  EXPECT_TRUE(sawBusyPointer);
  ASSERT_EQ(server.Requests().size(), 1u);
  // The version text is sent with its trailing CRLF, exactly as read.
  EXPECT_EQ(server.Requests()[0], BuildLoginRequest(u"1.2.3\r\n", u"player", u"secret"))
      << "the version keeps its line end";
  EXPECT_EQ(w().ReplyState(), 1);
  // The acceptance's fields: launch number and text reach the command line, the game server
  // reaches version.ini (both below).

  ASSERT_EQ(shell_.Calls().size(), 1u);
  EXPECT_EQ(shell_.Calls()[0].file, u"qorm.exe");
  EXPECT_EQ(shell_.Calls()[0].parameters, kCommandLine);
  // No owner window is passed, so the client is not tied to the launcher's window.
  EXPECT_EQ(shell_.Calls()[0].owner, nullptr);
  EXPECT_EQ(GetEnv(u"__COMPAT_LAYER"), u"WIN7RTM 16BITCOLOR");
  // Only IP1 and PORT1 come from the acceptance (port 5800). IP2 and the GAME section keep their
  // earlier values.
  EXPECT_EQ(VersionKey(u"SERVER", u"IP1"), u"10.0.0.2");
  EXPECT_EQ(VersionKey(u"SERVER", u"PORT1"), u"5800");
  EXPECT_EQ(VersionKey(u"SERVER", u"IP2"), u"keep");
  EXPECT_EQ(VersionKey(u"GAME", u"Name"), u"Zelvix");
  // The account socket is closed once the reply has been handled, even though the window stays
  // open.
  EXPECT_EQ(w().wscC().State(), sckClosed);
  EXPECT_TRUE(w().isVisible()) << "the launcher stays open";

  // The body length is 0x14 = 20: code 1, number 4, port 2, then the length byte and 8 address
  // bytes, then the length byte and 3 token bytes.
  EXPECT_NE(Log().find(u"C<-FF011400002A000000A816"), Text::npos) << ToUtf8(Log());
  // The session token ("abc") is dumped masked, the password's digest not at all.
  EXPECT_NE(Log().find(u"0831302E302E302E3203******"), Text::npos) << ToUtf8(Log());
  ExpectNoPasswordIn(Log(), u"secret");
  // The settings were saved first, privately: the file holds the password as typed.
  EXPECT_EQ(UserKey(u"ID"), u"player");
  // The user settings file must be readable and writable by the owner only, because it holds the
  // password in clear text.
  EXPECT_EQ(fs::status(ToUtf8(UserSettingsPath())).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// false selects IPv4 loopback and true selects IPv6, matching GetParam in the test above.
INSTANTIATE_TEST_SUITE_P(Loopback, LoginFamilyTest, ::testing::Values(false, true));

TEST_F(AccountWindowTest, PressesDuringAnExchangeAreIgnoredAndTheClientStartsOnce) {
  AccountServer server(pf::kAfInet, {Acceptance(42, 5800, "10.0.0.2", "abc")});
  Target(server);
  // The registration fields are filled with the valid baseline that the input-check test also
  // starts from, so only the running exchange can be what stops the submit press.
  FillRegistration();
  int pressed = 0;
  clock_.hold = [&] { return !server.Done(); };
  clock_.onEvents = [&] {
    // Fires on the first event round only, while the login's exchange is still open. All three
    // presses must be ignored and logged as such, and only one connection and one client start may
    // result.
    if (pressed++ == 0) {
      Child<QPushButton>(w(), "cmStartClient")->click();
      Child<QLineEdit>(w(), "txPwd")
          ->returnPressed();  // Enter in the password box presses Start too
      Child<QPushButton>(w(), "cmRegisterSubmit")->click();
    }
  };
  Press(Child<QPushButton>(w(), "cmStartClient"));
  EXPECT_EQ(shell_.Calls().size(), 1u);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_TRUE(box_.Shown().empty());
  EXPECT_NE(Log().find(u"cmStartClient: ignored"), Text::npos);
  EXPECT_NE(Log().find(u"cmRegisterSubmit: ignored"), Text::npos);

  // Once the exchange is over, Start works again.
  AccountServer second(pf::kAfInet, {Acceptance(43, 5800, "10.0.0.2", "def")});
  Target(second);
  // Cleared so the second login is not disturbed by the earlier presses, and so the callback no
  // longer refers to the first exchange's counter.
  clock_.onEvents = nullptr;
  clock_.hold = [&] { return !second.Done(); };
  Press(Child<QPushButton>(w(), "cmStartClient"));
  ASSERT_EQ(shell_.Calls().size(), 2u);
  EXPECT_EQ(shell_.Calls()[1].parameters.substr(0, 7), u"43|def|");
}

// The game started, but Wine lacks the locale of the launcher's code page and it could not be
// made: after the start the player is told why and how to fix it, and the log says it too.
TEST_F(AccountWindowTest, ALocaleThatCouldNotBeMadeIsToldAfterTheStart) {
  // The shell reports both a code-page warning and a locale it could not build. The box text and
  // the log line below show how that locale problem is turned into words.
  ShellNotes notes;
  notes.warning = u"Wine gives the game code page 1252, the launcher writes code page 936";
  notes.localeProblem = {"", platform::LocaleProblem::NoSources, "zh_CN.UTF-8", "/usr/share/i18n"};
  shell_.SetNotes(notes);
  AccountServer server(pf::kAfInet, {Acceptance(42, 5800, "10.0.0.2", "abc")});
  Target(server);
  clock_.hold = [&] { return !server.Done(); };
  Press(Child<QPushButton>(w(), "cmStartClient"));

  ASSERT_EQ(shell_.Calls().size(), 1u);
  // Exactly one box: the start itself succeeded, so the only thing told is the locale problem.
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_EQ(ToUtf8(box_.Shown()[0].text),
            "The game was started, but it will show garbled text: Wine needs the locale "
            "zh_CN.UTF-8, which is not installed, and the locale sources to make it are missing "
            "from /usr/share/i18n. To fix it, install them (sudo apt install locales), or enable "
            "zh_CN.UTF-8 for the whole system (sudo dpkg-reconfigure locales), then start the "
            "game again.");
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONWARNING);
  const Text log = Log();
  const auto said = log.find(u"StartClient: the locale zh_CN.UTF-8 could not be made: no locale "
                             u"sources in /usr/share/i18n");
  ASSERT_NE(said, Text::npos) << ToUtf8(log);
  // The log's start line must come before the locale line, which shows the problem is reported
  // after the client was launched.
  EXPECT_LT(log.find(u"StartClient: qorm.exe"), said) << "said after the start";

  // Nothing to tell: no box.
  shell_.SetNotes({});
  AccountServer second(pf::kAfInet, {Acceptance(43, 5800, "10.0.0.2", "def")});
  Target(second);
  clock_.hold = [&] { return !second.Done(); };
  Press(Child<QPushButton>(w(), "cmStartClient"));
  EXPECT_EQ(shell_.Calls().size(), 2u);
  EXPECT_EQ(box_.Shown().size(), 1u);
}

// For login codes 1 to 6 the reply state is the code plus 1. Codes 9 and 255 both end in state 8
// with the same message, so any code not handled above is treated alike.
TEST_F(AccountWindowTest, LoginRefusalsTellTheirTextAndStartNothing) {
  struct Case {
    Bytes reply;
    std::int32_t replyState;
    Text message;
  };
  // The texts of refusals 4 and 6 include the server's own words. The version refusal also repeats
  // the local version with its CRLF.
  const Case cases[] = {
      {Refusal(0x01, 1), 2, u"1F000004"},
      {Refusal(0x01, 2), 3, u"1F000005"},
      {Refusal(0x01, 3), 4, u"1F00000F"},
      {Refusal(0x01, 4, "needs 2.0"), 5, u"Version 1.2.3\r\n refused: needs 2.0"},
      {Refusal(0x01, 5), 6, u"1F00000D"},
      {Refusal(0x01, 6, "until May"), 7, u"Suspended: until May"},
      {Refusal(0x01, 9), 8, u"1F00000C"},
      {Refusal(0x01, 255), 8, u"1F00000C"},
      // A registration's acceptance carries no game server: the login cannot start with it.
      {Refusal(0x02, 0), 1, u"1F00000C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.message));
    AccountServer server(pf::kAfInet, {c.reply});
    Target(server);
    clock_.hold = [&] { return !server.Done(); };
    const std::size_t mark = box_.Shown().size();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    EXPECT_EQ(w().ReplyState(), c.replyState);
    ASSERT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(box_.Shown()[mark].owner, &w());
    EXPECT_EQ(box_.Shown()[mark].style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(w().wscC().State(), sckClosed);
  }
  // Checked after all cases: no refusal started a client or wrote version.ini.
  EXPECT_TRUE(shell_.Calls().empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "version.ini"));
}

TEST_F(AccountWindowTest, TruncatedAcceptanceShowsTheReaderFailureAndStartsNothing) {
  // Code 0, LaunchNumber and port, then the body ends: no address, no text.
  Bytes body = {0x00};
  Put32(body, 42);
  body.push_back(0xA8);
  body.push_back(0x16);
  AccountServer server(pf::kAfInet, {Frame(0x01, body)});
  Target(server);
  clock_.hold = [&] { return !server.Done(); };
  // Makes the window the active one, so the box owner checked below comes from the active window.
  box_.SetActiveWindow(&w());
  Press(Child<QPushButton>(w(), "cmStartClient"));
  ASSERT_EQ(box_.Shown().size(), 1u);
  // The reader's own words, in a box owned by the active window.
  EXPECT_EQ(box_.Shown()[0].text, u"Read past the end of the received packet.");
  EXPECT_EQ(box_.Shown()[0].owner, &w());
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONWARNING);
  // The reader failed part-way through, so whatever ReplyState holds, it is never the accepted
  // state 1.
  EXPECT_NE(w().ReplyState(), 1) << "a half-read acceptance never starts the client";
  EXPECT_TRUE(shell_.Calls().empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "version.ini"));
  EXPECT_NE(Log().find(u"C<-FF010700002A000000A816"), Text::npos) << ToUtf8(Log());
}

TEST_F(AccountWindowTest, TimeOutsTellNoReplyAndCloseTheSocket) {
  struct Case {
    const char* name;
    AccountServer::Then then;
    bool connectable;
  };
  // A Hold server keeps the connection open without answering. A Close server shuts it after
  // reading the request. The first case never even connects.
  const Case cases[] = {
      {"no connection", AccountServer::Then::Hold, false},
      {"connection without reply", AccountServer::Then::Hold, true},
      {"peer closes without reply", AccountServer::Then::Close, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = box_.Shown().size();
    AccountServer server(pf::kAfInet, {}, c.then);
    // -1 marks that no extra sockets were made, which lets the cleanup at the end of the loop skip
    // them.
    pf::SocketHandle full = -1, filler = -1;
    Text port = server.Port();
    if (!c.connectable) {
      // A listener whose backlog is full drops further handshakes: the connect never ends.
      full = static_cast<pf::SocketHandle>(
          pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream).value);
      ASSERT_EQ(pf::BindSocket(full, testing::Loopback(pf::kAfInet, 0)), 0);
      // With a backlog of 0, the filler's connection takes the only slot, so the window's connect
      // to this port hangs instead of being refused.
      ASSERT_EQ(pf::ListenSocket(full, 0), 0);
      pf::SocketAddress own;
      pf::GetLocalAddress(full, own);
      filler = static_cast<pf::SocketHandle>(
          pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream).value);
      pf::ConnectSocket(filler, testing::Loopback(pf::kAfInet, own.Port()));
      // Waits up to 1000 ms so the filler is queued before the window tries to connect.
      pf::WaitSocket(filler, true, 1000);
      port = FromUtf8(std::to_string(own.Port()));
    }
    Set(Child<QLineEdit>(w(), "txServerIP"), u"127.0.0.1");
    Set(Child<QLineEdit>(w(), "txServerPort"), port);
    // Time stands still until the server has read the request (or closed after it).
    clock_.hold = [&] { return c.connectable && !server.Done(); };
    const std::int64_t start = clock_.now;
    const auto realStart = std::chrono::steady_clock::now();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    // More than 5000 ms passed on the test clock but under 4 s of real time, so the time-out is
    // measured on the test clock.
    EXPECT_GT(clock_.now - start, 5000);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(4));
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{u"1F000003"});
    EXPECT_EQ(w().ReplyState(), 0);
    EXPECT_EQ(w().wscC().State(), sckClosed);
    // Only the connectable cases reach the server with a request.
    EXPECT_EQ(server.Requests().size(), c.connectable ? 1u : 0u);
    if (full >= 0) {
      pf::CloseSocket(filler);
      pf::CloseSocket(full);
    }
  }
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(AccountWindowTest, SocketErrorDuringTheWaitIsToldOnceAndEndsTheLogin) {
  Set(Child<QLineEdit>(w(), "txServerIP"), u"127.0.0.1");
  Set(Child<QLineEdit>(w(), "txServerPort"), FromUtf8(std::to_string(testing::ClosedPort())));
  // Test time is frozen while ReplyState is still 0. A refused connect must end the wait by
  // itself, which the under-5000 ms check confirms.
  clock_.hold = [&] { return w().ReplyState() == 0; };
  const std::int64_t start = clock_.now;
  Press(Child<QPushButton>(w(), "cmStartClient"));
  EXPECT_LT(clock_.now - start, 5000) << "the error ends the wait at once";
  EXPECT_EQ(BoxTexts(), std::vector<Text>{u"1F000006"});
  EXPECT_EQ(box_.Shown()[0].owner, &w());
  EXPECT_EQ(w().ReplyState(), -1);
  EXPECT_EQ(w().wscC().State(), sckClosed);
  // The log line carries the socket error's code as reported.
  EXPECT_NE(Log().find(u"C==10061:0x"), Text::npos) << ToUtf8(Log());
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(AccountWindowTest, LoginInputChecksStopBeforeAnyConnection) {
  struct Case {
    Text id, password, message;
  };
  // The cases are a space in the ID, a 17-character ID and a 9-character Han password. Each is
  // stopped by its own input check.
  const Case cases[] = {
      {u"pla yer", u"x", u"1F000002"},
      {u"abcdefghijklmnopq", u"x", u"1F000001"},
      {u"player", u"汉字汉字汉字汉字汉", u"1F000007"},
  };
  AccountServer server(pf::kAfInet, {});
  Target(server);
  for (const Case& c : cases) {
    const std::size_t mark = box_.Shown().size();
    Set(Child<QLineEdit>(w(), "txID"), c.id);
    Set(Child<QLineEdit>(w(), "txPwd"), c.password);
    Press(Child<QPushButton>(w(), "cmStartClient"));
    ASSERT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(box_.Shown()[mark].style, MB_OK | MB_ICONWARNING);
    // The settings are written before the checks run, so even a rejected ID is stored.
    EXPECT_EQ(UserKey(u"ID"), c.id) << "the settings are saved before the checks";
  }
  // Gives a stray connection time to reach the server before the count is read.
  clock_.Sleep(50);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(AccountWindowTest, OverlongGameVersionIsToldAndNothingIsSent) {
  // The game version is read from version.txt; 300 characters are rejected before any connection
  // is made.
  dir_.Write("version.txt", std::string(300, '9'));
  AccountServer server(pf::kAfInet, {});
  Target(server);
  Press(Child<QPushButton>(w(), "cmStartClient"));
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONWARNING);
  clock_.Sleep(50);
  EXPECT_EQ(server.Connections(), 0);
}

// ---- registration ----

TEST_F(AccountWindowTest, RegisterButtonTogglesThePanel) {
  // The registration panel starts hidden, and each press of Register flips it.
  EXPECT_TRUE(Child<QGroupBox>(w(), "frRegister")->isHidden());
  Child<QPushButton>(w(), "cmRegister")->click();
  EXPECT_FALSE(Child<QGroupBox>(w(), "frRegister")->isHidden());
  EXPECT_EQ(w().focusWidget(), Child<QLineEdit>(w(), "txRegID"))
      << "the opened panel's first field takes the cursor";
  Child<QPushButton>(w(), "cmRegister")->click();
  EXPECT_TRUE(Child<QGroupBox>(w(), "frRegister")->isHidden());
}

// Each case starts again from the valid baseline and breaks a single field, so every message
// belongs to exactly one check.
TEST_F(AccountWindowTest, RegistrationInputChecksInOrder) {
  FillRegistration();
  struct Case {
    std::function<void()> change;
    Text message;
  };
  const Case cases[] = {
      {[&] { Set(Child<QLineEdit>(w(), "txRegNick"), u""); }, u"1F00000D"},
      {[&] { Set(Child<QLineEdit>(w(), "txServerPort"), u""); }, u"1F00000D"},
      {[&] { Set(Child<QLineEdit>(w(), "txRegPwd2"), u""); }, u"1F00000A"},
      {[&] { Set(Child<QLineEdit>(w(), "txRegID"), u"new bie"); }, u"1F000002"},
      {[&] { Set(Child<QLineEdit>(w(), "txRegID"), u"abcdefghijklmnopq"); }, u"1F000001"},
      {[&] {
         Set(Child<QLineEdit>(w(), "txRegPwd"), u"12345678901234567");
         Set(Child<QLineEdit>(w(), "txRegPwd2"), u"12345678901234567");
       },
       u"1F000007"},
      {[&] { Set(Child<QLineEdit>(w(), "txRegNick"), u"汉字汉字汉字汉"); }, u"1F000010"},
  };
  for (const Case& c : cases) {
    FillRegistration();
    Set(Child<QLineEdit>(w(), "txServerIP"), u"127.0.0.1");
    // The port is set to 1 before each change, so only the port case leaves it empty.
    Set(Child<QLineEdit>(w(), "txServerPort"), u"1");
    c.change();
    const std::size_t mark = box_.Shown().size();
    Press(Child<QPushButton>(w(), "cmRegisterSubmit"));
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
  }
  // No check ever let a socket open.
  EXPECT_EQ(w().wscC().State(), sckClosed);
}

TEST_F(AccountWindowTest, RegistrationSuccessCopiesTheIdAndSaves) {
  AccountServer server(pf::kAfInet, {Refusal(0x02, 0)});
  Target(server);
  FillRegistration();
  Set(Child<QLineEdit>(w(), "txRegNick"), u"汉字汉字汉字");  // 12 bytes: the longest nickname
  // Choosing the second gender button is what puts 130901 into the request.
  Child<QRadioButton>(w(), "opRegGender", 1)->setChecked(true);
  clock_.hold = [&] { return !server.Done(); };
  Press(Child<QPushButton>(w(), "cmRegisterSubmit"));

  ASSERT_EQ(server.Requests().size(), 1u);
  const Bytes expected =
      BuildRegistrationRequest(u"1.2.3\r\n", u"newbie", u"pw", u"汉字汉字汉字", 130901, u"");
  EXPECT_EQ(server.Requests()[0], expected);
  // 130901 is 0x0001FF55, written low byte first as 55 FF 01 00. The last 00 is the zero length of
  // the empty e-mail.
  EXPECT_EQ(Bytes(expected.end() - 5, expected.end()), B({0x55, 0xFF, 0x01, 0x00, 0x00}))
      << "gender 130901, then an empty e-mail";
  EXPECT_EQ(w().ReplyState(), 1);
  // A registration reply with code 0 is success: state 1 and an information box rather than a
  // warning.
  ASSERT_EQ(BoxTexts(), std::vector<Text>{u"1F000008"});
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(box_.Shown()[0].owner, &w());
  // The new ID is copied into the login field and the password is cleared both in the field and in
  // the saved settings. The next login then needs the new account's password to be typed.
  EXPECT_EQ(FromQString(Child<QLineEdit>(w(), "txID")->text()), u"newbie");
  EXPECT_TRUE(Child<QLineEdit>(w(), "txPwd")->text().isEmpty());
  ExpectNoPasswordIn(Log(), u"pw");
  EXPECT_EQ(UserKey(u"ID"), u"newbie");
  EXPECT_EQ(UserKey(u"Pwd"), u"");
  EXPECT_EQ(fs::status(ToUtf8(UserSettingsPath())).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(Child<QGroupBox>(w(), "frRegister")->isHidden()) << "the panel stays as it was";
  EXPECT_EQ(w().focusWidget(), Child<QLineEdit>(w(), "txPwd"))
      << "the password of the new account is what is left";
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(AccountWindowTest, RegistrationRefusalsTellTheirText) {
  struct Case {
    Bytes reply;
    std::int32_t replyState;
    Text message;
  };
  // For registration codes 1 to 7 the reply state is again the code plus 1. Code 6 carries the
  // version the server asks for.
  const Case cases[] = {
      {Refusal(0x02, 1), 2, u"1F000009"},
      {Refusal(0x02, 2), 3, u"1F00000B"},
      {Refusal(0x02, 3), 4, u"1F00000E"},
      {Refusal(0x02, 4), 5, u"1F00000F"},
      {Refusal(0x02, 5), 6, u"1F000001"},
      {Refusal(0x02, 6, "2.0"), 7, u"Version 1.2.3\r\n refused: 2.0"},
      {Refusal(0x02, 7), 8, u"1F00000C"},
  };
  FillRegistration();
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.message));
    AccountServer server(pf::kAfInet, {c.reply});
    Target(server);
    clock_.hold = [&] { return !server.Done(); };
    const std::size_t mark = box_.Shown().size();
    Press(Child<QPushButton>(w(), "cmRegisterSubmit"));
    EXPECT_EQ(w().ReplyState(), c.replyState);
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(w().wscC().State(), sckClosed);
  }
  // After refusals the login ID keeps its earlier value, because only a successful registration
  // copies the new one.
  EXPECT_EQ(FromQString(Child<QLineEdit>(w(), "txID")->text()), u"player") << "nothing copied";
}

TEST_F(AccountWindowTest, RegistrationUsesTheIpv6ChoiceBeforeAnyLogin) {
  if (!testing::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 here";
  AccountServer server(pf::kAfInet6, {Refusal(0x02, 0)});
  // Registration follows the IPv6 choice even though no login has run before it on this window.
  Target(server, /*ipv6=*/true);
  FillRegistration();
  clock_.hold = [&] { return !server.Done(); };
  Press(Child<QPushButton>(w(), "cmRegisterSubmit"));
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(BoxTexts(), std::vector<Text>{u"1F000008"});
}

}  // namespace
}  // namespace launcher
