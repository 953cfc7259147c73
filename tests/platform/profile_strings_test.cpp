// The profile-string rules of src/platform/profile_rules.md, rule by rule. The read and write
// tables run on the same text stored as UTF-16LE, as UTF-8 with its mark and as ANSI (code page
// 936), so every rule is checked in every encoding and every write is compared byte for byte.
#include "platform/profile_strings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/system_locale.h"
#include "testkit/scratch_dir.h"

namespace launcher::platform {
namespace {

using namespace std::string_literals;
using testing::B;
using testing::ScratchDir;

// The three forms every read and write case is stored in: UTF-16LE after the mark FF FE, UTF-8
// after the mark EF BB BF, and ANSI with no mark. ANSI means code page 936 here, because the
// fixture sets the system language before each test.
enum class Enc { Utf16, Utf8, Ansi };

// Gives the prefix of each parameterised test name and of each SCOPED_TRACE. The ANSI form is
// named with its code page, which the fixture fixes at 936.
std::string EncName(Enc e) {
  return e == Enc::Utf16 ? "Utf16" : e == Enc::Utf8 ? "Utf8" : "Ansi936";
}

// Builds a file's bytes from text. UTF-16 units go low byte first after FF FE, so u"A" becomes FF
// FE 41 00. The other two forms are converted with WideCharToMultiByte, behind the UTF-8 mark or
// with no mark at all.
Bytes Encode(Enc e, TextView text) {
  Bytes out;
  if (e == Enc::Utf16) {
    out = {0xFF, 0xFE};
    for (char16_t c : text) {
      out.push_back(static_cast<std::uint8_t>(c & 0xFF));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
  }
  if (e == Enc::Utf8) out = {0xEF, 0xBB, 0xBF};
  // Empty text needs no conversion. The result is the three-byte UTF-8 mark alone, or no bytes at
  // all for ANSI; the W4 empty-file rows use this.
  if (text.empty()) return out;
  const std::uint32_t cp = e == Enc::Utf8 ? kCpUtf8 : 936;
  const auto n = static_cast<std::int32_t>(text.size());
  // The first call has no output buffer and only measures the byte count. In code page 936 a
  // Chinese character takes two bytes, so "名" alone needs 2. The second call converts into the
  // space appended after the mark.
  const std::int32_t need = WideCharToMultiByte(cp, 0, text.data(), n, nullptr, 0);
  // The offset is the mark's length: 3 for UTF-8 and 0 for ANSI. The converted bytes therefore
  // follow the mark instead of overwriting it.
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(need));
  WideCharToMultiByte(cp, 0, text.data(), n, out.data() + at, need);
  return out;
}

// A null pointer in a table stands for a null text.
OptionalText Opt(const char16_t* text) { return text ? OptionalText(text) : std::nullopt; }

// Each test gets its own scratch folder, and the system language is pinned for the test's whole
// run. TearDown drops the override, so the pinned code page cannot reach tests outside this
// fixture.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSystemLangIdForTesting(0x0804); }  // ANSI is code page 936
  void TearDown() override { SetSystemLangIdForTesting(std::nullopt); }

  // The profile functions take the full path as UTF-16 text. The name is appended directly to the
  // scratch folder's text path.
  Text Path(const std::string& name = "t.ini") const { return dir_.TextPath() + FromUtf8(name); }

  // The key read as the launcher does it: the first n units of the buffer.
  Text Read(OptionalText section, OptionalText key, OptionalText def, std::int32_t size = 512,
            const std::string& name = "t.ini") const {
    // The buffer is one unit longer than the size passed, so the function never reaches the last
    // unit. Only the first n units, the returned count, become the result; the terminating null
    // and any '#' filler are dropped. For "k=abcdef" read with size 4, n is 3 and the result is
    // "abc".
    std::vector<char16_t> buffer(static_cast<std::size_t>(size) + 1, u'#');
    const std::int32_t n =
        GetPrivateProfileStringW(section, key, def, buffer.data(), size, Path(name));
    return Text(buffer.data(), static_cast<std::size_t>(n));
  }

