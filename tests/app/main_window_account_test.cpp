// Login, registration and the reply handling on the real window (offscreen), against a small
// account server on loopback that answers with frames built here byte by byte. Message boxes
// and the shell are recorded; the wait clock only moves when the launcher sleeps on it (and
// stands still while a test waits for the server), so each five-second time-out takes
// milliseconds; the wall clock is fixed at 2024-01-01 00:00:00 in UTC+8.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "account/account_requests.h"
#include "app/activity_log.h"
#include "app/app_path.h"
#include "app/main_window.h"
#include "app/program_end.h"
#include "app/qt_text.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "lang/pak_files.h"
#include "net/csocket2.h"
#include "net/net_test_support.h"
#include "net/socket_control.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "platform/socket_api.h"
#include "platform/system_locale.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "util/app_info.h"
#include "util/utf.h"

namespace launcher {
namespace {

using testing::B;
using testing::RecordingMessageBox;
using testing::RecordingShell;
using testing::ScratchDir;
namespace fs = std::filesystem;
namespace pf = platform;

// argc and argv are static because QApplication keeps references to them for as long as it lives.
// SetUp calls this before any widget is built.
QApplication& App() {
  static int argc = 1;
  static char name[] = "main_window_account_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // never destroyed, as Qt wants
  return *app;
}

// ---- frames built by hand ----

Bytes Frame(std::uint8_t type, const Bytes& body) {
  // The layout is a 0xFF marker, the type byte, the body length in two little-endian bytes, then
  // the body. For example, a 20-byte body gives FF type 14 00.
  Bytes f(4 + body.size());
  f[0] = 0xFF;
  f[1] = type;
  f[2] = static_cast<std::uint8_t>(body.size() & 0xFF);
  f[3] = static_cast<std::uint8_t>(body.size() >> 8);
  std::copy(body.begin(), body.end(), f.begin() + 4);
  return f;
}
// The length is held in one byte ahead of the raw characters, so a field holds at most 255 bytes.
void Put(Bytes& b, const std::string& field) {  // a short field
  b.push_back(static_cast<std::uint8_t>(field.size()));
  b.insert(b.end(), field.begin(), field.end());
}
// The lowest byte goes first, so 42 becomes 2A 00 00 00.
void Put32(Bytes& b, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
Bytes Acceptance(std::int32_t number, std::uint16_t port, const std::string& address,
                 const std::string& text) {
  Bytes body = {0x00};
  Put32(body, number);
  body.push_back(static_cast<std::uint8_t>(port & 0xFF));
  body.push_back(static_cast<std::uint8_t>(port >> 8));
  Put(body, address);
  Put(body, text);
  return Frame(0x01, body);
}
// The caller chooses the frame type: 0x01 answers a login and 0x02 a registration. Code 0 in a
// 0x02 frame is what the registration tests treat as success.
Bytes Refusal(std::uint8_t type, std::uint8_t code, const char* detail = nullptr) {
  Bytes body = {code};
  if (detail) Put(body, detail);
  return Frame(type, body);
}

// ---- the account server on loopback ----

class AccountServer {
 public:
  // Answer sends the scripted pieces and then keeps the connection open. Hold reads the request
  // and sends nothing, keeping the connection. Close shuts the connection right after reading the
  // request.
  enum class Then { Answer, Hold, Close };

  // Binding to port 0 lets the system choose a free loopback port, which is then read back. The
  // thread is started last, so Run finds listener_ and port_ already set.
  AccountServer(std::int32_t family, std::vector<Bytes> pieces, Then then = Then::Answer)
      : pieces_(std::move(pieces)), then_(then) {
    const pf::SocketResult s = pf::CreateSocket(family, pf::SocketKind::Stream);
    EXPECT_EQ(s.error, 0);
    listener_ = static_cast<pf::SocketHandle>(s.value);
    EXPECT_EQ(pf::BindSocket(listener_, testing::Loopback(family, 0)), 0);
    EXPECT_EQ(pf::ListenSocket(listener_, 16), 0);
    pf::SocketAddress own;
    EXPECT_EQ(pf::GetLocalAddress(listener_, own), 0);
    port_ = own.Port();
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is raised first so that Run, Receive and SendAll leave their 10 ms polls. The thread is
  // joined before any socket is closed, so it never uses a closed handle.
  ~AccountServer() {
    stop_ = true;
    thread_.join();
    for (pf::SocketHandle h : held_) pf::CloseSocket(h);
    pf::CloseSocket(listener_);
  }

  Text Port() const { return FromUtf8(std::to_string(port_)); }
  int Connections() const { return connections_; }
  // True once the first connection's request has been read and the scripted action done.
  bool Done() const { return done_; }
  bool GotRequest() const { return gotRequest_; }
  // The list is copied under the lock because the server thread appends to it.
  std::vector<Bytes> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Reads until `into` holds n bytes in all and never asks for more than is missing, so bytes
  // after the frame stay unread. Each wait lasts 10 ms, so stop_ is seen soon. The read gives up
  // on an error or when the peer closes (a read of 0).
  bool Receive(pf::SocketHandle h, Bytes& into, std::size_t n) {
    while (into.size() < n && !stop_) {
      if (pf::WaitSocket(h, false, 10).value != 1) continue;
      std::uint8_t buffer[512];
      const pf::SocketResult r =
          pf::ReceiveSocket(h, buffer, std::min(sizeof buffer, n - into.size()), false);
      // A would-block result only means the wait woke early, so the loop goes round again.
      if (r.error != 0 && r.error != pf::kWsaWouldBlock) return false;
      if (r.error == 0 && r.value == 0) return false;
      if (r.error == 0) into.insert(into.end(), buffer, buffer + r.value);
    }
    return into.size() == n;
  }
  // A send may take only part of the data; a would-block result waits up to 10 ms for room. Any
  // other error ends the send without a report.
  void SendAll(pf::SocketHandle h, const Bytes& data) {
    std::size_t sent = 0;
    while (sent < data.size() && !stop_) {
      const pf::SocketResult r = pf::SendSocket(h, data.data() + sent, data.size() - sent);
      if (r.error == pf::kWsaWouldBlock) {
        pf::WaitSocket(h, true, 10);
        continue;
      }
      if (r.error != 0) return;
      sent += static_cast<std::size_t>(r.value);
    }
  }
  // Serves one connection after another on this thread. Each connection gets exactly one request
  // read, then the scripted action.
  void Run() {
    while (!stop_) {
      if (pf::WaitSocket(listener_, false, 10).value != 1) continue;
      const pf::SocketResult a = pf::AcceptSocket(listener_);
      if (a.error != 0) continue;
      const auto h = static_cast<pf::SocketHandle>(a.value);
      ++connections_;
      Bytes frame;
      // The body length comes from bytes 2 and 3, so a header FF 01 14 00 makes the whole frame 4
      // + 20 = 24 bytes. The body is read only when the header arrived, so frame[2] and frame[3]
      // exist. A short frame is still recorded.
      if (Receive(h, frame, 4)) Receive(h, frame, 4 + frame[2] + 256u * frame[3]);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(frame);
      }
      // This is set even when the read fell short.
      gotRequest_ = true;
      if (then_ == Then::Answer) {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
          // Pieces apart in time reach the launcher as separate arrivals.
          if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
          SendAll(h, pieces_[i]);
        }
      }
      // Sockets that are not closed here stay open until the destructor, so under Answer and Hold
      // the launcher never sees the peer close.
      if (then_ == Then::Close) {
        pf::CloseSocket(h);
      } else {
        held_.push_back(h);
      }
      // This is raised only after every piece was sent, so a `hold` on Done keeps the clock still
      // until the whole reply is on its way.
      done_ = true;
    }
  }

  std::vector<Bytes> pieces_;
  Then then_;
  pf::SocketHandle listener_ = -1;
  std::int32_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false}, gotRequest_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<Bytes> requests_;
  std::vector<pf::SocketHandle> held_;
};

// ---- the clocks ----

// The wait clock moves only when slept on; while `hold` says so it stands still and the thread
// really sleeps, so that the launcher cannot time out before the server has done its part.
class TestClock final : public pf::WaitClock {
 public:
  // The clock installs itself for the whole process and puts the previous one back when destroyed.
  // As a fixture member, it is in place before the window is built.
  TestClock() : previous_(pf::SetWaitClock(this)) {}
  ~TestClock() override { pf::SetWaitClock(previous_); }
  std::int64_t NowMs() override { return now; }
  // While `hold` is true, each call really sleeps 1 ms and leaves `now` alone. The held calls are
  // capped at 20000 over the clock's life; after that, time moves even if `hold` stays true, so a
  // server that never finishes lets the launcher time out instead of hanging. Otherwise, `now`
  // advances by the full ms at once, so a 5000 ms wait costs no real time.
  void Sleep(std::uint32_t ms) override {
    if (hold && hold() && heldMs_ < 20000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++heldMs_;
      return;
    }
    now += ms;
  }
  // Pending Qt events run first. Then the optional hook runs, which tests use to watch the pointer
  // or press buttons in the middle of an exchange.
  void ProcessPendingEvents() override {
    QCoreApplication::processEvents();
    if (onEvents) onEvents();
  }
  std::int64_t now = 77'000'000;
  std::function<bool()> hold;
  std::function<void()> onEvents;

