// Error numbers and descriptions of the wire protocol's encoders and readers.
#pragma once

#include <cstdint>

namespace launcher {

// An index or count that does not lie inside the byte array it addresses.
inline constexpr std::int32_t kErrSubscriptOutOfRange = 9;

// A read past the end of a received frame body (CSocketData).
inline constexpr std::int32_t kErrReadPastEnd = 22222;

}  // namespace launcher
