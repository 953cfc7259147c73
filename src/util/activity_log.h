// The activity log (module mAPI): "Launcher/Launcher.log" below the current directory, UTF-16LE
// with a byte-order mark, one line per entry ending in CR LF: "[" + time stamp + "] " + message.
// The log is a diagnostic aid only: it never creates the "Launcher" folder and never reports a
// failure to its caller. The file is its owner's only, and is written through one descriptor
// kept open from OpenLog on, so that a link put at its path during the session receives nothing;
// a log deleted during the session is made anew at the next line.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// How many bytes one session (from OpenLog to the next) may write: a server repeating frames
// the launcher only logs must not fill the disk. The line that would pass the limit is replaced
// by kLogLimitReached, and nothing more is written until the next start.
inline constexpr std::uint64_t kLogSessionLimit = 16u << 20;
inline constexpr TextView kLogLimitReached =
    u"The log has reached its limit of 16 MiB for this session; the rest is left out.";

// Starts the log afresh: an empty log (just the byte-order mark) replaces any earlier one.
void OpenLog();

// Appends one line; the message is written unchanged (line breaks included). A missing log file
// is created with its byte-order mark. Past the session's limit, nothing (see kLogSessionLimit).
void WriteLog(TextView message);

// The progress report of the main window: "UpdateStatus: " + status, through WriteLog.
void LogStatus(TextView status);

// Where the log takes its time stamps from; null restores the local time text. Returns the
// previous source. Lets tests fix the stamp to check lines byte for byte.
using LogTimeStampSource = Text (*)();
LogTimeStampSource SetLogTimeStampSource(LogTimeStampSource source);

}  // namespace launcher
