// The program's handling of what the host gives it: passwords from standard input or an
// owner-only file instead of the command line (the old form warned about), the admin command
// line, a database folder made or explained, the open-files limit, and the free-space floor
// of registrations.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "account_store.h"
#include "free_space_floor.h"
#include "password_hash.h"
#include "tools/launcher_exchange.h"
#include "tools/program_run.h"
#include "tools/server_program.h"

namespace launcher::testing {
namespace {

namespace srv = account_server;
namespace fs = std::filesystem;

// The server can never listen here, so the program adds its accounts and exits with 1.
const std::vector<std::string> kNoListening = {"--listen", "256.0.0.1", "--port", "0",
                                               "--test-hash-cost"};

std::vector<std::string> With(std::vector<std::string> args) {
  args.insert(args.end(), kNoListening.begin(), kNoListening.end());
  return args;
}

bool HasPassword(const fs::path& db, const std::string& id, const std::string& password) {
  srv::StoreOptions options;
  options.createMissing = false;
  const auto store = srv::OpenAccountStore(db.string(), options);
  const auto account = store->Find(id);
  return account && srv::DigestMatches(srv::LauncherDigestOf(password), account->password);
}

TEST(AccountServerSecrets, AddAccountTakesPasswordsFromInputOrAnOwnerOnlyFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string file;  // the accounts file's content; written with `mode`
    mode_t mode;
    std::vector<std::pair<std::string, std::string>> added;  // ID, password now in force
    const char* warns;                                       // nullptr: no warning
  } cases[] = {
      {"one from standard input", {"--add-account", "demo"}, "密码1\n", "", 0, {{"demo", "密码1"}},
       nullptr},
      {"two from input, a line each, a CR dropped",
       {"--add-account", "a", "--add-account", "b"}, "one\r\ntwo\n", "", 0,
       {{"a", "one"}, {"b", "two"}}, nullptr},
      {"a private file", {"--accounts-file", "accounts"}, "",
       "# for the party\nhost:s:e:c\n\nguest:pw 2\r\n", 0600,
       {{"host", "s:e:c"}, {"guest", "pw 2"}}, nullptr},
      {"the old form still works", {"--add-account", "old:pw"}, "", "", 0, {{"old", "pw"}},
       "use --add-account old (the password from standard input)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (!c.file.empty()) {
      dir.Write("accounts", c.file);
      ASSERT_EQ(::chmod((dir.Path() / "accounts").c_str(), c.mode), 0);
    }
    auto args = With(c.args);
    args.insert(args.end(), {"--db", "a.db"});
    const CommandRun run = RunServerCommand(dir.Path(), args, c.input);
    EXPECT_EQ(run.code, 1) << "only the listening should fail: " << run.err;
    EXPECT_NE(run.err.find("not an IP address"), std::string::npos) << run.err;
    for (const auto& [id, password] : c.added) {
      EXPECT_TRUE(HasPassword(dir.Path() / "a.db", id, password)) << id;
    }
    EXPECT_EQ(run.err.find("warning") != std::string::npos, c.warns != nullptr) << run.err;
    if (c.warns) {
      EXPECT_NE(run.err.find(c.warns), std::string::npos) << run.err;
    }
  }
}

TEST(AccountServerSecrets, UnsafeOrMissingPasswordsAreRefusedBeforeTheDatabaseIsTouched) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string file;
    mode_t mode;
    const char* says;
  } cases[] = {
      {"no line on standard input", {"--add-account", "demo"}, "", "", 0,
       "no password on standard input"},
      {"fewer lines than accounts", {"--add-account", "a", "--add-account", "b"}, "one\n", "", 0,
       "--add-account b: no password"},
      {"a world-readable file", {"--accounts-file", "accounts"}, "", "a:b\n", 0644,
       "can be read by other users (mode 0644); make it private first: chmod 600"},
      {"a group-readable file", {"--accounts-file", "accounts"}, "", "a:b\n", 0640,
       "(mode 0640)"},
      {"a line without a colon", {"--accounts-file", "accounts"}, "", "a:b\nnocolon\n", 0600,
       "line 2: ID:PASSWORD expected"},
      {"no such file", {"--accounts-file", "missing"}, "", "", 0, "No such file"},
      {"a folder", {"--accounts-file", "."}, "", "", 0, "not a regular file"},
      {"an empty ID", {"--add-account", ""}, "", "", 0, "--add-account: an account ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (!c.file.empty()) {
      dir.Write("accounts", c.file);
      ASSERT_EQ(::chmod((dir.Path() / "accounts").c_str(), c.mode), 0);
    }
    auto args = With(c.args);
    args.insert(args.end(), {"--db", "a.db"});
    const CommandRun run = RunServerCommand(dir.Path(), args, c.input);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "a.db")) << "the database was opened all the same";
  }
}

