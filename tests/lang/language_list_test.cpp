// The language step over small language files: the selector entries, the target language the
// three chains choose, and the messages for an invalid file and a chain that never ends.
#include "lang/language_list.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/utf.h"
#include "lang/language_id.h"
#include "lang/text_lookup.h"
#include "lang_fixture.h"
#include "platform/system_locale.h"

namespace launcher {
namespace {

using testing::ChainSections;
using testing::LangFixture;

// One language file plus a system language, with the selector entries, the target and the selected
// index that LoadLanguageList and TargetEntryIndex must give for them.
struct ListCase {
  const char* name;
  std::u16string file;  // empty: no language file
  // What the system locale reports, set through SetSystemLangIdForTesting. LoadLanguageList must
  // also copy it into the fixture's current language.
  std::uint16_t system;
  // Caption and item data per entry, in the order of the file's lang list.
  std::vector<std::pair<Text, std::int32_t>> entries;
  // Checked only when fatalAt is empty. It is 0 when nothing is selected.
  std::int32_t target;
  // Empty when no entry carries the target, as with target 0, or 0x0004 when only 0804 is offered.
  std::optional<std::size_t> selected;
  std::optional<Text> fatalAt;  // the section named on the fatal message's last line
};

// Names for 0804 and 0409 under the keys 00000000 (name) and 00000001 (country). A caption is
// "name (country)", so a section without these keys, or with empty values, gives " ()".
const std::u16string kNames =
    u"[0804]\n00000000=简体中文\n00000001=中国\n[0409]\n00000000=English\n00000001=United States\n";

std::vector<ListCase> Cases() {
  // Built from kNames: "简体中文" plus " (" plus "中国" plus ")".
  const std::pair<Text, std::int32_t> zh{u"简体中文 (中国)", 0x0804};
  const std::pair<Text, std::int32_t> en{u"English (United States)", 0x0409};
  // Rows with ChainSections build a rel chain of that many sections, numbered in hexadecimal from
  // 1000 and reached from 7C01. With 101 sections the offered 1064 is found, while 102 sections
  // give the fatal message for 1065.
  return {
      {"system language offered second",
       u"[Default]\nlang=0409,0804\n" + kNames,
       0x0804,
       {en, zh},
       0x0804,
       1,
       {}},
      {"empty elements are skipped",
       u"[Default]\nlang=,0804,,0409,\n" + kNames,
       0x0409,
       {zh, en},
       0x0409,
       1,
       {}},
      {"a section without names",
       u"[Default]\nlang=0411\n",
       0x0411,
       {{u" ()", 0x0411}},
       0x0411,
       0,
       {}},
      {"names with empty values",
       u"[Default]\nlang=0411\n[0411]\n00000000=\n00000001=\n",
       0x0411,
       {{u" ()", 0x0411}},
       0x0411,
       0,
       {}},
      {"rel of the system language",
       u"[Default]\nlang=0804,0404\n[0C04]\nrel=0404\n" + kNames,
       0x0C04,
       {zh, {u" ()", 0x0404}},
       0x0404,
       1,
       {}},
      {"rel chain of two steps",
       u"[Default]\nlang=0804,0404\n[1404]\nrel=0C04\n[0C04]\nrel=0404\n",
       0x1404,
       {{u" ()", 0x0804}, {u" ()", 0x0404}},
       0x0404,
       1,
       {}},
      {"primary language tested itself, then its rel",
       u"[Default]\nlang=0804,0409\n[0004]\nrel=0804\n" + kNames,
       0x0C04,
       {zh, en},
       0x0804,
       0,
       {}},
      {"primary language offered",
       u"[Default]\nlang=0409,0004\n" + kNames,
       0x7C04,
       {en, {u" ()", 0x0004}},
       0x0004,
       1,
       {}},
      {"rel of Default when the chains run out",
       u"[Default]\nlang=0804,0409\nrel=0409\n" + kNames,
       0x0411,
       {zh, en},
       0x0409,
       1,
       {}},
      {"no rel anywhere selects nothing",
       u"[Default]\nlang=0804,0409\n" + kNames,
       0x0411,
       {zh, en},
       0,
       {},
       {}},
      // The substring test is case-sensitive; the INI reads are not.
      {"lower-case element does not match directly",
       u"[Default]\nlang=0c04,0409\nrel=0409\n[0C04]\n00000000=粵語\n00000001=香港\n",
       0x0C04,
       {{u"粵語 (香港)", 0x0C04}, {u" ()", 0x0409}},
       0x0409,
       1,
       {}},
      {"lower-case rel still reaches a lower-case element",
       u"[Default]\nlang=0c04,0409\n[1404]\nrel=0c04\n",
       0x1404,
       {{u" ()", 0x0C04}, {u" ()", 0x0409}},
       0x0C04,
       0,
       {}},
      {"rel that is only part of an offered ID",
       u"[Default]\nlang=0804\n[0411]\nrel=04\n",
       0x0411,
       {{u" ()", 0x0804}},
       0x0004,
       {},
       {}},
      {"five-digit element",
       u"[Default]\nlang=10804,0409\n",
       0x0804,
       {{u" ()", 0x10804}, {u" ()", 0x0409}},
       0x0804,
       {},
       {}},
      {"8000 to FFFF read as negative",
       u"[Default]\nlang=0409,8001\n",
       0x8001,
       {{u" ()", 0x0409}, {u" ()", -32767}},
       -32767,
       1,
       {}},
      {"the first matching entry is selected",
       u"[Default]\nlang=0409,0804,0409\n",
       0x0409,
       {{u" ()", 0x0409}, {u" ()", 0x0804}, {u" ()", 0x0409}},
       0x0409,
       0,
       {}},
      // Counting chain steps: an offered language 101 steps away is reached, 102 is fatal.
      {"offered language at the end of 101 steps",
       u"[Default]\nlang=0409,1064\n[7C01]\nrel=1000\n" + ChainSections(0x1000, 101, u""),
       0x7C01,
       {{u" ()", 0x0409}, {u" ()", 0x1064}},
       0x1064,
       1,
       {}},
      {"chain of 102 sections is fatal",
       u"[Default]\nlang=0409,1065\n[7C01]\nrel=1000\n" + ChainSections(0x1000, 102, u""),
       0x7C01,
       {{u" ()", 0x0409}, {u" ()", 0x1065}},
       0,
       {},
       u"1065"},
      {"long chain that ends is no loop",
       u"[Default]\nlang=0409\nrel=0409\n[7C01]\nrel=1000\n" + ChainSections(0x1000, 101, u""),
       0x7C01,
       {{u" ()", 0x0409}},
       0x0409,
       0,
       {}},
      {"two sections naming each other",
       u"[Default]\nlang=0804\n[0001]\nrel=0002\n[0002]\nrel=0001\n",
       0x0001,
       {{u" ()", 0x0804}},
       0,
       {},
       u"0001"},
      {"loop behind the primary language",
       u"[Default]\nlang=0804\n[0004]\nrel=0A04\n[0A04]\nrel=0004\n",
       0x7C04,
       {{u" ()", 0x0804}},
       0,
       {},
       u"0A04"},
  };
}

TEST(LanguageList, EntriesAndTargetTable) {
  for (const ListCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case gives each its own scratch folder and current directory, and its
    // destructor clears the system-language override.
    LangFixture fixture;
    if (!c.file.empty()) fixture.WriteLanguageFile(c.file);
    platform::SetSystemLangIdForTesting(c.system);
    // 0x1234 matches no case's system ID, so the check after the call shows that LoadLanguageList
    // wrote the ID rather than kept it.
    fixture.language.id = 0x1234;
    const LanguageListResult r = LoadLanguageList(fixture.AppPath(), fixture.language);
    EXPECT_EQ(fixture.language.id, c.system);
    ASSERT_EQ(r.entries.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      // Compared as UTF-8 so that a failure prints readable text.
      EXPECT_EQ(ToUtf8(r.entries[i].caption), ToUtf8(c.entries[i].first)) << i;
      EXPECT_EQ(r.entries[i].itemData, c.entries[i].second) << i;
    }
    // Every file in this table has a non-empty lang list, so none may produce the invalid-file
    // message.
    EXPECT_FALSE(r.invalidFileMessage.has_value());
    if (c.fatalAt) {
      ASSERT_TRUE(r.fatalMessage.has_value());
      EXPECT_EQ(ToUtf8(*r.fatalMessage), ToUtf8(FatalLoopMessage(*c.fatalAt)));
      // Once the chain is fatal, nothing is selected, whatever target holds.
      EXPECT_EQ(TargetEntryIndex(r), std::nullopt);
    } else {
      EXPECT_FALSE(r.fatalMessage.has_value());
      EXPECT_EQ(r.target, c.target);
      EXPECT_EQ(TargetEntryIndex(r), c.selected);
    }
  }
}

TEST(LanguageList, MissingOrEmptyListGivesTheInvalidFileMessage) {
  // Four invalid forms: no file, a Default section without lang, an empty lang, and no Default
  // section at all.
  const std::u16string files[] = {u"", u"[Default]\nrel=0409\n", u"[Default]\nlang=\n",
                                  u"[0804]\n00000000=简体中文\n"};
  for (const std::u16string& file : files) {
    SCOPED_TRACE(ToUtf8(file));
    LangFixture fixture;
    if (!file.empty()) fixture.WriteLanguageFile(file);
    platform::SetSystemLangIdForTesting(0x0804);
    const LanguageListResult r = LoadLanguageList(fixture.AppPath(), fixture.language);
    ASSERT_TRUE(r.invalidFileMessage.has_value());
    EXPECT_EQ(
        ToUtf8(*r.invalidFileMessage),
        "Launcher/launcher-lang.ini 文件内容非法!\nLauncher/launcher-lang.ini file is invalid!");
    // An invalid file yields no entries, no selection and no fatal message. The current language
    // still becomes the system language, 0804 here.
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(TargetEntryIndex(r), std::nullopt);
    EXPECT_FALSE(r.fatalMessage.has_value());
    EXPECT_EQ(fixture.language.id, 0x0804);
    // The launcher never writes the language file, so a missing one stays missing.
    if (file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(fixture.Dir().Path() / "Launcher/launcher-lang.ini"));
    }
  }
}

TEST(LanguageList, LogsTheReloadAndTheStatus) {
  LangFixture fixture;
  fixture.WriteLanguageFile(u"[Default]\nlang=0409\n");
  platform::SetSystemLangIdForTesting(0x0409);
  LoadLanguageList(fixture.AppPath(), fixture.language);
  const Bytes log = fixture.Dir().Read("Launcher/Launcher.log");
  ASSERT_GE(log.size(), 2u);
  Text text;
  // The log is UTF-16LE. The loop skips the two byte-order bytes and joins each low and high byte.
  // The bound i + 1 < size drops a trailing odd byte.
  for (std::size_t i = 2; i + 1 < log.size(); i += 2)
    text.push_back(static_cast<char16_t>(log[i] | log[i + 1] << 8));
  const auto reload = text.find(u"] cmReload::Lang\r\n");
  const auto status = text.find(u"] UpdateStatus: Loading Language Data...\r\n");
  ASSERT_NE(reload, Text::npos);
  ASSERT_NE(status, Text::npos);
  // The reload line must be written before the status line.
  EXPECT_LT(reload, status);
}

// Leading hex digits are read, and reading stops at the first other character ("0409x" gives
// 0x0409, while "" and "zz" give 0). Four-digit values with the top bit set come out negative, as
// 16-bit numbers ("8000" gives -32768, "FFFF" gives -1). Longer values keep 32 bits ("10804" gives
// 67588, "FFFFFFFF" gives -1).
TEST(LanguageList, ItemDataIsTheHexReading) {
  const std::pair<Text, std::int32_t> cases[] = {
      {u"0804", 0x0804}, {u"0c04", 0x0C04}, {u"7FFF", 0x7FFF}, {u"8000", -32768}, {u"FFFF", -1},
      {u"10804", 0x10804}, {u"04", 4}, {u"", 0}, {u"zz", 0}, {u"0409x", 0x0409},
      {u"FFFFFFFF", -1}, {u"7FFFFFFF", 0x7FFFFFFF}};
  for (const auto& [element, expected] : cases) {
    EXPECT_EQ(LanguageItemData(element), expected) << ToUtf8(element);
  }
  // Past 32 bits the reading overflows: a clear error, not a wrapped number.
  try {
    // Nine hex digits exceed 32 bits, so this must raise a LauncherError numbered 6 instead of
    // returning a wrapped value.
    LanguageItemData(u"123456789");
    FAIL() << "no overflow";
  } catch (const LauncherError& e) {
    EXPECT_EQ(e.Number(), 6);
  }
}

}  // namespace
}  // namespace launcher
