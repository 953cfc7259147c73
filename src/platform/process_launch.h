// Starting the game client: the program is executed directly, never through a shell, so no
// text from a server can become shell syntax. The parameter text is split at blanks into
// arguments; the working directory is the given one, or the current one when empty; the child
// inherits the environment. A Windows program ("MZ" header) runs through wine from PATH.
// Returns 42 on success, 2 when the program is missing, 5 when it may not be executed,
// 31 when nothing can run it (a Windows program without wine, an unknown file type).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/types.h"

namespace launcher::platform {

std::int32_t StartProgram(TextView file, TextView parameters, TextView directory);

// The argument list that StartProgram passes for a parameter text.
std::vector<std::string> SplitParameters(TextView parameters);

}  // namespace launcher::platform
