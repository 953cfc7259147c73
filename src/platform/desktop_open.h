// The desktop's opener standing in for the shell's "open" verb: a URL (scheme "://" or
// "mailto:") is handed over as it is, anything else is a local path ("\" accepted) resolved
// against the current directory, which must exist. Returns 42 on success, 2 for a missing file,
// 31 when nothing could open it (no desktop, no handler).
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher::platform {

// Why the desktop could not open something.
enum class OpenProblem {
  None,
  NoOpener,      // no xdg-open, and no other way of the desktop's (a portal, $BROWSER)
  OpenerFailed,  // the opener ran and gave up (no program for it, no browser)
};
struct DesktopOpenFailure {
  OpenProblem problem = OpenProblem::None;
  Text detail;  // OpenerFailed: xdg-open's status and the last line it wrote
};

// The opener is xdg-open from PATH when there is one: it is watched for `watchMs`, and when it
// ends within that time with a failure, so does the open (xdg-open ends at once when it cannot
// open something; a browser it starts may keep it running, which counts as success, and it
// is left running). Without xdg-open, Qt's desktop services try their other ways. `failure`,
// when given, receives why a result of 31 came about.
std::int32_t OpenWithDesktop(TextView target, DesktopOpenFailure* failure = nullptr,
                             int watchMs = 3000);

// True when the text starts with a URL scheme followed by "://" (or is a mailto: address).
bool LooksLikeUrl(TextView target);

}  // namespace launcher::platform
