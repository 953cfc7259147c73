/*
 * Checks how bytes become Text and back: DecodeText tries UTF-8, UTF-16 and UTF-32 byte-order
 * marks before falling back to a code page, DecodeTextBasic applies a plainer mark rule, and
 * EncodeText writes text in a code page with no mark or terminator. The fixture forces system
 * language 0x0409 before each test and clears the override after it. Table cases are compared
 * through Units. A tab-separated table of real texts, read by ReadCodecTable and FromHex, checks
 * GB18030 and 936 in both directions. TextToRawBytes, and the error raised for code pages that
 * yield nothing, are checked too.
 */
#include "lang/text_decoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/utf.h"
#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using testing::B;

// Renders each UTF-16 unit as uppercase hex plus a space, e.g. u"A中" gives "41 4E2D ", so a
// failure shows NULs, marks and lone surrogates that printing the string would hide.
std::string Units(const Text& text) {
  std::ostringstream out;
  out << std::hex << std::uppercase;
  for (char16_t c : text) out << static_cast<unsigned>(c) << ' ';
  return out.str();
}

// Code page 0 is 1252 in these tests, whatever the machine's locale.
class TextDecodingTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemLangIdForTesting(0x0409); }
  void TearDown() override { platform::SetSystemLangIdForTesting(std::nullopt); }
};

struct DecodeCase {
  const char* what;
  Bytes bytes;
  std::uint32_t codePage;
  Text expected;
};

