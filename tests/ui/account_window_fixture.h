// The real main window (offscreen) against a small account server on loopback that answers
// with bytes written by the test. Message boxes and the shell are recorded; the wait clock only
// moves when the launcher sleeps on it (and stands still while a test waits for the server), so
// each five-second time-out takes milliseconds; the wall clock is fixed at 2024-01-01 00:00:00 in
// UTC+8.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/types.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "platform/socket_api.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "ui/main_window.h"
#include "ui/text_box.h"
#include "ui/window_controls.h"
#include "ui/window_test_state.h"

namespace launcher::testing {

// ---- frames built by hand ----

Bytes Frame(std::uint8_t type, const Bytes& body);
void Put(Bytes& b, const std::string& field);  // a short field: length byte, then the bytes
void Put32(Bytes& b, std::int32_t v);
Bytes Acceptance(std::int32_t number, std::uint16_t port, const std::string& address,
                 const std::string& text);
Bytes Refusal(std::uint8_t type, std::uint8_t code, const char* detail = nullptr);

// ---- the account server on loopback ----

// Serves every connection in turn: reads one request frame, runs the script (which sends what
// it likes through `send`), then holds, closes or resets the connection.
class AccountServer {
 public:
  enum class Then { Answer, Hold, Close, Reset };
  // Sends bytes; false once the peer is gone or the server is stopping.
  using Send = std::function<bool(const Bytes&)>;
  using Script = std::function<void(const Send&)>;

  // Sends the pieces 30 ms apart (so that they arrive separately), unless `then` is Hold.
  AccountServer(std::int32_t family, std::vector<Bytes> pieces, Then then = Then::Answer);
  AccountServer(std::int32_t family, Then then, Script script);
  ~AccountServer();

  Text Port() const;
  int Connections() const { return connections_; }
  // True once the first connection's request has been read and the scripted action done.
  bool Done() const { return done_; }
  bool GotRequest() const { return gotRequest_; }
  bool Stopping() const { return stop_; }
  std::vector<Bytes> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  bool Receive(platform::SocketHandle h, Bytes& into, std::size_t n);
  bool SendAll(platform::SocketHandle h, const Bytes& data);
  void Run();

  Script script_;
  Then then_;
  platform::SocketHandle listener_ = -1;
  std::int32_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false}, done_{false}, gotRequest_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<Bytes> requests_;
  std::vector<platform::SocketHandle> held_;
};

// ---- the clocks ----

// The wait clock moves only when slept on; while `hold` says so it stands still and the thread
// really sleeps, so that the launcher cannot time out before the server has done its part.
class TestClock final : public platform::WaitClock {
 public:
  std::int64_t NowMs() override { return now; }
  void Sleep(std::uint32_t ms) override;
  void ProcessPendingEvents() override;
  std::int64_t now = 77'000'000;
  std::function<bool()> hold;
  std::function<void()> onEvents;
  // How long, in real milliseconds, the clock may stand still for one test.
  int holdLimitMs = 20000;

 private:
  int heldMs_ = 0;
};

// ---- the fixture ----

class AccountWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fMain& w() { return *window_; }
  static void Set(QLineEdit* box, const Text& text) { SetBoxText(box, text); }
  void Target(const AccountServer& server, bool ipv6 = false);
  void FillRegistration();
  // The texts of the boxes shown since the first `from` ones.
  std::vector<Text> BoxTexts(std::size_t from = 0) const;
  Text Log() const;
  Text VersionKey(const Text& section, const Text& key) const;
  Text UserKey(const Text& key) const;
  // Presses a button and checks that everything the press set up was taken down again.
  void Press(QPushButton* button);

  ScratchDir dir_{true};
  RecordingMessageBox box_;
  RecordingShell shell_;
  TestClock clock_;
  std::optional<WindowTestState> state_;
  std::unique_ptr<fMain> window_;
};

}  // namespace launcher::testing
