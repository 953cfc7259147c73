// UTF-8 <-> UTF-16 for the program's own edges (paths, log text, messages to Qt and to stderr).
// Byte conversions of outside data go through the text decoders instead.
#pragma once

#include <string>
#include <string_view>

#include "base/types.h"

namespace launcher {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(TextView text);
// Ill-formed sequences become U+FFFD, one per maximal ill-formed subpart.
Text FromUtf8(std::string_view bytes);

}  // namespace launcher