 private:
  pf::WaitClock* previous_;
  int heldMs_ = 0;
};

// Subtracting eight hours gives the UTC instant at which a UTC+8 clock reads the midnight named in
// the opening comment. TZ=CST-8 in SetUp makes the local zone match.
std::int64_t NewYearInUtcPlus8() { return 1704067200 - 8 * 3600; }

// ---- the fixture ----

class AccountWindowTest : public ::testing::Test {
 protected:
  // The order matters. The application exists before any widget. The app path, APPDATA, the
  // language file and version.txt are in place before Form_Load reads them. The time source and
  // the program-end handler are swapped here and put back in TearDown.
  void SetUp() override {
    App();
    InitAppInfo();
    ResetPakIndexForTesting();
    SetAppPath(dir_.TextPath());
    ::setenv("APPDATA", (dir_.Path() / "appdata").c_str(), 1);
    ::setenv("TZ", "CST-8", 1);
    ::unsetenv("__COMPAT_LAYER");
    fs::create_directories(dir_.Path() / "appdata/KVL");
    // Texts with placeholders are given; every other message shows as its eight-digit key,
    // which names the text ID exactly.
    dir_.Write("Launcher/launcher-lang.ini",
               std::string("\xEF\xBB\xBF[Default]\r\nlang=0409\r\n[0409]\r\n00000000=English\r\n"
                           "1F000011=Version {1} refused: {2}\r\n1F000012=Suspended: {1}\r\n"));
    dir_.Write("version.txt", std::string("1.2.3\r\n"));
    pf::SetSystemLangIdForTesting(0x0409);
    Settings() = LauncherSettings{};
    OpenLog();
    // The handler installed does nothing.
    previousEnd_ = SetProgramEndHandler([] {});
    previousNow_ = pf::SetUtcNowSource(&NewYearInUtcPlus8);

    window_ = std::make_unique<fMain>();
    window_->Form_Load();
    // The streamed text is evaluated only when the assertion fails, so Shown()[0] is read only
    // when a box exists.
    ASSERT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
    ASSERT_EQ(Settings().ClientExe, u"qorm.exe");
    Set(w().txID, u"player");
    Set(w().txPwd, u"secret");
  }
  // The window goes first, so it stops using the handlers and the time source before they are
  // restored.
  void TearDown() override {
    window_.reset();
    pf::SetUtcNowSource(previousNow_);
    SetProgramEndHandler(previousEnd_);
    pf::SetSystemLangIdForTesting(std::nullopt);
    ResetPakIndexForTesting();
    SetAppPath(Text());
    ::unsetenv("__COMPAT_LAYER");
    ::unsetenv("TZ");
  }

