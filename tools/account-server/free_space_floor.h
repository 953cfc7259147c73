// Registrations stop (answered "server busy") while the disk of the SQLite database has less
// free space than a floor, so that a flood of new accounts cannot fill the disk the database
// needs for its logins and its journal. The reason is logged once when the space runs low, once
// per interval while it stays low, and once when registrations open again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace launcher::account_server {

class FreeSpaceFloor {
 public:
  using Clock = std::chrono::steady_clock;
  // Bytes an unprivileged writer may still use on the disk holding `folder`; nothing when the
  // folder cannot be examined.
  using Probe = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
  using Log = std::function<void(const std::string&)>;

  struct Settings {
    std::uint64_t floorBytes = 64ull << 20;
    std::chrono::milliseconds recheck{1000};      // how old a reading may be
    std::chrono::milliseconds logInterval{60000};  // while low, one line per interval
  };

  FreeSpaceFloor(std::string folder, Settings settings, Log log, Probe probe = FreeBytes,
                 std::function<Clock::time_point()> now = Clock::now);

  // True while registrations should be refused. Safe from any thread.
  bool Low();

  // statvfs: the blocks available to unprivileged users.
  static std::optional<std::uint64_t> FreeBytes(const std::string& folder);

 private:
  std::string folder_;
  Settings settings_;
  Log log_;
  Probe probe_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  bool low_ = false;
  std::optional<Clock::time_point> checked_;
  std::optional<Clock::time_point> logged_;
  std::uint64_t refused_ = 0;  // registrations refused since the last line
};

// "12 MiB", "1536 KiB": a byte count for the log.
std::string MiB(std::uint64_t bytes);

}  // namespace launcher::account_server