  // Holds every file a test writes; Path, Read and the byte checks all address this one folder.
  ScratchDir dir_;
};

// "Utf16_R1_non_ASCII_section" and the like.
template <typename Param>
std::string CaseName(const ::testing::TestParamInfo<Param>& param) {
  // Joins the encoding and the rule into a test name, for example Utf16 and "R1 non-ASCII
  // section". Every character other than a letter or digit becomes '_', because gtest only accepts
  // such names. Two rules that differ only in those characters would collide after the
  // replacement, and gtest rejects duplicate names.
  std::string name = EncName(std::get<0>(param.param)) + "_" + std::get<1>(param.param).rule;
  for (char& ch : name) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 0x7F.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

// ---- reading -------------------------------------------------------------------------------

struct ReadCase {
  // The label that becomes part of the test name through CaseName.
  const char* rule;
  // Written through Encode in the case's encoding before the read. Rows that hold U+0000 use the s
  // suffix, so the string keeps the null and everything after it.
  Text file;
  // A null pointer here, or in key or def, becomes a null text through Opt. A null key asks for
  // the section's key list instead of one value.
  const char16_t* section;
  const char16_t* key;
  const char16_t* def;
  // For a key list this is the names joined by nulls, without the list's final null. Read returns
  // only the count, which leaves that null out, so "x\0" stands for a list holding the one key x.
  Text expected;
};

// Each row becomes three tests, one per encoding. Only the "non-ASCII value" row has an expected
// text that depends on the encoding; FollowsTheRule adjusts it for the two Unicode forms.
const ReadCase kReadCases[] = {
    {"R1 non-ASCII section", u"[ДОМ]\r\nk=1\r\n", u"дом", u"k", u"d", u"1"},
    {"R1 ASCII section", u"[Client]\r\nk=1\r\n", u"cLIENT", u"k", u"d", u"1"},
    {"R1 other letters differ", u"[ДОМ]\r\nk=1\r\n", u"дым", u"k", u"d", u"d"},
    {"R1 no prefix match", u"[Client2]\r\nk=1\r\n", u"Client", u"k", u"d", u"d"},
    {"R2 non-ASCII key", u"[A]\r\nΣΟΦΙΑ=1\r\n", u"a", u"σοφια", u"d", u"1"},
    {"R2 other letters differ", u"[A]\r\nΣΟΦΙΑ=1\r\n", u"a", u"σοφοα", u"d", u"d"},
    {"R2 ASCII key", u"[A]\r\nServerIP=1\r\n", u"A", u"SERVERip", u"d", u"1"},
    {"R3 first section wins", u"[A]\r\nk=1\r\n[a]\r\nk=2\r\nj=3\r\n", u"A", u"k", u"d", u"1"},
    {"R3 second never read", u"[A]\r\nk=1\r\n[a]\r\nk=2\r\nj=3\r\n", u"a", u"j", u"d", u"d"},
    {"R4 first key wins", u"[A]\r\nk=1\r\nK=2\r\n", u"A", u"K", u"d", u"1"},
    {"R5 header blanks", u" [ \tClient ]\r\nk=1\r\n", u"Client", u"k", u"d", u"1"},
    {"R5 requested names trimmed", u"[Client]\r\nk=1\r\n", u" Client\t", u"\tk ", u"d", u"1"},
    {"R6 key and value blanks", u"[A]\r\n \tID \t=\t abc \t\r\n", u"A", u"ID", u"d", u"abc"},
    {"R6 inner blanks kept", u"[A]\r\nk=a  b\r\n", u"A", u"k", u"d", u"a  b"},
    {"R6 value with =", u"[A]\r\nk = a=b\r\n", u"A", u"k", u"d", u"a=b"},
    {"R7 double quotes", u"[A]\r\na=\" x \"\r\n", u"A", u"a", u"d", u" x "},
    {"R7 single quotes", u"[A]\r\nb='y'\r\n", u"A", u"b", u"d", u"y"},
    {"R7 unmatched quotes", u"[A]\r\nc=\"z'\r\n", u"A", u"c", u"d", u"\"z'"},
    {"R7 one pair only", u"[A]\r\nd=\"\"w\"\"\r\n", u"A", u"d", u"d", u"\"w\""},
    {"R7 lone quote", u"[A]\r\ne=\"\r\n", u"A", u"e", u"d", u"\""},
    {"R7 empty quotes", u"[A]\r\ne=''\r\n", u"A", u"e", u"d", u""},
    {"R8 text behind header", u"[Sec] ; note\r\nk=1\r\n", u"Sec", u"k", u"d", u"1"},
    {"R8 last bracket", u"[a]b]\r\nk=1\r\n", u"a]b", u"k", u"d", u"1"},
    {"R8 header only at line start", u"[A]\r\nk= [B]\r\n[B]\r\nk=2\r\n", u"B", u"k", u"d", u"2"},
    {"R8 bracket in a value", u"[A]\r\nk= [B]\r\n[B]\r\nk=2\r\n", u"A", u"k", u"d", u"[B]"},
    // In code page 936 the second byte of "乕" is "[": it starts no header.
    {"R8 bracket byte inside a character", u"乕B]\r\nk=1\r\n", u"B", u"k", u"d", u"d"},
    {"R9 unclosed header is a line", u"[A]\r\n[Broken\r\nk=1\r\n", u"A", u"k", u"d", u"1"},
    {"R9 unclosed header no section", u"[A]\r\n[Broken\r\nk=1\r\n", u"Broken", u"k", u"d", u"d"},
    {"R10 line without =", u"[A]\r\nflag\r\n", u"A", u"flag", u"d", u"d"},
    {"R10 first line decides", u"[A]\r\nflag\r\nflag=1\r\n", u"A", u"flag", u"d", u"d"},
    {"R11 comment", u"[A]\r\n ;k=1\r\n", u"A", u";k", u"d", u"d"},
    {"R11 comment not among keys", u"[A]\r\n\t;c=1\r\nx=1\r\n;y=2\r\n", u"A", nullptr, u"d",
     u"x\0"s},
    {"R11 comment not the first key", u"[A]\r\n ;k=1\r\nk=2\r\n", u"A", u";k", u"d", u"d"},
    {"R11 comment before a header", u"[A]\r\n;[B]\r\n[B]\r\nk=1\r\n", u"A", u"k", u"d", u"d"},
    {"R12 blank lines", u"\r\n[A]\r\n\r\n \t \r\nk=1\r\n", u"A", u"k", u"d", u"1"},
    {"R13 before first header", u"k=1\r\n[A]\r\n", u"A", u"k", u"d", u"d"},
    {"R13 no nameless section", u"k=1\r\n[A]\r\n", u"", u"k", u"d", u"d"},
    {"R13 empty name is []", u"[]\r\nk=1\r\n", u"", u"k", u"d", u"1"},
    {"R14 value ends at U+0000", u"[A]\r\nk=ab\0cd\r\n"s, u"A", u"k", u"d", u"ab"},
    {"R14 header ends at U+0000", u"[A\0]\r\nk=1\r\n"s, u"A", u"k", u"d", u"d"},
    {"R15 LF", u"[A]\nk=1\nj=2\n", u"A", u"j", u"d", u"2"},
    {"R15 lone CR", u"[A]\rk=1\rj=2", u"A", u"k", u"d", u"1"},
    {"R15 mixed", u"[A]\rk=1\r\nj=2\n", u"A", u"j", u"d", u"2"},
    {"R16 missing key", u"[A]\r\nk=1\r\n", u"A", u"x", u"dflt", u"dflt"},
    {"R16 missing section", u"[A]\r\nk=1\r\n", u"B", u"k", u"dflt", u"dflt"},
    {"R16 default trailing blanks", u"[A]\r\n", u"A", u"k", u" a b  ", u" a b"},
    {"R16 null default", u"[A]\r\n", u"A", u"k", nullptr, u""},
    {"R16 empty value is no default", u"[A]\r\nk=\r\n", u"A", u"k", u"d", u""},
    {"R16 quoted default unquoted", u"[A]\r\n", u"A", u"k", u"\" a b \"", u" a b "},
    {"R16 single-quoted default", u"[A]\r\n", u"A", u"k", u"'x'", u"x"},
    {"R16 default blanks go before quotes", u"[A]\r\n", u"A", u"k", u"\"x\"  ", u"x"},
    {"R16 default one pair only", u"[A]\r\n", u"A", u"k", u"\"\"x\"\"", u"\"x\""},
    {"R16 unmatched default quotes", u"[A]\r\n", u"A", u"k", u"\"x'", u"\"x'"},
    {"R16 lone quote default", u"[A]\r\n", u"A", u"k", u"\"", u"\""},
    {"R16 quoted default missing section", u"[A]\r\n", u"B", u"k", u"'q'", u"q"},
    {"non-ASCII value", u"[名]\r\n键=值 ✓\r\n", u"名", u"键", u"d", u"值 ?"},
};

using ReadParam = std::tuple<Enc, ReadCase>;
// The parameter is an (encoding, case) pair, so one fixture serves every row in every encoding.
class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadParam> {};

TEST_P(ProfileReadTest, FollowsTheRule) {
  // The tuple's two parts are bound to names; the case is a copy of a table row.
  const auto& [enc, c] = GetParam();
  dir_.Write("t.ini", Encode(enc, c.file));
  // A local copy, because the expected text may be changed for the encoding below.
  Text expected = c.expected;
  // "✓" has no place in code page 936: the file holds "?" there. Elsewhere it survives.
  if (enc != Enc::Ansi && expected == u"值 ?") expected = u"值 ✓";
  // The read uses the default size of 512 units. Both sides go through ToUtf8, so a mismatch is
  // reported as UTF-8 text.
  EXPECT_EQ(ToUtf8(Read(Opt(c.section), Opt(c.key), Opt(c.def))), ToUtf8(expected));
}

// Combine yields three times as many tests as kReadCases has rows, each named by CaseName.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileReadTest,
                         ::testing::Combine(::testing::Values(Enc::Utf16, Enc::Utf8, Enc::Ansi),
                                            ::testing::ValuesIn(kReadCases)),
                         CaseName<ReadParam>);

// Nothing is written first, so the file does not exist, and the read falls back to the default.
TEST_F(ProfileTest, R16_MissingFileGivesTheDefault) {
  EXPECT_EQ(Read(u"A", u"k", u"dflt", 512, "none.ini"), u"dflt");
}

TEST_F(ProfileTest, R17_ValueCutToSizeMinusOne) {
  dir_.Write("t.ini", "[A]\r\nk=abcdef\r\n");
  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // With size 4 only three value units fit before the null. The count returned is 3, the length
  // without the null.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"", buffer, 4, Path()), 3);
  EXPECT_EQ(Text(buffer, 4), u"abc\0"s);
  EXPECT_EQ(buffer[4], u'#');  // nothing written past the given size
  // Size 7 is an exact fit: all six units plus the null, so nothing is cut and the count is 6.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"", buffer, 7, Path()), 6);
  // Size 1 leaves room only for the null. The count is 0 and the buffer starts with U+0000.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"", buffer, 1, Path()), 0);
  EXPECT_EQ(buffer[0], u'\0');
  // The first unit is reset to filler, so the next three calls can show that they write nothing at
  // all.
  buffer[0] = u'#';
  // A size of zero, a negative size and a null buffer all return 0. The check below shows that
  // none of the three touches the buffer.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"", buffer, 0, Path()), 0);
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"", buffer, -5, Path()), 0);
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"k", u"", nullptr, 10, Path()), 0);
  EXPECT_EQ(buffer[0], u'#');
  // The default is cut the same way.
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"x", u"defaults", buffer, 4, Path()), 3);
  // The cut default also counts 3, "def", exactly as a cut value does.
  EXPECT_EQ(Text(buffer, 3), u"def");
}

