// The start-up sequence up to the window: the per-user folder, a fresh log opened by the four
// version lines, and the support-library check. The same cases run twice: beside the real
// library, and beside a stand-in that reports version 469 (a program of its own, built into
// the stand-in's folder, since the library is loaded from the program's folder).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "base/utf.h"
#include "lang/language_id.h"
#include "platform/system_locale.h"
#include "testkit/recording_services.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/version_info.h"

#ifndef STANDIN_API_VERSION
#define STANDIN_API_VERSION 470
#endif

namespace launcher {
namespace {

using testing::RecordingMessageBox;
using testing::ScratchDir;

Text FixedStamp() { return u"2024/5/3 21:07:45"; }

Text LogText(const ScratchDir& dir) {
  const Bytes bytes = dir.Read("Launcher/Launcher.log");
  Text text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.boxes = &box_;
    dir_.Write("Launcher/Launcher.log", std::string("old run"));
    ::setenv("APPDATA", (dir_.Path() / "appdata").c_str(), 1);
    SetLogTimeStampSource(FixedStamp);
    platform::SetSystemLangIdForTesting(0x0804);
  }
  void TearDown() override {
    SetLogTimeStampSource(nullptr);
    platform::SetSystemLangIdForTesting(std::nullopt);
  }
  ScratchDir dir_{true};
  RecordingMessageBox box_;
  AppContext context_;
};

TEST_F(Startup, LogsTheFourVersionLinesAndChecksTheLibrary) {
  const bool goes_on = Main(context_);
  const Text version = GetOwnVersionText();
  const Text api = STANDIN_API_VERSION == 470 ? u"470" : u"469";
  EXPECT_EQ(LogText(dir_), u"\xFEFF[2024/5/3 21:07:45] Zelvix LAN Launcher Ver " + version +
                               u"\r\n[2024/5/3 21:07:45] Win Ver " + GetWindowsVersion() +
                               u"\r\n[2024/5/3 21:07:45] KVLAPIVer " + api +
                               u"\r\n[2024/5/3 21:07:45] KVLAPIVerNeeded 470\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.Path() / "appdata/KVL"));
  EXPECT_EQ(context_.language.id, 0x0804);
  if (STANDIN_API_VERSION >= 470) {
    EXPECT_TRUE(goes_on);
    EXPECT_TRUE(box_.Shown().empty());
    EXPECT_EQ(context_.appPath, GetAppDir());
  } else {
    EXPECT_FALSE(goes_on);
    ASSERT_EQ(box_.Shown().size(), 1u);
    EXPECT_EQ(box_.Shown()[0].text,
              u"kvlapi.dll 版本过低,请升级到版本470以上!\nVersion of kvlapi.dll is too low. "
              u"Please upgrade to version not less than 470.\n");
    EXPECT_EQ(box_.Shown()[0].style, 16);
    EXPECT_EQ(box_.Shown()[0].caption, u"Launcher");
    EXPECT_TRUE(context_.appPath.empty()) << "the sequence stops before the app path is set";
  }
}

// The per-user folder holds the account file and the log may hold what the server said: the
// folder the start makes is its owner's only, and the log is made afresh for its owner only,
// whatever the umask and whatever mode an earlier log had. A folder that exists keeps its mode.
TEST_F(Startup, ThePerUserFolderAndTheLogAreTheOwnersOnly) {
  namespace fs = std::filesystem;
  const mode_t umaskBefore = ::umask(022);
  fs::permissions(dir_.Path() / "Launcher/Launcher.log", fs::perms(0644));
  Main(context_);
  EXPECT_EQ(fs::status(dir_.Path() / "appdata").permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(dir_.Path() / "appdata/KVL").permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(dir_.Path() / "Launcher/Launcher.log").permissions(), fs::perms(0600));

  fs::permissions(dir_.Path() / "appdata/KVL", fs::perms(0755));
  Main(context_);
  EXPECT_EQ(fs::status(dir_.Path() / "appdata/KVL").permissions(), fs::perms(0755));
  ::umask(umaskBefore);
}

TEST_F(Startup, WithoutALauncherFolderNothingIsLoggedAndStartGoesOn) {
  std::filesystem::remove_all(dir_.Path() / "Launcher");
  EXPECT_EQ(Main(context_), STANDIN_API_VERSION >= 470);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "Launcher"));
}

TEST_F(Startup, AnUncreatablePerUserFolderIsReportedAndEndsTheStart) {
  dir_.Write("appdata", std::string("a file where the folder should be"));
  EXPECT_FALSE(Main(context_));
  ASSERT_EQ(box_.Shown().size(), 1u);
  EXPECT_NE(box_.Shown()[0].text.find(u"错误代码 Error Code: "), Text::npos);
  EXPECT_EQ(box_.Shown()[0].style, 16);
  // The sequence stopped before the log was started afresh.
  const Bytes log = dir_.Read("Launcher/Launcher.log");
  EXPECT_EQ(std::string(log.begin(), log.end()), "old run");
}

}  // namespace
}  // namespace launcher
