// The number of the launcher error a call raises, or 0 when it raises none.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace launcher::testing {

template <typename Call>
std::int32_t ErrorNumberOf(Call&& call) {
  try {
    call();
  } catch (const LauncherError& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace launcher::testing