// Calls the section read and returns the whole buffer up to the count plus the final null.
Text SectionRead(OptionalText section, std::int32_t size, const Text& path, std::int32_t* count) {
  // Two spare filler units follow the size passed, and they lie beyond anything the function may
  // write. The returned text is exactly size units whatever the count, so the tests see the nulls
  // that end the list.
  std::vector<char16_t> buffer(static_cast<std::size_t>(size) + 2, u'#');
  *count = GetPrivateProfileSectionW(section, buffer.data(), size, path);
  return Text(buffer.data(), static_cast<std::size_t>(size));
}

// The section read lists the lines of the first section whose name matches without case. Here that
// is [a], not the later [A]. Keys and values lose their blanks but keep their quotes, so a = "1"
// lists as a="1". Comment and blank lines are left out. A line without "=" such as flag stays, and
// so do the unclosed "[Broken" and "=v".
TEST_F(ProfileTest, R18_SectionReadListsTheLines) {
  dir_.Write("t.ini", Encode(Enc::Utf16,
                             u"[X]\r\nx=0\r\n[a]\r\n a = \"1\" \r\n; note\r\n\r\nflag\r\n"
                             u"[Broken\r\n=v\r\nb\t=\t'2'\r\n[A]\r\nlater=1\r\n[Y]\r\n"));
  std::int32_t n = 0;
  const Text got = SectionRead(u"A", 40, Path(), &n);
  // The entries take 6+5+8+3+6 units, and the list's final null makes 29. The size of 40 leaves
  // room, so nothing is cut.
  const Text want = u"a=\"1\"\0flag\0[Broken\0=v\0b='2'\0\0"s;
  // The count covers every unit except the list's final null, which is 28 here.
  EXPECT_EQ(n, static_cast<std::int32_t>(want.size()) - 1);
  EXPECT_EQ(got.substr(0, want.size()), want);

  // A section that is not in the file, a null section and a file that does not exist all give an
  // empty list. That is a lone null and a count of 0.
  EXPECT_EQ(SectionRead(u"missing", 10, Path(), &n).substr(0, 1), u"\0"s);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(SectionRead(std::nullopt, 10, Path(), &n).substr(0, 1), u"\0"s);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(SectionRead(u"A", 10, dir_.TextPath() + u"none.ini", &n).substr(0, 1), u"\0"s);
  EXPECT_EQ(n, 0);
}

