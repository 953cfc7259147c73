/*
 * Exercises CIniFile against real files in a scratch folder: naming a file, reading keys and whole
 * sections, writing and deleting, and how failures are reported. The fixture pins the system
 * language before each test and restores it afterwards, and Path and Exists resolve names inside
 * its ScratchDir. Naming a missing file creates it as UTF-16 unless auto-create was turned off
 * first, in which case a later write makes an ANSI file. Write failures stay silent, while
 * creation and argument errors raise LauncherError numbers.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/file_error.h"
#include "base/utf.h"
#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using namespace std::string_literals;
using testing::B;
using testing::ScratchDir;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemLangIdForTesting(0x0409); }  // ANSI is 1252
  // Passing nullopt returns later tests to the real system language.
  void TearDown() override { platform::SetSystemLangIdForTesting(std::nullopt); }

  Text Path(const std::string& name = "t.ini") const { return dir_.TextPath() + FromUtf8(name); }
  bool Exists(const std::string& name = "t.ini") const {
    return std::filesystem::exists(dir_.Path() / name);
  }

  ScratchDir dir_;
};

TEST_F(IniFileTest, StartsEmptyWithTheDefaultBufferSize) {
  CIniFile ini;
  EXPECT_EQ(ini.IniFileName(), u"");
  EXPECT_EQ(ini.BufferSize(), 65500);
}

TEST_F(IniFileTest, NegativeBufferSizeIsRefusedAndKeepsTheOldValue) {
  CIniFile ini;
  try {
    // A negative size raises number 5 under the source CIniFile.BufferSize and leaves 65500 in
    // place; zero is accepted.
    ini.SetBufferSize(-1);
    FAIL() << "no error";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 5);
    EXPECT_EQ(e.Source(), u"CIniFile.BufferSize");
  }
  EXPECT_EQ(ini.BufferSize(), 65500);
  ini.SetBufferSize(0);
  EXPECT_EQ(ini.BufferSize(), 0);
}

TEST_F(IniFileTest, NamingAMissingFileCreatesAnEmptyUtf16File) {
  CIniFile ini;
  ini.SetIniFileName(Path());
  EXPECT_EQ(ini.IniFileName(), Path());
  // The new file holds only the UTF-16LE byte-order mark FF FE.
  EXPECT_EQ(dir_.Read("t.ini"), B({0xFF, 0xFE}));
  // Being UTF-16, the file keeps what the ANSI code page (1252 here) could not.
  ini.WriteIniKey(u"Client", u"ID", u"玩家😀");
  EXPECT_EQ(ini.GetIniKey(u"Client", u"ID", u""), u"玩家😀");
  const Bytes bytes = dir_.Read("t.ini");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
}

TEST_F(IniFileTest, NamingAnExistingFileNeverChangesIt) {
  namespace fs = std::filesystem;
  dir_.Write("t.ini", "[A]\nk=1");
  // The time is set back an hour so that any rewrite by SetIniFileName, even of identical bytes,
  // would show as a changed time.
  const auto old = fs::last_write_time(dir_.Path() / "t.ini") - std::chrono::hours(1);
  fs::last_write_time(dir_.Path() / "t.ini", old);
  CIniFile ini;
  ini.SetIniFileName(Path());
  ini.SetIniFileName(Path());
  EXPECT_EQ(dir_.Read("t.ini"), B({'[', 'A', ']', '\n', 'k', '=', '1'}));
  EXPECT_EQ(fs::last_write_time(dir_.Path() / "t.ini"), old);
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u""), u"1");
}

TEST_F(IniFileTest, WithoutAutoCreateAWriteMakesAnAnsiFile) {
  CIniFile ini;
  ini.SetAutoCreate(false);
  ini.SetIniFileName(Path());
  EXPECT_FALSE(Exists());
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u"dflt"), u"dflt");
  ini.WriteIniKey(u"A", u"k", u"ä");
  // With no byte-order mark the write goes through the ANSI code page: ä becomes the single byte
  // E4, and lines end in CR LF.
  EXPECT_EQ(dir_.Read("t.ini"), B({'[', 'A', ']', 13, 10, 'k', '=', 0xE4, 13, 10}));
}

TEST_F(IniFileTest, AutoCreateSetLaterDoesNotCreate) {
  CIniFile ini;
  ini.SetAutoCreate(false);
  ini.SetIniFileName(Path());
  // Auto-create only counts at the moment the file is named.
  ini.SetAutoCreate(true);
  EXPECT_FALSE(Exists());
}

TEST_F(IniFileTest, CreationFailureIsRaisedAndThePathStays) {
  CIniFile ini;
  const Text path = Path("missing/t.ini");
  try {
    // The folder "missing" does not exist, so creation fails with path-not-found; the name is kept
    // anyway, reads then return defaults and writes are dropped.
    ini.SetIniFileName(path);
    FAIL() << "no error";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), kFileErrPathNotFound);
  }
  EXPECT_EQ(ini.IniFileName(), path);
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u"d"), u"d");
  EXPECT_NO_THROW(ini.WriteIniKey(u"A", u"k", u"v"));  // lost, silently
  EXPECT_FALSE(Exists("missing"));
}

TEST_F(IniFileTest, CreateIniFileNeverOverwrites) {
  dir_.Write("t.ini", "[A]\r\nk=1\r\n");
  CIniFile ini;
  try {
    // The error comes after the name is taken on, so reads still work on the existing file.
    ini.CreateIniFile(Path());
    FAIL() << "no error";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), kFileErrAlreadyExists);
  }
  EXPECT_EQ(ini.IniFileName(), Path());
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u""), u"1");
}

TEST_F(IniFileTest, GetIniKeyDefaultsAndCapacity) {
  dir_.Write("t.ini", "[A]\r\nk=01234567890123456789\r\n");
  CIniFile ini;
  ini.SetIniFileName(Path());
  EXPECT_EQ(ini.GetIniKey(u"A", u"missing", u"qorm.exe"), u"qorm.exe");
  EXPECT_EQ(ini.GetIniKey(u"A", u"missing", u""), u"");
  EXPECT_EQ(ini.GetIniKey(u"B", u"k", u"2052"), u"2052");
  // A null default reads the same as an empty one.
  EXPECT_EQ(ini.GetIniKey(u"A", u"missing", std::nullopt), u"");
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u""), u"01234567890123456789");

  ini.SetBufferSize(10);
  // A buffer of 10 returns at most 9 characters, the last place going to the terminating null.
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u""), u"012345678");
  // A longer default widens the buffer, so the default always comes back whole.
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u"abcdefghijklmno"), u"012345678901234");
  EXPECT_EQ(ini.GetIniKey(u"A", u"x", u"abcdefghijklmno"), u"abcdefghijklmno");
  ini.SetBufferSize(0);
  // Size 0 returns nothing for a present key, while a missing key still gives its default through
  // the widening above.
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u""), u"");
  EXPECT_EQ(ini.GetIniKey(u"A", u"x", u"abc"), u"abc");
}

// Keeps iteration order, so tests compare the order of entries as well as their contents.
std::vector<std::pair<std::string, std::string>> Pairs(const TextDictionary& d) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [k, v] : d.Items()) out.emplace_back(ToUtf8(k), ToUtf8(v));
  return out;
}

TEST_F(IniFileTest, GetIniSecKeepsOrderAndReplacesInPlace) {
  dir_.Write("t.ini",
             "[S]\r\na = 1\r\nb=2\r\na=3\r\nflag\r\nA=4\r\n=x\r\nq=\"5\"\r\n[T]\r\nc=6\r\n");
  CIniFile ini;
  ini.SetIniFileName(Path());
  // Section names match without regard to case. Within the section a repeated key keeps its first
  // place with the last value (a ends as 3, before b). Keys keep their case, so a and A both stay.
  // Blanks around = are trimmed, a line without = gives an empty value, a line with an empty key
  // is dropped, and quotes stay in the value.
  const TextDictionary d = ini.GetIniSec(u"s");
  using P = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Pairs(d), (P{{"a", "3"}, {"b", "2"}, {"flag", ""}, {"A", "4"}, {"q", "\"5\""}}));
  ASSERT_NE(d.Find(u"A"), nullptr);
  EXPECT_EQ(*d.Find(u"A"), u"4");
  EXPECT_FALSE(d.Exists(u"B"));
  EXPECT_EQ(ini.GetIniSec(u"missing").Count(), 0u);

  // A buffer too small for the section keeps the lines that fit, the last one cut.
  ini.SetBufferSize(12);  // holds "a=1\0b=2\0a=" and the two closing nulls
  // The cut entry "a=" still replaces the earlier a=1 in place, now with an empty value.
  EXPECT_EQ(Pairs(ini.GetIniSec(u"S")), (P{{"a", ""}, {"b", "2"}}));
  ini.SetBufferSize(0);
  EXPECT_EQ(ini.GetIniSec(u"S").Count(), 0u);
}

TEST_F(IniFileTest, DeletesAndNullTexts) {
  dir_.Write("t.ini", "[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n");
  CIniFile ini;
  ini.SetIniFileName(Path());
  ini.DelIniKey(u"A", u"k");
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u"gone"), u"gone");
  EXPECT_EQ(ini.GetIniKey(u"A", u"j", u""), u"2");
  ini.WriteIniKey(u"A", u"j", u"");  // empty is a value, not a removal
  EXPECT_EQ(ini.GetIniKey(u"A", u"j", u"gone"), u"");
  // A null value, unlike an empty one, deletes the key.
  ini.WriteIniKey(u"A", u"j", std::nullopt);
  EXPECT_EQ(ini.GetIniKey(u"A", u"j", u"gone"), u"gone");
  // Lower-case b removes [B], since section names match without regard to case.
  ini.DelIniSec(u"b");
  EXPECT_EQ(ini.GetIniKey(u"B", u"x", u"gone"), u"gone");
  // Deleting every key of a section leaves its header behind.
  EXPECT_EQ(dir_.Read("t.ini"), B({'[', 'A', ']', 13, 10}));
  ini.WriteIniKey(u"A", std::nullopt, u"v");  // null key: the section goes
  // Once its only section goes, the file is left with zero bytes.
  EXPECT_EQ(dir_.Read("t.ini"), Bytes{});
}

TEST_F(IniFileTest, TwoObjectsSeeEachOthersWrites) {
  CIniFile first;
  CIniFile second;
  first.SetIniFileName(Path());
  second.SetIniFileName(Path());
  EXPECT_EQ(second.GetIniKey(u"SERVER", u"IP1", u""), u"");
  first.WriteIniKey(u"SERVER", u"IP1", u"10.0.0.1");
  // Each read reflects what the other object last wrote to the shared file.
  EXPECT_EQ(second.GetIniKey(u"SERVER", u"IP1", u""), u"10.0.0.1");
  second.WriteIniKey(u"SERVER", u"IP1", u"10.0.0.2");
  EXPECT_EQ(first.GetIniKey(u"SERVER", u"IP1", u""), u"10.0.0.2");
}

TEST_F(IniFileTest, ValueWithLineBreakCannotAddKeysOrSections) {
  CIniFile ini;
  ini.SetIniFileName(Path());
  ini.WriteIniKey(u"SERVER", u"IP1", u"10.0.0.1");
  const Bytes before = dir_.Read("t.ini");
  // A server-supplied address that tries to smuggle in a section of its own.
  EXPECT_NO_THROW(ini.WriteIniKey(u"SERVER", u"IP1", u"1.2.3.4\r\n[EXE]\r\nClient=evil.exe"));
  // An embedded null is refused the same way as CR LF, again without throwing.
  EXPECT_NO_THROW(ini.WriteIniKey(u"SERVER", u"IP1", u"1.2.3.4\0PORT1=1"s));
  // The bytes are unchanged, so the whole value is refused rather than cut at the break.
  EXPECT_EQ(dir_.Read("t.ini"), before);
  EXPECT_EQ(ini.GetIniKey(u"SERVER", u"IP1", u""), u"10.0.0.1");
  EXPECT_EQ(ini.GetIniKey(u"EXE", u"Client", u"none"), u"none");
}

TEST_F(IniFileTest, FailedWriteIsSilentAndKeepsTheFile) {
  namespace fs = std::filesystem;
  dir_.Write("t.ini", "[A]\r\nk=1\r\n");
  // With the file read-only, writes and deletes fail; neither throws, and the old value stays
  // readable.
  fs::permissions(dir_.Path() / "t.ini", fs::perms::owner_read);
  CIniFile ini;
  ini.SetIniFileName(Path());
  EXPECT_NO_THROW(ini.WriteIniKey(u"A", u"k", u"2"));
  EXPECT_NO_THROW(ini.DelIniSec(u"A"));
  EXPECT_EQ(ini.GetIniKey(u"A", u"k", u""), u"1");
}

}  // namespace
}  // namespace launcher
