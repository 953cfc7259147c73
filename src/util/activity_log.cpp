#include "util/activity_log.h"

#include "platform/local_time_text.h"
#include "platform/log_file.h"

namespace launcher {

namespace {

// "Launcher/Launcher.log" below the current directory.
constexpr char kLogFolder[] = "Launcher";
constexpr char kLogName[] = "Launcher.log";
const Bytes kByteOrderMark{0xFF, 0xFE};

// The bytes this session has written, and whether it has reached the limit. Process-wide, as the
// log is: one file below the process's current directory, written from every layer.
struct LogSession {
  std::uint64_t written = 0;
  bool full = false;
};

LogSession& Session() {
  static LogSession session;
  return session;
}

// The log's descriptor, kept open from OpenLog for the whole session: a link swapped in at the
// log's path while the program runs receives nothing.
platform::SessionLogFile& File() {
  static platform::SessionLogFile file;
  return file;
}

// Process-wide with the log it stamps.
LogTimeStampSource& TimeStampSource() {
  static LogTimeStampSource source = nullptr;
  return source;
}

Text TimeStamp() {
  const LogTimeStampSource source = TimeStampSource();
  return source != nullptr ? source() : platform::LocalTimeText();
}

void AppendUtf16Le(Bytes& out, TextView text) {
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

}  // namespace

LogTimeStampSource SetLogTimeStampSource(LogTimeStampSource source) {
  const LogTimeStampSource previous = TimeStampSource();
  TimeStampSource() = source;
  return previous;
}

void OpenLog() {
  Session() = LogSession{kByteOrderMark.size(), false};
  try {
    // Started afresh at every start as a new file, readable by its owner only: the log holds
    // what the account server said.
    File().Start(kLogFolder, kLogName, kByteOrderMark);
  } catch (...) {
    // The log never stops the program.
  }
}

void WriteLog(TextView message) {
  LogSession& session = Session();
  if (session.full) return;
  try {
    // A stamp that cannot be made still leaves the message worth writing.
    Text stamp;
    try {
      stamp = TimeStamp();
    } catch (...) {
    }
    Bytes line;
    line.reserve((stamp.size() + message.size() + 5) * 2);
    AppendUtf16Le(line, u"[");
    AppendUtf16Le(line, stamp);
    AppendUtf16Le(line, u"] ");
    // A line that would take the session past its limit is replaced by the one that says so.
    if (session.written + line.size() + (message.size() + 2) * 2 > kLogSessionLimit) {
      session.full = true;
      AppendUtf16Le(line, kLogLimitReached);
    } else {
      AppendUtf16Le(line, message);
    }
    AppendUtf16Le(line, u"\r\n");
    session.written += line.size();
    File().Append(kLogFolder, kLogName, line, kByteOrderMark);
  } catch (...) {
    // The log never stops the program.
  }
}

void LogStatus(TextView status) { WriteLog(Text(u"UpdateStatus: ") + Text(status)); }

}  // namespace launcher
