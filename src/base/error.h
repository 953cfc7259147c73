// The one error type the launcher raises: a number, a description and the source that raised it
// ("CSocket2.Connect", "mFSO.CreatePath" ...).
#pragma once

#include <cstdint>
#include <stdexcept>

#include "base/types.h"

namespace launcher {

class LauncherError : public std::runtime_error {
 public:
  LauncherError(std::int32_t number, Text description, Text source);

  std::int32_t Number() const noexcept { return number_; }
  const Text& Description() const noexcept { return description_; }
  const Text& Source() const noexcept { return source_; }

 private:
  std::int32_t number_;
  Text description_;
  Text source_;
};

// Launcher-wide error numbers that are not file errors.
inline constexpr std::int32_t kErrInvalidArgument = 5;
inline constexpr std::int32_t kErrOverflow = 6;

}  // namespace launcher
