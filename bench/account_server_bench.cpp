// Logins per second per account-server instance at the real Argon2id cost, with one and with
// two instances on one PostgreSQL database (a private cluster started here), against the floor
// measured in the same run: Argon2id hashes per second on one thread of this process. Every
// login costs one hash, so an instance cannot beat (its share of the processors) × floor.
// The two-instance run sends 2000 logins at once, half to each instance, and counts how many
// were answered and accepted.
//
// Usage: account_server_bench [logins for the one-instance run, default 400]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "base/utf.h"
#include "password_hash.h"
#include "tools/private_postgres.h"

extern char** environ;

namespace {

using namespace launcher;
namespace fs = std::filesystem;
namespace srv = launcher::account_server;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const Text kVersion = u"1.0.7\r\n";
constexpr int kAccounts = 50;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "account_server_bench: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One zelvix-account-server process at its default (real) hash cost, stopped with SIGTERM.
class Instance {
 public:
  Instance(const std::string& db, const fs::path& log) {
    const std::string program =
        (fs::read_symlink("/proc/self/exe").parent_path() / "zelvix-account-server").string();
    std::vector<std::string> args = {program,      "--db",    db,       "--listen",
                                     "127.0.0.1",  "--port",  "0",      "--max-clients",
                                     "5000",       "--idle-timeout", "600"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), environ) != 0) {
      Die("cannot start " + program);
    }
    posix_spawn_file_actions_destroy(&files);
    const std::string marker = "listening on 127.0.0.1:";
    for (int i = 0; i < 2000; ++i) {
      const std::string text = ReadFile(log);
      if (const auto at = text.find(marker); at != std::string::npos) {
        port_ = static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Die("the server never listened:\n" + ReadFile(log));
  }
  ~Instance() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

struct Client {
  explicit Client(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  Bytes request;
  Bytes header = Bytes(4);
  Bytes body;
  bool answered = false;
  bool accepted = false;
};

// Sends every request at once (one connection each) and waits for all replies.
struct Burst {
  int answered = 0;
  int accepted = 0;
  double seconds = 0;
};

Burst SendAtOnce(const std::vector<std::pair<std::uint16_t, Bytes>>& requests) {
  asio::io_context io;
  std::vector<std::unique_ptr<Client>> clients;
  const auto start = Clock::now();
  for (const auto& [port, request] : requests) {
    auto& c = *clients.emplace_back(std::make_unique<Client>(io));
    c.request = request;
    c.socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, [&c](std::error_code ec) {
      if (ec) return;
      asio::async_write(c.socket, asio::buffer(c.request), [&c](std::error_code e, std::size_t) {
        if (e) return;
        asio::async_read(c.socket, asio::buffer(c.header), [&c](std::error_code e2, std::size_t) {
          if (e2) return;
          c.body.resize(c.header[2] + 256u * c.header[3]);
          asio::async_read(c.socket, asio::buffer(c.body), [&c](std::error_code e3, std::size_t) {
            if (e3) return;
            Bytes reply = c.header;
            reply.insert(reply.end(), c.body.begin(), c.body.end());
            ReplyDecoder decoder;
            const auto outcomes = decoder.Feed(reply, 2052, kVersion);
            c.answered = outcomes.size() == 1;
            c.accepted = c.answered && outcomes[0].replyState == 1;
          });
        });
      });
    });
  }
  io.run_for(std::chrono::minutes(5));
  Burst burst;
  burst.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (const auto& c : clients) {
    burst.answered += c->answered;
    burst.accepted += c->accepted;
  }
  return burst;
}

std::vector<std::pair<std::uint16_t, Bytes>> Logins(const std::vector<std::uint16_t>& ports,
                                                   int count) {
  std::vector<std::pair<std::uint16_t, Bytes>> out;
  for (int i = 0; i < count; ++i) {
    const Text id = u"bench" + FromUtf8(std::to_string(i % kAccounts));
    out.emplace_back(
        ports[i % ports.size()],
        BuildLoginRequest(kVersion, id, u"pw" + FromUtf8(std::to_string(i % kAccounts))));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int oneInstanceLogins = argc > 1 ? std::atoi(argv[1]) : 400;
  if (oneInstanceLogins < 1) Die("usage: account_server_bench [logins]");
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  // The floor: the hash every login costs, on one thread.
  const srv::HashCost cost = srv::kMinimumHashCost;
  const std::string digest = srv::LauncherDigestOf("pw");
  int hashes = 0;
  const auto hashStart = Clock::now();
  while (hashes < 20 || Clock::now() - hashStart < std::chrono::seconds(2)) {
    srv::HashDigest(digest, cost);
    ++hashes;
  }
  const double floor = hashes / std::chrono::duration<double>(Clock::now() - hashStart).count();
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::printf("floor: Argon2id %u KiB, %u passes, one thread: %.1f hashes/s (%u processors)\n",
              cost.memoryKib, cost.passes, floor, cores);

  testing::PrivatePostgres cluster;
  const std::string db = cluster.NewDatabase();
  const fs::path logs =
      fs::temp_directory_path() / ("account_server_bench." + std::to_string(::getpid()));
  fs::create_directories(logs);

  Instance first(db, logs / "first.log");
  {
    std::vector<std::pair<std::uint16_t, Bytes>> registrations;
    for (int i = 0; i < kAccounts; ++i) {
      const std::string n = std::to_string(i);
      registrations.emplace_back(
          first.Port(), BuildRegistrationRequest(kVersion, u"bench" + FromUtf8(n),
                                                 u"pw" + FromUtf8(n), u"Bench", 130900, u""));
    }
    const Burst reg = SendAtOnce(registrations);
    if (reg.accepted != kAccounts) Die("registrations refused: see " + logs.string());
  }

  const Burst one = SendAtOnce(Logins({first.Port()}, oneInstanceLogins));
  const double oneRate = one.accepted / one.seconds;
  std::printf("one instance: %d logins at once, %d answered, %d accepted in %.2f s: %.1f logins/s "
              "per instance\n",
              oneInstanceLogins, one.answered, one.accepted, one.seconds, oneRate);

  Instance second(db, logs / "second.log");
  constexpr int kTwoInstanceLogins = 2000;
  const Burst two = SendAtOnce(Logins({first.Port(), second.Port()}, kTwoInstanceLogins));
  const double twoRate = two.accepted / two.seconds / 2;
  std::printf("two instances: %d logins at once, %d answered, %d accepted in %.2f s: %.1f "
              "logins/s per instance, %.1f together\n",
              kTwoInstanceLogins, two.answered, two.accepted, two.seconds, twoRate, 2 * twoRate);
  std::printf("ratio one instance: %.2f\n", oneRate / floor);
  std::printf("ratio two instances, per instance: %.2f\n", twoRate / floor);
  std::printf("ratio two instances, together: %.2f\n", 2 * twoRate / floor);
  fs::remove_all(logs);
  return one.accepted == oneInstanceLogins && two.accepted == kTwoInstanceLogins ? 0 : 1;
}