// When the list does not fit, whole entries are copied while they fit. The last entry is cut so
// that two nulls end the buffer, and the count is the size minus two. With size 7, "a=1\0" takes 4
// units and the 3 left hold "b" and the two nulls, so the count is 5.
TEST_F(ProfileTest, R19_ListThatDoesNotFitIsCutWithTwoNulls) {
  dir_.Write("t.ini", "[A]\r\na=1\r\nb=2\r\n[B]\r\n[C]\r\n");
  std::int32_t n = 0;
  EXPECT_EQ(SectionRead(u"A", 7, Path(), &n), u"a=1\0b\0\0"s);
  EXPECT_EQ(n, 5);
  // Size 9 holds both entries and the final null. This is not a cut, so the count is 8, the total
  // minus one.
  EXPECT_EQ(SectionRead(u"A", 9, Path(), &n).substr(0, 9), u"a=1\0b=2\0\0"s);  // just fits
  EXPECT_EQ(n, 8);
  EXPECT_EQ(SectionRead(u"A", 8, Path(), &n), u"a=1\0b=\0\0"s);  // one short
  EXPECT_EQ(n, 6);
  // With size 2 nothing but the two nulls fits, so the count is 0.
  EXPECT_EQ(SectionRead(u"A", 2, Path(), &n), u"\0\0"s);
  EXPECT_EQ(n, 0);
  // The section-name list is cut by the same rule.
  std::vector<char16_t> names(6, u'#');
  // With a null section the key is not used and the section names are listed. A\0B\0 takes 4
  // units, C cannot fit beside two nulls, and the count is 6 minus 2.
  EXPECT_EQ(GetPrivateProfileStringW(std::nullopt, u"x", u"d", names.data(), 6, Path()), 4);
  EXPECT_EQ(Text(names.data(), 6), u"A\0B\0\0\0"s);
}

// The line k=0 before the first header belongs to no section. Names are listed as written, so [A]
// and [a] both appear. The key list comes from the first matching section only: x and the trimmed
// y, without the line flag, which has no "=", and without the comment.
TEST_F(ProfileTest, R20_NullSectionAndNullKeyList) {
  dir_.Write("t.ini", "k=0\r\n[A]\r\nx=1\r\nflag\r\n;c=1\r\n y = 2\r\n[B]\r\n[a]\r\nz=3\r\n");
  std::vector<char16_t> buffer(64, u'#');
  std::int32_t n = GetPrivateProfileStringW(std::nullopt, std::nullopt, u"d", buffer.data(), 64,
                                            Path());
  // The count leaves out the final null, so n + 1 units cover the whole list.
  EXPECT_EQ(Text(buffer.data(), static_cast<std::size_t>(n) + 1), u"A\0B\0a\0\0"s);
  n = GetPrivateProfileStringW(u"a", std::nullopt, u"d", buffer.data(), 64, Path());
  EXPECT_EQ(Text(buffer.data(), static_cast<std::size_t>(n) + 1), u"x\0y\0\0"s);
  // For a list, a section that is not in the file gives an empty list, not the default "d".
  n = GetPrivateProfileStringW(u"none", std::nullopt, u"d", buffer.data(), 64, Path());
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buffer[0], u'\0');
}

// ---- writing -------------------------------------------------------------------------------

struct WriteCase {
  // The label that becomes part of the test name through CaseName.
  const char* rule;
  Text before;
  // Null pointers in section, key and value become null texts through Opt. A null value removes
  // the key, and a null key with a null value removes the section.
  const char16_t* section;
  const char16_t* key;
  const char16_t* value;
  Text after;
};

