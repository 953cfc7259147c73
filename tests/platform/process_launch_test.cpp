// Starting programs without a shell, and telling addresses from local paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "base/utf.h"
#include "platform/desktop_open.h"
#include "platform/process_launch.h"
#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher::platform {
namespace {

using launcher::testing::B;
using launcher::testing::ScratchDir;

TEST(SplitParameters, SplitsAtBlanksAndDropsEmptyPieces) {
  struct Case {
    Text parameters;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {u"", {}},
      {u"a", {"a"}},
      {u"1 192.168.1.5 6 ?x=1&y=2", {"1", "192.168.1.5", "6", "?x=1&y=2"}},
      {u"  a  b ", {"a", "b"}},
      {u"$(rm -rf /) ;`id`", {"$(rm", "-rf", "/)", ";`id`"}},  // shell syntax stays text
      {u"名前 x", {"名前", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitParameters(c.parameters), c.args);
}

// Waits for a file that a detached child writes.
std::string WaitForFile(const std::filesystem::path& file) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find("END") != std::string::npos) return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "timed out";
}

TEST(StartProgram, RunsANativeProgramWithArgumentsDirectoryAndEnvironment) {
  ScratchDir dir(true);
  dir.Write("client.sh",
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
            "echo \"$__COMPAT_LAYER\"; echo END; } > out.txt\n");
  ::chmod((dir.Path() / "client.sh").c_str(), 0755);
  ::setenv("__COMPAT_LAYER", "WIN7RTM 16BITCOLOR", 1);
  EXPECT_EQ(StartProgram(u"client.sh", u"7 $HOME `id` a\\b", u"").code, 42);
  ::unsetenv("__COMPAT_LAYER");
  EXPECT_EQ(WaitForFile(dir.Path() / "out.txt"),
            std::filesystem::canonical(dir.Path()).string() +
                "\n[7]\n[$HOME]\n[`id`]\n[a\\b]\nWIN7RTM 16BITCOLOR\nEND\n");
}

TEST(StartProgram, ReportsMissingForbiddenAndUnrunnablePrograms) {
  ScratchDir dir(true);
  dir.Write("plain.sh", "#!/bin/sh\n");  // not executable
  dir.Write("data.bin", "just data");
  dir.Write("game.exe", "MZ\x90\x00");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", dir.Path().c_str(), 1);  // no wine here
  EXPECT_EQ(StartProgram(u"missing.exe", u"", u"").code, 2);
  EXPECT_EQ(StartProgram(u"", u"", u"").code, 2);
  EXPECT_EQ(StartProgram(u"plain.sh", u"", u"").code, 5);
  EXPECT_EQ(StartProgram(u"data.bin", u"", u"").code, 31);
  const ProgramStart noWine = StartProgram(u"game.exe", u"", u"");
  EXPECT_EQ(noWine.code, 31);
  EXPECT_NE(noWine.failure.find(u"Wine is not installed"), Text::npos);
  ::setenv("WINE", "/nowhere/wine-9", 1);
  const ProgramStart badWine = StartProgram(u"game.exe", u"", u"");
  EXPECT_EQ(badWine.code, 31);
  EXPECT_NE(badWine.failure.find(u"WINE (/nowhere/wine-9)"), Text::npos);
  ::unsetenv("WINE");
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(StartProgram, RunsAWindowsProgramThroughWineFromThePath) {
  ScratchDir dir(true);
  dir.Write("bin/wine",
            "#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > wine.txt\n");
  ::chmod((dir.Path() / "bin/wine").c_str(), 0755);
  dir.Write("Game.exe", "MZ\x90\x00");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", (dir.Path() / "bin").c_str(), 1);
  EXPECT_EQ(StartProgram(u"Game.exe", u"x y", u"").code, 42);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(WaitForFile(dir.Path() / "wine.txt"),
            "[" + std::filesystem::canonical(dir.Path()).string() + "/Game.exe]\n[x]\n[y]\nEND\n");
}

// A stand-in Wine that records its arguments and the overrides it was given.
constexpr const char* kRecordingWine =
    "#!/bin/sh\n{ for a in \"$@\"; do echo \"[$a]\"; done; "
    "echo \"overrides=${WINEDLLOVERRIDES-unset}\"; echo END; } > wine.txt\n";

TEST(StartProgram, TheFolderProxyLoadsFirstAndWineComesFromTheWineVariable) {
  struct Case {
    bool proxyInFolder;
    const char* playerOverrides;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {true, nullptr, "overrides=d3d8=n,b"},
      {true, "mscoree=;d3d9=b", "overrides=mscoree=;d3d9=b;d3d8=n,b"},
      {true, "d3d8=b", "overrides=d3d8=b"},  // the player's own entry for d3d8 wins
      {false, nullptr, "overrides=unset"},
      {false, "d3d9=b", "overrides=d3d9=b"},
  };
  for (const Case& c : cases) {
    ScratchDir dir(true);
    dir.Write("tools/my-wine", kRecordingWine);
    ::chmod((dir.Path() / "tools/my-wine").c_str(), 0755);
    dir.Write("game/Game.exe", "MZ\x90\x00");
    if (c.proxyInFolder) dir.Write("game/D3D8.DLL", "MZ");  // Wine finds DLLs in any case
    ::setenv("WINE", (dir.Path() / "tools/my-wine").c_str(), 1);
    if (c.playerOverrides) {
      ::setenv("WINEDLLOVERRIDES", c.playerOverrides, 1);
    } else {
      ::unsetenv("WINEDLLOVERRIDES");
    }
    EXPECT_EQ(StartProgram(u"game/Game.exe", u"1|a|2|x 6629 855896", u"").code, 42);
    ::unsetenv("WINE");
    ::unsetenv("WINEDLLOVERRIDES");
    EXPECT_EQ(WaitForFile(dir.Path() / "wine.txt"),
              "[" + std::filesystem::canonical(dir.Path()).string() +
                  "/game/Game.exe]\n[1|a|2|x]\n[6629]\n[855896]\n" + c.expected + "\nEND\n")
        << c.expected;
    // The launcher's own environment is left as it was.
    EXPECT_EQ(std::getenv("WINEDLLOVERRIDES"), nullptr);
  }
}

TEST(WithProxyOverride, AddsTheProxyUnlessThePlayerNamedIt) {
  const struct {
    Text in, out;
  } cases[] = {
      {u"", u"d3d8=n,b"},
      {u"mscoree=", u"mscoree=;d3d8=n,b"},
      {u"a=b;", u"a=b;d3d8=n,b"},
      {u"d3d9,d3d8=b", u"d3d9,d3d8=b"},
      {u"D3D8.dll=n", u"D3D8.dll=n"},
      {u"c:\\x\\d3d8=n", u"c:\\x\\d3d8=n"},
      {u"d3d8x=b;xd3d8=n", u"d3d8x=b;xd3d8=n;d3d8=n,b"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithProxyOverride(c.in), c.out) << ToUtf8(c.in);
}

TEST(WineAnsiCodePage, FollowsTheCharacterLocaleOnlyWhenItIsInstalled) {
  const auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto lcAll = saved("LC_ALL"), lcCtype = saved("LC_CTYPE"), lang = saved("LANG"),
             lcMessages = saved("LC_MESSAGES");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  ::unsetenv("LC_MESSAGES");
  std::string missing;
  ::setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(WineAnsiCodePage(missing), 1252u);
  EXPECT_EQ(missing, "");
  ::setenv("LANG", "zz_QQ.UTF-8", 1);  // no such locale anywhere
  EXPECT_EQ(WineAnsiCodePage(missing), 1252u);
  EXPECT_EQ(missing, "zz_QQ.UTF-8");

  // The launcher on a Chinese system writes 936; a Wine that gives 1252 is worth a log line.
  ScratchDir dir(true);
  dir.Write("bin/wine", kRecordingWine);
  ::chmod((dir.Path() / "bin/wine").c_str(), 0755);
  dir.Write("Game.exe", "MZ\x90\x00");
  const std::string path = saved("PATH").value_or("");
  ::setenv("PATH", (dir.Path() / "bin").c_str(), 1);
  SetSystemLangIdForTesting(0x0804);
  ::setenv("LANG", "zz_QQ.UTF-8", 1);
  EXPECT_EQ(StartProgram(u"Game.exe", u"x", u"").localeNote,
            u"Wine gives the game code page 1252, the launcher writes code page 936: the "
            u"locale zz_QQ.UTF-8 is not installed");
  EXPECT_NE(WaitForFile(dir.Path() / "wine.txt"), "timed out");
  std::filesystem::remove(dir.Path() / "wine.txt");
  SetSystemLangIdForTesting(0x0409);
  EXPECT_EQ(StartProgram(u"Game.exe", u"x", u"").localeNote, u"");
  EXPECT_NE(WaitForFile(dir.Path() / "wine.txt"), "timed out");
  SetSystemLangIdForTesting(std::nullopt);
  ::setenv("PATH", path.c_str(), 1);
  for (const auto& [name, value] : {std::pair{"LC_ALL", lcAll}, {"LC_CTYPE", lcCtype},
                                    {"LANG", lang}, {"LC_MESSAGES", lcMessages}}) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
}

TEST(DesktopOpen, TellsAddressesFromLocalPaths) {
  struct Case {
    Text target;
    bool url;
  };
  const Case cases[] = {
      {u"http://lan.example/setup.exe", true}, {u"https://x", true},
      {u"ftp://x/y", true},                    {u"mailto:a@b", true},
      {u"C:\\Games\\setup.msi", false},        {u"installcontrol.msi", false},
      {u"./a:b", false},                       {u"javascript:alert(1)", false},
      {u"1http://x", false},                   {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeUrl(c.target), c.url) << ToUtf8(c.target);
}

TEST(DesktopOpen, AMissingLocalFileIsAFailure) {
  ScratchDir dir(true);
  EXPECT_EQ(OpenWithDesktop(u"installcontrol.msi"), 2);
  EXPECT_EQ(OpenWithDesktop(u"sub\\installcontrol.msi"), 2);
  EXPECT_EQ(OpenWithDesktop(u""), 2);
}

// The desktop's opener is xdg-open: a stand-in on PATH shows what the player is told when it is
// missing, when it gives up at once, and that a slow one (a browser it waits for) is success
// and is left running.
TEST(DesktopOpen, TheOpenersEndDecidesAndItsWordsAreKept) {
  // The launcher's event loop is what lets go of an opener left running; the test has one too.
  int argc = 1;
  char name[] = "process_launch_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ScratchDir dir;
  const std::string url = "http://dl.example/zelvix-1.1.exe";
  struct Row {
    const char* name;
    const char* script;  // none: no xdg-open on PATH
    std::int32_t result;
    OpenProblem problem;
    Text detail;
  } rows[] = {
      {"missing", nullptr, 31, OpenProblem::NoOpener, u""},
      {"gives up", "echo \"$1\" > \"$0.seen\"; echo 'noise' >&2\n"
                   "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3\n",
       31, OpenProblem::OpenerFailed,
       u"xdg-open ended with status 3: xdg-open: no method available for opening "
       u"'http://dl.example/zelvix-1.1.exe'"},
      {"opens", "echo \"$1\" > \"$0.seen\"\n", 42, OpenProblem::None, u""},
      {"slow", "echo \"$1\" > \"$0.seen\"; /bin/sleep 0.8; echo later > \"$0.after\"\n", 42,
       OpenProblem::None, u""},
  };
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path bin = dir.Path() / row.name;
    std::filesystem::create_directories(bin);
    if (row.script != nullptr) {
      dir.Write(std::string(row.name) + "/xdg-open", std::string("#!/bin/sh\n") + row.script);
      std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", bin.c_str(), 1);
    DesktopOpenFailure failure{OpenProblem::NoOpener, u"stale"};
    const std::int32_t result = OpenWithDesktop(FromUtf8(url), &failure, 300);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(failure.problem, row.problem);
    EXPECT_EQ(ToUtf8(failure.detail), ToUtf8(row.detail));
    if (row.script != nullptr) {
      std::ifstream seen(bin / "xdg-open.seen");
      std::string passed;
      std::getline(seen, passed);
      EXPECT_EQ(passed, url) << "the address reaches the opener as one argument";
    }
  }
  // The slow opener was not stopped when the launcher stopped watching it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!std::filesystem::exists(dir.Path() / "slow/xdg-open.after") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "slow/xdg-open.after"));
  // Its end reaches the event loop, which lets go of what watched it.
  QElapsedTimer settling;
  settling.start();
  while (settling.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// ---- the game log and the watch ----

// Polls the started program until it ends (at most 20 s).
bool WaitForEnd(ProcessWatch& watch) {
  for (int i = 0; i < 2000; ++i) {
    if (watch.Poll()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The log as the copier leaves it: read once it has kept its size for 100 ms (at most 10 s).
std::string SettledLog(const std::filesystem::path& log) {
  std::string last = "-";
  for (int i = 0; i < 100; ++i) {
    std::ifstream in(log, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (now == last && !now.empty()) return now;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return last;
}

ProgramStart StartScript(ScratchDir& dir, const std::string& body,
                         const std::string& name = "client.sh") {
  dir.Write(name, "#!/bin/sh\n" + body);
  ::chmod((dir.Path() / name).c_str(), 0755);
  return StartProgram(FromUtf8(name), u"", u"");
}

TEST(GameLog, TheClientWritesAFreshOwnerOnlyLogAndItsEndIsSeen) {
  struct Case {
    const char* name;
    std::string body;
    bool signaled;
    int status;
    std::string log;
  };
  const Case cases[] = {
      {"status 3 after stderr", "echo starting\necho 'no game server' >&2\nexit 3\n", false, 3,
       "starting\nno game server\n"},
      {"killed by a signal", "echo before >&2\nkill -KILL $$\necho after\n", true, 9,
       "before\n"},
      {"a clean end", "echo bye\n", false, 0, "bye\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(true);
    // An earlier log that is a link elsewhere: replaced, never followed.
    dir.Write("elsewhere.txt", "keep");
    std::filesystem::create_directories(dir.Path() / "Launcher");
    std::filesystem::create_symlink(dir.Path() / "elsewhere.txt", dir.Path() / "Launcher/Game.log");
    const ProgramStart start = StartScript(dir, c.body);
    ASSERT_EQ(start.code, 42);
    ASSERT_NE(start.watch, nullptr);
    const std::filesystem::path log = dir.Path() / "Launcher" / "Game.log";
    EXPECT_EQ(start.gameLog, FromUtf8(std::filesystem::canonical(dir.Path()).string() +
                                      "/Launcher/Game.log"));
    ASSERT_TRUE(WaitForEnd(*start.watch));
    EXPECT_EQ(start.watch->End().signaled, c.signaled);
    EXPECT_EQ(start.watch->End().status, c.status);
    EXPECT_GE(start.watch->End().afterMs, 0);
    EXPECT_EQ(SettledLog(log), c.log);
    EXPECT_FALSE(std::filesystem::is_symlink(log));
    EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(dir.Read("elsewhere.txt"), B({'k', 'e', 'e', 'p'}));
  }
}

// A game that says more than the cap: the log keeps the cap and one line saying the rest was
// left out, and the game still runs to its end (the copier reads on, the pipe never fills).
// Exactly the cap is kept whole, with no such line.
TEST(GameLog, AFloodIsCutAtTheCapAndTheGameRunsOn) {
  const std::string cut = "\n" + std::string(kGameLogCutLine) + "\n";
  const struct {
    std::size_t said;
    std::string after;  // what follows the cap's worth of "x"
  } cases[] = {{kGameLogCap, ""}, {kGameLogCap + 1, cut}, {kGameLogCap + 300000, cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    ScratchDir dir(true);
    const std::string body =
        "head -c " + std::to_string(c.said) + " /dev/zero | tr '\\0' x\necho done > done.txt\n";
    const ProgramStart start = StartScript(dir, body);
    ASSERT_EQ(start.code, 42);
    ASSERT_TRUE(WaitForEnd(*start.watch));
    EXPECT_EQ(start.watch->End().status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "done.txt"));
    const std::string log = SettledLog(dir.Path() / "Launcher" / "Game.log");
    ASSERT_EQ(log.size(), kGameLogCap + c.after.size());
    EXPECT_EQ(log.find_first_not_of('x'), c.after.empty() ? std::string::npos : kGameLogCap);
    EXPECT_EQ(log.substr(kGameLogCap), c.after);
  }
}

// The log is live: an early-end message, and a player, read it while a Wine process (or the
// game) still holds the pipe open.
TEST(GameLog, WhatTheGameSaysReachesTheLogWhileItRuns) {
  ScratchDir dir(true);
  const ProgramStart start = StartScript(dir, "echo early\nexec sleep 30\n");
  ASSERT_EQ(start.code, 42);
  std::string log;
  for (int i = 0; i < 200 && log != "early\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir.Path() / "Launcher" / "Game.log", std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(log, "early\n");
  EXPECT_FALSE(start.watch->Poll()) << "the game still runs";
  ::kill(start.watch->Pid(), SIGKILL);
  ASSERT_TRUE(WaitForEnd(*start.watch));
  EXPECT_TRUE(start.watch->End().signaled);
}

// Nothing of the launcher holds the game: with the watch gone, the game goes on writing its log
// and finishes; a second start makes the log anew while the first game's copier still writes.
TEST(GameLog, TheGameRunsOnWithoutItsWatchAndEachStartHasItsOwnLog) {
  ScratchDir dir(true);
  ProgramStart first = StartScript(dir, "sleep 0.5\necho late\necho END > first.txt\n");
  ASSERT_EQ(first.code, 42);
  first.watch.reset();
  const ProgramStart second = StartScript(dir, "echo second\n", "second.sh");
  ASSERT_EQ(second.code, 42);
  EXPECT_EQ(WaitForFile(dir.Path() / "first.txt"), "END\n");
  ASSERT_TRUE(WaitForEnd(*second.watch));
  EXPECT_EQ(SettledLog(dir.Path() / "Launcher" / "Game.log"), "second\n");
}

TEST(GameLog, AProgramThatCannotBeStartedIsSaidInTheLog) {
  ScratchDir dir(true);
  dir.Write("client.sh", "#!/nonexistent/interpreter\n");
  ::chmod((dir.Path() / "client.sh").c_str(), 0755);
  const ProgramStart failed = StartProgram(u"client.sh", u"", u"");
  EXPECT_EQ(failed.code, 31);
  EXPECT_EQ(failed.watch, nullptr);
  EXPECT_NE(failed.failure.find(u"client.sh could not be started: No such file or directory"),
            Text::npos)
      << ToUtf8(failed.failure);
  EXPECT_NE(SettledLog(dir.Path() / "Launcher" / "Game.log").find("could not be started"),
            std::string::npos);
}

TEST(GameLog, TheTailKeepsTheLastLinesThatSaySomething) {
  ScratchDir dir(true);
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
  text += "   \n" + std::string(300, 'y') + "\n\n";
  dir.Write("log.txt", text);
  const auto tail = GameLogTail((dir.Path() / "log.txt").string(), 3, 100);
  EXPECT_EQ(tail, (std::vector<std::string>{"line 29", "line 30", std::string(100, 'y') + "…"}));
  EXPECT_TRUE(GameLogTail((dir.Path() / "none.txt").string(), 3, 100).empty());
  // A line cut inside a character keeps the character whole.
  dir.Write("cjk.txt", "游戏\n");
  EXPECT_EQ(GameLogTail((dir.Path() / "cjk.txt").string(), 1, 4),
            (std::vector<std::string>{"游…"}));
}

}  // namespace
}  // namespace launcher::platform
