/*
 * Checks the request frames the account code builds, both against hand-written bytes and against
 * rows of a fixture file, and checks that any field or body too long for its length count is
 * refused with an overflow error. As the expected bytes show, a frame is a 0xFF marker, a kind
 * byte and a two-byte little-endian body length, followed by the body. The body is a four-byte 7
 * and then fields, each led by a one-byte length. FixtureRows reads the tab-separated fixture file
 * and keeps the rows of one kind, and the tests compare the hex of each built frame with the row's
 * last cell.
 */
#include "account/account_requests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "account/hex_encoding.h"
#include "account/wire_text.h"
#include "base/error.h"
#include "base/utf.h"
#include "testkit/scratch_dir.h"

namespace launcher {
namespace {

using testing::B;

// Rows of wire_fixtures.tsv, made by make_wire_fixtures.py with Python's codecs and hashlib.
std::vector<std::vector<Text>> FixtureRows(const std::string& kind) {
  std::ifstream in(std::string(LAUNCHER_TEST_DATA) + "/wire_fixtures.tsv", std::ios::binary);
  EXPECT_TRUE(in) << "wire_fixtures.tsv missing";
  std::vector<std::vector<Text>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<Text> cells;
    std::stringstream cellsIn(line);
    std::string cell;
    while (std::getline(cellsIn, cell, '\t')) {
      // Each escaped pair is turned back into its single control character, and the search starts
      // again from the beginning after every replacement, so the cell text a\nb becomes a, LF, b.
      // No other escapes are handled.
      for (auto [escape, c] : {std::pair{"\\r", "\r"}, {"\\n", "\n"}}) {
        for (std::size_t at; (at = cell.find(escape)) != std::string::npos;) cell.replace(at, 2, c);
      }
      cells.push_back(FromUtf8(cell));
    }
    // getline yields no empty cell after a final tab, so one is added here. This keeps a row's
    // size fixed when its last cell is blank.
    if (line.back() == '\t') cells.emplace_back();
    // The first cell names the row kind, such as digest, login or register. Rows of any other kind
    // are skipped.
    if (!cells.empty() && cells[0] == FromUtf8(kind)) rows.push_back(std::move(cells));
  }
  // An absent file or kind fails the calling test here, so the callers' loops cannot pass without
  // checking anything.
  EXPECT_FALSE(rows.empty()) << kind;
  return rows;
}

// Body length 16 is 4 for the constant, plus 6 for the version (length byte and 5 characters),
// plus 5 for the ID (length byte and two bytes per character), plus 1 for the empty digest.
TEST(AccountRequests, LoginFrameWithChineseIdAndEmptyPassword) {
  // Version "3.2.1", ID 张伟 (GB18030 D5 C5 CE B0), empty password: the digest field is just 00.
  EXPECT_EQ(BuildLoginRequest(u"3.2.1", u"张伟", u""),
            B({0xFF, 0x01, 0x10, 0x00,              // marker, login, body length 16
               0x07, 0x00, 0x00, 0x00,              // the constant 7
               0x05, 0x33, 0x2E, 0x32, 0x2E, 0x31,  // version
               0x04, 0xD5, 0xC5, 0xCE, 0xB0,        // ID
               0x00}));                             // no digest
}

TEST(AccountRequests, RegistrationFrameWithGender130901AndEmptyEmail) {
  // 0x5E is 94: 4 for the constant, 6 for the version, 9 for the ID, 65 for the digest, 5 for the
  // nickname, 4 for the gender and 1 for the empty e-mail.
  Bytes expected = B({0xFF, 0x02, 0x5E, 0x00,                         // registration, 94 bytes
                      0x07, 0x00, 0x00, 0x00,                         // the constant 7
                      0x05, '3', '.', '2', '.', '1',                  // version
                      0x08, 'p', 'l', 'a', 'y', 'e', 'r', '_', '1',  // ID
                      0x40});                                         // 64 digest digits
  // SHA-256 of "secret" as sha256sum gives it, in upper-case digits.
  for (char c : std::string("2BB80D537B1DA3E38BD30361AA855686BDE0EACD7162FEF6A25FE97BF527A25B")) {
    // The digest is sent as 64 ASCII hex characters, not as 32 raw bytes.
    expected.push_back(static_cast<std::uint8_t>(c));
  }
  for (int b : {0x04, 0xD0, 0xA1, 0xC3, 0xF7,  // nickname 小明
                0x55, 0xFF, 0x01, 0x00,        // gender 130901
                0x00}) {                       // empty e-mail
    expected.push_back(static_cast<std::uint8_t>(b));
  }
  EXPECT_EQ(
      BuildRegistrationRequest(u"3.2.1", u"player_1", u"secret", u"小明", kGenderCodeFemale, u""),
      expected);
}

TEST(AccountRequests, DigestsAgreeWithAnIndependentTool) {
  for (const auto& row : FixtureRows("digest")) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(PasswordDigest(row[1]), row[2]) << ToUtf8(row[1]);
    // An empty password gives an empty digest, so its field is the lone length byte 00. Any other
    // password gives 64 digits, with length 0x40.
    EXPECT_EQ(HexTextField(PasswordDigest(row[1])).substr(0, 2), row[1].empty() ? u"00" : u"40");
  }
}

