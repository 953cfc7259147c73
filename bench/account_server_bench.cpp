// Logins per second per account-server instance at the real Argon2id cost, with one and with
// two instances on one PostgreSQL database (a private cluster started here), against the floor
// measured in the same run: Argon2id hashes per second on one thread of this process. Every
// login costs one hash, so an instance cannot beat (its share of the processors) × floor.
// The two-instance run sends 2000 logins at once, half to each instance, and counts how many
// were answered and accepted.
//
// With "hostile": one account-server instance at its default limits and hash cost on SQLite, a
// player on 127.0.0.1 logging in once a second, first alone (the floor), then while one guest
// address (127.0.0.2) holds many idle, non-reading and password-guessing connections at once,
// each reopened soon after the server closes it. Prints the player's p95 login time in both runs
// and their ratio, the wrong-password answers the guest got, and the server's peak memory; and,
// on a second instance, an unknown ID's login time against a wrong password's.
//
// Usage: account_server_bench [logins for the one-instance run, default 400]
//        account_server_bench hostile [seconds of attack, default 60]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
  // `limits`: the server's own limits against a hostile client, or (the default) none for
  // this process's own loopback clients, which stand for many players at once.
  Instance(const std::string& db, const fs::path& log,
           std::vector<std::string> limits = {"--exempt-loopback", "--hash-queue", "5000"}) {
    const std::string program =
        (fs::read_symlink("/proc/self/exe").parent_path() / "zelvix-account-server").string();
    std::vector<std::string> args = {program,      "--db",    db,       "--listen",
                                     "127.0.0.1",  "--port",  "0",      "--max-clients",
                                     "5000",       "--idle-timeout", "600"};
    args.insert(args.end(), limits.begin(), limits.end());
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
  pid_t Pid() const { return pid_; }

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


// ---- A hostile guest against a player on another address ----

constexpr const char* kPlayerAddress = "127.0.0.1";
constexpr const char* kGuestAddress = "127.0.0.2";

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// Peak resident memory of a process (VmHWM), in MiB.
double PeakMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// One request on a new connection from `from`, as the launcher sends it; the launcher's reading
// of the reply (replyState 0 when none came within 10 s).
int ExchangeOnce(const char* from, std::uint16_t port, const Bytes& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in local{}, server{};
  local.sin_family = server.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  ::inet_pton(AF_INET, kPlayerAddress, &server.sin_addr);
  server.sin_port = htons(port);
  int state = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    Bytes frame;
    const auto readUpTo = [&](std::size_t size) {
      std::uint8_t chunk[512];
      while (frame.size() < size) {
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, size - frame.size()), 0);
        if (n <= 0) return false;
        frame.insert(frame.end(), chunk, chunk + n);
      }
      return true;
    };
    if (readUpTo(4) && readUpTo(4 + frame[2] + 256u * frame[3])) {
      ReplyDecoder decoder;
      const auto outcomes = decoder.Feed(frame, 2052, kVersion);
      if (outcomes.size() == 1) state = outcomes[0].replyState.value_or(0);
    }
  }
  ::close(fd);
  return state;
}

struct PlayerRun {
  std::vector<double> ms;
  int accepted = 0;
};

// The player logs in once a second, `count` times, each time on a new connection.
PlayerRun PlayerLogsIn(std::uint16_t port, int count) {
  const Bytes login = BuildLoginRequest(kVersion, u"player", u"correct horse");
  PlayerRun run;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::seconds(i));
    const auto t = Clock::now();
    const int state = ExchangeOnce(kPlayerAddress, port, login);
    run.ms.push_back(MsSince(t));
    run.accepted += state == 1;
  }
  return run;
}

// Every connection of the guest, all from one address on one thread: idle ones, ones that send
// pipelined logins and never read, and ones that guess the player's password or unknown IDs as
// fast as they are answered. A connection the server closes is opened again 100 ms later.
class Guest {
 public:
  enum class Kind { kIdle, kNonReading, kGuessing };
  std::atomic<long> wrongPassword{0}, unknownId{0}, busy{0}, connections{0};

