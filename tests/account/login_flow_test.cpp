// The window-free halves of the login and the registration: the input checks in the order the
// player is told, the network wait against a driven clock, the local clock seconds, and the
// client start (version.ini, environment, command line, a missing client in the log).
#include "account/login_flow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <string>

#include "account/registration_flow.h"
#include "account/reply_wait.h"
#include "base/utf.h"
#include "config/ini_file.h"
#include "lang/text_ids.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "testkit/log_reader.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"
#include "util/app_info.h"

namespace launcher {
namespace {

using testing::RecordingShell;
using testing::ScratchDir;
namespace id = text_id;

const Text kEightChinese = u"汉字汉字汉字汉字";  // 16 GB18030 bytes

TEST(IsPlainIdText, AcceptsOnlyAsciiLettersDigitsPointAndUnderscore) {
  struct Case {
    Text text;
    bool plain;
  };
  // The empty text counts as plain, which leaves emptiness to the form checks. The NUL case is
  // built with an explicit length so that all three characters reach the check.
  const Case cases[] = {
      {u"", true},          {u"Az09._", true},     {u"player.one_2", true},
      {u"a b", false},      {u"a-b", false},       {u"é", false},
      {u"汉", false},        {Text(u"a\0b", 3), false}, {u"a@", false},
      {u"ａ", false},        // full-width letter
      {u"\u0130", false},   // dotted capital I
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainIdText(c.text), c.plain) << ToUtf8(c.text);
}

TEST(LoginInputProblem, ReportsTheFirstProblemInOrder) {
  struct Case {
    Text id, password;
    std::optional<std::int32_t> problem;
  };
  // Lengths are counted in GB18030 bytes with a limit of 16: sixteen ASCII characters or eight
  // Chinese ones fit, and one more does not.
  const Case cases[] = {
      {u"", u"", std::nullopt},                       // empty fields are sent as length 0
      {u"abcdefghijklmnop", u"x", std::nullopt},      // exactly 16
      {u"abcdefghijklmnopq", u"x", id::kIdTooLong},   // 17
      {u"abcdefghijklmnop q", u"x", id::kIdBadCharacter},  // the character check comes first
      {u"a", kEightChinese, std::nullopt},
      {u"a", kEightChinese + u"汉", id::kPasswordTooLong},
      {u"a", u"12345678901234567", id::kPasswordTooLong},
      {u"abcdefghijklmnopq", kEightChinese + u"汉", id::kIdTooLong},  // ID before password
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoginInputProblem(c.id, c.password), c.problem) << ToUtf8(c.id);
}

TEST(RegistrationInputProblem, ReportsTheFirstProblemInOrder) {
  const RegistrationInput good{u"newbie", u"pw", u"pw", u"汉字汉字汉字", u"", u"127.0.0.1",
                               u"5800"};
  ASSERT_EQ(RegistrationInputProblem(good), std::nullopt) << "six Chinese characters, no e-mail";
  struct Case {
    const char* name;
    std::function<void(RegistrationInput&)> change;
    std::int32_t problem;
  };
  // The cases fix this order: any empty ID, password, nickname, server or port comes first, then a
  // password mismatch, then the ID's characters, ID length, password length and nickname length.
  // An empty confirmation alone counts as a mismatch, not as an incomplete form. Nicknames are
  // limited to 12 bytes: six Chinese characters fit, while seven (14 bytes) or 13 ASCII characters
  // do not.
  const Case cases[] = {
      {"no ID", [](auto& r) { r.id.clear(); }, id::kFormIncomplete},
      {"no password",
       [](auto& r) {
         r.password.clear();
         r.password2.clear();
       },
       id::kFormIncomplete},
      {"no nickname", [](auto& r) { r.nickname.clear(); }, id::kFormIncomplete},
      {"no server", [](auto& r) { r.serverIP.clear(); }, id::kFormIncomplete},
      {"no port", [](auto& r) { r.serverPort.clear(); }, id::kFormIncomplete},
      {"empty before mismatch",
       [](auto& r) {
         r.nickname.clear();
         r.password2 = u"x";
       },
       id::kFormIncomplete},
      {"second password empty", [](auto& r) { r.password2.clear(); }, id::kRegisterPasswordsDiffer},
      {"case differs", [](auto& r) { r.password2 = u"PW"; }, id::kRegisterPasswordsDiffer},
      {"mismatch before bad ID",
       [](auto& r) {
         r.id = u"a b";
         r.password2 = u"x";
       },
       id::kRegisterPasswordsDiffer},
      {"bad ID", [](auto& r) { r.id = u"new-bie"; }, id::kIdBadCharacter},
      {"long ID", [](auto& r) { r.id = u"abcdefghijklmnopq"; }, id::kIdTooLong},
      {"long password", [](auto& r) { r.password = r.password2 = kEightChinese + u"汉"; },
       id::kPasswordTooLong},
      {"seven Chinese nickname", [](auto& r) { r.nickname = u"汉字汉字汉字汉"; }, id::kNickTooLong},
      {"13 ASCII nickname", [](auto& r) { r.nickname = u"abcdefghijklm"; }, id::kNickTooLong},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the valid input, so only one change is tested at a
    // time.
    RegistrationInput in = good;
    c.change(in);
    EXPECT_EQ(RegistrationInputProblem(in), c.problem) << c.name;
  }
  EXPECT_EQ(GenderCode(true), 130900);
  EXPECT_EQ(GenderCode(false), 130901);
}

TEST(ConnectPortArgument, NumericTextBecomesANumberOtherTextStaysText) {
  // Text that is wholly a number, with surrounding blanks, a sign or a decimal point allowed,
  // becomes a Double. Empty text, inner blanks, trailing letters, the &H prefix and full-width
  // digits all stay text.
  EXPECT_EQ(ConnectPortArgument(u"5800"), Variant::Double(5800));
  EXPECT_EQ(ConnectPortArgument(u" 5800\t"), Variant::Double(5800));
  EXPECT_EQ(ConnectPortArgument(u"+80.0"), Variant::Double(80));
  EXPECT_EQ(ConnectPortArgument(u"-1"), Variant::Double(-1))
      << "Connect refuses it as out of range";
  for (const Text text : {u"", u" ", u"58 00", u"5800abc", u"abc", u".", u"&H16A8", u"５８"})
    EXPECT_EQ(ConnectPortArgument(text), Variant(text)) << ToUtf8(text);
}

TEST(ClientCommandLine, FourPiecesWithTheFixedLast) {
  // The pieces are joined with '|': the first number, the token text, the seconds count, then a
  // fixed tail that itself contains blanks.
  EXPECT_EQ(ClientCommandLine(42, u"abc", 1704067200),
            u"42|abc|1704067200|90817263549081726354908172635490 6629 855896");
  EXPECT_EQ(ClientCommandLine(-7, u"", 0),
            u"-7||0|90817263549081726354908172635490 6629 855896");
  // Nothing is quoted: the client is started without a shell, so blanks only split arguments.
  EXPECT_EQ(ClientCommandLine(1, u"a b|\"c\"", 5),
            u"1|a b|\"c\"|5|90817263549081726354908172635490 6629 855896");
}

// Sets TZ for the test's duration.
class TimeZone {
 public:
  // Any existing TZ is kept so the destructor can put it back, or remove TZ if there was none.
  explicit TimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", tz, 1);
  }
  ~TimeZone() {
    if (previous_) ::setenv("TZ", previous_->c_str(), 1); else ::unsetenv("TZ");
  }