  fMain& w() { return *window_; }
  static void Set(QLineEdit* box, const Text& text) { fMain::SetBoxText(box, text); }
  // Points the window at the server's loopback address and port, and checks the radio button for
  // the matching address family.
  void Target(const AccountServer& server, bool ipv6 = false) {
    Set(w().txServerIP, ipv6 ? u"::1" : u"127.0.0.1");
    Set(w().txServerPort, server.Port());
    (ipv6 ? w().opIPv6 : w().opIPv4)->setChecked(true);
  }
  // Each click toggles the panel, so repeated calls leave it alternately open and closed. The
  // fields are filled either way, with an empty e-mail.
  void FillRegistration() {
    w().cmRegister->click();
    Set(w().txRegID, u"newbie");
    Set(w().txRegPwd, u"pw");
    Set(w().txRegPwd2, u"pw");
    Set(w().txRegNick, u"Nick");
    Set(w().txRegEmail, u"");
  }
  // The texts of the boxes shown since the first `from` ones.
  std::vector<Text> BoxTexts(std::size_t from = 0) const {
    std::vector<Text> texts;
    for (std::size_t i = from; i < box_.Shown().size(); ++i) texts.push_back(box_.Shown()[i].text);
    return texts;
  }
  // The log is UTF-16LE after a two-byte mark; the loop starts at byte 2 and drops a trailing odd
  // byte.
  Text Log() const {
    const Bytes b = dir_.Read("Launcher/Launcher.log");
    Text t;
    for (std::size_t i = 2; i + 1 < b.size(); i += 2) t.push_back(char16_t(b[i] | b[i + 1] << 8));
    return t;
  }
  Text VersionKey(const Text& section, const Text& key) const {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(dir_.TextPath() + u"version.ini");
    return ini.GetIniKey(section, key, Text(u"<none>"));
  }
  Text UserKey(const Text& key) const {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(UserSettingsPath());
    return ini.GetIniKey(Text(u"Client"), key, Text(u"<none>"));
  }
  // Presses a button and checks that everything the press set up was taken down again.
  void Press(QPushButton* button) {
    button->click();
    // Each press must end with no exchange running and no override cursor left.
    EXPECT_FALSE(w().AccountExchangeRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back to normal";
  }

  ScratchDir dir_{true};
  RecordingMessageBox box_;
  RecordingShell shell_;
  TestClock clock_;
  ProgramEndHandler previousEnd_;
  pf::UtcNowSource previousNow_ = nullptr;
  std::unique_ptr<fMain> window_;
};

// The expected parameters begin with the acceptance's number and text joined by '|'. The second
// login test checks only that prefix.
const Text kCommandLine = u"42|abc|1704067200|90817263549081726354908172635490 6629 855896";

// ---- login ----

class LoginFamilyTest : public AccountWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoginFamilyTest, AcceptanceWritesVersionIniAndStartsTheClientOnce) {
  const bool ipv6 = GetParam();
  if (ipv6 && !testing::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 here";
  dir_.Write("version.ini", std::string("[GAME]\r\nName=Zelvix\r\n[SERVER]\r\nIP1=old\r\nIP2=keep\r\n"));
  // The acceptance arrives in two pieces, split inside the address: it is put back together.
  const Bytes reply = Acceptance(42, 5800, "10.0.0.2", "abc");
  // The split at byte 13 falls after 4 header bytes, the code, the 4-byte number, the 2-byte port,
  // the address length byte and the address's first character.
  AccountServer server(ipv6 ? pf::kAfInet6 : pf::kAfInet,
                       {Bytes(reply.begin(), reply.begin() + 13), Bytes(reply.begin() + 13, reply.end())});
  Target(server, ipv6);
  bool sawBusyPointer = false;
  // Time stands still until the reply has been sent, so the five-second time-out cannot end the
  // wait first.
  clock_.hold = [&] { return !server.Done(); };
  clock_.onEvents = [&] {
    sawBusyPointer |= QApplication::overrideCursor() != nullptr &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  };
  Press(w().cmStartClient);

  EXPECT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
  EXPECT_TRUE(sawBusyPointer);
  ASSERT_EQ(server.Requests().size(), 1u);
  // The request must equal, byte for byte, the one built from the version text with its CRLF and
  // the typed ID and password.
  EXPECT_EQ(server.Requests()[0], BuildLoginRequest(u"1.2.3\r\n", u"player", u"secret"))
      << "the version keeps its line end";
  EXPECT_EQ(w().ReplyState, 1);
  EXPECT_EQ(w().LaunchNumber, 42);
  EXPECT_EQ(w().GameServerPort, 5800);
  EXPECT_EQ(w().GameServerAddress, u"10.0.0.2");
  EXPECT_EQ(w().LaunchText, u"abc");

  ASSERT_EQ(shell_.Calls().size(), 1u);
  EXPECT_EQ(shell_.Calls()[0].file, u"qorm.exe");
  EXPECT_EQ(shell_.Calls()[0].parameters, kCommandLine);
  EXPECT_EQ(shell_.Calls()[0].owner, nullptr);
  // The launcher sets this variable in its own environment before starting the client.
  EXPECT_EQ(GetEnv(u"__COMPAT_LAYER"), u"WIN7RTM 16BITCOLOR");
  // Only IP1 and PORT1 are written; IP2 and the [GAME] section keep their values.
  EXPECT_EQ(VersionKey(u"SERVER", u"IP1"), u"10.0.0.2");
  EXPECT_EQ(VersionKey(u"SERVER", u"PORT1"), u"5800");
  EXPECT_EQ(VersionKey(u"SERVER", u"IP2"), u"keep");
  EXPECT_EQ(VersionKey(u"GAME", u"Name"), u"Zelvix");
  EXPECT_EQ(w().wscC().State(), sckClosed);
  EXPECT_TRUE(w().isVisible()) << "the launcher stays open";

  // The logged frame starts FF 01 14 00, for a 20-byte body, then code 00, 2A000000 for 42, and
  // A816 for port 5800.
  EXPECT_NE(Log().find(u"C<-FF011400002A000000A816"), Text::npos) << ToUtf8(Log());
  // The settings were saved first, privately: the file holds the password as typed.
  EXPECT_EQ(UserKey(u"ID"), u"player");
  // Only owner read and write remain in the mode, which is 0600.
  EXPECT_EQ(fs::status(ToUtf8(UserSettingsPath())).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The case runs once over IPv4 and once over ::1.
INSTANTIATE_TEST_SUITE_P(Loopback, LoginFamilyTest, ::testing::Values(false, true));

// On the first event pump during the exchange, the hook presses Start twice (the button and Enter
// in the password box) and presses Submit. The post-increment makes it fire once. All three
// presses must be ignored, with one connection and one client start.
TEST_F(AccountWindowTest, PressesDuringAnExchangeAreIgnoredAndTheClientStartsOnce) {
  AccountServer server(pf::kAfInet, {Acceptance(42, 5800, "10.0.0.2", "abc")});
  Target(server);
  FillRegistration();
  int pressed = 0;
  clock_.hold = [&] { return !server.Done(); };
  clock_.onEvents = [&] {
    if (pressed++ == 0) {
      w().cmStartClient->click();
      w().txPwd->returnPressed();  // Enter in the password box presses Start too
      w().cmRegisterSubmit->click();
    }
  };
  Press(w().cmStartClient);
  EXPECT_EQ(shell_.Calls().size(), 1u);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_TRUE(box_.Shown().empty());
  EXPECT_NE(Log().find(u"cmStartClient: ignored"), Text::npos);
  EXPECT_NE(Log().find(u"cmRegisterSubmit: ignored"), Text::npos);

  // Once the exchange is over, Start works again.
  AccountServer second(pf::kAfInet, {Acceptance(43, 5800, "10.0.0.2", "def")});
  // The second server has its own port, so the target is set again.
  Target(second);
  clock_.onEvents = nullptr;
  clock_.hold = [&] { return !second.Done(); };
  Press(w().cmStartClient);
  ASSERT_EQ(shell_.Calls().size(), 2u);
  EXPECT_EQ(shell_.Calls()[1].parameters.substr(0, 7), u"43|def|");
}

TEST_F(AccountWindowTest, LoginRefusalsTellTheirTextAndStartNothing) {
  struct Case {
    Bytes reply;
    std::int32_t replyState;
    Text message;
  };
  // Login codes 1 to 6 give ReplyState 2 to 7. Code 9 and code 255 both give 8 and the generic
  // text. A detail fills a placeholder: in "Version {1} refused: {2}", {1} is the version text
  // with its CRLF and {2} is the detail, which is why the message breaks after 1.2.3.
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
    Press(w().cmStartClient);
    EXPECT_EQ(w().ReplyState, c.replyState);
    ASSERT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(box_.Shown()[mark].owner, &w());
    EXPECT_EQ(box_.Shown()[mark].style, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(w().wscC().State(), sckClosed);
  }
  EXPECT_TRUE(shell_.Calls().empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "version.ini"));
}

// The body is 7 bytes (code, number, port), so the log shows FF 01 07 00 before the same fields as
// a full acceptance.
TEST_F(AccountWindowTest, TruncatedAcceptanceShowsTheReaderFailureAndStartsNothing) {
  // Code 0, LaunchNumber and port, then the body ends: no address, no text.
  Bytes body = {0x00};
  Put32(body, 42);
  body.push_back(0xA8);
  body.push_back(0x16);
  AccountServer server(pf::kAfInet, {Frame(0x01, body)});
  Target(server);
  clock_.hold = [&] { return !server.Done(); };
  // Making the window active lets the test check that the reader's box is owned by the active
  // window.
  box_.SetActiveWindow(&w());
  Press(w().cmStartClient);
  ASSERT_EQ(box_.Shown().size(), 1u);
  // The reader's own words, in a box owned by the active window.
  EXPECT_EQ(box_.Shown()[0].text, u"Read past the end of the received packet.");
  EXPECT_EQ(box_.Shown()[0].owner, &w());
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONWARNING);
  EXPECT_NE(w().ReplyState, 1) << "a half-read acceptance never starts the client";
  EXPECT_TRUE(shell_.Calls().empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "version.ini"));
  EXPECT_NE(Log().find(u"C<-FF010700002A000000A816"), Text::npos) << ToUtf8(Log());
}

// Each case must take more than 5000 ms on the wait clock but under four real seconds. It must
// tell the no-reply text and leave the socket closed.
TEST_F(AccountWindowTest, TimeOutsTellNoReplyAndCloseTheSocket) {
  struct Case {
    const char* name;
    AccountServer::Then then;
    bool connectable;
  };
  const Case cases[] = {
      {"no connection", AccountServer::Then::Hold, false},
      {"connection without reply", AccountServer::Then::Hold, true},
      {"peer closes without reply", AccountServer::Then::Close, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t mark = box_.Shown().size();
    AccountServer server(pf::kAfInet, {}, c.then);
    pf::SocketHandle full = -1, filler = -1;
    Text port = server.Port();
    // A backlog of 0 with one client already connected (filler) makes the listener drop further
    // handshakes, so the launcher's connect never finishes.
    if (!c.connectable) {
      // A listener whose backlog is full drops further handshakes: the connect never ends.
      full = static_cast<pf::SocketHandle>(pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream).value);
      ASSERT_EQ(pf::BindSocket(full, testing::Loopback(pf::kAfInet, 0)), 0);
      ASSERT_EQ(pf::ListenSocket(full, 0), 0);
      pf::SocketAddress own;
      pf::GetLocalAddress(full, own);
      filler = static_cast<pf::SocketHandle>(pf::CreateSocket(pf::kAfInet, pf::SocketKind::Stream).value);
      pf::ConnectSocket(filler, testing::Loopback(pf::kAfInet, own.Port()));
      // This waits for filler's connect to complete, so it holds the backlog before the launcher
      // tries.
      pf::WaitSocket(filler, true, 1000);
      port = FromUtf8(std::to_string(own.Port()));
    }
    Set(w().txServerIP, u"127.0.0.1");
    Set(w().txServerPort, port);
    // Time stands still until the server has read the request (or closed after it).
    clock_.hold = [&] { return c.connectable && !server.Done(); };
    // Only the wait-clock difference is compared; `now` carries over from the earlier cases.
    const std::int64_t start = clock_.now;
    const auto realStart = std::chrono::steady_clock::now();
    Press(w().cmStartClient);
    EXPECT_GT(clock_.now - start, 5000);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(4));
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{u"1F000003"});
    EXPECT_EQ(w().ReplyState, 0);
    EXPECT_EQ(w().wscC().State(), sckClosed);
    // Only the cases that get a connection hand the server a request.
    EXPECT_EQ(server.Requests().size(), c.connectable ? 1u : 0u);
    if (full >= 0) {
      pf::CloseSocket(filler);
      pf::CloseSocket(full);
    }
  }
  EXPECT_TRUE(shell_.Calls().empty());
}

