/*
 * Keeps a cached reading of the free space under the database folder and turns it into a yes/no
 * for registrations. Logging marks the start of a low period, repeats once per interval while it
 * lasts, and marks its end with the number of refusals.
 */
#include "free_space_floor.h"

#include <sys/statvfs.h>

namespace launcher::account_server {

std::string MiB(std::uint64_t bytes) {
  // Truncates: 524288 bytes gives "512 KiB", 1572864 gives "1 MiB".
  if (bytes < (1u << 20)) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes >> 20) + " MiB";
}

FreeSpaceFloor::FreeSpaceFloor(std::string folder, Settings settings, Log log, Probe probe,
                               std::function<Clock::time_point()> now)
    : folder_(std::move(folder)),
      settings_(settings),
      log_(std::move(log)),
      probe_(std::move(probe)),
      now_(std::move(now)) {}

std::optional<std::uint64_t> FreeSpaceFloor::FreeBytes(const std::string& folder) {
  struct statvfs info{};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool FreeSpaceFloor::Low() {
  // A floor of 0 turns the check off without taking the lock.
  if (settings_.floorBytes == 0) return false;
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  // The disk is probed at most once per recheck period; calls in between reuse low_.
  if (!checked_ || now - *checked_ >= settings_.recheck) {
    checked_ = now;
    // A disk that cannot be examined does not stop registrations: the database reports a
    // full disk itself.
    const auto free = probe_(folder_);
    const bool low = free && *free < settings_.floorBytes;
    // Logs on entering the low state, or while it lasts once logInterval has passed since the last
    // line. *free is read only here and in the recovery line's guarded branch, where a reading
    // exists.
    if (low && (!low_ || !logged_ || now - *logged_ >= settings_.logInterval)) {
      log_("registrations answered \"server busy\"" +
           (refused_ ? " (" + std::to_string(refused_) + " since the last line)" : std::string()) +
           ": only " + MiB(*free) + " free on the disk of " + folder_ + ", below the floor of " +
           MiB(settings_.floorBytes) + "; free some space there or lower --min-free-space");
      logged_ = now;
      refused_ = 0;
    } else if (!low && low_) {
      log_("registrations open again: " + (free ? MiB(*free) : std::string("unknown space")) +
           " free on the disk of " + folder_ + " (" + std::to_string(refused_) +
           " refused since the last line)");
      logged_.reset();
      refused_ = 0;
    }
    low_ = low;
  }
  // Each call answered true counts as one refusal, including the call that just logged, so the
  // next line reports those made since.
  if (low_) ++refused_;
  return low_;
}

}  // namespace launcher::account_server