 private:
  std::optional<std::string> previous_;
};

TEST(LocalClockSeconds, CountsToTheLocalClockTimeNotUtc) {
  {
    const TimeZone tz("CST-8");  // UTC+8, no daylight saving
    // A UTC count eight hours before 1704067200 reads as exactly 1704067200 on a UTC+8 clock.
    EXPECT_EQ(platform::LocalClockSecondsAt(1704067200 - 8 * 3600), 1704067200);
  }
  {
    const TimeZone tz("EST5EDT,M3.2.0,M11.1.0");
    // Under this rule the offset is -5 hours in winter and -4 from the second Sunday of March to
    // the first Sunday of November.
    EXPECT_EQ(platform::LocalClockSecondsAt(1704067200), 1704067200 - 5 * 3600) << "winter";
    // 2024-07-01 12:00:00 UTC is 08:00:00 daylight time.
    EXPECT_EQ(platform::LocalClockSecondsAt(1719835200), 1719835200 - 4 * 3600) << "summer";
  }
  const TimeZone tz("CST-8");
  // The clock-function overload takes UTC seconds from it: 1704038400 plus 8*3600 is 1704067200.
  EXPECT_EQ(platform::LocalClockSeconds([]() -> std::int64_t { return 1704038400; }), 1704067200);
  // The real clock again: within a day of the UTC count, whatever the zone.
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  // A 26-hour bound covers offsets from UTC-12 up to UTC+14.
  EXPECT_LE(std::llabs(platform::LocalClockSeconds() - now), 26 * 3600);
}

// A wait clock that only moves when slept on.
class SteppedClock final : public platform::WaitClock {
 public:
  // Time never moves by itself. Only Sleep advances it, by exactly the milliseconds asked for, so
  // each wait ends after a known number of rounds.
  std::int64_t NowMs() override { return now; }
  void Sleep(std::uint32_t ms) override { now += ms; ++sleeps; }
  // Each round of event processing is counted and runs the test's hook, which stands in for queued
  // events arriving.
  void ProcessPendingEvents() override {
    ++rounds;
    if (onEvents) onEvents();
  }
  std::int64_t now = 123456;  // a monotonic count starts anywhere
  int sleeps = 0, rounds = 0;
  std::function<void()> onEvents;
};

TEST(WaitWhile, TimesOutOnlyAfterMoreThanFiveSecondsOfTheWaitClock) {
  SteppedClock clock;
  // WaitWhile returns false on timeout and true once the condition turns false. This condition
  // never does, so the wait sleeps 1 ms per round.
  EXPECT_FALSE(WaitWhile(clock, [] { return true; }));
  EXPECT_EQ(clock.sleeps, 5001) << "5000 ms is not yet more than 5 seconds";
  EXPECT_EQ(clock.rounds, 5001) << "events run in every round";

  // What is already queued (a connect, a reply) ends the wait before any sleep.
  SteppedClock again;
  bool arrived = false;
  again.onEvents = [&] { arrived = true; };
  // Events are processed before the condition is first checked, so the hook's change is seen
  // without any sleep.
  EXPECT_TRUE(WaitWhile(again, [&] { return !arrived; }));
  EXPECT_EQ(again.sleeps, 0);

  // A change made by an event in the very last round still ends the wait as a success.
  SteppedClock last;
  bool done = false;
  // done turns true only when the clock is exactly 5000 ms past its start. That round still runs
  // events and checks the condition before the deadline is judged.
  last.onEvents = [&] { done = last.now - 123456 == 5000; };
  EXPECT_TRUE(WaitWhile(last, [&] { return !done; }));
}

// The real wait clock: the thread sleeps until the event that ends the wait, instead of
// looking again every millisecond, and its deadline wakes it when no event comes.
TEST(WaitWhile, SleepsUntilTheEventOrTheDeadlineOnTheRealClock) {
  int argc = 1;
  char name[] = "login_flow_test";
  char* argv[] = {name, nullptr};
  // The application object gives this thread an event loop, so the single-shot timer can fire
  // during the wait.
  QCoreApplication app(argc, argv);
  platform::SystemWaitClock clock;

  bool arrived = false;
  int looks = 0;
  QTimer::singleShot(300, [&] { arrived = true; });
  EXPECT_TRUE(WaitWhile(clock, [&] {
    ++looks;
    return !arrived;
  }));
  // A 1 ms round would have looked hundreds of times in 300 ms.
  EXPECT_LT(looks, 10);

  looks = 0;
  const auto start = std::chrono::steady_clock::now();
  // The third argument shortens the timeout to 200 ms. The elapsed time must reach it while the
  // condition is still checked only a few times.
  EXPECT_FALSE(WaitWhile(
      clock,
      [&] {
        ++looks;
        return true;
      },
      200));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_LT(looks, 10);
}

class ClientStartTest : public ::testing::Test {
 protected:
  // The Launcher subfolder exists before OpenLog is called. __COMPAT_LAYER is cleared so each test
  // can see whether the start sets it, and TZ is fixed to UTC.
  void SetUp() override {
    dir_.Write("Launcher/.keep", std::string());
    OpenLog();
    ::unsetenv("__COMPAT_LAYER");
    ::setenv("TZ", "UTC0", 1);
  }
  // Both variables are removed so later tests do not inherit the layer or the fixed zone.
  void TearDown() override {
    ::unsetenv("__COMPAT_LAYER");
    ::unsetenv("TZ");
  }
  Text Log() const { return testing::LogText(dir_); }
  Text Ini() const { return dir_.TextPath() + u"version.ini"; }
  Text Key(const Text& section, const Text& key) const {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(Ini());
    return ini.GetIniKey(section, key, Text(u"<none>"));
  }

