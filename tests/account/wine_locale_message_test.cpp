// What the player and the log are told when Wine's locale could not be made: every cause in the
// shipped language file's languages, and in English without a file.
#include "account/wine_locale_message.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/utf.h"
#include "lang/language_id.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using platform::LocaleProblem;
using platform::WineLocaleOutcome;

// The language file shipped with the demo install, reached from the test data directory.
const std::filesystem::path kShipped =
    std::filesystem::path(LAUNCHER_TEST_DATA) / "../../../demo/Launcher/launcher-lang.ini";

// Each row pairs a locale failure with the exact text shown to the player in English and in
// Chinese and with the log line; the outcome's last field is the path or tool output the texts
// quote, and the 16 MiB of NoSpace comes from the message, not the outcome.
TEST(WineLocaleMessage, EveryCauseNamesItsFixInTheShippedLanguages) {
  struct Row {
    WineLocaleOutcome outcome;
    const char* english;
    const char* chinese;
    const char* log;
  } rows[] = {
      {{"", LocaleProblem::NoSources, "zh_CN.UTF-8", "/usr/share/i18n"},
       "The game was started, but it will show garbled text: Wine needs the locale zh_CN.UTF-8, "
       "which is not installed, and the locale sources to make it are missing from "
       "/usr/share/i18n. To fix it, install them (sudo apt install locales), or enable "
       "zh_CN.UTF-8 for the whole system (sudo dpkg-reconfigure locales), then start the game "
       "again.",
       "游戏已启动，但会显示乱码：Wine 需要区域设置 zh_CN.UTF-8，而系统未安装它，用于生成它的区域设置"
       "源文件也不在 /usr/share/i18n 中。解决方法：安装它们（sudo apt install locales），或为整个系统"
       "启用 zh_CN.UTF-8（sudo dpkg-reconfigure locales），然后重新启动游戏。",
       "StartClient: the locale zh_CN.UTF-8 could not be made: no locale sources in "
       "/usr/share/i18n"},
      {{"", LocaleProblem::NoCompiler, "zh_CN.UTF-8", ""},
       "The game was started, but it will show garbled text: Wine needs the locale zh_CN.UTF-8, "
       "which is not installed, and localedef, the program that makes it, is missing. To fix "
       "it, install it (sudo apt install libc-bin locales), or enable zh_CN.UTF-8 for the whole "
       "system (sudo dpkg-reconfigure locales), then start the game again.",
       "游戏已启动，但会显示乱码：Wine 需要区域设置 zh_CN.UTF-8，而系统未安装它，用于生成它的程序 "
       "localedef 也不存在。解决方法：安装它（sudo apt install libc-bin locales），或为整个系统启用 "
       "zh_CN.UTF-8（sudo dpkg-reconfigure locales），然后重新启动游戏。",
       "StartClient: the locale zh_CN.UTF-8 could not be made: localedef is not installed"},
      {{"", LocaleProblem::NoSpace, "zh_CN.UTF-8", "/home/p/.cache/zelvix-launcher/locales"},
       "The game was started, but it will show garbled text: Wine needs the locale zh_CN.UTF-8, "
       "which is not installed, and there is not enough free space in "
       "/home/p/.cache/zelvix-launcher/locales to make it (16 MiB are needed). To fix it, free "
       "some space there, or enable zh_CN.UTF-8 for the whole system (sudo dpkg-reconfigure "
       "locales), then start the game again.",
       "游戏已启动，但会显示乱码：Wine 需要区域设置 zh_CN.UTF-8，而系统未安装它，"
       "/home/p/.cache/zelvix-launcher/locales 中也没有足够的空间来生成它（需要 16 MiB）。解决方法："
       "在那里腾出空间，或为整个系统启用 zh_CN.UTF-8（sudo dpkg-reconfigure locales），然后重新启动"
       "游戏。",
       "StartClient: the locale zh_CN.UTF-8 could not be made: not enough free space in "
       "/home/p/.cache/zelvix-launcher/locales"},
      {{"", LocaleProblem::CompileFailed, "ja_JP.UTF-8", "[error] no output file produced"},
       "The game was started, but it will show garbled text: Wine needs the locale ja_JP.UTF-8, "
       "which is not installed, and making it failed: [error] no output file produced. To fix "
       "it, enable ja_JP.UTF-8 for the whole system (sudo dpkg-reconfigure locales), then start "
       "the game again.",
       "游戏已启动，但会显示乱码：Wine 需要区域设置 ja_JP.UTF-8，而系统未安装它，生成它时出错："
       "[error] no output file produced。解决方法：为整个系统启用 ja_JP.UTF-8（sudo "
       "dpkg-reconfigure locales），然后重新启动游戏。",
       "StartClient: the locale ja_JP.UTF-8 could not be made: [error] no output file produced"},
  };
  // The scratch directory is passed as the application path, and the text source looks for
  // launcher-lang.ini in its Launcher subdirectory.
  testing::ScratchDir dir;
  const Text appPath = dir.TextPath();
  std::filesystem::create_directories(dir.Path() / "Launcher");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.log);
    // The file copied for the previous row is removed first: without it the English built into the
    // code is used whatever the language, and copy_file would fail on an existing target.
    std::filesystem::remove(dir.Path() / "Launcher/launcher-lang.ini");
    CurrentLanguage language;
    // With id 0x0804 the shipped file gives the Chinese texts.
    language.id = 0x0804;
    EXPECT_EQ(ToUtf8(WineLocaleMessage(TextSource{appPath, language}, row.outcome)), row.english)
        << "without a language file: the built-in English";
    std::filesystem::copy_file(kShipped, dir.Path() / "Launcher/launcher-lang.ini");
    EXPECT_EQ(ToUtf8(WineLocaleMessage(TextSource{appPath, language}, row.outcome)), row.chinese);
    // With id 0x0409 the file gives the same English as the built-in texts.
    language.id = 0x0409;
    EXPECT_EQ(ToUtf8(WineLocaleMessage(TextSource{appPath, language}, row.outcome)), row.english);
    // The log line depends only on the outcome, not on the language or the file.
    EXPECT_EQ(ToUtf8(WineLocaleLogLine(row.outcome)), row.log);
  }
}

}  // namespace
}  // namespace launcher
