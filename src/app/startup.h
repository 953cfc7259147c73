// The program's start-up sequence (module mMain).
#pragma once

#include <cstdint>

#include "util/types.h"

namespace launcher {

// The lowest support-library version the launcher accepts.
inline constexpr std::int32_t RequiredApiVersion = 470;

// Runs the start-up sequence before any window exists: application information, the per-user
// folder, a fresh activity log, the current language, the four version lines and the
// support-library check. Returns true when the program goes on to its window, false when it
// has ended the sequence (a failure already shown to the user).
bool Main();

// The message of a support library older than RequiredApiVersion: Chinese, then English.
Text ApiTooOldMessage(std::int32_t reported);

}  // namespace launcher