// Each row runs in all three encodings, and the result must equal the expected text encoded the
// same way, byte for byte. For "same value after the blanks", the value "  1" loses its leading
// blanks, which leaves the stored "1". The line "k = 1" therefore keeps its original spacing.
const WriteCase kWriteCases[] = {
    {"W1 changed line written key=value", u"[A]\r\n  Port = 1 \r\n y = 0\r\n", u"A", u"Port", u"2",
     u"[A]\r\nPort=2\r\n y = 0\r\n"},
    {"W1 key keeps the file's spelling", u"[A]\r\n\tMyKey\t=\t1\r\n", u"a", u"MYKEY", u"2",
     u"[A]\r\nMyKey=2\r\n"},
    {"W1 names matched without case", u"[ДОМ]\r\nPORT=1\r\n", u"дом", u"port", u"2",
     u"[ДОМ]\r\nPORT=2\r\n"},
    {"W1 quoted old value", u"[A]\r\nk=\"old\"\r\n", u"A", u"k", u"new", u"[A]\r\nk=new\r\n"},
    {"W1 first key of two", u"[A]\r\nk=1\r\nk=2\r\n", u"A", u"k", u"9", u"[A]\r\nk=9\r\nk=2\r\n"},
    {"W1 first section of two", u"[A]\r\nk=1\r\n[A]\r\nk=2\r\n", u"A", u"k", u"9",
     u"[A]\r\nk=9\r\n[A]\r\nk=2\r\n"},
    {"W1 blanks before the value dropped", u"[A]\r\nk=1\r\n", u"A", u"k", u" \t v \"q\" ",
     u"[A]\r\nk=v \"q\" \r\n"},
    {"W1 only blank value is empty", u"[A]\r\nk=1\r\n", u"A", u"k", u"  ", u"[A]\r\nk=\r\n"},
    {"W1 same value after the blanks", u"[A]\r\nk = 1\r\n", u"A", u"k", u"  1",
     u"[A]\r\nk = 1\r\n"},
    {"W1 section trimmed in file and request", u" [ A\t] \r\nk=1\r\n", u"\t a ", u"k", u"2",
     u" [ A\t] \r\nk=2\r\n"},
    {"W1 comment is no key", u"[A]\r\n;k=1\r\n", u"A", u"k", u"2",
     u"[A]\r\n;k=1\r\nk=2\r\n"},
    {"W1 value beyond U+0000 dropped", u"[A]\r\nk=1\0x\r\n"s, u"A", u"k", u"2", u"[A]\r\nk=2\r\n"},
    {"W2 line without =", u"[A]\r\n flag \r\n", u"A", u"flag", u"1", u"[A]\r\nflag=1\r\n"},
    {"W3 key added behind last line", u"[A]\r\na=1\r\n\r\n[B]\r\n", u"A", u"b", u"2",
     u"[A]\r\na=1\r\nb=2\r\n\r\n[B]\r\n"},
    {"W3 after a comment", u"[A]\r\na=1\r\n; end\r\n[B]\r\n", u"A", u"b", u"2",
     u"[A]\r\na=1\r\n; end\r\nb=2\r\n[B]\r\n"},
    {"W3 empty section", u"[A]\r\n[B]\r\n", u"A", u"k", u"v", u"[A]\r\nk=v\r\n[B]\r\n"},
    {"W3 last line without break", u"[A]\r\na=1", u"A", u"b", u"2", u"[A]\r\na=1\r\nb=2"},
    {"W3 trimmed key name", u"[A]\r\n", u"A", u" k\t", u"v", u"[A]\r\nk=v\r\n"},
    {"W3 new value without blanks before it", u"[A]\r\n", u"A", u"k", u"  v", u"[A]\r\nk=v\r\n"},
    {"W4 section added", u"[A]\r\na=1\r\n", u"B", u"k", u"v", u"[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
    {"W4 break added first", u"[A]\r\na=1", u"B", u"k", u"v", u"[A]\r\na=1\r\n[B]\r\nk=v\r\n"},
    {"W4 empty file", u"", u" B ", u"k", u"v", u"[B]\r\nk=v\r\n"},
    {"W4 unclosed header is no section", u"[B\r\n", u"B", u"k", u"v", u"[B\r\n[B]\r\nk=v\r\n"},
    {"W5 empty value", u"[A]\r\nk=1\r\n", u"A", u"k", u"", u"[A]\r\nk=\r\n"},
    {"W5 new empty value", u"[A]\r\n", u"A", u"k", u"", u"[A]\r\nk=\r\n"},
    {"W6 key removed", u"[A]\r\na=1\r\nK=2\r\nb=3\r\n", u"A", u"k", nullptr,
     u"[A]\r\na=1\r\nb=3\r\n"},
    {"W6 only the first", u"[A]\r\nk=1\r\nk=2\r\n", u"A", u"k", nullptr, u"[A]\r\nk=2\r\n"},
    {"W6 last line", u"[A]\r\na=1\r\nk=2", u"A", u"k", nullptr, u"[A]\r\na=1\r\n"},
    {"W7 section removed", u"x=0\r\n[A]\r\na=1\r\n;c\r\n\r\n[B]\r\nb=2\r\n", u"a", nullptr, nullptr,
     u"x=0\r\n[B]\r\nb=2\r\n"},
    {"W7 only the first", u"[A]\r\na=1\r\n[A]\r\na=2\r\n", u"A", nullptr, nullptr,
     u"[A]\r\na=2\r\n"},
    {"W7 last section", u"[B]\r\n[A]\r\na=1", u"A", nullptr, nullptr, u"[B]\r\n"},
    {"W8 missing key", u"[A]\r\na=1\r\n", u"A", u"k", nullptr, u"[A]\r\na=1\r\n"},
    {"W8 missing section", u"[A]\r\na=1\r\n", u"B", nullptr, nullptr, u"[A]\r\na=1\r\n"},
    {"W9 LF kept", u"[A]\na=1\n", u"A", u"b", u"2", u"[A]\na=1\nb=2\n"},
    {"W9 LF in new section", u"[A]\n", u"B", u"k", u"v", u"[A]\n[B]\nk=v\n"},
    {"W9 CR kept", u"[A]\ra=1\r", u"B", u"k", u"v", u"[A]\ra=1\r[B]\rk=v\r"},
    {"W9 first break decides", u"[A]\na=1\r\n", u"A", u"b", u"2", u"[A]\na=1\nb=2\r\n"},
    {"W9 no break yet", u"[A]", u"A", u"k", u"v", u"[A]\r\nk=v"},
    {"W12 other lines kept", u"; ÄÖ \t\r\n[A]  \r\n  x = \"1\"\r\nk=1\r\n", u"A", u"k", u"2",
     u"; ÄÖ \t\r\n[A]  \r\n  x = \"1\"\r\nk=2\r\n"},
    {"non-ASCII names and value", u"[名]\r\n", u"名", u"键", u"值", u"[名]\r\n键=值\r\n"},
};

using WriteParam = std::tuple<Enc, WriteCase>;
// The same (encoding, case) pairing as the read tests, on the same fixture.
class ProfileWriteTest : public ProfileTest, public ::testing::WithParamInterface<WriteParam> {};

TEST_P(ProfileWriteTest, FollowsTheRule) {
  const auto& [enc, c] = GetParam();
  dir_.Write("t.ini", Encode(enc, c.before));
  // Every row in the table is a write that succeeds, including removals of keys or sections that
  // are not there.
  EXPECT_TRUE(WritePrivateProfileStringW(Opt(c.section), Opt(c.key), Opt(c.value), Path()));
  const Bytes after = dir_.Read("t.ini");
  // The message widens each byte to one unit, so a failure shows the raw bytes rather than decoded
  // text.
  EXPECT_EQ(after, Encode(enc, c.after)) << ToUtf8(Text(after.begin(), after.end()));
}

// One test per encoding and row, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileWriteTest,
                         ::testing::Combine(::testing::Values(Enc::Utf16, Enc::Utf8, Enc::Ansi),
                                            ::testing::ValuesIn(kWriteCases)),
                         CaseName<WriteParam>);