TEST(AccountServerSecrets, APostgresPasswordOnTheCommandLineIsWarnedAbout) {
  struct Case {
    const char* db;
    bool warned;
  } cases[] = {
      {"postgresql://zelvix:hunter2@127.0.0.1:1/accounts", true},
      {"host=127.0.0.1 port=1 dbname=accounts password=hunter2", true},
      {"postgresql://zelvix@127.0.0.1:1/accounts", false},
      {"host=127.0.0.1 port=1 dbname=accounts", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    ScratchDir dir;
    const CommandRun run = RunServerCommand(dir.Path(), With({"--db", c.db}));
    EXPECT_EQ(run.code, 1);  // nobody serves that database
    EXPECT_NE(run.err.find("cannot reach the account database"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("PGPASSWORD") != std::string::npos, c.warned) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
  }
}

TEST(AccountServerAdmin, WrongCommandLinesExitWithTwoAndCreateNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  } cases[] = {
      {{"admin"}, 2, "admin needs a command"},
      {{"admin", "frobnicate"}, 2, "unknown admin command frobnicate"},
      {{"admin", "list", "extra"}, 2, "usage: admin list"},
      {{"admin", "reset-password"}, 2, "usage: admin reset-password ID"},
      {{"admin", "reset-password", "alice:pw"}, 2, "usage"},
      {{"admin", "disable", "alice"}, 2, "usage: admin disable ID REASON"},
      {{"admin", "enable"}, 2, "usage: admin enable ID"},
      {{"admin", "add"}, 2, "usage: admin add ID"},
      {{"admin", "add", "bob:pw"}, 2, "never put the password on the command line"},
      {{"admin", "list", "--port", "1"}, 2, "--port does not apply to admin"},
      {{"admin", "list", "--db-timeout", "0"}, 2, "--db-timeout"},
      // The host's command never makes a new, empty database in place of the server's.
      {{"admin", "list"}, 1, "there is no account database zelvix-accounts.db"},
      {{"admin", "list", "--db", "sub/none.db"}, 1, "there is no account database sub/none.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "admin");
    ScratchDir dir;
    const CommandRun run = RunServerCommand(dir.Path(), c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(fs::directory_iterator(dir.Path()) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "stdin" || name == "stdout" || name == "stderr" || name == "code")
          << name << " was created";
    }
  }
  ScratchDir dir;
  const CommandRun help = RunServerCommand(dir.Path(), {"admin", "--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word :
       {"list", "add ID", "reset-password ID", "disable ID REASON", "enable ID", "--db"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

// On a terminal (script(1) gives the program one) a new password is asked for twice, so that a
// typing error cannot lock the player out.
TEST(AccountServerSecrets, ANewPasswordTypedOnATerminalIsAskedForTwice) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "script(1) is missing";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* typed;
    int code;
    const char* says;
    const char* password;  // in force afterwards
  } cases[] = {
      {"reset, both the same", {"admin", "reset-password", "alice"}, "new1\nnew1\n", 0,
       "password of account alice replaced", "new1"},
      {"reset, a typing error", {"admin", "reset-password", "alice"}, "new1\nnew2\n", 1,
       "the two passwords typed for alice differ; nothing was changed", "old"},
      {"add, a typing error", With({"--add-account", "alice"}), "new1\nnew2\n", 2,
       "differ", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(RunServerCommand(dir.Path(), With({"--db", "a.db", "--add-account", "alice"}),
                               "old\n")
                  .code,
              1);
    std::string command = ShellWord(kServerProgram);
    for (const std::string& a : c.args) command += " " + ShellWord(a);
    command += " --db a.db --test-hash-cost";
    const std::string shell = "cd " + ShellWord(dir.Path().string()) + " && printf '" + c.typed +
                              "' | script -qec " + ShellWord(command) +
                              " /dev/null >out 2>&1; echo $? >code";
    ASSERT_EQ(std::system(("/bin/bash -c " + ShellWord(shell)).c_str()), 0);
    const std::string out = ReadWholeFile(dir.Path() / "out");
    EXPECT_EQ(std::atoi(ReadWholeFile(dir.Path() / "code").c_str()), c.code) << out;
    EXPECT_NE(out.find("The same again: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_TRUE(HasPassword(dir.Path() / "a.db", "alice", c.password));
  }
}

TEST(AccountServerDatabase, MakesAMissingFolderOwnerOnlyOrSaysWhatToDo) {
  ScratchDir dir;
  const CommandRun made =
      RunServerCommand(dir.Path(), With({"--db", "zelvix/party/accounts.sqlite"}));
  EXPECT_EQ(made.code, 1) << made.err;  // only the listening failed
  for (const char* folder : {"zelvix", "zelvix/party"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(fs::is_directory(dir.Path() / folder));
    EXPECT_EQ(fs::status(dir.Path() / folder).permissions() & fs::perms::all,
              fs::perms::owner_all);
  }
  EXPECT_TRUE(fs::exists(dir.Path() / "zelvix/party/accounts.sqlite"));

  // An existing folder keeps its permissions.
  fs::create_directory(dir.Path() / "shared");
  fs::permissions(dir.Path() / "shared", fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec);
  EXPECT_EQ(RunServerCommand(dir.Path(), With({"--db", "shared/a.db"})).code, 1);
  EXPECT_EQ(fs::status(dir.Path() / "shared").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  // A file where a folder should be: the message names the folder and the fix.
  dir.Write("plain", std::string("not a folder"));
  const CommandRun refused = RunServerCommand(dir.Path(), With({"--db", "plain/sub/a.db"}));
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("cannot make the folder"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("mkdir -p -m 700"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadWholeFile(dir.Path() / "plain"), "not a folder");
}

TEST(AccountServerLimits, RaisesTheOpenFilesLimitOrSaysHowMuchIsMissing) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4096) {
    GTEST_SKIP() << "the hard limit of open files is below 4096 here";
  }
  struct Case {
    const char* name;
    const char* prelude;
    const char* maxClients;
    bool warned;
  } cases[] = {
      {"soft limit raised towards the hard one", "ulimit -Sn 256 && ulimit -Hn 4096", "1000",
       false},
      {"hard limit too low", "ulimit -n 256", "1000", true},
      {"enough for fewer clients", "ulimit -n 256", "100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const CommandRun run = RunServerCommand(
        dir.Path(), With({"--db", "a.db", "--max-clients", c.maxClients}), "", c.prelude);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.err.find("LimitNOFILE") != std::string::npos, c.warned) << run.err;
    if (c.warned) {
      EXPECT_NE(run.err.find("--max-clients 1000 needs about 1068 open files, but this process "
                             "may open only 256"),
                std::string::npos)
          << run.err;
    }
  }
}

// A probe and a clock the test sets: the floor's decisions and its log, line by line.
TEST(FreeSpaceFloor, RefusesBelowTheFloorAndLogsOncePerInterval) {
  std::optional<std::uint64_t> free = 100ull << 20;
  auto now = std::chrono::steady_clock::time_point{};
  std::vector<std::string> log;
  srv::FreeSpaceFloor::Settings settings;
  settings.floorBytes = 64ull << 20;
  settings.recheck = std::chrono::milliseconds(1000);
  settings.logInterval = std::chrono::milliseconds(60000);
  srv::FreeSpaceFloor floor(
      "/srv/db", settings, [&](const std::string& line) { log.push_back(line); },
      [&](const std::string& folder) {
        EXPECT_EQ(folder, "/srv/db");
        return free;
      },
      [&] { return now; });
  using std::chrono::seconds;
  struct Step {
    const char* name;
    seconds advance;
    std::optional<std::uint64_t> free;
    bool low;
    std::size_t lines;  // in the log after the step
  } steps[] = {
      {"plenty", seconds(0), 100ull << 20, false, 0},
      {"low, but the last reading is fresh", seconds(0), 10ull << 20, false, 0},
      {"low once read again", seconds(1), 10ull << 20, true, 1},
      {"still low within the interval: no line", seconds(30), 10ull << 20, true, 1},
      {"just below the floor", seconds(1), (64ull << 20) - 1, true, 1},
      {"a minute on: one line", seconds(30), 10ull << 20, true, 2},
      {"exactly the floor: open again", seconds(1), 64ull << 20, false, 3},
      {"low again: a line at once", seconds(1), 1ull << 19, true, 4},
      {"the disk cannot be read: open", seconds(1), std::nullopt, false, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    now += s.advance;
    free = s.free;
    EXPECT_EQ(floor.Low(), s.low);
    EXPECT_EQ(log.size(), s.lines);
  }
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0],
            "registrations answered \"server busy\": only 10 MiB free on the disk of /srv/db, "
            "below the floor of 64 MiB; free some space there or lower --min-free-space");
  EXPECT_NE(log[1].find("(3 since the last line)"), std::string::npos) << log[1];
  EXPECT_NE(log[2].find("registrations open again: 64 MiB free"), std::string::npos) << log[2];
  EXPECT_NE(log[3].find("only 512 KiB free"), std::string::npos) << log[3];

  settings.floorBytes = 0;
  srv::FreeSpaceFloor off("/srv/db", settings, [&](const std::string& l) { log.push_back(l); },
                          [](const std::string&) { return std::optional<std::uint64_t>(0); });
  EXPECT_FALSE(off.Low()) << "a floor of 0 is off";
}

// The real disk, with a floor no test machine has free: registrations are "busy" and the log
// says why once; logins go on.
TEST(FreeSpaceFloor, TheProgramAnswersRegistrationsBusyBelowTheFloor) {
  ScratchDir dir;
  const std::string db = (dir.Path() / "a.db").string();
  {
    auto store = srv::OpenAccountStore(db);
    ASSERT_TRUE(store->Create(
        {"alice", "Alice", kGenderCodeMale, "",
         srv::HashDigest(srv::LauncherDigestOf("secret"), srv::kTestHashCost)}));
  }
  Program program(db, dir.Path() / "log",
                  {"--min-free-space", "1073741824", "--test-hash-cost", "--version", "1.0.7"});
  const auto port = program.WaitUntilListening();
  ASSERT_TRUE(port);
  TestClient client("127.0.0.1", *port);
  for (const Text id : {u"bob", u"carol"}) {
    const ReplyOutcome o = Decode(client.Exchange(Register(id, u"secret")));
    EXPECT_EQ(o.replyState, 5);
    EXPECT_EQ(TextIdOf(o), text_id::kServerBusy);
  }
  EXPECT_EQ(Decode(client.Exchange(Login(u"alice", u"secret"))).replyState, 1);
  EXPECT_EQ(program.Stop(), 0);
  const std::string log = ReadWholeFile(dir.Path() / "log");
  const std::string why = "below the floor of 1073741824 MiB";
  const auto first = log.find(why);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(why, first + 1), std::string::npos) << "logged per request:\n" << log;
  EXPECT_NE(log.find("too little free disk space"), std::string::npos) << log;
  auto store = srv::OpenAccountStore(db);
  EXPECT_FALSE(store->Find("bob"));
}

}  // namespace
}  // namespace launcher::testing