// A refused connect sets ReplyState to -1, which releases the hold and ends the wait long before
// five seconds.
TEST_F(AccountWindowTest, SocketErrorDuringTheWaitIsToldOnceAndEndsTheLogin) {
  Set(w().txServerIP, u"127.0.0.1");
  Set(w().txServerPort, FromUtf8(std::to_string(testing::ClosedPort())));
  clock_.hold = [&] { return w().ReplyState == 0; };
  const std::int64_t start = clock_.now;
  Press(w().cmStartClient);
  EXPECT_LT(clock_.now - start, 5000) << "the error ends the wait at once";
  EXPECT_EQ(BoxTexts(), std::vector<Text>{u"1F000006"});
  EXPECT_EQ(box_.Shown()[0].owner, &w());
  EXPECT_EQ(w().ReplyState, -1);
  EXPECT_EQ(w().wscC().State(), sckClosed);
  // The log line carries the socket error number of the refused connect, 10061.
  EXPECT_NE(Log().find(u"C==10061:0x"), Text::npos) << ToUtf8(Log());
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(AccountWindowTest, LoginInputChecksStopBeforeAnyConnection) {
  struct Case {
    Text id, password, message;
  };
  // The three refusals are a space in the ID, an ID of 17 characters, and a password of nine
  // two-byte characters.
  const Case cases[] = {
      {u"pla yer", u"x", u"1F000002"},
      {u"abcdefghijklmnopq", u"x", u"1F000001"},
      {u"player", u"汉字汉字汉字汉字汉", u"1F000007"},
  };
  AccountServer server(pf::kAfInet, {});
  Target(server);
  for (const Case& c : cases) {
    const std::size_t mark = box_.Shown().size();
    Set(w().txID, c.id);
    Set(w().txPwd, c.password);
    Press(w().cmStartClient);
    ASSERT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(box_.Shown()[mark].style, MB_OK | MB_ICONWARNING);
    // Each case still finds the ID saved, because saving comes before the checks.
    EXPECT_EQ(UserKey(u"ID"), c.id) << "the settings are saved before the checks";
  }
  // A real 50 ms gives the server thread time to see any connection that was made.
  pf::Sleep(50);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(shell_.Calls().empty());
}

// A 300-character version is refused with a warning, and the server sees no connection.
TEST_F(AccountWindowTest, OverlongGameVersionIsToldAndNothingIsSent) {
  dir_.Write("version.txt", std::string(300, '9'));
  AccountServer server(pf::kAfInet, {});
  Target(server);
  Press(w().cmStartClient);
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONWARNING);
  pf::Sleep(50);
  EXPECT_EQ(server.Connections(), 0);
}

