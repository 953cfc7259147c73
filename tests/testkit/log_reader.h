// The launcher's activity log (Launcher/Launcher.log below a test's folder: UTF-16LE after a
// byte-order mark, "[stamp] message" lines ending in CR LF), read back for assertions.
#pragma once

#include <vector>

#include "base/types.h"
#include "testkit/scratch_dir.h"

namespace launcher::testing {

// The log's text after its byte-order mark; a missing log throws, as ScratchDir::Read does.
Text LogText(const ScratchDir& dir);
// Its lines without their time stamps. A last line without its CR LF still counts, and a line
// without a stamp is kept whole.
std::vector<Text> LogLines(const ScratchDir& dir);

}  // namespace launcher::testing
