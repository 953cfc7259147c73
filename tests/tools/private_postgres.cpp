/*
 * Runs a disposable PostgreSQL cluster for tests and reaches it through libpq. The constructor
 * finds the server programs and picks a non-root user when running as root. It then makes a
 * temporary folder, runs initdb, and calls Start on a newly probed loopback port, retrying up to
 * five ports. Every tool goes through RunTool, which appends its output to tool.log so LogTail can
 * quote it in exceptions. NewDatabase and QueryPostgres connect over TCP on that port as the
 * superuser initdb created, and the destructor stops the server and deletes the folder.
 */
#include "tools/private_postgres.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace launcher::testing {

namespace fs = std::filesystem;

namespace {

// The newest server programs Debian installed, or the folder named by $POSTGRES_BINDIR.
fs::path ServerPrograms() {
  if (const char* dir = std::getenv("POSTGRES_BINDIR"); dir && *dir) return dir;
  fs::path best;
  std::error_code ec;
  // The error_code overload leaves the loop empty when the folder is missing, so the result is an
  // empty path, which the constructor reports.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const fs::path bin = entry.path() / "bin";
    if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl")) continue;
    const auto version = [](const fs::path& p) {
      // For "/usr/lib/postgresql/16/bin" the parent folder's name "16" reads as 16; a name that is
      // not a number reads as 0.
      return std::atoi(p.parent_path().filename().c_str());
    };
    if (best.empty() || version(bin) > version(best)) best = bin;
  }
  return best;
}

// A port free right now (the server may still lose it to another program: the caller retries).
std::uint16_t FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port zero in the address lets the kernel choose, and getsockname then reads back the port it
  // chose.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  // Closing frees the port for the server, so another program can take it before pg_ctl binds it.
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("no free loopback port");
  return ntohs(address.sin_port);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

PrivatePostgres::PrivatePostgres() {
  bin_ = ServerPrograms();
  if (bin_.empty()) {
    throw std::runtime_error(
        "no PostgreSQL server programs under /usr/lib/postgresql (run scripts/install-deps)");
  }
  // The server will not run as root: the tools run as the postgres user the package made.
  if (::geteuid() == 0) {
    // runuser in RunTool needs a named account; "nobody" is used only when no postgres account
    // exists.
    user_ = ::getpwnam("postgres") ? "postgres" : "nobody";
  }
  std::string pattern = (fs::temp_directory_path() / "zelvix-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  dir_ = pattern;
  if (!user_.empty()) {
    const passwd* pw = ::getpwnam(user_.c_str());
    // initdb, running as that user, must be able to write into the folder.
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      fs::remove_all(dir_);
      throw std::runtime_error("cannot give " + dir_.string() + " to " + user_);
    }
  }
  // No fsync: the cluster lives for one test program; a crash of the account server, not of
  // the machine, is what the tests cause.
  if (!RunTool("initdb -D " + Quote((dir_ / "data").string()) +
               " -N -A trust -U zelvix -E UTF8 --no-instructions")) {
    // The log is read before the folder that holds it is removed.
    const std::string log = LogTail();
    fs::remove_all(dir_);
    throw std::runtime_error("initdb failed: " + log);
  }
  // A failed start is retried on a newly probed port, covering the race at FreeLoopbackPort; after
  // five failures the constructor gives up.
  for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
    port_ = FreeLoopbackPort();
    Start();
  }
  if (!running_) {
    const std::string log = LogTail();
    fs::remove_all(dir_);
    throw std::runtime_error("the PostgreSQL server did not start: " + log);
  }
}

PrivatePostgres::~PrivatePostgres() {
  // An immediate stop skips the clean shutdown, as the data folder is removed right after.
  if (running_) RunTool("pg_ctl -D " + Quote((dir_ / "data").string()) + " -w -s -m immediate stop");
  std::error_code ec;
  // The error_code overload keeps remove_all from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

bool PrivatePostgres::RunTool(const std::string& arguments) {
  // As root the command reads like runuser -u postgres -- '/usr/lib/postgresql/16/bin/'initdb ...;
  // the empty last component gives the trailing slash that joins the tool name to the quoted
  // folder.
  const std::string command = (user_.empty() ? "" : "runuser -u " + user_ + " -- ") +
                              Quote((bin_ / "").string()) + arguments + " >>" +
                              Quote((dir_ / "tool.log").string()) + " 2>&1";
  // std::system returns the shell's status; only a zero exit counts as success.
  return std::system(command.c_str()) == 0;
}

std::string PrivatePostgres::LogTail() const {
  std::ifstream in(dir_ / "tool.log");
  std::stringstream s;
  s << in.rdbuf();
  std::ifstream server(dir_ / "server.log");
  s << server.rdbuf();
  std::string text = s.str();
  // Only the last 2000 characters are kept, so an exception message stays short.
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

void PrivatePostgres::Start() {
  const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                              " -c listen_addresses=127.0.0.1 -c fsync=off"
                              " -c max_connections=200 -c shared_buffers=16MB";
  // -w waits up to 30 seconds (-t) for the server to accept connections, so running_ is true only
  // once it is ready.
  running_ = RunTool("pg_ctl -D " + Quote((dir_ / "data").string()) + " -w -s -t 30 -l " +
                     Quote((dir_ / "server.log").string()) + " -o " + Quote(options) + " start");
}

void PrivatePostgres::Stop() {
  if (!running_) return;
  running_ = false;
  if (!RunTool("pg_ctl -D " + Quote((dir_ / "data").string()) + " -w -s -m fast stop")) {
    throw std::runtime_error("pg_ctl stop failed: " + LogTail());
  }
}

std::vector<std::vector<std::string>> QueryPostgres(const std::string& location,
                                                   const std::string& sql) {
  // The unique_ptr closes the connection on every path, including the throws below.
  std::unique_ptr<PGconn, decltype(&PQfinish)> db(PQconnectdb(location.c_str()), &PQfinish);
  if (PQstatus(db.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("cannot reach ") + location + ": " +
                             PQerrorMessage(db.get()));
  }
  std::unique_ptr<PGresult, decltype(&PQclear)> r(
      PQexecParams(db.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1), &PQclear);
  const ExecStatusType status = PQresultStatus(r.get());
  // A statement without rows reports COMMAND_OK and yields an empty vector.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error(sql + ": " + PQerrorMessage(db.get()));
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < PQntuples(r.get()); ++i) {
    auto& row = rows.emplace_back();
    for (int j = 0; j < PQnfields(r.get()); ++j) {
      // PQgetlength gives the size, because binary fields may contain zero bytes.
      row.emplace_back(PQgetvalue(r.get(), i, j), static_cast<std::size_t>(PQgetlength(r.get(), i, j)));
    }
  }
  return rows;
}

std::string PrivatePostgres::NewDatabase() {
  // The counter keeps names unique within this cluster: the first call gives accounts1, the next
  // accounts2.
  const std::string name = "accounts" + std::to_string(++databases_);
  const std::string admin =
      "postgresql://zelvix@127.0.0.1:" + std::to_string(port_) + "/postgres";
  std::unique_ptr<PGconn, decltype(&PQfinish)> db(PQconnectdb(admin.c_str()), &PQfinish);
  if (PQstatus(db.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("cannot reach the test cluster: ") +
                             PQerrorMessage(db.get()));
  }
  std::unique_ptr<PGresult, decltype(&PQclear)> r(
      PQexec(db.get(), ("CREATE DATABASE " + name).c_str()), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
    throw std::runtime_error(std::string("CREATE DATABASE: ") + PQerrorMessage(db.get()));
  }
  return "postgresql://zelvix@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

}  // namespace launcher::testing