TEST_F(TextDecodingTest, DecodeTextFollowsMarksThenTheCodePage) {
  // Rules the table pins: the four-byte UTF-32 marks are tried before the UTF-16LE mark they begin
  // with; without a mark a zero second byte selects UTF-16LE; a trailing odd byte is dropped;
  // other input, a single byte included, goes to the code page, and one leading U+FEFF produced by
  // that conversion is removed.
  const std::vector<DecodeCase> cases = {
      {"empty", {}, 936, u""},
      {"UTF-8 mark", B({0xEF, 0xBB, 0xBF, 0x41}), 936, u"A"},
      {"UTF-8 mark beats the code page", B({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD}), 54936, u"中"},
      {"UTF-8 mark alone", B({0xEF, 0xBB, 0xBF}), 0, u""},
      {"UTF-16LE mark", B({0xFF, 0xFE, 0x41, 0x00}), 0, u"A"},
      {"UTF-16LE mark, odd length", B({0xFF, 0xFE, 0x41, 0x00, 0x42}), 0, u"A"},
      {"UTF-16LE mark alone", B({0xFF, 0xFE}), 0, u""},
      {"UTF-16LE mark and one byte", B({0xFF, 0xFE, 0x00}), 0, u""},
      {"UTF-16LE without mark", B({0x41, 0x00, 0x42, 0x00}), 54936, u"AB"},
      {"UTF-16LE without mark, odd length", B({0x41, 0x00, 0x42}), 0, u"A"},
      {"UTF-16LE without mark, NUL", B({0x00, 0x00}), 0, Text(1, u'\0')},
      {"UTF-16BE mark", B({0xFE, 0xFF, 0x00, 0x41}), 0, u"A"},
      {"UTF-16BE mark, surrogate pair", B({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), 0, u"😀"},
      {"UTF-16BE mark alone", B({0xFE, 0xFF}), 0, u""},
      {"UTF-32LE mark is not UTF-16 with a NUL",
       B({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}), 0, u"A"},
      {"UTF-32LE astral", B({0xFF, 0xFE, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00}), 0, u"😀"},
      {"UTF-32LE mark alone", B({0xFF, 0xFE, 0x00, 0x00}), 0, u""},
      {"UTF-32BE mark", B({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41}), 0, u"A"},
      {"one byte goes to the code page", B({0x41}), 0, u"A"},
      {"one byte, 1252", B({0xE9}), 0, u"é"},
      {"one byte, GB18030", B({0x41}), 54936, u"A"},
      {"lone lead byte, 936: the default character", B({0xD6}), 936, u"?"},
      {"936", B({0xD6, 0xD0, 0xCE, 0xC4}), 936, u"中文"},
      {"GB18030 four bytes with 54936", B({0x95, 0x32, 0x82, 0x36}), 54936, u"\U00020000"},
      {"GB18030 from the code-page rule loses its U+FEFF",
       B({0x84, 0x31, 0x95, 0x33, 0x41}), 54936, u"A"},
      {"only the first U+FEFF goes",
       B({0x84, 0x31, 0x95, 0x33, 0x84, 0x31, 0x95, 0x33}), 54936, u"\xFEFF"},
      {"a second UTF-8 mark stays", B({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41}), 0,
       u"\xFEFF" u"A"},
      {"a second UTF-16 mark stays", B({0xFF, 0xFE, 0xFF, 0xFE, 0x41, 0x00}), 0, u"\xFEFF" u"A"},
      {"U+FEFF later in the text stays", B({0x41, 0x00, 0xFF, 0xFE}), 0, u"A\xFEFF"},
      {"two bytes EF BB are not a mark", B({0xEF, 0xBB}), 0, u"ï»"},
      {"FE FF after a first byte is data", B({0x41, 0xFE, 0xFF}), 0, u"Aþÿ"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Units(DecodeText(c.bytes, c.codePage)), Units(c.expected)) << c.what;
  }
}

TEST_F(TextDecodingTest, GB18030IsOnlyUsedForCodePage54936) {
  // Extension B in GB18030's four-byte form: the 936 converter cannot read it.
  const Bytes bytes = B({0x95, 0x32, 0x82, 0x36});
  EXPECT_EQ(DecodeText(bytes, 54936), u"\U00020000");
  // The other code pages must still give some text, just not that character.
  for (std::uint32_t codePage : {0u, 936u, 1252u, 65001u}) {
    const Text other = DecodeText(bytes, codePage);
    EXPECT_NE(other, u"\U00020000") << codePage;
    EXPECT_FALSE(other.empty()) << codePage;
  }
}

TEST_F(TextDecodingTest, DecodeTextBasicTakesEveryUtf16AndUtf32MarkAsLittleEndian) {
  // Unlike DecodeText, FE FF is not a big-endian mark and FF FE 00 00 counts as the UTF-16LE mark,
  // so the remaining 00 00 41 00 00 00 become the units 0000, 0041, 0000.
  const std::vector<DecodeCase> cases = {
      {"empty", {}, 936, u""},
      {"UTF-8 mark ignores the code page", B({0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD}), 936, u"中"},
      {"UTF-8 mark alone", B({0xEF, 0xBB, 0xBF}), 936, u""},
      {"UTF-16LE mark", B({0xFF, 0xFE, 0x41, 0x00}), 0, u"A"},
      {"FE FF is not byte-swapped", B({0xFE, 0xFF, 0x00, 0x41}), 0, u"\xFFFE\x4100"},
      {"UTF-32LE mark lands in the UTF-16 rule",
       B({0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}), 0, Text(u"\0A\0", 3)},
      {"UTF-32BE mark: b1 is 00", B({0x00, 0x00, 0xFE, 0xFF}), 0, Text(u"\0\xFFFE", 2)},
      {"no mark, b1 is 00", B({0x41, 0x00, 0x42, 0x00, 0x43}), 0, u"AB"},
      {"one byte", B({0x41}), 0, u"A"},
      {"936", B({0xD6, 0xD0}), 936, u"中"},
      {"same bytes, 1252", B({0xD6, 0xD0}), 1252, u"ÖÐ"},
      {"code page 0 is the system code page", B({0xD6, 0xD0}), 0, u"ÖÐ"},
      {"54936 through the system converter", B({0x95, 0x32, 0x82, 0x36}), 54936, u"\U00020000"},
      {"U+FEFF from the code page goes", B({0x84, 0x31, 0x95, 0x33, 0x41}), 54936, u"A"},
      {"only the first U+FEFF goes", B({0xFF, 0xFE, 0xFF, 0xFE}), 0, u"\xFEFF"},
      {"invalid UTF-8 after the mark", B({0xEF, 0xBB, 0xBF, 0xC3}), 0, u"\xFFFD"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(Units(DecodeTextBasic(c.bytes, c.codePage)), Units(c.expected)) << c.what;
  }
}

TEST_F(TextDecodingTest, DecodersFollowTheSystemCodePage) {
  // With system language 0x0804, code page 0 reads D6 D0 as 中 instead of two 1252 characters.
  platform::SetSystemLangIdForTesting(0x0804);
  EXPECT_EQ(DecodeText(B({0xD6, 0xD0}), 0), u"中");
  EXPECT_EQ(DecodeTextBasic(B({0xD6, 0xD0}), 0), u"中");
  EXPECT_EQ(EncodeText(u"中", 0), B({0xD6, 0xD0}));
}

struct EncodeCase {
  const char* what;
  Text text;
  std::uint32_t codePage;
  Bytes expected;
};

TEST_F(TextDecodingTest, EncodeTextWritesNoMarkAndNoTerminator) {
  // A character 936 cannot map becomes one ? per UTF-16 unit, so an astral character gives two; in
  // UTF-8, U+FEFF is written as ordinary text.
  const std::vector<EncodeCase> cases = {
      {"GB18030", u"中文A", 54936, B({0xD6, 0xD0, 0xCE, 0xC4, 0x41})},
      {"GB18030 four bytes", u"\U00020000", 54936, B({0x95, 0x32, 0x82, 0x36})},
      {"UTF-8", u"A😀", 65001, B({0x41, 0xF0, 0x9F, 0x98, 0x80})},
      {"UTF-8, U+FEFF is text", u"\xFEFF", 65001, B({0xEF, 0xBB, 0xBF})},
      {"UTF-16BE", u"A中", 1201, B({0x00, 0x41, 0x4E, 0x2D})},
      {"UTF-32LE", u"A😀", 12000, B({0x41, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01, 0x00})},
      {"UTF-32BE", u"A", 12001, B({0x00, 0x00, 0x00, 0x41})},
      {"936", u"中€", 936, B({0xD6, 0xD0, 0x80})},
      {"936 lacks Extension B: ? per unit", u"A\U00020000", 936, B({0x41, '?', '?'})},
      {"1252", u"é中", 1252, B({0xE9, '?'})},
      {"code page 0", u"é", 0, B({0xE9})},
      {"NUL is a character", Text(u"A\0B", 3), 1252, B({0x41, 0x00, 0x42})},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(EncodeText(c.text, c.codePage), c.expected) << c.what;
  }
}

TEST_F(TextDecodingTest, EncodeTextOfTheEmptyTextIsEmptyForAnyCodePage) {
  // Empty text gives empty bytes even for the code pages that raise for "A" in the next test.
  for (std::uint32_t codePage : {0u, 936u, 54936u, 65001u, 1201u, 12000u, 12345u, 1200u}) {
    EXPECT_TRUE(EncodeText(u"", codePage).empty()) << codePage;
  }
}

TEST_F(TextDecodingTest, EncodeTextRaisesWhenNothingComesOut) {
  for (std::uint32_t codePage : {12345u, 1200u, 1u}) {
    try {
      EncodeText(u"A", codePage);
      ADD_FAILURE() << "no error for code page " << codePage;
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), kErrInvalidArgument);
      // The description must contain the code page number, e.g. "12345" for the first.
      EXPECT_EQ(e.Source(), u"mLang.EncodeText");
      EXPECT_NE(ToUtf8(e.Description()).find(std::to_string(codePage)), std::string::npos)
          << ToUtf8(e.Description());
    }
  }
}

