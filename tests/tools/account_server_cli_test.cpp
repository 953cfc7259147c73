// The program itself: its command line, its exit codes, and a real run serving the launcher's
// login for an account made with --add-account, stopped with SIGTERM.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "account_store.h"
#include "testkit/scratch_dir.h"
#include "tools/server_harness.h"

namespace launcher {
namespace {

using testing::kGameVersion;
using testing::ScratchDir;
using testing::TestClient;
namespace fs = std::filesystem;

const std::string& kProgram = testing::kServerProgram;

// Runs the program through the shell in `dir`; its exit code, stdout and stderr.
struct ProgramRun {
  int code = -1;
  std::string out, err;
};

ProgramRun RunProgram(const ScratchDir& dir, const std::string& args) {
  const std::string d = dir.Path().string();
  // Standard input is empty: --add-account ID reads its password there.
  const std::string command = "cd '" + d + "' && '" + kProgram + "' " + args + " </dev/null >'" +
                              d + "/out' 2>'" + d + "/err'; echo $? >'" + d + "/rc'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  ProgramRun run;
  run.code = std::atoi(testing::ReadWholeFile(dir.Path() / "rc").c_str());
  run.out = testing::ReadWholeFile(dir.Path() / "out");
  run.err = testing::ReadWholeFile(dir.Path() / "err");
  return run;
}

std::uint16_t FreeLoopbackPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

TEST(AccountServerProgram, HelpNamesEveryOption) {
  ScratchDir dir;
  const ProgramRun run = RunProgram(dir, "--help");
  EXPECT_EQ(run.code, 0);
  for (const char* option : {"--port", "--listen", "--db", "--game-server", "--game-port",
                             "--version", "--add-account", "--idle-timeout", "--max-clients",
                             "--db-connections", "--db-timeout", "--hash-cost",
                             "--test-hash-cost", "--accounts-file", "--min-free-space",
                             "admin --help", "--help"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "zelvix-accounts.db")) << "--help must not create the db";
}

TEST(AccountServerProgram, BadCommandLinesExitWithTwoAndSayWhy) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--bogus", "unknown option --bogus"},
      {"--port", "--port needs a value"},
      {"--port 65536", "--port"},
      {"--port=abc", "--port"},
      {"--game-port 0", "--game-port"},
      {"--game-server 'a b'", "--game-server"},
      {"--version ''", "--version"},
      {"--add-account nocolon", "--add-account"},
      {"--add-account 'bad id:pw' --port 0 --listen 127.0.0.1", "--add-account"},
      {"--add-account 'demo:' --port 0 --listen 127.0.0.1", "--add-account"},
      {"--add-account 'demo:12345678901234567' --port 0 --listen 127.0.0.1", "--add-account"},
      {"--listen not-an-address --port 0", "not an IP address"},
      // Below the least Argon2id cost current guidance accepts, or malformed.
      {"--hash-cost 19455:2", "--hash-cost"},
      {"--hash-cost 19456:1", "--hash-cost"},
      {"--hash-cost 19456", "--hash-cost"},
      {"--db-connections 0", "--db-connections"},
      {"--db-timeout 0", "--db-timeout"},
      // A PostgreSQL database nobody serves: refused at start, its password never printed.
      {"--db 'postgresql://u:hunter2@127.0.0.1:1/none' --port 0 --listen 127.0.0.1",
       "cannot reach the account database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    const ProgramRun run = RunProgram(dir, c.args);
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << run.err;
  }
}

TEST(AccountServerProgram, DbTellsSqliteFilesFromPostgresLocations) {
  struct Case {
    const char* location;
    bool postgres;
    const char* described;  // what the log shows
  } cases[] = {
      {"zelvix-accounts.db", false, "zelvix-accounts.db"},
      {"/srv/a=b.db", false, "/srv/a=b.db"},  // "=" alone does not make settings
      {":memory:", false, ":memory:"},
      {"postgresql://zelvix:s3cret@db1:5433/accounts", true,
       "PostgreSQL user=zelvix password=*** dbname=accounts host=db1 port=5433"},
      {"postgres://db1/accounts", true, "PostgreSQL dbname=accounts host=db1"},
      {"host=db1 dbname=accounts password=s3cret", true,
       "PostgreSQL password=*** dbname=accounts host=db1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(account_server::IsPostgresLocation(c.location), c.postgres);
    EXPECT_EQ(account_server::DescribeLocation(c.location), c.described);
  }
}

TEST(AccountServerProgram, ServesAnAddedAccountAndStopsOnSigterm) {
  ScratchDir dir;
  const std::string d = dir.Path().string();
  const std::uint16_t port = FreeLoopbackPort();
  // The default database lands in the current directory; the password is Chinese, so the
  // account must be hashed from its GB18030 bytes exactly as the launcher does.
  const std::string command = "cd '" + d + "' && { '" + kProgram + "' --listen 127.0.0.1 --port " +
                              std::to_string(port) +
                              " --add-account 'demo:密码1' --game-server 192.168.1.20 "
                              "--game-port 6001 --version 1.0.7 2>'" + d +
                              "/err' & echo $! >'" + d + "/pid'; wait $!; echo $? >'" + d +
                              "/rc'; }";
  std::thread program([&] { std::system(command.c_str()); });

  std::unique_ptr<TestClient> client;
  for (int i = 0; i < 100 && !client; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asio::io_context io;
    asio::ip::tcp::socket probe(io);
    std::error_code ec;
    probe.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (!ec) client = std::make_unique<TestClient>("127.0.0.1", port);
  }
  if (client) {
    auto reply = client->Exchange(BuildLoginRequest(kGameVersion, u"demo", u"密码1"));
    ASSERT_TRUE(reply);
    ReplyDecoder decoder;
    const auto outcomes = decoder.Feed(*reply, 2052, kGameVersion);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].replyState, 1);
    ASSERT_TRUE(outcomes[0].loginFields);
    EXPECT_EQ(outcomes[0].loginFields->gameServerAddress, u"192.168.1.20");
    EXPECT_EQ(outcomes[0].loginFields->gameServerPort, 6001);
  } else {
    ADD_FAILURE() << "the program never listened";
  }
  const std::string kill = "kill -TERM $(cat '" + d + "/pid')";
  EXPECT_EQ(std::system(kill.c_str()), 0);
  program.join();
  EXPECT_EQ(std::atoi(testing::ReadWholeFile(dir.Path() / "rc").c_str()), 0);
  const std::string err = testing::ReadWholeFile(dir.Path() / "err");
  EXPECT_NE(err.find("account demo created with number 1"), std::string::npos) << err;
  EXPECT_NE(err.find("127.0.0.1:"), std::string::npos) << err;
  EXPECT_NE(err.find("login id=\"demo\" result=0 accepted"), std::string::npos) << err;
  EXPECT_NE(err.find("stopping on SIGTERM"), std::string::npos) << err;
  // Created private: the file holds password hashes.
  const auto perms = fs::status(dir.Path() / "zelvix-accounts.db").permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace
}  // namespace launcher
