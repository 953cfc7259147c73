// The server program run whole for the tests that kill it, and the clients that register
// accounts through it until it dies under them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "base/utf.h"
#include "tools/server_harness.h"

// Starts the real server binary as a child process and drives registrations against it until a
// test kills it. Program spawns the binary with standard output discarded and standard error
// written to a log file. It learns the port by polling that log and reaps the child whenever it
// kills or terminates it. Each Registrar keeps one connection busy with a chain of asynchronous
// steps on a shared io_context: connect, send a registration, read the header, read the body,
// record the acknowledgement, start the next. All registrars fill one map of Sent entries, so
// ExpectLogins can later log in as every acknowledged account.
extern char** environ;

namespace launcher::testing {

namespace fs = std::filesystem;
using asio::ip::tcp;

// The program on a free loopback port, its stderr in `log`, killed when the object goes.
class Program {
 public:
  Program(const std::string& db, const fs::path& log, const std::vector<std::string>& extra = {})
      : log_(log) {
    // --port 0 lets the program pick its port, which WaitUntilListening then reads from its log.
    std::vector<std::string> args = {kServerProgram, "--db",   db,  "--listen", "127.0.0.1",
                                     "--port",       "0",      "--threads", "2"};
    // The tests' loopback clients stand for many players on many machines.
    args.push_back("--exempt-loopback");
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers point into `args`, which outlives the posix_spawn call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Descriptor 1 goes to /dev/null; descriptor 2 goes to the log, truncated and readable only by
    // its owner.
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    spawned_ =
        posix_spawn(&pid_, kServerProgram.c_str(), &files, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&files);
    EXPECT_TRUE(spawned_) << "cannot start " << kServerProgram;
  }
  ~Program() {
    if (spawned_) Kill();
  }

  // The port once the program says it listens; nothing when it never does.
  std::optional<std::uint16_t> WaitUntilListening() {
    const std::string marker = "listening on 127.0.0.1:";
    // 4000 polls 5 ms apart give the program roughly 20 seconds to start.
    for (int i = 0; i < 4000 && spawned_; ++i) {
      const std::string log = ReadWholeFile(log_);
      if (const auto at = log.find(marker); at != std::string::npos) {
        return static_cast<std::uint16_t>(std::stoi(log.substr(at + marker.size())));
      }
      int status = 0;
      // A child that exited early is reaped here and marked not spawned, so the destructor does
      // not signal its pid.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        spawned_ = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the program never listened:\n" << ReadWholeFile(log_);
    return std::nullopt;
  }

  void Kill() {
    if (!spawned_) return;
    ::kill(pid_, SIGKILL);
    // waitpid after SIGKILL reaps the child, so no zombie remains.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    spawned_ = false;
  }

  // SIGTERM and the exit code.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    spawned_ = false;
    // As a shell does, death by a signal becomes 128 plus its number, e.g. 137 for SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  bool spawned_ = false;
};

struct Sent {
  std::string password;
  std::string nickname;
  std::int32_t gender = 0;
  std::string email;
  int round = 0;
  bool acknowledged = false;  // "registered" came back before the kill
};

// One connection registering account after account until the server dies under it.
class Registrar {
 public:
  Registrar(asio::io_context& io, std::uint16_t port, int round, int index,
            std::map<std::string, Sent>& sent, std::atomic<bool>& firstAck)
      : socket_(io), round_(round), index_(index), sent_(sent), firstAck_(firstAck) {
    socket_.async_connect({asio::ip::make_address("127.0.0.1"), port},
                          [this](std::error_code ec) {
                            // On a failed connect nothing follows, and Problem stays empty.
                            if (!ec) Next();
                          });
  }
  const std::string& Problem() const { return problem_; }

 private:
  void Next() {
    const std::string n = std::to_string(next_++);
    // Round 2, index 3 and the first request give "k2c3n0".
    const std::string id = "k" + std::to_string(round_) + "c" + std::to_string(index_) + "n" + n;
    Sent s;
    s.password = "pw" + id;
    s.nickname = "N" + n + "_" + std::to_string(index_);
    // next_ is already incremented, so the first account (next_ 1) is male and the second female;
    // every third account gets no email.
    s.gender = next_ % 2 ? kGenderCodeMale : kGenderCodeFemale;
    s.email = next_ % 3 ? id + "@lan.test" : "";
    s.round = round_;
    // Written before the request leaves, so a row the server stored is always known here.
    Sent& entry = sent_[id] = s;
    // out_, header_ and body_ are members because the asynchronous operations use them after Next
    // returns.
    out_ = BuildRegistrationRequest(kGameVersion, FromUtf8(id), FromUtf8(s.password),
                                    FromUtf8(s.nickname), s.gender, FromUtf8(s.email));
    // A std::map entry keeps its address as other ids are inserted, so `entry` can be captured by
    // reference through the chain.
    asio::async_write(socket_, asio::buffer(out_), [this, &entry](std::error_code ec,
                                                                  std::size_t) {
      // Any error, such as the server dying, ends this connection's chain without a Problem.
      if (ec) return;
      asio::async_read(socket_, asio::buffer(header_), [this, &entry](std::error_code e,
                                                                      std::size_t) {
        if (e) return;
        body_.resize(header_[2] + 256u * header_[3]);
        asio::async_read(socket_, asio::buffer(body_), [this, &entry](std::error_code e2,
                                                                      std::size_t) {
          if (e2) return;
          Bytes reply = header_;
          reply.insert(reply.end(), body_.begin(), body_.end());
          ReplyDecoder decoder;
          const auto outcomes = decoder.Feed(reply, 2052, kGameVersion);
          // A reply state other than 1 counts as a refusal and stops the chain.
          if (outcomes.size() != 1 || outcomes[0].replyState != 1) {
            problem_ = "a registration was refused";
            return;
          }
          entry.acknowledged = true;
          // Shared by all registrars: set once any registration has been acknowledged.
          firstAck_ = true;
          Next();
        });
      });
    });
  }

  tcp::socket socket_;
  int round_;
  int index_;
  int next_ = 0;
  std::map<std::string, Sent>& sent_;
  std::atomic<bool>& firstAck_;
  Bytes out_;
  Bytes header_ = Bytes(4);
  Bytes body_;
  std::string problem_;
};

// Logs in every account registered and acknowledged in `round` through the running program.
inline void ExpectLogins(std::uint16_t port, const std::map<std::string, Sent>& sent, int round,
                         const std::map<std::string, std::int32_t>& numbers) {
  TestClient client("127.0.0.1", port);
  ASSERT_TRUE(client.Connected());
  for (const auto& [id, s] : sent) {
    // Accounts of other rounds and those never acknowledged are skipped.
    if (s.round != round || !s.acknowledged) continue;
    SCOPED_TRACE("login " + id);
    const auto reply = client.Exchange(BuildLoginRequest(kGameVersion, FromUtf8(id),
                                                         FromUtf8(s.password)));
    // A failed ASSERT returns from ExpectLogins, so later accounts are not tried.
    ASSERT_TRUE(reply);
    ReplyDecoder decoder;
    const auto outcomes = decoder.Feed(*reply, 2052, kGameVersion);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].replyState, 1);
    ASSERT_TRUE(outcomes[0].loginFields);
    const auto number = numbers.find(id);
    ASSERT_NE(number, numbers.end());
    // `numbers` must hold each checked id, mapped to the launch number its login reply must carry.
    EXPECT_EQ(outcomes[0].loginFields->launchNumber, number->second);
  }
}

}  // namespace launcher::testing