TEST_F(TextDecodingTest, TextAndEncodingsRoundTrip) {
  const Text text = u"启动器 Launcher ✓ 😀 \U00020000";
  // 54936 needs no mark: unmarked bytes go to the code page, which is 54936 here.
  for (std::uint32_t codePage : {54936u, 65001u, 1201u, 12000u, 12001u}) {
    Bytes bytes = EncodeText(text, codePage);
    // Without a mark, UTF-16BE and UTF-32 would be read by the code-page rule; the marks make
    // the decoder pick the right converter, as a file carrying them would.
    if (codePage == 1201) bytes.insert(bytes.begin(), {0xFE, 0xFF});
    if (codePage == 12000) bytes.insert(bytes.begin(), {0xFF, 0xFE, 0x00, 0x00});
    if (codePage == 12001) bytes.insert(bytes.begin(), {0x00, 0x00, 0xFE, 0xFF});
    if (codePage == 65001) bytes.insert(bytes.begin(), {0xEF, 0xBB, 0xBF});
    EXPECT_EQ(Units(DecodeText(bytes, codePage)), Units(text)) << codePage;
  }
}

TEST(TextToRawBytes, GivesTheUtf16LeUnits) {
  EXPECT_EQ(TextToRawBytes(u"AB"), B({0x41, 0x00, 0x42, 0x00}));
  // Units go out low byte first with NUL and surrogate pairs kept: 中 is 4E2D, written 2D 4E, and 😀
  // is the pair D83D DE00.
  EXPECT_EQ(TextToRawBytes(Text(u"中\0😀", 4)), B({0x2D, 0x4E, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
  EXPECT_TRUE(TextToRawBytes(u"").empty());
  const Text lone(1, u'\xD800');
  // A lone surrogate survives: 41 00 00 D8 has a zero second byte, so DecodeText reads it as
  // unmarked UTF-16LE.
  EXPECT_EQ(DecodeText(TextToRawBytes(u"A" + lone), 0), u"A" + lone);
}

// Rows of the fixture written by data/make_codec_table.py with Python's codecs.
struct CodecRow {
  std::string name;
  Text text;
  Bytes gb18030;
  // Left empty when the table's column holds "-": 936 has no encoding for the text.
  std::optional<Bytes> cp936;
};

// Two hex digits per byte; a trailing odd digit is ignored.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Skips blank and '#' lines; the columns are name, the text's UTF-8 bytes in hex, GB18030 hex, and
// 936 hex or "-". A missing file gives no rows, which the row-count assertion reports.
std::vector<CodecRow> ReadCodecTable() {
  std::ifstream in(std::string(LAUNCHER_TEST_DATA) + "/codec_table.tsv");
  std::vector<CodecRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, utf8, gb, cp936;
    std::getline(fields, name, '\t');
    std::getline(fields, utf8, '\t');
    std::getline(fields, gb, '\t');
    std::getline(fields, cp936, '\t');
    const Bytes utf8Bytes = FromHex(utf8);
    CodecRow row{name, FromUtf8(std::string(utf8Bytes.begin(), utf8Bytes.end())), FromHex(gb),
                 std::nullopt};
    if (cp936 != "-") row.cp936 = FromHex(cp936);
    rows.push_back(std::move(row));
  }
  return rows;
}

TEST_F(TextDecodingTest, AgreesWithAnIndependentCodecOnRealTexts) {
  const std::vector<CodecRow> rows = ReadCodecTable();
  ASSERT_GE(rows.size(), 10u) << "fixture missing: " << LAUNCHER_TEST_DATA;
  for (const CodecRow& row : rows) {
    EXPECT_EQ(EncodeText(row.text, 54936), row.gb18030) << row.name;
    EXPECT_EQ(Units(DecodeText(row.gb18030, 54936)), Units(row.text)) << row.name;
    EXPECT_EQ(Units(DecodeTextBasic(row.gb18030, 54936)), Units(row.text)) << row.name;
    // The 936 encoding is always made; the row decides whether it must match exactly or must fail
    // to round-trip.
    const Bytes in936 = EncodeText(row.text, 936);
    if (row.cp936) {
      EXPECT_EQ(in936, *row.cp936) << row.name;
      EXPECT_EQ(Units(DecodeText(*row.cp936, 936)), Units(row.text)) << row.name;
    } else {
      // 936 lacks something in the text: it must come back different, never silently equal.
      EXPECT_NE(Units(DecodeText(in936, 936)), Units(row.text)) << row.name;
    }
  }
}

TEST_F(TextDecodingTest, MalformedGb18030DecodesToReplacementsWithoutLosingTheRest) {
  // A truncated four-byte sequence in the middle and at the end.
  const Text text = DecodeText(B({0x41, 0x95, 0x32, 0x42, 0xD6, 0xD0, 0x81, 0x30}), 54936);
  // Bytes around the broken sequences still decode: A first, 中 from D6 D0, and at least one
  // U+FFFD.
  EXPECT_EQ(text.front(), u'A');
  EXPECT_NE(text.find(u"中"), Text::npos) << Units(text);
  EXPECT_NE(text.find(u'\xFFFD'), Text::npos) << Units(text);
}

}  // namespace
}  // namespace launcher
