// The real window against an account server that misbehaves: random bytes, a frame one byte at
// a time, a frame that never completes, a reset after the header, a 100 MiB flood. The launcher
// must end each login with its designed message, start nothing it was not told to, keep its
// memory bounded, and log in normally at the next press.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/utf.h"
#include "net/csocket2.h"
#include "net/socket_control.h"
#include "ui/account_window_fixture.h"
#include "util/activity_log.h"

namespace launcher {
namespace {

using testing::Acceptance;
using testing::AccountServer;
using testing::AccountWindowTest;
using testing::Child;
namespace fs = std::filesystem;
namespace pf = platform;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Kilobytes from /proc/self/status ("VmHWM", "VmRSS").
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// Starts the peak-memory figure afresh from the present resident size.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

class HostileServerTest : public AccountWindowTest {
 protected:
  // After any hostile exchange the window is back to normal and a good server logs in.
  void ExpectAGoodLoginNext() {
    const std::size_t calls = shell_.Calls().size();
    AccountServer good(pf::kAfInet, {Acceptance(7, 5800, "10.0.0.9", "next")});
    Target(good);
    clock_.hold = [&] { return !good.Done(); };
    const std::size_t mark = box_.Shown().size();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{});
    EXPECT_EQ(w().ReplyState(), 1);
    ASSERT_EQ(shell_.Calls().size(), calls + 1);
    EXPECT_EQ(shell_.Calls().back().parameters.substr(0, 7), u"7|next|");
  }
};

TEST_F(HostileServerTest, AFrameOneByteAtATimeIsPutTogether) {
  const Bytes reply = Acceptance(42, 5800, "10.0.0.2", "abc");
  std::vector<Bytes> pieces;
  for (std::uint8_t b : reply) pieces.push_back({b});
  AccountServer server(pf::kAfInet, pieces);
  Target(server);
  clock_.hold = [&] { return !server.Done(); };
  Press(Child<QPushButton>(w(), "cmStartClient"));
  EXPECT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
  EXPECT_EQ(w().ReplyState(), 1);
  EXPECT_EQ(VersionKey(u"SERVER", u"IP1"), u"10.0.0.2");
  ASSERT_EQ(shell_.Calls().size(), 1u);
  EXPECT_EQ(shell_.Calls()[0].parameters.substr(0, 7), u"42|abc|");
}

TEST_F(HostileServerTest, ExchangesThatNeverBecomeAReplyEndWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<Bytes> pieces;
    AccountServer::Then then;
    Text message;
    std::int32_t replyState;
  };
  // The largest length a header may give, and only part of the body ever sent.
  const Bytes longHeader = {0xFF, 0x01, 0xFF, 0x7F};
  const Case cases[] = {
      {"a length of 0x7FFF never completed", {longHeader, Bytes(1000, 0x41)},
       AccountServer::Then::Answer, u"1F000003", 0},
      {"a reset after the header", {{0xFF, 0x01, 0x10, 0x00}}, AccountServer::Then::Reset,
       u"1F000006", -1},
      {"a close after half a frame", {{0xFF, 0x01, 0x10, 0x00, 0x00}}, AccountServer::Then::Close,
       u"1F000003", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountServer server(pf::kAfInet, c.pieces, c.then);
    Target(server);
    clock_.hold = [&] { return !server.Done(); };
    const std::size_t mark = box_.Shown().size();
    const std::size_t calls = shell_.Calls().size();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    EXPECT_EQ(BoxTexts(mark), std::vector<Text>{c.message});
    EXPECT_EQ(w().ReplyState(), c.replyState);
    EXPECT_EQ(w().wscC().State(), sckClosed);
    EXPECT_EQ(shell_.Calls().size(), calls);
    // The held half frame belonged to that connection: it never completes a later reply.
    ExpectAGoodLoginNext();
  }
}

TEST_F(HostileServerTest, RandomBytesNeverStartTheClient) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Bytes noise(16 * 1024);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
    // Markers are made common so that many headers and bodies are tried.
    for (std::size_t i = 0; i < noise.size(); i += 1 + random() % 64) noise[i] = 0xFF;
    std::vector<Bytes> pieces;
    for (std::size_t at = 0; at < noise.size(); at += 4096)
      pieces.emplace_back(noise.begin() + at, noise.begin() + std::min(noise.size(), at + 4096));
    AccountServer server(pf::kAfInet, pieces, AccountServer::Then::Close);
    Target(server);
    clock_.hold = [&] { return !server.Done(); };
    const std::size_t mark = box_.Shown().size();
    const std::size_t calls = shell_.Calls().size();
    Press(Child<QPushButton>(w(), "cmStartClient"));
    EXPECT_NE(w().ReplyState(), 1);
    EXPECT_EQ(shell_.Calls().size(), calls);
    if (round == 0) {
      EXPECT_FALSE(fs::exists(dir_.Path() / "version.ini"));
    }
    // Every message is a whole, plain warning owned by a window.
    for (std::size_t i = mark; i < box_.Shown().size(); ++i) {
      EXPECT_FALSE(box_.Shown()[i].text.empty());
      EXPECT_EQ(box_.Shown()[i].style, MB_OK | MB_ICONWARNING);
    }
    EXPECT_GT(box_.Shown().size(), mark) << "the login ends with a message";
    ExpectAGoodLoginNext();
  }
}

