// The process environment with Windows expansion rules, and the APPDATA default.
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace launcher::platform {
namespace {

// Sets or removes variables for one test and puts the old values back afterwards.
class EnvironmentGuard {
 public:
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ExpandEnvironmentText, FollowsTheWindowsRules) {
  EnvironmentGuard env;
  env.Set("LT_ALPHA", "alpha");
  env.Set("LT_EMPTY", "");
  env.Set("LT_CJK", "\xE6\x95\xB0\xE6\x8D\xAE");  // 数据
  env.Set("NO_SUCH_VARIABLE", std::nullopt);
  struct Case {
    Text in;
    Text out;
  };
  const Case cases[] = {
      {u"", u""},
      {u"no references", u"no references"},
      {u"%LT_ALPHA%", u"alpha"},
      {u"x%LT_ALPHA%y%LT_ALPHA%", u"xalphayalpha"},
      {u"%LT_ALPHA%%LT_ALPHA%", u"alphaalpha"},
      {u"%LT_EMPTY%/KVL/", u"/KVL/"},
      {u"%LT_CJK%\\x", u"数据\\x"},
      {u"%NO_SUCH_VARIABLE%/KVL/", u"%NO_SUCH_VARIABLE%/KVL/"},
      {u"%%", u"%%"},
      {u"100%", u"100%"},
      {u"%LT_ALPHA", u"%LT_ALPHA"},
      {u"a % b", u"a % b"},
      // After a failed reference its closing "%" may open the next one.
      {u"%NOPE%LT_ALPHA%", u"%NOPEalpha"},
      {u"%%LT_ALPHA%", u"%alpha"},
      {u"%LT_ALPHA=x%", u"%LT_ALPHA=x%"},
      // Names match without regard to case, as Windows environment names do.
      {u"%lt_alpha%", u"alpha"},
      {u"%Lt_Cjk%|%LT_EMPTY%|%lt_empty%", u"数据||"},
      {u"%no_such_variable%", u"%no_such_variable%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandEnvironmentText(c.in), c.out) << std::string(c.in.begin(), c.in.end());
  }
}

TEST(EnvironmentText, MissingReadsEmptyAndEmptyValuesStayDefined) {
  EnvironmentGuard env;
  env.Set("__COMPAT_LAYER", std::nullopt);
  env.Set("LT_SET", std::nullopt);
  EXPECT_EQ(GetEnvironmentText(u"__COMPAT_LAYER"), u"");
  EXPECT_EQ(GetEnvironmentText(u""), u"");
  EXPECT_EQ(GetEnvironmentText(u"PATH=x"), u"");

  SetEnvironmentText(u"LT_SET", u"RunAsInvoker 数据");
  EXPECT_EQ(GetEnvironmentText(u"LT_SET"), u"RunAsInvoker 数据");
  EXPECT_STREQ(std::getenv("LT_SET"), "RunAsInvoker \xE6\x95\xB0\xE6\x8D\xAE");
  SetEnvironmentText(u"LT_SET", u"");
  ASSERT_NE(std::getenv("LT_SET"), nullptr);
  EXPECT_STREQ(std::getenv("LT_SET"), "");
  SetEnvironmentText(u"LT_SET", Text(u"ab\0cd", 5));
  EXPECT_STREQ(std::getenv("LT_SET"), "ab");
  SetEnvironmentText(u"LT=BAD", u"x");  // cannot be a name; ignored
  EXPECT_EQ(std::getenv("LT"), nullptr);
}

TEST(EnvironmentText, NamesMatchWithoutRegardToCase) {
  EnvironmentGuard env;
  env.Set("Lt_Mixed", "old");
  env.Set("LT_MIXED", std::nullopt);
  env.Set("lt_exact", "lower");
  env.Set("LT_EXACT", "upper");
  EXPECT_EQ(GetEnvironmentText(u"LT_MIXED"), u"old");
  EXPECT_EQ(GetEnvironmentText(u"lt_mixed"), u"old");
  // Where Linux holds two spellings, the exact one is the one asked for.
  EXPECT_EQ(GetEnvironmentText(u"lt_exact"), u"lower");
  EXPECT_EQ(GetEnvironmentText(u"LT_EXACT"), u"upper");

  // Setting under another spelling replaces the variable: a child sees one value.
  env.Set("LT_MIXED", std::nullopt);  // restored to absent afterwards
  SetEnvironmentText(u"LT_MIXED", u"new");
  EXPECT_EQ(std::getenv("Lt_Mixed"), nullptr);
  EXPECT_STREQ(std::getenv("LT_MIXED"), "new");
  EXPECT_EQ(ExpandEnvironmentText(u"%lt_mixed%"), u"new");
}

TEST(EnsureAppDataDefault, UsesTheConfigFolderWhenUnset) {
  struct Case {
    std::optional<std::string> appData, xdg, home;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"/given", "/xdg", "/home/u", "/given"},
      {std::nullopt, "/xdg", "/home/u", "/xdg"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.config"},
      {std::nullopt, "", "/home/u/", "/home/u/.config"},
      {std::nullopt, "relative", "/home/u", "/home/u/.config"},  // XDG ignores relative paths
      {"", "/xdg", "/home/u", "/xdg"},  // an empty APPDATA would put settings at the root
  };
  for (const auto& c : cases) {
    EnvironmentGuard env;
    env.Set("APPDATA", c.appData);
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    EnsureAppDataDefault();
    const char* value = std::getenv("APPDATA");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), *c.result);
  }
}

}  // namespace
}  // namespace launcher::platform
