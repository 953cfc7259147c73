/*
 * Implements the fixture's helpers: frames built by hand, a loopback account server, the test
 * clock and the window setup. The server binds an ephemeral port and runs a thread that accepts
 * each connection, reads one frame (a 4-byte header, then the body length it gives), and records
 * it under the mutex. It then runs the script with a send bound to that connection and holds,
 * closes or resets it. The destructor sets stop_, which every loop polls, joins the thread, and
 * closes the held sockets. SetUp wires the recorders and the clock into the context before
 * building the window, and TearDown drops the window before the state.
 */
#include "ui/account_window_fixture.h"

#include <sys/socket.h>

#include <QApplication>
#include <QCoreApplication>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/utf.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "net/net_test_support.h"
#include "testkit/log_reader.h"
#include "util/activity_log.h"

namespace launcher::testing {
namespace {

namespace fs = std::filesystem;
namespace pf = platform;

// Created once and shared by every test in the process; argc and argv are static because
// QApplication keeps them for its lifetime.
QApplication& App() {
  static int argc = 1;
  static char name[] = "account_window_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // never destroyed, as Qt wants
  return *app;
}

// The base instant minus eight hours, so that under TZ=CST-8 (set in SetUp) the local clock shows
// the base instant's UTC clock time.
std::int64_t NewYearInUtcPlus8() { return 1704067200 - 8 * 3600; }

}  // namespace

// ---- frames ----

Bytes Frame(std::uint8_t type, const Bytes& body) {
  // Layout: 0xFF, the type, the body length as two little-endian bytes, then the body. Example: a
  // 5-byte body of type 0x01 starts FF 01 05 00.
  Bytes f(4 + body.size());
  f[0] = 0xFF;
  f[1] = type;
  f[2] = static_cast<std::uint8_t>(body.size() & 0xFF);
  f[3] = static_cast<std::uint8_t>(body.size() >> 8);
  std::copy(body.begin(), body.end(), f.begin() + 4);
  return f;
}
void Put(Bytes& b, const std::string& field) {
  b.push_back(static_cast<std::uint8_t>(field.size()));
  b.insert(b.end(), field.begin(), field.end());
}
void Put32(Bytes& b, std::int32_t v) {
  // Little-endian, via uint32, so -1 gives FF FF FF FF and 258 gives 02 01 00 00.
  for (int i = 0; i < 4; ++i)
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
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
Bytes Refusal(std::uint8_t type, std::uint8_t code, const char* detail) {
  Bytes body = {code};
  // A null `detail` adds no field at all, which differs from an empty field (a single zero length
  // byte).
  if (detail) Put(body, detail);
  return Frame(type, body);
}

// ---- the account server ----

AccountServer::AccountServer(std::int32_t family, std::vector<Bytes> pieces, Then then)
    : AccountServer(
          family, then,
          [pieces = std::move(pieces), then](const Send& send) {
            // Hold sends nothing; Run then keeps the connection open.
            if (then == Then::Hold) return;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
              // Pieces apart in time reach the launcher as separate arrivals.
              if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
              // Stops the script once a send fails, because the peer is gone or the server is
              // stopping.
              if (!send(pieces[i])) return;
            }
          }) {}

AccountServer::AccountServer(std::int32_t family, Then then, Script script)
    : script_(std::move(script)), then_(then) {
  const pf::SocketResult s = pf::CreateSocket(family, pf::SocketKind::Stream);
  EXPECT_EQ(s.error, 0);
  listener_ = static_cast<pf::SocketHandle>(s.value);
  // Port 0 lets the system choose a free port, which is read back through GetLocalAddress.
  EXPECT_EQ(pf::BindSocket(listener_, Loopback(family, 0)), 0);
  EXPECT_EQ(pf::ListenSocket(listener_, 16), 0);
  pf::SocketAddress own;
  EXPECT_EQ(pf::GetLocalAddress(listener_, own), 0);
  port_ = own.Port();
  // Started last, because Run reads listener_ and the script.
  thread_ = std::thread([this] { Run(); });
}

AccountServer::~AccountServer() {
  stop_ = true;
  thread_.join();
  // held_ is written only by Run's thread, so it is safe to touch without the lock once that
  // thread has been joined.
  for (pf::SocketHandle h : held_) pf::CloseSocket(h);
  pf::CloseSocket(listener_);
}

Text AccountServer::Port() const { return FromUtf8(std::to_string(port_)); }

// Reads until `into` holds `n` bytes in total, counting bytes already there, polling 10 ms at a
// time so stop_ is seen. Would-block is retried; any other error, or 0 bytes from an orderly
// close, fails.
bool AccountServer::Receive(pf::SocketHandle h, Bytes& into, std::size_t n) {
  while (into.size() < n && !stop_) {
    if (pf::WaitSocket(h, false, 10).value != 1) continue;
    std::uint8_t buffer[512];
    const pf::SocketResult r =
        pf::ReceiveSocket(h, buffer, std::min(sizeof buffer, n - into.size()), false);
    if (r.error != 0 && r.error != pf::kWsaWouldBlock) return false;
    if (r.error == 0 && r.value == 0) return false;
    if (r.error == 0) into.insert(into.end(), buffer, buffer + r.value);
  }
  return into.size() == n;
}

// Loops over partial sends, waiting up to 10 ms for the socket to become writable whenever a send
// would block.
bool AccountServer::SendAll(pf::SocketHandle h, const Bytes& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    if (stop_) return false;
    const pf::SocketResult r = pf::SendSocket(h, data.data() + sent, data.size() - sent);
    if (r.error == pf::kWsaWouldBlock) {
      pf::WaitSocket(h, true, 10);
      continue;
    }
    if (r.error != 0) return false;
    sent += static_cast<std::size_t>(r.value);
  }
  return true;
}

