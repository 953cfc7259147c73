// The login and registration sequence against a recording view, without a window or a server:
// what the view is asked for and told, in order, for input refused before any connection, a
// request that cannot be built, a server that never answers, a socket error while connecting,
// and presses that arrive while an exchange runs. A wait clock that only moves when slept on
// makes each five-second limit instant.
#include "account/account_flow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/game_start.h"
#include "account/reply_wait.h"
#include "base/utf.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "net/net_test_support.h"
#include "net/socket_control.h"
#include "platform/event_loop.h"
#include "testkit/log_reader.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "util/dialogs.h"

namespace launcher {
namespace {

using testing::RecordingShell;
using testing::ScratchDir;
namespace id = text_id;

void App() {
  static int argc = 1;
  static char name[] = "account_flow_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's objects must not be torn down among the program's static ones.
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// A wait clock that only moves when slept on; `onEvents` stands for what arrives meanwhile.
// With `realSleep` each step also sleeps a real millisecond, for a peer on loopback.
class SteppedClock final : public platform::WaitClock {
 public:
  std::int64_t NowMs() override { return now; }
  void Sleep(std::uint32_t ms) override {
    now += ms;
    if (realSleep) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void ProcessPendingEvents() override {
    if (onEvents) onEvents();
  }
  std::int64_t now = 1000;
  bool realSleep = false;
  std::function<void()> onEvents;

 private:
};

// The window's side, recorded as one line per call.
class RecordingView final : public AccountView {
 public:
  ServerFields ServerFieldsNow() const override {
    calls.push_back("server fields");
    return server;
  }
  AccountFields AccountFieldsNow() const override {
    calls.push_back("account fields");
    return account;
  }
  RegistrationInput RegistrationFieldsNow() const override {
    calls.push_back("registration fields");
    return registration;
  }
  bool MaleSelected() const override { return true; }
  Text RereadGameVersion() override {
    calls.push_back("reread version");
    return version;
  }
  Text GameVersion() const override { return version; }
  void SaveAccountSettings() override { calls.push_back("save"); }
  std::int32_t Tell(TextView text, std::int32_t style) override {
    calls.push_back("tell " + std::to_string(style) + " " + ToUtf8(text));
    return answer;
  }
  void SetBusyPointer(bool busy) override { calls.push_back(busy ? "busy" : "not busy"); }
  void PutNewAccount(TextView newId) override { calls.push_back("new account " + ToUtf8(newId)); }
  void FocusPassword() override { calls.push_back("focus password"); }

  ServerFields server{u"127.0.0.1", u"no port", false};
  AccountFields account{u"player", u"secret"};
  RegistrationInput registration{u"newbie", u"pw", u"pw", u"Nick", u"", u"127.0.0.1", u"no port"};
  Text version = u"1.2.3";
  std::int32_t answer = IDOK;  // the button every box is answered with
  mutable std::vector<std::string> calls;
};

class AccountFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  std::string Warning(std::int32_t textId) const {
    return "tell " + std::to_string(MB_OK | MB_ICONWARNING) + " " +
           ToUtf8(LookupText(TextSource{appPath_, language_}, textId));
  }
  // The flow's services: the test's folder, language, settings, boxes, shell and clock.
  AccountServices Services() {
    return AccountServices{appPath_, language_, settings_, boxes_, shell_, clock_};
  }

  ScratchDir dir_{true};
  Text appPath_ = dir_.TextPath();
  CurrentLanguage language_;
  LauncherSettings settings_;
  testing::RecordingMessageBox boxes_;
  RecordingShell shell_;
  SteppedClock clock_;
  RecordingView view_;
  AccountFlow flow_{view_, Services()};
};

TEST_F(AccountFlowTest, RefusedInputIsToldBeforeAnyConnection) {
  struct Case {
    const char* name;
    bool registration;
    std::function<void(RecordingView&)> type;
    std::int32_t told;
  };
  const Case cases[] = {
      {"login id character", false, [](RecordingView& v) { v.account.id = u"a b"; },
       id::kIdBadCharacter},
      {"login password length", false,
       [](RecordingView& v) { v.account.password = u"12345678901234567"; }, id::kPasswordTooLong},
      {"registration nickname missing", true,
       [](RecordingView& v) { v.registration.nickname = u""; }, id::kFormIncomplete},
      {"registration passwords differ", true,
       [](RecordingView& v) { v.registration.password2 = u"PW"; }, id::kRegisterPasswordsDiffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    c.type(view);
    AccountFlow flow(view, Services());
    if (c.registration) {
      flow.SubmitRegistration();
      EXPECT_EQ(view.calls, (std::vector<std::string>{"registration fields", Warning(c.told)}));
    } else {
      flow.StartLogin();
      // The login saves what was typed first, whatever it holds.
      EXPECT_EQ(view.calls, (std::vector<std::string>{"save", "account fields", Warning(c.told)}));
    }
    EXPECT_EQ(flow.socket().State(), sckClosed);
    EXPECT_FALSE(flow.Running());
  }
}

TEST_F(AccountFlowTest, ARequestThatCannotBeBuiltIsToldWithTheEncodersWords) {
  view_.version = Text(256, u'9');  // one byte over a short field
  flow_.StartLogin();
  ASSERT_EQ(view_.calls.size(), 4u);
  EXPECT_EQ(view_.calls[2], "reread version");
  EXPECT_EQ(view_.calls[3].rfind("tell " + std::to_string(MB_OK | MB_ICONWARNING) + " ", 0), 0u)
      << view_.calls[3];
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "busy"), 0)
      << "nothing was sent, so nothing was waited for";
}

// A port that is no number makes the connection fail at once; the wait then runs to its limit.
TEST_F(AccountFlowTest, AServerThatNeverAnswersIsToldAfterTheConnectionWait) {
  flow_.StartLogin();
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"save", "account fields", "reread version", "busy",
                                      "server fields", Warning(id::kNoReply), "not busy"}));
  EXPECT_GT(clock_.now - 1000, kAccountWaitMs);
  EXPECT_LE(clock_.now - 1000, kAccountWaitMs + 1);
  EXPECT_EQ(flow_.ReplyState(), 0);
  EXPECT_TRUE(shell_.Calls().empty());

  view_.calls.clear();
  flow_.SubmitRegistration();
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"registration fields", "reread version", "busy",
                                      "server fields", Warning(id::kNoReply), "not busy"}));
}