TEST_F(HostileServerTest, AHundredMebibyteFloodKeepsMemoryBoundedAndTheWindowResponsive) {
  constexpr std::size_t kFlood = 100u << 20;
  constexpr std::size_t kChunk = 1u << 20;
  // Bytes without a frame marker, then a real acceptance: the scan must get through all of it.
  Bytes chunk(kChunk);
  for (std::size_t i = 0; i < kChunk; ++i) chunk[i] = static_cast<std::uint8_t>(i % 0xFF);
  std::atomic<std::size_t> sent{0};
  AccountServer server(
      pf::kAfInet, AccountServer::Then::Hold,
      [&](const AccountServer::Send& send) {
        for (std::size_t n = 0; n < kFlood; n += kChunk) {
          if (!send(chunk)) return;
          sent += kChunk;
        }
        send(Acceptance(42, 5800, "10.0.0.2", "abc"));
      });
  Target(server);
  int eventRoundsDuringFlood = 0;
  clock_.holdLimitMs = 600000;
  clock_.hold = [&] { return w().ReplyState() == 0; };
  clock_.onEvents = [&] {
    if (!server.Done()) ++eventRoundsDuringFlood;
  };
  const bool peakReset = ResetPeakMemory();
  const long before = StatusKb("VmRSS");
  Press(Child<QPushButton>(w(), "cmStartClient"));
  const long peak = StatusKb("VmHWM");

  EXPECT_EQ(sent.load(), kFlood);
  EXPECT_TRUE(box_.Shown().empty()) << ToUtf8(box_.Shown()[0].text);
  EXPECT_EQ(w().ReplyState(), 1) << "the acceptance after the flood is read";
  ASSERT_EQ(shell_.Calls().size(), 1u);
  // The window went on handling its events while the flood came in.
  EXPECT_GT(eventRoundsDuringFlood, 100);
  // The flood is scanned as it arrives, never gathered: the peak stays far below its size.
  // (Under ASan freed blocks wait in a quarantine, so the figure means nothing there.)
  if (peakReset && !kAddressSanitizer) {
    EXPECT_LT(peak - before, 32 * 1024) << "peak " << peak << " kB, before " << before << " kB";
  }
}

// Valid frames of a type the launcher only logs: each one's line holds its bytes in hex, four
// log bytes for every byte sent. Past the session's bound the log gets one line saying so and
// nothing more, while the login goes on to its acceptance.
TEST_F(HostileServerTest, IgnoredFramesStopFillingTheLogAtItsBound) {
  Bytes frame{0xFF, 0x7E, 0xF0, 0x7F};  // type 0x7E, a body of 0x7FF0 bytes (the most is 0x7FFF)
  frame.resize(4 + 0x7FF0, 0x5A);
  constexpr std::size_t kFrames = 160;  // 5 MiB sent, 20 MiB of log lines
  AccountServer server(
      pf::kAfInet, AccountServer::Then::Hold,
      [&](const AccountServer::Send& send) {
        for (std::size_t n = 0; n < kFrames; ++n)
          if (!send(frame)) return;
        send(Acceptance(42, 5800, "10.0.0.2", "abc"));
      });
  Target(server);
  clock_.holdLimitMs = 60000;
  clock_.hold = [&] { return w().ReplyState() == 0; };
  Press(Child<QPushButton>(w(), "cmStartClient"));

  EXPECT_EQ(w().ReplyState(), 1) << "the acceptance behind the frames is read";
  EXPECT_EQ(shell_.Calls().size(), 1u);
  const auto size = std::filesystem::file_size(dir_.Path() / "Launcher/Launcher.log");
  EXPECT_LE(size, kLogSessionLimit);
  EXPECT_GT(size, kLogSessionLimit - 256 * 1024) << "the log is cut at its bound, not before";
  const Text log = Log();
  const std::size_t note = log.find(kLogLimitReached);
  ASSERT_NE(note, Text::npos);
  EXPECT_EQ(log.find(kLogLimitReached, note + 1), Text::npos) << "said once";
  EXPECT_EQ(log.substr(log.size() - kLogLimitReached.size() - 2), Text(kLogLimitReached) + u"\r\n")
      << "nothing after it";
  EXPECT_NE(log.find(u"C<-FF7EF07F5A5A"), Text::npos) << "frames before the bound are logged";

  // The next start opens a new session with the whole bound again.
  OpenLog();
  WriteLog(u"next session");
  EXPECT_NE(Log().find(u"next session"), Text::npos);
}

}  // namespace
}  // namespace launcher
