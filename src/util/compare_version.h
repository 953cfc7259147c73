// Comparing dotted version texts ("1.2.10" against "1.2.9"), as the update check and the settings
// loader need it.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// -1 when a is the lower version, 0 when equal, 1 when a is higher. A text holding ":" is
// compared from after its first ":" ("Game:2.0" is 2.0). The parts between "." are compared as
// numbers from left to right; when all shared parts are equal, the text with more parts is the
// higher one ("1.2.0" > "1.2"), and an empty text has no parts. Each part is read by
// LeadingNumber (blanks skipped, E/D exponents, &H/&O, a part without a number is 0) and rounded
// to 32 bits, halves to even; a compared part beyond the 32-bit range raises LauncherError 6,
// "Overflow" (parts after the deciding one are not read).
std::int32_t CompareVersion(TextView a, TextView b);

}  // namespace launcher