// Removing a key or a whole section from a file that does not exist succeeds, and no file is
// created.
TEST_F(ProfileTest, W8_RemovingFromAMissingFileCreatesNothing) {
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", u"k", std::nullopt, Path()));
  EXPECT_TRUE(WritePrivateProfileStringW(u"A", std::nullopt, std::nullopt, Path()));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "t.ini"));
}

TEST_F(ProfileTest, W10_W11_NewFileIsAnsiWithCrLf) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"名", u"键", u"值✓", Path()));
  // Code page 936 bytes, no mark; "✓" has no place in it and becomes "?".
  EXPECT_EQ(dir_.Read("t.ini"), Encode(Enc::Ansi, u"[名]\r\n键=值?\r\n"));
  // Reading back gives "?", because that byte is what the file now holds.
  EXPECT_EQ(Read(u"名", u"键", u""), u"值?");

  SetSystemLangIdForTesting(0x0409);  // code page 1252: no Chinese at all
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"ä名", Path("w.ini")));
  // In code page 1252, "ä" is the single byte E4 and "名" becomes "?". The line ends with CR LF,
  // and no mark is written.
  EXPECT_EQ(dir_.Read("w.ini"), B({'[', 'A', ']', 13, 10, 'k', '=', 0xE4, '?', 13, 10}));
}

// Each form starts as an empty file holding only its mark. The write keeps that form, so "😀", a
// surrogate pair in UTF-16 and four bytes in UTF-8, survives the write and the read back.
TEST_F(ProfileTest, W10_UnicodeFilesKeepEveryCharacter) {
  for (Enc enc : {Enc::Utf16, Enc::Utf8}) {
    dir_.Write("t.ini", Encode(enc, u""));
    const Text value = u"值✓😀";
    ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", value, Path()));
    EXPECT_EQ(dir_.Read("t.ini"), Encode(enc, u"[A]\r\nk=" + value + u"\r\n")) << EncName(enc);
    EXPECT_EQ(Read(u"A", u"k", u""), value);
  }
}

TEST_F(ProfileTest, W10_NoMarkMeansAnsiEvenForUtf8Bytes) {
  // UTF-8 without its mark is taken as ANSI (936 here), as Windows does.
  dir_.Write("t.ini", "[A]\r\nk=\xC3\xA4\r\n");
  EXPECT_EQ(Read(u"A", u"k", u""), Text(u"\u76F2"));  // GBK C3 A4
}

TEST_F(ProfileTest, W12_InvalidBytesOnOtherLinesStay) {
  // A lone GBK lead byte, an undefined pair and a stray high byte around the addressed line.
  const std::string before = "\x81\r\n[A]\r\nx=\xFF\xFF\x80\r\nk=1\r\ny=\x81";
  dir_.Write("t.ini", before);
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"2", Path()));
  // Only the k line changes. Every other byte, the invalid ones included, is copied as it was, and
  // the last line still has no break.
  EXPECT_EQ(dir_.Read("t.ini"), B({0x81, 13, 10, '[', 'A', ']', 13, 10, 'x', '=', 0xFF, 0xFF, 0x80,
                                   13, 10, 'k', '=', '2', 13, 10, 'y', '=', 0x81}));
}

TEST_F(ProfileTest, W12_KeyWithoutValueKeepsItsOwnBytes) {
  // "\xBC" alone is a lone lead byte, read as the default character "?"; written back from
  // text it would become the byte "?" and the key another key.
  dir_.Write("t.ini", "[A]\r\n\xBC \0x\r\n"s);
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"?", u"v", Path()));
  // The key keeps the file's own byte, BC, and the rest of the old line is dropped.
  EXPECT_EQ(dir_.Read("t.ini"), B({'[', 'A', ']', 13, 10, 0xBC, '=', 'v', 13, 10}));
  EXPECT_EQ(Read(u"A", u"?", u"d"), u"v");
}

// Owner read and write plus group read are set before the write; after the rewrite the mode must
// be exactly the same.
TEST_F(ProfileTest, W13_WriteKeepsPermissions) {
  namespace fs = std::filesystem;
  dir_.Write("t.ini", "[A]\r\nk=1\r\n");
  fs::permissions(dir_.Path() / "t.ini", fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read);
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"2", Path()));
  EXPECT_EQ(fs::status(dir_.Path() / "t.ini").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Read(u"A", u"k", u""), u"2");
}

// Everything in the folder, to see that a failed write leaves no temporary file behind.
std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ProfileTest, W13_FailedWritesLeaveTheOldFileWhole) {
  namespace fs = std::filesystem;
  const std::string before = "[A]\r\nk=1\r\n";
  dir_.Write("t.ini", before);
  // A file without write permission plays Windows' read-only file (refused even for root).
  fs::permissions(dir_.Path() / "t.ini", fs::perms::owner_read | fs::perms::group_read);
  // A set and a removal are both refused with false on the file without write permission.
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"2", Path()));
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", std::nullopt, Path()));
  EXPECT_EQ(dir_.Read("t.ini"), Bytes(before.begin(), before.end()));
  // Only the original file remains, so no leftover file from the refused writes is allowed.
  EXPECT_EQ(Listing(dir_.Path()), std::vector<std::string>{"t.ini"});

  // A folder where the file should be, and a file in a folder that does not exist.
  fs::create_directory(dir_.Path() / "folder.ini");
  // A directory at the file's path refuses the write, and a read through that path falls back to
  // the default.
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"2", Path("folder.ini")));
  EXPECT_EQ(Read(u"A", u"k", u"d", 64, "folder.ini"), u"d");
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"2", Path("missing/t.ini")));
  // A write never creates the folder it needs.
  EXPECT_FALSE(fs::exists(dir_.Path() / "missing"));
}