void AccountServer::Run() {
  while (!stop_) {
    // The 10 ms wait keeps accept from blocking, so stop_ is checked regularly.
    if (pf::WaitSocket(listener_, false, 10).value != 1) continue;
    const pf::SocketResult a = pf::AcceptSocket(listener_);
    if (a.error != 0) continue;
    const auto h = static_cast<pf::SocketHandle>(a.value);
    ++connections_;
    Bytes frame;
    // The second read runs only after the header arrived. Example: header FF 01 05 00 makes it
    // read up to 9 bytes in total.
    if (Receive(h, frame, 4)) Receive(h, frame, 4 + frame[2] + 256u * frame[3]);
    {
      std::lock_guard lock(mutex_);
      // Recorded even if cut short, so a test can see a partial request.
      requests_.push_back(frame);
    }
    // Set after the request is recorded, so a test that sees it true finds the frame in
    // Requests().
    gotRequest_ = true;
    script_([this, h](const Bytes& bytes) { return SendAll(h, bytes); });
    if (then_ == Then::Reset) {
      // A zero linger time makes the close a reset.
      const ::linger abort{1, 0};
      ::setsockopt(h, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    if (then_ == Then::Close || then_ == Then::Reset) {
      pf::CloseSocket(h);
    } else {
      // Answer and Hold keep the socket open until the destructor.
      held_.push_back(h);
    }
    done_ = true;
  }
}

// ---- the clock ----

void TestClock::Sleep(std::uint32_t ms) {
  // While `hold` returns true, each call sleeps 1 ms of real time and leaves `now` unchanged; the
  // launcher's wait loop then calls again. The count of held milliseconds is capped at holdLimitMs
  // (20000 gives about 20 s), after which time advances anyway and a stuck wait ends in its
  // time-out.
  if (hold && hold() && heldMs_ < holdLimitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++heldMs_;
    return;
  }
  now += ms;
}

void TestClock::ProcessPendingEvents() {
  QCoreApplication::processEvents();
  if (onEvents) onEvents();
}

// ---- the fixture ----

void AccountWindowTest::SetUp() {
  App();
  // The same language code as the `lang` entry written below.
  state_.emplace(dir_, 0x0409);
  state_->context.boxes = &box_;
  state_->context.shell = &shell_;
  state_->context.waitClock = &clock_;
  // All hooks are set before fMain is built from this context.
  state_->context.utcNow = &NewYearInUtcPlus8;
  ::setenv("TZ", "CST-8", 1);
  // Texts with placeholders are given; every other message shows as its eight-digit key,
  // which names the text ID exactly.
  dir_.Write("Launcher/launcher-lang.ini",
             std::string("\xEF\xBB\xBF[Default]\r\nlang=0409\r\n[0409]\r\n00000000=English\r\n"
                         "1F000011=Version {1} refused: {2}\r\n1F000012=Suspended: {1}\r\n"));
  dir_.Write("version.txt", std::string("1.2.3\r\n"));
  OpenLog();

  window_ = std::make_unique<fMain>(state_->context);
  window_->Form_Load();
  // The message on failure is built only when the vector is non-empty, so indexing [0] there is
  // fine.
  ASSERT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
  ASSERT_EQ(state_->context.settings.ClientExe, u"qorm.exe");
  // Every test starts with these credentials filled in.
  Set(Child<QLineEdit>(w(), "txID"), u"player");
  Set(Child<QLineEdit>(w(), "txPwd"), u"secret");
}

void AccountWindowTest::TearDown() {
  // Destroyed in reverse order of construction: the window was built from state_->context.
  window_.reset();
  state_.reset();
  ::unsetenv("TZ");
}

void AccountWindowTest::Target(const AccountServer& server, bool ipv6) {
  Set(Child<QLineEdit>(w(), "txServerIP"), ipv6 ? u"::1" : u"127.0.0.1");
  Set(Child<QLineEdit>(w(), "txServerPort"), server.Port());
  (ipv6 ? Child<QRadioButton>(w(), "opIPv6") : Child<QRadioButton>(w(), "opIPv4"))
      ->setChecked(true);
}

void AccountWindowTest::FillRegistration() {
  // The click opens the registration fields that are filled next; the email is left empty.
  Child<QPushButton>(w(), "cmRegister")->click();
  Set(Child<QLineEdit>(w(), "txRegID"), u"newbie");
  Set(Child<QLineEdit>(w(), "txRegPwd"), u"pw");
  Set(Child<QLineEdit>(w(), "txRegPwd2"), u"pw");
  Set(Child<QLineEdit>(w(), "txRegNick"), u"Nick");
  Set(Child<QLineEdit>(w(), "txRegEmail"), u"");
}

std::vector<Text> AccountWindowTest::BoxTexts(std::size_t from) const {
  std::vector<Text> texts;
  for (std::size_t i = from; i < box_.Shown().size(); ++i) texts.push_back(box_.Shown()[i].text);
  return texts;
}

Text AccountWindowTest::Log() const { return LogText(dir_); }

Text AccountWindowTest::VersionKey(const Text& section, const Text& key) const {
  CIniFile ini;
  ini.SetAutoCreate(false);
  ini.SetIniFileName(dir_.TextPath() + u"version.ini");
  return ini.GetIniKey(section, key, Text(u"<none>"));
}

Text AccountWindowTest::UserKey(const Text& key) const {
  CIniFile ini;
  ini.SetAutoCreate(false);
  ini.SetIniFileName(UserSettingsPath());
  return ini.GetIniKey(Text(u"Client"), key, Text(u"<none>"));
}

// The click runs synchronously; afterwards no exchange may still be running, and the override
// cursor must be gone.
void AccountWindowTest::Press(QPushButton* button) {
  button->click();
  EXPECT_FALSE(w().AccountExchangeRunning());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the pointer is back to normal";
}

}  // namespace launcher::testing
