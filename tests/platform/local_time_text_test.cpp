// The log's time stamp text per regional settings.
#include <gtest/gtest.h>

#include <regex>

#include "platform/local_time_text.h"
#include "util/utf.h"

namespace launcher::platform {
namespace {

constexpr double kMay3At210745Utc = 1714770465000.0;

TEST(FormatTimeStamp, ShortDateBlankAndTimeWithSeconds) {
  EXPECT_EQ(FormatTimeStamp(kMay3At210745Utc, "zh_CN", u"UTC"), u"2024/5/3 21:07:45");
  EXPECT_EQ(FormatTimeStamp(kMay3At210745Utc, "de_DE", u"UTC"), u"03.05.24 21:07:45");
  // Time zone moves the clock, and the date with it.
  EXPECT_EQ(FormatTimeStamp(kMay3At210745Utc, "zh_CN", u"Asia/Shanghai"), u"2024/5/4 05:07:45");
  const std::string us = ToUtf8(FormatTimeStamp(kMay3At210745Utc, "en_US", u"UTC"));
  EXPECT_EQ(us.rfind("5/3/24 9:07:45", 0), 0u) << us;
}

TEST(LocalTimeText, HoldsADateAndATimeWithSeconds) {
  const std::string now = ToUtf8(LocalTimeText());
  EXPECT_TRUE(std::regex_search(now, std::regex(R"(\d+\D\d+\D\d+ .*\d+:\d\d:\d\d)"))) << now;
}

}  // namespace
}  // namespace launcher::platform
