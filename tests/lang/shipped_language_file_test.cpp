// The language file the launcher ships: every text the program looks up is there in each full
// language with the same placeholders, and the partial languages reach the rest through "rel".
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/utf.h"
#include "config/ini_file.h"
#include "lang/language_id.h"
#include "lang/language_list.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/system_locale.h"
#include "util/files.h"

namespace launcher {
namespace {

// Two views of the demo language file: Own reads one key of one section with no fallback, while
// Texts goes through the lookup with its rel, primary-language and Default fallbacks.
class ShippedLanguageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_.SetAutoCreate(false);
    ini_.SetIniFileName(LanguageFilePath(appPath_));
  }
  // Clears the system language forced by StartingLanguageForCommonSystems so later tests see the
  // machine's own.
  void TearDown() override { platform::SetSystemLangIdForTesting(std::nullopt); }
  // The default is an empty Text, so a missing key and an empty value both read as empty.
  Text Own(TextView section, std::int32_t id) const {
    return ini_.GetIniKey(Text(section), TextKey(id), Text());
  }

  TextSource Texts() const { return TextSource{appPath_, language_}; }

  const Text appPath_ = FromUtf8(LAUNCHER_DEMO_DIR "/");
  CurrentLanguage language_;
  CIniFile ini_;
};

// Collects which of {1} to {9} occur; the set ignores repeats, and {10} does not count as {1}
// because "{1}" is not a substring of "{10}".
std::set<Text> Placeholders(const Text& text) {
  std::set<Text> found;
  for (int i = 1; i <= 9; ++i) {
    const Text p = u"{" + FromUtf8(std::to_string(i)) + u"}";
    if (text.find(p) != Text::npos) found.insert(p);
  }
  return found;
}

TEST_F(ShippedLanguageFile, IsUtf16WithBomAndCrLf) {
  Bytes bytes;
  ASSERT_EQ(ReadFileBytes(LanguageFilePath(appPath_), bytes), 0);
  ASSERT_GE(bytes.size(), 4u);
  ASSERT_EQ(bytes[0], 0xFF);
  ASSERT_EQ(bytes[1], 0xFE);
  ASSERT_EQ(bytes.size() % 2, 0u);
  // Walks the UTF-16 units after the mark; a line feed as the very first unit would be compared
  // with the mark itself and fail.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == u'\n') {
      ASSERT_EQ(bytes[i - 2] | bytes[i - 1] << 8, u'\r') << "lone line feed at " << i;
    }
  }
}

TEST_F(ShippedLanguageFile, FullLanguagesHoldEveryLookedUpText) {
  // Only these three sections must be complete on their own; the others may rely on fallbacks.
  for (const TextView section : {TextView(u"0804"), TextView(u"0409"), TextView(u"0404")}) {
    for (const std::int32_t id : text_id::kLookedUpTextIds) {
      EXPECT_FALSE(Own(section, id).empty()) << ToUtf8(section) << " lacks " << ToUtf8(TextKey(id));
    }
    EXPECT_FALSE(Own(section, text_id::kLanguageName).empty());
    EXPECT_FALSE(Own(section, text_id::kLanguageRegion).empty());
  }
}

// A translation that drops or adds a placeholder shows "{2}" to the player or loses a value.
TEST_F(ShippedLanguageFile, TranslationsKeepThePlaceholders) {
  // English is the reference; an empty translation is skipped because lookup falls back for it.
  for (const std::int32_t id : text_id::kLookedUpTextIds) {
    const auto english = Placeholders(Own(u"0409", id));
    for (const TextView section : {TextView(u"0804"), TextView(u"0404"), TextView(u"0411")}) {
      const Text own = Own(section, id);
      if (!own.empty()) {
        EXPECT_EQ(Placeholders(own), english) << ToUtf8(section) << " " << ToUtf8(TextKey(id));
      }
    }
  }
  // Pins that the reference itself holds placeholders, so the comparison above is not between
  // empty sets everywhere.
  EXPECT_EQ(Placeholders(Own(u"0409", text_id::kVersionRefused)).size(), 2u);
  EXPECT_EQ(Placeholders(Own(u"0409", text_id::kWindowTitle)).size(), 1u);
}

TEST_F(ShippedLanguageFile, EveryOfferedLanguageResolvesEveryText) {
  for (const std::uint16_t language : {0x0804, 0x0409, 0x0404, 0x0C04, 0x1404, 0x0411, 0x0004}) {
    language_.id = language;
    for (const std::int32_t id : text_id::kLookedUpTextIds) {
      const TextLookupResult r = TryLookupText(Texts(), id);
      EXPECT_FALSE(r.fatalMessage.has_value());
      // Lookup shows the eight-digit key only when no section answers, so any other result means
      // the text was found.
      EXPECT_NE(r.text, TextKey(id)) << std::hex << language << " " << ToUtf8(TextKey(id));
    }
  }
  // Hong Kong and Macao read Traditional Chinese; Japanese falls back to English where it is
  // silent.
  language_.id = 0x0C04;
  EXPECT_EQ(LookupText(Texts(), text_id::kStartClientCaption),
            Own(u"0404", text_id::kStartClientCaption));
  language_.id = 0x1404;
  EXPECT_EQ(LookupText(Texts(), text_id::kUpdateAvailable),
            Own(u"0404", text_id::kUpdateAvailable));
  language_.id = 0x0411;
  EXPECT_EQ(LookupText(Texts(), text_id::kStartClientCaption),
            Own(u"0411", text_id::kStartClientCaption));
  EXPECT_TRUE(Own(u"0411", text_id::kSocketError).empty());
  EXPECT_EQ(LookupText(Texts(), text_id::kSocketError), Own(u"0409", text_id::kSocketError));
}

TEST_F(ShippedLanguageFile, StartingLanguageForCommonSystems) {
  const std::pair<std::uint16_t, std::int32_t> cases[] = {
      {0x0804, 0x0804}, {0x0409, 0x0409}, {0x0809, 0x0409}, {0x0404, 0x0404}, {0x0C04, 0x0C04},
      {0x1404, 0x1404}, {0x0411, 0x0411}, {0x0407, 0x0409}, {0x1004, 0x0804}, {0x7804, 0x0804}};
  for (const auto& [system, target] : cases) {
    platform::SetSystemLangIdForTesting(system);
    const LanguageListResult r = LoadLanguageList(appPath_, language_);
    EXPECT_FALSE(r.invalidFileMessage.has_value());
    EXPECT_FALSE(r.fatalMessage.has_value());
    // Six entries with Simplified Chinese and English first, whatever the system language.
    ASSERT_EQ(r.entries.size(), 6u);
    EXPECT_EQ(r.entries[0].caption, u"简体中文 (中国)");
    EXPECT_EQ(r.entries[1].caption, u"English (United States)");
    // Systems without a section of their own are mapped: 0x0809 and 0x0407 start in 0x0409, 0x1004
    // and 0x7804 in 0x0804.
    EXPECT_EQ(r.target, target) << std::hex << system;
    EXPECT_TRUE(TargetEntryIndex(r).has_value()) << std::hex << system;
  }
}

}  // namespace
}  // namespace launcher
