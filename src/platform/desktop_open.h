// The desktop's opener standing in for the shell's "open" verb: a URL (scheme "://" or
// "mailto:") is handed over as it is, anything else is a local path ("\" accepted) resolved
// against the current directory, which must exist. Returns 42 on success, 2 for a missing file,
// 31 when nothing could open it (no desktop, no handler).
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher::platform {

std::int32_t OpenWithDesktop(TextView target);

// True when the text starts with a URL scheme followed by "://" (or is a mailto: address).
bool LooksLikeUrl(TextView target);

}  // namespace launcher::platform