// The socket's error during the connection wait is told once, by the error handler; the login
// then ends without a time-out message and without starting the client.
TEST_F(AccountFlowTest, ASocketErrorWhileConnectingEndsTheLoginWithItsOwnMessage) {
  clock_.onEvents = [&] {
    clock_.onEvents = nullptr;
    flow_.SocketError(10061, u"Connection refused", 0);
  };
  flow_.StartLogin();
  EXPECT_EQ(view_.calls,
            (std::vector<std::string>{"save", "account fields", "reread version", "busy",
                                      "server fields", Warning(id::kSocketError), "not busy"}));
  EXPECT_EQ(flow_.ReplyState(), -1);
  EXPECT_EQ(clock_.now, 1000) << "the wait ended in its first round";
  EXPECT_TRUE(shell_.Calls().empty());
}

// Presses that arrive while the server is waited on are ignored: one exchange, one message.
TEST_F(AccountFlowTest, PressesDuringAnExchangeAreIgnored) {
  int rounds = 0;
  clock_.onEvents = [&] {
    if (++rounds != 2) return;
    EXPECT_TRUE(flow_.Running());
    flow_.StartLogin();
    flow_.SubmitRegistration();
  };
  flow_.StartLogin();
  EXPECT_FALSE(flow_.Running());
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "account fields"), 1);
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), "registration fields"), 0);
  EXPECT_EQ(std::count(view_.calls.begin(), view_.calls.end(), Warning(id::kNoReply)), 1);

  // Once it is over, the next press runs.
  clock_.onEvents = nullptr;
  view_.calls.clear();
  flow_.SubmitRegistration();
  EXPECT_EQ(view_.calls.front(), "registration fields");
}

// While the flow waits, a peer on loopback accepts its connection and answers its one request
// with `reply`. `peer` outlives the exchange, so a test can see whether the flow kept it open.
void AnswerOnce(AccountFlow& flow, SteppedClock& clock, testing::RawListener& listener,
                testing::RawSocket& peer, Bytes reply) {
  auto answered = std::make_shared<bool>(false);
  clock.realSleep = true;
  clock.onEvents = [&flow, &listener, &peer, reply = std::move(reply), answered] {
    QCoreApplication::processEvents();
    if (!peer.Valid() && flow.socket().State() == sckConnected) {
      peer = listener.Accept();
    } else if (peer.Valid() && !*answered) {
      const Bytes head = peer.ReceiveExactly(4);
      peer.ReceiveExactly(head[2] | (head[3] << 8));
      peer.SendAll(reply);
      *answered = true;
    }
  };
}

