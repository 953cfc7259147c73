// Application information and the process environment as the launcher sees them.
#include "util/app_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/utf.h"
#include "platform/paths.h"
#include "util/version_info.h"

namespace launcher {
namespace {

// The folder must be a leading part of the executable path, end in "/" and have no further "/"
// after it, so it is exactly the folder that directly holds the executable; the version must be
// four dot-separated numbers whose last number equals the revision text.
TEST(AppInfo, DirectoryEndsInASeparatorAndVersionIsTheBuilds) {
  InitAppInfo();
  const AppInfo& info = GetAppInfo();
  ASSERT_FALSE(info.ExePath.empty());
  EXPECT_EQ(info.ExePath, ExecutablePath());
  ASSERT_FALSE(info.ExeDir.empty());
  EXPECT_EQ(info.ExeDir.back(), u'/');
  EXPECT_EQ(info.ExePath.rfind(info.ExeDir, 0), 0u);
  EXPECT_EQ(info.ExePath.find(u'/', info.ExeDir.size()), Text::npos);
  EXPECT_EQ(GetAppDir(), info.ExeDir);

  const std::string version = ToUtf8(GetOwnVersionText());
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
  EXPECT_EQ(version.substr(version.rfind('.') + 1), ToUtf8(GetOwnRevisionText()));
  EXPECT_EQ(GetAppTitle(), u"Launcher");
}

// The variable is removed first so the empty result comes from an unset variable; an unset name
// reads as empty text.
TEST(AppEnvironment, ReadSetAndExpand) {
  ::unsetenv("__COMPAT_LAYER");
  EXPECT_EQ(GetEnv(u"__COMPAT_LAYER"), u"");
  SetEnv(u"__COMPAT_LAYER", u"RunAsInvoker");
  EXPECT_EQ(GetEnv(u"__COMPAT_LAYER"), u"RunAsInvoker");
  ::unsetenv("__COMPAT_LAYER");

  ::setenv("APPDATA", "/home/u/.config", 1);
  const Text expanded = ExpandEnv(u"%APPDATA%/KVL/");
  EXPECT_EQ(expanded, u"/home/u/.config/KVL/");
  // Expansion must leave no trailing zero unit inside the returned text.
  EXPECT_EQ(expanded.find(u'\0'), Text::npos);
  // An unknown variable is left as written, with its percent signs.
  EXPECT_EQ(ExpandEnv(u"%NO_SUCH_VARIABLE%"), u"%NO_SUCH_VARIABLE%");
}

}  // namespace
}  // namespace launcher