TEST_F(ProfileTest, W13_DiskFullLeavesTheOldFileWhole) {
  // A file-size limit makes the temporary file's write fail part-way, as a full disk does.
  const std::string before = "[A]\r\nk=1\r\n";
  dir_.Write("t.ini", before);
  // The current limits are saved so that they can be restored.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write beyond the size limit fails with an error instead of ending the
  // test process.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved value can be put back. The old file is 10 bytes,
  // and the new content "[A]\r\nk=a value longer than the limit\r\n" is 39, far past 16.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written =
      WritePrivateProfileStringW(u"A", u"k", u"a value longer than the limit", Path());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_FALSE(written);
  EXPECT_EQ(dir_.Read("t.ini"), Bytes(before.begin(), before.end()));
  EXPECT_EQ(Listing(dir_.Path()), std::vector<std::string>{"t.ini"});
}

TEST_F(ProfileTest, W14_LineBreaksAndNullsAreRefused) {
  const std::string before = "[A]\r\nk=1\r\n";
  dir_.Write("t.ini", before);
  // Each text holds a CR, an LF or a NUL. The last one uses the s suffix to keep its NUL.
  const Text bad[] = {u"x\r\n[Evil]\r\nk=2", u"x\n[Evil]", u"x\rk=2", u"x\0k"s};
  for (const Text& b : bad) {
    // Each bad text is tried as a value, as a key, as a section, and as a section to remove. All
    // four are refused.
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", TextView(b), Path()));
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", TextView(b), u"v", Path()));
    EXPECT_FALSE(WritePrivateProfileStringW(TextView(b), u"k", u"v", Path()));
    EXPECT_FALSE(WritePrivateProfileStringW(TextView(b), std::nullopt, std::nullopt, Path()));
  }
  EXPECT_EQ(dir_.Read("t.ini"), Bytes(before.begin(), before.end()));
  // No [Evil] section reaches the file, so the read falls back to the default.
  EXPECT_EQ(Read(u"Evil", u"k", u"none"), u"none");
  // A refused write to a missing file creates nothing.
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"1\n", Path("new.ini")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "new.ini"));
}

// Each key holds "=" or starts, after its blanks, with "[" or ";", characters the read rules give
// other meanings. All of these writes are refused, and the file keeps its bytes.
TEST_F(ProfileTest, W15_KeysThatCannotBeReadBackAreRefused) {
  const std::string before = "[A]\r\nk=1\r\n";
  dir_.Write("t.ini", before);
  for (const char16_t* key : {u"a=b", u"[B]", u" [x", u";c", u"=k"}) {
    EXPECT_FALSE(WritePrivateProfileStringW(u"A", key, u"v", Path())) << ToUtf8(key);
  }
  EXPECT_EQ(dir_.Read("t.ini"), Bytes(before.begin(), before.end()));
}

TEST_F(ProfileTest, W16_UnchangedValueDoesNotRewrite) {
  namespace fs = std::filesystem;
  dir_.Write("t.ini", "[A]\r\nk=1\r\n");
  // The modification time is moved an hour back, so a rewrite shows even where the clock ticks
  // coarsely.
  const auto old = fs::last_write_time(dir_.Path() / "t.ini") - std::chrono::hours(1);
  fs::last_write_time(dir_.Path() / "t.ini", old);
  // The section and key match without case and the value is the same, so the call reports success
  // and the time stays put.
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"K", u"1", Path()));
  EXPECT_EQ(fs::last_write_time(dir_.Path() / "t.ini"), old);
  // A different value does rewrite the file, and the time moves off the old one.
  EXPECT_TRUE(WritePrivateProfileStringW(u"a", u"K", u"2", Path()));
  EXPECT_NE(fs::last_write_time(dir_.Path() / "t.ini"), old);
}

TEST_F(ProfileTest, W19_SeveralKeysAreOneWriteOfAllOrNothing) {
  for (Enc enc : {Enc::Utf16, Enc::Utf8, Enc::Ansi}) {
    SCOPED_TRACE(EncName(enc));
    dir_.Write("t.ini", Encode(enc, u"; top\r\n[A]\r\nb = old\r\nc=gone\r\n\r\n[B]\r\nk=1\r\n"));
    // In one call, " B " is trimmed and matches "b = old". The value " \t2" loses its leading
    // blanks and becomes "b=2" in the file's spelling. Key c is removed, and the new key a goes
    // behind the section's last non-blank line, before the blank line.
    const ProfileKeyValue keys[] = {{u"a", u"新"}, {u" B ", u" \t2"}, {u"c", std::nullopt}};
    // Success is reported as 0.
    EXPECT_EQ(WritePrivateProfileKeysW(u"a", keys, Path()), 0);
    EXPECT_EQ(dir_.Read("t.ini"),
              Encode(enc, u"; top\r\n[A]\r\nb=2\r\na=新\r\n\r\n[B]\r\nk=1\r\n"));

    // One refused value refuses the whole list.
    const Bytes before = dir_.Read("t.ini");
    const ProfileKeyValue bad[] = {{u"a", u"changed"}, {u"b", u"x\r\n[Evil]"}};
    // Because one value holds a line break, nothing in the list is written, and the call returns
    // the invalid-parameter code.
    EXPECT_EQ(WritePrivateProfileKeysW(u"A", bad, Path()), kSysInvalidParameter);
    EXPECT_EQ(dir_.Read("t.ini"), before);
  }
  // A missing file is created only when something is set.
  const ProfileKeyValue removals[] = {{u"a", std::nullopt}};
  // A list made only of removals succeeds on a file that does not exist, and creates nothing.
  EXPECT_EQ(WritePrivateProfileKeysW(u"A", removals, Path("new.ini")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "new.ini"));
  const ProfileKeyValue sets[] = {{u"a", u"1"}, {u"b", u"2"}};
  EXPECT_EQ(WritePrivateProfileKeysW(u"A", sets, Path("new.ini")), 0);
  // A new file gets ANSI bytes, CR LF breaks and the keys in list order.
  EXPECT_EQ(dir_.Read("new.ini"), Encode(Enc::Ansi, u"[A]\r\na=1\r\nb=2\r\n"));
  // A UTF-16 file with an odd byte count is refused, and a failed write names its cause.
  Bytes odd = Encode(Enc::Utf16, u"[A]\r\n");
  odd.push_back('x');
  dir_.Write("odd.ini", std::string(odd.begin(), odd.end()));
  // The UTF-16 file with an odd byte count is refused with the invalid-data code, and it keeps
  // every byte.
  EXPECT_EQ(WritePrivateProfileKeysW(u"A", sets, Path("odd.ini")), kSysInvalidData);
  EXPECT_EQ(dir_.Read("odd.ini"), odd);
  // A path whose folder does not exist gives the path-not-found code.
  EXPECT_EQ(WritePrivateProfileKeysW(u"A", sets, Path("missing/t.ini")), kSysPathNotFound);
}