TEST(AccountRequests, FramesAgreeWithAnIndependentEncoder) {
  for (const auto& row : FixtureRows("login")) {
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(HexBytes(BuildLoginRequest(row[1], row[2], row[3])), row[4]) << ToUtf8(row[2]);
  }
  for (const auto& row : FixtureRows("register")) {
    ASSERT_EQ(row.size(), 8u);
    // The gender cell is decimal text, so it is converted to the number the builder takes.
    const std::int32_t gender = std::stoi(ToUtf8(row[5]));
    EXPECT_EQ(HexBytes(BuildRegistrationRequest(row[1], row[2], row[3], row[4], gender, row[6])),
              row[7])
        << ToUtf8(row[2]);
  }
}

TEST(AccountRequests, FieldsThatDoNotFitAreRefused) {
  // 256 characters is one more than a length byte can count.
  const Text longVersion(256, u'9');
  Text longEmail;  // 64 characters of four GB18030 bytes each: 256 bytes
  for (int i = 0; i < 64; ++i) longEmail += u"\U00020000";
  for (auto build : std::vector<std::function<Bytes()>>{
           [&] { return BuildLoginRequest(longVersion, u"a", u""); },
           [&] { return BuildLoginRequest(u"1", Text(300, u'x'), u""); },
           [&] {
             return BuildRegistrationRequest(u"1", u"a", u"p", u"n", kGenderCodeMale, longEmail);
           },
           [&] {
             // 200 two-byte characters make a 400-byte nickname.
             return BuildRegistrationRequest(u"1", u"a", u"p", Text(200, u'中'), kGenderCodeMale,
                                             u"");
           },
       }) {
    // If the builder returns instead of throwing, the case fails. Any other exception type leaves
    // the test body, and gtest reports that as a failure too.
    try {
      build();
      ADD_FAILURE() << "an oversized field was written";
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), kErrOverflow);
    }
  }
  // 255 bytes still fit.
  const Bytes frame = BuildLoginRequest(Text(255, u'9'), u"", u"");
  // This is the 4-byte header, the 4-byte constant, the version's length byte plus 255 bytes, then
  // the empty ID and digest fields at one byte each.
  EXPECT_EQ(frame.size(), 4u + 4 + 1 + 255 + 1 + 1);
  // Offset 8 is the version's length byte, just past the header and the constant.
  EXPECT_EQ(frame[8], 0xFF);
}

TEST(AccountRequests, AssembleFrameRefusesBodiesBeyondSixteenBits) {
  EXPECT_EQ(AssembleFrame(0x03, u""), B({0xFF, 0x03, 0x00, 0x00}));
  // The body is hex text, so 2*65535 digits make 65535 bytes, the most a 16-bit length can count.
  // One byte more throws.
  EXPECT_EQ(AssembleFrame(0x02, Text(2 * 65535, u'0')).size(), 4u + 65535);
  EXPECT_THROW(AssembleFrame(0x02, Text(2 * 65536, u'0')), LauncherError);
}

}  // namespace
}  // namespace launcher
