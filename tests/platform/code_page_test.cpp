/*
 * Checks the Windows-style code page converters and the mapping from locale names and environment
 * variables to language ids and ANSI code pages. DecodeChecked and EncodeChecked run every
 * conversion through the two calls a caller makes: a sizing call with no buffer, then a write into
 * exactly that many units. Every table test therefore also checks that the two counts agree and
 * that nothing is written past them. Code page 0 follows a process-wide system language that
 * SystemLanguageGuard overrides and resets, and ScopedEnv does the same for environment variables,
 * so both must be destroyed before other tests run.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher::platform {
namespace {

using launcher::testing::B;

// Restores the real system language after tests that override it.
class SystemLanguageGuard {
 public:
  // A language id forces that language for the whole process; nullopt in the destructor returns to
  // the real system value.
  explicit SystemLanguageGuard(std::uint16_t langId) { SetSystemLangIdForTesting(langId); }
  ~SystemLanguageGuard() { SetSystemLangIdForTesting(std::nullopt); }
  // Copying is deleted so that only one object resets the language.
  SystemLanguageGuard(const SystemLanguageGuard&) = delete;
  SystemLanguageGuard& operator=(const SystemLanguageGuard&) = delete;
};

std::string Hex(const std::u16string& text) {
  std::string out;
  char buf[8];
  for (char16_t c : text) {
    // Each UTF-16 unit becomes four hex digits and a space, so a mismatch shows exactly which
    // units differ, NULs and surrogates included; buf holds those five characters plus the
    // terminator.
    std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// Decodes with the two calls a caller makes and checks that they agree: the sizing call's
// count is what the second call writes, nothing is written past it, and one unit less of
// capacity is refused.
std::u16string DecodeChecked(std::uint32_t codePage, const Bytes& bytes) {
  const auto n = static_cast<std::int32_t>(bytes.size());
  const std::int32_t count = MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0);
  // Four extra units filled with a marker value let the loop below catch any write past count.
  std::vector<char16_t> out(static_cast<std::size_t>(count) + 4, u'\x1234');
  const std::int32_t written = MultiByteToWideChar(codePage, 0, bytes.data(), n, out.data(), count);
  EXPECT_EQ(written, count) << "code page " << codePage;
  for (std::size_t i = static_cast<std::size_t>(count); i < out.size(); ++i) {
    EXPECT_EQ(out[i], u'\x1234') << "written past the count, code page " << codePage;
  }
  if (count > 1) {  // capacity 0 would be the sizing call
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), n, out.data(), count - 1), 0)
        << "too small a buffer must fail, code page " << codePage;
  }
  // The result is built from written, not count, so a disagreement between the two calls also
  // shows in the returned text.
  return std::u16string(out.data(), static_cast<std::size_t>(written));
}

// Runs the same two-call check as DecodeChecked in the encoding direction, with 0xCC as the marker
// after the counted area.
Bytes EncodeChecked(std::uint32_t codePage, const std::u16string& text) {
  const auto n = static_cast<std::int32_t>(text.size());
  const std::int32_t count = WideCharToMultiByte(codePage, 0, text.data(), n, nullptr, 0);
  Bytes out(static_cast<std::size_t>(count) + 4, 0xCC);
  const std::int32_t written = WideCharToMultiByte(codePage, 0, text.data(), n, out.data(), count);
  EXPECT_EQ(written, count) << "code page " << codePage;
  for (std::size_t i = static_cast<std::size_t>(count); i < out.size(); ++i) {
    EXPECT_EQ(out[i], 0xCC) << "written past the count, code page " << codePage;
  }
  if (count > 1) {  // capacity 0 would be the sizing call
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), n, out.data(), count - 1), 0)
        << "too small a buffer must fail, code page " << codePage;
  }
  out.resize(static_cast<std::size_t>(written));
  return out;
}

struct DecodeCase {
  std::uint32_t codePage;
  Bytes bytes;
  std::u16string expected;
};

TEST(MultiByteToWideChar, DecodesAndSizesExactlyOnGoodAndMalformedInput) {
  const std::vector<DecodeCase> cases = {
      {936, B({0xD6, 0xD0, 0xCE, 0xC4}), u"中文"},
      {936, B({0x80}), u"€"},                             // Windows 936 has the Euro sign at 80
      // Invalid or incomplete double-byte sequences give the code page's default character.
      {936, B({0x41, 0xD6}), u"A?"},                       // lone lead byte at the end
      {936, B({0xD6, 0x30, 0x41}), u"?0A"},                // bad trail byte, ASCII kept
      {936, B({0xFF}), u"\xF8F5"},                         // the table's own private-use mapping
      {54936, B({0x81, 0x30, 0x81, 0x30}), u"\x0080"},     // four-byte sequence
      {54936, B({0x95, 0x32, 0x82, 0x36}), u"\U00020000"},  // Extension B: a surrogate pair
      {54936, B({0x81, 0x30, 0x81}), u"\xFFFD"},           // truncated four-byte sequence
      {950, B({0xA4, 0xA4}), u"中"},
      {950, B({0xA4}), u"?"},
      {949, B({0xB0, 0x20}), u"? "},
      {932, B({0x82, 0xA0}), u"あ"},
      {932, B({0x82}), u"\x30FB"},            // 932's default character
      {932, B({0x82, 0x20, 0x41}), u"\x30FB A"},
      // Single bytes ICU leaves undefined have Windows' characters.
      {932, B({0x80, 0xA0, 0xFD, 0xFE, 0xFF}), u"\x0080\xF8F0\xF8F1\xF8F2\xF8F3"},
      {932, B({0x81, 0x80}), u"÷"},           // 0x80 as a trail byte is not the single byte
      {932, B({0x1A, 0x1C, 0x7F, 0x41}), u"\x001A\x001C\x007F" u"A"},  // controls as themselves
      {1253, B({0xD2, 0xFF}), u"\xF8FA\xF8FB"},
      {1255, B({0xD9}), u"\xF88D"},
      {949, B({0xB0, 0xA1}), u"가"},
      {874, B({0xA1}), u"ก"},
      {1250, B({0x8A}), u"Š"},
      {1251, B({0xC0}), u"А"},
      {1252, B({0x80, 0xE9}), u"€é"},
      {1252, B({0x81}), u"\x0081"},  // undefined in 1252: passed through like Windows does
      {1253, B({0xC1}), u"Α"},
      {1254, B({0xD0}), u"Ğ"},
      {1255, B({0xE0}), u"א"},
      {1256, B({0xC7}), u"ا"},
      {1257, B({0xE0}), u"ą"},
      {1258, B({0xD0}), u"Đ"},
      {65001, B({0xEF, 0xBB, 0xBF, 0x41}), u"\xFEFF" u"A"},  // the mark is not this layer's job
      {65001, B({0xE4, 0xB8}), u"\xFFFD"},
      {65001, B({0xC3, 0xA9, 0xFF, 0x41}), u"é\xFFFD" u"A"},
      {65001, B({0xED, 0xA0, 0x80}), u"\xFFFD\xFFFD\xFFFD"},  // encoded surrogate
      {65001, B({0xF0, 0x9F, 0x98, 0x80}), u"😀"},
      {1252, B({0x00, 0x41}), std::u16string(u"\0A", 2)},
  };
  // Comparing the Hex forms makes a failure print code units instead of raw UTF-16 that the
  // terminal may not show.
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Hex(DecodeChecked(c.codePage, c.bytes)), Hex(c.expected))
        << "code page " << c.codePage;
  }
}

struct EncodeCase {
  std::uint32_t codePage;
  std::u16string text;
  Bytes expected;
};

TEST(WideCharToMultiByte, EncodesWithQuestionMarkForWhatTheCodePageLacks) {
  const std::vector<EncodeCase> cases = {
      {1252, u"é€", B({0xE9, 0x80})},
      {1252, u"A中B", B({0x41, '?', 0x42})},
      {1252, u"😀", B({'?', '?'})},                // one "?" per UTF-16 unit
      {1252, u"\xFEFF" u"A\x200B", B({'?', 0x41, '?'})},  // ignorable characters are not dropped
      {1252, u"\xFF01", B({'!'})},                  // best fit, as Windows does by default
      {1252, u"ĀāŁł", B({'A', 'a', 'L', 'l'})},
      {1252, u"\x2032", B({'\''})},
      {1251, u"É", B({'E'})},
      {932, u"\x00A9", B({'c'})},
      {936, u"\x00B2", B({'2'})},
      {932, u"\x001A\x001C\x007F", B({0x1A, 0x1C, 0x7F})},
      {932, u"\x0080\xF8F0\xF8F3", B({0x80, 0xA0, 0xFF})},
      {1252, std::u16string(u"A\xD800" u"B"), B({0x41, '?', 0x42})},  // unpaired surrogate
      {1252, std::u16string(u"\xDC00"), B({'?'})},
      {936, u"中文€", B({0xD6, 0xD0, 0xCE, 0xC4, 0x80})},
      {936, u"中😀", B({0xD6, 0xD0, '?', '?'})},
      {936, u"\U00020000", B({'?', '?'})},
      {54936, u"😀\U00020000", B({0x94, 0x39, 0xFC, 0x36, 0x95, 0x32, 0x82, 0x36})},
      {54936, std::u16string(u"\xD83D"), B({'?'})},
      {932, u"あ", B({0x82, 0xA0})},
      {949, u"가", B({0xB0, 0xA1})},
      {950, u"中", B({0xA4, 0xA4})},
      {65001, u"é😀", B({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80})},
      {65001, std::u16string(u"A\xD800"), B({0x41, 0xEF, 0xBF, 0xBD})},  // U+FFFD, not "?"
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(EncodeChecked(c.codePage, c.text), c.expected) << "code page " << c.codePage;
  }
}

TEST(CodePageConverters, RefuseBadArgumentsWithZero) {
  const Bytes bytes = B({0x41, 0x42});
  const std::u16string text = u"AB";
  char16_t wide[8];
  std::uint8_t narrow[8];
  // Each number here is refused in both directions and by IsValidCodePage, so a call with an
  // unknown page already fails at the sizing call.
  for (std::uint32_t unknown : {12345u, 1200u, 1201u, 12000u, 12001u, 1u}) {
    EXPECT_EQ(MultiByteToWideChar(unknown, 0, bytes.data(), 2, nullptr, 0), 0) << unknown;
    EXPECT_EQ(WideCharToMultiByte(unknown, 0, text.data(), 2, nullptr, 0), 0) << unknown;
    EXPECT_FALSE(IsValidCodePage(unknown)) << unknown;
  }
  // Null input, zero length, a negative length other than -1, negative capacity, a null buffer
  // with nonzero capacity and unknown flag bits each make the call return 0.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, nullptr, 2, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes.data(), 0, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes.data(), -2, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes.data(), 2, wide, -1), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes.data(), 2, nullptr, 5), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0x4000, bytes.data(), 2, nullptr, 0), 0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, nullptr, 2, nullptr, 0), 0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text.data(), 0, nullptr, 0), 0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text.data(), 2, narrow, -1), 0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text.data(), 2, nullptr, 5), 0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0x400, text.data(), 2, nullptr, 0), 0);
}

TEST(CodePageConverters, MinusOneLengthIncludesTheTerminator) {
  const std::uint8_t bytes[] = {0x41, 0x42, 0x00, 0x43};
  char16_t wide[4] = {};
  // With length -1 the input ends at the first NUL, and the NUL is counted: {41, 42, 00, 43} gives
  // 3 units, and the 0x43 after it is never read.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, bytes, -1, nullptr, 0), 3);
  ASSERT_EQ(MultiByteToWideChar(1252, 0, bytes, -1, wide, 4), 3);
  EXPECT_EQ(std::u16string(wide, 3), std::u16string(u"AB\0", 3));
  const char16_t text[] = u"中\0X";
  std::uint8_t narrow[4] = {};
  // Encoding works the same way: 中 takes two bytes in 936 and the NUL one more, so the count is 3
  // and X is not converted.
  ASSERT_EQ(WideCharToMultiByte(936, 0, text, -1, narrow, 4), 3);
  EXPECT_EQ(Bytes(narrow, narrow + 3), B({0xD6, 0xD0, 0x00}));
}

TEST(CodePageConverters, StrictFlagsFailOnInvalidInputOnly) {
  const Bytes bad = B({0x41, 0xC3});
  const Bytes good = B({0x41, 0xC3, 0xA9});
  // With the strict flag, a truncated UTF-8 sequence makes even the sizing call fail, while the
  // complete form decodes to 2 units, A and é.
  EXPECT_EQ(MultiByteToWideChar(65001, kMbErrInvalidChars, bad.data(), 2, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(65001, kMbErrInvalidChars, good.data(), 3, nullptr, 0), 2);
  const Bytes undefined = B({0xA0});
  // Without the flag, 0xA0 in 932 decodes to a private-use character; with the flag it counts as
  // invalid.
  EXPECT_EQ(MultiByteToWideChar(932, kMbErrInvalidChars, undefined.data(), 1, nullptr, 0), 0);

  const std::u16string lone(u"A\xD800");
  const std::u16string unmappable = u"A中";
  std::uint8_t out[4] = {};
  // For encoding, the flag refuses an unpaired surrogate but not a character the page lacks: 中
  // still becomes '?', so 2 bytes are written.
  EXPECT_EQ(WideCharToMultiByte(1252, kWcErrInvalidChars, lone.data(), 2, nullptr, 0), 0);
  ASSERT_EQ(WideCharToMultiByte(1252, kWcErrInvalidChars, unmappable.data(), 2, out, 4), 2);
  EXPECT_EQ(out[1], '?');
}

TEST(CodePageConverters, SizingMatchesWritingAcrossManyMalformedInputs) {
  // Every two-byte combination of a few interesting bytes, in every table: the counts of the
  // two calls must never disagree, whatever the converter makes of the bytes.
  const std::uint8_t interesting[] = {0x00, 0x30, 0x41, 0x7F, 0x80, 0x81, 0x8E, 0xA0,
                                      0xA1, 0xC3, 0xD6, 0xE4, 0xEF, 0xF0, 0xFE, 0xFF};
  for (std::uint32_t codePage : {936u, 54936u, 950u, 932u, 949u, 874u, 1252u, 65001u, 65000u}) {
    for (std::uint8_t a : interesting) {
      for (std::uint8_t b : interesting) {
        // 16 interesting bytes in both positions and two closing bytes give 512 four-byte inputs
        // per code page; only the counts inside DecodeChecked are checked, not the text.
        for (std::uint8_t c : {std::uint8_t{0x30}, std::uint8_t{0x81}}) {
          DecodeChecked(codePage, Bytes{a, b, c, a});
        }
      }
    }
    // 6 by 4 units give 24 three-unit strings per page, mixing lone and paired surrogates with
    // U+FEFF and U+FFFF.
    for (char16_t a : {u'\x0041', u'\x00E9', u'\x4E2D', u'\xD83D', u'\xDE00', u'\xFEFF'}) {
      for (char16_t b : {u'\x0041', u'\xD83D', u'\xDE00', u'\xFFFF'}) {
        EncodeChecked(codePage, std::u16string{a, b, a});
      }
    }
  }
}

TEST(CodePageConverters, LongInputCountsWithoutChunkingArtifacts) {
  // Longer than the converter's internal scratch buffer, with a multi-byte character split
  // at every possible position of a chunk boundary.
  Bytes bytes;
  std::u16string expected;
  // Each round adds 7 bytes and 4 UTF-16 units, so 20000 rounds give 140000 bytes and 80000 units,
  // and the multi-byte sequences start at shifting offsets against any chunk size that is not a
  // multiple of 7.
  for (int i = 0; i < 20000; ++i) {
    bytes.insert(bytes.end(), {0x41, 0xD6, 0xD0, 0x95, 0x32, 0x82, 0x36});
    expected += u"A中\U00020000";
  }
  // Both directions go through the checked helpers, so for the long input the sizing count must
  // also equal what is written.
  EXPECT_EQ(DecodeChecked(54936, bytes), expected);
  EXPECT_EQ(EncodeChecked(54936, expected), bytes);
}

TEST(CodePageConverters, CodePageZeroFollowsTheSystemLanguage) {
  const Bytes gbk = B({0xD6, 0xD0});
  {
    // Code page 0 means the ANSI page of the current system language, so with 0x0804 forced GetACP
    // is 936 and 0xD6 0xD0 decodes to 中.
    SystemLanguageGuard chinese(0x0804);
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_EQ(DecodeChecked(0, gbk), u"中");
    EXPECT_EQ(EncodeChecked(0, u"中"), gbk);
  }
  {
    SystemLanguageGuard japanese(0x0411);
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(DecodeChecked(0, B({0x82, 0xA0})), u"あ");
  }
  {
    SystemLanguageGuard english(0x0409);
    EXPECT_EQ(GetSystemDefaultLangID(), 0x0409);
    EXPECT_EQ(GetACP(), 1252u);
    // Under 0x0409 the same two bytes are two single-byte characters, and 中 has no form there, so
    // it encodes as '?'.
    EXPECT_EQ(DecodeChecked(0, gbk), u"\x00D6\x00D0");
    EXPECT_EQ(EncodeChecked(0, u"中"), B({'?'}));
  }
}

TEST(CodePageConverters, EveryListedCodePageOpensUnambiguously) {
  // A table name that ICU finds ambiguous or does not have makes the code page invalid.
  for (std::uint32_t codePage :
       {0u,     936u,   54936u, 950u,   932u,   949u,   874u,   1250u,  1251u,  1252u,
        1253u,  1254u,  1255u,  1256u,  1257u,  1258u,  65001u, 65000u, 20127u, 437u,
        775u,   850u,   852u,   855u,   857u,   858u,   860u,   861u,   862u,   863u,
        864u,   865u,   866u,   869u,   10000u, 20866u, 21866u, 28591u, 28592u, 28593u,
        28594u, 28595u, 28596u, 28597u, 28598u, 28599u, 28603u, 28605u}) {
    EXPECT_TRUE(IsValidCodePage(codePage)) << codePage;
    // Every table has a default character for what it lacks; an emoji is unmappable in all
    // but the Unicode forms and GB18030.
    if (codePage != 65000 && codePage != 65001 && codePage != 54936) {
      // The surrogate pair gives one '?' per unit, which is why two question marks follow 0x41.
      EXPECT_EQ(EncodeChecked(codePage, u"A😀"), B({0x41, '?', '?'})) << codePage;
    }
  }
}

struct LocaleCase {
  const char* locale;
  std::uint16_t langId;
  std::uint32_t ansiCodePage;
};

TEST(SystemLocale, LocaleNamesMapToWindowsLanguagesAndCodePages) {
  // Encoding suffixes such as .UTF-8 or .KOI8-R and modifiers such as @euro do not change the
  // result, and language-only names and the hyphenated zh-TW form are accepted too.
  const std::vector<LocaleCase> cases = {
      {"zh_CN.UTF-8", 0x0804, 936},  {"zh_CN.GB18030", 0x0804, 936}, {"zh_SG", 0x1004, 936},
      {"zh_TW.UTF-8", 0x0404, 950},  {"zh_HK", 0x0C04, 950},         {"zh_MO", 0x1404, 950},
      {"ja_JP.eucJP", 0x0411, 932},  {"ko_KR.UTF-8", 0x0412, 949},   {"th_TH", 0x041E, 874},
      {"en_US.UTF-8", 0x0409, 1252}, {"de_DE@euro", 0x0407, 1252},   {"fr_FR", 0x040C, 1252},
      {"pl_PL", 0x0415, 1250},       {"cs_CZ", 0x0405, 1250},        {"hr_HR", 0x041A, 1250},
      {"ru_RU.KOI8-R", 0x0419, 1251}, {"uk_UA", 0x0422, 1251},       {"bg_BG", 0x0402, 1251},
      {"el_GR", 0x0408, 1253},       {"tr_TR", 0x041F, 1254},        {"he_IL", 0x040D, 1255},
      {"ar_SA", 0x0401, 1256},       {"fa_IR", 0x0429, 1256},        {"lt_LT", 0x0427, 1257},
      {"lv_LV", 0x0426, 1257},       {"vi_VN", 0x042A, 1258},        {"zh", 0x0804, 936},
      {"en", 0x0409, 1252},          {"zh-TW", 0x0404, 950},         {"C", 0x0409, 1252},
      {"C.UTF-8", 0x0409, 1252},     {"POSIX", 0x0409, 1252},        {"", 0x0409, 1252},
      {"xx_YY", 0x0409, 1252},       {"hi_IN", 0x0439, 1252},
  };
  // Unknown names, C, POSIX and the empty string fall back to 0x0409 and page 1252; hi_IN keeps
  // its own id 0x0439 but still gets 1252.
  for (const LocaleCase& c : cases) {
    const std::uint16_t langId = LangIdFromLocaleName(c.locale);
    EXPECT_EQ(langId, c.langId) << "\"" << c.locale << "\"";
    EXPECT_EQ(AnsiCodePageForLcid(langId), c.ansiCodePage) << "\"" << c.locale << "\"";
  }
}

TEST(SystemLocale, CodePagesOfLanguagesWithTwoScripts) {
  EXPECT_EQ(AnsiCodePageForLcid(0x081A), 1250u);  // Serbian, Latin
  EXPECT_EQ(AnsiCodePageForLcid(0x0C1A), 1251u);  // Serbian, Cyrillic
  EXPECT_EQ(AnsiCodePageForLcid(0x0443), 1254u);  // Uzbek, Latin
  EXPECT_EQ(AnsiCodePageForLcid(0x0843), 1251u);  // Uzbek, Cyrillic
  EXPECT_EQ(AnsiCodePageForLcid(0x042C), 1254u);  // Azerbaijani, Latin
  EXPECT_EQ(AnsiCodePageForLcid(0x082C), 1251u);  // Azerbaijani, Cyrillic
  EXPECT_EQ(AnsiCodePageForLcid(0x0004), 936u);   // Chinese, Simplified
  EXPECT_EQ(AnsiCodePageForLcid(0x7C04), 950u);   // Chinese, Traditional
}

// Sets or removes an environment variable for the test's duration.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is saved before any change so the destructor can put it back exactly; an unset
    // variable leaves old_ empty.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value removes the variable for the test's duration instead of setting it empty, and
    // the tests below treat the two cases differently.
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    // Restores the saved value, or removes the variable if there was none; name_ is only a
    // pointer, so the name must outlive the object, as the string literals used here do.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SystemLocale, EnvironmentTakesTheFirstNonEmptyVariable) {
  {
    ScopedEnv all("LC_ALL", "ja_JP.UTF-8"), messages("LC_MESSAGES", "zh_TW"), lang("LANG", "ru_RU");
    // LC_ALL wins when it is set, even though the other two also name languages.
    EXPECT_EQ(LangIdFromEnvironment(), 0x0411);
  }
  {
    // An empty LC_ALL is skipped like an unset one, so LC_MESSAGES decides.
    ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "zh_TW"), lang("LANG", "ru_RU");
    EXPECT_EQ(LangIdFromEnvironment(), 0x0404);
  }
  {
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", ""), lang("LANG", "zh_CN.UTF-8");
    // LANG is used only when both other variables are unset or empty.
    EXPECT_EQ(LangIdFromEnvironment(), 0x0804);
  }
  {
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
    // When none of the three is set, the result is 0x0409.
    EXPECT_EQ(LangIdFromEnvironment(), 0x0409);
  }
}

}  // namespace
}  // namespace launcher::platform
