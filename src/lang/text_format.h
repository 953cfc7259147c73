// Filling numbered placeholders (module mLang).
#pragma once

#include <span>

#include "base/types.h"

namespace launcher {

// Replaces every "{1}" by args[0], then every "{2}" by args[1], and so on, each step on the
// result of the one before: a value holding "{2}" is filled by the next step, and placeholders
// without an argument stay as they are.
Text FormatText(TextView pattern, std::span<const Text> args);
Text FormatText(TextView pattern, std::initializer_list<Text> args);

}  // namespace launcher