// A server on loopback that answers the one request with `reply`: the flow carries out the
// acceptance through the view in the order the player sees it.
TEST_F(AccountFlowTest, AcceptancesAreCarriedOutThroughTheViewInOrder) {
  struct Case {
    const char* name;
    bool registration;
    Bytes reply;
    std::vector<std::string> after;  // the calls after the server fields
    std::size_t clientStarts;
  };
  // Login acceptance: code 0, launch number 42, port 5800, address, launch text.
  // clang-format off
  const Bytes login = {0xFF, 0x01, 0x14, 0x00,  0x00, 42, 0, 0, 0,  0xA8, 0x16,
                       8, '1', '0', '.', '0', '.', '0', '.', '2',  3, 'a', 'b', 'c'};
  // clang-format on
  const Bytes registration = {0xFF, 0x02, 0x01, 0x00, 0x00};
  const std::string told = "tell " + std::to_string(MB_OK | MB_ICONINFORMATION) + " " +
                           ToUtf8(LookupText(TextSource{appPath_, language_}, id::kRegisterDone));
  const Case cases[] = {
      {"login", false, login, {"not busy"}, 1},
      {"registration", true, registration,
       {"new account newbie", "save", told, "focus password", "not busy"}, 0},
      {"a registration's acceptance for a login", false, registration,
       {Warning(id::kUnknownReply), "not busy"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RawListener listener;
    testing::RawSocket peer;
    RecordingShell shell;
    RecordingView view;
    view.server.serverPort = FromUtf8(std::to_string(listener.Port()));
    AccountFlow flow(view,
                     AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
    AnswerOnce(flow, clock_, listener, peer, c.reply);
    if (c.registration) {
      flow.SubmitRegistration();
    } else {
      flow.StartLogin();
    }
    const auto server = std::find(view.calls.begin(), view.calls.end(), "server fields");
    ASSERT_NE(server, view.calls.end());
    EXPECT_EQ(std::vector<std::string>(server + 1, view.calls.end()), c.after);
    EXPECT_EQ(flow.ReplyState(), 1);
    ASSERT_EQ(shell.Calls().size(), c.clientStarts);
    if (c.clientStarts > 0) {
      EXPECT_EQ(shell.Calls()[0].parameters.substr(0, 7), u"42|abc|");
    }
    // The registration keeps its connection; the login closes it.
    EXPECT_EQ(flow.socket().State() == sckConnected, c.registration);
  }
}


// Before anything is sent, the flow asks whether the client could start at all; when not, the
// player is told why (in the built-in words when the language file lacks them) and the server
// is never contacted. The checks of what was typed still come first.
TEST_F(AccountFlowTest, AClientThatCannotStartIsToldBeforeTheLoginIsSent) {
  struct Case {
    platform::StartCheck check;
    std::string told;
  };
  const Case cases[] = {
      {{platform::StartProblem::Wine32Missing, "/usr/lib/wine/wine", {}, {}},
       "The game is a 32-bit Windows program, and Wine's 32-bit part is not installed "
       "(/usr/lib/wine/wine is missing). Install the package wine32 (on Debian, as root: dpkg "
       "--add-architecture i386 && apt-get update && apt-get install wine32:i386), then start "
       "again."},
      {{platform::StartProblem::WineMissing, "", {}, {}},
       "The game is a Windows program and needs Wine, which is not installed. Install the "
       "package wine (as root: apt-get install wine), or set WINE to the Wine program, then "
       "start again."},
      {{platform::StartProblem::PrefixWithout32Bit, "/home/p/.wine", {}, {}},
       "The Wine prefix /home/p/.wine was made without Wine's 32-bit part and cannot run this "
       "32-bit game. Set it aside (for example: mv /home/p/.wine /home/p/.wine.64bit); Wine "
       "makes a new one at the next start."},
      {{platform::StartProblem::ProgramMissing, "/games/qorm.exe", {}, {}},
       "The game program /games/qorm.exe is missing. Put the game's files back into the game "
       "folder (reinstall the game if need be), or set Client in section [EXE] of "
       "Launcher/launcher.ini to the game's program."},
  };
  settings_.ClientExe = u"qorm.exe";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    RecordingView view;
    RecordingShell shell;
    shell.SetCheck(c.check);
    AccountFlow flow(view, AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
    flow.StartLogin();
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{"save", "account fields", "reread version",
                                        "tell " + std::to_string(MB_OK | MB_ICONWARNING) + " " +
                                            c.told}));
    EXPECT_EQ(shell.Checked(), std::vector<Text>{u"qorm.exe"});
    EXPECT_TRUE(shell.Calls().empty());
    EXPECT_EQ(flow.socket().State(), sckClosed);
  }

  RecordingView typedWrong;
  typedWrong.account.id = u"a b";
  RecordingShell shell;
  shell.SetCheck({platform::StartProblem::WineMissing, "", {}, {}});
  AccountFlow flow(typedWrong,
                   AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
  flow.StartLogin();
  EXPECT_EQ(typedWrong.calls, (std::vector<std::string>{"save", "account fields",
                                                        Warning(id::kIdBadCharacter)}));
  EXPECT_TRUE(shell.Checked().empty());
}

// A login the server accepts, against a peer on loopback; the client start goes to `shell`.
void AcceptLogin(AccountFlow& flow, SteppedClock& clock, testing::RawListener& listener) {
  // clang-format off
  const Bytes login = {0xFF, 0x01, 0x14, 0x00,  0x00, 42, 0, 0, 0,  0xA8, 0x16,
                       8, '1', '0', '.', '0', '.', '0', '.', '2',  3, 'a', 'b', 'c'};
  // clang-format on
  testing::RawSocket peer;
  AnswerOnce(flow, clock, listener, peer, login);
  flow.StartLogin();
  clock.onEvents = nullptr;
}

// The started client is watched: a failing end in its first seconds is told with how it ended
// and the last lines of the game log, and Yes opens the log; a clean or late end is not told.
TEST_F(AccountFlowTest, AnEarlyFailingEndIsToldWithTheGameLog) {
  std::string wineLog;
  for (int i = 0; i < 12; ++i) wineLog += "0040:err:ole:start_rpcss Failed to open RpcSs\n";
  const std::string importLine =
      "0024:err:module:import_dll Library gamedep.dll (which is needed by "
      "L\"Z:\\\\games\\\\qorm.exe\") not found";
  const std::string statusLine =
      "0024:err:module:LdrInitializeThunk Importing dlls for L\"Z:\\\\games\\\\qorm.exe\" "
      "failed, status c0000135";
  struct Case {
    const char* name;
    platform::ProgramEnd end;
    std::string log;
    std::int32_t answer;
    std::vector<std::string> shown;  // pieces of the message; empty: no message
  };
  const Case cases[] = {
      {"status 3 after stderr", {false, 3, 800}, "starting\nno game server here\n", IDYES,
       {"(exit status 3)", "\n\nstarting\nno game server here\n\n"}},
      {"killed by a signal", {true, 9, 1200}, "", IDNO, {"(signal 9 (SIGKILL))", "\n\n—\n\n"}},
      {"Wine's loader status, its lines further up", {false, 53, 2500},
       importLine + "\n" + statusLine + "\n" + wineLog, IDNO,
       {"(Wine status c0000135, exit status 53)", importLine + "\n" + statusLine + "\n…\n"}},
      {"Wine's loader status with status 0", {false, 0, 2500}, statusLine + "\n", IDNO,
       {"(Wine status c0000135)"}},
      {"a clean end", {false, 0, 900}, "bye\n", IDNO, {}},
      {"a failing end after the first seconds", {false, 3, kEarlyEndMs + 1}, "x\n", IDNO, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.Write("Launcher/Game.log", c.log);
    const Text logPath = appPath_ + u"Launcher/Game.log";
    auto game = std::make_shared<platform::ProcessWatch>(ToUtf8(logPath));
    RecordingShell shell;
    shell.SetNotes({u"", u"", logPath, u"", game});
    RecordingView view;
    view.answer = c.answer;
    testing::RawListener listener;
    view.server.serverPort = FromUtf8(std::to_string(listener.Port()));
    AccountFlow flow(view, AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
    AcceptLogin(flow, clock_, listener);
    ASSERT_EQ(shell.Calls().size(), 1u);
    view.calls.clear();
    game->Report(c.end);
    if (c.shown.empty()) {
      EXPECT_TRUE(view.calls.empty());
      continue;
    }
    ASSERT_EQ(view.calls.size(), 1u);
    const std::string& told = view.calls[0];
    const std::string start =
        "tell " + std::to_string(MB_YESNO | MB_ICONERROR) + " The game ended at once";
    EXPECT_EQ(told.rfind(start, 0), 0u) << told;
    for (const std::string& piece : c.shown) {
      EXPECT_NE(told.find(piece), std::string::npos) << piece << "\nin\n" << told;
    }
    EXPECT_NE(told.find(ToUtf8(logPath) + " now?"), std::string::npos) << told;
    // Yes opens the log with the desktop's program.
    ASSERT_EQ(shell.Calls().size(), c.answer == IDYES ? 2u : 1u);
    if (c.answer == IDYES) {
      EXPECT_FALSE(shell.Calls()[1].execute);
      EXPECT_EQ(shell.Calls()[1].file, logPath);
    }
  }
}

// A game that echoes its command line puts the session token into its own log; the lines the
// launcher copies into its activity log carry it masked.
TEST_F(AccountFlowTest, TheLogLinesOfAnEarlyEndKeepTheSessionTokenOut) {
  dir_.Write("Launcher/Game.log", std::string("args: 42|abc|1704067200|x\nno server\n"));
  const Text logPath = appPath_ + u"Launcher/Game.log";
  auto game = std::make_shared<platform::ProcessWatch>(ToUtf8(logPath));
  RecordingShell shell;
  shell.SetNotes({u"", u"", logPath, u"", game});
  RecordingView view;
  view.answer = IDNO;
  testing::RawListener listener;
  view.server.serverPort = FromUtf8(std::to_string(listener.Port()));
  AccountFlow flow(view, AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
  AcceptLogin(flow, clock_, listener);
  game->Report({false, 3, 800});
  const std::string log = ToUtf8(testing::LogText(dir_));
  EXPECT_NE(log.find("args: 42|***|1704067200|x"), std::string::npos) << log;
  EXPECT_EQ(log.find("42|abc|"), std::string::npos) << log;
}

TEST_F(AccountFlowTest, AClientThatCouldNotBeStartedIsToldTheSameWay) {
  RecordingShell shell(31);
  shell.SetNotes({u"/usr/bin/wine could not be started: Exec format error", u"",
                  u"/g/Launcher/Game.log", u"", nullptr});
  view_.answer = IDYES;
  testing::RawListener listener;
  view_.server.serverPort = FromUtf8(std::to_string(listener.Port()));
  AccountFlow flow(view_, AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
  AcceptLogin(flow, clock_, listener);
  EXPECT_EQ(view_.calls.back(),
            "tell " + std::to_string(MB_YESNO | MB_ICONERROR) +
                " The game could not be started: /usr/bin/wine could not be started: Exec format "
                "error. Check the game's files and Wine, then start again. Open the game log "
                "/g/Launcher/Game.log now?");
  ASSERT_EQ(shell.Calls().size(), 2u);
  EXPECT_EQ(shell.Calls()[1].file, u"/g/Launcher/Game.log");
}

// The client removed after the check before the login passed: the start fails before any game
// log exists, and the player hears the check's cause and fix, not a bare error number.
TEST_F(AccountFlowTest, AClientGoneSinceTheCheckIsToldAsTheCheckTellsIt) {
  RecordingShell shell(2);
  shell.SetLaterCheck(1, {platform::StartProblem::ProgramMissing, "", {}, {}});
  testing::RawListener listener;
  view_.server.serverPort = FromUtf8(std::to_string(listener.Port()));
  AccountFlow flow(view_, AccountServices{appPath_, language_, settings_, boxes_, shell, clock_});
  AcceptLogin(flow, clock_, listener);
  ASSERT_EQ(shell.Checked().size(), 2u);
  const std::string told = view_.calls.back();
  EXPECT_EQ(told.rfind("tell " + std::to_string(MB_OK | MB_ICONERROR) + " The game program ", 0),
            0u)
      << told;
  EXPECT_NE(told.find("is missing"), std::string::npos) << told;
}

}  // namespace
}  // namespace launcher
