// AppPath: the launcher's own folder, ending in a separator, set once at start. Files beside the
// game are addressed as AppPath followed by a relative path ("Launcher/launcher.ini").
#pragma once

#include "base/types.h"

namespace launcher {

const Text& AppPath();
void SetAppPath(Text path);

}  // namespace launcher