  // The client starts on the wait clock of the real program at 2024-01-01 00:00:00 UTC.
  std::int32_t Start(RecordingShell& shell, const LoginFields& fields, TextView exe) {
    return StartGameClient(Ini(), fields, exe, Services(shell));
  }
  ClientStartServices Services(ShellService& shell) {
    // The seconds source is fixed at 1704067200. With TZ at UTC0 from SetUp, that same count
    // appears in the command line.
    return ClientStartServices{shell, clock_, []() -> std::int64_t { return 1704067200; }};
  }

  ScratchDir dir_{true};
  platform::SystemWaitClock clock_;
};

TEST_F(ClientStartTest, WritesTheServerSetsTheLayerAndStartsTheClientOnce) {
  dir_.Write("version.ini",
             std::string("[GAME]\r\nName=Zelvix\r\n[SERVER]\r\nIP1=1.1.1.1\r\nIP2=9.9.9.9\r\n"
                         "[Other]\r\nx = 1\r\n"));
  RecordingShell shell;
  const LoginFields fields{42, 5800, u"10.0.0.2", u"abc"};
  EXPECT_EQ(Start(shell, fields, u"qorm.exe"), kShellSuccess);

  // Only IP1 and PORT1 of [SERVER] are written. IP2, the other sections and their keys survive the
  // rewrite.
  EXPECT_EQ(Key(u"SERVER", u"IP1"), u"10.0.0.2");
  EXPECT_EQ(Key(u"SERVER", u"PORT1"), u"5800");
  EXPECT_EQ(Key(u"SERVER", u"IP2"), u"9.9.9.9");
  EXPECT_EQ(Key(u"GAME", u"Name"), u"Zelvix");
  EXPECT_EQ(Key(u"Other", u"x"), u"1");
  // The layer is set in the launcher's own environment, which the client inherits, as env.txt
  // shows in the real-shell test.
  EXPECT_EQ(GetEnv(u"__COMPAT_LAYER"), u"WIN7RTM 16BITCOLOR");

  // One recorded call means a single launch with no retry.
  ASSERT_EQ(shell.Calls().size(), 1u);
  const auto& call = shell.Calls()[0];
  EXPECT_TRUE(call.execute);
  EXPECT_EQ(call.owner, nullptr);
  EXPECT_EQ(call.verb, u"");
  EXPECT_EQ(call.file, u"qorm.exe");
  EXPECT_EQ(call.parameters, u"42|abc|1704067200|90817263549081726354908172635490 6629 855896");
  EXPECT_EQ(call.directory, u"");
  EXPECT_EQ(call.showMode, SW_SHOWNORMAL);
  // The token abc appears in the parameters followed by '|', and that text must not reach the log.
  EXPECT_EQ(Log().find(u"abc|"), Text::npos) << "the session token stays out of the log";
}

TEST_F(ClientStartTest, MissingClientAndUnwritableIniAreLoggedNotRaised) {
  // version.ini is a folder: the write fails and the start still happens.
  dir_.Write("version.ini/x", std::string());
  // The constructor argument is the result the recording shell reports. Start returns it unchanged
  // and the log line includes it.
  RecordingShell shell(2);
  EXPECT_EQ(Start(shell, LoginFields{1, 1, u"h", u"t"}, u"missing.exe"), 2);
  EXPECT_EQ(shell.Calls().size(), 1u);
  EXPECT_NE(Log().find(u"StartClient: missing.exe could not be started (2)"), Text::npos)
      << ToUtf8(Log());
}

TEST_F(ClientStartTest, WhatTheShellSaysAboutAStartIsLogged) {
  RecordingShell shell(31);
  // A non-empty first note is appended to the failure line. In the next start, a non-empty second
  // note is logged as its own line before the start's line.
  shell.SetNotes({u"Wine is not installed", u"", u"", u"", nullptr});
  EXPECT_EQ(Start(shell, LoginFields{1, 1, u"h", u"t"}, u"qorm.exe"), 31);
  EXPECT_NE(Log().find(u"StartClient: qorm.exe could not be started (31): Wine is not installed"),
            Text::npos)
      << ToUtf8(Log());

  shell.SetResult(kShellSuccess);
  shell.SetNotes({u"", u"Wine gives the game code page 1252", u"", u"", nullptr});
  EXPECT_EQ(Start(shell, LoginFields{1, 1, u"h", u"t"}, u"qorm.exe"), kShellSuccess);
  const Text log = Log();
  const auto warning = log.find(u"StartClient: Wine gives the game code page 1252");
  ASSERT_NE(warning, Text::npos) << ToUtf8(log);
  // rfind picks the latest start line, since the first start logged one too.
  EXPECT_LT(warning, log.rfind(u"StartClient: qorm.exe"));
}

TEST_F(ClientStartTest, RealShellRunsTheClientWithoutAShell) {
  // A script that records its arguments; the ";" of a hostile text must stay an argument.
  dir_.Write("client.sh", std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n"
                                      "printf '%s' \"$__COMPAT_LAYER\" > env.txt\n"));
  // Owner read, write and execute let the script be run directly.
  std::filesystem::permissions(dir_.Path() / "client.sh", std::filesystem::perms::owner_all);
  PlatformShell shell;
  // The real shell reports success as a value above 32, following the ShellExecute convention.
  EXPECT_GT(StartGameClient(Ini(), LoginFields{7, 1, u"h", u"x;touch_pwned"}, u"./client.sh",
                            Services(shell)),
            32);
  // The script writes args.txt before env.txt, so once env.txt exists the arguments are complete.
  // The extra 50 ms lets env.txt's own write finish.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir_.Path() / "env.txt"); ++i)
    clock_.Sleep(10);
  clock_.Sleep(50);
  const Bytes args = dir_.Read("args.txt");
  // Only blanks split arguments: the ';' text stays inside the second argument, and the fixed tail
  // becomes three arguments.
  EXPECT_EQ(std::string(args.begin(), args.end()),
            "7|x;touch_pwned|1704067200|90817263549081726354908172635490\n6629\n855896\n");
  const Bytes env = dir_.Read("env.txt");
  EXPECT_EQ(std::string(env.begin(), env.end()), "WIN7RTM 16BITCOLOR");
  // No file named after the text behind ';' exists, so that text was never run as a command.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "touch_pwned"));
}

}  // namespace
}  // namespace launcher
