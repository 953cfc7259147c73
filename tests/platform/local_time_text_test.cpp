// The log's time stamp text per regional settings.
#include "platform/local_time_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "base/utf.h"

namespace launcher::platform {
namespace {

// Milliseconds since the Unix epoch, as a double; 1714770465 seconds is the UTC moment the
// expectations below show.
constexpr double kMay3At210745Utc = 1714770465000.0;

TEST(FormatTimeStamp, ShortDateBlankAndTimeWithSeconds) {
  // The Chinese short date has a four-digit year and no zero padding, while the German one pads
  // and uses two digits. The time uses the 24-hour form in both.
  EXPECT_EQ(FormatTimeStamp(kMay3At210745Utc, "zh_CN", u"UTC"), u"2024/5/3 21:07:45");
  EXPECT_EQ(FormatTimeStamp(kMay3At210745Utc, "de_DE", u"UTC"), u"03.05.24 21:07:45");
  // Time zone moves the clock, and the date with it.
  EXPECT_EQ(FormatTimeStamp(kMay3At210745Utc, "zh_CN", u"Asia/Shanghai"), u"2024/5/4 05:07:45");
  const std::string us = ToUtf8(FormatTimeStamp(kMay3At210745Utc, "en_US", u"UTC"));
  // Comparing with rfind at position 0 checks only the prefix, because the AM/PM suffix may follow
  // a plain or a narrow no-break space.
  EXPECT_EQ(us.rfind("5/3/24 9:07:45", 0), 0u) << us;
}

// The locale comes from the environment, skipping empty variables as POSIX does.
TEST(LocalTimeText, FollowsTheRegionalSettingsOfTheEnvironment) {
  struct Case {
    // An absent value means the variable is unset, and an empty string means it is set but empty.
    std::optional<std::string> lcAll, lcMessages, lang;
    const char* pattern;
  };
  const char* chinese = R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d\d:\d\d)";
  const char* german = R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)";
  const char* english = R"(\d{1,2}/\d{1,2}/\d\d \d{1,2}:\d\d:\d\d\s?[AP]M)";
  // LC_ALL overrides LC_MESSAGES, which overrides LANG; empty values are skipped. The locale "C"
  // and a fully unset environment both give the English form.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "zh_CN.UTF-8", chinese},
      {"", "", "zh_CN.UTF-8", chinese},
      {"de_DE.UTF-8@euro", std::nullopt, "zh_CN.UTF-8", german},
      {std::nullopt, "de_DE", "zh_CN", german},
      {"C", std::nullopt, "zh_CN", english},
      {std::nullopt, std::nullopt, std::nullopt, english},
  };
  const auto read = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto apply = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  // The three variables are captured before any case changes them, then put back after the loop.
  const std::pair<const char*, std::optional<std::string>> saved[] = {
      {"LC_ALL", read("LC_ALL")}, {"LC_MESSAGES", read("LC_MESSAGES")}, {"LANG", read("LANG")}};
  for (const auto& c : cases) {
    apply("LC_ALL", c.lcAll);
    apply("LC_MESSAGES", c.lcMessages);
    apply("LANG", c.lang);
    const std::string now = ToUtf8(LocalTimeText());
    // ICU may put a narrow no-break space before AM/PM.
    const std::string plain = std::regex_replace(now, std::regex("\xE2\x80\xAF"), " ");
    // regex_match must match the whole text, so any extra prefix or suffix fails the case.
    EXPECT_TRUE(std::regex_match(plain, std::regex(c.pattern))) << now;
  }
  for (const auto& [name, value] : saved) apply(name, value);
}

}  // namespace
}  // namespace launcher::platform
