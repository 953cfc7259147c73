// The log's time stamp: the local date and time as the user's regional settings write them,
// short date, a blank, then the time with seconds ("2024/5/3 21:07:45" for zh_CN).
#pragma once

#include "base/types.h"

namespace launcher::platform {

// Now, in the regional settings of the environment (the first non-empty of LC_ALL, LC_MESSAGES
// and LANG; "C", "POSIX" or none mean en_US) and the local time zone. Falls back to the pattern
// "yyyy/M/d H:mm:ss" when no regional format is available.
Text LocalTimeText();

// The same conversion for a given moment (milliseconds since 1970-01-01 UTC), locale ID
// ("zh_CN"; null for the default) and time zone ID ("UTC"; empty for the local zone).
Text FormatTimeStamp(double epochMillis, const char* locale, TextView timeZone);

}  // namespace launcher::platform
