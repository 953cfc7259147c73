// The activity log: "Launcher/Launcher.log" below the current directory, UTF-16LE with a mark,
// one "[stamp] message" line per entry, never an error to the caller.
#include "util/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "base/utf.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using launcher::testing::B;
using launcher::testing::ScratchDir;
namespace fs = std::filesystem;

Text FixedStamp() { return u"2024/5/3 21:07:45"; }

Bytes Utf16Le(TextView text) {
  Bytes out;
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The file as it should be: the mark, then each line with the fixed stamp.
Bytes LogOf(std::initializer_list<Text> messages) {
  Bytes out = B({0xFF, 0xFE});
  for (const Text& m : messages) {
    const Bytes line = Utf16Le(u"[2024/5/3 21:07:45] " + m + u"\r\n");
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

class ActivityLog : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetLogTimeStampSource(&FixedStamp);
    fs::create_directory(dir_.Path() / "Launcher");
  }
  void TearDown() override { SetLogTimeStampSource(previous_); }
  Bytes Log() const { return dir_.Read("Launcher/Launcher.log"); }

  ScratchDir dir_{true};
  LogTimeStampSource previous_ = nullptr;
};

TEST_F(ActivityLog, LinesAreExactBytes) {
  OpenLog();
  EXPECT_EQ(Log(), B({0xFF, 0xFE}));
  WriteLog(u"GdipStartup");
  EXPECT_EQ(Log(), LogOf({u"GdipStartup"}));
  // Spelled out byte by byte: ASCII units are the character and a zero byte.
  Bytes expected = B({0xFF, 0xFE});
  for (char c : std::string("[2024/5/3 21:07:45] GdipStartup\r\n")) {
    expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(ActivityLog, MessagesAreWrittenUnchanged) {
  OpenLog();
  const Text odd = Text(u"multi\r\nline\nmessage \u7248\u672c ") + u'\0' + u"\U0001F3B5";
  WriteLog(u"");
  WriteLog(odd);
  LogStatus(u"Loading Language Data...");
  EXPECT_EQ(Log(), LogOf({u"", odd, u"UpdateStatus: Loading Language Data..."}));
}

TEST_F(ActivityLog, EachStartLeavesOnlyItsOwnLines) {
  OpenLog();
  WriteLog(u"first run");
  OpenLog();
  WriteLog(u"second run");
  EXPECT_EQ(Log(), LogOf({u"second run"}));
}

TEST_F(ActivityLog, AppendsWithoutRewriting) {
  OpenLog();
  WriteLog(u"one");
  struct stat before {};
  ASSERT_EQ(::stat("Launcher/Launcher.log", &before), 0);
  WriteLog(u"two");
  struct stat after {};
  ASSERT_EQ(::stat("Launcher/Launcher.log", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Log(), LogOf({u"one", u"two"}));
}

TEST_F(ActivityLog, DeletedLogStartsAgainWithTheMark) {
  OpenLog();
  WriteLog(u"before");
  fs::remove(dir_.Path() / "Launcher" / "Launcher.log");
  WriteLog(u"after");
  EXPECT_EQ(Log(), LogOf({u"after"}));
}

TEST_F(ActivityLog, WriteWithoutOpenCreatesTheFile) {
  WriteLog(u"no OpenLog ran");
  EXPECT_EQ(Log(), LogOf({u"no OpenLog ran"}));
}

TEST_F(ActivityLog, FailuresAreSwallowed) {
  // No "Launcher" folder: nothing is written and nothing created.
  fs::remove(dir_.Path() / "Launcher");
  EXPECT_NO_THROW(OpenLog());
  EXPECT_NO_THROW(WriteLog(u"lost"));
  EXPECT_FALSE(fs::exists(dir_.Path() / "Launcher"));

  // A folder where the log should be: neither call can write, neither complains.
  fs::create_directories(dir_.Path() / "Launcher" / "Launcher.log");
  EXPECT_NO_THROW(OpenLog());
  EXPECT_NO_THROW(WriteLog(u"lost"));
  EXPECT_TRUE(fs::is_directory(dir_.Path() / "Launcher" / "Launcher.log"));
}

// Whatever is put at the log's path, before the start or during the session, takes no line and
// is not changed: a link to a file elsewhere, a link to another folder, a second name of another
// file, a pipe. Lines the session can still write go to its own file, made for its owner only.
TEST_F(ActivityLog, NothingPutAtItsPathIsWrittenThrough) {
  const fs::path outside = dir_.Path() / "outside";
  const fs::path log = dir_.Path() / "Launcher" / "Launcher.log";
  struct Case {
    const char* what;
    bool beforeStart;  // put in place before OpenLog, else between two lines
    std::function<void()> plant;
    Bytes expectedLog;  // the file at the log's path afterwards (empty: not checked)
  } cases[] = {
      {"a link to a file elsewhere, before the start", true,
       [&] { fs::create_symlink(outside / "victim", log); }, LogOf({u"one", u"two"})},
      {"a second name of a file elsewhere, before the start", true,
       [&] { fs::create_hard_link(outside / "victim", log); }, LogOf({u"one", u"two"})},
      {"the log deleted and a link to a file elsewhere put in its place", false,
       [&] {
         fs::remove(log);
         fs::create_symlink(outside / "victim", log);
       },
       {}},
      {"the log moved away and a link put in its place", false,
       [&] {
         fs::rename(log, dir_.Path() / "moved.log");
         fs::create_symlink(outside / "victim", log);
       },
       {}},
      {"the log deleted and a second name of a file elsewhere put in its place", false,
       [&] {
         fs::remove(log);
         fs::create_hard_link(outside / "victim", log);
       },
       {}},
      {"the folder swapped for a link to a folder elsewhere, the log deleted", false,
       [&] {
         fs::rename(dir_.Path() / "Launcher", dir_.Path() / "Launcher.old");
         fs::remove(dir_.Path() / "Launcher.old" / "Launcher.log");
         fs::create_directory_symlink(outside, dir_.Path() / "Launcher");
       },
       {}},
      {"the log deleted and a pipe put in its place", false,
       [&] {
         fs::remove(log);
         ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
       },
       {}},
  };
  const mode_t umaskBefore = ::umask(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outside);
    fs::remove_all(dir_.Path() / "Launcher");
    fs::remove_all(dir_.Path() / "Launcher.old");
    fs::remove(dir_.Path() / "moved.log");
    fs::create_directory(outside);
    fs::create_directory(dir_.Path() / "Launcher");
    dir_.Write("outside/victim", std::string("not the log's"));
    fs::permissions(outside / "victim", fs::perms(0644));
    if (c.beforeStart) c.plant();
    OpenLog();
    WriteLog(u"one");
    if (!c.beforeStart) c.plant();
    WriteLog(u"two");
    EXPECT_EQ(dir_.Read("outside/victim"), AsBytes("not the log's"));
    EXPECT_EQ(fs::status(outside / "victim").permissions(), fs::perms(0644));
    EXPECT_FALSE(fs::exists(outside / "Launcher.log"));
    if (!c.expectedLog.empty()) {
      EXPECT_EQ(Log(), c.expectedLog);
      EXPECT_EQ(fs::symlink_status(log).type(), fs::file_type::regular);
      EXPECT_EQ(fs::status(log).permissions(), fs::perms(0600));
    }
    if (fs::exists(dir_.Path() / "moved.log")) {
      // Moved, not deleted: the session's own file goes on taking the lines.
      EXPECT_EQ(dir_.Read("moved.log"), LogOf({u"one", u"two"}));
    }
  }
  ::umask(umaskBefore);
  // Back to a plain folder: the next start logs as before.
  fs::remove_all(dir_.Path() / "Launcher");
  fs::create_directory(dir_.Path() / "Launcher");
  OpenLog();
  WriteLog(u"again");
  EXPECT_EQ(Log(), LogOf({u"again"}));
}

TEST(ActivityLogTimeStamp, RealStampHasDateAndTime) {
  ScratchDir dir(true);
  fs::create_directory(dir.Path() / "Launcher");
  OpenLog();
  WriteLog(u"KVLAPIVerNeeded 470");
  const Bytes bytes = dir.Read("Launcher/Launcher.log");
  ASSERT_GE(bytes.size(), 2u);
  ASSERT_EQ(bytes[0], 0xFF);
  ASSERT_EQ(bytes[1], 0xFE);
  Text text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  const std::string line = ToUtf8(text);
  EXPECT_TRUE(
      std::regex_match(line, std::regex("\\[\\d+\\D\\d+\\D\\d+ [^\\]]*\\d+:\\d\\d:\\d\\d[^\\]]*\\] "
                                        "KVLAPIVerNeeded 470\r\n")))
      << line;
}

}  // namespace
}  // namespace launcher