// ---- registration ----

TEST_F(AccountWindowTest, RegisterButtonTogglesThePanel) {
  EXPECT_TRUE(w().frRegister->isHidden());
  w().cmRegister->click();
  EXPECT_FALSE(w().frRegister->isHidden());
  EXPECT_EQ(w().focusWidget(), w().txRegID) << "the opened panel's first field takes the cursor";
  w().cmRegister->click();
  EXPECT_TRUE(w().frRegister->isHidden());
}

TEST_F(AccountWindowTest, RegistrationInputChecksInOrder) {
  FillRegistration();
  struct Case {
    std::function<void()> change;
    Text message;
  };
  // Each case breaks one field of an otherwise valid form, so the text shown is that of the first
  // failing check. An empty nickname and an empty port give the same text.
  const Case cases[] = {
      {[&] { Set(w().txRegNick, u""); }, u"1F00000D"},
      {[&] { Set(w().txServerPort, u""); }, u"1F00000D"},
      {[&] { Set(w().txRegPwd2, u""); }, u"1F00000A"},
      {[&] { Set(w().txRegID, u"new bie"); }, u"1F000002"},
      {[&] { Set(w().txRegID, u"abcdefghijklmnopq"); }, u"1F000001"},
      {[&] { Set(w().txRegPwd, u"12345678901234567"); Set(w().txRegPwd2, u"12345678901234567"); },
       u"1F000007"},
      {[&] { Set(w().txRegNick, u"汉字汉字汉字汉"); }, u"1F000010"},
  };
  for (const Case& c : cases) {
    // Port "1" is set before the change, so the empty-port case is the only one that clears it.
    FillRegistration();
    Set(w().txServerIP, u"127.0.0.1");
    Set(w().txServerPort, u"1");
    c.change();
    const std::size_t mark = box_.Shown().size();
    Press(w().cmRegisterSubmit);
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
  }
  EXPECT_EQ(w().wscC().State(), sckClosed);
}

