// The activity log: "Launcher/Launcher.log" below the current directory, UTF-16LE with a mark,
// one "[stamp] message" line per entry, never an error to the caller.
#include "util/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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
