// Launcher paths on the file system, and the program's own location.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include "base/utf.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

TEST(NativePath, TurnsBackslashesIntoSlashesAndStopsAtNull) {
  struct Case {
    Text path;
    std::string native;
  };
  // The embedded null ends the path, so the "/../etc/passwd" after it never reaches the native
  // path. Each backslash becomes one slash, so three backslashes around x give "//x/".
  const Case cases[] = {
      {u"", ""},
      {u"Launcher/Launcher.log", "Launcher/Launcher.log"},
      {u"/games/zelvix\\Launcher/launcher.ini", "/games/zelvix/Launcher/launcher.ini"},
      {u"\\\\x\\", "//x/"},
      {u"游戏\\版本.txt", "\xE6\xB8\xB8\xE6\x88\x8F/\xE7\x89\x88\xE6\x9C\xAC.txt"},
      {Text(u"a.ini") + u'\0' + u"/../etc/passwd", "a.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(NativePath(c.path), c.native);
}

TEST(ExecutablePath, NamesThisProgram) {
  const Text exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), u'/');
  EXPECT_NE(ToUtf8(exe).find("platform_paths_test"), std::string::npos);
  // The reported path must be absolute, contain the test binary's name, and be recognised as the
  // running program. Another file and a missing path must not be.
  EXPECT_TRUE(IsRunningExecutable(NativePath(exe)));

  launcher::testing::ScratchDir dir;
  dir.Write("other", "x");
  EXPECT_FALSE(IsRunningExecutable((dir.Path() / "other").string()));
  EXPECT_FALSE(IsRunningExecutable((dir.Path() / "missing").string()));
}

}  // namespace
}  // namespace launcher