  Guest(std::uint16_t port, int idle, int nonReading, int guessing) : port_(port) {
    // The kinds interleaved, so that each holds some of the address's slots from the start.
    int left[3] = {idle, nonReading, guessing};
    for (int i = 0; left[0] + left[1] + left[2] > 0; ++i) {
      const int k = i % 3;
      if (left[k] == 0) continue;
      --left[k];
      const Kind kind = k == 0 ? Kind::kIdle : k == 1 ? Kind::kNonReading : Kind::kGuessing;
      conns_.push_back(std::make_unique<Conn>(io_, kind, i));
    }
    Bytes pipelined;
    const Bytes wrong = BuildLoginRequest(kVersion, u"player", u"not it");
    for (int i = 0; i < 200; ++i) pipelined.insert(pipelined.end(), wrong.begin(), wrong.end());
    pipelined_ = pipelined;
    for (auto& c : conns_) Open(*c);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Guest() {
    io_.stop();
    thread_.join();
  }

 private:
  struct Conn {
    Conn(asio::io_context& io, Kind k, int n) : socket(io), timer(io), kind(k), number(n) {}
    tcp::socket socket;
    asio::steady_timer timer;
    Kind kind;
    int number;
    long guesses = 0;
    Bytes request;
    Bytes header = Bytes(4);
    Bytes body;
  };

  void Open(Conn& c) {
    std::error_code ec;
    c.socket = tcp::socket(io_);
    c.socket.open(tcp::v4(), ec);
    if (!ec) c.socket.bind({asio::ip::make_address(kGuestAddress), 0}, ec);
    if (ec) return Reopen(c);
    c.socket.async_connect({asio::ip::make_address(kPlayerAddress), port_}, [this, &c](std::error_code e) {
      if (e) return Reopen(c);
      ++connections;
      if (c.kind == Kind::kIdle) {
        return asio::async_read(c.socket, asio::buffer(c.header),
                                [this, &c](std::error_code, std::size_t) { Reopen(c); });
      }
      if (c.kind == Kind::kNonReading) return WriteForever(c);
      Guess(c);
    });
  }

  void Reopen(Conn& c) {
    std::error_code ignored;
    c.socket.close(ignored);
    c.timer.expires_after(std::chrono::milliseconds(100));
    c.timer.async_wait([this, &c](std::error_code e) {
      if (!e) Open(c);
    });
  }

  void WriteForever(Conn& c) {
    asio::async_write(c.socket, asio::buffer(pipelined_), [this, &c](std::error_code e, std::size_t) {
      if (e) return Reopen(c);
      WriteForever(c);
    });
  }

  void Guess(Conn& c) {
    ++c.guesses;
    c.request = c.guesses % 2 == 0
                    ? BuildLoginRequest(kVersion, u"player", u"guess" + FromUtf8(std::to_string(c.guesses)))
                    : BuildLoginRequest(kVersion,
                                        u"g" + FromUtf8(std::to_string(c.number)) + u"x" +
                                            FromUtf8(std::to_string(c.guesses)),
                                        u"guess");
    asio::async_write(c.socket, asio::buffer(c.request), [this, &c](std::error_code e, std::size_t) {
      if (e) return Reopen(c);
      asio::async_read(c.socket, asio::buffer(c.header), [this, &c](std::error_code e2, std::size_t) {
        if (e2) return Reopen(c);
        c.body.resize(c.header[2] + 256u * c.header[3]);
        asio::async_read(c.socket, asio::buffer(c.body), [this, &c](std::error_code e3, std::size_t) {
          if (e3) return Reopen(c);
          Bytes reply = c.header;
          reply.insert(reply.end(), c.body.begin(), c.body.end());
          ReplyDecoder decoder;
          const auto outcomes = decoder.Feed(reply, 2052, kVersion);
          const int state = outcomes.size() == 1 ? outcomes[0].replyState.value_or(0) : 0;
          wrongPassword += state == 3;
          unknownId += state == 2;
          busy += state == 4;
          Guess(c);
        });
      });
    });
  }

  std::uint16_t port_;
  asio::io_context io_;
  std::vector<std::unique_ptr<Conn>> conns_;
  Bytes pipelined_;
  std::thread thread_;
};

int RunHostile(int attackSeconds) {
  const fs::path dir =
      fs::temp_directory_path() / ("account_server_bench_hostile." + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string db = (dir / "accounts.db").string();
  int failures = 0;

  // An unknown ID against a wrong password, on an instance that lets this machine past the
  // brake (so that every try is answered, not braked).
  {
    Instance timing(db, dir / "timing.log", {"--exempt-loopback"});
    if (ExchangeOnce(kPlayerAddress, timing.Port(),
                     BuildRegistrationRequest(kVersion, u"player", u"correct horse", u"Player",
                                              130900, u"")) != 1) {
      Die("the player could not register: see " + (dir / "timing.log").string());
    }
    std::vector<double> unknown, wrong;
    for (int i = 0; i < 25; ++i) {
      const Text n = FromUtf8(std::to_string(i));
      auto t = Clock::now();
      failures += ExchangeOnce(kPlayerAddress, timing.Port(), BuildLoginRequest(kVersion, u"nobody" + n, u"x")) != 2;
      unknown.push_back(MsSince(t));
      t = Clock::now();
      failures += ExchangeOnce(kPlayerAddress, timing.Port(), BuildLoginRequest(kVersion, u"player", u"x" + n)) != 3;
      wrong.push_back(MsSince(t));
    }
    const double u = Percentile(unknown, 0.5), w = Percentile(wrong, 0.5);
    std::printf("timing: unknown-ID login %.2f ms, wrong-password login %.2f ms (medians of 25), "
                "ratio: %.2f\n", u, w, u / w);
  }

  Instance server(db, dir / "server.log", {});
  const int aloneLogins = 20;
  const PlayerRun alone = PlayerLogsIn(server.Port(), aloneLogins);
  const double peakBefore = PeakMiB(server.Pid());

  constexpr int kIdle = 200, kNonReading = 50, kGuessing = 100;
  PlayerRun attacked;
  long wrong = 0, unknown = 0, busy = 0, connections = 0;
  double attackedSeconds = 0;
  {
    const auto start = Clock::now();
    Guest guest(server.Port(), kIdle, kNonReading, kGuessing);
    attacked = PlayerLogsIn(server.Port(), attackSeconds);
    attackedSeconds = MsSince(start) / 1000.0;
    wrong = guest.wrongPassword;
    unknown = guest.unknownId;
    busy = guest.busy;
    connections = guest.connections;
  }
  const double peak = PeakMiB(server.Pid());
  const double p95Alone = Percentile(alone.ms, 0.95), p95Attacked = Percentile(attacked.ms, 0.95);
  std::printf("hostile guest: %d idle, %d non-reading and %d guessing connections from %s, each "
              "reopened 100 ms after it is closed (%ld connections made)\n",
              kIdle, kNonReading, kGuessing, kGuestAddress, connections);
  std::printf("hostile guest: player on %s accepted %d/%d alone, %d/%d under attack\n",
              kPlayerAddress, alone.accepted, aloneLogins, attacked.accepted, attackSeconds);
  std::printf("hostile guest: player p95 login alone %.1f ms, under attack %.1f ms, ratio: %.2f\n",
              p95Alone, p95Attacked, p95Attacked / p95Alone);
  std::printf("hostile guest: guest got %ld wrong-password answers in %.0f s (%.1f a minute), "
              "%ld unknown-ID answers, %ld \"server busy\"; %.1f guesses answered a minute\n",
              wrong, attackedSeconds, wrong * 60.0 / attackedSeconds, unknown, busy,
              (wrong + unknown) * 60.0 / attackedSeconds);
  std::printf("hostile guest: server peak memory %.1f MiB (%.1f MiB before the attack)\n", peak,
              peakBefore);
  // What the server hashed for the guest, read or not (the non-reading connections never read
  // theirs): each request that passed the brake has its own log line.
  long hashedForGuest = 0;
  {
    std::ifstream log(dir / "server.log");
    std::string line;
    while (std::getline(log, line)) {
      hashedForGuest += line.find(std::string(" ") + kGuestAddress + ":") != std::string::npos &&
                        (line.find(" result=1 ") != std::string::npos ||
                         line.find(" result=2 ") != std::string::npos);
    }
  }
  std::printf("hostile guest: the server checked %ld of the guest's passwords in %.0f s (%.1f a "
              "minute)\n",
              hashedForGuest, attackedSeconds, hashedForGuest * 60.0 / attackedSeconds);
  const std::uintmax_t logBytes = fs::file_size(dir / "server.log");
  std::printf("hostile guest: server log %ju bytes for the whole run\n", logBytes);
  fs::remove_all(dir);
  failures += alone.accepted != aloneLogins || attacked.accepted != attackSeconds;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "hostile") {
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    if (seconds < 1) Die("usage: account_server_bench hostile [seconds]");
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    return RunHostile(seconds);
  }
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