TEST_F(ProfileTest, W17_OddUtf16FileIsReadButNotWritten) {
  Bytes odd = Encode(Enc::Utf16, u"[A]\r\nk=1\r\n");
  odd.push_back('x');
  dir_.Write("t.ini", std::string(odd.begin(), odd.end()));
  // The stray last byte does not stop the read, which still finds k.
  EXPECT_EQ(Read(u"A", u"k", u"d"), u"1");
  // The write is refused, and the check below shows that all the file's bytes stay as they were.
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"k", u"2", Path()));
  EXPECT_EQ(dir_.Read("t.ini"), odd);
}

TEST_F(ProfileTest, W18_AnotherProcessesWriteIsSeenAtOnce) {
  // Rewritten in place by a shell: same inode, same size, and within the same clock tick.
  dir_.Write("t.ini", "[A]\r\nPort=1111\r\n");
  // The file's path as a narrow string, for the shell command.
  const std::string file = (dir_.Path() / "t.ini").string();
  // Each round writes a four-digit value, so the file's size never changes and cannot reveal the
  // rewrite.
  for (int round = 0; round < 20; ++round) {
    const std::string value = std::to_string(2000 + round);
    // A read just before the rewrite, so that a value kept from this read would show up as stale
    // below.
    EXPECT_EQ(Read(u"A", u"Port", u"").size(), 4u);
    // printf turns \r\n into CR LF, and ">" truncates and rewrites the same file in place.
    const std::string command = "printf '[A]\\r\\nPort=" + value + "\\r\\n' > '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ToUtf8(Read(u"A", u"Port", u"")), value);
  }
}

// ---- bad input -----------------------------------------------------------------------------

TEST_F(ProfileTest, LoneSurrogatesAndNullBytesAreOrdinaryUnits) {
  // U+D800 alone in one line, a NUL unit in another; a write elsewhere keeps both units.
  const Text text = u"[A]\r\nx=\xD800z\r\nn=a\0b\r\nk=1\r\n"s;
  dir_.Write("t.ini", Encode(Enc::Utf16, text));
  // The lone surrogate comes back unchanged as one unit.
  EXPECT_EQ(Read(u"A", u"x", u""), u"\xD800z");
  // The value ends at the NUL unit, so only "a" is read.
  EXPECT_EQ(Read(u"A", u"n", u""), u"a");
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"2", Path()));
  // Only the k line changes. The lone surrogate, the NUL and the "b" after it are all written back
  // unchanged.
  EXPECT_EQ(dir_.Read("t.ini"), Encode(Enc::Utf16, u"[A]\r\nx=\xD800z\r\nn=a\0b\r\nk=2\r\n"s));
}

TEST_F(ProfileTest, TenMebibyteLine) {
  // 10u << 20 is 10,485,760 bytes of "v".
  const std::string big(10u << 20, 'v');
  dir_.Write("t.ini", "[A]\r\nbig=" + big + "\r\nk=1\r\n");
  // One unit more than the value, so the whole value and its null fit, and nothing is cut.
  std::vector<char16_t> buffer(big.size() + 1);
  EXPECT_EQ(GetPrivateProfileStringW(u"A", u"big", u"", buffer.data(),
                                     static_cast<std::int32_t>(buffer.size()), Path()),
            static_cast<std::int32_t>(big.size()));
  EXPECT_EQ(Read(u"A", u"k", u""), u"1");
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"2", Path()));
  // The file grows by "[A]\r\n" (5 units), "big=" (4), the line break after the value (2) and
  // "k=2\r\n" (5), which is the value's size plus 16.
  EXPECT_EQ(dir_.Read("t.ini").size(), big.size() + 16);
  EXPECT_EQ(Read(u"A", u"k", u""), u"2");
}

TEST_F(ProfileTest, FileThatVanishesBetweenCalls) {
  dir_.Write("t.ini", "[A]\r\nk=1\r\n");
  EXPECT_EQ(Read(u"A", u"k", u"d"), u"1");
  std::filesystem::remove(dir_.Path() / "t.ini");
  // After the file is removed, the read gives the default and not the value read before.
  EXPECT_EQ(Read(u"A", u"k", u"d"), u"d");
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"j", u"2", Path()));
  // The write creates a new ANSI file that holds only the new section and key.
  EXPECT_EQ(dir_.Read("t.ini"), B({'[', 'A', ']', 13, 10, 'j', '=', '2', 13, 10}));
}

TEST_F(ProfileTest, NullSectionWritesNothing) {
  // A key or value under a null section is refused.
  EXPECT_FALSE(WritePrivateProfileStringW(std::nullopt, u"k", u"v", Path()));
  // With all three texts null the call succeeds, and the check below shows that no file is
  // created.
  EXPECT_TRUE(WritePrivateProfileStringW(std::nullopt, std::nullopt, std::nullopt, Path()));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "t.ini"));
}

}  // namespace
}  // namespace launcher::platform
