#include "platform/local_clock.h"

#include <ctime>

namespace launcher::platform {

std::int64_t LocalClockSecondsAt(std::int64_t utcSeconds) {
  // TZ may have changed since the last conversion (tests set it); localtime_r alone need not
  // look at it again.
  ::tzset();
  const std::time_t moment = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (::localtime_r(&moment, &local) == nullptr) return utcSeconds;
  // timegm reads the broken-down local time as UTC, which is exactly the count wanted.
  return static_cast<std::int64_t>(::timegm(&local));
}

std::int64_t LocalClockSeconds(UtcNowSource now) {
  return LocalClockSecondsAt(now ? now() : static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace launcher::platform
