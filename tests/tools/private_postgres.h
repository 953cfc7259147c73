// A PostgreSQL cluster of the test's own: initdb and pg_ctl in a temporary folder, run by an
// unprivileged user (the server refuses root), listening on a free loopback port, stopped and
// removed when the object goes. Each test takes a fresh database of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::testing {

class PrivatePostgres {
 public:
  // Creates and starts the cluster; raises std::runtime_error with the tool's output when the
  // PostgreSQL server programs are missing (scripts/install-deps installs them) or fail.
  PrivatePostgres();
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // A new empty database, as a postgresql:// location for --db.
  std::string NewDatabase();
  std::uint16_t Port() const { return port_; }

  // Stops the server as an administrator would ("fast": open connections are ended), and
  // starts it again on the same port and folder.
  void Stop();
  void Start();

 private:
  // Runs a server program as the cluster's user; false when it fails (its output in `log_`).
  bool RunTool(const std::string& arguments);
  std::string LogTail() const;

  std::filesystem::path dir_;
  std::filesystem::path bin_;
  std::string user_;  // empty: run the tools as ourselves
  std::uint16_t port_ = 0;
  int databases_ = 0;
  bool running_ = false;
};

// Runs SQL on a database of such a cluster; each row's fields as raw bytes (binary results:
// integers in network byte order). Raises std::runtime_error when the statement fails.
std::vector<std::vector<std::string>> QueryPostgres(const std::string& location,
                                                   const std::string& sql);

// One cluster for the whole test program, started on first use and stopped when the program's
// tests are over (defined with the tests, which own the GoogleTest environment).
PrivatePostgres& SharedPostgres();

}  // namespace launcher::testing
