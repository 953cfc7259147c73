// The program killed with SIGKILL while clients register accounts, over and over on one
// database: after every kill the file passes SQLite's integrity check, each row is a whole,
// correct account, every registration acknowledged before the kill is there, and the restarted
// program logs those accounts in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "base/utf.h"
#include "password_hash.h"
#include "testkit/scratch_dir.h"
#include "tools/server_harness.h"
#include "tools/server_program.h"

namespace launcher {
namespace {

using testing::kGameVersion;
using testing::Program;
using testing::Registrar;
using testing::Sent;
using testing::ExpectLogins;
using testing::ScratchDir;
using testing::TestClient;
namespace fs = std::filesystem;

constexpr int kRounds = 30;
constexpr int kRegistrars = 4;  // connections registering side by side

std::string BlobText(sqlite3_stmt* stmt, int col) {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)))
           : std::string();
}

// Opens the file as the next start will, checks it, and leaves its log for that start to
// replay. Returns the stored number of each account.
std::map<std::string, std::int32_t> CheckDatabase(const fs::path& path,
                                                  const std::map<std::string, Sent>& sent,
                                                  int round) {
  std::map<std::string, std::int32_t> numbers;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open the database: " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return numbers;
  }
  // Closing must not fold the write-ahead log into the file: recovering it is the program's job.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "integrity check: " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return numbers;
  }
  std::string verdict;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    verdict += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  EXPECT_EQ(verdict, "ok");

  const char* query =
      "SELECT number, id, nickname, gender, email, salt, iterations, password_hash, created_at,"
      " typeof(number) || typeof(id) || typeof(nickname) || typeof(gender) || typeof(email) ||"
      " typeof(salt) || typeof(iterations) || typeof(password_hash) || typeof(created_at),"
      " typeof(last_login_at), typeof(session_token), session_token, hash_scheme, memory_kib"
      " FROM accounts";
  if (sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "reading the accounts: " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return numbers;
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const std::int64_t number = sqlite3_column_int64(stmt, 0);
    const std::string id = BlobText(stmt, 1);
    SCOPED_TRACE("account " + id);
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 9)),
              std::string("integerblobblobintegerblobblobintegerblobinteger"));
    const std::string loginTypes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 10)) +
                                   std::string("/") +
                                   reinterpret_cast<const char*>(sqlite3_column_text(stmt, 11));
    EXPECT_TRUE(loginTypes == "null/null" || loginTypes == "integer/text") << loginTypes;
    if (loginTypes == "integer/text") {
      const std::string token = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 12));
      EXPECT_EQ(token.size(), 32u) << token;
    }
    const auto it = sent.find(id);
    if (it == sent.end()) {
      ADD_FAILURE() << "an account nobody registered";
      continue;
    }
    const Sent& s = it->second;
    EXPECT_GT(number, 0);
    numbers[id] = static_cast<std::int32_t>(number);
    EXPECT_EQ(BlobText(stmt, 2), s.nickname);
    EXPECT_EQ(sqlite3_column_int64(stmt, 3), s.gender);
    EXPECT_EQ(BlobText(stmt, 4), s.email);
    EXPECT_LE(sqlite3_column_int64(stmt, 8), now + 1);
    EXPECT_GT(sqlite3_column_int64(stmt, 8), now - 3600);
    if (s.round != round) continue;  // checked in its own round
    // The salted hash must be the one of this account's password, not a torn or foreign one.
    account_server::StoredPassword stored;
    const std::string salt = BlobText(stmt, 5);
    const std::string hash = BlobText(stmt, 7);
    stored.salt.assign(salt.begin(), salt.end());
    stored.iterations = static_cast<int>(sqlite3_column_int64(stmt, 6));
    stored.hash.assign(hash.begin(), hash.end());
    stored.memoryKib = static_cast<std::uint32_t>(sqlite3_column_int64(stmt, 14));
    EXPECT_EQ(BlobText(stmt, 13), "argon2id");
    EXPECT_EQ(stored.salt.size(), account_server::kSaltSize);
    EXPECT_EQ(stored.iterations, static_cast<int>(account_server::kMinimumHashCost.passes));
    EXPECT_EQ(stored.memoryKib, account_server::kMinimumHashCost.memoryKib);
    EXPECT_EQ(stored.hash.size(), account_server::kPasswordHashSize);
    EXPECT_TRUE(
        account_server::DigestMatches(account_server::LauncherDigestOf(s.password), stored));
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  for (const auto& [id, s] : sent) {
    if (s.round == round && s.acknowledged) {
      EXPECT_TRUE(numbers.count(id)) << "acknowledged account " << id << " lost";
    }
  }
  return numbers;
}

TEST(AccountServerKill, SigkillDuringRegistrationsLeavesWholeAccountsAndKeepsAcknowledgedOnes) {
  ScratchDir dir;
  const fs::path db = dir.Path() / "accounts.db";
  std::mt19937 rng(977);
  std::map<std::string, Sent> sent;
  std::map<std::string, std::int32_t> numbers;
  int acknowledged = 0, unanswered = 0, storedUnanswered = 0;
  for (int round = 0; round <= kRounds && !HasFatalFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program program(db.string(), dir.Path() / ("log" + std::to_string(round)));
    const auto port = program.WaitUntilListening();
    ASSERT_TRUE(port);
    // The restart replayed what the kill left: last round's acknowledged accounts log in.
    if (round > 0) ExpectLogins(*port, sent, round - 1, numbers);
    if (round == kRounds) {
      EXPECT_EQ(program.Stop(), 0);
      break;
    }

    asio::io_context io;
    std::atomic<bool> firstAck{false};
    std::vector<std::unique_ptr<Registrar>> registrars;
    for (int i = 0; i < kRegistrars; ++i) {
      registrars.push_back(std::make_unique<Registrar>(io, *port, round, i, sent, firstAck));
    }
    std::thread clients([&io] { io.run(); });
    // Timed from the first acknowledgement, so a slow start (sanitizers) still kills mid-stream:
    // sometimes at once, mostly a few to some tens of registrations later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!firstAck && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(firstAck) << "no registration answered";
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 60000));
    program.Kill();
    clients.join();  // every connection ends once the program is gone
    for (const auto& r : registrars) EXPECT_EQ(r->Problem(), "");

    numbers = CheckDatabase(db, sent, round);
    for (const auto& [id, s] : sent) {
      if (s.round != round) continue;
      s.acknowledged ? ++acknowledged : ++unanswered;
      // Killed after the commit, before the reply left: stored, whole, just never confirmed.
      if (!s.acknowledged && numbers.count(id)) ++storedUnanswered;
    }
  }
  std::printf("kill: %d rounds, %d registrations acknowledged, %d unanswered at the kill (%d of "
              "them stored)\n",
              kRounds, acknowledged, unanswered, storedUnanswered);
  EXPECT_GT(acknowledged, kRounds);
  EXPECT_GT(unanswered, 0);
}

}  // namespace
}  // namespace launcher
