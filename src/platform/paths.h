// Where the program runs and how launcher paths reach the file system. Launcher paths are
// UTF-16 text in which "\" and "/" both separate folders; the native form is UTF-8 with "/".
#pragma once

#include <string>

#include "base/types.h"

namespace launcher {

// Full path of the running executable as the system reports it (/proc/self/exe), as text.
// Empty when the system cannot tell.
Text ExecutablePath();

// The native form of a launcher path: UTF-8 with every "\" turned into "/". An embedded U+0000
// ends the path there, as the Windows file functions read only up to the first null.
std::string NativePath(TextView path);

// True when the native path names the running executable itself (same file, by identity, so
// links and separators do not matter).
bool IsRunningExecutable(const std::string& nativePath);

}  // namespace launcher
