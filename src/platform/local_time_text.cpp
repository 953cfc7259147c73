#include "platform/local_time_text.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace launcher::platform {

namespace {

struct FormatCloser {
  void operator()(UDateFormat* format) const { udat_close(format); }
};
using FormatHandle = std::unique_ptr<UDateFormat, FormatCloser>;

FormatHandle OpenFormat(UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale,
                        TextView timeZone, const char16_t* pattern = nullptr) {
  UErrorCode status = U_ZERO_ERROR;
  const bool localZone = timeZone.empty();
  UDateFormat* format = udat_open(
      timeStyle, dateStyle, locale, localZone ? nullptr : timeZone.data(),
      localZone ? -1 : static_cast<int32_t>(timeZone.size()), pattern, pattern ? -1 : 0, &status);
  if (U_FAILURE(status)) {
    if (format != nullptr) udat_close(format);
    return nullptr;
  }
  return FormatHandle(format);
}

bool Format(const FormatHandle& format, double epochMillis, Text& out) {
  if (!format) return false;
  UErrorCode status = U_ZERO_ERROR;
  Text text(64, u'\0');
  int32_t length = udat_format(format.get(), epochMillis, text.data(),
                               static_cast<int32_t>(text.size()), nullptr, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    text.assign(static_cast<std::size_t>(length) + 1, u'\0');
    length = udat_format(format.get(), epochMillis, text.data(), static_cast<int32_t>(text.size()),
                         nullptr, &status);
  }
  if (U_FAILURE(status) || length < 0) return false;
  text.resize(static_cast<std::size_t>(length));
  out = std::move(text);
  return true;
}

// Without ICU formats at all: the same numeric pattern from the C library's local time.
Text PlainTimeText(double epochMillis) {
  const std::time_t seconds = static_cast<std::time_t>(epochMillis / 1000.0);
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d %d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return Text(text, text + std::char_traits<char>::length(text));
}

// The regional settings of the environment: the first non-empty of LC_ALL, LC_MESSAGES and LANG
// without its ".encoding" and "@modifier". ICU would take an empty LC_ALL at its word and fall
// back to the root locale, so the choice is made here. "C" and "POSIX" mean US English, as an
// unconfigured system does for the rest of the launcher.
std::string RegionalLocale() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}

// The short-date and long-time formats of the last locale and zone asked for: opening them
// costs far more than formatting, and every log line asks for the same ones.
struct RegionalFormats {
  std::string locale;
  Text timeZone;
  FormatHandle date;
  FormatHandle time;
};

}  // namespace

Text FormatTimeStamp(double epochMillis, const char* locale, TextView timeZone) {
  static std::mutex mutex;
  static RegionalFormats formats;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const std::string wanted = locale != nullptr ? locale : "";
    if (!formats.date || !formats.time || formats.locale != wanted || formats.timeZone != timeZone) {
      formats.locale = wanted;
      formats.timeZone = Text(timeZone);
      formats.date = OpenFormat(UDAT_NONE, UDAT_SHORT, locale, timeZone);
      formats.time = OpenFormat(UDAT_MEDIUM, UDAT_NONE, locale, timeZone);
    }
    Text date;
    Text time;
    if (Format(formats.date, epochMillis, date) && Format(formats.time, epochMillis, time)) {
      return date + u' ' + time;
    }
  }
  Text fallback;
  if (Format(OpenFormat(UDAT_PATTERN, UDAT_PATTERN, locale, timeZone, u"yyyy/M/d H:mm:ss"),
             epochMillis, fallback)) {
    return fallback;
  }
  return PlainTimeText(epochMillis);
}

Text LocalTimeText() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double millis =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  return FormatTimeStamp(millis, RegionalLocale().c_str(), {});
}

}  // namespace launcher::platform