TEST_F(AccountWindowTest, RegistrationSuccessCopiesTheIdAndSaves) {
  AccountServer server(pf::kAfInet, {Refusal(0x02, 0)});
  Target(server);
  FillRegistration();
  Set(w().txRegNick, u"汉字汉字汉字");  // 12 bytes: the longest nickname
  // With the second gender button checked, the request carries 130901. Its last five bytes are 55
  // FF 01 00 (0x55 + 0xFF·256 + 0x01·65536 = 130901), then a zero length byte for the empty
  // e-mail.
  w().opRegGender[1]->setChecked(true);
  clock_.hold = [&] { return !server.Done(); };
  Press(w().cmRegisterSubmit);

  ASSERT_EQ(server.Requests().size(), 1u);
  const Bytes expected =
      BuildRegistrationRequest(u"1.2.3\r\n", u"newbie", u"pw", u"汉字汉字汉字", 130901, u"");
  EXPECT_EQ(server.Requests()[0], expected);
  EXPECT_EQ(Bytes(expected.end() - 5, expected.end()), B({0x55, 0xFF, 0x01, 0x00, 0x00}))
      << "gender 130901, then an empty e-mail";
  EXPECT_EQ(w().ReplyState, 1);
  ASSERT_EQ(BoxTexts(), std::vector<Text>{u"1F000008"});
  EXPECT_EQ(box_.Shown()[0].style, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(box_.Shown()[0].owner, &w());
  // On success, the new ID is copied into the login box, the password box is emptied, and both are
  // saved.
  EXPECT_EQ(FromQString(w().txID->text()), u"newbie");
  EXPECT_TRUE(w().txPwd->text().isEmpty());
  EXPECT_EQ(UserKey(u"ID"), u"newbie");
  EXPECT_EQ(UserKey(u"Pwd"), u"");
  EXPECT_EQ(fs::status(ToUtf8(UserSettingsPath())).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(w().frRegister->isHidden()) << "the panel stays as it was";
  EXPECT_EQ(w().focusWidget(), w().txPwd) << "the password of the new account is what is left";
  EXPECT_TRUE(shell_.Calls().empty());
}

TEST_F(AccountWindowTest, RegistrationRefusalsTellTheirText) {
  struct Case {
    Bytes reply;
    std::int32_t replyState;
    Text message;
  };
  // Registration codes 1 to 6 give ReplyState 2 to 7 and code 7 gives 8. Code 6's detail fills {2}
  // of the version text.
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
    Press(w().cmRegisterSubmit);
    EXPECT_EQ(w().ReplyState, c.replyState);
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(w().wscC().State(), sckClosed);
  }
  // No refusal copies the registration ID into the login box.
  EXPECT_EQ(FromQString(w().txID->text()), u"player") << "nothing copied";
}

// The IPv6 radio button alone decides the family for a registration, with no login having run
// first.
TEST_F(AccountWindowTest, RegistrationUsesTheIpv6ChoiceBeforeAnyLogin) {
  if (!testing::Ipv6LoopbackAvailable()) GTEST_SKIP() << "no ::1 here";
  AccountServer server(pf::kAfInet6, {Refusal(0x02, 0)});
  Target(server, /*ipv6=*/true);
  FillRegistration();
  clock_.hold = [&] { return !server.Done(); };
  Press(w().cmRegisterSubmit);
  EXPECT_EQ(server.Connections(), 1);
  EXPECT_EQ(BoxTexts(), std::vector<Text>{u"1F000008"});
}

}  // namespace
}  // namespace launcher
